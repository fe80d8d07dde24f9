// The resource registry over a temporary program folder: ids and their check keys, loading by
// kind (pictures made here as .pps and PNG files), palettes, cursors, ids, blocks, release and
// the fatal path of a resource that cannot be loaded.
#include "engine/resource/ResourceManager.h"

#include "engine/core/StringHash.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "script/ScriptValue.h"
#include "tools/ppsenc/PpsEncoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A one-frame raw (mode 1) .pps picture: 32-bit pixels, or palettised indices with a named
// palette of paletteCount entries.
Bytes MakePps(uint16_t width, uint16_t height, bool namedPalette = false, const std::string& paletteName = "",
              uint16_t paletteCount = 0)
{
    // Palettised pixels are one index byte each and 32-bit pixels four, so a 4x3 picture has 12
    // bytes in the first case and 48 in the second.
    const uint32_t bytesPerPixel = namedPalette ? 1 : 4;
    const uint32_t decoded = uint32_t(width) * height * bytesPerPixel;
    // The palette name sits between the 32-byte file header and the 20-byte frame header, so all
    // that follows moves back by 32 bytes when there is one.
    const size_t nameBytes = namedPalette ? 32 : 0;
    // The buffer starts as zeros, so a field not written below reads as 0. MakePps(2, 3) gives 32
    // + 20 + 24 = 76 bytes.
    Bytes file(32 + nameBytes + 20 + decoded, 0);
    platform::ByteWriter out(file.data(), file.size());
    out.PutBytes(0, "pps", 3);
    out.PutU8(3, 1);
    out.PutU32(4, namedPalette ? 0x02 : 0x01);  // a named palette without a key index
    out.PutU16(8, 1);
    out.PutU16(10, width);
    out.PutU16(12, height);
    out.PutU32(16, namedPalette ? 0 : 0xFF00FF);
    out.PutU32(20, decoded);
    out.PutU16(28, paletteCount);
    if (namedPalette)
        out.PutCString(32, paletteName, 32);
    size_t frame = 32 + nameBytes;
    out.PutU16(frame, namedPalette ? 0x01 : 0x00);
    // The pixels are stored unpacked, so the same byte count goes into both frame fields and into
    // the file header at 20.
    out.PutU32(frame + 8, decoded);
    out.PutU32(frame + 16, decoded);
    // The pattern starts at 1, which the replacement test reads back as the first pixel byte. The
    // cast wraps it: i = 37 gives 260, stored as 4.
    for (uint32_t i = 0; i < decoded; ++i)
        out.PutU8(frame + 20 + i, uint8_t(i * 7 + 1));
    return file;
}

// Builds a palette file: a 32-byte name, a 16-bit colour count and three bytes per colour. Sixteen
// colours make 34 + 48 = 82 bytes. The name written inside the file is what the manager files the
// palette under, whatever the file itself is called.
Bytes MakeQuad(const std::string& name, int count)
{
    Bytes file(34 + size_t(count) * 3, 0);
    platform::ByteWriter out(file.data(), file.size());
    out.PutCString(0, name, 32);
    out.PutU16(32, uint16_t(count));
    for (int i = 0; i < count * 3; ++i)
        out.PutU8(34 + size_t(i), uint8_t(i));
    return file;
}

// Encodes a plain grey RGB picture with libpng's simplified interface, calling the writer twice:
// once to learn the size, once to fill a buffer of that size.
Bytes MakePng(int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGB;
    Bytes pixels(size_t(width * height * 3), 0x40);
    png_alloc_size_t size = 0;
    // With no output buffer libpng writes nothing and only reports the bytes needed in size. The
    // row stride of 0 lets it work out the stride from the width.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    // The second call sets size to the bytes really written, so the buffer is trimmed to that.
    png.resize(size);
    return png;
}

// A still cursor file: one 2x2 32-bit picture.
Bytes MakeCursorFile()
{
    // The parts are the 6-byte directory, one 16-byte entry, the 40-byte bitmap header, 2 x 2 x 4
    // = 16 bytes of colour and 8 bytes of mask, whose two rows are each padded to four bytes.
    Bytes file(6 + 16 + 40 + 16 + 8, 0);
    platform::ByteWriter out(file.data(), file.size());
    out.PutU16(2, 2);
    out.PutU16(4, 1);
    out.PutU8(6, 2);
    out.PutU8(7, 2);
    // The directory entry gives the length of the picture data, 64 bytes, and then its offset, 6 +
    // 16 = 22, where the bitmap header begins.
    out.PutU32(14, 40 + 16 + 8);
    out.PutU32(18, 22);
    out.PutU32(22, 40);
    out.PutU32(26, 2);
    // The bitmap height in a cursor file counts the colour rows and the mask rows together, so a
    // picture two pixels high says 4.
    out.PutU32(30, 4);
    out.PutU16(34, 1);
    out.PutU16(36, 32);
    // Colour starts at 22 + 40 = 62. All 0xFF makes four opaque white pixels; the mask behind them
    // stays zero.
    for (int i = 0; i < 16; ++i)
        out.PutU8(62 + size_t(i), 0xFF);
    return file;
}

