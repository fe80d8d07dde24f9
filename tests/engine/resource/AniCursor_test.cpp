// Cursor files built in the test: still .cur and .ico pictures (bitmap and PNG) and animated
// .ani files with rates and sequences, whole and damaged.
#include "engine/core/EngineLog.h"
#include "engine/resource/AniCursor.h"
#include "engine/resource/Cursor.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The two vectors must be different objects, because insert may move the storage that more's
// iterators point into.
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// Least significant byte first, as the icon, bitmap and RIFF formats store their numbers, whatever
// the machine's own byte order.
void Put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Exactly four characters are read, so shorter tags need padding with spaces, as in "seq ".
void PutTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// A 32-bit bitmap of side x side pixels: pixel (x, y) has blue = x, green = y, red = colour and
// alpha 255, except the top-left pixel, which is transparent. Mask all zero.
Bytes MakeDib32(int side, uint8_t colour)
{
    Bytes dib;
    Put32(dib, 40);
    Put32(dib, uint32_t(side));
    // Bitmaps in icon files state twice the picture's height, because the colour rows and the mask
    // rows are counted together.
    Put32(dib, uint32_t(side * 2));
    Put16(dib, 1);
    Put16(dib, 32);
    // Compression, image size, two resolutions and two colour counts, all zero; they complete the
    // 40-byte header.
    for (int i = 0; i < 6; ++i)
        Put32(dib, 0);
    // row counts from the top while the rows are stored from the bottom. Green therefore holds the
    // y that the pixel must have after decoding, which exposes a reader that forgets to flip.
    for (int row = side - 1; row >= 0; --row)  // bottom-up
        for (int x = 0; x < side; ++x) {
            dib.push_back(uint8_t(x));
            dib.push_back(uint8_t(row));
            dib.push_back(colour);
            dib.push_back(row == 0 && x == 0 ? 0 : 255);
        }
    // Mask rows have one bit per pixel and are padded to 4 bytes: side 8 gives (8 + 31) / 32 * 4 =
    // 4 bytes per row, 32 for the mask. The whole bitmap is then 40 + 256 + 32 = 328 bytes.
    int maskStride = (side + 31) / 32 * 4;
    dib.resize(dib.size() + size_t(maskStride * side), 0);
    return dib;
}

// A 1-bit 2x2 bitmap: colour bits 1,0 / 0,1 over a palette black, white; mask bits 0,1 / 0,0.
Bytes MakeDib1()
{
    Bytes dib;
    Put32(dib, 40);
    Put32(dib, 2);
    Put32(dib, 4);
    Put16(dib, 1);
    Put16(dib, 1);
    for (int i = 0; i < 6; ++i)
        Put32(dib, 0);
    // A zero colour count in the header means the full palette for the bit depth, which is two
    // entries at 1 bit.
    Put32(dib, 0x00000000);
    Put32(dib, 0x00FFFFFF);
    // colour rows bottom-up, each padded to 4 bytes: bottom row "0 1", top row "1 0"
    Append(dib, {0x40, 0, 0, 0});
    // The leftmost pixel is the highest bit, so 0x80 reads "1 0" and 0x40 reads "0 1".
    Append(dib, {0x80, 0, 0, 0});
    // mask rows bottom-up: bottom row "0 0", top row "0 1"
    Append(dib, {0x00, 0, 0, 0});
    Append(dib, {0x40, 0, 0, 0});
    return dib;
}

Bytes MakePng(int side)
{
    png_image image;
    // libpng's simplified API expects a cleared structure with only the version and the picture's
    // format filled in.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(side);
    image.height = uint32_t(side);
    image.format = PNG_FORMAT_BGRA;
    // Every byte is 0x80, alpha included, so a test can recognise the PNG by its half-transparent
    // pixels.
    Bytes pixels(size_t(side * side * 4), 0x80);
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed. The second call writes the data and
    // updates size, to which the vector is then trimmed.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    png.resize(size);
    return png;
}

