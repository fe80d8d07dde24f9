// Large pixel buffers: large ones start on a large-page boundary, small ones come from the
// ordinary heap, and both hold what is written into them across growth and release.
#include "platform/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

TEST(LargePagesTest, LargeBuffersStartOnALargePageAndKeepTheirPixels)
{
    for (const size_t pixels : {size_t(7), size_t(1000), platform::kLargePageBytes / 4 - 1,
                                platform::kLargePageBytes / 4, size_t(1920) * 1080 + 3}) {
        std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> buffer(pixels);
        std::iota(buffer.begin(), buffer.end(), 1u);
        if (pixels * 4 >= platform::kLargePageBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % platform::kLargePageBytes, 0u) << pixels;
        }
        buffer.resize(pixels * 2, 0u);
        EXPECT_EQ(buffer[pixels - 1], uint32_t(pixels));
        EXPECT_EQ(buffer.back(), 0u);
        buffer.clear();
        buffer.shrink_to_fit();
        EXPECT_EQ(buffer.capacity(), 0u);
    }
}

}  // namespace
