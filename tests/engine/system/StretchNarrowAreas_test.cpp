// Many narrow areas of the same rows stretched in one pass, as the edges of a row of moving cards
// are: inside the areas every pixel is the whole stretch's, outside them nothing is written, on
// every row-loop path; the areas have odd widths, overlap and touch, lie on the columns that
// read one source pixel and on the right edge.
#include "engine/blit/BlitRows.h"
#include "engine/system/EngineSystem.h"
#include "tests/engine/support/BlitPathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Sizes
{
    int32_t sourceWidth, sourceHeight, width, height;
};

// The device columns whose sample falls on one source pixel with its neighbour's weight 0.
std::vector<int32_t> SingleTapColumns(int32_t sourceWidth, int32_t width)
{
    std::vector<int32_t> columns;
    for (int32_t d = 0; d < width; ++d) {
        int64_t position = ((int64_t(d) * 2 + 1) * sourceWidth * 256) / (int64_t(width) * 2) - 128;
        position = std::clamp<int64_t>(position, 0, int64_t(sourceWidth - 1) * 256);
        if ((position & 0xFF) == 0)
            columns.push_back(d);
    }
    return columns;
}

class StretchNarrowAreasTest : public CBlitPathTest
{
};

TEST_P(StretchNarrowAreasTest, ManyNarrowAreasOfTheSameRowsGiveTheWholeStretchsBytesAndNothingBeside)
{
    // Doubled as the table is shown, odd widths either way, a width that is no multiple of
    // eight, the same size, and sizes where many columns read one source pixel.
    const Sizes sizes[] = {{960, 40, 1920, 60}, {333, 21, 1277, 37}, {161, 19, 100, 23}, {97, 9, 97, 9},
                           {40, 30, 121, 91},   {101, 7, 300, 8},    {7, 5, 13, 11},    {64, 48, 37, 29}};
    std::mt19937 random(2026);
    for (const Sizes& size : sizes) {
        std::vector<uint32_t> source(size_t(size.sourceWidth) * size_t(size.sourceHeight));
        for (uint32_t& pixel : source) {
            pixel = random();
            for (int shift = 0; shift < 32; shift += 8)
                if (random() % 3 == 0)
                    pixel = (pixel & ~(0xFFu << shift)) | ((random() % 2 ? 0xFFu : 0u) << shift);
        }
        std::vector<uint32_t> whole(size_t(size.width) * size_t(size.height));
        StretchFrame(source.data(), size.sourceWidth, size.sourceHeight, whole.data(), size.width, size.height,
                     EngineHostRect{0, 0, size.width, size.height});

        std::vector<EngineHostRect> areas;
        const int32_t bandTop = size.height / 4;
        const int32_t bandBottom = std::max(bandTop + 1, size.height * 3 / 4);
        // The edges of a row of cards: narrow areas of one to nine columns down the same rows,
        // some touching or overlapping the one before.
        for (int32_t x = int32_t(random() % 5); x < size.width; x += 3 + int32_t(random() % 17)) {
            const int32_t width = 1 + int32_t(random() % 9);
            areas.push_back(EngineHostRect{x, bandTop, std::min(size.width, x + width), bandBottom});
        }
        // The top and bottom edges of the row, nearly all across; a strip on the right edge that
        // reaches past it; every column that reads one source pixel, one column each.
        areas.push_back(EngineHostRect{1, bandTop - 1, size.width - 1, bandTop + 1});
        areas.push_back(EngineHostRect{3, bandBottom - 1, size.width, bandBottom + 2});
        areas.push_back(EngineHostRect{size.width - 3, 0, size.width + 5, size.height});
        for (const int32_t column : SingleTapColumns(size.sourceWidth, size.width))
            areas.push_back(EngineHostRect{column, bandTop + 1, column + 1, bandBottom});
        // And a few areas anywhere, over the others or apart from them.
        for (int i = 0; i < 6; ++i) {
            const int32_t left = int32_t(random() % uint32_t(size.width));
            const int32_t top = int32_t(random() % uint32_t(size.height));
            areas.push_back(EngineHostRect{left, top, left + 1 + int32_t(random() % uint32_t(size.width - left)),
                                           top + 1 + int32_t(random() % uint32_t(size.height - top))});
        }

        constexpr uint32_t kUntouched = 0x5A5A5A5Au;
        std::vector<uint32_t> out(whole.size(), kUntouched);
        StretchFrameAreas(source.data(), size.sourceWidth, size.sourceHeight, out.data(), size.width, size.height,
                          areas);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
                const bool inside = std::any_of(areas.begin(), areas.end(),
                                                [&](const EngineHostRect& area) { return area.Contains(x, y); });
                const size_t at = size_t(y) * size_t(size.width) + size_t(x);
                ASSERT_EQ(out[at], inside ? whole[at] : kUntouched)
                    << size.sourceWidth << "x" << size.sourceHeight << " to " << size.width << "x" << size.height
                    << " at " << x << "," << y << (inside ? " inside" : " outside");
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, StretchNarrowAreasTest,
                         testing::Values(BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2),
                         BlitPathName);

}  // namespace