// Script host that runs nothing: it keeps each text it is handed and answers with result, so a
// test decides whether the load succeeds.
class RecordingScriptHost : public CScriptHostBase
{
public:
    // The script test registers successfully with 1 and is refused with -1.
    int result = 1;
    std::vector<std::string> texts;
    int LoadScripts(const CScriptValue& text) override
    {
        EXPECT_EQ(text.GetType(), CScriptValue::TypeText);
        texts.push_back(text.GetText());
        return result;
    }
    // Texts that were answered with a failing result count too, since LoadScripts stores the text
    // before it returns.
    int GetLoadedScriptCount() const override { return int(texts.size()); }
    int GetRunningScriptCount() const override { return 0; }
};

// Gives each test its own manager over an empty temporary folder instead of the process-wide
// instance, so ids, entries and palettes start afresh. The fatal path is recorded in m_Boxes and
// m_Exits rather than ending the test program.
class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("resmgr_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        // LogText looks for the log in this folder, so the program folder has to be the temporary
        // one before a test makes anything fail.
        platform::SetProgramDir(m_Folder.string());
        m_Manager = std::make_unique<CResourceManager>();
        // Both handlers return, so the call that failed runs on to its end and the test can check
        // what it gives back.
        m_Manager->SetFailureHandlers([this](const std::string& text) { m_Boxes.push_back(text); },
                                      [this](int code) { m_Exits.push_back(code); });
        m_Manager->SetResourceDir(Dir());
    }
    void TearDown() override
    {
        // The manager goes while the program folder still names the temporary one; the files are
        // removed last.
        m_Manager.reset();
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_Folder);
    }

    // The manager takes GBK paths, while the file system library gives the folder in its own form.
    // The closing slash lets a file name be added directly.
    std::string Dir() const { return platform::Utf8ToGbk(m_Folder.string()) + "/"; }
    // Writes a file under the folder and returns its full GBK path.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        // NativePath turns the GBK path into one the file system accepts. The stream is a
        // temporary, closed at the end of this statement, so the file is complete before its path
        // is returned. A subfolder has to exist beforehand, as a failed open goes unreported here.
        std::ofstream(platform::NativePath(Dir() + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return Dir() + name;
    }
    std::string Write(const std::string& name, const std::string& text) { return Write(name, Bytes(text.begin(), text.end())); }
    // Joins every .log file in the folder, whatever its name. The order of the files is
    // unspecified, so callers search for a piece of text and do not compare the whole.
    std::string LogText() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
            if (entry.path().extension() == ".log") {
                std::ifstream in(entry.path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), {});
            }
        return all;
    }
    // The failure path was taken once, for this text.
    void ExpectFailedWith(const std::string& what)
    {
        // The size is asserted before element 0 is read. A failed ASSERT leaves only this helper,
        // so the calling test still carries on after it.
        ASSERT_EQ(m_Exits.size(), 1u);
        EXPECT_EQ(m_Exits[0], 0);
        ASSERT_EQ(m_Boxes.size(), 1u);
        EXPECT_EQ(m_Boxes[0], GBK_TEXT("资源:") + what + GBK_TEXT("未能正确的载入,请重新下载游戏!"));
        // The player's message box and the log word the failure differently, but both must name
        // the same resource.
        EXPECT_NE(LogText().find(GBK_TEXT("资源载入错误:") + what + GBK_TEXT("未找到")), std::string::npos);
    }

    std::filesystem::path m_Folder;
    std::unique_ptr<CResourceManager> m_Manager;
    // One text per message box shown and, below, one code per exit asked for. They grow over the
    // whole test unless it clears them.
    std::vector<std::string> m_Boxes;
    std::vector<int> m_Exits;
};

