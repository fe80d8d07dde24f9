/*
 * Checks the helper functions one by one through their return values and the buffers they fill,
 * with extra cases for full, empty, null or refused input. Where a result would depend on the
 * machine, the test puts a fixed adapter list, a failing random source or a temporary program
 * folder in its place. Those replacements are global state, so they are undone when the test ends
 * and later tests see the real platform again.
 */
#include "comm/ZrlUtil.h"

#include "platform/FileSystem.h"
#include "platform/NetworkAdapters.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

TEST(ZrlUtil, OsFlags_ModernSystemIsAtLeast16)
{
    uint32_t flags = 0;
    EXPECT_TRUE(GetOsVersionFlags(flags));
    EXPECT_GE(flags, 16u);
}

// A text that already holds something is refused and left as it was, so an id made earlier can't
// be overwritten by a second call.
TEST(ZrlUtil, MakeRandomHexId_Only_OnEmptyText)
{
    std::string kept = "abc";
    EXPECT_FALSE(MakeRandomHexId(kept));
    EXPECT_EQ(kept, "abc");
    std::string id;
    EXPECT_TRUE(MakeRandomHexId(id));
    ASSERT_EQ(id.size(), 30u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ZrlUtil, MakeRandomHexId_WithoutSystemRandomness_StillGives30Digits)
{
    platform::FakeRandom failing;
    failing.SetFailing(true);
    platform::ScopedRandomSource scoped(failing);
    std::string id;
    EXPECT_TRUE(MakeRandomHexId(id));
    EXPECT_EQ(id.size(), 30u);
    // Shows that the failing source was really in force, so the id above was made without it.
    EXPECT_FALSE(GetRandomBytes(&id[0], 4));
}

TEST(ZrlUtil, AppendHexBytes_LowercaseTwoDigits)
{
    std::string text = "x";
    // 0x00 and 0x0A show that a leading zero is kept, and the "x" that the digits are added behind
    // existing text.
    const uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x5C};
    AppendHexBytes(bytes, sizeof bytes, text);
    EXPECT_EQ(text, "x000aff5c");
}

class EthernetMacs : public ::testing::Test
{
protected:
    // The source is a lambda set for the whole process; without this reset it would answer later
    // tests too.
    void TearDown() override { platform::SetNetworkAdapterSource(nullptr); }
};

TEST_F(EthernetMacs, CopiesEthernetOnly_InNameOrder)
{
    // Only the two entries of type 1 count. eth1 is listed first, yet eth0's bytes must come out
    // first.
    platform::SetNetworkAdapterSource([](std::vector<platform::NetworkAdapter>& list) {
        list.push_back({"eth1", 1, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}});
        list.push_back({"lo", 772, {0, 0, 0, 0, 0, 0}});
        list.push_back({"eth0", 1, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}});
        list.push_back({"ppp0", 512, {}});
        return true;
    });
    std::array<uint8_t, 128> macs{};
    EXPECT_EQ(GetEthernetMacs(macs), 2);
    std::string hex;
    AppendHexBytes(macs.data(), 12, hex);
    EXPECT_EQ(hex, "0011223344550a0b0c0d0e0f");
    EXPECT_EQ(macs[12], 0);
}

TEST_F(EthernetMacs, AddressesThatDoNotFit_AreNotCopied)
{
    platform::SetNetworkAdapterSource([](std::vector<platform::NetworkAdapter>& list) {
        // The 25 addresses need 150 bytes, more than the 128 there are. Their bytes are never
        // zero, so a partly copied 22nd address would show at index 126.
        for (int i = 0; i < 25; ++i)
            list.push_back({"eth" + std::string(1, char('a' + i)), 1, std::vector<uint8_t>(6, uint8_t(i + 1))});
        return true;
    });
    std::array<uint8_t, 128> macs{};
    EXPECT_EQ(GetEthernetMacs(macs), 21);  // 21 * 6 = 126 bytes; the 22nd would pass the end
    EXPECT_EQ(macs[126], 0);
}

