// .pps reading: every mode and layout round-trips through our encoder, and broken files are
// refused without reading or writing outside their buffers (files written byte by byte, and the
// odd files that are read as they stand, are in PpsFileLayout_test).
#include "engine/image/ImageDecoders.h"
#include "engine/image/PpsReader.h"
#include "engine/image/QuadPalette.h"
#include "platform/FileSystem.h"

// The encoder is compiled into this test so round trips need no second library.
#include "tools/ppsenc/PpsEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <zlib.h>

namespace {

// A fresh folder of its own for each test, so parallel runs never share files.
std::filesystem::path FreshFolder(const char* stem)
{
    // mkdtemp replaces the six X characters in place with a unique suffix, so the template must be
    // a writable string; afterwards it holds the name of the folder that was created.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    // If no unique folder can be made, the plain stem path is returned. It is not created here and
    // is the same for each run.
    if (!mkdtemp(pattern.data()))
        return std::filesystem::temp_directory_path() / stem;
    return pattern;
}

using ppsenc::PpsPicture;

// The same arguments give the same bytes, so expected data can be rebuilt. With runs set, blocks
// of 7 bytes alternate: bytes 0 to 6 equal the seed, 7 to 13 come from the generator, 14 to 20
// equal the seed again, which mixes repeated and varying stretches.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed, bool runs)
{
    std::vector<uint8_t> out(bytes);
    uint32_t state = seed;
    for (size_t i = 0; i < bytes; ++i) {
        if (runs && (i / 7) % 2 == 0) {
            out[i] = uint8_t(seed);
            continue;
        }
        // The generator relies on unsigned arithmetic wrapping at 32 bits. Bits 16 to 23 are taken
        // because the lowest bits of such a generator repeat after very few steps.
        state = state * 1103515245u + 12345u;
        out[i] = uint8_t(state >> 16);
    }
    return out;
}

// The flags decide which optional parts are filled: 0x04 gives a palette of 16 colours (48 bytes),
// 0x02 a palette name. Delays and trailer are set whatever the flags say, and tests may change
// fields before encoding.
PpsPicture MakePicture(uint32_t flags, int frames, uint16_t width = 13, uint16_t height = 5)
{
    PpsPicture p;
    p.width = width;
    p.height = height;
    p.flags = flags;
    p.key = 7;
    if (flags & 0x04)
        p.palette = Pattern(16 * 3, 99, false);
    if (flags & 0x02)
        p.paletteName = "table";
    for (int k = 0; k < frames; ++k) {
        // The seed k + 1 differs per frame, so a reader that returned frame 0 for each of them
        // would fail the comparison. A default 13 x 5 frame takes 65 bytes with a palette and 260
        // without.
        auto frame = Pattern(size_t(width) * height * size_t(p.BytesPerPixel()), uint32_t(k + 1), true);
        // Pixels 0, 3, 6 and so on get alpha 0, the rest 255. With flag 0x08 the pattern's own
        // alpha bytes stay, so in-between values make the round trip too.
        if (!p.IsPalettised() && !(flags & 0x08))
            for (size_t i = 3; i < frame.size(); i += 4)
                frame[i] = (i / 4) % 3 == 0 ? 0 : 255;  // keyed 32-bit: alpha 0 or 255 only
        p.frames.push_back(frame);
        p.delays.push_back(40 + k);
    }
    p.trailer = 0x12345678;
    return p;
}

// The span only points at the vector's bytes: the vector must outlive it and must not be resized
// while it is in use.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

// Expects at least one frame, and frames of equal size. The total is checked first because the
// memcmp calls read that many bytes from info.pixels; a failed ASSERT leaves this helper only, and
// the calling test goes on.
void ExpectSamePixels(const PictureInfo& info, const PpsPicture& p)
{
    size_t frameBytes = p.frames[0].size();
    ASSERT_EQ(info.size, frameBytes * p.frames.size());
    for (size_t k = 0; k < p.frames.size(); ++k)
        EXPECT_EQ(0, std::memcmp(info.pixels.get() + k * frameBytes, p.frames[k].data(), frameBytes)) << "frame " << k;
}

// Writes little-endian over existing bytes, so offset + 4 must not exceed the vector's size;
// nothing here checks it.
void PutU32At(std::vector<uint8_t>& v, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        v[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

// Five modes, six layouts and two codings make 60 files. Each also carries 0x10 and 0x20, so
// delays and the trailer are tested along with the pixels.
TEST(PpsReader, RoundTripsEveryModeAndLayout)
{
    const uint32_t layouts[] = {0x01, 0x01 | 0x08, 0x04, 0x04 | 0x08 | 0x01, 0x02 | 0x01, 0x02 | 0x08};
    for (int mode : {1, 3, 4, 5, 6}) {
        for (uint32_t flags : layouts) {
            for (auto coding : {ppsenc::ColourCoding::Rle, ppsenc::ColourCoding::Zlib}) {
                PpsPicture p = MakePicture(flags | 0x10 | 0x20, 3);
                auto file = ppsenc::EncodePps(p, mode, coding);
                ASSERT_FALSE(file.empty());
                PictureInfo info;
                SCOPED_TRACE(testing::Message() << "mode " << mode << " flags " << flags);
                // The return value is the decoded size of the three frames together: 3 x 65 = 195
                // bytes with a palette, 3 x 260 = 780 without.
                ASSERT_EQ(ReadPpsPicture(Bytes(file), info), p.frames[0].size() * 3);
                EXPECT_EQ(info.width, 13);
                EXPECT_EQ(info.height, 5);
                EXPECT_EQ(info.frameCount, 3);
                EXPECT_EQ(info.flags, flags | 0x30);
                EXPECT_EQ(info.BytesPerPixel(), p.BytesPerPixel());
                EXPECT_EQ(info.delays, (std::vector<int32_t>{40, 41, 42}));
                // The trailer 0x12345678 set by MakePicture comes back as two 16-bit halves, the
                // upper one in extraHigh.
                EXPECT_EQ(info.extraHigh, 0x1234);
                EXPECT_EQ(info.extraLow, 0x5678);
                ExpectSamePixels(info, p);
                if (flags & 0x04) {
                    ASSERT_NE(info.Palette(), nullptr);
                    EXPECT_EQ(info.paletteCount, 16);
                    EXPECT_EQ(0, std::memcmp(info.Palette(), p.palette.data(), p.palette.size()));
                }
            }
        }
    }
}

TEST(PpsReader, ModeTwoDecodesNothingAndClearsPixels)
{
    PpsPicture p = MakePicture(0x01, 1);
    auto file = ppsenc::EncodePps(p, 2);
    PictureInfo info;
    // The read still succeeds and reports the full 260 bytes. The source frame starts with bytes
    // of value 1, so zeros in the result show that nothing of it was decoded.
    ASSERT_EQ(ReadPpsPicture(Bytes(file), info), 13u * 5 * 4);
    for (uint32_t i = 0; i < info.size; ++i)
        ASSERT_EQ(info.pixels[i], 0);
}

TEST(PpsReader, NamedPaletteWinsOverOwnAndKeysNothingUnlessKeyed)
{
    PpsPicture p = MakePicture(0x02 | 0x04, 1);
    p.palette = Pattern(4 * 3, 5, false);  // counted in the header, not present in the file
    auto file = ppsenc::EncodePps(p, 3);
    PictureInfo info;
    ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
    EXPECT_EQ(info.paletteName, "table");
    EXPECT_EQ(info.paletteCount, 4);
    EXPECT_EQ(info.Palette(), nullptr);
    EXPECT_EQ(info.key, kNoPaletteKey);  // no keyed flag

    // The same info is read into again, so the second read has to replace the kNoPaletteKey left
    // by the first with the picture's key, 7.
    p.flags |= 0x01;
    file = ppsenc::EncodePps(p, 3);
    ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
    EXPECT_EQ(info.key, 7u);

    CQuadPalette quad;
    uint8_t colours[6] = {1, 2, 3, 4, 5, 6};
    quad.SetColours(colours, 2, "table");
    // The addresses are compared below, not the colours: info points at the table inside quad
    // instead of a copy, so quad must stay alive while that palette is used. Attaching it also
    // clears the name.
    info.UseSharedPalette(quad.GetColours());
    EXPECT_EQ(info.Palette(), quad.GetColours());
    EXPECT_TRUE(info.paletteName.empty());
}

TEST(PpsReader, ThirtyTwoBitRleFrameWithoutAlphaPlaneIsOpaque)
{
    PpsPicture p = MakePicture(0x01, 1);
    // MakePicture gave every third pixel alpha 0; making the whole frame opaque is what lets the
    // encoder drop the alpha plane.
    for (size_t i = 3; i < p.frames[0].size(); i += 4)
        p.frames[0][i] = 255;
    auto file = ppsenc::EncodePps(p, 3);
    // Without a palette the first frame starts right after the 32-byte header, so byte 32 is the
    // first byte of its frame header.
    EXPECT_EQ(file[32] & 0x04, 0);  // the encoder left the alpha plane out
    PictureInfo info;
    ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
    for (uint32_t i = 3; i < info.size; i += 4)
        ASSERT_EQ(info.pixels[i], 255);
}

// In the control byte, bit 0 chooses a literal over a run, bit 1 a long count, and the upper six
// bits hold the count. 0x0C is 3 << 2, a run of 3; 0x09 is (2 << 2) | 1, a literal of 2. A long
// count adds the next byte times 64, so 0x06, 0x00 means 1.
TEST(PpsReader, RleCodesTable)
{
    struct Case
    {
        std::vector<uint8_t> coded;
        // Bytes per repeated or copied item: with unit 3, a count of 1 covers three bytes.
        int unit;
        size_t planeBytes;
        std::vector<uint8_t> expected;
        bool overrun;
    } cases[] = {
        {{0x0C, 9}, 1, 3, {9, 9, 9}, false},                          // short run of 3
        {{0x09, 1, 2}, 1, 2, {1, 2}, false},                          // short literal of 2
        {{0x06, 0x00, 5}, 1, 1, {5}, false},                          // long run of 1
        {{0x07, 0x00, 4}, 1, 1, {4}, false},                          // long literal of 1
        {{0x04, 1, 2, 3}, 3, 3, {1, 2, 3}, false},                    // 3-byte unit run
        {{0x0C, 9}, 1, 2, {9, 9}, true},                              // run cut at the plane's end
        {{0x0D, 1, 2}, 1, 3, {1, 2}, true},                           // literal cut at the data's end
        {{0x02}, 1, 4, {0, 0, 0, 0}, true},                           // long item without its count
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> plane(c.planeBytes, 0);
        bool overrun = false;
        DecodePpsRle(Bytes(c.coded), plane, c.unit, &overrun);
        // Only the expected prefix is compared. In the literal that runs out of data the plane has
        // 3 bytes but the expectation 2, so the third byte is left unchecked.
        plane.resize(c.expected.size());
        EXPECT_EQ(plane, c.expected);
        EXPECT_EQ(overrun, c.overrun);
    }
}

TEST(PpsReader, LongRunReaches16383Units)
{
    // The largest long count: 63 + 255 x 64 = 16383. The plane is one byte longer, so a write past
    // the run would show in its last byte.
    std::vector<uint8_t> coded = {uint8_t((63 << 2) | 2), 255, 0xAB};
    std::vector<uint8_t> plane(16384, 0);
    // Starts as true so that the test also proves the decoder clears it when nothing was cut.
    bool overrun = true;
    EXPECT_EQ(DecodePpsRle(Bytes(coded), plane, 1, &overrun), 16383u);
    EXPECT_FALSE(overrun);
    EXPECT_EQ(plane[16382], 0xAB);
    EXPECT_EQ(plane[16383], 0);
    // And the encoder's longest run is the same item.
    std::vector<uint8_t> flat(16383, 0xAB);
    EXPECT_EQ(ppsenc::EncodeRle(flat, 1), coded);
}

TEST(PpsReader, ModeSixInflatesOrRunLengthDecodesStraightIntoPalettisedOutput)
{
    for (auto coding : {ppsenc::ColourCoding::Zlib, ppsenc::ColourCoding::Rle}) {
        PpsPicture p = MakePicture(0x04, 1);
        auto file = ppsenc::EncodePps(p, 6, coding);
        // Offset of the first frame header: 32 header bytes plus 48 palette bytes give 80. Bit
        // 0x20 of its first byte tells zlib data from run-length data.
        size_t frame = 32 + p.palette.size();
        EXPECT_EQ((file[frame] & 0x20) != 0, coding == ppsenc::ColourCoding::Zlib);
        PictureInfo info;
        ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
        ExpectSamePixels(info, p);
    }
}

// Each case spoils its own copy of one good two-frame file. The good file is read first, so a
// refusal can be put down to the spoiled bytes alone.
TEST(PpsReader, RefusesBrokenFiles)
{
    const PpsPicture base = MakePicture(0x04 | 0x10 | 0x20, 2);
    const std::vector<uint8_t> good = ppsenc::EncodePps(base, 5);
    // Frame 0's header starts at 80. Offset 8 in it holds the coded length and offset 16 the
    // decoded size, which one case raises from 65 to 69.
    const size_t frame0 = 32 + base.palette.size();
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"no magic", [](auto& f) { f[0] = 'x'; }},
        {"header cut", [](auto& f) { f.resize(20); }},
        {"frame count 0", [](auto& f) { f[8] = f[9] = 0; }},
        {"32-bit overflow of sizes",
         [](auto& f) {
             // Width and height become 65535, whose product is 0xFFFE0001. Two frames double that
             // past 32 bits, and the size written is the wrapped 0xFFFC0002, so a check done in
             // 32-bit arithmetic would find the fields in agreement.
             f[10] = f[11] = f[12] = f[13] = 0xFF;
             PutU32At(f, 20, 0xFFFE0001u * 2);
         }},
        {"palette cut", [](auto& f) { f.resize(40); }},
        {"frame header past the end", [&](auto& f) { f.resize(frame0 + 10); }},
        {"frame data past the end", [&](auto& f) { PutU32At(f, frame0 + 8, 0x7FFFFFFF); }},
        {"frame decoded size past the picture", [&](auto& f) { PutU32At(f, frame0 + 16, 13 * 5 + 4); }},
        {"trailer missing", [](auto& f) { f.resize(f.size() - 2); }},
    };
    PictureInfo ok;
    ASSERT_NE(ReadPpsPicture(Bytes(good), ok), 0u);
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        c.spoil(file);
        PictureInfo info;
        // A non-zero id is planted to show that a refused read resets the info, not just its
        // pixels.
        info.id = 5;
        EXPECT_EQ(ReadPpsPicture(Bytes(file), info), 0u) << c.what;
        EXPECT_EQ(info.pixels, nullptr) << c.what;
        EXPECT_EQ(info.id, 0) << c.what;
    }
}

