// Image files through the decoders into picture records: palettes, keys, alpha, frames, delays.
#include "engine/core/EngineMessages.h"
#include "engine/image/ImageDecoders.h"
#include "engine/image/ImageLib.h"
#include "engine/image/JpegWriter.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gif_lib.h>
#include <png.h>

namespace {

// A fresh folder of its own for each test, so parallel runs never share files.
std::filesystem::path FreshFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    // mkdtemp creates the folder and rewrites the six X characters inside the string's own buffer,
    // so the pattern must be writable and afterwards holds the final path.
    if (!mkdtemp(pattern.data()))
        return std::filesystem::temp_directory_path() / stem;
    return pattern;
}

// The span owns nothing, so the vector must outlive the decoder call. A temporary such as
// Bytes(WriteBmp24(true)) lasts until the end of the full expression, which covers the call it is
// passed to.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

// PNG fixtures written with libpng's simple writer paths.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Rows come top to bottom at 8 bits per channel, without padding. The palette takes its
// transparency from trns, one alpha per entry; an RGB image takes trnsColour instead, a single
// colour that counts as transparent.
std::vector<uint8_t> WritePng(int width, int height, int colourType, const std::vector<uint8_t>& rows,
                              const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {},
                              const png_color_16* trnsColour = nullptr)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    if (trnsColour)
        png_set_tRNS(png, info, nullptr, 0, trnsColour);
    // This writes the chunks that stand before the pixel data, so the palette and transparency
    // must be set by now.
    png_write_info(png, info);
    // Deriving the row size from the data saves knowing the channel count: 48 bytes over 4 rows
    // gives 12, four RGB pixels. The height must not be zero.
    size_t rowBytes = rows.size() / size_t(height);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows.data() + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    // giflib compares this count with the length it asked for and treats a difference as a failed
    // write.
    return length;
}

// A 2x2 two-frame GIF with a 4-colour table; frame 1 is 1x1 at (1,1) with delay 7.
std::vector<uint8_t> WriteGif(int transparent)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255}};
    // The colour count must be a power of two, or GifMakeMapObject returns null.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // The version goes out with the signature, so it must be chosen before the screen descriptor
    // is written. Graphics control extensions belong to GIF89.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 2, 2, 2, 0, map);
    // Writes the control block that governs the next image, so it must be called right before that
    // image's descriptor. Delays are in hundredths of a second, and a transparent index of -1
    // means none.
    auto putGcb = [&](int delay) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, delay, transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    };
    putGcb(5);
    EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
    GifPixelType rows[2][2] = {{0, 1}, {2, 3}};
    EGifPutLine(gif, rows[0], 2);
    EGifPutLine(gif, rows[1], 2);
    putGcb(7);
    EGifPutImageDesc(gif, 1, 1, 1, 1, false, nullptr);
    GifPixelType one[1] = {0};
    EGifPutLine(gif, one, 1);
    EGifCloseFile(gif, &error);
    // giflib made its own copy of the table, so the caller still has to free this one.
    GifFreeMapObject(map);
    return out;
}