// data is a bitmap or a complete PNG, and side is both width and height. The hot spot is written
// for cursors only; icon files ignore it.
struct IconImage
{
    Bytes data;
    int side;
    uint16_t hotX;
    uint16_t hotY;
};

// A .cur (type 2) or .ico (type 1) file holding the images in order.
Bytes MakeIconFile(uint16_t type, const std::vector<IconImage>& images)
{
    Bytes file;
    Put16(file, 0);
    Put16(file, type);
    Put16(file, uint16_t(images.size()));
    // Picture data starts after the 6-byte header and 16 bytes per directory entry, at 22 for a
    // single image. The data loop must keep the directory's order, or these offsets would point at
    // the wrong picture.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const IconImage& image : images) {
        // The directory has one byte per dimension, so side has to stay below 256 to be stored as
        // it is.
        file.push_back(uint8_t(image.side));
        file.push_back(uint8_t(image.side));
        file.push_back(0);
        file.push_back(0);
        // These two fields depend on the type: a cursor stores its hot spot in them, an icon its
        // plane count and bits per pixel.
        Put16(file, type == 2 ? image.hotX : 1);
        Put16(file, type == 2 ? image.hotY : 32);
        Put32(file, uint32_t(image.data.size()));
        Put32(file, offset);
        offset += uint32_t(image.data.size());
    }
    for (const IconImage& image : images)
        Append(file, image.data);
    return file;
}

// RIFF chunks start on even offsets, so odd data gets a padding byte that the size does not count.
// The five bytes of "INAM" give size 5 but a chunk of 4 + 4 + 5 + 1 = 14 bytes.
Bytes Chunk(const char* tag, const Bytes& data)
{
    Bytes chunk;
    PutTag(chunk, tag);
    Put32(chunk, uint32_t(data.size()));
    Append(chunk, data);
    if (data.size() % 2)
        chunk.push_back(0);
    return chunk;
}

Bytes List32(const std::vector<uint32_t>& values)
{
    Bytes out;
    for (uint32_t v : values)
        Put32(out, v);
    return out;
}

// An .ani file of the given cursor files, with an optional rate and sequence.
Bytes MakeAni(const std::vector<Bytes>& frames, uint32_t steps, uint32_t rate, const std::vector<uint32_t>& rates,
              const std::vector<uint32_t>& sequence)
{
    Bytes header;
    Put32(header, 36);
    Put32(header, uint32_t(frames.size()));
    Put32(header, steps);
    for (int i = 0; i < 4; ++i)
        Put32(header, 0);
    Put32(header, rate);
    // Bit 0 says the frames are icon or cursor files, bit 1 that a sequence chunk is present.
    Put32(header, sequence.empty() ? 1 : 3);
    Bytes body;
    PutTag(body, "ACON");
    // A list that is not the frame list comes first, so the reader has to skip it to reach the
    // header and the frames.
    Append(body, Chunk("LIST", [] {
        Bytes info;
        PutTag(info, "INFO");
        Append(info, Chunk("INAM", {'c', 'a', 'r', 'd', 0}));
        return info;
    }()));
    Append(body, Chunk("anih", header));
    if (!rates.empty())
        Append(body, Chunk("rate", List32(rates)));
    if (!sequence.empty())
        Append(body, Chunk("seq ", List32(sequence)));
    Bytes list;
    PutTag(list, "fram");
    for (const Bytes& frame : frames)
        Append(list, Chunk("icon", frame));
    Append(body, Chunk("LIST", list));
    Bytes file;
    PutTag(file, "RIFF");
    // The RIFF size covers the "ACON" tag and the chunks, which is the file's length less 8.
    Put32(file, uint32_t(body.size()));
    Append(file, body);
    return file;
}

// With side 8 the file is 22 + 328 = 350 bytes long; the tests that cut or patch files count on
// this layout.
Bytes CursorFile(int side, uint8_t colour, uint16_t hotX = 3, uint16_t hotY = 4)
{
    return MakeIconFile(2, {{MakeDib32(side, colour), side, hotX, hotY}});
}

