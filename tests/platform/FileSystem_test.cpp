/*
 * Checks how names written with backslashes, any letter case and GBK bytes are resolved to real
 * paths under a program directory, and then the text converters and the replaceable clock. The
 * path tests share a fixture that builds a small folder tree on disk and makes it the program
 * directory; the converter and clock tests need no files.
 */
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives each test its own root holding one folder chain and one file in mixed case, so that a name
// in other case can only be found by comparing against the real entries.
class FileRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep runs that go on at the same time out of each other's
        // folders; remove_all then clears what a broken run with the same name may have left.
        m_root = std::filesystem::temp_directory_path() /
                 ("fsroot-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "Skins" / "Common");
        std::ofstream(m_root / "Skins" / "Common" / "Table.PPS") << "x";
        platform::SetProgramDir(m_root.string());
    }
    void TearDown() override
    {
        // The program directory is changed before the folder is deleted, so that later tests are
        // not left with a path to a root that is gone.
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_root);
    }
    std::filesystem::path m_root;
};

TEST_F(FileRoot, NativePath_MatchesComponentsIgnoringCase)
{
    EXPECT_EQ(platform::NativePath("skins\\common\\table.pps"), (m_root / "Skins/Common/Table.PPS").string());
    EXPECT_TRUE(platform::FileExists("SKINS/COMMON/TABLE.pps"));
    EXPECT_TRUE(platform::DirectoryExists("skins\\Common\\"));
}

TEST_F(FileRoot, NativePath_KeepsMissingTailAsGiven)
{
    EXPECT_EQ(platform::NativePath("skins\\common\\New.jpg"), (m_root / "Skins/Common/New.jpg").string());
    // Here the first component is already missing, so the whole rest is kept as written, with only
    // the separators changed.
    EXPECT_EQ(platform::NativePath("temp\\shot.jpg"), (m_root / "temp/shot.jpg").string());
    EXPECT_FALSE(platform::FileExists("skins\\common\\New.jpg"));
}

// Names as the program writes them, with what each resolves to under the root and what is there.
TEST_F(FileRoot, NativePath_ResolvesEveryKindOfName)
{
    struct Case
    {
        const char* given;
        const char* resolved;  // under the root
        bool file;
        bool folder;
    };
    // The rows cover case, doubled and mixed separators, "." and a drive prefix, which vanish from
    // the result. A ".." stays in the path, yet the names after it are still matched to the real
    // case. A separator at the end is kept, so "Table.PPS\" counts as neither file nor folder.
    // After a missing component the remaining names keep the given case: "skins\missing\table.pps"
    // becomes "Skins/missing/table.pps".
    const Case cases[] = {
        {"Skins\\Common\\Table.PPS", "Skins/Common/Table.PPS", true, false},
        {"skins\\COMMON\\table.pps", "Skins/Common/Table.PPS", true, false},
        {"Skins\\common\\Table.PPS", "Skins/Common/Table.PPS", true, false},
        {"Skins//.\\Common\\\\Table.PPS", "Skins/Common/Table.PPS", true, false},
        {"C:Skins\\Common\\Table.PPS", "Skins/Common/Table.PPS", true, false},
        {"Skins\\Common\\", "Skins/Common/", false, true},
        {"skins\\common\\.", "Skins/Common/", false, true},
        {"skins\\common", "Skins/Common", false, true},
        {"Skins\\Common\\..\\Common\\Table.PPS", "Skins/Common/../Common/Table.PPS", true, false},
        {"skins\\Common\\..\\common\\table.pps", "Skins/Common/../Common/Table.PPS", true, false},
        {"Skins\\Common\\Table.PPS\\", "Skins/Common/Table.PPS/", false, false},
        {"Skins\\Common\\Table.PPS\\x", "Skins/Common/Table.PPS/x", false, false},
        {"skins\\missing\\table.pps", "Skins/missing/table.pps", false, false},
        {"Skins\\Common\\New.jpg", "Skins/Common/New.jpg", false, false},
        {"", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(platform::NativePath(c.given), m_root.string() + "/" + c.resolved);
        EXPECT_EQ(platform::FileExists(c.given), c.file);
        EXPECT_EQ(platform::DirectoryExists(c.given), c.folder);
        // Starts empty for each row, so a value afterwards comes from this call; it must be there
        // exactly when the row names an existing file or folder.
        std::optional<struct stat> info;
        EXPECT_EQ(platform::NativePath(c.given, info), m_root.string() + "/" + c.resolved);
        EXPECT_EQ(info.has_value(), c.file || c.folder);
    }
    // A path that is already absolute must come back unchanged and not be put under the root a
    // second time.
    const std::string absolute = (m_root / "Skins/Common/Table.PPS").string();
    EXPECT_EQ(platform::NativePath(absolute), absolute);
    EXPECT_TRUE(platform::FileExists(absolute));
}

TEST_F(FileRoot, NativePath_ConvertsGbkNames)
{
    // The folder's name on disk is UTF-8 while the caller asks in GBK, so the lookup succeeds only
    // if the name is converted first.
    std::string utf8Name = "皮肤";
    std::filesystem::create_directories(m_root / utf8Name);
    EXPECT_TRUE(platform::DirectoryExists(platform::Utf8ToGbk(utf8Name)));
}

TEST(Gbk, RoundTripsChineseText)
{
    std::string utf8 = "无法连接游戏服务器，请稍后再试。";
    std::string gbk = platform::Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.size(), 32u);  // sixteen double-byte characters
    EXPECT_EQ(platform::GbkToUtf8(gbk), utf8);
    EXPECT_EQ(platform::GbkToUtf8("plain"), "plain");
}

