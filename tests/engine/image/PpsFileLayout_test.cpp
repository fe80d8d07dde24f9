// .pps files written here byte by byte, field by field at their offsets, without our encoder: a
// misreading that the reader and the encoder shared would pass the round trips but not these.
// Also the odd files that real pictures are: sizes that disagree, short zlib planes, delays
// that are negative or all zero, which are read as far as their bytes allow.
#include "engine/core/EngineLog.h"
#include "engine/image/PpsReader.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian fields appended in file order.
struct FileBytes
{
    Bytes bytes;
    FileBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    FileBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    FileBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    FileBytes& Raw(const Bytes& v)
    {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    // The 32-byte header; the reserved fields carry noise the reader must not look at.
    FileBytes& Header(uint8_t mode, uint32_t flags, uint16_t frames, uint16_t width, uint16_t height, uint32_t key,
                      uint32_t total, uint16_t paletteCount)
    {
        U8('p').U8('p').U8('s').U8(mode);           // 0, 3
        U32(flags).U16(frames).U16(width).U16(height);  // 4, 8, 10, 12
        U16(0xA5A5);                                // 14 reserved
        U32(key).U32(total);                        // 16, 20
        U32(0x5A5A5A5A);                            // 24 reserved
        U16(paletteCount).U16(0xC3C3);              // 28, 30 reserved
        return *this;
    }
    // The 20-byte frame header.
    FileBytes& Frame(uint16_t flags, int32_t delay, uint32_t colourSize, uint32_t alphaSize, uint32_t decoded)
    {
        U16(flags).U16(0x7E7E);  // 0, 2 reserved
        return U32(uint32_t(delay)).U32(colourSize).U32(alphaSize).U32(decoded);  // 4, 8, 12, 16
    }
};

Bytes Zlib(const Bytes& plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, plain.data(), uLong(plain.size())), Z_OK);
    out.resize(size);
    return out;
}

Bytes PixelsOf(const PictureInfo& picture) { return Bytes(picture.pixels.get(), picture.pixels.get() + picture.size); }

// Collects the engine log while a test runs.
class PpsFileLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([this](std::string_view line) { m_Log.append(line).append("\n"); });
    }
    void TearDown() override { SetEngineLogSink(nullptr); }
    bool Logged(const char* text) const { return m_Log.find(text) != std::string::npos; }

    std::string m_Log;
};

}  // namespace

TEST_F(PpsFileLayout, HeaderFrameAndTrailerFieldsAreReadAtTheirOffsets)
{
    // Two raw 2x1 32-bit frames, delays 70 and 25, trailer 0xBEEF0042.
    FileBytes f;
    f.Header(1, 0x01 | 0x10 | 0x20, 2, 2, 1, 0x00123456, 16, 0);
    f.Frame(0x00, 70, 8, 0, 8).Raw({1, 2, 3, 255, 4, 5, 6, 0});
    f.Frame(0x00, 25, 8, 0, 8).Raw({7, 8, 9, 255, 10, 11, 12, 255});
    f.U32(0xBEEF0042);
    PictureInfo picture;
    ASSERT_EQ(ReadPpsPicture(f.bytes, picture), 16u);
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.frameCount, 2);
    EXPECT_EQ(picture.flags, 0x31u);
    EXPECT_EQ(picture.key, 0x00123456u);
    EXPECT_EQ(picture.size, 16u);
    EXPECT_EQ(picture.paletteCount, 0);
    EXPECT_EQ(picture.delays, (std::vector<int32_t>{70, 25}));
    EXPECT_EQ(picture.extraHigh, 0xBEEF);
    EXPECT_EQ(picture.extraLow, 0x0042);
    EXPECT_EQ(PixelsOf(picture), (Bytes{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 255}));
    EXPECT_TRUE(m_Log.empty()) << m_Log;
}

