// The one-colour blend against the alpha blitter's scalar rows over a canvas of that colour:
// every path, random destinations with many clear and opaque pixels, odd widths, rectangles
// past every edge of the clip, every alpha, mattes and the opaque-only test.
#include "engine/blit/Blit.h"
#include "engine/blit/BlitRows.h"
#include "engine/blit/BlitSolid.h"
#include "engine/blit/DrawPicture.h"
#include "engine/image/PictureInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws the same rectangle twice, by the code under test and by a route taken as the truth, and
// compares the bytes. In BlitSolidTest the truth is the scalar alpha blitter fed a canvas filled
// with the pixel, or the scalar row kernel. The active path is a global setting, so the blitter
// tests set it before each of the two draws. Both draws start from copies of one surface, and
// comparing whole buffers also catches a write outside the clip. The last test takes DrawPicture
// as the truth. Generators have fixed seeds, so a failure repeats.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

struct PathCase
{
    BlitPath path;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PathCase's namespace;
// without it a failing parameter prints as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> RandomSurface(std::mt19937& random)
{
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // One byte in eight is forced to 0 and one in eight to 255, the ends of the range, which
        // plain random bytes would reach about once in 256 each.
        const uint32_t pick = random() % 8;
        bytes[i] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(random());
    }
    // Whole pixels clear or opaque as well as partly covered ones.
    for (size_t i = 3; i < bytes.size(); i += 4) {
        const uint32_t pick = random() % 4;
        bytes[i] = pick == 0 ? 0 : pick == 1 ? 255 : bytes[i];
    }
    return bytes;
}

class BlitSolidTest : public ::testing::TestWithParam<PathCase>
{
protected:
    // Runs after a failed or skipped body too, so later tests do not inherit the scalar path.
    void TearDown() override { SetActiveBlitPath(BlitPath::kBest); }
};

TEST_P(BlitSolidTest, WritesTheAlphaBlitsBytesForACanvasOfOneColour)
{
    if (!BlitPathAvailable(GetParam().path))
        GTEST_SKIP() << "no " << GetParam().name << " on this processor";
    std::mt19937 random(20261218);
    // The top byte is the alpha: 0 with colour left beside it, 1, values around half, 254 and 255,
    // so skipped, blended and fully covering pixels are met.
    const uint32_t pixels[] = {0x00336699u, 0x01FFFFFFu, 0x80102030u, 0xFF000000u, 0xFFFFFFFFu, 0xFE00FF00u, 0x7F7F7F7Fu};
    const double alphas[] = {0.003, 0.1, 0.5, 0.77, 0.999, 1.0, 1.5};
    // Black is a real matte whose value is 0, so taking 0 for "no matte" would show up here.
    const uint32_t mattes[] = {kNoMatte, 0x123456u, 0x000000u};
    // Rectangles inside, across each edge of the clip and of the surface, and odd widths around
    // the vector widths.
    struct Placement
    {
        int x, y, width, height;
        EngineRect clip;
    };
    // A clip is left, top, right, bottom. The ninth placement runs from -10 to 50 both ways and
    // crosses the four sides of its clip, the tenth has a clip larger than the surface, and the
    // last two have a bottom or right that lies before the top or left, so they enclose no pixel.
    const Placement placements[] = {
        {0, 0, kWidth, kHeight, {0, 0, kWidth, kHeight}},
        {3, 2, 1, 5, {0, 0, kWidth, kHeight}},
        {1, 1, 3, 3, {0, 0, kWidth, kHeight}},
        {2, 4, 7, 6, {0, 0, kWidth, kHeight}},
        {5, 0, 9, 9, {0, 0, kWidth, kHeight}},
        {0, 3, 17, 4, {0, 0, kWidth, kHeight}},
        {-5, -3, 20, 12, {0, 0, kWidth, kHeight}},
        {30, 18, 20, 20, {0, 0, kWidth, kHeight}},
        {-10, -10, 60, 60, {4, 3, 33, 20}},
        {6, 6, 25, 15, {-4, -4, 100, 100}},
        {6, 6, 25, 15, {9, 8, 10, 7}},
        {6, 6, 25, 15, {20, 20, 10, 10}},
    };
    for (const Placement& at : placements)
        for (uint32_t pixel : pixels)
            for (double alpha : alphas)
                for (uint32_t matte : mattes)
                    for (bool onOpaque : {false, true}) {
                        std::vector<uint8_t> before = RandomSurface(random);
                        // Half of them wholly opaque, as a table under a fade is.
                        if (random() % 2)
                            for (size_t i = 3; i < before.size(); i += 4)
                                before[i] = 255;
                        std::vector<uint8_t> expected = before, actual = before;
                        // The canvas is exactly as large as the rectangle, so the parts that hang
                        // over an edge have pixels of their own to be cut off. Its words are read
                        // as bytes, which on a little-endian machine gives B, G, R, A.
                        const std::vector<uint32_t> canvas(size_t(at.width) * size_t(at.height), pixel);
                        BlitSource source;
                        source.pixels = reinterpret_cast<const uint8_t*>(canvas.data());
                        source.rowWidth = at.width;
                        source.rows = at.height;
                        source.width = at.width;
                        source.height = at.height;
                        SetActiveBlitPath(BlitPath::kScalar);
                        const BlitTarget reference{expected.data(), kWidth, kHeight};
                        if (onOpaque)
                            BlitAlphaOnOpaque(reference, at.x, at.y, at.clip, source, alpha, matte);
                        else
                            BlitAlpha(reference, at.x, at.y, at.clip, source, alpha, matte);
                        SetActiveBlitPath(GetParam().path);
                        // No canvas is passed: the size and the one pixel stand in for it, and
                        // onOpaque selects between the two rules that the reference has as
                        // separate functions.
                        BlitSolidAlpha(BlitTarget{actual.data(), kWidth, kHeight}, at.x, at.y, at.width, at.height,
                                       at.clip, pixel, alpha, matte, onOpaque);
                        ASSERT_EQ(std::memcmp(expected.data(), actual.data(), expected.size()), 0)
                            << "at " << at.x << "," << at.y << " " << at.width << "x" << at.height << " pixel "
                            << std::hex << pixel << std::dec << " alpha " << alpha << " matte " << std::hex << matte
                            << " opaque only " << onOpaque;
                    }
}