TEST(Gbk, InvalidBytesBecomeQuestionMarks)
{
    // 0xFF cannot begin a GBK character, so it is replaced, and the valid letter before it
    // survives.
    EXPECT_EQ(platform::GbkToUtf8(std::string("a\xFF", 2)), "a?");
}

// The converters are kept open between texts and shared by threads: a text cut inside a
// character leaves nothing behind for the next one, and threads converting at once each get
// their own text back.
TEST(Gbk, EachTextConvertsOnItsOwnAlsoFromManyThreads)
{
    const std::string skinGbk = platform::Utf8ToGbk("皮肤");
    ASSERT_EQ(skinGbk.size(), 4u);
    // The second round makes the first texts follow the last ones of the round before, so a state
    // left over in either converter would show.
    for (int round = 0; round < 2; ++round) {
        // 0xC6 opens a two-byte character whose second byte is missing; the stray byte gives one
        // question mark.
        EXPECT_EQ(platform::GbkToUtf8(std::string("a\xC6", 2)), "a?");
        EXPECT_EQ(platform::GbkToUtf8(skinGbk), "皮肤");
        // These are the first two of the three UTF-8 bytes of a character, and each of them gives
        // its own question mark.
        EXPECT_EQ(platform::Utf8ToGbk(std::string("b\xE7\x9A", 3)), "b??");
        EXPECT_EQ(platform::Utf8ToGbk("皮肤"), skinGbk);
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a text of its own length and last digit, "x皮肤0" for the first and
            // "xx皮肤1" for the second, so output mixed up between threads cannot pass as correct.
            const std::string utf8 = std::string(size_t(t + 1), 'x') + "皮肤" + std::to_string(t);
            for (int i = 0; i < 500; ++i)
                if (platform::GbkToUtf8(platform::Utf8ToGbk(utf8)) != utf8)
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    // The threads only count mismatches; the check is made once, after the joins, when the count
    // is final.
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Clock, FakeClockDrivesTicksAndDate)
{
    // Declared before the ScopedClock, so it is destroyed after it and is still alive while it is
    // installed.
    platform::FakeClock fake(500);
    platform::ScopedClock scoped(fake);
    platform::LocalTime start{2026, 3, 7, 23, 59, 59, 500, 0};
    fake.SetLocalTime(start);
    // 23:59:59.500 plus 600 ms is 00:00:00.100 on the next day, so the step carries through
    // seconds, minutes, hours and the date. The tick count moves by the same step, 500 + 600 =
    // 1100.
    fake.Advance(600);
    EXPECT_EQ(platform::TickCount(), 1100u);
    platform::LocalTime now = platform::LocalNow();
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.month, 3);
    EXPECT_EQ(now.day, 8);
    EXPECT_EQ(now.hour, 0);
    EXPECT_EQ(now.second, 0);
    EXPECT_EQ(now.millisecond, 100);
    EXPECT_EQ(now.dayOfWeek, 0);  // 8 March 2026 is a Sunday
}

TEST(Clock, TickCountWrapsLikeTheOriginal)
{
    platform::FakeClock fake(0xFFFFFFF0u);
    platform::ScopedClock scoped(fake);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the 32-bit counter keeps 0x10. Code that compares
    // ticks has to use unsigned differences to get across this point.
    fake.Advance(0x20);
    EXPECT_EQ(platform::TickCount(), 0x10u);
}

}  // namespace
