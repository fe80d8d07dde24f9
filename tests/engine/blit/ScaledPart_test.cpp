// A scaled picture drawn cut to an area: only that part is scaled, and it holds the very pixels
// the whole scaled picture holds there.
#include "engine/blit/DrawPicture.h"
#include "engine/blit/Scale.h"
#include "engine/image/PictureInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks that scaling or drawing only an area of a picture gives the same bytes that the whole
// scaled picture has there. Pictures and backgrounds are small and filled by arithmetic, so the
// expected bytes are the same on each run. The first test compares the scalers' buffers directly.
// The second compares DrawPicture with and without a clip on palettised pictures. The third
// compares clipped DrawPicture calls on 32-bit pictures with a reference that scales the whole and
// hands it to a blit chosen by the case. Each drawing starts from a fresh copy of one background,
// so whole surfaces can be compared.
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
    // Without the keyed flag the key is 256, which no one-byte index can equal. With it the key is
    // 3, an index the fill below does produce: in a 7x5 picture, pixels 7 and 30 get it (7 * 7 %
    // 23 = 3, 30 * 7 % 23 = 3).
    p.key = (flags & PictureKeyed) ? 3 : 256;
    const int bpp = (flags & PictureAlpha) ? 2 : 1;
    p.size = uint32_t(width * height * bpp);
    p.pixels.reset(new uint8_t[p.size]);
    for (uint32_t i = 0; i < p.size; i += uint32_t(bpp)) {
        // Dividing by bpp turns the byte offset into a pixel number, so the indices are the same
        // with and without alpha bytes. They run through 0 to 22; in a picture 7 wide, a step
        // right adds 7 and a step down adds 3, modulo 23, so a neighbour is never equal.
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
    // Screen and scene position are set alike; the fields not named here, the clip and draw flags
    // among them, keep the type's defaults until a test sets them.
    t.screenX = t.sceneX = x;
    t.screenY = t.sceneY = y;
    t.width = width;
    t.height = height;
    return t;
}

// Every other pixel solid, so that drawings kept to solid pixels show too.
std::vector<uint8_t> Background(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Byte 3 of each even-numbered pixel is its alpha and becomes 255. The odd pixels' alpha sits
    // at an odd offset, where i * 13 + 1 is even and so never 255: pixel 1 gets 7 * 13 + 1 = 92.
    // On a surface 40 wide the solid pixels therefore form the even columns.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 8 == 3 ? 255 : uint8_t(i * 13 + 1);
    return pixels;
}

// Every part whose corners lie on a few columns and rows of the target, the edges and the
// single pixels there included.
std::vector<EngineRect> PartsOf(int width, int height)
{
    // Right and bottom are exclusive, which is why the full width and height are listed too. For
    // 40x30 the columns are 0, 1, 13, 20, 38, 39, 40, giving 21 left/right pairs and, with as many
    // for the rows, 441 parts. In small sizes some values coincide, which merely repeats parts;
    // the checks in the loop drop empty and negative ones.
    const int xs[] = {0, 1, width / 3, width / 2, width - 2, width - 1, width};
    const int ys[] = {0, 1, height / 3, height / 2, height - 2, height - 1, height};
    std::vector<EngineRect> parts;
    for (const int left : xs)
        for (const int right : xs)
            for (const int top : ys)
                for (const int bottom : ys)
                    if (left >= 0 && top >= 0 && left < right && top < bottom)
                        parts.push_back(EngineRect{left, top, right, bottom});
    return parts;
}

std::vector<uint8_t> ScaleWhole(const BlitSource& source, int width, int height, uint32_t flags)
{
    // The 32-bit scaler takes no flags, so they matter only for one and two bytes per pixel.
    // ScalePart makes the same choice, so a part is compared with a whole from the matching
    // scaler.
    return source.bytesPerPixel == 4 ? ScaleRect32(source, width, height)
                                     : ScaleRectPalettised(source, width, height, flags);
}

