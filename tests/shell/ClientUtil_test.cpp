// Machine id and lobby path from mqfo.ini, wealth titles, fields, colours, tiles and sounds.
#include "shell/ClientUtil.h"

#include "engine/resource/ResourceManager.h"
#include "engine/sound/AudioBackendFake.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Checks the client's small helper functions: machine id and lobby path read from an ini file,
// then titles, field splitting, colours, tiling, number text and resource sounds. The fixture
// gives each ini test a program folder of its own and clears the environment variable that can
// redirect the lookup, and it undoes both afterwards because they are process-wide. Adapters
// stands in for the reader of network addresses, so ids do not depend on the machine. The sound
// test likewise installs a recording backend and a resource source globally and must take them out
// again.
class SystemIniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() /
                 ("clientutil-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "system");
        ::unsetenv("MQFO_DIR");
        platform::SetProgramDir(m_root.string());
    }
    void TearDown() override
    {
        ::unsetenv("MQFO_DIR");
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_root);
    }
    // Replaces the whole file. Binary mode keeps "\r\n" as written, and the temporary stream
    // closes the file before the helper returns. An empty folder means the program folder itself.
    void WriteIni(const std::string& bytes, const std::string& folder = "")
    {
        std::ofstream(m_root / folder / "mqfo.ini", std::ios::binary) << bytes;
    }
    std::string ReadIni()
    {
        std::ifstream in(m_root / "mqfo.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_root;
};

// The returned reader packs the addresses one after another, so a second six-byte address starts
// at offset 6, and it returns their count. The buffer size is not checked, so the caller must
// offer enough room. An empty list gives 0.
EthernetAddressReader Adapters(std::vector<std::vector<uint8_t>> list)
{
    return [list](std::span<uint8_t> destination) {
        size_t used = 0;
        for (const auto& address : list) {
            std::memcpy(destination.data() + used, address.data(), address.size());
            used += address.size();
        }
        return int(list.size());
    };
}

TEST_F(SystemIniTest, MachineId_OneAdapterGivesItsDigitsThenZerosAndWritesNothing)
{
    WriteIni("[SYSTEM]\r\nUniqueID=fromini\r\n");
    const std::string id = GetMachineId(Adapters({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}));
    // Six bytes make 12 hex digits, and 19 zeros fill up to 31. The UniqueID in the ini is ignored
    // while an adapter exists.
    EXPECT_EQ(id, "001122334455" + std::string(19, '0'));
    EXPECT_EQ(ReadIni(), "[SYSTEM]\r\nUniqueID=fromini\r\n");
}

TEST_F(SystemIniTest, MachineId_TwoAdaptersFillThirtyOneDigits)
{
    const std::string id =
        GetMachineId(Adapters({{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}}));
    // Two addresses give 24 lower-case digits, leaving 7 zeros.
    EXPECT_EQ(id, "aabbccddeeff010203040506" + std::string(7, '0'));
}

TEST_F(SystemIniTest, MachineId_WithoutAdaptersReadsUniqueIdCutTo31AndTrimmed)
{
    WriteIni("[SYSTEM]\nUniqueID=  " + std::string(40, 'k') + "\n");
    // The two leading spaces do not count towards the 31; if they did, 29 letters would remain.
    EXPECT_EQ(GetMachineId(Adapters({})), std::string(31, 'k'));
    // Section and key are found whatever their case, and spaces inside the quotes are trimmed too.
    WriteIni("[system]\nuniqueid=\"  abc \"\n");
    // A reader that fails with -1 leads to the ini just as one that finds no adapter does.
    const EthernetAddressReader unreadable = [](std::span<uint8_t>) { return -1; };
    EXPECT_EQ(GetMachineId(unreadable), "abc");
}

TEST_F(SystemIniTest, MachineId_WithoutAdaptersAndIdMakesOneAndKeepsIt)
{
    // An id made of spaces counts as missing, so a new one is made.
    WriteIni("[SYSTEM]\r\nUniqueID=\"   \"\r\nExePath=C:\\lobby.exe\r\n");
    const std::string id = GetMachineId(Adapters({}));
    ASSERT_EQ(id.size(), 30u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The new id replaces the old value in place; the other key and the line ends stay byte for
    // byte.
    EXPECT_EQ(ReadIni(), "[SYSTEM]\r\nUniqueID=" + id + "\r\nExePath=C:\\lobby.exe\r\n");
    // The second call must find the stored id, or the machine would get a new one at each start.
    EXPECT_EQ(GetMachineId(Adapters({})), id);
}

TEST_F(SystemIniTest, SystemIni_LiesWhereTheEnvironmentSays)
{
    WriteIni("[SYSTEM]\nExePath=/opt/lobby/Lobrenta\n", "system");
    // The ini lies in the system subfolder, so the program folder has none and the path is empty.
    // Once MQFO_DIR names that subfolder the same call finds it, so the location is looked up
    // anew.
    EXPECT_EQ(GetLobbyExePath(), "");
    ::setenv("MQFO_DIR", (m_root / "system").c_str(), 1);
    EXPECT_EQ(GetLobbyExePath(), "/opt/lobby/Lobrenta");
    EXPECT_EQ(platform::NativePath(GetSystemIniPath()), (m_root / "system" / "mqfo.ini").string());
}

TEST_F(SystemIniTest, LobbyExePath_IsCutTo259Characters)
{
    WriteIni("[SYSTEM]\nExePath=" + std::string(300, 'p') + "\n");
    EXPECT_EQ(GetLobbyExePath(), std::string(259, 'p'));
}

TEST(ClientUtil, WealthTitle_FollowsTheLadder)
{
    // The bounds tested are 100 times a power of two, for example 1600 = 100 * 16 and 26214400 =
    // 100 * 262144. Pairs such as 199 and 200 check both sides of a step, and any debt down to
    // INT32_MIN has one title.
    const struct
    {
        int32_t silver;
        const char* title;
    } cases[] = {{-1, "负债"},         {0, "待业"},          {99, "待业"},          {100, "临时工"},
                 {199, "临时工"},      {200, "合同工"},      {1600, "主管"},        {12799, "经理"},
                 {12800, "副总经理"},  {819200, "董事长"},   {13107200, "超级大富豪"}, {26214399, "超级大富豪"},
                 {26214400, "世界首富"}, {INT32_MAX, "世界首富"}, {INT32_MIN, "负债"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetWealthTitle(c.silver), platform::Utf8ToGbk(c.title)) << c.silver;
}

TEST(ClientUtil, SplitFields_CountsFieldsAndGivesTheRest)
{
    std::vector<std::string_view> fields;
    std::string_view rest;
    // With a limit of 2, splitting stops after "b", and what follows the next separator is handed
    // back unsplit.
    EXPECT_EQ(SplitFields("a|b|c", fields, 2, &rest), 2);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(rest, "c");

    EXPECT_EQ(SplitFields("a|b", fields, 2, &rest), 2);
    // A null rest means that the text ended with the last field, while an empty but non-null rest
    // means that a separator still followed. Comparing with "" cannot tell them apart, hence the
    // checks on data().
    EXPECT_EQ(rest.data(), nullptr);
    EXPECT_EQ(SplitFields("a|b|", fields, 2, &rest), 2);
    ASSERT_NE(rest.data(), nullptr);
    EXPECT_EQ(rest, "");
    EXPECT_EQ(SplitFields("a||", fields, 30, &rest), 3);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "", ""}));
    // An empty string is one empty field, but a null view has none.
    EXPECT_EQ(SplitFields("", fields, 30), 1);
    EXPECT_EQ(SplitFields(std::string_view(), fields, 30), 0);
    EXPECT_EQ(SplitFields("a|b", fields, 0), 0);
}

