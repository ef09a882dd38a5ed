#include "mvmemory.h"

#if defined(__linux__)
#include <malloc.h>
#endif

namespace mv {

void KeepLargeBlocksInProcess()
{
#if defined(__linux__)
    // No block is mapped on its own: however large, it comes from the heap and goes back to
    // it, and up to 256 MB of free heap is kept. A mapping threshold would do the same only
    // up to its size (glibc 2.36 takes one of 256 MB and more), and a packet can be larger
    // than any size chosen here.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace mv
