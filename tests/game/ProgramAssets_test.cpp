// The programs' generated folders: every file of the manifest is there and opens with the
// engine's own readers at the size listed, every picture the tables load is generated, and the
// long-card table starts on the generated skin.
#include "support/CardTableFixture.h"

#include "engine/image/ImageLib.h"
#include "engine/image/PictureInfo.h"
#include "engine/image/PpsReader.h"
#include "engine/image/QuadPalette.h"
#include "engine/resource/AniCursor.h"
#include "engine/resource/ResourceManager.h"
#include "engine/sound/SdlAudioBackend.h"
#include "game/CardTable.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One manifest line: programs, path and the keys the checks read. Read here on its own, so the
// test does not take the generator's word for what it wrote.
struct Listed
{
    std::set<std::string> programs;
    std::string path;
    std::map<std::string, std::string> keys;
    // Gives the fallback when the key is absent; a value that does not start with a number makes
    // std::stoi throw.
    int Int(const std::string& key, int fallback) const
    {
        auto found = keys.find(key);
        return found == keys.end() ? fallback : std::stoi(found->second);
    }
    std::string Extension() const { return fs::u8path(path).extension().string(); }
    // Splits a value such as "32x126" into 32 and 126. A line without the size key makes at()
    // throw, so callers check for the key first or ask only for pictures.
    void Size(int& width, int& height) const
    {
        const std::string size = keys.at("size");
        width = std::stoi(size.substr(0, size.find('x')));
        height = std::stoi(size.substr(size.find('x') + 1));
    }
};

// Splits each line into tokens at blanks outside quotes. Token 0 is the comma-separated program
// list, token 1 the path, token 2 is passed over and the rest are key=value pairs.
std::vector<Listed> ReadManifest()
{
    std::ifstream in(fs::path(PROJECT_SOURCE_DIR) / "assets" / "manifest.txt");
    std::vector<Listed> list;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> tokens;
        std::string token;
        bool quoted = false, any = false;
        for (char c : line) {
            // A # inside quotes belongs to the text and does not start a comment.
            if (!quoted && c == '#')
                break;
            if (c == '"') {
                quoted = !quoted;
                // A quote marks the token as present even if nothing follows, so "" yields an
                // empty token instead of vanishing. Quotes may also open inside a token: key="a b"
                // becomes the single token key=a b.
                any = true;
            } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
                // The carriage return counts as a blank, so a manifest with Windows line ends does
                // not leave one on its last value.
                if (any)
                    tokens.push_back(token);
                token.clear();
                any = false;
            } else {
                token += c;
                any = true;
            }
        }
        if (any)
            tokens.push_back(token);
        if (tokens.size() < 3)
            continue;
        Listed entry;
        // For "yorv,zemb" the first pass takes 0 to 4 and the second 5 to 9. Then from is 10,
        // beyond the length of 9, and the loop ends.
        for (size_t from = 0; from <= tokens[0].size();) {
            size_t comma = tokens[0].find(',', from);
            if (comma == std::string::npos)
                comma = tokens[0].size();
            entry.programs.insert(tokens[0].substr(from, comma - from));
            from = comma + 1;
        }
        entry.path = tokens[1];
        // The split is at the first equals sign, so a value may contain others. A token without
        // one becomes both key and value, because npos + 1 wraps to 0.
        for (size_t i = 3; i < tokens.size(); ++i)
            entry.keys[tokens[i].substr(0, tokens[i].find('='))] = tokens[i].substr(tokens[i].find('=') + 1);
        list.push_back(std::move(entry));
    }
    return list;
}

fs::path ProgramFolder(const std::string& program) { return fs::path(PROJECT_BINARY_DIR) / "apps" / program; }