// Each ReleaseAll takes one user away, and only the one that leaves none empties the manager and
// restarts the ids. With two users the first call changes nothing but the count, so the next id is
// 19840326; after the second it is 19840323 again.
TEST_F(ResourceManagerTest, AllocIdCountsFromItsBaseAndStartsAgainAfterTheLastRelease)
{
    EXPECT_EQ(m_Manager->AllocId(), 19840323);
    EXPECT_EQ(m_Manager->AllocId(), 19840324);
    EXPECT_EQ(m_Manager->AllocId(), 19840325);
    m_Manager->AddUser();
    m_Manager->AddUser();
    m_Manager->ReleaseAll();  // one user left: nothing is released
    EXPECT_EQ(m_Manager->AllocId(), 19840326);
    m_Manager->ReleaseAll();
    EXPECT_EQ(m_Manager->GetUserCount(), 0);
    EXPECT_EQ(m_Manager->AllocId(), 19840323);
    // A reset hands out the same number again, so an id from AllocId is unique only until the next
    // reset or last release.
    m_Manager->ResetIds();
    EXPECT_EQ(m_Manager->AllocId(), 19840323);
}

// The kind of an extension is the RS hash of the kind's name, so the names must be spelled exactly
// as in this table.
TEST_F(ResourceManagerTest, ExtensionTableNamesTheKindOfEachExtension)
{
    const std::pair<const char*, const char*> rows[] = {
        {".pps", ".imge"}, {".wmf", ".imge"}, {".mid", ".sound"}, {".doc", ".text"},  {".qzi", ".ini"},
        {".rmvb", ".vedio"}, {".lua", ".script"}, {".flv", ".flash"}, {".cgi", ".http"},
    };
    for (const auto& [extension, kind] : rows)
        EXPECT_EQ(m_Manager->GetKindForExtension(extension), HashRS(kind)) << extension;
    // The lookup is case-sensitive, and an extension it does not know gives 0.
    EXPECT_EQ(m_Manager->GetKindForExtension(".PPS"), 0u);
    EXPECT_EQ(m_Manager->GetKindForExtension(".exe"), 0u);
}

// With no name given, the title comes from the file name without its extension, and the kind is
// added: a.pps becomes "a.imge". The RS hash of that key is the id, and its JS and BKDR hashes are
// kept as check keys to tell apart keys that share an RS hash.
TEST_F(ResourceManagerTest, PictureIsKeyedByItsTitleAndTheKindName)
{
    std::string path = Write("a.pps", MakePps(2, 3));
    int32_t id = m_Manager->RegisterResource(path, "", ".imge", true, 0);
    EXPECT_EQ(id, int32_t(HashRS("a.imge")));
    EXPECT_EQ(m_Manager->FindResourceId("a.imge"), id);
    EXPECT_EQ(m_Manager->IsPictureRegistered("a"), id);
    // A different case makes a different key, and an unknown key gives 0.
    EXPECT_EQ(m_Manager->FindResourceId("A.imge"), 0);
    PictureInfo* picture = m_Manager->GetPictureByName("a");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture, m_Manager->GetPicture(id));
    EXPECT_EQ(picture->id, id);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 3);
    ResourceEntry* entry = m_Manager->GetEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->checkKey1, int32_t(HashJS("a.imge")));
    EXPECT_EQ(entry->checkKey2, int32_t(HashBKDR("a.imge")));
    EXPECT_EQ(uint32_t(entry->extension), kExtensionPps);
    // The size is that of the whole file, headers included: 76 bytes here, not the 24 of pixels.
    EXPECT_EQ(entry->size, MakePps(2, 3).size());
    EXPECT_TRUE(m_Exits.empty());
}

TEST_F(ResourceManagerTest, FolderOfEncodedPicturesLoadsInEveryMode)
{
    // A skin folder as our encoder writes it: 32-bit and palettised pictures, one per mode.
    std::filesystem::create_directories(m_Folder / "skins" / "Common");
    // Odd modes carry 32-bit pixels and even ones palette indices. The width runs from 4 to 9, so
    // a picture mixed up with another mode's shows at once.
    for (int mode = 1; mode <= 6; ++mode) {
        ppsenc::PpsPicture picture;
        picture.width = uint16_t(3 + mode);
        picture.height = 5;
        bool palettised = mode % 2 == 0;
        picture.flags = palettised ? 0x04 : 0x01;
        picture.key = palettised ? 0 : 0xFF00FF;
        // Sixteen colours of three bytes each; the frame below uses i % 16, so no index points
        // past the palette.
        if (palettised)
            for (int i = 0; i < 16 * 3; ++i)
                picture.palette.push_back(uint8_t(i * 5));
        size_t bytes = size_t(picture.width) * picture.height * size_t(picture.BytesPerPixel());
        std::vector<uint8_t> frame(bytes);
        for (size_t i = 0; i < bytes; ++i)
            frame[i] = palettised ? uint8_t(i % 16) : uint8_t(i * 13);
        // The same frame is given twice, which is enough to check that the frame count survives
        // the encoding.
        picture.frames = {frame, frame};
        std::vector<uint8_t> file = ppsenc::EncodePps(picture, mode);
        ASSERT_FALSE(file.empty()) << mode;
        std::string name = "mode" + std::to_string(mode);
        std::string path = Write("skins/Common/" + name + ".pps", Bytes(file.begin(), file.end()));
        int32_t id = m_Manager->RegisterResource(path, name, ".imge", true, 0);
        ASSERT_NE(id, 0) << mode;
        PictureInfo* loaded = m_Manager->GetPicture(id);
        ASSERT_NE(loaded, nullptr) << mode;
        EXPECT_EQ(loaded->width, picture.width) << mode;
        EXPECT_EQ(loaded->height, picture.height) << mode;
        EXPECT_EQ(loaded->frameCount, 2) << mode;
    }
    EXPECT_TRUE(m_Exits.empty());
}

