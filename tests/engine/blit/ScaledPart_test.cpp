// A scaled palettised picture drawn cut to an area: only that part is scaled, and it holds the
// very pixels the whole scaled picture holds there.
#include "engine/blit/DrawPicture.h"
#include "engine/blit/Scale.h"
#include "engine/image/PictureInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct PaletteCase
{
    const char* name;
    uint32_t flags;
    double alpha;
};

// Indices (and alpha bytes) that differ from pixel to pixel, so that a wrong column or row shows.
PictureInfo MakePalettised(int width, int height, uint32_t flags)
{
    PictureInfo p;
    p.width = uint16_t(width);
    p.height = uint16_t(height);
    p.frameCount = 1;
    p.flags = PictureOwnPalette | flags;
    p.key = (flags & PictureKeyed) ? 3 : 256;
    const int bpp = (flags & PictureAlpha) ? 2 : 1;
    p.size = uint32_t(width * height * bpp);
    p.pixels.reset(new uint8_t[p.size]);
    for (uint32_t i = 0; i < p.size; i += uint32_t(bpp)) {
        p.pixels[i] = uint8_t((i / uint32_t(bpp)) * 7 % 23);
        if (bpp == 2)
            p.pixels[i + 1] = uint8_t((i * 37) % 256);
    }
    p.ownPalette.reset(new uint8_t[kPaletteBytes]);
    for (size_t i = 0; i < kPaletteBytes; ++i)
        p.ownPalette[i] = uint8_t(i * 11 + 5);
    return p;
}

EntityTransform Upright(int x, int y, int width, int height)
{
    EntityTransform t;
    t.screenX = t.sceneX = x;
    t.screenY = t.sceneY = y;
    t.width = width;
    t.height = height;
    return t;
}

std::vector<uint8_t> Background(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + 1);
    return pixels;
}

}  // namespace

TEST(ScaledPart, PartsHoldTheWholeScaledPicturesPixels)
{
    for (const int bpp : {1, 2}) {
        std::vector<uint8_t> pixels(size_t(13 * 9 * bpp));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 5 + 3);
        // A rectangle inside a larger picture, as a frame of a strip is.
        const BlitSource source{pixels.data(), 13, 9, bpp, 2, 1, 10, 7};
        const uint32_t flags = bpp == 2 ? uint32_t(PictureAlpha) : 0u;
        for (const auto& [width, height] : {std::pair{23, 17}, {5, 4}, {10, 7}, {31, 3}}) {
            const std::vector<uint8_t> whole = ScaleRectPalettised(source, width, height, flags);
            ASSERT_EQ(whole.size(), size_t(width * height * bpp));
            for (const EngineRect part : {EngineRect{0, 0, width, height}, EngineRect{1, 2, width - 1, height},
                                          EngineRect{width / 2, height / 3, width / 2 + 2, height / 3 + 1},
                                          EngineRect{width - 1, height - 1, width, height}}) {
                const std::vector<uint8_t> got = ScalePartPalettised(source, width, height, part, flags);
                const size_t rowBytes = size_t(part.right - part.left) * size_t(bpp);
                ASSERT_EQ(got.size(), rowBytes * size_t(part.bottom - part.top));
                for (int y = part.top; y < part.bottom; ++y)
                    EXPECT_EQ(0, std::memcmp(got.data() + size_t(y - part.top) * rowBytes,
                                             whole.data() + (size_t(y) * size_t(width) + size_t(part.left)) * size_t(bpp),
                                             rowBytes))
                        << "bpp " << bpp << " size " << width << "x" << height << " row " << y;
            }
            EXPECT_TRUE(ScalePartPalettised(source, width, height, EngineRect{0, 0, width + 1, height}, flags).empty());
            EXPECT_TRUE(ScalePartPalettised(source, width, height, EngineRect{2, 2, 2, 3}, flags).empty());
        }
    }
}

TEST(ScaledPart, AClippedScaledPalettisedPictureDrawsWhatTheWholeDrawsThere)
{
    constexpr int kWidth = 40, kHeight = 30;
    const PaletteCase cases[] = {
        {"plain", 0, 1.0},
        {"keyed", PictureKeyed, 1.0},
        {"keyed half", PictureKeyed, 0.5},
        {"alpha", PictureAlpha, 1.0},
        {"alpha keyed faint", PictureAlpha | PictureKeyed, 0.3},
    };
    const EngineRect clips[] = {{10, 8, 20, 14}, {0, 0, 40, 30}, {3, 2, 12, 9}, {25, 20, 40, 30}, {19, 0, 20, 30},
                                {0, 0, 5, 5}};
    for (const PaletteCase& c : cases) {
        const PictureInfo picture = MakePalettised(7, 5, c.flags);
        // Scaled up to 27x19 around (20, 15): reaches from (6, 5) to (33, 24).
        std::vector<uint8_t> whole = Background(kWidth, kHeight);
        EntityTransform all = Upright(20, 15, 27, 19);
        DrawPicture(BlitTarget{whole.data(), kWidth, kHeight}, all, picture, 0, 0, 7, 5, c.alpha, kNoMatte);
        ASSERT_NE(whole, Background(kWidth, kHeight)) << c.name;
        for (const EngineRect& clip : clips) {
            std::vector<uint8_t> cut = Background(kWidth, kHeight);
            EntityTransform t = Upright(20, 15, 27, 19);
            t.clip = clip;
            t.drawFlags = kDrawClip;
            DrawPicture(BlitTarget{cut.data(), kWidth, kHeight}, t, picture, 0, 0, 7, 5, c.alpha, kNoMatte);
            std::vector<uint8_t> want = Background(kWidth, kHeight);
            for (int y = clip.top; y < clip.bottom; ++y)
                std::memcpy(want.data() + (size_t(y) * kWidth + size_t(clip.left)) * 4,
                            whole.data() + (size_t(y) * kWidth + size_t(clip.left)) * 4,
                            size_t(clip.right - clip.left) * 4);
            EXPECT_EQ(cut, want) << c.name << " clip " << clip.left << "," << clip.top << " " << clip.right << ","
                                 << clip.bottom;
        }
    }
}
