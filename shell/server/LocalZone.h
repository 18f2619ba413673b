#pragma once

// With TZ unset, the C library looks at the zone file again on every
// conversion to local time (the database driver converts each timestamp it
// reads). Pointing TZ at the same file, when TZ is unset and the file exists,
// has it read once; local time stays the same. Call at program start.
void useLocalZoneFileOnce();
