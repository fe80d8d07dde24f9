// Large pixel buffers on large pages where the system offers them on request.
#include "platform/LargePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

void* AllocateLargePages(size_t bytes)
{
    if (bytes < kLargePageBytes)
        return ::operator new(bytes);
    const size_t rounded = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* pointer = ::operator new(rounded, std::align_val_t{kLargePageBytes});
#if defined(MADV_HUGEPAGE)
    // Only a hint: where large pages are off the buffer works as any other.
    madvise(pointer, rounded, MADV_HUGEPAGE);
#endif
    return pointer;
}

void FreeLargePages(void* pointer, size_t bytes)
{
    if (!pointer)
        return;
    if (bytes < kLargePageBytes)
        ::operator delete(pointer);
    else
        ::operator delete(pointer, std::align_val_t{kLargePageBytes});
}

}  // namespace platform