// A file that cannot be opened gives an empty vector, which the callers' readers then have to
// reject.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A RIFF WAVE file of 16-bit PCM with some samples.
bool IsPcmWave(const std::vector<uint8_t>& bytes)
{
    platform::ByteReader file(bytes.data(), bytes.size());
    // 44 bytes are the 12-byte RIFF header, a 24-byte fmt chunk and the 8-byte head of the data
    // chunk. The size field at offset 4 does not count the first 8 bytes, hence the + 8.
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE" || file.U32(4) + 8 != bytes.size())
        return false;
    bool format = false;
    size_t samples = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        const uint32_t size = file.U32(at + 4);
        // A chunk that claims to reach past the end of the file fails the check before its
        // contents are read.
        if (at + 8 + size > bytes.size())
            return false;
        // From the chunk's start, offset 8 holds the format tag (1 is PCM), 12 the sample rate and
        // 22 the bits per sample. The size test comes first, so these reads stay inside the chunk.
        if (id == "fmt ")
            format = size >= 16 && file.U16(at + 8) == 1 && file.U16(at + 22) == 16 && file.U32(at + 12) > 0;
        if (id == "data")
            samples = size / 2;
        // Chunks are padded to an even length and the size field leaves the pad byte out: a chunk
        // of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return format && samples > 0;
}

// A standard MIDI file whose one track ends with its end-of-track event.
bool IsMidi(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 26 || std::string(bytes.begin(), bytes.begin() + 4) != "MThd")
        return false;
    if (std::string(bytes.begin() + 14, bytes.begin() + 18) != "MTrk")
        return false;
    // MIDI lengths are big-endian, unlike those of RIFF, so the bytes are put together by hand.
    const size_t length = size_t(bytes[18]) << 24 | size_t(bytes[19]) << 16 | size_t(bytes[20]) << 8 | bytes[21];
    // The 14-byte file header and the 8-byte track header make 22. The track must fill the rest
    // exactly, which rules out a second track or trailing bytes. FF 2F is the end-of-track event,
    // followed by its length byte.
    return 22 + length == bytes.size() && bytes[bytes.size() - 3] == 0xFF && bytes[bytes.size() - 2] == 0x2F;
}

// MPEG-1 layer III frames one after the other, each starting with its sync word.
bool IsMpegAudio(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 417 || bytes.size() % 417)
        return false;
    // The frames have a fixed length of 417 bytes, so a sync word must stand at every multiple of
    // it. The mask drops the lowest bit, which only says whether a checksum follows, and so both
    // FA and FB pass.
    for (size_t at = 0; at < bytes.size(); at += 417)
        if (bytes[at] != 0xFF || (bytes[at + 1] & 0xFE) != 0xFA)
            return false;
    return true;
}