TEST_P(BlitSolidTest, LongRowsEveryTailLength)
{
    if (!BlitPathAvailable(GetParam().path))
        GTEST_SKIP() << "no " << GetParam().name << " on this processor";
    std::mt19937 random(7);
    // SSE2 registers hold 4 pixels and AVX2 registers 8, so counts up to 70 meet every remainder
    // of both after several full registers.
    for (int count = 1; count <= 70; ++count) {
        // The 8 spare bytes are two pixels beyond the row. The target is declared count pixels
        // wide, so a tail that blends past the row alters them and fails the comparison below.
        std::vector<uint8_t> expected(size_t(count) * 4 + 8), actual;
        for (uint8_t& byte : expected)
            byte = uint8_t(random() % 3 == 0 ? 255 : random());
        actual = expected;
        const std::vector<uint32_t> canvas(size_t(count), 0xC0405060u);
        BlitSource source;
        source.pixels = reinterpret_cast<const uint8_t*>(canvas.data());
        source.rowWidth = source.width = count;
        source.rows = source.height = 1;
        // The bytes after the row must stay as they are.
        SetActiveBlitPath(BlitPath::kScalar);
        BlitAlpha(BlitTarget{expected.data(), count, 1}, 0, 0, EngineRect{0, 0, count, 1}, source, 0.6, kNoMatte);
        SetActiveBlitPath(GetParam().path);
        BlitSolidAlpha(BlitTarget{actual.data(), count, 1}, 0, 0, count, 1, EngineRect{0, 0, count, 1}, 0xC0405060u,
                       0.6, kNoMatte, false);
        ASSERT_EQ(expected, actual) << count << " pixels";
    }
}