// With the load flag off, registering only notes the path. Fetching the entry by key or id is what
// reads the file, so the picture is there without a call to GetPicture.
TEST_F(ResourceManagerTest, PictureRegisteredLaterIsLoadedOnFirstUse)
{
    std::string path = Write("later.pps", MakePps(4, 4));
    int32_t id = m_Manager->RegisterResource(path, "card01", ".imge", false, 0);
    ASSERT_NE(id, 0);
    EXPECT_EQ(id, int32_t(HashRS("card01.imge")));
    ResourceEntry* entry = m_Manager->GetEntryByKey("card01.imge");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->picture, nullptr);
    EXPECT_EQ(entry->picture->width, 4);
    // An unknown key, an unknown id and id 0 all give null, and none of them takes the failure
    // path.
    EXPECT_EQ(m_Manager->GetEntryByKey("card02.imge"), nullptr);
    EXPECT_EQ(m_Manager->GetEntry(12345), nullptr);
    EXPECT_EQ(m_Manager->GetPicture(0), nullptr);
    EXPECT_TRUE(m_Exits.empty());
}

// A last argument of 1 makes the path relative to the resource folder, and 0 takes it as it
// stands. The joined path is lower-cased, so where the file system minds case, the folder and file
// on disk must be in lower case to be found.
TEST_F(ResourceManagerTest, InFolderPathsAreResolvedAndLowerCased)
{
    m_Manager->SetResourceDir(Dir() + "Skins/");
    EXPECT_EQ(m_Manager->MakeResourcePath("Card.PPS"), Dir() + "skins/card.pps");
    std::filesystem::create_directories(m_Folder / "skins");
    Write("skins/card.pps", MakePps(1, 1));
    int32_t id = m_Manager->RegisterResource("Card.pps", "", ".imge", true, 1);
    ASSERT_NE(id, 0);
    EXPECT_EQ(m_Manager->GetEntry(id)->path, Dir() + "skins/card.pps");
    EXPECT_EQ(m_Manager->FindResourceId("Card.imge"), id);  // the key keeps its case
}

// The key alone decides the entry, not the path: two files registered as "face" share one id and
// one entry, and the later one wins.
TEST_F(ResourceManagerTest, RegisteringAKeyAgainReplacesItsEntryAndKeepsOldPixelsReadable)
{
    int32_t first = m_Manager->RegisterResource(Write("one.pps", MakePps(2, 2)), "face", ".imge", true, 0);
    std::shared_ptr<PictureInfo> old = m_Manager->SharePicture(first);
    ASSERT_NE(old, nullptr);
    // Taken before the replacement, so the read further down goes to the old buffer itself.
    const uint8_t* oldPixels = old->pixels.get();
    int32_t second = m_Manager->RegisterResource(Write("two.pps", MakePps(3, 3)), "face", ".imge", true, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_Manager->EntryCount(), 1);
    PictureInfo* now = m_Manager->GetPicture(second);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->width, 3);
    // Whoever still holds the replaced picture reads its own pixels until it lets go.
    EXPECT_EQ(old->width, 2);
    // The first byte MakePps writes is 0 * 7 + 1 = 1.
    EXPECT_EQ(oldPixels[0], 1);
    // A replaced picture that nobody holds is freed with the replacement.
    std::weak_ptr<PictureInfo> third = m_Manager->SharePicture(second);
    // The weak pointer does not count as a holder and the shared one it was made from is already
    // gone, so the manager alone keeps the 3x3 picture alive until this call.
    m_Manager->RegisterResource(Write("three.pps", MakePps(4, 4)), "face", ".imge", true, 0);
    EXPECT_TRUE(third.expired());
    EXPECT_EQ(m_Manager->GetPicture(second)->width, 4);
}