// The parameter is the program's name, used both to pick manifest lines and to find the program's
// folder.
class ProgramAssetsTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ProgramAssetsTest, EveryListedFileOpensAtItsListedSize)
{
    const std::string program = GetParam();
    const fs::path folder = ProgramFolder(program);
    ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing: build the assets_" << program << " target";
    int checked = 0;
    for (const Listed& entry : ReadManifest()) {
        if (!entry.programs.count(program))
            continue;
        SCOPED_TRACE(entry.path);
        const fs::path path = folder / fs::u8path(entry.path);
        ASSERT_TRUE(fs::is_regular_file(path));
        const std::vector<uint8_t> bytes = ReadBytes(path);
        const std::string extension = entry.Extension();
        int width = 0, height = 0;
        // Sounds and texts need no size, and a picture listed without one is compared with 0 x 0
        // and fails.
        if (entry.keys.count("size"))
            entry.Size(width, height);
        const int frames = entry.Int("frames", 1);
        if (extension == ".pps") {
            PictureInfo picture;
            ASSERT_NE(ReadPpsPicture(bytes, picture), 0u);
            EXPECT_EQ(picture.width, width);
            EXPECT_EQ(picture.height, height);
            EXPECT_EQ(picture.frameCount, frames);
            if (entry.keys.count("palette")) {
                EXPECT_EQ(picture.paletteName, entry.keys.at("palette"));
            }
        } else if (extension == ".png" || extension == ".bmp") {
            PictureInfo picture;
            picture.key = 0xFF00FF;
            ASSERT_TRUE(DecodePicture(bytes, extension, picture));
            EXPECT_EQ(picture.width, width);
            EXPECT_EQ(picture.height, height);
        } else if (extension == ".ani") {
            CAniCursor cursor;
            ASSERT_TRUE(cursor.Read(bytes));
            // The frame count has to match before the first frame is read, so this one ends the
            // test on failure.
            ASSERT_EQ(cursor.GetFrames().size(), size_t(frames));
            EXPECT_EQ(cursor.GetFrames()[0].width, width);
            EXPECT_EQ(cursor.GetFrames()[0].height, height);
            EXPECT_EQ(cursor.GetSteps().size(), size_t(frames));
        } else if (extension == ".ico" || extension == ".cur") {
            CursorFrame frame;
            ASSERT_TRUE(ReadIconImage(bytes, frame));
            EXPECT_EQ(frame.width, width);
            EXPECT_EQ(frame.height, height);
        } else if (extension == ".quad") {
            CQuadPalette palette;
            ASSERT_TRUE(palette.LoadMemory(bytes));
            EXPECT_EQ(palette.GetCount(), 256);
        } else if (extension == ".wav") {
            EXPECT_TRUE(IsPcmWave(bytes));
        } else if (extension == ".mid") {
            EXPECT_TRUE(IsMidi(bytes));
        } else if (extension == ".mp3") {
            EXPECT_TRUE(IsMpegAudio(bytes));
        } else if (extension == ".ini" && entry.keys.count("section")) {
            // The profile functions take GBK paths, while the file system path is UTF-8. This
            // branch stands before the general .ini branch so that a listed section and key are
            // compared with their listed value.
            const std::string gbkPath = platform::Utf8ToGbk(path.string());
            EXPECT_EQ(platform::GetProfileString(entry.keys.at("section"), entry.keys.at("key"), "", 260, gbkPath),
                      entry.keys.at("value"));
        } else if (extension == ".ini") {
            // Ini files are GBK like every text of the program.
            const std::string text(bytes.begin(), bytes.end());
            // A skin's description, or the emoticons' tooltips.
            EXPECT_NE(text.find(path.filename() == "face.ini" ? "[Remark]" : "[SKIN]"), std::string::npos) << path;
            // Text that is not valid GBK would not come back unchanged from the conversion to
            // UTF-8 and back.
            EXPECT_EQ(platform::Utf8ToGbk(platform::GbkToUtf8(text)), text);
        } else {
            // A new kind of file in the manifest fails until a check is added for it.
            ADD_FAILURE() << "no check for " << extension;
        }
        ++checked;
    }
    // Without a lower bound, an empty or unreadable manifest would pass with nothing checked.
    EXPECT_GT(checked, 100);
}

TEST_P(ProgramAssetsTest, ResourceManagerLoadsEverySkinPicture)
{
    const std::string program = GetParam();
    const fs::path common = ProgramFolder(program) / "skins" / "Common";
    ASSERT_TRUE(fs::is_directory(common));
    CResourceManager& resources = CResourceManager::Instance();
    // The manager is one shared instance, so whatever earlier tests loaded is released first and
    // the pictures here really come from the generated folder.
    resources.ReleaseAll();
    std::vector<std::string> failures;
    resources.SetFailureHandlers([&failures](const std::string& text) { failures.push_back(text); }, [](int) {});
    // Pictures on the shared palette need it loaded first, as the table does.
    ASSERT_NE(resources.LoadPalette(platform::Utf8ToGbk((common / "pal.quad").string()), 0), nullptr);
    for (const Listed& entry : ReadManifest()) {
        const std::string extension = entry.Extension();
        // rfind with position 0 matches only at the start, which makes it a test for the path
        // prefix.
        if (!entry.programs.count(program) || entry.path.rfind("skins/Common/", 0) != 0 ||
            (extension != ".pps" && extension != ".png"))
            continue;
        SCOPED_TRACE(entry.path);
        const std::string gbkPath = platform::Utf8ToGbk((ProgramFolder(program) / fs::u8path(entry.path)).string());
        const int32_t id = resources.RegisterResource(gbkPath, "", ".imge", true, 0);
        ASSERT_NE(id, 0);
        const PictureInfo* picture = resources.GetPicture(id);
        ASSERT_NE(picture, nullptr);
        int width = 0, height = 0;
        entry.Size(width, height);
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        // A picture with palette indices must have been linked to the palette loaded above.
        if (picture->IsPalettised()) {
            EXPECT_NE(picture->sharedPalette, nullptr);
        }
    }
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(failures.empty()) << failures.front();
    resources.ReleaseAll();
    // Replaces the handler that refers to the local list, which is gone once the test returns.
    resources.SetFailureHandlers([](const std::string&) {}, [](int) {});
}

