// Every vector version of the unrotated blitters writes exactly the bytes of the scalar version:
// random pictures and destinations, odd widths, clipped edges, every alpha, matte, key and
// opaque-only case.
#include "engine/blit/Blit.h"
#include "engine/blit/BlitRows.h"
#include "engine/image/PictureInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes drawn so that the special values (0 and 255) are common.
uint8_t SpecialByte(std::mt19937& random)
{
    const uint32_t r = random() % 8;
    if (r == 0)
        return 0;
    if (r == 1)
        return 255;
    return uint8_t(random());
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = SpecialByte(random);
    return bytes;
}

enum class Member
{
    kCopy,
    kAlpha,
    kAlphaOnOpaque,
    kKeyed,
    kPal,
    kPalAlpha,
    kPalAlphaOnOpaque,
};

struct Case
{
    Member member;
    double alpha;
    uint32_t matte;
    uint32_t key;
};

void RunMember(const Case& c, const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
         const uint8_t* palette)
{
    switch (c.member) {
    case Member::kCopy:
        BlitCopy(target, x, y, clip, source);
        break;
    case Member::kAlpha:
        BlitAlpha(target, x, y, clip, source, c.alpha, c.matte);
        break;
    case Member::kAlphaOnOpaque:
        BlitAlphaOnOpaque(target, x, y, clip, source, c.alpha, c.matte);
        break;
    case Member::kKeyed:
        BlitKeyed(target, x, y, clip, source, c.alpha, c.matte);
        break;
    case Member::kPal:
        BlitPal(target, x, y, clip, source, c.key, palette, c.alpha, c.matte);
        break;
    case Member::kPalAlpha:
        BlitPalAlpha(target, x, y, clip, source, c.key, palette, c.alpha, c.matte);
        break;
    case Member::kPalAlphaOnOpaque:
        BlitPalAlphaOnOpaque(target, x, y, clip, source, c.key, palette, c.alpha, c.matte);
        break;
    }
}

int BytesPerPixel(Member m)
{
    switch (m) {
    case Member::kPal:
        return 1;
    case Member::kPalAlpha:
    case Member::kPalAlphaOnOpaque:
        return 2;
    default:
        return 4;
    }
}

class BlitRowsTest : public ::testing::TestWithParam<BlitPath>
{
protected:
    void TearDown() override { SetActiveBlitPath(BlitPath::kBest); }
};

