// The copy out of the back buffer that also says which target pixels changed: the target ends
// equal to the buffer in the rectangle and untouched outside, every changed pixel lies in a
// reported rectangle and the reported ones stay inside the copied one; targets that are not
// 32-bit report the whole rectangle.
#include "engine/screen/ScreenPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The target starts as a copy of the buffer and the buffer is altered afterwards, so the test
// decides how much differs. The result is judged against a snapshot of the target taken just
// before the call.
TEST(ChangedCopyTest, ReportsEveryChangedPixelAndCopiesTheRectangle)
{
    // The seed is fixed and the sequence of std::mt19937 is set by the standard, so a failing case
    // comes back on the next run.
    std::mt19937 random(26);
    const struct
    {
        // A stride above the width leaves padding at the end of each target row: 41 against 37
        // gives 4 pixels per row that the copy must not write.
        int32_t width, height, stridePixels;
        int changes;  // pixels changed at random; the rest of the rectangle stays
    } cases[] = {{37, 23, 37, 0}, {37, 23, 41, 5}, {64, 40, 64, 200}, {200, 9, 203, 2000}, {5, 700, 5, 3000},
                 {300, 300, 300, 90000}};
    for (const auto& c : cases) {
        std::vector<uint32_t> buffer(size_t(c.width) * size_t(c.height));
        for (uint32_t& pixel : buffer)
            pixel = random();
        std::vector<uint32_t> shown(size_t(c.stridePixels) * size_t(c.height), 0xDEADBEEFu);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                shown[size_t(y) * size_t(c.stridePixels) + size_t(x)] = buffer[size_t(y) * size_t(c.width) + size_t(x)];
        // Vertical strips as well as scattered pixels.
        for (int i = 0; i < c.changes; ++i) {
            // One flipped bit, sometimes in the alpha byte, is the smallest difference the
            // comparison has to notice. A pixel picked twice can get its old value back, so
            // changes is an upper bound.
            const size_t at = random() % buffer.size();
            buffer[at] ^= 1u << (random() % 32);
        }
        // With no random changes this column is the one difference left to find: for width 37 it
        // is x = 18, one pixel wide and as high as the rectangle.
        for (int32_t y = 0; y < c.height; ++y)
            buffer[size_t(y) * size_t(c.width) + size_t(c.width / 2)] += 1;
        const std::vector<uint32_t> before = shown;
        // Right and bottom are exclusive. The rectangle leaves out the first row and the first and
        // last columns, while its bottom is the target's own edge.
        const EngineRect rectangle{1, 1, c.width - 1, c.height};
        ScreenTarget target{reinterpret_cast<uint8_t*>(shown.data()), c.width, c.height, 4, c.stridePixels * 4};
        std::vector<EngineRect> changed;
        CopyChangedRectToDevice(buffer, c.width, c.height, rectangle, target, changed);
        for (const EngineRect& r : changed)
            ASSERT_TRUE(rectangle.Contains(r)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.stridePixels; ++x) {
                // x runs to the stride, not the width, so the padding is compared with the
                // snapshot too.
                const size_t at = size_t(y) * size_t(c.stridePixels) + size_t(x);
                // The bottom needs no test, because it equals the height and y stays below that.
                const bool inside = x >= rectangle.left && x < rectangle.right && y >= rectangle.top;
                ASSERT_EQ(shown[at], inside ? buffer[size_t(y) * size_t(c.width) + size_t(x)] : before[at])
                    << c.width << "x" << c.height << " at " << x << "," << y;
                // The check goes one way: a reported rectangle may hold unchanged pixels, but a
                // changed pixel must lie in one.
                if (shown[at] == before[at])
                    continue;
                bool reported = false;
                for (const EngineRect& r : changed)
                    reported = reported || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                ASSERT_TRUE(reported) << c.width << "x" << c.height << ": " << x << "," << y << " changed unreported";
            }
    }
}

TEST(ChangedCopyTest, AnUnchangedRectangleReportsNothingAndAThreeByteTargetAllOfIt)
{
    std::vector<uint32_t> buffer(16 * 8, 0xFF102030u);
    std::vector<uint32_t> shown = buffer;
    ScreenTarget target{reinterpret_cast<uint8_t*>(shown.data()), 16, 8, 4, 0};
    std::vector<EngineRect> changed;
    CopyChangedRectToDevice(buffer, 16, 8, EngineRect{0, 0, 16, 8}, target, changed);
    EXPECT_TRUE(changed.empty());

    std::vector<uint8_t> packed(16 * 8 * 3, 0);
    ScreenTarget threeBytes{packed.data(), 16, 8, 3, 0};
    CopyChangedRectToDevice(buffer, 16, 8, EngineRect{2, 3, 9, 8}, threeBytes, changed);
    // The list was empty after the first call, so one entry here comes from this call alone.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (EngineRect{2, 3, 9, 8}));
    // The first pixel of the rectangle, at byte (3 * 16 + 2) * 3 = 150, starts with the low byte
    // of 0xFF102030: blue comes first.
    EXPECT_EQ(packed[size_t(3 * 16 + 2) * 3], 0x30);
}