TEST(PpsReader, LoweredImageByteLimitRefusesLargerPicturesOnly)
{
    // 64 x 64 32-bit pixels in two frames: 32 KiB decoded.
    const PpsPicture p = MakePicture(0x01, 2, 64, 64);
    const std::vector<uint8_t> file = ppsenc::EncodePps(p, 3);
    // The limit is inclusive: 32768 bytes pass at 32768 and fail at 32767. The limit outlives the
    // test, so kMaxImageBytes must stay last in this list to put the default back for later tests.
    for (const uint64_t limit : {uint64_t(32u << 10), uint64_t(32u << 10) - 1, kMaxImageBytes}) {
        SetImageByteLimit(limit);
        PictureInfo info;
        const bool read = ReadPpsPicture(Bytes(file), info) != 0;
        EXPECT_EQ(read, limit >= (32u << 10)) << limit;
        if (read)
            ExpectSamePixels(info, p);
        else
            EXPECT_EQ(info.pixels, nullptr) << limit;
    }
    EXPECT_EQ(ImageByteLimit(), kMaxImageBytes);
}

TEST(PpsReader, OverlongRunsAreCutAtTheirPlane)
{
    PpsPicture p = MakePicture(0x04, 1, 4, 2);
    auto file = ppsenc::EncodePps(p, 3);
    // Replace the colour data by one long run of 16383 that would cross the 8-byte plane.
    size_t frame = 32 + p.palette.size();
    // Keeps the 20-byte frame header and drops the old colour data. The length at offset 8 is then
    // set to 3 to match the new item.
    file.resize(frame + 20);
    file.insert(file.end(), {uint8_t((63 << 2) | 2), 255, 0x33});
    PutU32At(file, frame + 8, 3);
    PictureInfo info;
    // An overlong run does not make the reader refuse the file: it fills the 8-byte plane and the
    // rest of the run is dropped.
    ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
    for (uint32_t i = 0; i < info.size; ++i)
        EXPECT_EQ(info.pixels[i], 0x33);
}