TEST_P(BlitRowsTest, VectorRowsWriteTheScalarBytes)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    const std::vector<Case> cases = {
        {Member::kCopy, 1.0, kNoMatte, 0},
        {Member::kAlpha, 1.0, kNoMatte, 0},         {Member::kAlpha, 0.5, kNoMatte, 0},
        {Member::kAlpha, 0.003, kNoMatte, 0},       {Member::kAlpha, 1.0, 0x000000, 0},
        {Member::kAlpha, 0.7, 0x3060C0, 0},         {Member::kAlphaOnOpaque, 1.0, kNoMatte, 0},
        {Member::kAlphaOnOpaque, 0.4, 0x102030, 0}, {Member::kKeyed, 1.0, kNoMatte, 0},
        {Member::kKeyed, 0.5, kNoMatte, 0},         {Member::kKeyed, 0.25, 0xFF0000, 0},
        {Member::kPal, 1.0, kNoMatte, 0},           {Member::kPal, 1.0, kNoMatte, 256},
        {Member::kPal, 0.6, kNoMatte, 7},           {Member::kPal, 0.6, 0x00FF00, 255},
        {Member::kPalAlpha, 1.0, kNoMatte, 0},      {Member::kPalAlpha, 1.0, kNoMatte, 256},
        {Member::kPalAlpha, 0.5, kNoMatte, 3},      {Member::kPalAlpha, 1.0, 0x000000, 0},
        {Member::kPalAlpha, 0.8, 0x405060, 256},    {Member::kPalAlphaOnOpaque, 1.0, kNoMatte, 1},
        {Member::kPalAlphaOnOpaque, 0.3, 0x405060, 256},
    };
    std::mt19937 random(20261218);
    std::vector<uint8_t> palette = RandomBytes(random, kPaletteBytes);
    for (size_t ci = 0; ci < cases.size(); ++ci) {
        const Case& c = cases[ci];
        const int bpp = BytesPerPixel(c.member);
        for (int trial = 0; trial < 40; ++trial) {
            // Odd sizes around the vector widths, a source rectangle inside a larger buffer,
            // and corners that reach past every edge of the clip.
            const int targetWidth = 1 + int(random() % 41), targetHeight = 1 + int(random() % 9);
            const int rowWidth = 1 + int(random() % 37), rows = 1 + int(random() % 7);
            BlitSource source;
            std::vector<uint8_t> pixels = RandomBytes(random, size_t(rowWidth) * size_t(rows) * size_t(bpp));
            // Small indices so that the key matches often, and every other trial runs of one
            // index (a flat area) longer and shorter than a vector.
            if (bpp != 4)
                for (size_t i = 0; i < pixels.size(); i += size_t(bpp))
                    pixels[i] = uint8_t(random() % 3 == 0 ? random() % 8 : pixels[i]);
            if (bpp != 4 && trial % 2 == 1)
                for (size_t i = 0; i < pixels.size();) {
                    const uint8_t index = uint8_t(random() % 4 == 0 ? 0 : random());
                    for (size_t run = 3 + random() % 14; run > 0 && i < pixels.size(); --run, i += size_t(bpp))
                        pixels[i] = index;
                }
            source.pixels = pixels.data();
            source.rowWidth = rowWidth;
            source.rows = rows;
            source.bytesPerPixel = bpp;
            source.x = int(random() % uint32_t(rowWidth));
            source.y = int(random() % uint32_t(rows));
            source.width = 1 + int(random() % uint32_t(rowWidth));
            source.height = 1 + int(random() % uint32_t(rows));
            const int x = int(random() % uint32_t(targetWidth + 8)) - 4;
            const int y = int(random() % uint32_t(targetHeight + 4)) - 2;
            const EngineRect clip{int(random() % 5) - 1, int(random() % 3) - 1,
                                  targetWidth - int(random() % 5) + 1, targetHeight - int(random() % 3) + 1};
            std::vector<uint8_t> before = RandomBytes(random, size_t(targetWidth) * size_t(targetHeight) * 4);
            // Every third trial: an opaque picture over a covered table, the common case, and
            // every third of those over a wholly opaque one.
            if (trial % 3 == 0) {
                if (bpp == 4 || bpp == 2)
                    for (size_t i = size_t(bpp) - 1; i < pixels.size(); i += size_t(bpp))
                        pixels[i] = 255;
                for (size_t i = 3; i < before.size(); i += 4)
                    before[i] = trial % 9 == 0 ? 255 : uint8_t(before[i] | 1);
            }

            std::vector<uint8_t> expected = before, actual = before;
            SetActiveBlitPath(BlitPath::kScalar);
            RunMember(c, {expected.data(), targetWidth, targetHeight}, x, y, clip, source, palette.data());
            SetActiveBlitPath(GetParam());
            RunMember(c, {actual.data(), targetWidth, targetHeight}, x, y, clip, source, palette.data());
            ASSERT_EQ(expected, actual) << "case " << ci << " trial " << trial << " target " << targetWidth << "x"
                                        << targetHeight << " corner " << x << "," << y;
        }
    }
}

// A long row crosses many whole vectors and then a tail of each possible length.
TEST_P(BlitRowsTest, LongRowsWithEveryTailLength)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    std::mt19937 random(84);
    std::vector<uint8_t> palette = RandomBytes(random, kPaletteBytes);
    for (Member member : {Member::kAlpha, Member::kKeyed, Member::kPal, Member::kPalAlpha}) {
        const int bpp = BytesPerPixel(member);
        for (int width = 60; width < 70; ++width) {
            std::vector<uint8_t> pixels = RandomBytes(random, size_t(width) * size_t(bpp) * 2);
            // The second row in runs of one index.
            if (bpp != 4)
                for (size_t i = size_t(width) * size_t(bpp); i < pixels.size(); i += size_t(bpp))
                    pixels[i] = uint8_t(((i / size_t(bpp)) / 9) * 37);
            const BlitSource source{pixels.data(), width, 2, bpp, 0, 0, width, 2};
            const std::vector<uint8_t> before = RandomBytes(random, size_t(width) * 2 * 4);
            for (double alpha : {1.0, 0.5}) {
                const Case c{member, alpha, kNoMatte, 5};
                std::vector<uint8_t> expected = before, actual = before;
                SetActiveBlitPath(BlitPath::kScalar);
                RunMember(c, {expected.data(), width, 2}, 0, 0, {0, 0, width, 2}, source, palette.data());
                SetActiveBlitPath(GetParam());
                RunMember(c, {actual.data(), width, 2}, 0, 0, {0, 0, width, 2}, source, palette.data());
                ASSERT_EQ(expected, actual) << "width " << width << " alpha " << alpha;
            }
        }
    }
}

