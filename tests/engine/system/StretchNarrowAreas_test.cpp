// Many narrow areas of the same rows stretched in one pass, as the edges of a row of moving cards
// are: inside the areas every pixel is the whole stretch's, outside them nothing is written, on
// every row-loop path; the areas have odd widths, overlap and touch, lie on the columns that
// read one source pixel and on the right edge. And the area of a changed source rectangle is
// as small as the filter allows.
#include "engine/blit/BlitRows.h"
#include "engine/system/EngineSystem.h"
#include "tests/engine/support/BlitPathTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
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

// The two source pixels destination pixel d samples on one axis.
std::pair<int32_t, int32_t> Taps(int32_t d, int32_t sourceSize, int32_t size)
{
    int64_t position = ((int64_t(d) * 2 + 1) * sourceSize * 256) / (int64_t(size) * 2) - 128;
    position = std::clamp<int64_t>(position, 0, int64_t(sourceSize - 1) * 256);
    const int32_t first = int32_t(position >> 8);
    return {first, std::min(first + 1, sourceSize - 1)};
}

bool Samples(int32_t d, int32_t from, int32_t to, int32_t sourceSize, int32_t size)
{
    const auto [first, second] = Taps(d, sourceSize, size);
    return (first >= from && first < to) || (second >= from && second < to);
}

// The area of a changed source rectangle is what the stretch redoes: each of its edge rows and
// columns samples the rectangle, and the pixels just outside it do not.
TEST(StretchedAreaTest, EveryEdgeOfTheAreaSamplesTheRectangleAndNothingPastItDoes)
{
    const Sizes sizes[] = {{960, 720, 1920, 1080}, {7, 5, 13, 11}, {33, 9, 17, 20}, {64, 48, 37, 29},
                           {5, 3, 5, 3},           {1, 1, 19, 2},  {40, 30, 41, 31}, {101, 7, 300, 8}};
    std::mt19937 random(720);
    for (const Sizes& size : sizes)
        for (int trial = 0; trial < 200; ++trial) {
            const int32_t left = int32_t(random() % uint32_t(size.sourceWidth));
            const int32_t top = int32_t(random() % uint32_t(size.sourceHeight));
            const int32_t right = left + 1 + int32_t(random() % uint32_t(std::min(size.sourceWidth - left, 4)));
            const int32_t bottom = top + 1 + int32_t(random() % uint32_t(std::min(size.sourceHeight - top, 4)));
            const EngineHostRect area = StretchedArea(EngineHostRect{left, top, right, bottom}, size.sourceWidth,
                                                      size.sourceHeight, size.width, size.height);
            ASSERT_GT(area.Width(), 0);
            ASSERT_GT(area.Height(), 0);
            EXPECT_TRUE(Samples(area.left, left, right, size.sourceWidth, size.width));
            EXPECT_TRUE(Samples(area.right - 1, left, right, size.sourceWidth, size.width));
            EXPECT_TRUE(Samples(area.top, top, bottom, size.sourceHeight, size.height));
            EXPECT_TRUE(Samples(area.bottom - 1, top, bottom, size.sourceHeight, size.height));
            if (area.left > 0) {
                EXPECT_FALSE(Samples(area.left - 1, left, right, size.sourceWidth, size.width));
            }
            if (area.right < size.width) {
                EXPECT_FALSE(Samples(area.right, left, right, size.sourceWidth, size.width));
            }
            if (area.top > 0) {
                EXPECT_FALSE(Samples(area.top - 1, top, bottom, size.sourceHeight, size.height));
            }
            if (area.bottom < size.height) {
                EXPECT_FALSE(Samples(area.bottom, top, bottom, size.sourceHeight, size.height));
            }
        }
    // A rectangle that holds no source pixel reaches nothing.
    const EngineHostRect none = StretchedArea(EngineHostRect{5, 5, 5, 9}, 960, 720, 1920, 1080);
    EXPECT_TRUE(none.Width() <= 0 || none.Height() <= 0);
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