// Rows are packed without padding, 4 bytes per pixel in the order blue, green, red, alpha.
// Coordinates are not checked, and the pointer is valid only while the frame's pixels stay in
// place.
const uint8_t* PixelAt(const CursorFrame& frame, int x, int y)
{
    return &frame.pixels[size_t((y * frame.width + x) * 4)];
}

TEST(IconImage_Reader, ReadsA32BitCursorTopDownWithItsHotSpot)
{
    CursorFrame frame;
    ASSERT_TRUE(ReadIconImage(CursorFile(8, 0x77), frame));
    EXPECT_EQ(frame.width, 8);
    EXPECT_EQ(frame.height, 8);
    EXPECT_EQ(frame.hotX, 3);
    EXPECT_EQ(frame.hotY, 4);
    // x and y differ and lie off the middle, so swapped axes or unflipped rows are noticed:
    // without the flip, row 6 of 8 would give green 1.
    const uint8_t* pixel = PixelAt(frame, 5, 6);
    EXPECT_EQ(pixel[0], 5);
    EXPECT_EQ(pixel[1], 6);
    EXPECT_EQ(pixel[2], 0x77);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_EQ(PixelAt(frame, 0, 0)[3], 0);
}

TEST(IconImage_Reader, TakesTransparencyOfAPalettedCursorFromItsMask)
{
    CursorFrame frame;
    ASSERT_TRUE(ReadIconImage(MakeIconFile(2, {{MakeDib1(), 2, 0, 0}}), frame));
    ASSERT_EQ(frame.width, 2);
    ASSERT_EQ(frame.height, 2);
    EXPECT_EQ(PixelAt(frame, 0, 0)[0], 255);  // white, opaque
    EXPECT_EQ(PixelAt(frame, 0, 0)[3], 255);
    EXPECT_EQ(PixelAt(frame, 1, 0)[3], 0);    // masked black: transparent
    EXPECT_EQ(PixelAt(frame, 0, 1)[0], 0);    // black, opaque
    EXPECT_EQ(PixelAt(frame, 0, 1)[3], 255);
}

TEST(IconImage_Reader, PicksTheLargestImageAndReadsPng)
{
    CursorFrame frame;
    // The larger picture comes second, so simply taking the first entry would fail.
    Bytes file = MakeIconFile(1, {{MakeDib32(8, 1), 8, 0, 0}, {MakePng(16), 16, 0, 0}});
    ASSERT_TRUE(ReadIconImage(file, frame));
    EXPECT_EQ(frame.width, 16);
    EXPECT_EQ(frame.hotX, 8);  // an icon's hot spot is its centre
    EXPECT_EQ(PixelAt(frame, 3, 3)[3], 0x80);
}

TEST(IconImage_Reader, FallsBackToAnImageThatReadsWhenTheBestIsBroken)
{
    Bytes broken = MakeDib32(16, 1);
    // Leaves the 40-byte header and 20 of the 1024 colour bytes, while the directory still names
    // this as the larger picture.
    broken.resize(60);
    CursorFrame frame;
    ASSERT_TRUE(ReadIconImage(MakeIconFile(2, {{broken, 16, 0, 0}, {MakeDib32(4, 2), 4, 9, 9}}), frame));
    EXPECT_EQ(frame.width, 4);
    // The 4 x 4 picture asks for hot spot 9, which is held to its last column, 3.
    EXPECT_EQ(frame.hotX, 3);  // kept inside the picture
}