std::vector<uint8_t> ScalePart(const BlitSource& source, int width, int height, const EngineRect& part, uint32_t flags)
{
    return source.bytesPerPixel == 4 ? ScalePart32(source, width, height, part)
                                     : ScalePartPalettised(source, width, height, part, flags);
}

}  // namespace

TEST(ScaledPart, PartsHoldTheWholeScaledPicturesPixels)
{
    for (const int bpp : {1, 2, 4}) {
        std::vector<uint8_t> pixels(size_t(13 * 9 * bpp));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 5 + 3);
        // A rectangle inside a larger picture, as a frame of a strip is.
        const BlitSource source{pixels.data(), 13, 9, bpp, 2, 1, 10, 7};
        // Two bytes per pixel means an index followed by its alpha byte, and the palettised
        // scalers are told so through the flag.
        const uint32_t flags = bpp == 2 ? uint32_t(PictureAlpha) : 0u;
        // The source rectangle is 10x7, so these sizes cover enlarging, shrinking, the unchanged
        // size, and stretching one way while shrinking the other.
        for (const auto& [width, height] : {std::pair{23, 17}, {5, 4}, {10, 7}, {31, 3}, {2, 9}, {320, 240}}) {
            const std::vector<uint8_t> whole = ScaleWhole(source, width, height, flags);
            ASSERT_EQ(whole.size(), size_t(width * height * bpp));
            for (const EngineRect& part : PartsOf(width, height)) {
                const std::vector<uint8_t> got = ScalePart(source, width, height, part, flags);
                // A part's rows are packed without padding, while a row in the whole picture
                // starts at (y * width + left) * bpp. At 23x17 with 4 bytes per pixel, a part
                // starting at column 7 and row 5 begins at byte (5 * 23 + 7) * 4 = 488 of the
                // whole.
                const size_t rowBytes = size_t(part.right - part.left) * size_t(bpp);
                ASSERT_EQ(got.size(), rowBytes * size_t(part.bottom - part.top));
                for (int y = part.top; y < part.bottom; ++y)
                    EXPECT_EQ(0, std::memcmp(got.data() + size_t(y - part.top) * rowBytes,
                                             whole.data() + (size_t(y) * size_t(width) + size_t(part.left)) * size_t(bpp),
                                             rowBytes))
                        << "bpp " << bpp << " size " << width << "x" << height << " row " << y;
            }
            // Parts that reach outside the scaled size or have no width are expected to give an
            // empty buffer, not one trimmed to fit: here one column too far right, then a left
            // edge of -1, then left equal to right.
            EXPECT_TRUE(ScalePart(source, width, height, EngineRect{0, 0, width + 1, height}, flags).empty());
            EXPECT_TRUE(ScalePart(source, width, height, EngineRect{-1, 0, 1, 1}, flags).empty());
            EXPECT_TRUE(ScalePart(source, width, height, EngineRect{1, 1, 1, 2}, flags).empty());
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
    // The clips lie within the surface, so the row copies below can index with them directly. They
    // include one inside the picture, the full surface, a single column, and 0,0 to 5,5, which
    // misses the picture and must leave the background as it was.
    const EngineRect clips[] = {{10, 8, 20, 14}, {0, 0, 40, 30}, {3, 2, 12, 9}, {25, 20, 40, 30}, {19, 0, 20, 30},
                                {0, 0, 5, 5}};
    for (const PaletteCase& c : cases) {
        const PictureInfo picture = MakePalettised(7, 5, c.flags);
        // Scaled up to 27x19 around (20, 15): reaches from (6, 5) to (33, 24).
        std::vector<uint8_t> whole = Background(kWidth, kHeight);
        EntityTransform all = Upright(20, 15, 27, 19);
        DrawPicture(BlitTarget{whole.data(), kWidth, kHeight}, all, picture, 0, 0, 7, 5, c.alpha, kNoMatte);
        // Without this check, a DrawPicture that drew nothing would pass the comparisons below,
        // since both sides would still be background.
        ASSERT_NE(whole, Background(kWidth, kHeight)) << c.name;
        for (const EngineRect& clip : clips) {
            std::vector<uint8_t> cut = Background(kWidth, kHeight);
            EntityTransform t = Upright(20, 15, 27, 19);
            t.clip = clip;
            t.drawFlags = kDrawClip;
            DrawPicture(BlitTarget{cut.data(), kWidth, kHeight}, t, picture, 0, 0, 7, 5, c.alpha, kNoMatte);
            // Expected is the background with the uncut drawing's pixels copied in inside the clip
            // only, so a pixel drawn outside the clip fails as surely as a wrong one inside it.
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

namespace {

// How a 32-bit picture scaled whole is put on the surface for the transform: the reference.
using WholeBlit = void (*)(const BlitTarget& target, const EntityTransform& t, const EngineRect& clip,
                           const BlitSource& scaled, double alpha, uint32_t matte);

int Left(const EntityTransform& t)
{
    // Half the size is rounded up, so an odd size reaches one pixel further left of the centre
    // than right of it: at x 20 a width of 27 starts at 20 - 14 = 6, and a width of 26 at 20 - 13
    // = 7.
    return t.screenX - (t.width + 1) / 2;
}
int Top(const EntityTransform& t)
{
    return t.screenY - (t.height + 1) / 2;
}

struct TrueColourCase
{
    const char* name;
    uint32_t pictureFlags;
    uint32_t drawFlags;
    double alpha;
    uint32_t matte;
    // The blit the reference uses for this case. It must match the flags, alpha and matte beside
    // it: a plain picture is compared with BlitCopy at full alpha but with BlitKeyed at 0.4.
    WholeBlit blit;
};

// B, G, R, A bytes that differ from pixel to pixel, clear (alpha 0) and solid pixels among them.
PictureInfo MakeTrueColour(int width, int height, uint32_t flags)
{
    PictureInfo p;
    p.width = uint16_t(width);
    p.height = uint16_t(height);
    p.frameCount = 1;
    p.flags = flags;
    p.size = uint32_t(width * height * 4);
    p.pixels.reset(new uint8_t[p.size]);
    for (uint32_t i = 0; i < p.size; i += 4) {
        const uint32_t n = i / 4;
        p.pixels[i] = uint8_t(n * 29 + 7);
        p.pixels[i + 1] = uint8_t(n * 53 + 1);
        p.pixels[i + 2] = uint8_t(n * 71 + 3);
        // The clear test comes first, so pixel 6, which meets both conditions, is clear. Pixel 0
        // is solid, which the 1x1 picture depends on: if its only pixel were clear, an alpha
        // drawing could leave the background unchanged and fail the check that something was
        // drawn.
        p.pixels[i + 3] = n % 5 == 1 ? 0 : n % 3 == 0 ? 255 : uint8_t(n * 41);
    }
    NoteShownRows(p);
    return p;
}

}  // namespace

TEST(ScaledPart, AClippedScaledTrueColourPictureDrawsWhatTheWholeScaledDrawsThere)
{
    constexpr int kWidth = 40, kHeight = 30;
    const TrueColourCase cases[] = {
        {"plain", 0, 0, 1.0, kNoMatte,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double,
            uint32_t) { BlitCopy(to, Left(t), Top(t), clip, s); }},
        {"plain faint", 0, 0, 0.4, kNoMatte,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double a,
            uint32_t m) { BlitKeyed(to, Left(t), Top(t), clip, s, a, m); }},
        {"keyed", PictureKeyed, 0, 1.0, kNoMatte,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double a,
            uint32_t m) { BlitKeyed(to, Left(t), Top(t), clip, s, a, m); }},
        {"keyed matte", PictureKeyed, 0, 0.7, 0x102030,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double a,
            uint32_t m) { BlitKeyed(to, Left(t), Top(t), clip, s, a, m); }},
        {"alpha", PictureAlpha, 0, 1.0, kNoMatte,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double a,
            uint32_t m) { BlitAlpha(to, Left(t), Top(t), clip, s, a, m); }},
        {"alpha on opaque", PictureAlpha | PictureKeyed, kDrawOnOpaqueOnly, 0.6, 0x405060,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double a,
            uint32_t m) { BlitAlphaOnOpaque(to, Left(t), Top(t), clip, s, a, m); }},
        {"invert", PictureKeyed, kDrawInvert, 1.0, kNoMatte,
         [](const BlitTarget& to, const EntityTransform& t, const EngineRect& clip, const BlitSource& s, double a,
            uint32_t) {
             // Unlike the other cases, the inverted picture is placed by one radius taken from
             // both sizes, the same on both axes, instead of by Left and Top.
             const int radius = GetPictureRadius(t.width, t.height);
             BlitInvert(to, t.screenX - radius, t.screenY - radius, clip, s, 0, a);
         }},
    };
    struct Placement
    {
        int pictureWidth, pictureHeight, sourceX, sourceY, sourceWidth, sourceHeight;
        int x, y, width, height;
    };
    const Placement placements[] = {
        {7, 5, 0, 0, 7, 5, 20, 15, 27, 19},       // odd size, up
        {7, 5, 0, 0, 7, 5, 20, 15, 26, 18},       // even size, up
        {9, 8, 1, 2, 6, 5, 17, 13, 31, 23},       // a rectangle inside the picture
        {1, 1, 0, 0, 1, 1, 19, 14, 33, 21},       // one pixel spread out
        {40, 30, 0, 0, 40, 30, 7, 5, 13, 9},      // down
        {7, 5, 0, 0, 7, 5, 35, 26, 27, 19},       // over the right and bottom edges
        {7, 5, 0, 0, 7, 5, 2, 3, 27, 19},         // over the left and top edges
        {40, 30, 0, 0, 40, 30, 20, 15, 200, 50},  // wider than the surface
    };
    // Larger than the 40x30 surface on all four sides, so it tests that drawing stops at the
    // surface's edges, also for placements that hang over them.
    const EngineRect beyond{-5, -5, 60, 60};
    std::vector<EngineRect> clips = PartsOf(kWidth, kHeight);
    clips.push_back(beyond);
    for (const TrueColourCase& c : cases) {
        for (const Placement& at : placements) {
            const PictureInfo picture = MakeTrueColour(at.pictureWidth, at.pictureHeight, c.pictureFlags);
            const BlitSource source{picture.pixels.get(), at.pictureWidth, at.pictureHeight, 4,
                                    at.sourceX,           at.sourceY,      at.sourceWidth,   at.sourceHeight};
            // Scaled once per placement and shared by the clips. The source views below only point
            // into this buffer and the picture's pixels, so both must live until the clip loop
            // ends.
            std::vector<uint8_t> scaled = ScaleRect32(source, at.width, at.height);
            const BlitSource whole{scaled.data(), at.width, at.height, 4, 0, 0, at.width, at.height};
            for (const EngineRect& clip : clips) {
                std::vector<uint8_t> got = Background(kWidth, kHeight);
                const BlitTarget surface{got.data(), kWidth, kHeight};
                EntityTransform t = Upright(at.x, at.y, at.width, at.height);
                t.clip = clip;
                t.drawFlags = c.drawFlags | kDrawClip;
                DrawPicture(surface, t, picture, at.sourceX, at.sourceY, at.sourceWidth, at.sourceHeight, c.alpha,
                            c.matte);
                std::vector<uint8_t> want = Background(kWidth, kHeight);
                // The reference blits the picture already scaled whole, at its full size, and
                // leaves the cutting to the clip rectangle.
                c.blit(BlitTarget{want.data(), kWidth, kHeight}, t, GetClipRect(surface, t), whole, c.alpha, c.matte);
                ASSERT_EQ(got, want) << c.name << " at " << at.x << "," << at.y << " " << at.width << "x" << at.height
                                     << " clip " << clip.left << "," << clip.top << " " << clip.right << ","
                                     << clip.bottom;
                // Only this clip is sure to include some of the picture; smaller ones may miss it
                // and rightly leave the background unchanged.
                if (clip == beyond) {
                    ASSERT_NE(got, Background(kWidth, kHeight)) << c.name << " at " << at.x << "," << at.y;
                }
            }
        }
    }
}
