// TIFF, MNG and WMF pictures made by our generator, through the decoders, the picture adapter
// and the resource manager: pixels, palettes, frames and delays as the generator wrote them, and
// broken files refused with a log line.
#include "engine/core/EngineLog.h"
#include "engine/image/ImageDecoders.h"
#include "engine/image/ImageLib.h"
#include "engine/resource/ResourceManager.h"
#include "tools/imagegen/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// R, G, B, A of four colours: red, green, blue, half-transparent magenta.
const uint8_t kColours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 0, 255, 128}};

// Colours run along diagonals, so a mix-up of x, y or stride shows. The shift moves the pattern by
// one colour and tells frames apart. Opaque sets every alpha to 255, which makes the magenta
// pixels match the key colour FF00FF in full.
Bytes Pattern(int width, int height, int shift, bool opaque = false)
{
    Bytes rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = kColours[(x + y + shift) % 4];
            rgba.insert(rgba.end(), {c[0], c[1], c[2], opaque ? uint8_t(255) : c[3]});
        }
    return rgba;
}

// B, G, R, A of the 32-bit picture's pixel (x, y) of frame k.
std::vector<int> PixelAt(const PictureInfo& picture, int x, int y, int k = 0)
{
    // Frames lie one below another in a single buffer. Frame 1, pixel (1, 2) of a 4 x 3 picture is
    // pixel (1 * 3 + 2) * 4 + 1 = 21, at byte 84.
    const size_t at = ((size_t(k) * picture.height + size_t(y)) * picture.width + size_t(x)) * 4;
    // Past the end it returns an empty list, which fails the comparison instead of reading foreign
    // memory.
    if (at + 4 > picture.size)
        return {};
    const uint8_t* p = picture.pixels.get() + at;
    return {p[0], p[1], p[2], p[3]};
}

class ImageFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Collects the log, so a test can require silence or look for a message. The sink holds
        // this fixture's address, so TearDown must remove it before the fixture is gone.
        SetEngineLogSink([this](std::string_view line) { m_Log.append(line).append("\n"); });
    }
    void TearDown() override { SetEngineLogSink(nullptr); }
    bool Decode(const Bytes& bytes, const char* extension, PictureInfo& picture)
    {
        // The key colour is an input and has to be set before decoding. For palettised pictures
        // the decoder puts the palette index of that colour in its place.
        picture.key = 0xFF00FF;
        return DecodePicture(bytes, extension, picture);
    }
    // Writes the bytes as a file and loads it through a resource manager of its own.
    void LoadThroughManager(const Bytes& bytes, const char* extension, int width, int height)
    {
        // The process id keeps test runs going on at the same time from writing each other's file.
        const std::string path =
            ::testing::TempDir() + "image_formats_" + std::to_string(::getpid()) + "_picture" + extension;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        CResourceManager manager;
        std::vector<std::string> boxes;
        // Failure texts are gathered in a list, which must still be empty after loading.
        manager.SetFailureHandlers([&](const std::string& text) { boxes.push_back(text); }, [](int) {});
        const int32_t id = manager.RegisterResource(path, "", ".imge", true, 0);
        // Removed before the checks, so a failing one leaves no file behind. GetPicture below must
        // therefore do without the file.
        std::remove(path.c_str());
        ASSERT_NE(id, 0) << extension << "\n" << m_Log;
        EXPECT_TRUE(boxes.empty());
        const PictureInfo* picture = manager.GetPicture(id);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->id, id);
        EXPECT_EQ(picture->width, width) << extension;
        EXPECT_EQ(picture->height, height) << extension;
    }

    std::string m_Log;
};

}  // namespace

TEST_F(ImageFormats, TiffRgbaKeepsItsPixelsAndAlpha)
{
    // Row 0 is red, green, blue, magenta. The magenta pixel has the key's colour but comes with
    // its own alpha of 128, and that is kept.
    const Bytes tif = imagegen::WriteTiffRgba(4, 3, Pattern(4, 3, 0), true);
    ASSERT_FALSE(tif.empty());
    PictureInfo picture;
    ASSERT_TRUE(Decode(tif, ".tif", picture)) << m_Log;
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.frameCount, 1);
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureAlpha));
    EXPECT_EQ(PixelAt(picture, 0, 0), (std::vector<int>{0, 0, 255, 255}));   // red
    EXPECT_EQ(PixelAt(picture, 1, 0), (std::vector<int>{0, 255, 0, 255}));   // green
    EXPECT_EQ(PixelAt(picture, 1, 1), (std::vector<int>{255, 0, 0, 255}));   // blue
    EXPECT_EQ(PixelAt(picture, 3, 0), (std::vector<int>{255, 0, 255, 128})); // magenta, half
    EXPECT_TRUE(m_Log.empty()) << m_Log;
}