TEST(PpsReader, OwnPaletteOver256EntriesKeepsTheFirst256)
{
    PpsPicture p = MakePicture(0x04, 1);
    p.palette = Pattern(300 * 3, 3, false);
    auto file = ppsenc::EncodePps(p, 1);
    EXPECT_TRUE(file.empty());  // the encoder refuses; build the file by hand from a 256 one
    p.palette.resize(256 * 3);
    file = ppsenc::EncodePps(p, 1);
    std::vector<uint8_t> extra(44 * 3, 0xEE);
    // Adds 44 more entries straight after the first 256, at offset 32 + 768 = 800. The count at
    // bytes 28 and 29 is little-endian: 300 is 0x012C, stored as 0x2C, 0x01.
    file.insert(file.begin() + 32 + 256 * 3, extra.begin(), extra.end());
    file[28] = uint8_t(300 & 0xFF);
    file[29] = uint8_t(300 >> 8);
    PictureInfo info;
    ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
    EXPECT_EQ(info.paletteCount, 256);
    EXPECT_EQ(0, std::memcmp(info.Palette(), p.palette.data(), 256 * 3));
    // Matching pixels show that the reader steps over all 300 stored entries to find the frame,
    // although it keeps 256.
    ExpectSamePixels(info, p);
}

TEST(PpsReader, EncodedDelaysAreKeptEvenWhenZeroOrNegative)
{
    PpsPicture p = MakePicture(0x01 | 0x10, 2);
    // One delay per frame, read back as signed values; a reader that replaced zero or negative
    // delays with a default would fail here.
    for (const std::vector<int32_t>& delays : {std::vector<int32_t>{0, 0}, std::vector<int32_t>{-5, 30}}) {
        p.delays = delays;
        auto file = ppsenc::EncodePps(p, 3);
        PictureInfo info;
        ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
        EXPECT_EQ(info.delays, delays);
    }
}