TEST_F(PpsFileLayout, PalettesAndPlanesOfEachModeDecodeAsWritten)
{
    struct Case
    {
        const char* what;
        Bytes file;
        Bytes pixels;
        Bytes palette;  // the first entries of the picture's own palette
        std::string paletteName;
    };
    std::vector<Case> cases;
    {
        // Own palette of 2 entries after the header; mode 3 run-length indices: a run of 2 fives,
        // a literal 9.
        FileBytes f;
        f.Header(3, 0x04, 1, 3, 1, 0, 3, 2).Raw({10, 20, 30, 40, 50, 60});
        f.Frame(0x01, 0, 4, 0, 3).Raw({(2 << 2) | 0, 5, (1 << 2) | 1, 9});
        cases.push_back({"own palette, mode 3 indices", f.bytes, {5, 5, 9}, {10, 20, 30, 40, 50, 60}, ""});
    }
    {
        // Both palette flags: only the 32-byte name stands after the header.
        FileBytes f;
        f.Header(1, 0x02 | 0x04, 1, 2, 1, 0, 2, 4);
        Bytes name(32, 0);
        std::memcpy(name.data(), "cards", 5);
        f.Raw(name).Frame(0x01, 0, 2, 0, 2).Raw({3, 1});
        cases.push_back({"named palette", f.bytes, {3, 1}, {}, "cards"});
    }
    {
        // Mode 4, 32-bit with an alpha plane: colour run-length in 3-byte units (a long literal
        // of 2 pixels), alpha zlib.
        FileBytes f;
        const Bytes alpha = Zlib({128, 64});
        f.Header(4, 0x08, 1, 2, 1, 0, 8, 0);
        f.Frame(0x04, 0, 8, uint32_t(alpha.size()), 8).Raw({(2 << 2) | 3, 0, 1, 2, 3, 4, 5, 6}).Raw(alpha);
        cases.push_back({"mode 4 colour and alpha", f.bytes, {1, 2, 3, 128, 4, 5, 6, 64}, {}, ""});
    }
    {
        // Mode 5, 32-bit without an alpha plane: opaque.
        FileBytes f;
        const Bytes colour = Zlib({9, 8, 7, 6, 5, 4});
        f.Header(5, 0x00, 1, 2, 1, 0, 8, 0);
        f.Frame(0x00, 0, uint32_t(colour.size()), 0, 8).Raw(colour);
        cases.push_back({"mode 5 opaque", f.bytes, {9, 8, 7, 255, 6, 5, 4, 255}, {}, ""});
    }
    {
        // Mode 6, palettised with alpha: zlib indices (frame flag 0x20), zlib alphas, interleaved.
        FileBytes f;
        const Bytes indices = Zlib({1, 0, 1}), alphas = Zlib({200, 100, 0});
        f.Header(6, 0x04 | 0x08, 1, 3, 1, 0, 6, 2).Raw({0, 0, 0, 255, 255, 255});
        f.Frame(0x01 | 0x04 | 0x20, 0, uint32_t(indices.size()), uint32_t(alphas.size()), 6).Raw(indices).Raw(alphas);
        cases.push_back({"mode 6 zlib indices", f.bytes, {1, 200, 0, 100, 1, 0}, {0, 0, 0, 255, 255, 255}, ""});
    }
    {
        // Mode 6 without frame flag 0x20: the indices are run-length coded.
        FileBytes f;
        const Bytes alphas = Zlib({7, 7});
        f.Header(6, 0x04 | 0x08, 1, 2, 1, 0, 4, 1).Raw({1, 2, 3});
        f.Frame(0x01 | 0x04, 0, 2, uint32_t(alphas.size()), 4).Raw({(2 << 2) | 0, 0}).Raw(alphas);
        cases.push_back({"mode 6 run-length indices", f.bytes, {0, 7, 0, 7}, {1, 2, 3}, ""});
    }
    for (const Case& c : cases) {
        PictureInfo picture;
        ASSERT_NE(ReadPpsPicture(c.file, picture), 0u) << c.what;
        EXPECT_EQ(PixelsOf(picture), c.pixels) << c.what;
        EXPECT_EQ(picture.paletteName, c.paletteName) << c.what;
        if (!c.palette.empty()) {
            ASSERT_NE(picture.Palette(), nullptr) << c.what;
            EXPECT_EQ(Bytes(picture.Palette(), picture.Palette() + c.palette.size()), c.palette) << c.what;
        }
    }
}

