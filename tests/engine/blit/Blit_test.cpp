// Blitters, scalers and picture drawing: the compositing bytes, mappings and draw-flag choices.
#include "engine/blit/Blit.h"
#include "engine/blit/BlitRows.h"
#include "engine/blit/DrawPicture.h"
#include "engine/blit/Scale.h"
#include "engine/image/PictureInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks drawing results against bytes worked out by hand or by a slow reference. Tests build
// small Surface canvases, wrap pixel bytes in a BlitSource, call a blitter and compare single
// pixels or whole buffers. ReferenceNearest recomputes the rotation mapping pixel by pixel and
// hands each pair of destination and source to a callback, which applies the clip and the
// compositing rule. The DrawPicture tests work one level up, on picture records and transforms,
// and often just count changed pixels. A Surface owns its pixels while Target hands out a pointer
// into them, so it must outlive the draw.
struct Surface
{
    int width, height;
    std::vector<uint8_t> pixels;
    Surface(int w, int h, uint32_t bgra = 0) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4)
    {
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int k = 0; k < 4; ++k)
                pixels[i + size_t(k)] = uint8_t(bgra >> (8 * k));
    }
    BlitTarget Target() { return {pixels.data(), width, height}; }
    EngineRect All() const { return {0, 0, width, height}; }
    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    std::vector<uint8_t> Pixel(int x, int y) { return {At(x, y), At(x, y) + 4}; }
};

// Shows the whole buffer as the source rectangle. The result holds a pointer into the vector,
// which must therefore outlive it.
BlitSource Source(const std::vector<uint8_t>& pixels, int rowWidth, int rows, int bpp)
{
    return {pixels.data(), rowWidth, rows, bpp, 0, 0, rowWidth, rows};
}

// Arguments go in memory order, the reverse of how a constant such as 0xFF102030 reads: that one
// is Px(0x30, 0x20, 0x10, 0xFF).
std::vector<uint8_t> Px(int b, int g, int r, int a) { return {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)}; }

// The nearest mapping as written: floor and ceil of exact quotients.
void ReferenceNearest(Surface& s, int x, int y, const BlitSource& src, double angle,
                      const std::function<void(uint8_t*, const uint8_t*)>& pixel)
{
    int r = GetPictureRadius(src.width, src.height);
    double rad = angle * 3.14159 / 180;
    // The factors are cut towards zero and 3.14159 falls just short of pi, so 90 degrees gives a
    // sine of 1023, not 1024. That one step decides which source pixel is hit near whole numbers.
    int c = int(std::cos(rad) * 1024), sn = int(std::sin(rad) * 1024);
    for (int j = 0; j < 2 * r; ++j)
        for (int i = 0; i < 2 * r; ++i) {
            int dx = i - r, dy = j - r;
            // Dividing by 1024.0 keeps the fraction for floor and ceil; integer division would
            // turn -1023 / 1024 into 0 where floor gives -1. Columns round down and rows round up,
            // so the two lines must not be made alike.
            int sx = (src.width + 1) / 2 + int(std::floor((c * dx - sn * dy) / 1024.0));
            int sy = (src.height + 1) / 2 + int(std::ceil((sn * dx + c * dy) / 1024.0));
            int tx = x + i, ty = y + j;
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height || tx < 0 || ty < 0 || tx >= s.width ||
                ty >= s.height)
                continue;
            pixel(s.At(tx, ty), PixelAt(src, src.x + sx, src.y + sy));
        }
}

}  // namespace