// A 24-bit bottom-up BMP of 2x2: row 0 (top) magenta, blue; row 1 white, black.
std::vector<uint8_t> WriteBmp24(bool withMagenta)
{
    // 54 bytes are the 14-byte file header plus the 40-byte info header. Fields left at zero keep
    // their meaning, such as no compression.
    std::vector<uint8_t> f(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    // A positive height means that rows are stored bottom-up, which is why the bottom row is
    // appended first.
    put32(22, 2);
    f[26] = 1;
    f[28] = 24;
    // Bottom row first: white, black; then the top row: magenta (or grey), blue. Rows pad to 8.
    uint8_t bottom[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    uint8_t top[8] = {255, 0, 255, 255, 0, 0, 0, 0};
    if (!withMagenta)
        top[0] = top[1] = top[2] = 128;
    f.insert(f.end(), bottom, bottom + 8);
    f.insert(f.end(), top, top + 8);
    // The file size is known only after the rows are in: 54 + 2 * 8 = 70.
    put32(2, uint32_t(f.size()));
    return f;
}

}  // namespace

TEST(ImageLib, UnknownExtensionFailsAndLeavesTheRecordUntouched)
{
    PictureInfo picture;
    picture.id = 42;
    picture.key = 0xFF00FF;
    // The bytes are a valid PNG, so each refusal below comes from the extension: the lookup is
    // case-sensitive, needs the leading dot and does not accept .jpeg.
    auto png = WritePng(1, 1, PNG_COLOR_TYPE_RGB, {1, 2, 3});
    for (const char* ext : {".PNG", "png", ".jpeg", ""})
        EXPECT_FALSE(DecodePicture(Bytes(png), ext, picture)) << ext;
    EXPECT_EQ(picture.id, 42);
    EXPECT_EQ(picture.key, 0xFF00FFu);
    EXPECT_EQ(picture.pixels, nullptr);
    // These pin the numeric format codes, so renumbering the formats fails here.
    EXPECT_EQ(ImageFormatForExtension(".wbmp"), 9);
    EXPECT_EQ(ImageFormatForExtension(".mng"), 17);
}

TEST(ImageLib, BrokenTiffMngAndWmfFailCleanly)
{
    // A little-endian TIFF header whose first directory offset, 8, is exactly the end of the data.
    // The same bytes carry no WMF or MNG signature.
    std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    PictureInfo picture;
    for (const char* ext : {".tif", ".wmf", ".mng"})
        EXPECT_FALSE(DecodePicture(Bytes(bytes), ext, picture)) << ext;
}

TEST(ImageLib, PalettisedPngKeepsPaletteAndTransparentIndex)
{
    std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {255, 0, 255}};
    // The alphas {255, 0} make entry 0 opaque and entry 1 fully transparent; entry 2 has no alpha
    // and so counts as opaque.
    auto png = WritePng(3, 2, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 2, 1, 0}, palette, {255, 0});
    PictureInfo picture;
    picture.id = 9;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(png), ".png", picture));
    EXPECT_EQ(picture.id, 9);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureOwnPalette));
    EXPECT_EQ(picture.key, 1u);  // the image's transparent index, not the magenta entry
    EXPECT_EQ(picture.paletteCount, 3);
    // The palette holds R, G, B triples, so a byte sits at entry * 3 + channel: 3 is the red of
    // entry 1, and 8 is the blue of entry 2.
    EXPECT_EQ(picture.Palette()[3], 40);
    EXPECT_EQ(picture.Palette()[8], 255);
    EXPECT_EQ(picture.frameCount, 1);
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + 6),
              (std::vector<uint8_t>{0, 1, 2, 2, 1, 0}));
}

TEST(ImageLib, RgbaPngBecomesA32BitPictureWithAlpha)
{
    auto png = WritePng(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 128, 4, 5, 6, 0});
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(png), ".png", picture));
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureAlpha));
    // Each pixel turns from R, G, B, A into B, G, R, A. The fully transparent second pixel keeps
    // its colour 6, 5, 4 instead of being cleared.
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + 8),
              (std::vector<uint8_t>{3, 2, 1, 128, 6, 5, 4, 0}));
}

TEST(ImageLib, RgbPngWithoutTransparencyLosesTheKeyedFlag)
{
    auto png = WritePng(1, 1, PNG_COLOR_TYPE_RGB, {255, 0, 255});
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(png), ".png", picture));
    EXPECT_EQ(picture.flags, 0u);  // png keys only by its own tRNS, not by the default key
    EXPECT_EQ(picture.pixels[3], 255);

    // Green stays 0 from the initialiser, so the transparent colour is magenta. At 8 bits per
    // channel the 16-bit fields hold plain sample values, 255 and not 65535.
    png_color_16 colour{};
    colour.red = 255;
    colour.blue = 255;
    png = WritePng(1, 1, PNG_COLOR_TYPE_RGB, {255, 0, 255}, {}, {}, &colour);
    // The record is reused on purpose of the check: its flags are 0 from the first decode, so the
    // keyed flag seen next must come from this file.
    ASSERT_TRUE(DecodePicture(Bytes(png), ".png", picture));
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed));
    EXPECT_EQ(picture.key, 0xFF00FFu);
    EXPECT_EQ(picture.pixels[3], 0);
}

TEST(ImageLib, BmpMagentaBecomesKeyedAndPlainBmpLosesTheFlag)
{
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(WriteBmp24(true)), ".bmp", picture));
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed));
    // The top row comes first although the file stores it last. Magenta matches the key and gets
    // alpha 0, while blue, white and black get 255.
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + 16),
              (std::vector<uint8_t>{255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}));
    PictureInfo plain;
    plain.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(WriteBmp24(false)), ".bmp", plain));
    EXPECT_EQ(plain.flags, 0u);
    EXPECT_EQ(plain.pixels[3], 255);
}