// Each row kernel called by itself on every short count (a part vector alone, one whole vector
// and a part, two and a part), with the source and the target each ending right at the end of its
// own allocation (a sanitised build sees any byte read or written past them), and again with the
// target followed by bytes that must stay as they are: the scalar kernel's bytes every time.
TEST_P(BlitRowsTest, KernelsOnEveryShortCountEndAtTheRow)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    const BlitRowKernels& kernels = GetBlitRowKernels(GetParam());
    const BlitRowKernels& scalar = GetBlitRowKernels(BlitPath::kScalar);
    std::mt19937 random(1717);
    const std::vector<uint8_t> palette = RandomBytes(random, kPaletteBytes);
    BlitColours colours;
    MakeBlitColours(palette.data(), colours);
    struct Params
    {
        int a8;
        bool full, matte, onOpaque;
    };
    const Params params[] = {{255, true, false, false},  {255, true, false, true}, {255, true, true, false},
                             {128, false, false, false}, {77, false, true, false}, {200, false, false, true}};
    enum Kernel
    {
        kCopy,
        kCopyUnprefetched,
        kCopyStreaming,
        kCopyStreamingAround,
        kCopyRows,
        kAlpha32,
        kOpaque32,
        kPalAlpha,
        kPalAlphaKeepZero,
        kPalOpaque,
        kKernels
    };
    constexpr size_t kLines = 3, kGuard = 32;
    for (int kernel = 0; kernel < kKernels; ++kernel) {
        const int bpp = kernel == kPalOpaque ? 1 : kernel == kPalAlpha || kernel == kPalAlphaKeepZero ? 2 : 4;
        for (const Params& param : params) {
            BlitRowParams p;
            p.a8 = param.a8;
            p.full = param.full;
            p.matte = param.matte;
            p.matteB = 0x30, p.matteG = 0x60, p.matteR = 0xC0;
            p.onOpaque = param.onOpaque;
            for (int count = 1; count <= 20; ++count)
                for (int trial = 0; trial < 4; ++trial) {
                    // Rows of opaque, of clear and of mixed pixels; small indices, so that the key
                    // matches often.
                    std::vector<uint8_t> source = RandomBytes(random, size_t(count) * size_t(bpp) * kLines);
                    if (bpp == 4 && trial < 2)
                        for (size_t i = 3; i < source.size(); i += 4)
                            source[i] = trial == 0 ? 255 : 0;
                    if (bpp != 4)
                        for (size_t i = 0; i < source.size(); i += size_t(bpp))
                            source[i] = uint8_t(trial == 0          ? 0
                                                : random() % 3 == 0 ? random() % 4
                                                                    : source[i]);
                    const std::vector<uint8_t> before = RandomBytes(random, size_t(count) * 4 * kLines);
                    const uint32_t key = trial == 3 ? 256 : uint32_t(random() % 4);
                    auto run = [&](const BlitRowKernels& k, uint8_t* d) {
                        const size_t row = size_t(count) * 4, sourceRow = size_t(count) * size_t(bpp);
                        if (kernel == kCopyRows) {
                            k.copy32Rows(d, row, source.data(), sourceRow, count, kLines);
                            return;
                        }
                        for (size_t line = 0; line < kLines; ++line) {
                            uint8_t* to = d + line * row;
                            const uint8_t* from = source.data() + line * sourceRow;
                            switch (kernel) {
                            case kCopy:
                                k.copy32(to, from, count);
                                break;
                            case kCopyUnprefetched:
                                k.copy32Unprefetched(to, from, count);
                                break;
                            case kCopyStreaming:
                                k.copy32Streaming(to, from, count);
                                break;
                            case kCopyStreamingAround:
                                k.copy32StreamingAround(to, from, count);
                                break;
                            case kAlpha32:
                                k.alpha32(to, from, count, p);
                                break;
                            case kOpaque32:
                                k.opaque32(to, from, count, p);
                                break;
                            case kPalAlpha:
                            case kPalAlphaKeepZero:
                                k.palAlpha(to, from, count, colours, key, kernel == kPalAlphaKeepZero, p);
                                break;
                            default:
                                k.palOpaque(to, from, count, colours, key, p);
                                break;
                            }
                        }
                        BlitStreamingDone();
                    };
                    std::vector<uint8_t> expected = before, actual = before;
                    run(scalar, expected.data());
                    run(kernels, actual.data());
                    ASSERT_EQ(expected, actual)
                        << "kernel " << kernel << " count " << count << " trial " << trial << " alpha "
                        << param.a8 << " matte " << param.matte << " opaque only " << param.onOpaque;
                    std::vector<uint8_t> guarded = before;
                    guarded.resize(before.size() + kGuard, 0xA5);
                    run(kernels, guarded.data());
                    expected.resize(guarded.size(), 0xA5);
                    ASSERT_EQ(expected, guarded) << "kernel " << kernel << " count " << count << " trial "
                                                 << trial << " with bytes after the rows";
                }
        }
    }
}