// The weights add up to 255 but the sum is shifted by 8, so results come out slightly low: half
// over opaque gives blue (200 * 128 + 48 * 127) >> 8 = 123. Strength 0.5 counts as 127. Over alpha
// 0 the source's colour is taken unmixed, and a matte takes the destination's place in the blend.
TEST(Blit, AlphaCompositingBytes)
{
    struct Case
    {
        const char* what;
        uint32_t destination;  // B | G << 8 | R << 16 | A << 24
        std::vector<uint8_t> source;
        double alpha;
        uint32_t matte;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"half over opaque", 0xFF102030, Px(200, 100, 50, 128), 1.0, kNoMatte,
         Px((200 * 128 + 0x30 * 127) >> 8, (100 * 128 + 0x20 * 127) >> 8, (50 * 128 + 0x10 * 127) >> 8, 255)},
        {"half over empty", 0x00102030, Px(200, 100, 50, 128), 1.0, kNoMatte, Px(200, 100, 50, 128)},
        {"global half of opaque", 0x00000000, Px(10, 20, 30, 255), 0.5, kNoMatte, Px(10, 20, 30, 126)},
        {"black matte, half pixel", 0xFFFFFFFF, Px(200, 100, 50, 128), 1.0, 0x000000,
         Px((200 * 128) >> 8, (100 * 128) >> 8, (50 * 128) >> 8, 255)},
        {"matte channels: red in the low byte", 0x00000000, Px(0, 0, 0, 1), 1.0, 0x0000FF,
         Px(0, 0, (255 * 254) >> 8, 255)},
        {"alpha 0 skipped", 0x11223344, Px(1, 2, 3, 0), 1.0, kNoMatte, Px(0x44, 0x33, 0x22, 0x11)},
        {"nothing at alpha 0", 0x11223344, Px(1, 2, 3, 255), 0.0, kNoMatte, Px(0x44, 0x33, 0x22, 0x11)},
        {"alpha keeps the larger", 0x80000000, Px(255, 255, 255, 64), 1.0, kNoMatte,
         Px((255 * 64) >> 8, (255 * 64) >> 8, (255 * 64) >> 8, 128)},
    };
    for (const Case& c : cases) {
        Surface s(1, 1, c.destination);
        BlitAlpha(s.Target(), 0, 0, s.All(), Source(c.source, 1, 1, 4), c.alpha, c.matte);
        EXPECT_EQ(s.Pixel(0, 0), c.expected) << c.what;
    }
}

TEST(Blit, OnOpaqueChangesOnlyOpaqueDestination)
{
    Surface s(2, 1, 0xFF000000);
    s.At(1, 0)[3] = 254;
    auto src = Px(100, 100, 100, 255);
    src.insert(src.end(), {100, 100, 100, 255});
    BlitAlphaOnOpaque(s.Target(), 0, 0, s.All(), Source(src, 2, 1, 4), 1.0, kNoMatte);
    // Even an opaque source at full strength is blended here, not copied: (100 * 255) >> 8 is 99,
    // one below the source.
    EXPECT_EQ(s.Pixel(0, 0), Px((100 * 255) >> 8, (100 * 255) >> 8, (100 * 255) >> 8, 255));
    EXPECT_EQ(s.Pixel(1, 0), Px(0, 0, 0, 254));
}

TEST(Blit, OpaqueSourceRules)
{
    // Full strength copies the 4 bytes; below it blends and sets alpha 255; alpha-0 bytes hide.
    auto src = Px(200, 100, 50, 255);
    src.insert(src.end(), {9, 9, 9, 0});
    Surface s(2, 1, 0x00404040);
    BlitKeyed(s.Target(), 0, 0, s.All(), Source(src, 2, 1, 4), 1.0, kNoMatte);
    EXPECT_EQ(s.Pixel(0, 0), Px(200, 100, 50, 255));
    EXPECT_EQ(s.Pixel(1, 0), Px(0x40, 0x40, 0x40, 0));
    Surface f(1, 1, 0x00404040);
    // The surface is one pixel wide, so the clear second source pixel falls outside it. The
    // weights are 127 and 128, and unlike in the alpha blitter the destination's colour counts
    // though its alpha is 0: (200 * 127 + 64 * 128) >> 8 = 131.
    BlitKeyed(f.Target(), 0, 0, f.All(), Source(src, 2, 1, 4), 0.5, kNoMatte);
    EXPECT_EQ(f.Pixel(0, 0), Px((200 * 127 + 0x40 * 128) >> 8, (100 * 127 + 0x40 * 128) >> 8,
                                (50 * 127 + 0x40 * 128) >> 8, 255));
    Surface m(1, 1, 0x00404040);
    // The matte replaces the destination's colour, so blue becomes (200 * 127 + 255 * 128) >> 8 =
    // 226 and the other channels keep the source's share alone.
    BlitKeyed(m.Target(), 0, 0, m.All(), Source(src, 2, 1, 4), 0.5, 0xFF0000);  // blue matte
    EXPECT_EQ(m.Pixel(0, 0), Px((200 * 127 + 255 * 128) >> 8, (100 * 127) >> 8, (50 * 127) >> 8, 255));
}

TEST(Blit, PaletteKeysByValue)
{
    std::vector<uint8_t> palette(768, 0);
    palette[0] = 10;  // entry 0: R 10
    palette[3 + 2] = 30;  // entry 1: B 30
    std::vector<uint8_t> indices = {0, 1};
    // No byte index equals 256, so with that key index 0 is drawn; key 0 hides it.
    for (uint32_t key : {256u, 0u}) {
        Surface s(2, 1, 0x00000000);
        BlitPal(s.Target(), 0, 0, s.All(), Source(indices, 2, 1, 1), key, palette.data(), 1.0, kNoMatte);
        EXPECT_EQ(s.Pixel(0, 0), key == 0 ? Px(0, 0, 0, 0) : Px(0, 0, 10, 255)) << key;
        EXPECT_EQ(s.Pixel(1, 0), Px(30, 0, 0, 255)) << key;
    }
}