TEST_F(PpsFileLayout, OddFilesAreReadAsFarAsTheirBytesAllowAndLogged)
{
    struct Case
    {
        const char* what;
        Bytes file;
        Bytes pixels;
        const char* logged;
    };
    std::vector<Case> cases;
    {
        // The header's total is larger than the frames: the buffer keeps the header's size.
        FileBytes f;
        f.Header(1, 0x00, 1, 1, 1, 0, 12, 0).Frame(0, 0, 4, 0, 4).Raw({1, 2, 3, 4});
        cases.push_back({"total larger", f.bytes, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, "header total 12"});
    }
    {
        // The header's total is 0: the buffer still holds one frame of width x height x depth.
        FileBytes f;
        f.Header(1, 0x00, 1, 1, 1, 0, 0, 0).Frame(0, 0, 4, 0, 4).Raw({1, 2, 3, 4});
        cases.push_back({"total 0", f.bytes, {1, 2, 3, 4}, "header total 0"});
    }
    {
        // A frame that decodes to more than width x height pixels: the next one starts after it,
        // and only one frame's pixels are interleaved.
        FileBytes g;
        g.Header(3, 0x00, 2, 1, 1, 0, 12, 0);
        g.Frame(0, 0, 7, 0, 8).Raw({(2 << 2) | 1, 1, 2, 3, 4, 5, 6});
        g.Frame(0, 0, 4, 0, 4).Raw({(1 << 2) | 1, 7, 8, 9});
        cases.push_back({"frame larger", g.bytes, {1, 2, 3, 255, 0, 0, 0, 0, 7, 8, 9, 255}, "frame 0 decodes to 8"});
    }
    {
        // A zlib plane that inflates short keeps what it gave.
        FileBytes f;
        const Bytes colour = Zlib({1, 2, 3});
        f.Header(5, 0x00, 1, 2, 1, 0, 8, 0).Frame(0, 0, uint32_t(colour.size()), 0, 8).Raw(colour);
        cases.push_back({"zlib short", f.bytes, {1, 2, 3, 255, 0, 0, 0, 255}, "gave 3 of 6"});
    }
    {
        // A zlib plane that runs on past its plane is cut there.
        FileBytes f;
        const Bytes colour = Zlib({1, 2, 3, 4, 5, 6, 7, 8, 9});
        f.Header(5, 0x00, 1, 2, 1, 0, 8, 0).Frame(0, 0, uint32_t(colour.size()), 0, 8).Raw(colour);
        cases.push_back({"zlib long", f.bytes, {1, 2, 3, 255, 4, 5, 6, 255}, "gave 6 of 6"});
    }
    {
        // A zlib stream cut in the middle keeps what inflated before the cut.
        Bytes plain(600);
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = uint8_t(i * 37 + i / 7);
        Bytes colour = Zlib(plain);
        colour.resize(colour.size() / 2);
        FileBytes f;
        f.Header(5, 0x04, 1, 600, 1, 0, 600, 1).Raw({0, 0, 0});
        f.Frame(0x01, 0, uint32_t(colour.size()), 0, 600).Raw(colour);
        PictureInfo picture;
        ASSERT_NE(ReadPpsPicture(f.bytes, picture), 0u);
        EXPECT_EQ(picture.pixels[0], plain[0]);
        EXPECT_EQ(picture.pixels[100], plain[100]);
        EXPECT_EQ(picture.pixels[599], 0);
    }
    {
        // A palettised frame inside a 32-bit picture follows its own flags.
        FileBytes f;
        f.Header(3, 0x00, 1, 2, 1, 0, 8, 0).Frame(0x01, 0, 2, 0, 8).Raw({(2 << 2) | 0, 6});
        cases.push_back({"frame layout differs", f.bytes, {6, 6, 0, 0, 0, 0, 0, 0}, "pixel layout (1 bytes)"});
    }
    {
        // An unknown mode decodes nothing.
        FileBytes f;
        f.Header(9, 0x00, 1, 1, 1, 0, 4, 0).Frame(0, 0, 4, 0, 4).Raw({1, 2, 3, 4});
        cases.push_back({"unknown mode", f.bytes, {0, 0, 0, 0}, "unknown mode 9"});
    }
    {
        // A raw frame whose stored size is short is copied on from the bytes after it.
        FileBytes f;
        f.Header(1, 0x00, 1, 1, 1, 0, 4, 0).Frame(0, 0, 2, 0, 4).Raw({1, 2, 3, 4});
        cases.push_back({"raw short", f.bytes, {1, 2, 3, 4}, "stores 2 of its 4"});
    }
    for (const Case& c : cases) {
        m_Log.clear();
        PictureInfo picture;
        ASSERT_NE(ReadPpsPicture(c.file, picture), 0u) << c.what << "\n" << m_Log;
        EXPECT_EQ(PixelsOf(picture), c.pixels) << c.what;
        EXPECT_TRUE(Logged(c.logged)) << c.what << ": " << m_Log;
    }
}

TEST_F(PpsFileLayout, NegativeAndZeroDelaysAreKeptAsStored)
{
    const std::vector<std::vector<int32_t>> delaySets = {{0, 0}, {-40, 90}, {-1, -1}};
    for (const auto& delays : delaySets) {
        m_Log.clear();
        FileBytes f;
        f.Header(1, 0x10, 2, 1, 1, 0, 8, 0);
        f.Frame(0, delays[0], 4, 0, 4).Raw({1, 1, 1, 255});
        f.Frame(0, delays[1], 4, 0, 4).Raw({2, 2, 2, 255});
        PictureInfo picture;
        ASSERT_NE(ReadPpsPicture(f.bytes, picture), 0u);
        EXPECT_EQ(picture.delays, delays);
        EXPECT_TRUE(Logged("frame delays are negative or sum to")) << m_Log;
    }
}