// Two different keys with the same RS hash, found by a birthday search.
std::pair<std::string, std::string> RsCollision()
{
    // Each hash is kept with the first key that gave it. For 32-bit hashes a repeat can be
    // expected after tens of thousands of keys, not billions. The loop has no other end, and it
    // finds the same pair on every call.
    std::map<uint32_t, std::string> seen;
    for (int i = 0;; ++i) {
        std::string key = "k" + std::to_string(i) + ".imge";
        auto [slot, inserted] = seen.emplace(HashRS(key), key);
        // A refused insert means the hash was seen before, and slot then points at the earlier
        // key. The two keys differ because their numbers do.
        if (!inserted)
            return {slot->second, key};
    }
}

// The first key takes its RS hash as id. The second finds that id held by another key and takes
// its JS hash instead, with BKDR and RS as check keys, so the three hashes move round by one
// place.
TEST_F(ResourceManagerTest, KeysWithTheSameRsHashEachFindTheirOwnEntry)
{
    auto [firstKey, secondKey] = RsCollision();
    ASSERT_EQ(HashRS(firstKey), HashRS(secondKey));
    // RegisterResource adds the kind itself, so the five characters of ".imge" are cut off to give
    // the bare name.
    std::string firstName = firstKey.substr(0, firstKey.size() - 5);
    std::string secondName = secondKey.substr(0, secondKey.size() - 5);
    int32_t first = m_Manager->RegisterResource(Write("x.pps", MakePps(1, 1)), firstName, ".imge", false, 0);
    int32_t second = m_Manager->RegisterResource(Write("y.pps", MakePps(2, 2)), secondName, ".imge", false, 0);
    EXPECT_EQ(first, int32_t(HashRS(firstKey)));
    EXPECT_EQ(second, int32_t(HashJS(secondKey)));
    EXPECT_EQ(m_Manager->FindResourceId(firstKey), first);
    EXPECT_EQ(m_Manager->FindResourceId(secondKey), second);
    ResourceEntry* entry = m_Manager->GetEntry(second);
    EXPECT_EQ(entry->checkKey1, int32_t(HashBKDR(secondKey)));
    EXPECT_EQ(entry->checkKey2, int32_t(HashRS(secondKey)));
    EXPECT_EQ(m_Manager->GetPictureByKey(secondKey)->width, 2);

    // Registering the second key again replaces its entry, though it holds its JS id.
    m_Manager->RegisterResource(Write("z.pps", MakePps(3, 3)), secondName, ".imge", false, 0);
    // Still two: the second key was recognised under its JS id, so no third entry was added and
    // the first key's entry was left alone.
    EXPECT_EQ(m_Manager->EntryCount(), 2);
    EXPECT_EQ(m_Manager->GetPictureByKey(secondKey)->width, 3);
    EXPECT_EQ(m_Manager->GetPictureByKey(firstKey)->width, 1);
}

// A picture loaded at registration whose file is missing takes the fatal path, gives id 0 and
// leaves no entry behind.
TEST_F(ResourceManagerTest, MissingFileLoadedAtRegistrationEndsTheProgram)
{
    std::string path = Dir() + "gone.pps";
    EXPECT_EQ(m_Manager->RegisterResource(path, "", ".imge", true, 0), 0);
    ExpectFailedWith(path);
    EXPECT_EQ(m_Manager->EntryCount(), 0);
    // The log line from the file layer shows the path with backslashes, whereas the failure text
    // checked above keeps it as it was passed.
    std::string logged = path;
    for (char& c : logged)
        if (c == '/')
            c = '\\';
    EXPECT_NE(LogText().find(GBK_TEXT("文件") + logged + GBK_TEXT(" 打开失败!")), std::string::npos);
}

// Without the load flag a missing file is not noticed at registration, which gives a normal id.
// The failure comes with the first access, where the getter has to return null since the recorded
// exit does not stop it.
TEST_F(ResourceManagerTest, MissingFileLoadedOnAccessEndsTheProgramAndGivesNothing)
{
    std::string path = Dir() + "gone.pps";
    int32_t id = m_Manager->RegisterResource(path, "", ".imge", false, 0);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(m_Exits.empty());
    EXPECT_EQ(m_Manager->GetPicture(id), nullptr);
    ExpectFailedWith(path);
    // The release on the failure road emptied the manager.
    EXPECT_EQ(m_Manager->EntryCount(), 0);
}

// The .pps check minds case, so a valid .pps file named .PPS is handed to the general image
// decoder, which cannot read it.
TEST_F(ResourceManagerTest, UpperCasePpsExtensionGoesToTheImageDecoderAndFails)
{
    std::string path = Write("big.PPS", MakePps(1, 1));
    EXPECT_EQ(m_Manager->RegisterResource(path, "", ".imge", true, 0), 0);
    ExpectFailedWith(path);
    EXPECT_NE(LogText().find(GBK_TEXT("图片") + path + GBK_TEXT("加载失败!")), std::string::npos);
}