TEST_F(ImageFormats, TiffRgbWithTheKeyColourBecomesKeyed)
{
    // Same pattern, but opaque and written without an alpha channel. Now the key decides: magenta
    // gets alpha 0 while its colour bytes stay, and the alpha flag is not set.
    const Bytes tif = imagegen::WriteTiffRgba(4, 3, Pattern(4, 3, 0, true), false);
    PictureInfo picture;
    ASSERT_TRUE(Decode(tif, ".tif", picture)) << m_Log;
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed));
    EXPECT_EQ(PixelAt(picture, 3, 0), (std::vector<int>{255, 0, 255, 0}));  // the key: transparent
    EXPECT_EQ(PixelAt(picture, 2, 0), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(ImageFormats, TiffPaletteStaysPalettised)
{
    const Bytes indices = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1};
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255};
    const Bytes tif = imagegen::WriteTiffPalette(4, 3, 4, indices, palette);
    PictureInfo picture;
    ASSERT_TRUE(Decode(tif, ".tif", picture)) << m_Log;
    EXPECT_TRUE(picture.IsPalettised());
    EXPECT_EQ(picture.paletteCount, 16);
    // Four colours go in but the picture has 16 entries, so only the first 4 * 3 = 12 bytes are
    // compared, in R, G, B order.
    EXPECT_EQ(Bytes(picture.Palette(), picture.Palette() + 12), palette);
    // Indices come out one byte a pixel, 12 for 4 x 3, unchanged and without row padding.
    EXPECT_EQ(Bytes(picture.pixels.get(), picture.pixels.get() + picture.size), indices);
    // The palette holds the key colour exactly: its index is the key.
    EXPECT_EQ(picture.key, 3u);
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureOwnPalette));
}

TEST_F(ImageFormats, EachFormatLoadsThroughTheResourceManager)
{
    LoadThroughManager(imagegen::WriteTiffRgba(4, 3, Pattern(4, 3, 0), true), ".tif", 4, 3);
    LoadThroughManager(imagegen::WriteWmf(8, 6, 96, {{0, 0, 8, 6, 0x00FF00}}), ".wmf", 8, 6);
    LoadThroughManager(imagegen::WriteMng(4, 3, 100, {{Pattern(4, 3, 0), 20}, {Pattern(4, 3, 1), 35}}), ".mng", 4, 3);
}

