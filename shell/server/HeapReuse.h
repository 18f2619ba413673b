#pragma once

// A report over a year reads hundreds of thousands of small values and lets
// the last result go at each refresh. By default the C library hands freed
// memory at the top of its heap back to the system and serves large arrays
// from mappings of their own, so every refresh faults the same pages in again
// (on a virtual machine that costs more than reading the rows). Freed memory
// is kept for the next result instead, up to a bound. Call at program start.
void keepFreedMemoryForReuse();