// An 8-bit BMP of 2x1 with a three-entry palette; entry 2 is magenta when asked.
std::vector<uint8_t> WriteBmp8(bool withMagenta)
{
    std::vector<uint8_t> f(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    // The pixels start after the headers and the palette, whose 3 entries take 4 bytes each.
    put32(10, 54 + 12);
    put32(14, 40);
    put32(18, 2);
    put32(22, 1);
    f[26] = 1;
    f[28] = 8;
    // Offset 46 is the number of colours used. Zero would mean the full 256 entries for an 8-bit
    // image.
    put32(46, 3);
    // Entries are stored as B, G, R and a spare byte. Without magenta, entry 2 has red 254, one
    // step away from the key colour.
    const uint8_t palette[12] = {0, 0, 0, 0, 255, 255, 255, 0, 255, 0, uint8_t(withMagenta ? 255 : 254), 0};
    f.insert(f.end(), palette, palette + 12);
    // Two pixel indices, 2 and 1, then two bytes that pad the row to a multiple of 4.
    f.insert(f.end(), {2, 1, 0, 0});
    put32(2, uint32_t(f.size()));
    return f;
}

TEST(ImageLib, PalettisedBmpKeysTheEntryThatEqualsTheKeyColour)
{
    PictureInfo keyed;
    keyed.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(WriteBmp8(true)), ".bmp", keyed));
    EXPECT_EQ(keyed.flags, uint32_t(PictureKeyed | PictureOwnPalette));
    // For a palettised picture the key changes from a colour to a palette index, here 2.
    EXPECT_EQ(keyed.key, 2u);
    EXPECT_EQ(keyed.paletteCount, 3);
    EXPECT_EQ(keyed.pixels[0], 2);
    PictureInfo near;
    near.key = 0xFF00FF;
    // Entry 2 is 0xFE00FF here, so it matches neither the key as given nor the changed one, and
    // the keyed flag is dropped.
    ASSERT_TRUE(DecodePicture(Bytes(WriteBmp8(false)), ".bmp", near));
    EXPECT_EQ(near.key, 0xFF00FEu);  // no exact entry: the key's lowest bit is cleared
    EXPECT_EQ(near.flags, uint32_t(PictureOwnPalette));
}

TEST(ImageLib, IconTakesItsFirstImageWithTheAndMaskAsCoverage)
{
    // 2x2 24-bit icon: XOR rows bottom-up, then an AND mask whose top-left bit is set.
    std::vector<uint8_t> dib(40, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 4;  // XOR and AND bitmaps
    dib[12] = 1;
    dib[14] = 24;
    // Each row is 2 * 3 = 6 bytes padded to 8, in B, G, R order; the values 1 to 4 tell the pixels
    // apart.
    std::vector<uint8_t> xorRows = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};
    // One bit per pixel with the leftmost in the highest bit, so 0x80 marks the left pixel. Each
    // mask row is padded to 4 bytes.
    std::vector<uint8_t> andRows = {0x00, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row, then top row
    dib.insert(dib.end(), xorRows.begin(), xorRows.end());
    dib.insert(dib.end(), andRows.begin(), andRows.end());
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};
    // The image follows a 6-byte directory header and one 16-byte entry, hence offset 22. Its size
    // is 40 + 16 + 8 = 64 bytes and includes the mask.
    const uint32_t size = uint32_t(dib.size()), offset = 22;
    for (int i = 0; i < 4; ++i)
        ico.push_back(uint8_t(size >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        ico.push_back(uint8_t(offset >> (8 * i)));
    ico.insert(ico.end(), dib.begin(), dib.end());
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(ico), ".ico", picture));
    // The 24-bit image has no alpha of its own, so both flags come from the mask.
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureAlpha));
    EXPECT_EQ(picture.pixels[3], 0);         // top-left cut out by the mask
    EXPECT_EQ(picture.pixels[4 + 3], 255);
    EXPECT_EQ(picture.pixels[0], 3);         // top row is the second stored row
    EXPECT_EQ(picture.pixels[8], 1);
}

TEST(ImageLib, DecodePictureFileRefusesOverlongPaths)
{
    PictureInfo picture;
    EXPECT_FALSE(DecodePictureFile(std::string(260, 'a') + ".png", ".png", picture));
}

