// Rectangles marked dirty by hand, and the whole view marked on a view of odd sides: exactly
// their pixels are drawn again, the last row and column included, and nothing before them.
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Renders a plain felt background into a plain vector of pixels and compares the visible pixels
// one by one. OddView holds the screen and that vector, prefilled with a value the background
// never gives, so a pixel the screen left alone can be told from a drawn one. Both tests render a
// first frame; the second then wipes the vector, marks a rectangle and renders again.
constexpr uint32_t kOld = 0x11111111u;
constexpr uint32_t kFelt = ColourToPixel(0x206020);

struct OddView
{
    OddView(int32_t width, int32_t height, int32_t padding)
        : screen(&resources), width(width), height(height), stride(width + padding),
          pixels(size_t(stride) * size_t(height), kOld)
    {
        screen.InitBuffers(32, width, height);
        screen.SetBackgroundColour(0x206020, 0);
    }
    // The stride counts pixels while the target wants bytes: 157 wide with padding 3 gives 160
    // pixels, 640 bytes a row.
    ScreenTarget Target() { return ScreenTarget{reinterpret_cast<uint8_t*>(pixels.data()), width, height, 4, stride * 4}; }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(stride) + size_t(x)]; }

    // Declared before the screen, which holds its address, so it is destroyed after it.
    CResourceManager resources;
    CScreen screen;
    // The stride must stay declared before pixels, whose size is computed from it.
    int32_t width, height, stride;
    std::vector<uint32_t> pixels;
};

// Views of the target's rows (drawn straight into it) and of longer rows (copied out).
const int32_t kPaddings[] = {0, 3};

TEST(DirtyRectEdgesTest, TheFirstFrameOfAViewOfOddSidesShowsItsLastRowAndColumn)
{
    for (int32_t padding : kPaddings)
        for (const auto& [width, height] : {std::pair{157, 97}, std::pair{96, 61}, std::pair{33, 64}}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " padding " << padding);
            OddView view(width, height, padding);
            ASSERT_EQ(view.screen.Render(1, view.Target()), 0);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(view.At(x, y), kFelt) << x << "," << y;
        }
}

TEST(DirtyRectEdgesTest, ARectangleMarkedDirtyIsDrawnAgainExactly)
{
    // Right and bottom are exclusive: {1, 2, 2, 3} is the single pixel 1,2, and {-3, -4, 6, 9}
    // leaves columns 0 to 5 and rows 0 to 8 inside the view.
    const EngineRect kRects[] = {{5, 7, 12, 16}, {5, 7, 13, 17}, {0, 0, 157, 97}, {150, 90, 157, 97}, {1, 2, 2, 3},
                                 {-3, -4, 6, 9}};
    for (int32_t padding : kPaddings)
        for (const EngineRect& marked : kRects) {
            SCOPED_TRACE(testing::Message() << marked.left << "," << marked.top << " to " << marked.right << ","
                                            << marked.bottom << " padding " << padding);
            OddView view(157, 97, padding);
            ASSERT_EQ(view.screen.Render(1, view.Target()), 0);
            // The first frame left felt everywhere; without this refill, pixels outside the
            // rectangle would fail the comparison with kOld.
            std::fill(view.pixels.begin(), view.pixels.end(), kOld);
            view.screen.SetDirtyRect(marked.left, marked.top, marked.right, marked.bottom);
            ASSERT_EQ(view.screen.Render(2, view.Target()), 0);
            for (int32_t y = 0; y < view.height; ++y)
                for (int32_t x = 0; x < view.width; ++x)
                    ASSERT_EQ(view.At(x, y), marked.Contains(EngineRect{x, y, x + 1, y + 1}) ? kFelt : kOld)
                        << x << "," << y;
        }
}

}  // namespace