// A 4x4 picture is 32 + 20 + 64 = 116 bytes. Cut to 106, it holds 54 of the 64 pixel bytes its
// headers promise.
TEST_F(ResourceManagerTest, BrokenPpsFileEndsTheProgram)
{
    Bytes bytes = MakePps(4, 4);
    bytes.resize(bytes.size() - 10);
    std::string path = Write("cut.pps", bytes);
    EXPECT_EQ(m_Manager->RegisterResource(path, "", ".imge", true, 0), 0);
    ExpectFailedWith(path);
}

TEST_F(ResourceManagerTest, PngPictureLoadsThroughTheImageDecoder)
{
    int32_t id = m_Manager->RegisterResource(Write("table.png", MakePng(5, 4)), "", ".imge", true, 0);
    ASSERT_NE(id, 0);
    PictureInfo* picture = m_Manager->GetPicture(id);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 5);
    EXPECT_EQ(picture->height, 4);
    EXPECT_EQ(picture->id, id);
}

// A picture that names its palette carries no colours itself, so the palette must be loaded before
// the picture is. The match is on the name inside the palette file, "deck".
TEST_F(ResourceManagerTest, NamedPaletteIsTakenFromThePaletteMap)
{
    Write("deck.quad", MakeQuad("deck", 16));
    const CQuadPalette* palette = m_Manager->LoadPalette("deck.quad", 1);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetName(), "deck");
    EXPECT_EQ(m_Manager->FindPalette("deck"), palette);
    int32_t id = m_Manager->RegisterResource(Write("p.pps", MakePps(2, 2, true, "deck", 16)), "", ".imge", true, 0);
    ASSERT_NE(id, 0);
    PictureInfo* picture = m_Manager->GetPicture(id);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Palette(), palette->GetColours());
    // An index byte goes up to 255, so with a key of 256 no pixel can match it and none is
    // transparent.
    EXPECT_EQ(picture->key, 256u);
}

TEST_F(ResourceManagerTest, NamedPaletteMissingOrTooShortEndsTheProgram)
{
    std::string path = Write("p.pps", MakePps(2, 2, true, "deck", 16));
    EXPECT_EQ(m_Manager->RegisterResource(path, "", ".imge", true, 0), 0);
    ExpectFailedWith(path);
    EXPECT_NE(LogText().find(GBK_TEXT("pps:结构加载错误,全局调色板deck未在内存中!")), std::string::npos);

    // ExpectFailedWith has already used up the first failure; clearing both lists lets the second
    // be counted from zero. The log is not cleared, which does no harm as the two messages differ.
    m_Boxes.clear();
    m_Exits.clear();
    // The picture asks for 16 colours and this palette has 8, so finding the name is not enough:
    // the counts must agree too.
    m_Manager->LoadPalette(Write("deck.quad", MakeQuad("deck", 8)), 0);
    EXPECT_EQ(m_Manager->RegisterResource(path, "", ".imge", true, 0), 0);
    EXPECT_EQ(m_Exits.size(), 1u);
    EXPECT_NE(LogText().find(GBK_TEXT("pps:结构加载错误,全局调色板deck长度不匹配!")), std::string::npos);
}

// A palette resource puts its colours in the palette map, and its entry holds no data. When the
// name is taken the first palette stays: "shared" keeps 4 colours and not 9, though the second
// file still gets an id.
TEST_F(ResourceManagerTest, PaletteResourceJoinsTheMapAndAnExistingNameKeepsItsPalette)
{
    m_Manager->LoadPalette(Write("first.quad", MakeQuad("shared", 4)), 0);
    int32_t id = m_Manager->RegisterResource(Write("second.quad", MakeQuad("shared", 9)), "", ".quad", true, 0);
    m_Manager->RegisterResource(Write("other.quad", MakeQuad("other", 3)), "", ".quad", true, 0);
    ASSERT_NE(id, 0);
    EXPECT_FALSE(m_Manager->GetEntry(id)->HasData());
    EXPECT_EQ(m_Manager->PaletteCount(), 2);
    EXPECT_EQ(m_Manager->FindPalette("shared")->GetCount(), 4);
    EXPECT_EQ(m_Manager->FindPalette("other")->GetCount(), 3);
    // A palette file that does not load leaves an empty palette under the empty name.
    const CQuadPalette* empty = m_Manager->LoadPalette("missing.quad", 1);
    // A failed palette load does not give null, so a caller has to look at the count or name to
    // notice it.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetName(), "");
    EXPECT_EQ(empty->GetCount(), 0);
}