TEST(ImageLib, TwoFrameGifComposesFramesWithDelays)
{
    auto gif = WriteGif(3);
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(gif), ".gif", picture));
    EXPECT_EQ(picture.flags, uint32_t(PictureKeyed | PictureOwnPalette | PictureDelays));
    EXPECT_EQ(picture.frameCount, 2);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.key, 3u);
    // The second frame's 7 hundredths become 70 milliseconds, but the first frame's 5 is expected
    // as 100, not 50.
    EXPECT_EQ(picture.delays, (std::vector<int32_t>{100, 70}));
    // Frames lie one after another, 4 bytes each. The 1x1 second frame is drawn over the first, so
    // {0, 1, 2, 3} becomes {0, 1, 2, 0}: only the bottom-right index changes.
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + 8),
              (std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 0}));
}

TEST(ImageLib, GifFrameWithItsOwnColourTableMapsOntoThePalette)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* g = EGifOpen(&out, AppendGif, &error);
    GifColorType global[2] = {{0, 0, 0}, {250, 250, 250}};
    // Neither colour occurs in the global table, so the decoder has to pick the nearest: local 0
    // (255) maps to global 1 (250), and local 1 (1) maps to global 0.
    GifColorType local[2] = {{255, 255, 255}, {1, 1, 1}};
    ColorMapObject* globalMap = GifMakeMapObject(2, global);
    ColorMapObject* localMap = GifMakeMapObject(2, local);
    EGifPutScreenDesc(g, 2, 1, 1, 0, globalMap);
    EGifPutImageDesc(g, 0, 0, 2, 1, false, nullptr);
    GifPixelType first[2] = {0, 1};
    EGifPutLine(g, first, 2);
    // Passing a map writes a table for this frame alone; nullptr, as for the first frame, leaves
    // it on the global one.
    EGifPutImageDesc(g, 0, 0, 2, 1, false, localMap);
    GifPixelType second[2] = {0, 1};  // white and near-black in the local table
    EGifPutLine(g, second, 2);
    EGifCloseFile(g, &error);
    GifFreeMapObject(globalMap);
    GifFreeMapObject(localMap);
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(out), ".gif", picture));
    ASSERT_EQ(picture.frameCount, 2);
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + 4),
              (std::vector<uint8_t>{0, 1, 1, 0}));
}

TEST(ImageLib, SingleFrameGifCarriesTheDelaysFlagWithoutDelays)
{
    auto gif = WriteGif(-1);
    gif.resize(gif.size());  // both frames; cut the second by rewriting a one-frame file
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* g = EGifOpen(&out, AppendGif, &error);
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(g, 1, 1, 1, 0, map);
    EGifPutImageDesc(g, 0, 0, 1, 1, false, nullptr);
    GifPixelType px[1] = {1};
    EGifPutLine(g, px, 1);
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    PictureInfo picture;
    picture.key = 0xFF00FF;
    ASSERT_TRUE(DecodePicture(Bytes(out), ".gif", picture));
    EXPECT_EQ(picture.frameCount, 1);
    EXPECT_TRUE(picture.flags & PictureDelays);
    // The flag does not promise any entries, so code that wants a delay should go through
    // FrameDelay, which gives 0 here, rather than index the list.
    EXPECT_TRUE(picture.delays.empty());
    EXPECT_EQ(picture.FrameDelay(0), 0);
    EXPECT_FALSE(picture.flags & PictureKeyed);  // no transparent index, nothing counted
}

TEST(ImageLib, JpegRoundTripThroughTheWriter)
{
    auto dir = FreshFolder("image_lib_jpeg");
    // The relative names given to SaveJpeg and DecodePictureFile resolve against this folder.
    platform::SetProgramDir(dir.string());
    // 8x8 mid grey with a red bottom half; rows bottom-up for the writer.
    std::vector<uint8_t> rgb(8 * 8 * 3, 128);
    // The first 4 rows of 8 pixels are the bottom half, because the writer takes rows bottom-up.
    // Its channels are in R, G, B order.
    for (size_t i = 0; i < 8 * 4; ++i) {
        rgb[i * 3] = 250;
        rgb[i * 3 + 1] = 0;
        rgb[i * 3 + 2] = 0;
    }
    ASSERT_EQ(SaveJpeg("shot.jpg", rgb.data(), 8, 8, 75), 1);
    EXPECT_EQ(SaveJpeg("shot.jpg", nullptr, 8, 8, 75), 0);
    PictureInfo picture;
    picture.key = 0xFF00FF;
    // That this still decodes also shows that the refused null buffer did not damage the file
    // written just before.
    ASSERT_TRUE(DecodePictureFile("shot.jpg", ".jpg", picture));
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.flags, 0u);
    // Top-left is grey, bottom-left red (B, G, R order in the record).
    EXPECT_NEAR(picture.pixels[0], 128, 6);
    // Row 7 * 8 pixels * 4 bytes = 224, the first pixel of the last row. JPEG is lossy, so the
    // colours are compared within a tolerance.
    const uint8_t* bottom = picture.pixels.get() + 7 * 8 * 4;
    EXPECT_NEAR(bottom[2], 250, 8);
    EXPECT_NEAR(bottom[0], 0, 8);

    std::string shown;
    // The provider refers to the local string, so it has to be removed again before that goes out
    // of scope.
    SetSystemErrorBoxProvider([&](const std::string& text, const std::string&) { shown = text; });
    EXPECT_EQ(SaveJpeg("no/such/dir/x.jpg", rgb.data(), 8, 8, 75), 0);
    SetSystemErrorBoxProvider(nullptr);
    EXPECT_EQ(shown, "JpegFile :\nCan't open no/such/dir/x.jpg\n");
    platform::SetProgramDir("");
    std::filesystem::remove_all(dir);
}