TEST(ClientUtil, TrimSpaces_RemovesOnlySpacesAtTheEnds)
{
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    // Tabs are not spaces here and stay.
    EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
    EXPECT_EQ(TrimSpaces("    "), "");
    std::string text = " x ";
    TrimSpacesInPlace(text);
    EXPECT_EQ(text, "x");
}

TEST(ClientUtil, ParseColor_ReadsRedGreenBlue)
{
    EXPECT_EQ(ParseColor("255 0 128", 7), 255u + 128u * 65536u);
    EXPECT_EQ(ParseColor("", 0x123456), 0x123456u);
    EXPECT_EQ(ParseColor("46 70 26", 0), 46u + 70u * 256u + 26u * 65536u);
    EXPECT_EQ(ParseColor(" 1  2   3 ", 0), 1u + 2u * 256u + 3u * 65536u);
    // Numbers are cut to their low byte: 256 becomes 0, 257 becomes 1 and -1 becomes 255.
    EXPECT_EQ(ParseColor("256 257 -1", 0), 0u + 1u * 256u + 255u * 65536u);
    EXPECT_EQ(ParseColor("9", 0), 9u);
    // The fallback serves empty text alone; words that are not numbers count as 0, as do missing
    // numbers.
    EXPECT_EQ(ParseColor("red green", 5), 0u);
}

