// The table pane's kept picture: which part of a redrawn area really changed.
#include "shell/ShownPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Frame
{
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t stride;
    std::vector<uint8_t> bytes;

    Frame(int32_t w, int32_t h, int32_t bpp, int32_t padding = 0)
        : width(w), height(h), bytesPerPixel(bpp), stride(w * bpp + padding), bytes(size_t(stride) * size_t(h), 0x40)
    {
    }
    ScreenTarget Target() { return ScreenTarget{bytes.data(), width, height, bytesPerPixel, stride}; }
    void Set(int32_t x, int32_t y, uint8_t value)
    {
        for (int32_t b = 0; b < bytesPerPixel; ++b)
            bytes[size_t(y) * size_t(stride) + size_t(x) * size_t(bytesPerPixel) + size_t(b)] = value;
    }
};

TEST(ShownPixelsTest, ShownPixels_OnlyChangedPixelsComeBackInBandsForEveryDepth)
{
    for (int32_t bpp : {2, 3, 4}) {
        SCOPED_TRACE(bpp);
        Frame frame(400, 300, bpp, 8);
        CShownPixels shown;
        const EngineHostRect area{10, 10, 190, 110};
        // Nothing kept yet: the area as asked, and the frame is kept.
        EXPECT_EQ(shown.TakeChanged(frame.Target(), area), std::vector<EngineHostRect>{area});
        EXPECT_TRUE(shown.IsKept());
        // Redrawn into the same pixels: nothing to show.
        EXPECT_TRUE(shown.TakeChanged(frame.Target(), area).empty());
        // Two changes far apart: two bands, each narrowed to its own columns.
        frame.Set(20, 15, 0x11);
        frame.Set(25, 17, 0x12);
        frame.Set(150, 100, 0x13);
        const std::vector<EngineHostRect> expected{{20, 15, 26, 18}, {150, 100, 151, 101}};
        EXPECT_EQ(shown.TakeChanged(frame.Target(), area), expected);
        // Those pixels are now the shown ones.
        EXPECT_TRUE(shown.TakeChanged(frame.Target(), area).empty());
        // A change outside the asked area is not looked at.
        frame.Set(5, 5, 0x14);
        EXPECT_TRUE(shown.TakeChanged(frame.Target(), area).empty());
    }
}

TEST(ShownPixelsTest, ShownPixels_NewSizesAndForgettingShowTheAreaWhole)
{
    Frame frame(100, 100, 4);
    CShownPixels shown;
    const EngineHostRect small{0, 0, 10, 10};
    shown.TakeChanged(frame.Target(), small);
    // The whole frame changed: all of it, narrowed to nothing where it did not.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            frame.Set(x, y, 0x77);
    const EngineHostRect whole{0, 0, 100, 100};
    EXPECT_EQ(shown.TakeChanged(frame.Target(), whole), std::vector<EngineHostRect>{whole});
    EXPECT_TRUE(shown.TakeChanged(frame.Target(), whole).empty());
    // Another size: given back whole while the frame is kept again, then compared.
    Frame bigger(120, 100, 4);
    EXPECT_EQ(shown.TakeChanged(bigger.Target(), small), std::vector<EngineHostRect>{small});
    EXPECT_TRUE(shown.TakeChanged(bigger.Target(), small).empty());
    shown.Forget();
    EXPECT_FALSE(shown.IsKept());
    EXPECT_EQ(shown.TakeChanged(bigger.Target(), small), std::vector<EngineHostRect>{small});
    // An area wholly outside the frame, and a frame without pixels, come back as they are.
    const EngineHostRect outside{200, 200, 210, 210};
    EXPECT_EQ(shown.TakeChanged(bigger.Target(), outside), std::vector<EngineHostRect>{outside});
    EXPECT_EQ(shown.TakeChanged(ScreenTarget{}, small), std::vector<EngineHostRect>{small});
}

}  // namespace