TEST(IconImage_Reader, RejectsDamagedFiles)
{
    // In this one-image file the type is at byte 2, the count at 4, the data size at 14 and the
    // data offset at 18. The bitmap header begins at 22, so 22 + 5 is the width's second byte (8
    // becomes 4104) and 22 + 11 holds the height's sign bit.
    Bytes good = CursorFile(8, 1);
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"wrong type", [&] { Bytes b = good; b[2] = 3; return b; }()},
        {"no images", [&] { Bytes b = good; b[4] = 0; return b; }()},
        {"offset past the end", [&] { Bytes b = good; b[18] = 0xFF; b[19] = 0x7F; return b; }()},
        {"size past the end", [&] { Bytes b = good; b[14] = 0xFF; b[15] = 0xFF; return b; }()},
        {"cut inside the colour rows", [&] { Bytes b = good; b.resize(22 + 40 + 100); return b; }()},
        {"huge width", [&] { Bytes b = good; b[22 + 5] = 0x10; return b; }()},
        {"negative height", [&] { Bytes b = good; b[22 + 11] = 0x80; return b; }()},
        {"compressed", [&] { Bytes b = good; b[22 + 16] = 1; return b; }()},
        {"sixteen bits", [&] { Bytes b = good; b[22 + 14] = 16; return b; }()},
    };
    for (const Case& c : cases) {
        CursorFrame frame;
        EXPECT_FALSE(ReadIconImage(c.file, frame)) << c.what;
    }
}

TEST(AniCursor_Reader, ReadsFramesAndStepsWithHeaderRate)
{
    // With no sequence, step i shows frame i, and with no rate list each step takes the header's
    // rate: 6 x 1000 / 60 = 100 ms.
    Bytes file = MakeAni({CursorFile(8, 1), CursorFile(8, 2)}, 2, 6, {}, {});
    CAniCursor ani;
    ASSERT_TRUE(ani.Read(file));
    ASSERT_EQ(ani.GetFrames().size(), 2u);
    EXPECT_EQ(PixelAt(ani.GetFrames()[1], 1, 1)[2], 2);
    ASSERT_EQ(ani.GetSteps().size(), 2u);
    EXPECT_EQ(ani.GetSteps()[0].frame, 0);
    EXPECT_EQ(ani.GetSteps()[0].delayMs, 100);  // 6 jiffies
    EXPECT_EQ(ani.GetSteps()[1].frame, 1);
}

TEST(AniCursor_Reader, FollowsSequenceAndPerStepRates)
{
    // Rates belong to steps, not frames, and override the header's 6: 3, 6, 9 and 12 sixtieths are
    // 50, 100, 150 and 200 ms. Four steps share two stored frames.
    Bytes file = MakeAni({CursorFile(8, 1), CursorFile(8, 2)}, 4, 6, {3, 6, 9, 12}, {1, 0, 1, 0});
    CAniCursor ani;
    ASSERT_TRUE(ani.Read(file));
    CCursor cursor = ani.TakeCursor();
    ASSERT_EQ(cursor.steps.size(), 4u);
    EXPECT_TRUE(cursor.IsAnimated());
    EXPECT_EQ(cursor.steps[0].frame, 1);
    EXPECT_EQ(cursor.steps[0].delayMs, 50);
    EXPECT_EQ(cursor.steps[3].frame, 0);
    EXPECT_EQ(cursor.steps[3].delayMs, 200);
    EXPECT_EQ(cursor.frames.size(), 2u);
}

TEST(AniCursor_Reader, DropsStepsNamingMissingOrBrokenFrames)
{
    Bytes broken = CursorFile(8, 3);
    // Cut 8 bytes into the bitmap header, so the chunk itself is intact but its picture cannot be
    // read.
    broken.resize(30);
    // Step 7 lies beyond the two frames and step 1 names the broken one. Both are dropped, and the
    // file still loads with the single step left.
    Bytes file = MakeAni({CursorFile(8, 1), broken}, 3, 6, {}, {0, 7, 1});
    CAniCursor ani;
    ASSERT_TRUE(ani.Read(file));
    ASSERT_EQ(ani.GetSteps().size(), 1u);
    EXPECT_EQ(ani.GetSteps()[0].frame, 0);
}