TEST_F(ImageFormats, BrokenFilesFailWithALogLine)
{
    const Bytes tif = imagegen::WriteTiffRgba(4, 3, Pattern(4, 3, 0), true);
    const Bytes wmf = imagegen::WriteWmf(8, 6, 96, {{0, 0, 4, 6, 0x0000FF}, {4, 0, 8, 6, 0xFF0000}});
    const Bytes mng = imagegen::WriteMng(4, 3, 100, {{Pattern(4, 3, 0), 20}, {Pattern(4, 3, 1), 35}});
    Bytes badCrc = mng;
    // The signature takes 8 bytes, the chunk's length and type another 8 and its data 28, so the
    // CRC starts at byte 44. The XOR is sure to change the byte, whatever it was.
    badCrc[8 + 8 + 28] ^= 0xFF;  // the MHDR chunk's CRC
    Bytes huge = mng;
    // Numbers in MNG are stored high byte first, so this turns a width of 4 into 0x7F000004, over
    // two thousand million pixels.
    huge[8 + 8] = 0x7F;  // MHDR width
    // The bare TIFF header points to its directory at offset 8, just where the file ends. The TIFF
    // garbage is all 'I', so the byte-order mark fits but the 42 after it does not. The bare WMF
    // keeps its 22-byte placeable header and 18-byte header but no records.
    struct Case
    {
        const char* what;
        const char* extension;
        Bytes bytes;
    } cases[] = {
        {"empty tif", ".tif", {}},
        {"tif header only", ".tif", {'I', 'I', 42, 0, 8, 0, 0, 0}},
        {"tif cut", ".tif", Bytes(tif.begin(), tif.begin() + std::ptrdiff_t(tif.size() / 2))},
        {"tif garbage", ".tif", Bytes(200, 0x49)},
        {"empty wmf", ".wmf", {}},
        {"wmf garbage", ".wmf", Bytes(200, 0x5A)},
        {"wmf header only", ".wmf", Bytes(wmf.begin(), wmf.begin() + 22 + 18)},
        {"wmf cut", ".wmf", Bytes(wmf.begin(), wmf.begin() + std::ptrdiff_t(wmf.size() - 20))},
        // A default pen thousands of pixels wide around a 8 x 22534 picture: refused before
        // the device walks it (it took seconds).
        {"wmf with a huge pen", ".wmf", {0xd7, 0xcd, 0xc6, 0x9a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x06, 0x58, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f, 0x57, 0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x46, 0x00, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0b, 0x02, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2d, 0x01, 0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0x1b, 0x04, 0x06, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // A rectangle outlined by a pen 2158 pixels wide around a 7879 x 1996 picture.
        {"wmf with a wide pen outline", ".wmf", {0xd7, 0xcd, 0xc6, 0x9a, 0x09, 0x8a, 0x4d, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xa3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x09, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2d, 0x01, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x1b, 0x04, 0x06, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0xfc, 0x02, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"empty mng", ".mng", {}},
        {"mng signature only", ".mng", Bytes(mng.begin(), mng.begin() + 8)},
        {"mng header CRC wrong", ".mng", badCrc},
        {"mng too wide", ".mng", huge},
        {"mng cut in its first image", ".mng", Bytes(mng.begin(), mng.begin() + 120)},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so every broken file must write a line of its own.
        m_Log.clear();
        PictureInfo picture;
        // A failed decode must leave the id the caller set and hand out no pixels.
        picture.id = 9;
        EXPECT_FALSE(Decode(c.bytes, c.extension, picture)) << c.what;
        EXPECT_EQ(picture.pixels, nullptr) << c.what;
        EXPECT_EQ(picture.id, 9) << c.what;
        EXPECT_FALSE(m_Log.empty()) << c.what;
    }
}

TEST_F(ImageFormats, OversizedTiffIsRefusedBeforeItsPixelsAreRead)
{
    // A valid 1 x 1 file whose width field says 70000.
    Bytes tif = imagegen::WriteTiffRgba(1, 1, {1, 2, 3, 255}, false);
    ASSERT_GE(tif.size(), 8u);
    // The four bytes after the mark and the 42 hold the directory's offset, low byte first. The
    // directory opens with a two-byte entry count.
    const uint32_t ifd = uint32_t(tif[4]) | (uint32_t(tif[5]) << 8) | (uint32_t(tif[6]) << 16) | (uint32_t(tif[7]) << 24);
    const size_t count = size_t(tif[ifd]) | (size_t(tif[ifd + 1]) << 8);
    bool patched = false;
    for (size_t i = 0; i < count; ++i) {
        // An entry takes 12 bytes: tag 2, type 2, count 4, value 4. The 2 skips the entry count.
        const size_t entry = ifd + 2 + i * 12;
        if (tif[entry] == 0x00 && tif[entry + 1] == 0x01) {  // ImageWidth
            // A SHORT ends at 65535 and cannot hold 70000, so the type is changed along with the
            // value.
            tif[entry + 2] = 4;                              // as a LONG
            tif[entry + 3] = 0;
            const uint32_t wide = 70000;
            // Low byte first, as in the rest of the file: 70000 is 0x11170, stored as 70 11 01 00.
            for (int b = 0; b < 4; ++b)
                tif[entry + 8 + size_t(b)] = uint8_t(wide >> (8 * b));
            patched = true;
        }
    }
    // Without this, a file whose width tag was not found would stay valid and the test would fail
    // for a misleading reason.
    ASSERT_TRUE(patched);
    PictureInfo picture;
    EXPECT_FALSE(Decode(tif, ".tif", picture));
    // The message names the size, which shows that the width caused the refusal and not some other
    // damage.
    EXPECT_NE(m_Log.find("70000x1 refused"), std::string::npos) << m_Log;
}

TEST_F(ImageFormats, WmfIsDrawnAtItsOwnSizeIntoA32BitPicture)
{
    // A picture's pixels are its units * 96 / units per inch: 16 * 96 / 192 = 8 wide and 12 * 96 /
    // 192 = 6 high.
    struct Case
    {
        int16_t width, height;
        uint16_t unitsPerInch;
        int pixelsWide, pixelsHigh;
    } cases[] = {
        {8, 6, 96, 8, 6},      // one unit a pixel
        {16, 12, 192, 8, 6},   // two units a pixel
    };
    for (const Case& c : cases) {
        // Left half red, right half blue, a magenta band over the bottom row.
        const int16_t half = int16_t(c.width / 2), row = int16_t(c.height / 6);
        // WMF colours have red in the low byte, so 0x0000FF is red and 0xFF0000 blue. Later
        // rectangles cover earlier ones, so the band must come last. It is one pixel high in both
        // cases: 1 unit at 96 an inch, 2 units at 192.
        const Bytes wmf = imagegen::WriteWmf(c.width, c.height, c.unitsPerInch,
                                             {{0, 0, half, c.height, 0x0000FF},
                                              {half, 0, c.width, c.height, 0xFF0000},
                                              {0, int16_t(c.height - row), c.width, c.height, 0xFF00FF}});
        PictureInfo picture;
        ASSERT_TRUE(Decode(wmf, ".wmf", picture)) << m_Log;
        EXPECT_EQ(picture.width, c.pixelsWide);
        EXPECT_EQ(picture.height, c.pixelsHigh);
        EXPECT_EQ(picture.frameCount, 1);
        EXPECT_FALSE(picture.IsPalettised());
        EXPECT_EQ(picture.BytesPerPixel(), 4);
        EXPECT_EQ(PixelAt(picture, 1, 1), (std::vector<int>{0, 0, 255, 255}));  // red
        EXPECT_EQ(PixelAt(picture, 6, 2), (std::vector<int>{255, 0, 0, 255}));  // blue
        // The key colour is transparent, as in every 32-bit picture of the library's formats.
        EXPECT_EQ(PixelAt(picture, 3, 5), (std::vector<int>{255, 0, 255, 0}));
        // Transparency comes from the key alone, so the alpha flag stays off.
        EXPECT_EQ(picture.flags, uint32_t(PictureKeyed));
    }
}

TEST_F(ImageFormats, MngFramesAndDelaysBecomeThePicturesFrames)
{
    // Three 4 x 3 frames at 100 ticks a second, shown 20, 35 and 50 ticks.
    const Bytes mng = imagegen::WriteMng(
        4, 3, 100, {{Pattern(4, 3, 0), 20}, {Pattern(4, 3, 1), 35}, {Pattern(4, 3, 2), 50}});
    ASSERT_FALSE(mng.empty());
    DecodedImage decoded;
    // First the decoder by itself, where the delays are still in hundredths of a second: 20 ticks
    // at 100 a second are 20 hundredths.
    ASSERT_TRUE(DecodeImage(mng, ImageFormatMng, decoded)) << m_Log;
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_EQ(decoded.frameCount, 3);
    EXPECT_EQ(decoded.frames[0].delay, 20);  // hundredths of a second
    EXPECT_EQ(decoded.frames[1].delay, 35);
    EXPECT_EQ(decoded.frames[2].delay, 50);

    PictureInfo picture;
    // The same bytes through the adapter, which joins the three frames into one buffer and turns
    // the delays into milliseconds.
    ASSERT_TRUE(Decode(mng, ".mng", picture)) << m_Log;
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 3);
    EXPECT_EQ(picture.frameCount, 3);
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureAlpha | PictureDelays));
    // As for every animation of the library: frame 0 keeps 100 ms, the others ten times theirs.
    EXPECT_EQ(picture.delays, (std::vector<int32_t>{100, 350, 500}));
    // Frame k was drawn with shift k, so its corner shows colour k. The second pixel (1, 2) has
    // colour (3 + k) % 4, that is 3, 0 and 1, and lies in the last row, so a wrong frame height
    // would show too. The colours are R, G, B and the pixels B, G, R, hence the swapped indices.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(PixelAt(picture, 0, 0, k), (std::vector<int>{kColours[k][2], kColours[k][1], kColours[k][0], kColours[k][3]}))
            << "frame " << k;
        const uint8_t* c = kColours[(1 + 2 + k) % 4];
        EXPECT_EQ(PixelAt(picture, 1, 2, k), (std::vector<int>{c[2], c[1], c[0], c[3]})) << "frame " << k;
    }
}

TEST_F(ImageFormats, MngThatRepeatsForeverKeepsOnePass)
{
    // The last argument makes the animation loop without end. Decoding has to stop after the first
    // pass, or frames would pile up for ever; two frames go in and two come out.
    const Bytes mng = imagegen::WriteMng(4, 3, 10, {{Pattern(4, 3, 0), 1}, {Pattern(4, 3, 1), 2}}, true);
    DecodedImage decoded;
    ASSERT_TRUE(DecodeImage(mng, ImageFormatMng, decoded)) << m_Log;
    ASSERT_EQ(decoded.frames.size(), 2u);
    // At 10 ticks a second one tick is 10 hundredths, so the delays are scaled by the file's tick
    // rate and not copied.
    EXPECT_EQ(decoded.frames[0].delay, 10);
    EXPECT_EQ(decoded.frames[1].delay, 20);
}
