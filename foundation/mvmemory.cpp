#include "mvmemory.h"

#if defined(__linux__)
#include <malloc.h>
#endif

namespace mv {

void KeepLargeBlocksInProcess()
{
#if defined(__linux__)
    // glibc refuses a mapping threshold above 32 MB, less than one large packet: large
    // blocks come from the heap instead, and up to 256 MB of free heap is kept.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace mv