TEST(AniCursor_Reader, ReadsWhatATruncatedFileHolds)
{
    Bytes file = MakeAni({CursorFile(8, 1), CursorFile(8, 2)}, 2, 6, {}, {});
    // Cut inside the second frame: the frame list chunk is now cut short and ends the file.
    Bytes cut(file.begin(), file.end() - 20);
    CAniCursor ani;
    EXPECT_FALSE(ani.Read(cut));
    // A RIFF size larger than the file is read up to the file's end.
    Bytes grown = file;
    // The low three bytes of the RIFF size become 0xFFFFFF, far beyond the data, while the inner
    // chunks keep their true sizes. In the cut file above it was the inner chunks that ran past
    // the end.
    grown[4] = 0xFF;
    grown[5] = 0xFF;
    grown[6] = 0xFF;
    ASSERT_TRUE(ani.Read(grown));
    EXPECT_EQ(ani.GetSteps().size(), 2u);
}

TEST(AniCursor_Reader, RejectsFilesThatAreNotAnimatedCursors)
{
    // "RIFF" sits at byte 0 and "ACON" at byte 8, so the first 12 bytes are a valid start with no
    // chunks after it.
    Bytes file = MakeAni({CursorFile(8, 1)}, 1, 6, {}, {});
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"not riff", [&] { Bytes b = file; b[0] = 'X'; return b; }()},
        {"not acon", [&] { Bytes b = file; b[8] = 'W'; return b; }()},
        {"no frames", MakeAni({}, 0, 6, {}, {})},
        {"header only", Bytes(file.begin(), file.begin() + 12)},
    };
    for (const Case& c : cases) {
        CAniCursor ani;
        EXPECT_FALSE(ani.Read(c.file)) << c.what;
    }
}

class CursorFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart. Tests within one process share the
        // name, which works because TearDown removes the folder after each.
        m_Folder = std::filesystem::temp_directory_path() / ("cursors_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        platform::SetProgramDir(m_Folder.string() + "/");
    }
    void TearDown() override
    {
        // A host set by a test is a local of its body and is already destroyed here, so the
        // pointer has to be dropped before a later test shows a cursor.
        SetCursorHost(nullptr);
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_Folder);
    }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned for loading.
        std::ofstream((m_Folder / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (m_Folder / name).string();
    }
    std::filesystem::path m_Folder;
};

// Keeps a copy of each handle in call order, null ones included, so tests can count the calls as
// well as look at the cursors.
struct RecordingCursorHost : CCursorHost
{
    std::vector<CursorHandle> shown;
    void ShowCursor(const CursorHandle& cursor) override { shown.push_back(cursor); }
};

TEST_F(CursorFileTest, LoadsStillAndAnimatedCursorsByContent)
{
    // A still .cur picture is stored under an .ani name: the loader must go by the content, since
    // the name would suggest an animation.
    CursorHandle still = LoadCursorFromFile(Write("still.ani", CursorFile(8, 1)));
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->IsAnimated());
    EXPECT_EQ(still->frames.size(), 1u);
    CursorHandle animated = LoadCursorFromFile(Write("moving.ani", MakeAni({CursorFile(8, 1), CursorFile(8, 2)}, 2, 6, {}, {})));
    ASSERT_TRUE(animated);
    EXPECT_TRUE(animated->IsAnimated());
    EXPECT_EQ(animated->systemId, 0);
}

TEST_F(CursorFileTest, MissingOrBrokenFileGivesNoCursor)
{
    EXPECT_FALSE(LoadCursorFromFile((m_Folder / "none.ani").string()));
    // Six bytes: a correct "RIFF" tag followed by half a size field.
    EXPECT_FALSE(LoadCursorFromFile(Write("junk.ani", {'R', 'I', 'F', 'F', 1, 2})));
}

TEST_F(CursorFileTest, HostShowsTheCursorItIsHanded)
{
    RecordingCursorHost host;
    ShowEngineCursor(LoadSystemCursor(kSystemCursorArrow));  // no host: nothing happens
    SetCursorHost(&host);
    ShowEngineCursor(LoadSystemCursor(kSystemCursorArrow));
    ShowEngineCursor(nullptr);
    // Two entries, not three: the cursor shown before the host was set is not replayed to it,
    // while the null handle is passed on like any other.
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0]->systemId, kSystemCursorArrow);
    EXPECT_FALSE(host.shown[1]);
}

}  // namespace
