// The table pane's kept picture compared for a change made of separate areas.
#include "shell/ShownPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Frame
{
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;

    Frame(int32_t w, int32_t h) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4, 0x40) {}
    ScreenTarget Target() { return ScreenTarget{bytes.data(), width, height, 4, width * 4}; }
    void Set(int32_t x, int32_t y, uint8_t value)
    {
        for (int32_t b = 0; b < 4; ++b)
            bytes[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(b)] = value;
    }
};

TEST(ShownPixelsTest, ShownPixels_SeparateAreasAreComparedEachByItself)
{
    Frame frame(300, 200);
    CShownPixels shown;
    const std::vector<EngineHostRect> areas{{10, 50, 40, 60}, {250, 52, 290, 58}};
    // Nothing kept yet: every area whole (not only the first, which keeps the frame).
    EXPECT_EQ(shown.TakeChanged(frame.Target(), areas), areas);
    EXPECT_TRUE(shown.IsKept());
    EXPECT_TRUE(shown.TakeChanged(frame.Target(), areas).empty());
    // A change in each, on the same row: two bands of their own columns, not one across.
    frame.Set(20, 55, 0x11);
    frame.Set(260, 55, 0x12);
    // A change between the areas is not theirs to look at.
    frame.Set(150, 55, 0x13);
    const std::vector<EngineHostRect> expected{{20, 55, 21, 56}, {260, 55, 261, 56}};
    EXPECT_EQ(shown.TakeChanged(frame.Target(), areas), expected);
    EXPECT_TRUE(shown.TakeChanged(frame.Target(), areas).empty());
    // Areas one just below the other: each keeps its own band, however close their rows.
    const std::vector<EngineHostRect> stacked{{10, 100, 40, 110}, {10, 112, 40, 120}};
    shown.TakeChanged(frame.Target(), stacked);
    frame.Set(20, 109, 0x14);
    frame.Set(20, 112, 0x15);
    const std::vector<EngineHostRect> apart{{20, 109, 21, 110}, {20, 112, 21, 113}};
    EXPECT_EQ(shown.TakeChanged(frame.Target(), stacked), apart);
    // Another size: all areas whole again.
    Frame bigger(320, 200);
    EXPECT_EQ(shown.TakeChanged(bigger.Target(), areas), areas);
    EXPECT_TRUE(shown.TakeChanged(bigger.Target(), areas).empty());
}

}  // namespace