namespace {
class FakeCapture : public IScreenCaptureSource
{
public:
    ScreenCapture capture;
    // Reports success whatever the capture holds, so a refusal in the tests must come from the
    // screenshot code and not from the source.
    bool CaptureScreen(ScreenCapture& out) override
    {
        out = capture;
        return true;
    }
};
}  // namespace

TEST(JpegWriter, ScreenshotWritesAt32And16BitsOnly)
{
    auto dir = FreshFolder("jpeg_screenshot");
    platform::SetProgramDir(dir.string());
    FakeCapture source;
    SetScreenCaptureSource(&source);
    // The sizes agree: 4 pixels * 4 bytes = 16 per row, and 2 rows make 32 bytes.
    source.capture = {4, 2, 32, 16, std::vector<uint8_t>(32, 200)};
    SaveScreenshotJpeg("a.jpg", 75);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.jpg"));
    source.capture = {4, 2, 16, 8, std::vector<uint8_t>(16, 0xFF)};
    SaveScreenshotJpeg("b.jpg", 75);
    EXPECT_TRUE(std::filesystem::exists(dir / "b.jpg"));
    // This capture is consistent too, 4 * 3 = 12 per row and 24 in all, so its depth is the reason
    // for the refusal.
    source.capture = {4, 2, 24, 12, std::vector<uint8_t>(24, 1)};
    SaveScreenshotJpeg("c.jpg", 75);
    EXPECT_FALSE(std::filesystem::exists(dir / "c.jpg"));
    source.capture = {4, 2, 32, 16, std::vector<uint8_t>(8, 1)};  // claims more than it holds
    SaveScreenshotJpeg("d.jpg", 75);
    EXPECT_FALSE(std::filesystem::exists(dir / "d.jpg"));
    SetScreenCaptureSource(nullptr);
    platform::SetProgramDir("");
    std::filesystem::remove_all(dir);
}