// A large copy of rows that lie apart (streamed where the processor's last-level cache is small,
// through the row loop otherwise): every byte still arrives, whatever the destination's alignment.
TEST_P(BlitRowsTest, LargeCopiesArriveWholeAtAnyAlignment)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    SetActiveBlitPath(GetParam());
    std::mt19937 random(2048);
    const int width = 1100, height = 640;
    std::vector<uint8_t> pixels = RandomBytes(random, size_t(width) * size_t(height) * 4);
    const BlitSource source{pixels.data(), width, height, 4, 1, 2, width - 3, height - 2};
    for (int x : {0, 1, 3}) {
        std::vector<uint8_t> target(size_t(width + 8) * size_t(height) * 4, 0x5A);
        BlitCopy({target.data(), width + 8, height}, x, 0, {0, 0, width + 8, height}, source);
        for (int row = 0; row < height - 2; ++row)
            ASSERT_EQ(0, std::memcmp(&target[(size_t(row) * size_t(width + 8) + size_t(x)) * 4],
                                     &pixels[(size_t(row + 2) * size_t(width) + 1) * 4], size_t(width - 3) * 4))
                << "row " << row << " at " << x;
        EXPECT_EQ(target[size_t(x + width - 3) * 4], 0x5A);
    }
}

// Each copy loop (plain, plain unprefetched, streaming, streaming with the source read around
// the caches) writes exactly the source's bytes and nothing beside them, whatever the two
// addresses' alignment and however long the run: heads before the first whole line, tails after
// the last whole vector.
TEST_P(BlitRowsTest, CopyLoopsWriteEveryByteAtEveryAlignment)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    const BlitRowKernels& kernels = GetBlitRowKernels(GetParam());
    std::mt19937 random(4000);
    const std::vector<uint8_t> pixels = RandomBytes(random, 4 * 1100 + 64);
    struct Loop
    {
        const char* name;
        void (*copy)(uint8_t*, const uint8_t*, int);
    };
    const Loop loops[] = {{"plain", kernels.copy32},
                          {"plain unprefetched", kernels.copy32Unprefetched},
                          {"streaming", kernels.copy32Streaming},
                          {"streaming around", kernels.copy32StreamingAround}};
    constexpr size_t kGuard = 64;
    for (const Loop& loop : loops)
        for (int count : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 127, 129, 200, 545, 1000, 1025})
            for (size_t to = 0; to < 68; to += (to < 8 ? 1 : 4))
                for (size_t from : {size_t(0), size_t(1), size_t(4), size_t(36)}) {
                    std::vector<uint8_t> target(kGuard + 68 + size_t(count) * 4 + kGuard, 0xA5);
                    loop.copy(target.data() + kGuard + to, pixels.data() + from, count);
                    BlitStreamingDone();
                    std::vector<uint8_t> expected(target.size(), 0xA5);
                    std::memcpy(expected.data() + kGuard + to, pixels.data() + from, size_t(count) * 4);
                    ASSERT_EQ(expected, target) << loop.name << " count " << count << " target offset " << to
                                                << " source offset " << from;
                }
}