TEST_P(ProgramAssetsTest, EverySoundLoadsAsASampleOfTheAudioLibrary)
{
    // The dummy driver lets SDL open without sound hardware. It must be set before the library
    // opens, and the last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string program = GetParam();
    CSdlAudioBackend backend;
    ASSERT_TRUE(backend.OpenLibrary());
    ASSERT_TRUE(backend.StartLibrary(44100));
    int loaded = 0;
    for (const Listed& entry : ReadManifest()) {
        const std::string extension = entry.Extension();
        if (!entry.programs.count(program) || (extension != ".wav" && extension != ".mp3"))
            continue;
        SCOPED_TRACE(entry.path);
        // A sample handle of 0 means the file could not be loaded.
        EXPECT_NE(backend.LoadSampleFile((ProgramFolder(program) / fs::u8path(entry.path)).string(), 3, true), 0u);
        ++loaded;
    }
    backend.CloseLibrary();
    EXPECT_GT(loaded, 30);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAssetsTest, ::testing::Values("yorv", "zemb"));

TEST(ProgramAssets, EveryPictureTheLongCardTableLoadsIsGenerated)
{
    // Only the entries for this one program count, because the files are then looked up in its
    // folder.
    std::set<std::string> yorv;
    for (const Listed& entry : ReadManifest())
        if (entry.programs.count("yorv"))
            yorv.insert(entry.path);
    for (const CCardTable::TablePicture& picture : CCardTable::Pictures()) {
        const std::string path = std::string("skins/Common/") + picture.file;
        EXPECT_TRUE(yorv.count(path)) << path << " is not in the manifest";
        EXPECT_TRUE(fs::is_regular_file(ProgramFolder("yorv") / fs::u8path(path))) << path;
    }
}

TEST(ProgramAssets, EveryPictureTheTableTestsUseIsGeneratedForSomeProgram)
{
    // Here the program does not matter: a picture listed for either one is enough.
    std::set<std::string> listed;
    for (const Listed& entry : ReadManifest())
        listed.insert(entry.path);
    for (const card_test::SkinPicture& picture : card_test::TableSkinPictures())
        EXPECT_TRUE(listed.count(std::string("skins/Common/") + picture.file)) << picture.file;
}

// The long-card table in the headless host, started on the generated skin and sounds.
class GeneratedSkinTableTest : public card_test::CCardTableFixture
{
protected:
    // The base class prepares the working folder first, and the generated files then go over it
    // before Launch is called. The skins are removed entirely, so a picture missing from the
    // generated set cannot be covered by one of the fixture's own. Sounds are only overwritten, so
    // the fixture's other sound files stay.
    void SetUp() override
    {
        CCardTableFixture::SetUp();
        const fs::path generated = ProgramFolder("yorv");
        ASSERT_TRUE(fs::is_directory(generated));
        fs::remove_all(folder / "skins");
        fs::copy(generated / "skins", folder / "skins", fs::copy_options::recursive);
        fs::copy(generated / "sound", folder / "sound", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
};

TEST_F(GeneratedSkinTableTest, TableStartsWithEveryResourceLoaded)
{
    Launch(2);
    EXPECT_TRUE(fatalBoxes.empty()) << fatalBoxes.front();
    ASSERT_NE(table->GetCard(0), nullptr);
    // The table has to run for a while before the host can have drawn a frame.
    Run(100);
    EXPECT_GT(host->FramesDrawn(), 0);
    CResourceManager& resources = CResourceManager::Instance();
    for (const char* name : {"长牌", "牌背面", "长牌大", "大牌面左", "长牌左", "长牌右"}) {
        SCOPED_TRACE(name);
        // Pictures are looked up by their GBK names, so the UTF-8 literals are converted first.
        const PictureInfo* picture = resources.GetPictureByName(platform::Utf8ToGbk(name));
        ASSERT_NE(picture, nullptr);
    }
    EXPECT_EQ(resources.GetPictureByName(GBK_TEXT("长牌"))->frameCount, 84);
    EXPECT_EQ(resources.GetPictureByName(GBK_TEXT("长牌"))->width, 32);
    EXPECT_EQ(resources.GetPictureByName(GBK_TEXT("长牌"))->height, 126);
    EXPECT_NE(resources.GetCachedCursor(GBK_TEXT("标准")), nullptr);
}

}  // namespace