TEST(ImageDecoders, SmallReadersOfOurOwn)
{
    // TGA: 2x1 uncompressed 24-bit, bottom-left origin.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 24;
    tga.insert(tga.end(), {1, 2, 3, 4, 5, 6});
    // One image serves all the decodes below, so each must replace the previous frames: frames[0]
    // is checked after every success.
    DecodedImage image;
    ASSERT_TRUE(DecodeImage(Bytes(tga), ImageFormatTga, image));
    // At this level pixels stay as stored, three bytes each; no alpha byte has been added.
    EXPECT_EQ(image.frames[0].pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // TGA run-length: one run packet of 2 grey pixels.
    std::vector<uint8_t> grey(18, 0);
    grey[2] = 11;
    grey[12] = 2;
    grey[14] = 1;
    grey[16] = 8;
    // The high bit of 0x81 marks a run, and its low seven bits plus one give the length: 1 + 1 =
    // 2.
    grey.insert(grey.end(), {0x81, 77});
    ASSERT_TRUE(DecodeImage(Bytes(grey), ImageFormatTga, image));
    EXPECT_EQ(image.frames[0].pixels, (std::vector<uint8_t>{77, 77}));
    EXPECT_EQ(image.PaletteEntries(), 256);

    // WBMP: 10x1, bits 1010000000.
    std::vector<uint8_t> wbmp = {0, 0, 10, 1, 0xA0, 0x00};
    ASSERT_TRUE(DecodeImage(Bytes(wbmp), ImageFormatWbmp, image));
    EXPECT_EQ(image.frames[0].pixels, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // One byte still covers 8 of the 10 pixels, but a short file is refused rather than filled up.
    wbmp.pop_back();
    EXPECT_FALSE(DecodeImage(Bytes(wbmp), ImageFormatWbmp, image));

    // PCX: 3x1 8-bit, one run of 3, then the 256-colour table.
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    // The maximum is inclusive, so the width is 2 - 0 + 1 = 3. The vertical maximum stays 0, which
    // gives one row.
    pcx[8] = 2;  // xmax
    pcx[65] = 1;
    pcx[66] = 4;  // bytes per line (even)
    // The two top bits of 0xC3 mark a run and the low six give its length, 3. The 0 after it fills
    // the 4-byte line and is not a pixel of the picture.
    pcx.insert(pcx.end(), {0xC3, 5, 0});
    // This marker must stand directly before the 768-byte table that ends the file.
    pcx.push_back(0x0C);
    std::vector<uint8_t> table(768, 0);
    // Byte 15 is the red of entry 5, the index that the pixels use.
    table[15] = 99;
    pcx.insert(pcx.end(), table.begin(), table.end());
    ASSERT_TRUE(DecodeImage(Bytes(pcx), ImageFormatPcx, image));
    EXPECT_EQ(image.frames[0].pixels, (std::vector<uint8_t>{5, 5, 5}));
    EXPECT_EQ(image.palette[15], 99);
}

TEST(ImageDecoders, RefuseTruncatedAndOversizedFiles)
{
    auto png = WritePng(4, 4, PNG_COLOR_TYPE_RGB, std::vector<uint8_t>(48, 7));
    auto bmp = WriteBmp24(true);
    auto gif = WriteGif(3);
    DecodedImage image;
    // The closing IEND chunk takes 12 bytes, so cutting 13 also removes the last byte of the image
    // data's checksum.
    for (size_t cut : {size_t(10), png.size() / 2, png.size() - 13})
        EXPECT_FALSE(DecodePng(Bytes(png).subspan(0, cut), image)) << cut;
    // The file has 70 bytes: 20 ends inside the headers and 60 inside the rows. The last cut drops
    // a mere padding byte and is refused all the same.
    for (size_t cut : {size_t(20), size_t(60), bmp.size() - 1})
        EXPECT_FALSE(DecodeBmp(Bytes(bmp).subspan(0, cut), image)) << cut;
    // The signature and screen descriptor take 6 + 7 = 13 bytes, so 12 ends inside the descriptor.
    EXPECT_FALSE(DecodeGif(Bytes(gif).subspan(0, 12), image));
    EXPECT_FALSE(DecodeJpeg(Bytes(png), image));
    // A BMP that claims 100000 x 100000 pixels.
    std::vector<uint8_t> huge = bmp;
    // 100000 is 0x0186A0, stored lowest byte first as A0 86 01; the fourth byte is already 0.
    huge[18] = 0xA0;
    huge[19] = 0x86;
    huge[20] = 0x01;
    huge[22] = 0xA0;
    huge[23] = 0x86;
    huge[24] = 0x01;
    EXPECT_FALSE(DecodeBmp(Bytes(huge), image));
    // This would need just 256 KiB, so it is the length of the side that is refused. The next case
    // fails on its total: 16384 * 16384 * 2 frames * 4 bytes is 2 GiB.
    EXPECT_FALSE(ImageSizeAllowed(65536, 1));
    EXPECT_FALSE(ImageSizeAllowed(16384, 16384, 2));
    EXPECT_TRUE(ImageSizeAllowed(1280, 720, 10));
}

TEST(ImageDecoders, LoweredByteLimitRefusesMoreAndNeverAcceptsMore)
{
    SetImageByteLimit(256u << 10);
    // The size counts 4 bytes per pixel and may equal the limit: 256 * 256 * 4 = 262144 is exactly
    // 256 KiB, while one more column makes 263168.
    EXPECT_TRUE(ImageSizeAllowed(256, 256));
    EXPECT_FALSE(ImageSizeAllowed(257, 256));
    // A larger value is cut to kMaxImageBytes, so the setter can lower the limit but not raise it
    // above that.
    SetImageByteLimit(kMaxImageBytes * 4);
    EXPECT_EQ(ImageByteLimit(), kMaxImageBytes);
    EXPECT_FALSE(ImageSizeAllowed(16384, 16384, 2));
    // The limit outlives the test, so it is put back for whatever runs next in this process.
    SetImageByteLimit(kMaxImageBytes);
}
