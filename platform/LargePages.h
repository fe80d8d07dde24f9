// Storage for large pixel buffers that the system may back with large pages: a frame that is
// read and written a few columns per row (the edges of moving cards stretched to the screen)
// otherwise needs a new page translation on nearly every row it touches.
#pragma once

#include <cstddef>
#include <new>

namespace platform {

// Buffers of at least this many bytes are aligned to it and offered large pages.
constexpr size_t kLargePageBytes = size_t(2) << 20;

void* AllocateLargePages(size_t bytes);
void FreeLargePages(void* pointer, size_t bytes);

template <class T>
struct LargePageAllocator
{
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargePages(count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count) noexcept { FreeLargePages(pointer, count * sizeof(T)); }

    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace platform