// The copy of several rows of one width writes each row's bytes at its strides and nothing in
// the gaps between rows or beside them, however long the rows (those long enough ask for the
// next row's lines ahead) and wherever they start.
TEST_P(BlitRowsTest, RowCopiesWriteEachRowAndNothingBetween)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    const BlitRowKernels& kernels = GetBlitRowKernels(GetParam());
    std::mt19937 random(700);
    struct Rows
    {
        int count;
        size_t lines, targetGap, sourceGap;  // gaps in pixels
    };
    const Rows cases[] = {{0, 3, 1, 0},   {1, 1, 0, 0},   {9, 4, 3, 1},    {33, 2, 0, 5},   {543, 3, 1, 0},
                          {544, 3, 0, 0}, {545, 4, 7, 2}, {575, 3, 16, 0}, {576, 2, 0, 16}, {600, 5, 1, 1},
                          {1000, 3, 280, 0}, {1025, 2, 0, 3}};
    constexpr size_t kGuard = 64;
    for (const Rows& rows : cases) {
        const size_t targetStride = (size_t(rows.count) + rows.targetGap) * 4;
        const size_t sourceStride = (size_t(rows.count) + rows.sourceGap) * 4;
        const std::vector<uint8_t> pixels = RandomBytes(random, sourceStride * rows.lines + 64);
        for (size_t to : {size_t(0), size_t(4), size_t(16), size_t(52), size_t(1), size_t(3)})
            for (size_t from : {size_t(0), size_t(4), size_t(36)}) {
                std::vector<uint8_t> target(kGuard + 64 + targetStride * rows.lines + kGuard, 0xA5);
                kernels.copy32Rows(target.data() + kGuard + to, targetStride, pixels.data() + from,
                                   sourceStride, rows.count, rows.lines);
                std::vector<uint8_t> expected(target.size(), 0xA5);
                for (size_t line = 0; line < rows.lines; ++line)
                    std::memcpy(expected.data() + kGuard + to + line * targetStride,
                                pixels.data() + from + line * sourceStride, size_t(rows.count) * 4);
                ASSERT_EQ(expected, target) << "count " << rows.count << " lines " << rows.lines
                                            << " target offset " << to << " source offset " << from;
            }
    }
}

// Where the copy spans whole rows of both the source and the target it runs as one block: the
// bytes are the row-by-row copy's at any height, width and starting row, whichever loop the
// copy's timed choice runs (a large block's first copies run each one in turn: through the
// cache, streaming, streaming with its source read around the cache), and the rows of the
// target outside the copy keep theirs. The large block's copies leave the choice made.
TEST_P(BlitRowsTest, WholeRowCopiesRunAsOneBlock)
{
    if (!BlitPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the instruction set";
    SetActiveBlitPath(GetParam());
    std::mt19937 random(1280);
    struct Size
    {
        int width, height;
    };
    // The last one large enough for its loop to be timed.
    const int wide = 1021;
    const Size large{wide, int(CCopyLoopChoice::kSmallestTimed / (size_t(wide) * 4)) + 3};
    const Size sizes[] = {{1, 1}, {1, 9}, {5, 3}, {7, 40}, {16, 16}, {33, 17}, {61, 2}, {1000, 7}, large};
    const size_t largeBytes = size_t(large.width) * size_t(large.height) * 4;
    const CCopyLoopChoice& choice = CopyLoopChoiceFor(ActiveBlitRowKernels());
    ASSERT_FALSE(choice.Chosen(largeBytes).has_value());
    for (const Size size : sizes) {
        const int width = size.width, height = size.height;
        const std::vector<uint8_t> pixels = RandomBytes(random, size_t(width) * size_t(height + 2) * 4);
        // The source's rows from the second on, into the target from its second row on: the
        // target's first and last rows lie outside.
        const BlitSource source{pixels.data(), width, height + 2, 4, 0, 1, width, height};
        // The large block is copied until its loop is chosen, every loop at several offsets.
        const size_t offsets[] = {0, 4, 12};
        const int copies = width == large.width && height == large.height ? CCopyLoopChoice::kTrialCopies : 1;
        for (int copy = 0; copy < copies; ++copy)
            for (size_t offset : offsets) {
                std::vector<uint8_t> target(offset + size_t(width) * size_t(height + 2) * 4, 0x5A);
                BlitCopy({target.data() + offset, width, height + 2}, 0, 1, {0, 0, width, height + 2}, source);
                const size_t row = size_t(width) * 4;
                for (size_t b = 0; b < offset + row; ++b)
                    ASSERT_EQ(target[b], 0x5A) << width << "x" << height << " byte " << b << " before the copy";
                ASSERT_EQ(0, std::memcmp(target.data() + offset + row, pixels.data() + row, row * size_t(height)))
                    << width << "x" << height << " at offset " << offset << ", copy " << copy;
                for (size_t b = offset + row * size_t(height + 1); b < target.size(); ++b)
                    ASSERT_EQ(target[b], 0x5A) << width << "x" << height << " byte " << b << " after the copy";
            }
    }
    EXPECT_TRUE(choice.Chosen(largeBytes).has_value());
}

INSTANTIATE_TEST_SUITE_P(Paths, BlitRowsTest, ::testing::Values(BlitPath::kSse2, BlitPath::kAvx2, BlitPath::kBest),
                         [](const ::testing::TestParamInfo<BlitPath>& info) -> std::string {
                             switch (info.param) {
                             case BlitPath::kSse2:
                                 return "Sse2";
                             case BlitPath::kAvx2:
                                 return "Avx2";
                             default:
                                 return "Best";
                             }
                         });

}  // namespace