// The row kernel by itself on every short count, in place and from another row, each row ending
// right at the end of its allocation (a sanitised build sees any byte read or written past it):
// the scalar kernel's bytes.
TEST_P(BlitSolidTest, RowKernelOnEveryShortCountEndsAtTheRow)
{
    if (!BlitPathAvailable(GetParam().path))
        GTEST_SKIP() << "no " << GetParam().name << " on this processor";
    const SolidRowKernel kernel = GetSolidRowKernel(GetParam().path);
    const SolidRowKernel scalar = GetSolidRowKernel(BlitPath::kScalar);
    std::mt19937 random(17);
    struct Blend
    {
        uint32_t pixel;
        double alpha;
        uint32_t matte;
        bool onOpaque;
    };
    const Blend blends[] = {{0xC0405060u, 0.6, kNoMatte, false},
                            {0xFF102030u, 1.0, kNoMatte, true},
                            {0x80FFFFFFu, 1.0, 0x123456u, false},
                            {0x7F7F7F7Fu, 0.3, kNoMatte, false}};
    for (const Blend& blend : blends) {
        SolidRowParams p;
        // p is filled in by this call, so a false result must end the test before the kernels read
        // it.
        ASSERT_TRUE(MakeSolidRowParams(blend.pixel, blend.alpha, blend.matte, blend.onOpaque, p));
        for (int count = 1; count <= 20; ++count)
            for (bool inPlace : {true, false}) {
                std::vector<uint8_t> from(size_t(count) * 4);
                // Half of the alpha bytes are plain random and the other half are 0 or 255 with
                // equal chance, so clear and opaque pixels turn up even in rows of a few pixels.
                for (size_t i = 0; i < from.size(); ++i)
                    from[i] =
                        (i % 4 == 3 && random() % 2 == 0) ? uint8_t(random() % 2 * 255) : uint8_t(random());
                std::vector<uint8_t> expected = from, actual = from;
                // The first argument is the row read, the second the row written. In place they
                // are one pointer, so a kernel must load a pixel before it stores over it.
                if (inPlace) {
                    scalar(expected.data(), expected.data(), count, p);
                    kernel(actual.data(), actual.data(), count, p);
                } else {
                    scalar(from.data(), expected.data(), count, p);
                    kernel(from.data(), actual.data(), count, p);
                }
                ASSERT_EQ(expected, actual)
                    << count << " pixels, in place " << inPlace << ", pixel " << std::hex << blend.pixel;
            }
    }
}

// The last argument turns each case's name into the suffix of its test name, which GoogleTest
// requires to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Paths, BlitSolidTest,
                         ::testing::Values(PathCase{BlitPath::kScalar, "scalar"}, PathCase{BlitPath::kSse2, "sse2"},
                                           PathCase{BlitPath::kAvx2, "avx2"}, PathCase{BlitPath::kBest, "best"}),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The drawing of a one-colour canvas matches DrawPicture of it wherever it applies, and
// declines (drawing nothing) where DrawPicture takes another road.
TEST(DrawSolidPicture, MatchesDrawPictureOrDeclines)
{
    std::mt19937 random(3);
    const int width = 11, height = 7;
    PictureInfo canvas;
    canvas.width = uint16_t(width);
    canvas.height = uint16_t(height);
    canvas.frameCount = 1;
    canvas.flags = PictureAlpha;
    canvas.size = uint32_t(width * height * 4);
    canvas.pixels = std::make_unique<uint8_t[]>(canvas.size);
    const uint32_t pixel = 0xA0112233u;
    for (int i = 0; i < width * height; ++i)
        std::memcpy(canvas.pixels.get() + i * 4, &pixel, 4);
    struct Case
    {
        const char* name;
        int32_t screenX, screenY, transformWidth, transformHeight;
        double angle;
        uint32_t drawFlags;
        EngineRect clip;
        bool applies;
    };
    // The position is the picture's centre, so 11 by 7 at (2, 1) hangs over the left and top
    // edges. The two cases to be declined ask for 22 columns from 11, or for a turn.
    const Case cases[] = {
        {"inside", 12, 10, width, height, 0.0, 0, {}, true},
        {"clipped", 12, 10, width, height, 0.0, kDrawClip, {8, 8, 14, 12}, true},
        {"past the edges", 2, 1, width, height, 0.0, 0, {}, true},
        {"opaque only", 20, 15, width, height, 0.0, kDrawOnOpaqueOnly | kDrawClip, {0, 0, 40, 40}, true},
        {"scaled", 12, 10, width * 2, height, 0.0, 0, {}, false},
        {"turned", 12, 10, width, height, 30.0, 0, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> expected = RandomSurface(random), actual = expected;
        EntityTransform transform;
        transform.screenX = transform.sceneX = c.screenX;
        transform.screenY = transform.sceneY = c.screenY;
        transform.width = c.transformWidth;
        transform.height = c.transformHeight;
        transform.angle = c.angle;
        transform.drawFlags = c.drawFlags;
        transform.clip = c.clip;
        // DrawPicture may write to the transform (it stores the radius there when it rotates), so
        // each of the two draws starts from a fresh copy.
        EntityTransform copy = transform;
        DrawPicture(BlitTarget{expected.data(), kWidth, kHeight}, copy, canvas, 0, 0, width, height, 0.45, kNoMatte);
        copy = transform;
        const std::vector<uint8_t> before = actual;
        const bool drawn =
            DrawSolidPicture(BlitTarget{actual.data(), kWidth, kHeight}, copy, canvas, pixel, 0.45, kNoMatte);
        EXPECT_EQ(drawn, c.applies) << c.name;
        if (drawn)
            EXPECT_EQ(expected, actual) << c.name;
        else
            EXPECT_EQ(before, actual) << c.name;
    }
}

}  // namespace
