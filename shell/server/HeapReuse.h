#pragma once

// A report over a year reads hundreds of thousands of small values and lets
// the last result go at each refresh. By default the C library hands freed
// memory at the top of its heap back to the system and serves large arrays
// from mappings of their own, so every refresh faults the same pages in again
// (on a virtual machine that costs more than reading the rows). Freed memory
// is kept for the next result instead, up to a bound. Call at program start.
void keepFreedMemoryForReuse();

// The C library files freed blocks into its lists at most 10,000 at a time,
// in the allocations that follow: after a result of 100,000 rows lets go of
// its hundreds of thousands of values, the next window paint pays for it in
// every allocation it makes. Called right after such a release (the rows
// already on screen), it files them all away there.
void fileFreedMemory();