TEST_F(PpsFileLayout, WhatWouldBeReadPastTheFileOrWrittenPastThePictureIsRefused)
{
    auto good = [] {
        FileBytes f;
        f.Header(1, 0x20, 2, 1, 1, 0, 8, 0);
        f.Frame(0, 0, 4, 0, 4).Raw({1, 2, 3, 4});
        f.Frame(0, 0, 4, 0, 4).Raw({5, 6, 7, 8});
        f.U32(0);
        return f.bytes;
    };
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* logged;
    } cases[] = {
        {"header cut", [](Bytes& f) { f.resize(31); }, "no pps header"},
        {"frame header past the end", [](Bytes& f) { f.resize(32 + 24 + 10); }, "frame 1 header"},
        {"frame data past the end", [](Bytes& f) { f[32 + 8] = 200; }, "frame 0 data"},
        {"trailer missing", [](Bytes& f) { f.resize(f.size() - 1); }, "trailer"},
        {"frame ends past the picture", [](Bytes& f) { f[32 + 24 + 16] = 5; }, "would end past"},
        {"raw frame needs bytes past the end", [](Bytes& f) { f[32 + 24 + 16] = 4; f[32 + 24 + 8] = 2; f.resize(32 + 24 + 20 + 2); f[4] = 0; },
         "raw frame 1 needs"},
        {"too large", [](Bytes& f) { f[10] = f[11] = f[12] = f[13] = 0xFF; }, "refused"},
        {"empty", [](Bytes& f) { f[10] = f[11] = 0; }, "empty picture"},
    };
    PictureInfo ok;
    ASSERT_NE(ReadPpsPicture(good(), ok), 0u);
    for (const Case& c : cases) {
        m_Log.clear();
        Bytes file = good();
        c.spoil(file);
        PictureInfo picture;
        picture.id = 3;
        EXPECT_EQ(ReadPpsPicture(file, picture), 0u) << c.what;
        EXPECT_EQ(picture.pixels, nullptr) << c.what;
        EXPECT_EQ(picture.id, 0) << c.what;
        EXPECT_TRUE(Logged(c.logged)) << c.what << ": " << m_Log;
    }
    {
        // A palette that the file does not hold.
        FileBytes f;
        f.Header(1, 0x04, 1, 1, 1, 0, 1, 200).Raw({1, 2, 3});
        PictureInfo picture;
        EXPECT_EQ(ReadPpsPicture(f.bytes, picture), 0u);
        EXPECT_TRUE(Logged("palette of 200 entries cut short"));
    }
}

TEST_F(PpsFileLayout, OddPictureLoadsThroughTheManagerAndItsZeroDelaysStopNoAnimation)
{
    // Header total 0, a zlib colour plane that inflates short, delays 0 and 0.
    FileBytes f;
    const Bytes colour = Zlib({1, 2, 3});
    f.Header(5, 0x10, 2, 1, 1, 0, 0, 0);
    f.Frame(0, 0, uint32_t(colour.size()), 0, 4).Raw(colour);
    f.Frame(0, 0, uint32_t(colour.size()), 0, 4).Raw(colour);
    const std::string path = ::testing::TempDir() + "pps_layout_" + std::to_string(::getpid()) + ".pps";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
        std::fclose(out);
    }
    CResourceManager manager;
    std::vector<std::string> boxes;
    manager.SetFailureHandlers([&](const std::string& text) { boxes.push_back(text); }, [](int) {});
    const int32_t id = manager.RegisterResource(path, "odd", ".imge", true, 0);
    std::remove(path.c_str());
    ASSERT_NE(id, 0);
    EXPECT_TRUE(boxes.empty());
    const PictureInfo* picture = manager.GetPicture(id);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size, 8u);
    EXPECT_EQ(PixelsOf(*picture), (Bytes{1, 2, 3, 255, 1, 2, 3, 255}));

    CEntity image;
    image.Init(CImageEntity::kTypeCode);
    image.SetId(1);
    image.InitTransform("odd", 0, 0, 1, 1, 0.0, 10, true, 1.0);
    ASSERT_TRUE(CImageEntity::SetImage(image, id, 0, 0, 1, 1, 0xFF00FF, &manager));
    EXPECT_EQ(CImageEntity::GetFrameDelay(image, 0), 0);
    EXPECT_EQ(CImageEntity::GetFrameDelay(image, 1), 0);
    EXPECT_EQ(CImageEntity::GetTotalDuration(image), 0);
    EXPECT_EQ(CImageEntity::SetFrameAtTime(image, 1234), 0);
    EXPECT_EQ(CImageEntity::GetFrame(image), 0);
}