TEST(ClientUtil, ComputeTiles_AlignsTilesToTheBitmapGrid)
{
    // A 10 x 10 bitmap over (5, 15)-(22, 30): columns at 0, 10, 20 and rows at 10, 20.
    const std::vector<TilePiece> pieces = ComputeTiles(5, 15, 22, 30, 10, 10);
    // Three columns (5-10, 10-20, 20-22) times two rows (15-20, 20-30), listed row by row, so
    // index 2 ends the first row and index 5 the second.
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0].destX, 5);
    EXPECT_EQ(pieces[0].destY, 15);
    EXPECT_EQ(pieces[0].sourceX, 5);
    EXPECT_EQ(pieces[0].sourceY, 5);
    EXPECT_EQ(pieces[0].width, 5);
    EXPECT_EQ(pieces[0].height, 5);
    EXPECT_EQ(pieces[2].destX, 20);
    EXPECT_EQ(pieces[2].width, 2);
    EXPECT_EQ(pieces[5].destY, 20);
    EXPECT_EQ(pieces[5].height, 10);
    int area = 0;
    for (const TilePiece& piece : pieces)
        area += piece.width * piece.height;
    // The pieces together have exactly the area of the rectangle, 17 * 15 = 255.
    EXPECT_EQ(area, 17 * 15);

    // In C++ -3 % 4 is -3, so left of zero the tile start must be rounded down rather than towards
    // zero.
    const std::vector<TilePiece> negative = ComputeTiles(-3, -3, 2, 2, 4, 4);
    ASSERT_FALSE(negative.empty());
    EXPECT_EQ(negative[0].sourceX, 1);  // -3 lies 1 into the tile that starts at -4
    EXPECT_TRUE(ComputeTiles(0, 0, 10, 10, 0, 10).empty());
    EXPECT_TRUE(ComputeTiles(10, 0, 10, 10, 4, 4).empty());
}

TEST(ClientUtil, IntToString_FormatsDecimal)
{
    EXPECT_EQ(IntToString(-42), "-42");
    // This value has no positive counterpart in 32 bits, so a plain change of sign would overflow.
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
}

TEST(ClientUtil, PlayResourceSound_WaitsForAPlayingSoundUnlessTheFlagsCutItShort)
{
    auto backend = std::make_unique<CRecordingAudioBackend>();
    // Ownership moves into SetAudioBackend on the next line, so this pointer is kept for looking
    // at the records and is not used once the backend is taken out.
    CRecordingAudioBackend* audio = backend.get();
    SetAudioBackend(std::move(backend));
    CResourceManager::Instance().SetProgramResourceSource(
        [](int number, std::string_view type) -> std::optional<std::string> {
            if (number == 29014 && type == "sound")
                return std::string(44, 'w');
            return std::nullopt;
        });
    EXPECT_TRUE(PlayResourceSound(29014));
    EXPECT_EQ(audio->systemSounds, std::vector<std::string>{"memory:44"});
    // While a sound plays, the plain call waits its turn (and is dropped), as does one with
    // the no-stop flag; flags without it cut the playing sound short.
    audio->systemSoundBusy = true;
    EXPECT_FALSE(PlayResourceSound(29014));
    EXPECT_FALSE(PlayResourceSoundFlags(29014, kSoundAsync | kSoundNoStop));
    // The source has nothing under 29015, so there is no sound to start.
    EXPECT_FALSE(PlayResourceSound(29015));
    EXPECT_TRUE(PlayResourceSoundFlags(29014, kSoundAsync | kSoundMemory));
    // The refused calls left no entry; the two that returned true did.
    EXPECT_EQ(audio->systemSounds, (std::vector<std::string>{"memory:44", "memory:44"}));
    CResourceManager::Instance().SetProgramResourceSource(nullptr);
    SetAudioBackend(nullptr);
}

}  // namespace