TEST(PpsReader, PaletteNameFillingTheWholeFieldEndsWithIt)
{
    PpsPicture p = MakePicture(0x02, 1);
    // 32 characters leave no room for a terminating zero, so the reader has to stop at the field's
    // end instead of searching for one.
    p.paletteName = std::string(32, 'n');
    auto file = ppsenc::EncodePps(p, 1);
    PictureInfo info;
    ASSERT_NE(ReadPpsPicture(Bytes(file), info), 0u);
    EXPECT_EQ(info.paletteName, std::string(32, 'n'));
}

TEST(QuadPalette, LoadsClampsAndRefusesShortFiles)
{
    std::vector<uint8_t> colours = Pattern(5 * 3, 8, false);
    auto file = ppsenc::EncodeQuad("cards", colours, 5);
    CQuadPalette quad;
    ASSERT_TRUE(quad.LoadMemory(Bytes(file)));
    EXPECT_EQ(quad.GetName(), "cards");
    EXPECT_EQ(quad.GetCount(), 5);
    EXPECT_EQ(0, std::memcmp(quad.GetColours(), colours.data(), 15));
    // Byte 15 is the first one after the five colours: the table is readable past its count, and
    // its unused part is zero.
    EXPECT_EQ(quad.GetColours()[15], 0);

    auto big = ppsenc::EncodeQuad(std::string(32, 'q'), Pattern(300 * 3, 1, false), 300);
    // Loading into the same object replaces both count and name. The file's 300 entries are
    // clamped to 256, not refused.
    ASSERT_TRUE(quad.LoadMemory(Bytes(big)));
    EXPECT_EQ(quad.GetCount(), 256);
    EXPECT_EQ(quad.GetName(), std::string(32, 'q'));

    auto cut = file;
    // A single missing byte is enough for refusal. A fresh object is used so that a count of 0
    // cannot be confused with an earlier load.
    cut.resize(cut.size() - 1);
    CQuadPalette other;
    EXPECT_FALSE(other.LoadMemory(Bytes(cut)));
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_FALSE(other.LoadMemory(std::span<const uint8_t>()));
}