TEST(Blit, PaletteAlphaMatteDrawsZeroAlphaPixelsAsMatte)
{
    std::vector<uint8_t> palette(768, 0);
    std::vector<uint8_t> pixels = {5, 0, 6, 255, 7, 0};  // index, alpha
    Surface s(3, 1, 0x00000000);
    BlitPalAlpha(s.Target(), 0, 0, s.All(), Source(pixels, 3, 1, 2), 7, palette.data(), 1.0, 0x00FF00);
    EXPECT_EQ(s.Pixel(0, 0), Px(0, 255 * 255 >> 8, 0, 255));  // alpha 0 takes the matte
    EXPECT_EQ(s.Pixel(1, 0), Px(0, 0, 0, 255));
    EXPECT_EQ(s.Pixel(2, 0), Px(0, 0, 0, 0));  // the key is skipped
    // The angle is next to nothing, so the three pixels are sampled almost upright and the mapping
    // puts the alpha 0 pixel at (0, 0). A green of (255 * 255) >> 8 = 254 would mean that the
    // matte had been painted for it.
    Surface r(4, 4, 0x00000000);
    BlitPalAlphaRotated(r.Target(), 0, 0, r.All(), Source(pixels, 3, 1, 2), 7, palette.data(), 0.0001 + 0, 1.0,
                        0x00FF00);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NE(r.Pixel(x, y), Px(0, 254, 0, 255)) << "rotated members skip alpha 0 also with a matte";
}

TEST(Blit, NinetyDegreeNearestRotationOfThreeByOne)
{
    auto src = Px(1, 1, 1, 255);
    auto p2 = Px(2, 2, 2, 255), p3 = Px(3, 3, 3, 255);
    src.insert(src.end(), p2.begin(), p2.end());
    src.insert(src.end(), p3.begin(), p3.end());
    Surface s(6, 6, 0x00ABABAB);
    BlitRotated(s.Target(), 1, 1, s.All(), Source(src, 3, 1, 4), 90, 1.0, kNoMatte);
    // R = 2: only the 4 x 4 square at (1, 1) may change.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            if (x < 1 || y < 1 || x >= 5 || y >= 5) {
                EXPECT_EQ(s.Pixel(x, y), Px(0xAB, 0xAB, 0xAB, 0)) << x << "," << y;
            }
    // The sine is 1023 and the cosine 0. At dx = -2 the source row is 1 + ceil(-1.998) = 0, the
    // single row there is; at dx = -1 it is 1 + ceil(-0.999) = 1, outside, so x = 1 is the one
    // column drawn. Down that column dy of -1, 0 and 1 gives source columns 2, 2 and 1: the third
    // pixel twice, then the second.
    EXPECT_EQ(s.Pixel(1, 2), p3);
    EXPECT_EQ(s.Pixel(1, 3), p3);
    EXPECT_EQ(s.Pixel(1, 4), p2);
    EXPECT_EQ(s.Pixel(2, 2), Px(0xAB, 0xAB, 0xAB, 0));
}

