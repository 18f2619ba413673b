#include "HeapReuse.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    // The largest bound the library takes for arrays served from its heap;
    // setting either bound also stops the library from moving them itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

void fileFreedMemory()
{
#ifdef __GLIBC__
    // A block too large for the per-thread and fast caches makes the
    // library sort up to 10,000 freed blocks into their bins; a result's
    // values take some dozens of such rounds.
    // Called through a pointer the compiler cannot see through, so the pair
    // is not taken out as doing nothing.
    void *(*volatile allocate)(size_t) = malloc;
    for (int i = 0; i < 200; ++i)
        free(allocate(4096));
#endif
}