// Kinds without a decoder keep the file's bytes as they are. Unlike a picture, a missing file here
// is not fatal: the entry is made without data.
TEST_F(ResourceManagerTest, RawResourceKeepsTheFileBytesAndAMissingOneIsReadAgainLater)
{
    int32_t id = m_Manager->RegisterResource(Write("click.wav", std::string("RIFFdata")), "", ".sound", true, 0);
    ASSERT_NE(id, 0);
    ResourceEntry* entry = m_Manager->GetEntry(id);
    ASSERT_TRUE(entry->bytes.has_value());
    EXPECT_EQ(*entry->bytes, "RIFFdata");

    int32_t later = m_Manager->RegisterResource(Dir() + "later.txt", "", ".text", true, 0);
    ASSERT_NE(later, 0);
    EXPECT_TRUE(m_Exits.empty());
    // Asking for the entry does not try the file again while its load-now mark is set.
    EXPECT_FALSE(m_Manager->GetEntry(later)->HasData());
    Write("later.txt", std::string("now here"));
    m_Manager->UnloadEntryData(later);  // clears the load-now mark, so the next access reads
    // This GetEntry call is what reads the file, so the file had to be written before it.
    ASSERT_TRUE(m_Manager->GetEntry(later)->bytes.has_value());
    EXPECT_EQ(*m_Manager->GetEntry(later)->bytes, "now here");
    m_Manager->RemoveEntry(later);
    EXPECT_EQ(m_Manager->GetEntry(later), nullptr);
    EXPECT_EQ(m_Manager->EntryCount(), 1);
}

TEST_F(ResourceManagerTest, ScriptTextGoesToTheScriptHost)
{
    std::string path = Write("start.qzs", std::string("script text"));
    // A script needs a host to take it, so without one even a readable file counts as a failed
    // load.
    EXPECT_EQ(m_Manager->RegisterResource(path, "", ".script", true, 0), 0);  // no host yet
    EXPECT_EQ(m_Exits.size(), 1u);

    RecordingScriptHost host;
    m_Manager->SetScriptHost(&host);
    int32_t id = m_Manager->RegisterResource(path, "", ".script", true, 0);
    ASSERT_NE(id, 0);
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], "script text");
    // The text is handed on and not kept in the entry.
    EXPECT_FALSE(m_Manager->GetEntry(id)->HasData());

    // A negative answer from the host fails the registration. The name "bad" gives this attempt a
    // key of its own, apart from the entry that loaded.
    host.result = -1;
    EXPECT_EQ(m_Manager->RegisterResource(path, "bad", ".script", true, 0), 0);
    EXPECT_EQ(m_Exits.size(), 2u);
    // The host is local to this test while the manager lives until TearDown, so the pointer is
    // taken back before the host goes.
    m_Manager->SetScriptHost(nullptr);
}

TEST_F(ResourceManagerTest, CursorLoadedTwiceUnderOneNameKeepsTheFirst)
{
    Write("point.ani", MakeCursorFile());
    CursorHandle first = m_Manager->LoadCursorFile("point.ani", GBK_TEXT("标准"), 1);
    ASSERT_TRUE(first);
    // The second load gives an empty handle although the file is good; the cached cursor has to be
    // asked for by name.
    EXPECT_FALSE(m_Manager->LoadCursorFile("point.ani", GBK_TEXT("标准"), 1));
    EXPECT_EQ(m_Manager->GetCachedCursor(GBK_TEXT("标准")), first);
    EXPECT_FALSE(m_Manager->GetCachedCursor("other"));
    // A file that does not load is cached as no cursor.
    EXPECT_FALSE(m_Manager->LoadCursorFile("none.ani", "none", 1));
    // The name "none" counts as well, because its failed load is cached too.
    EXPECT_EQ(m_Manager->CursorCount(), 2);
    m_Manager->ReleaseAll();
    EXPECT_EQ(m_Manager->CursorCount(), 0);
    EXPECT_EQ(first->frames.size(), 1u);  // whoever chose it keeps it alive
}

TEST_F(ResourceManagerTest, TrackedBlocksAreFreedThroughTheirOwnFreeFunction)
{
    int freed = 0;
    auto block = std::shared_ptr<void>(new int(5), [&freed](void* p) {
        delete static_cast<int*>(p);
        ++freed;
    });
    // The address is read first, as block is empty once it has been moved into the manager.
    const void* address = block.get();
    m_Manager->TrackBlock(std::move(block), 40);
    // The sizes are whatever the caller states, not measured: 40 + 2 = 42, though both blocks hold
    // an int.
    m_Manager->TrackBlock(std::make_shared<int>(6), 2);
    EXPECT_EQ(m_Manager->TrackedBytes(), 42u);
    int untracked = 0;
    // FreeBlock returns the bytes it released, so an address it does not track gives 0.
    EXPECT_EQ(m_Manager->FreeBlock(&untracked), 0u);
    EXPECT_EQ(m_Manager->FreeBlock(address), 40u);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(m_Manager->TrackedBytes(), 2u);
    m_Manager->FreeAllBlocks();
    EXPECT_EQ(m_Manager->TrackedBytes(), 0u);
}