TEST_F(EthernetMacs, UnreadableList_GivesMinusOne)
{
    platform::SetNetworkAdapterSource([](std::vector<platform::NetworkAdapter>&) { return false; });
    std::array<uint8_t, 128> macs{};
    EXPECT_EQ(GetEthernetMacs(macs), -1);
}

TEST(ZrlUtil, FillMinusOne_SetsCountElements)
{
    int32_t values[4] = {1, 2, 3, 4};
    FillMinusOne(values, 3);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], 4);
    // A negative count and a null array must simply return; these calls have no expectation of
    // their own.
    FillMinusOne(values, -2);
    FillMinusOne(nullptr, 3);
}

TEST(ZrlUtil, CopyString_Rules)
{
    char out[8];
    // The 'z' filling reveals whether a terminator was written and where copying stopped.
    std::memset(out, 'z', sizeof out);
    CopyString(out, "abc", -1);
    EXPECT_STREQ(out, "abc");
    std::memset(out, 'z', sizeof out);
    CopyString(out, "abcdef", 3);
    EXPECT_EQ(std::string(out, 4), "abcz");  // no terminator added when the text is longer
    std::memset(out, 'z', sizeof out);
    // The text is shorter than the limit of 5, so here the terminator is written.
    CopyString(out, "ab", 5);
    EXPECT_STREQ(out, "ab");
    CopyString(nullptr, "ab", -1);
    CopyString(out, nullptr, -1);
}

struct PathCase
{
    const char* path;
    int parts;
    const char* expected;
};

TEST(ZrlUtil, GetPathParts_Splits)
{
    const PathCase cases[] = {
        {"C:\\games\\card\\yorv.exe", PATH_DRIVE | PATH_DIRECTORY, "C:\\games\\card\\"},
        {"C:\\games\\card\\yorv.exe", PATH_NAME, "yorv"},
        {"C:\\games\\card\\yorv.exe", PATH_EXTENSION, ".exe"},
        {"C:\\games\\card\\yorv.exe", PATH_NAME | PATH_EXTENSION, "yorv.exe"},
        {"dir.x/name", PATH_EXTENSION, ""},
        {"dir.x/name", PATH_DIRECTORY, "dir.x/"},
        {"file.tar.gz", PATH_NAME, "file.tar"},
        {"", 15, ""},
        // A double-byte character whose second byte is 0x5C (or 0x2E) is no separator.
        {"skins\\\xD5\x5C" "a.pps", PATH_DIRECTORY, "skins\\"},
        {"skins\\\xD5\x5C" "a.pps", PATH_NAME, "\xD5\x5C" "a"},
        {"\xC4\x2E" "b", PATH_EXTENSION, ""},
    };
    for (const PathCase& c : cases) {
        // The old content must go even when the wanted part is empty, as for the extension of
        // "dir.x/name", whose only dot belongs to the directory.
        std::string out = "junk";
        EXPECT_TRUE(GetPathParts(c.path, c.parts, out)) << c.path;
        EXPECT_EQ(out, c.expected) << c.path << " parts " << c.parts;
    }
    std::string out;
    // The longest accepted path has 259 characters.
    EXPECT_FALSE(GetPathParts(std::string(260, 'a'), 15, out));
    EXPECT_TRUE(GetPathParts(std::string(259, 'a'), 15, out));
}

TEST(ZrlUtil, PathExists_FileOrDirectory)
{
    char pattern[] = "/tmp/zrlutil_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    platform::SetProgramDir(dir);
    std::filesystem::create_directory(dir + "/Skins");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // checks.
    std::ofstream(dir + "/Skins/skin.ini") << "x";
    // The relative path is looked up under the program folder, with backslashes as separators and
    // letter case ignored. The second argument chooses what counts: 0 a file, 1 a directory.
    EXPECT_TRUE(PathExists("skins\\SKIN.ini", 0));
    EXPECT_FALSE(PathExists("skins\\SKIN.ini", 1));
    EXPECT_TRUE(PathExists("skins", 1));
    EXPECT_FALSE(PathExists("skins", 0));
    EXPECT_FALSE(PathExists("missing", 0));
    std::string module = GetModuleDirectory();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(module.back(), '/');
    platform::SetProgramDir("");
    std::filesystem::remove_all(dir);
}

}  // namespace
