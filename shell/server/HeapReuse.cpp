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
    // Each allocation too large for the per-thread and fast caches files
    // one round; a year's result takes some dozens. Called through a pointer
    // the compiler cannot see through, so the pair is not taken out.
    void *(*volatile allocate)(size_t) = malloc;
    for (int i = 0; i < 200; ++i)
        free(allocate(4096));
#endif
}