// A path or a name that is too long gives id 0 without the message box or the exit, unlike a file
// that fails to load.
TEST_F(ResourceManagerTest, OverlongPathsAreRefused)
{
    std::string longName(300, 'n');
    EXPECT_EQ(m_Manager->RegisterResource(Dir() + longName + ".pps", "", ".imge", true, 0), 0);
    EXPECT_EQ(m_Manager->RegisterResource("a.pps", longName, ".imge", true, 0), 0);
    EXPECT_EQ(m_Manager->EntryCount(), 0);
    EXPECT_TRUE(m_Exits.empty());
}

TEST_F(ResourceManagerTest, LastReleaseEmptiesEverythingAndServesNewRegistrations)
{
    // One user makes the ReleaseAll below the last release.
    m_Manager->AddUser();
    m_Manager->RegisterResource(Write("a.pps", MakePps(1, 1)), "", ".imge", true, 0);
    m_Manager->LoadPalette(Write("p.quad", MakeQuad("p", 2)), 0);
    m_Manager->ReleaseAll();
    EXPECT_EQ(m_Manager->EntryCount(), 0);
    EXPECT_EQ(m_Manager->PaletteCount(), 0);
    // The release dropped the entry but not the file, so the same path can be registered and
    // loaded again.
    int32_t id = m_Manager->RegisterResource(Dir() + "a.pps", "", ".imge", true, 0);
    EXPECT_NE(m_Manager->GetPicture(id), nullptr);
}

TEST(ResourceManager_Instance, IsOneObjectForTheProcess)
{
    EXPECT_EQ(&CResourceManager::Instance(), &CResourceManager::Instance());
}

}  // namespace

// Keys looked up again and again, more of them than are remembered, each find the entry as it
// stands at that moment: missing before it is registered, the replacement after a replacement,
// and the right one of two keys that share a hash.
TEST_F(ResourceManagerTest, KeysLookedUpAgainFindTheirEntryAsItStandsNow)
{
    auto [firstKey, secondKey] = RsCollision();
    const std::string firstName = firstKey.substr(0, firstKey.size() - 5);
    const std::string secondName = secondKey.substr(0, secondKey.size() - 5);
    std::vector<std::string> keys = {firstKey, secondKey};
    // With the colliding pair in slots 0 and 1 there are 14 keys, and face number i sits in slot 2
    // + i.
    for (int i = 0; i < 12; ++i)
        keys.push_back("face" + std::to_string(i) + ".imge");
    // The second round asks for keys that have already missed once. A miss must not stick, or the
    // lookups after registration would still find nothing.
    for (int round = 0; round < 2; ++round)
        for (const std::string& key : keys)
            EXPECT_EQ(m_Manager->GetEntryByKey(key), nullptr) << key;

    m_Manager->RegisterResource(Write("x.pps", MakePps(1, 1)), firstName, ".imge", false, 0);
    m_Manager->RegisterResource(Write("y.pps", MakePps(2, 2)), secondName, ".imge", false, 0);
    // Widths 3 to 14 follow the pair's 1 and 2, so the width alone tells which entry a lookup
    // returned.
    for (int i = 0; i < 12; ++i)
        m_Manager->RegisterResource(Write("f" + std::to_string(i) + ".pps", MakePps(uint16_t(3 + i), 1)),
                                    "face" + std::to_string(i), ".imge", false, 0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(m_Manager->GetPictureByKey(firstKey)->width, 1);
        EXPECT_EQ(m_Manager->GetPictureByKey(secondKey)->width, 2);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(m_Manager->GetPictureByKey(keys[size_t(2 + i)])->width, 3 + i);
    }

    // Both keys have just been looked up, so an answer remembered from before the replacement
    // would show as width 2 here.
    m_Manager->RegisterResource(Write("z.pps", MakePps(9, 9)), secondName, ".imge", false, 0);
    EXPECT_EQ(m_Manager->GetPictureByKey(secondKey)->width, 9);
    EXPECT_EQ(m_Manager->GetPictureByKey(firstKey)->width, 1);
    EXPECT_TRUE(m_Exits.empty());
}