TEST(QuadPalette, LoadFileNeedsTheExactExtension)
{
    auto dir = FreshFolder("quad_palette_test");
    platform::SetProgramDir(dir.string());
    auto file = ppsenc::EncodeQuad("p", std::vector<uint8_t>{1, 2, 3}, 1);
    // Both files hold the same valid bytes, so the case of the extension is the only thing that
    // can make the second load fail.
    for (const char* name : {"a.quad", "b.QUAD"})
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    CQuadPalette quad;
    EXPECT_TRUE(quad.LoadFile("a.quad"));
    EXPECT_EQ(quad.GetCount(), 1);
    CQuadPalette upper;
    EXPECT_FALSE(upper.LoadFile("b.QUAD"));
    // The program folder is a process-wide setting, so it is reset before the folder goes. The
    // checks above are EXPECTs, which do not return early and skip this cleanup.
    platform::SetProgramDir("");
    std::filesystem::remove_all(dir);
}

TEST(QuadPalette, NearestIndexPrefersExactAndLowerIndex)
{
    const uint8_t colours[] = {0, 0, 0, 255, 0, 255, 10, 20, 30, 255, 0, 255};
    CQuadPalette quad;
    quad.SetColours(colours, 4, "p");
    EXPECT_EQ(quad.NearestIndex(0xFF00FF), 1);     // present twice: the lower index
    // The colour argument has red in its lowest byte: 0x1E140B is R 0x0B, G 0x14, B 0x1E.
    EXPECT_EQ(quad.NearestIndex(0x1E140B), 2);     // R 11, G 20, B 30: nearest is entry 2
    EXPECT_EQ(quad.NearestIndex(0x808080), 0);     // nothing below 1,000,000
}