TEST(Blit, NearestMembersMatchTheMappingAtManyAnglesWithClipping)
{
    std::vector<uint8_t> src(7 * 5 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 37 + 11);
    for (size_t i = 3; i < src.size(); i += 8)
        src[i] = 0;
    for (double angle : {0.0, 17.0, 45.0, 90.0, 133.5, 180.0, 271.0, -30.0}) {
        for (EngineRect clip : {EngineRect{0, 0, 12, 12}, EngineRect{3, 2, 9, 8}}) {
            Surface got(12, 12, 0x00000000), want(12, 12, 0x00000000);
            BlitSource source = Source(src, 7, 5, 4);
            BlitRotated(got.Target(), 1, 0, clip, source, angle, 1.0, kNoMatte);
            ReferenceNearest(want, 1, 0, source, angle, [&](uint8_t* d, const uint8_t* s) {
                int x = int((d - want.pixels.data()) / 4) % 12, y = int((d - want.pixels.data()) / 4) / 12;
                // ReferenceNearest stops at the surface's edges, so the clip and the skipping of
                // clear pixels are added here. At full strength the keyed rule copies the 4 bytes
                // as they are.
                if (s[3] && x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
                    std::memcpy(d, s, 4);
            });
            EXPECT_EQ(got.pixels, want.pixels) << angle;
        }
    }
}

// The nearest members find each row's run of pixels inside the source from the mapping's steps:
// every size, angle, place and clip lands on exactly the pixels the mapping tests one by one.
TEST(Blit, NearestRunsMatchTheMappingOverRandomSizesAnglesPlacesAndClips)
{
    std::mt19937 random(2024);
    std::vector<uint8_t> src(30 * 30 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 53 + 7);
    for (size_t i = 3; i < src.size(); i += 4)
        src[i] = uint8_t(i % 7 == 0 ? 0 : 200);
    for (int round = 0; round < 400; ++round) {
        BlitSource source = Source(src, 30, 30, 4);
        // The largest corner is 5 and the largest size 23, so the rectangle ends by 28 and stays
        // inside the 30 by 30 buffer, with pixels around it that a run one step too long would
        // pick up.
        source.x = int(random() % 6);
        source.y = int(random() % 6);
        source.width = 1 + int(random() % 23);
        source.height = 1 + int(random() % 23);
        const double angles[] = {0.0, 90.0, 180.0, 270.0, -90.0, 360.0, 0.5, -0.5};
        // A third of the rounds take quarter turns or half degrees from the list, where a step of
        // the mapping is 0 or very small; the rest take hundredths of a degree from -360 to
        // 359.99.
        const double angle = random() % 3 == 0 ? angles[random() % 8] : double(int(random() % 72000) - 36000) / 100.0;
        const int x = int(random() % 40) - 20, y = int(random() % 40) - 20;
        // Left and top run from -5 to 24, right and bottom from 0 to 39, so a clip may reach past
        // the surface or hold nothing at all.
        const EngineRect clip{int(random() % 30) - 5, int(random() % 30) - 5, int(random() % 40), int(random() % 40)};
        Surface got(32, 32, 0x00000000), want(32, 32, 0x00000000);
        BlitRotated(got.Target(), x, y, clip, source, angle, 1.0, kNoMatte);
        ReferenceNearest(want, x, y, source, angle, [&](uint8_t* d, const uint8_t* s) {
            const int at = int((d - want.pixels.data()) / 4), px = at % 32, py = at / 32;
            if (s[3] && px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
                std::memcpy(d, s, 4);
        });
        ASSERT_EQ(got.pixels, want.pixels) << "round " << round << " angle " << angle;

        // Faded, and with the alpha channel: each pixel composited by the scalar row rules, over
        // a table of partly covered pixels.
        const double alpha = round % 2 ? 1.0 : 0.6;
        BlitRowParams params;
        params.full = alpha >= 1;
        params.a8 = AlphaFactor(alpha);
        const BlitRowKernels& scalar = GetBlitRowKernels(BlitPath::kScalar);
        for (bool withAlpha : {false, true}) {
            Surface table(32, 32, 0x80406080), expected(32, 32, 0x80406080);
            if (withAlpha)
                BlitAlphaRotated(table.Target(), x, y, clip, source, angle, alpha, kNoMatte);
            else
                BlitRotated(table.Target(), x, y, clip, source, angle, alpha, kNoMatte);
            // There is no test of s[3] here: the kernels get clear pixels too and apply their own
            // rule. With a count of 1 they blend just the pixel the mapping chose, so the
            // reference does not depend on finding runs.
            ReferenceNearest(expected, x, y, source, angle, [&](uint8_t* d, const uint8_t* s) {
                const int at = int((d - expected.pixels.data()) / 4), px = at % 32, py = at / 32;
                if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
                    return;
                if (withAlpha)
                    scalar.alpha32(d, s, 1, params);
                else
                    scalar.opaque32(d, s, 1, params);
            });
            ASSERT_EQ(table.pixels, expected.pixels) << "round " << round << " alpha " << withAlpha;
        }
    }
}

// Rows without a clear pixel are copied whole by a keyed drawing at full strength: the same
// bytes as the keyed rule, which leaves the table where a pixel is clear.
TEST(Blit, KeyedRowsWithoutAClearPixelAreCopiesOfTheSameBytes)
{
    PictureInfo picture;
    picture.width = 9;
    picture.height = 4;
    picture.frameCount = 2;
    picture.size = 9 * 8 * 4;
    picture.pixels = std::make_unique<uint8_t[]>(picture.size);
    // The alpha of pixel k is 116k + 90 modulo 256, which leaves 2 when divided by 4 and so is not
    // 0 for any k. The rows cleared below are then the only ones with a clear pixel.
    for (uint32_t i = 0; i < picture.size; ++i)
        picture.pixels[i] = uint8_t(i * 29 + 3);
    for (int row : {1, 4, 6})
        picture.pixels[(size_t(row) * 9 + 5) * 4 + 3] = 0;
    NoteShownRows(picture);
    // Each entry counts the rows without a clear pixel from its own row down to the next row that
    // has one, or to the end: rows 2 and 3 give 2 and 1, row 4 gives 0.
    EXPECT_EQ(picture.shownRows, (std::vector<uint32_t>{1, 0, 2, 1, 0, 1, 0, 1}));
    for (double alpha : {1.0, 0.5})
        for (EngineRect clip : {EngineRect{0, 0, 12, 12}, EngineRect{3, 2, 9, 7}}) {
            Surface got(12, 12, 0x80402010), want(12, 12, 0x80402010);
            BlitSource source = Source(std::vector<uint8_t>(), 9, 8, 4);
            source.pixels = picture.pixels.get();
            source.x = 1;
            source.y = 2;
            source.width = 7;
            source.height = 5;
            BlitKeyed(want.Target(), 2, 1, clip, source, alpha, kNoMatte);
            // The marks are indexed by buffer row, not by row of the rectangle or the clip: under
            // the second clip the first row drawn, y 2, is buffer row 3.
            source.shownRows = picture.shownRows.data();
            BlitKeyed(got.Target(), 2, 1, clip, source, alpha, kNoMatte);
            EXPECT_EQ(got.pixels, want.pixels) << alpha;
        }
    // The picture's marks are what its drawing reads: a row marked so is copied as it stands.
    picture.flags = PictureKeyed;
    EntityTransform transform;
    transform.screenX = transform.sceneX = 6;
    transform.screenY = transform.sceneY = 6;
    transform.width = 9;
    transform.height = 4;
    for (uint32_t mark : {0u, 1u}) {
        // The mark is set by hand, whatever the pixels say: with 1 the row is copied, clear pixel
        // included, so alpha 0 lands on the surface; with 0 that pixel is skipped and 0x80 stays.
        picture.shownRows[4] = mark;
        Surface s(12, 12, 0x80402010);
        DrawPicture(s.Target(), transform, picture, 0, 4, 9, 4, 1.0, kNoMatte);
        // Row 4 of the buffer lies at the picture's top (y 4), its clear pixel at x 1 + 5.
        EXPECT_EQ(s.At(6, 4)[3], mark ? 0 : 0x80);
    }
    picture.flags = PictureOwnPalette;
    NoteShownRows(picture);
    EXPECT_TRUE(picture.shownRows.empty());
}

TEST(Blit, SmoothRotationSamplesTheFrameItIsGiven)
{
    // Two 2x2 frames stacked: frame 0 red, frame 1 green.
    std::vector<uint8_t> src;
    for (int i = 0; i < 4; ++i)
        src.insert(src.end(), {0, 0, 255, 255});
    for (int i = 0; i < 4; ++i)
        src.insert(src.end(), {0, 255, 0, 255});
    // The rectangle starts at row 2, right below the red frame, so a filter reaching over that
    // border would bring red in and lower the green.
    BlitSource frame1 = {src.data(), 2, 4, 4, 0, 2, 2, 2};
    Surface s(4, 4, 0x00000000);
    BlitRotatedSmooth(s.Target(), 0, 0, s.All(), frame1, 10, 1.0);
    int drawn = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (s.At(x, y)[3]) {
                ++drawn;
                EXPECT_EQ(s.At(x, y)[1], 255);
                EXPECT_EQ(s.At(x, y)[2], 0);
                EXPECT_EQ(s.At(x, y)[3], (255 * 255) >> 8);
            }
    EXPECT_GT(drawn, 0);
}

TEST(Blit, BlendPixelBytes)
{
    uint8_t d[4] = {100, 100, 100, 255};
    const uint8_t sample[4] = {200, 0, 50, 128};
    BlendPixel(d, sample, 255);
    // (128 * 255) >> 8 is 127, which leaves the destination 128 parts: blue is (100 * 128 + 200 *
    // 127) >> 8 = 149. The alpha becomes the larger weight, 128, although the destination was
    // opaque.
    const int b = (128 * 255) >> 8;
    EXPECT_EQ(d[0], (100 * (255 - b) + 200 * b) >> 8);
    EXPECT_EQ(d[1], (100 * (255 - b)) >> 8);
    EXPECT_EQ(d[3], std::max(b, 255 - b));
    uint8_t empty[4] = {1, 2, 3, 0};
    BlendPixel(empty, sample, 127);
    EXPECT_EQ(empty[0], 200);
    EXPECT_EQ(empty[3], (128 * 127) >> 8);
}

TEST(Scale, NearestResamplingTable)
{
    std::vector<uint8_t> two = {1, 2, 3, 4};  // 2x2, one byte per pixel
    // Target columns 0 to 3 read source columns 0, 0, 1, 1, and on the way down from 4 to 2
    // columns 0 and 2 are read: values are picked, not averaged.
    auto up = ScaleRectPalettised(Source(two, 2, 2, 1), 4, 4, 0);
    EXPECT_EQ(up, (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    std::vector<uint8_t> four(16);
    for (int i = 0; i < 16; ++i)
        four[size_t(i)] = uint8_t(i);
    auto down = ScaleRectPalettised(Source(four, 4, 4, 1), 2, 2, 0);
    EXPECT_EQ(down, (std::vector<uint8_t>{0, 2, 8, 10}));
    std::vector<uint8_t> pairs = {1, 9, 2, 8};
    EXPECT_EQ(ScaleRectPalettised(Source(pairs, 2, 1, 2), 4, 1, 0x08), (std::vector<uint8_t>{1, 9, 1, 9, 2, 8, 2, 8}));
    EXPECT_TRUE(ScaleRect32(Source(four, 2, 2, 4), 0, 3).empty());
    std::vector<uint8_t> px(16, 7);
    EXPECT_EQ(ScaleRect32(Source(px, 2, 2, 4), 2, 2), px);
}

TEST(Blit, PointList)
{
    Surface s(4, 4, 0x00101010);
    // Points and clip share coordinates in which the surface starts at (10, 10), so (11, 11) lands
    // on pixel (1, 1) and the point at (30, 30) falls outside and is dropped.
    std::vector<PointListPoint> points = {{11, 11, 200, 100, 50, 255}, {12, 11, 200, 100, 50, 128}, {30, 30, 1, 1, 1, 255}};
    DrawPointList(s.Target(), 10, 10, EngineRect{10, 10, 14, 14}, points, 1.0);
    EXPECT_EQ(s.Pixel(1, 1), Px(200, 100, 50, 255));
    EXPECT_EQ(s.Pixel(2, 1), Px((200 * 128 + 16 * 127) >> 8, (100 * 128 + 16 * 127) >> 8, (50 * 128 + 16 * 127) >> 8, 255));
    Surface h(4, 4, 0x00101010);
    DrawPointList(h.Target(), 10, 10, EngineRect{10, 10, 14, 14}, points, 0.5);
    int w = (255 * 127) >> 8;
    EXPECT_EQ(h.Pixel(1, 1)[0], (200 * w + 16 * (255 - w)) >> 8);
}

namespace {

// Blue holds the pixel's number, counted on through the stacked frames and wrapping after 255, so
// a test can tell which source pixel landed where.
PictureInfo MakePicture32(int width, int height, int frames, uint32_t flags, uint8_t alphaByte = 255)
{
    PictureInfo p;
    p.width = uint16_t(width);
    p.height = uint16_t(height);
    p.frameCount = uint16_t(frames);
    p.flags = flags;
    p.size = uint32_t(width * height * frames * 4);
    p.pixels.reset(new uint8_t[p.size]);
    for (uint32_t i = 0; i < p.size; i += 4) {
        p.pixels[i] = uint8_t(i / 4);
        p.pixels[i + 1] = 50;
        p.pixels[i + 2] = 60;
        p.pixels[i + 3] = alphaByte;
    }
    return p;
}

// The position is the centre of the drawn picture. Scene and screen are set alike, so a clip is
// not shifted unless a test changes one of them.
EntityTransform At(int x, int y, int width, int height, double angle = 0)
{
    EntityTransform t;
    t.screenX = t.sceneX = x;
    t.screenY = t.sceneY = y;
    t.width = width;
    t.height = height;
    t.angle = angle;
    return t;
}

int Changed(Surface& s, uint32_t background)
{
    Surface clean(s.width, s.height, background);
    int n = 0;
    for (size_t i = 0; i < s.pixels.size(); i += 4)
        n += std::memcmp(&s.pixels[i], &clean.pixels[i], 4) != 0;
    return n;
}

}  // namespace

TEST(DrawPicture, CutsTheSourceRectangleAndRefusesEmptyOnes)
{
    PictureInfo p = MakePicture32(4, 4, 1, 0);
    Surface s(10, 10, 0);
    auto t = At(5, 5, 6, 6);  // asks for 6x6 of a 4x4 picture: cut to 4x4 and drawn at that size
    DrawPicture(s.Target(), t, p, 0, 0, 6, 6, 1.0, kNoMatte);
    EXPECT_EQ(Changed(s, 0), 16);
    Surface r(10, 10, 0);
    auto u = At(5, 5, 6, 6);  // a 4x4 source shown at 6x6 is resampled
    DrawPicture(r.Target(), u, p, 0, 0, 4, 4, 1.0, kNoMatte);
    EXPECT_EQ(Changed(r, 0), 36);
    // A size too large is cut, as above, but a corner outside the picture, even at -1 where a
    // column would still overlap, or a negative size is refused as a whole.
    for (auto [sx, sy, sw, sh] : {std::array{5, 0, 2, 2}, {-1, 0, 2, 2}, {0, 0, -3, 2}, {0, 9, 2, 2}}) {
        Surface n(10, 10, 0);
        auto u = At(5, 5, 2, 2);
        DrawPicture(n.Target(), u, p, sx, sy, sw, sh, 1.0, kNoMatte);
        EXPECT_EQ(Changed(n, 0), 0) << sx << "," << sy << "," << sw << "," << sh;
    }
}

// Without PictureAlpha or PictureKeyed the alpha byte is copied like a colour and is no weight: 77
// replaces 255. The 2 by 2 picture centred on (2, 2) starts at (1, 1), so its pixel 0 lies there
// and pixel 3 at (2, 2).
TEST(DrawPicture, OpaquePictureAtFullAlphaOverwritesAlphaBytes)
{
    PictureInfo p = MakePicture32(2, 2, 1, 0, 77);
    Surface s(4, 4, 0xFF000000);
    auto t = At(2, 2, 2, 2);
    DrawPicture(s.Target(), t, p, 0, 0, 2, 2, 1.0, kNoMatte);
    EXPECT_EQ(s.At(1, 1)[3], 77);
    EXPECT_EQ(s.At(1, 1)[0], 0);
    EXPECT_EQ(s.At(2, 2)[0], 3);
}

TEST(DrawPicture, HalfADegreeIsRotated)
{
    PictureInfo p = MakePicture32(4, 2, 1, PictureKeyed);
    Surface unrotated(12, 12, 0), rotated(12, 12, 0);
    auto t0 = At(6, 6, 4, 2, 0), t1 = At(6, 6, 4, 2, 0.5);
    DrawPicture(unrotated.Target(), t0, p, 0, 0, 4, 2, 1.0, kNoMatte);
    DrawPicture(rotated.Target(), t1, p, 0, 0, 4, 2, 1.0, kNoMatte);
    // DrawPicture leaves the radius in the transform, and the square of a turned picture starts
    // that far left of and above the centre, as the expected drawing below does.
    EXPECT_EQ(t1.radius, GetPictureRadius(4, 2));
    Surface want(12, 12, 0);
    BlitSource source{p.pixels.get(), 4, 2, 4, 0, 0, 4, 2};
    BlitRotated(want.Target(), 6 - t1.radius, 6 - t1.radius, want.All(), source, 0.5, 1.0, kNoMatte);
    EXPECT_EQ(rotated.pixels, want.pixels);
    EXPECT_EQ(Changed(unrotated, 0), 8);
}

TEST(DrawPicture, RotatedAlphaPictureLargerThanItsSourceIsNotDrawn)
{
    PictureInfo withAlpha = MakePicture32(2, 2, 1, PictureAlpha | PictureKeyed);
    PictureInfo without = MakePicture32(2, 2, 1, PictureKeyed);
    Surface a(12, 12, 0), b(12, 12, 0);
    auto ta = At(6, 6, 4, 4, 30), tb = At(6, 6, 4, 4, 30);
    DrawPicture(a.Target(), ta, withAlpha, 0, 0, 2, 2, 1.0, kNoMatte);
    DrawPicture(b.Target(), tb, without, 0, 0, 2, 2, 1.0, kNoMatte);
    EXPECT_EQ(Changed(a, 0), 0);
    EXPECT_GT(Changed(b, 0), 0);
    EXPECT_LE(Changed(b, 0), 4 + 2);  // at its source size, not 4x4
}

TEST(DrawPicture, PalettisedPictureIsResampledAlsoWhenRotated)
{
    PictureInfo p;
    p.width = 2;
    p.height = 2;
    p.frameCount = 1;
    p.flags = PictureOwnPalette;
    p.key = 256;
    p.size = 4;
    p.pixels.reset(new uint8_t[4]{1, 1, 1, 1});
    p.ownPalette.reset(new uint8_t[kPaletteBytes]());
    p.ownPalette[3] = 200;
    Surface s(20, 20, 0);
    auto t = At(10, 10, 8, 8, 45);
    DrawPicture(s.Target(), t, p, 0, 0, 2, 2, 1.0, kNoMatte);
    EXPECT_GT(Changed(s, 0), 40);  // an 8x8 square turned by 45 degrees, not a 2x2 one

    // The flag announces a palette but ownPalette stays null, so nothing may be drawn.
    PictureInfo none;
    none.width = 1;
    none.height = 1;
    none.frameCount = 1;
    none.flags = PictureOwnPalette;
    none.size = 1;
    none.pixels.reset(new uint8_t[1]{0});
    Surface n(4, 4, 0);
    auto u = At(2, 2, 1, 1);
    DrawPicture(n.Target(), u, none, 0, 0, 1, 1, 1.0, kNoMatte);
    EXPECT_EQ(Changed(n, 0), 0);
}

TEST(DrawPicture, InvertNeedsAKeyedPicture)
{
    PictureInfo keyed = MakePicture32(2, 2, 1, PictureKeyed);
    PictureInfo plain = MakePicture32(2, 2, 1, 0);
    Surface a(4, 4, 0x00102030), b(4, 4, 0x00102030);
    auto ta = At(2, 2, 2, 2), tb = At(2, 2, 2, 2);
    // Inverting takes 255 minus each colour byte already on the surface and sets alpha 255; the
    // keyed picture supplies the shape, not the colours.
    ta.drawFlags = tb.drawFlags = kDrawInvert;
    DrawPicture(a.Target(), ta, keyed, 0, 0, 2, 2, 1.0, kNoMatte);
    DrawPicture(b.Target(), tb, plain, 0, 0, 2, 2, 1.0, kNoMatte);
    EXPECT_EQ(a.Pixel(1, 1), Px(255 - 0x30, 255 - 0x20, 255 - 0x10, 255));
    EXPECT_EQ(b.Pixel(1, 1), Px(0, 50, 60, 255));  // drawn normally
}

TEST(DrawPicture, ClipFlagUsesTheTransformClipMovedToTheScreen)
{
    PictureInfo p = MakePicture32(4, 4, 1, 0);
    Surface s(10, 10, 0);
    auto t = At(5, 5, 4, 4);
    // The shift is -95 - 5 = -100, which turns columns 100 to 105 into 0 to 5. The picture covers
    // columns 3 to 6, so two columns of four rows remain.
    t.sceneX = -95;  // clip rectangles move by scene minus screen
    t.clip = {100, 0, 105, 10};
    t.drawFlags = kDrawClip;
    DrawPicture(s.Target(), t, p, 0, 0, 4, 4, 1.0, kNoMatte);
    EXPECT_EQ(Changed(s, 0), 8);  // columns 3 and 4 only
    EXPECT_EQ(GetClipRect(s.Target(), t), (EngineRect{0, 0, 5, 10}));
}

TEST(DrawPicture, RecordSmallerThanItsSizeIsNotRead)
{
    PictureInfo p = MakePicture32(4, 4, 1, 0);
    p.frameCount = 3;  // claims 3 frames but holds one
    Surface s(10, 10, 0);
    auto t = At(5, 5, 4, 4);
    // Rows 8 to 11 lie within the three claimed frames, but size covers 64 bytes, four rows of 16,
    // so it is size and not frameCount that must stop the draw.
    DrawPicture(s.Target(), t, p, 0, 8, 4, 4, 1.0, kNoMatte);
    EXPECT_EQ(Changed(s, 0), 0);
}

TEST(DrawPicture, PalettisedInvertSitsOnThePictureAtAngleZero)
{
    // 2x2 indices, index 0 is the key: only the three other pixels invert.
    PictureInfo p;
    p.width = 2;
    p.height = 2;
    p.frameCount = 1;
    p.flags = PictureOwnPalette | PictureKeyed;
    p.key = 0;
    p.size = 4;
    p.pixels.reset(new uint8_t[4]{0, 1, 1, 1});
    // The palette is all black, yet 0x10 turns into 0xEF below: the inverted colour comes from the
    // surface, and the indices just tell which pixels to change.
    p.ownPalette.reset(new uint8_t[kPaletteBytes]());
    Surface s(6, 6, 0x00101010);
    auto t = At(3, 3, 2, 2);
    t.drawFlags = kDrawInvert;
    DrawPicture(s.Target(), t, p, 0, 0, 2, 2, 1.0, kNoMatte);
    EXPECT_EQ(Changed(s, 0x00101010), 3);
    EXPECT_EQ(s.Pixel(2, 2), Px(0x10, 0x10, 0x10, 0));  // the keyed pixel stays
    EXPECT_EQ(s.Pixel(3, 2), Px(0xEF, 0xEF, 0xEF, 255));
    EXPECT_EQ(s.Pixel(2, 3), Px(0xEF, 0xEF, 0xEF, 255));
    EXPECT_EQ(s.Pixel(3, 3), Px(0xEF, 0xEF, 0xEF, 255));
}
