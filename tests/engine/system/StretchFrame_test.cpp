// The stretch to the device against a plain per-pixel bilinear reference on every row-loop path:
// random pictures, widths around the vector widths, areas that start and end on odd columns and
// rows, ratios whose source pixels do and do not fit one load, and areas large enough to be
// written around the caches.
#include "engine/blit/BlitRows.h"
#include "engine/system/EngineSystem.h"
#include "tests/engine/support/BlitPathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Recomputes a stretch pixel by pixel in plain integer arithmetic and holds StretchFrame to the
// same bytes. TapOf turns a destination index on one axis into two neighbouring source indices and
// a weight in 256ths, and Mix blends two pixels by that weight. The test joins them, first across
// the upper and the lower source row, then down between the two results. Each blend rounds down,
// so the order of the two directions is part of the expected bytes.
struct Tap
{
    int first, second, weight;
};

Tap TapOf(int d, int sourceSize, int destinationSize)
{
    // Pixel centres map to pixel centres, in 256ths of a source pixel. From 960 to 1920, column 2
    // gives 5 * 960 * 256 / 3840 - 128 = 192: source pixel 0 with weight 192 towards pixel 1.
    int64_t position = ((int64_t(d) * 2 + 1) * sourceSize * 256) / (int64_t(destinationSize) * 2) - 128;
    // The first columns of an enlargement fall before source centre 0 (column 0 above gives -64).
    // Without the clamp the shift below would yield index -1.
    position = std::clamp<int64_t>(position, 0, int64_t(sourceSize - 1) * 256);
    const int first = int(position >> 8);
    return Tap{first, std::min(first + 1, sourceSize - 1), int(position & 0xFF)};
}

uint32_t Mix(uint32_t a, uint32_t b, int weight)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        // The weights add up to 256, so a channel cannot exceed 255 or carry into its neighbour.
        // 255 and 0 at weight 64 give 48960 >> 8 = 191.
        out |= ((ca * uint32_t(256 - weight) + cb * uint32_t(weight)) >> 8) << shift;
    }
    return out;
}

class StretchFrameReferenceTest : public CBlitPathTest
{
};

TEST_P(StretchFrameReferenceTest, EveryPixelIsTheBilinearMixOfItsFourSources)
{
    std::mt19937 random(1080);
    const struct
    {
        int sourceWidth, sourceHeight, width, height;
    } sizes[] = {{960, 8, 1920, 12},  {7, 5, 13, 11},    {33, 9, 17, 20},   {5, 3, 5, 3},     {640, 4, 1277, 7},
                 {800, 6, 1024, 9},   {1000, 5, 1024, 7}, {1024, 4, 800, 6}, {2, 2, 40, 3},    {1, 1, 19, 2},
                 {960, 270, 1920, 405}, {960, 6, 1920, 9},  {37, 3, 38, 4},    {101, 7, 300, 8}};
    for (const auto& size : sizes) {
        std::vector<uint32_t> source(size_t(size.sourceWidth) * size_t(size.sourceHeight));
        // Channels at the ends of the range as well as between: the vector mixes work on signed
        // bytes and must not overflow at 0 or 255.
        for (uint32_t& pixel : source) {
            pixel = random();
            for (int shift = 0; shift < 32; shift += 8)
                if (random() % 3 == 0)
                    pixel = (pixel & ~(0xFFu << shift)) | ((random() % 2 ? 0xFFu : 0u) << shift);
        }
        for (int trial = 0; trial < 3; ++trial) {
            // The first trial covers the whole picture; the others take a random area that holds
            // at least one pixel and ends within the picture.
            const int left = trial == 0 ? 0 : int(random() % uint32_t(size.width));
            const int right = trial == 0 ? size.width : left + 1 + int(random() % uint32_t(size.width - left));
            const int top = trial == 0 ? 0 : int(random() % uint32_t(size.height));
            const int bottom = trial == 0 ? size.height : top + 1 + int(random() % uint32_t(size.height - top));
            // The fill value marks pixels outside the area, so a write beside it fails the
            // comparison too.
            std::vector<uint32_t> out(size_t(size.width) * size_t(size.height), 0x12345678u);
            StretchFrame(source.data(), size.sourceWidth, size.sourceHeight, out.data(), size.width, size.height,
                         EngineHostRect{left, top, right, bottom});
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    uint32_t expected = 0x12345678u;
                    if (x >= left && x < right && y >= top && y < bottom) {
                        const Tap c = TapOf(x, size.sourceWidth, size.width), r = TapOf(y, size.sourceHeight, size.height);
                        auto at = [&](int row, int column) { return source[size_t(row) * size_t(size.sourceWidth) + size_t(column)]; };
                        const uint32_t upper = Mix(at(r.first, c.first), at(r.first, c.second), c.weight);
                        const uint32_t lower = Mix(at(r.second, c.first), at(r.second, c.second), c.weight);
                        // A row weight of 0 needs no second blend: Mix would return the upper
                        // value unchanged.
                        expected = r.weight == 0 ? upper : Mix(upper, lower, r.weight);
                    }
                    ASSERT_EQ(out[size_t(y) * size_t(size.width) + size_t(x)], expected)
                        << size.sourceWidth << "x" << size.sourceHeight << " to " << size.width << "x" << size.height
                        << " at " << x << "," << y;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, StretchFrameReferenceTest,
                         testing::Values(BlitPath::kBest, BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2),
                         BlitPathName);

}  // namespace