TEST(ChangedCopyTest, OverlappingRectanglesAreComparedOnceAndOnlyTheirUnionIsCopied)
{
    std::mt19937 random(126);
    const int32_t width = 90, height = 60;
    std::vector<uint32_t> buffer(size_t(width) * height);
    for (uint32_t& pixel : buffer)
        pixel = random();
    std::vector<uint32_t> shown(buffer.size());
    // About three quarters of the target are 0 and the rest random, so nearly every pixel of the
    // union differs from the random buffer.
    for (uint32_t& pixel : shown)
        pixel = random() % 4 == 0 ? random() : 0;
    const std::vector<uint32_t> before = shown;
    // A layer's old and new places, and one apart from them.
    const std::vector<EngineRect> rectangles{{10, 5, 60, 40}, {12, 6, 62, 41}, {70, 45, 88, 59}};
    auto inUnion = [&](int32_t x, int32_t y) {
        for (const EngineRect& r : rectangles)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    ScreenTarget target{reinterpret_cast<uint8_t*>(shown.data()), width, height, 4, 0};
    std::vector<EngineRect> changed;
    CopyChangedRectsToDevice(buffer, width, height, rectangles, target, changed);
    // Areas are added rectangle by rectangle, so a pixel that lies in two reported rectangles
    // counts twice here but once in changedPixels.
    int64_t reportedArea = 0;
    for (const EngineRect& r : changed)
        reportedArea += int64_t(r.right - r.left) * (r.bottom - r.top);
    int64_t changedPixels = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + size_t(x);
            ASSERT_EQ(shown[at], inUnion(x, y) ? buffer[at] : before[at]) << x << "," << y;
            if (shown[at] == before[at])
                continue;
            ++changedPixels;
            bool reported = false;
            for (const EngineRect& r : changed)
                reported = reported || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            ASSERT_TRUE(reported) << x << "," << y;
        }
    // Runs join across short gaps only: the reported area stays near what changed, with no
    // pixel reported twice by the overlap.
    EXPECT_LE(reportedArea, changedPixels * 2);
}

// Rectangles that start and end on rows of their own, copied a few rows at a time at uneven
// steps: the target and the reported rectangles are those of one copy of all the rows.
TEST(ChangedCopyTest, RowsCopiedInStepsGiveWhatOneCopyGives)
{
    std::mt19937 random(412);
    const int32_t width = 120, height = 90;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint32_t> buffer(size_t(width) * height);
        // With three possible values about a third of the pixels match by chance, which breaks the
        // changes into short runs with gaps between them.
        for (uint32_t& pixel : buffer)
            pixel = random() % 3;
        std::vector<uint32_t> shown(buffer.size());
        for (uint32_t& pixel : shown)
            pixel = random() % 3;
        std::vector<EngineRect> rectangles;
        for (int i = 0; i < 12; ++i) {
            // Left is at most width - 2 and right lies between left + 1 and width, so no rectangle
            // is empty or leaves the target. For left = 118, right is 119 or 120.
            const int32_t left = int32_t(random() % (width - 1)), top = int32_t(random() % (height - 1));
            rectangles.push_back(EngineRect{left, top, left + 1 + int32_t(random() % uint32_t(width - left)),
                                            top + 1 + int32_t(random() % uint32_t(height - top))});
        }
        // Both copies start from the same pixels, and shown itself stays as it was for the checks
        // below.
        std::vector<uint32_t> once = shown, stepped = shown;
        std::vector<EngineRect> onceChanged, steppedChanged;
        CopyChangedRectsToDevice(buffer, width, height, rectangles,
                                 ScreenTarget{reinterpret_cast<uint8_t*>(once.data()), width, height, 4, 0}, onceChanged);
        CChangedCopy copy(buffer, width, height, rectangles,
                          ScreenTarget{reinterpret_cast<uint8_t*>(stepped.data()), width, height, 4, 0}, steppedChanged);
        // The argument is the row reached so far, not a number of rows. It starts at 0, which asks
        // for nothing, and grows by 1 to 9.
        for (int32_t bottom = 0; bottom < height; bottom += 1 + int32_t(random() % 9))
            copy.CopyRows(bottom);
        // The loop ends before bottom reaches the height, so at least the last row is still open
        // and Finish has to complete the copy.
        copy.Finish();
        ASSERT_EQ(stepped, once) << "round " << round;
        ASSERT_EQ(steppedChanged, onceChanged) << "round " << round;
        auto inside = [](const std::vector<EngineRect>& list, int32_t x, int32_t y) {
            return std::any_of(list.begin(), list.end(), [&](const EngineRect& r) {
                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            });
        };
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const size_t at = size_t(y) * width + size_t(x);
                // This expectation comes from the inputs alone, so it also catches an error that
                // both ways of copying share.
                ASSERT_EQ(stepped[at], inside(rectangles, x, y) ? buffer[at] : shown[at]) << x << "," << y;
                if (stepped[at] != shown[at]) {
                    ASSERT_TRUE(inside(steppedChanged, x, y)) << x << "," << y;
                }
            }
    }
}

}  // namespace
