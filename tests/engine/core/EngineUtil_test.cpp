// Engine utilities: log lines, paths, text helpers, hashes, arrays, chance, pool, clock, geometry.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLock.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/EnginePath.h"
#include "engine/core/EngineText.h"
#include "engine/core/EngineUtil.h"
#include "engine/core/Geometry.h"
#include "engine/core/MemPool.h"
#include "engine/core/StringHash.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Points the program folder at a new temporary one, so that logs and files found through
// MakeExePath stay inside it and each test starts with an empty folder.
class EngineFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/engine_util_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        platform::SetProgramDir(m_dir);
    }
    void TearDown() override
    {
        // The program folder is a global setting; without the reset, later tests would point at a
        // deleted folder.
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_dir);
    }
    std::string Slurp(const std::string& name)
    {
        // Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives
        // an empty string.
        std::ifstream in(m_dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_dir;
};

platform::LocalTime Day(int year, int month, int day, int hour, int minute, int second)
{
    platform::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

}  // namespace

TEST_F(EngineFolder, WriteLog_AppendsDatedLinesToTheDailyFileInTextModeShape)
{
    platform::FakeClock clock;
    // Declared after the clock it installs, so it is destroyed first and the clock outlives its
    // use.
    platform::ScopedClock scoped(clock);
    clock.SetLocalTime(Day(2026, 3, 7, 9, 5, 4));
    WriteLog("first %d", 1);
    WriteLog("second");
    // The line ends in \r\n, and text mode turns the \n into another \r\n; that is where the
    // doubled \r comes from.
    EXPECT_EQ(Slurp("Game20260307.log"), "2026/03/07     09:05:04      first 1\r\r\n"
                                         "2026/03/07     09:05:04      second\r\r\n");
    // The file name follows the clock's date at each call, so passing midnight is enough to start
    // a new file.
    clock.SetLocalTime(Day(2026, 3, 8, 0, 0, 1));
    WriteLog("next day");
    EXPECT_EQ(Slurp("Game20260308.log"), "2026/03/08     00:00:01      next day\r\r\n");
}

TEST_F(EngineFolder, WriteLog_CutsTheMessageAt1023Bytes)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    clock.SetLocalTime(Day(2026, 1, 2, 3, 4, 5));
    WriteLog("%s", std::string(3000, 'x').c_str());
    std::string text = Slurp("Game20260102.log");
    // 29 is the prefix: 10 for the date, 5 spaces, 8 for the time, 6 spaces. The last 3 are
    // \r\r\n, which the cut does not remove.
    EXPECT_EQ(text.size(), 29 + 1023 + 3);
}

TEST_F(EngineFolder, ReadWholeFile_ReadsBytesAndLogsAMissingFile)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    clock.SetLocalTime(Day(2026, 5, 6, 7, 8, 9));
    std::filesystem::create_directories(m_dir + "/sub");
    // The length is given because the data holds a zero byte. The temporary stream closes at the
    // end of the statement, so the bytes are on disk before the read.
    std::ofstream(m_dir + "/sub/data.bin", std::ios::binary).write("a\0b\r\n", 5);
    auto data = ReadWholeFile(MakeExePath("sub/data.bin"));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, std::string("a\0b\r\n", 5));
    EXPECT_EQ(data->c_str()[5], 0);
    EXPECT_FALSE(ReadWholeFile("").has_value());
    EXPECT_FALSE(ReadWholeFile(MakeExePath("missing.bin")).has_value());
    // The path is logged as opened, with '/' turned into '\'.
    std::string logged = MakeExePath("missing.bin");
    // A plain byte loop is enough here: GBK trail bytes start at 0x40, so '/' (0x2F) cannot be
    // half of a character.
    for (char& c : logged)
        if (c == '/')
            c = '\\';
    std::string log = Slurp("Game20260506.log");
    EXPECT_NE(log.find(GBK_TEXT("文件") + logged + GBK_TEXT(" 打开失败!")), std::string::npos);
}

TEST_F(EngineFolder, ReadWholeFile_KeepsGbkNamesWhoseTrailByteIsABackslash)
{
    // "診" is D4 5C in GBK: the 0x5C is part of the character, not a folder separator.
    std::filesystem::create_directories(m_dir + "/診");
    std::ofstream(m_dir + "/診/診.txt", std::ios::binary) << "ok";
    // Three backslash bytes, but only the middle one separates: folder D4 5C, separator, file D4
    // 5C. The file was created under the name as spelled in this source, so it is found only if
    // the GBK bytes are converted for the file system.
    const std::string gbkName = "\xD4\x5C\\\xD4\x5C.txt";
    auto data = ReadWholeFile(MakeExePath(gbkName));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, "ok");
    EXPECT_EQ(GetFileTitle(gbkName), "\xD4\x5C");
}

TEST_F(EngineFolder, FileExistsInExeDir_FindsFilesOnly_WhenPresent)
{
    std::ofstream(m_dir + "/bass.dll") << "x";
    EXPECT_TRUE(FileExistsInExeDir("bass.dll"));
    EXPECT_FALSE(FileExistsInExeDir("other.dll"));
    // An empty name is refused even though the folder it would lead to exists.
    EXPECT_FALSE(FileExistsInExeDir(""));
}

TEST(EnginePath, FileExtAndTitle_KeepGbkTrailBytesThatLookLikeBackslashes)
{
    // The extension keeps its dot and starts at the last dot of the last path part: the dot in
    // folder b.c does not count, and x.tar.gz loses only .gz.
    struct Case
    {
        std::string path, ext, title;
    } cases[] = {
        {"skins\\Common\\card01.pps", ".pps", "card01"},
        {"a/b.c/name", "", "name"},
        {"dir\\x.tar.gz", ".gz", "x.tar"},
        {"noext", "", "noext"},
        {"\x81\x5C.png", ".png", "\x81\x5C"},                // 0x5C is the trail byte, not a separator
        {"d\\\x81\x5C\x81\x5C.jpg", ".jpg", "\x81\x5C\x81\x5C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(GetFileTitle(c.path), c.title) << c.path;
    }
}

TEST(EngineText, LowercaseAscii_LeavesGbkCharactersWhole)
{
    // 0x41 is the letter A in ASCII but here the second byte of a GBK character; lowering it would
    // turn the character into another one.
    std::string text = "ABC\x81\x41Z";
    LowercaseAscii(text);
    EXPECT_EQ(text, "abc\x81\x41z");
    char buffer[] = "X\xC5";  // a lead byte at the end stops the walk
    LowercaseAscii(buffer);
    EXPECT_STREQ(buffer, "x\xC5");
}

TEST(EngineText, ParseInt_ReadsLeadingDecimalLikeTheCLibrary)
{
    // Blanks and one sign may come first, and reading stops at the first other character. No
    // digits give 0, and values out of range are clamped to the int limits. The smallest int is
    // written as a subtraction because 2147483648 does not fit an int.
    struct Case
    {
        const char* text;
        int value;
    } cases[] = {{"  42px", 42}, {"-7", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(EngineText, StripQuotes_TakesTheTextBetweenFirstAndLastQuote)
{
    // Two quotes are needed: with a single one the text stays as it is. Text outside the outer
    // pair is dropped, quotes inside it are kept.
    EXPECT_EQ(StripQuotes("\"simsun\""), "simsun");
    EXPECT_EQ(StripQuotes("a\"b"), "a\"b");
    EXPECT_EQ(StripQuotes("x\"a\"b\"y"), "a\"b");
    EXPECT_EQ(StripQuotes("plain"), "plain");
}

TEST(EngineText, SplitList_TrailingCommaAddsNothingDoubleCommaAddsEmptyPiece)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {{"1,2,3", {"1", "2", "3"}}, {"1,2,3,", {"1", "2", "3"}}, {"1,,2", {"1", "", "2"}}, {"", {}}};
    for (const Case& c : cases) {
        // The list starts with one entry to show that SplitList appends and returns the size of
        // the whole list, not the number of new pieces. Empty text therefore returns 1.
        std::vector<std::string> list{"kept"};
        EXPECT_EQ(SplitList(c.text, list), int(c.pieces.size()) + 1) << c.text;
        list.erase(list.begin());
        EXPECT_EQ(list, c.pieces) << c.text;
    }
}

TEST(StringHash, KnownValues)
{
    // BKDR multiplies by 31 here: "abc" is 97 * 961 + 98 * 31 + 99 = 96354. The GBK literal is
    // split before the a because a is a hex digit and would join the escape. Empty text leaves JS
    // at its start value with the top bit masked off.
    struct Case
    {
        std::string text;
        uint32_t rs, js, bkdr;
    } cases[] = {
        {".imge", 0x53485754, 0x3d84aff5, 0x2b99a30},
        {".pps", 0x602174b1, 0x437099e3, 0x169b85},
        {"abc", 0x31012aac, 0x1a9b17a1, 96354},
        {"card01.imge", 0x689af249, 0x1698c542, 0x361fbf},
        // GBK bytes: RS and JS add them as negative numbers, BKDR as 128..255.
        {"\xC5\xC6" "a", 0x7ac3256a, 0x1a9d8d3a, 0x2fbe0},
        {"", 0, 1315423911u & 0x7FFFFFFF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashRS(c.text), c.rs) << c.text;
        EXPECT_EQ(HashJS(c.text), c.js) << c.text;
        EXPECT_EQ(HashBKDR(c.text), c.bkdr) << c.text;
    }
    // Hashing stops at the first zero byte, even when the view is longer.
    EXPECT_EQ(HashRS(std::string_view("abc\0def", 7)), HashRS("abc"));
}

TEST(EngineUtil, GrowArray_DoublesOrAddsAndKeepsElements)
{
    // Capacity counts elements, here of 4 bytes: 8 bytes are 2 elements. An amount of 0 doubles, 2
    // to 4; an amount of 5 adds, 4 to 9. Byte 35 is the last of 9 * 4 = 36, so new room is zeroed
    // to its end.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8});
    int capacity = 2;
    ASSERT_TRUE(GrowArray(buffer, 4, capacity, 0));
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(buffer[7], 8);
    EXPECT_EQ(buffer[8], 0);
    ASSERT_TRUE(GrowArray(buffer, 4, capacity, 5));
    EXPECT_EQ(capacity, 9);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[35], 0);
    // Doubling zero succeeds but stays zero, so a caller that starts empty has to pass an amount.
    int empty = 0;
    std::unique_ptr<uint8_t[]> none;
    EXPECT_TRUE(GrowArray(none, 4, empty, 0));
    EXPECT_EQ(empty, 0);
    // Twice 0x40000000 no longer fits an int: the call fails and leaves the capacity as it was.
    int huge = 0x40000000;
    EXPECT_FALSE(GrowArray(buffer, 4, huge, 0));
    EXPECT_EQ(huge, 0x40000000);
}

namespace {
int g_lastSeed = 0;
// Returns the same number each time and records its seed, so both the answer and the seed can be
// checked.
int FixedDraw(uint32_t seed)
{
    g_lastSeed = int(seed);
    return 17;
}
}  // namespace

TEST(EngineUtil, RandomChance_EdgesAndSeedFromTickCount)
{
    platform::FakeClock clock(5000);
    platform::ScopedClock scoped(clock);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(RandomChance(10, 9), 0);
        EXPECT_EQ(RandomChance(10, 0), 1);
        // A range of zero answers 0 instead of dividing by it.
        EXPECT_EQ(RandomChance(0, 0), 0);
    }
    SetRandomDraw(FixedDraw);
    EXPECT_EQ(RandomChance(10, 7), 1);  // 17 mod 10 = 7
    EXPECT_EQ(RandomChance(10, 8), 0);
    EXPECT_EQ(g_lastSeed, 5000);
    // The draw function is global; null brings the built-in one back for the lines below and for
    // later tests.
    SetRandomDraw(nullptr);
    int first = RandomChance(100, 50);
    EXPECT_EQ(RandomChance(100, 50), first);  // same millisecond, same answer
}

TEST(MemPool, InitMakesOneZeroedBlockWithOneFreeChunk)
{
    CMemPool pool;
    ASSERT_TRUE(pool.Init(24, 10));
    // 320 is 10 * (24 + 8). The free chunk's size sits low byte first at the start of the area:
    // 0x38 + 0x01 * 256 = 312, which is 8 less than the area.
    EXPECT_EQ(pool.BlockSize(), 320);
    MemBlock* block = pool.FirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->areaSize, 320);
    EXPECT_EQ(block->area[0] | (block->area[1] << 8), 312);
    EXPECT_EQ(block->area[4], 0);
    EXPECT_EQ(block->next, nullptr);
    // NewBlock only makes the block; AppendBlock links it behind the last one.
    pool.AppendBlock(pool.NewBlock(64));
    ASSERT_NE(block->next, nullptr);
    EXPECT_EQ(block->next->areaSize, 64);
    pool.FreeAll();
    EXPECT_EQ(pool.FirstBlock(), nullptr);
    // Size times count would overflow an int, so Init refuses.
    EXPECT_FALSE(pool.Init(0x7FFFFFFF, 2));
}

TEST(EngineClock, ReadsTickCountAndRemembersIt)
{
    platform::FakeClock clock(1234);
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(GetTimerMode(), 1);
    EXPECT_EQ(GetEngineTimeMs(), 1234u);
    clock.Advance(10);
    // Gives the value of the last GetEngineTimeMs call and does not read the clock, so the advance
    // does not show yet.
    EXPECT_EQ(GetLastTime(), 1234u);
    EXPECT_EQ(GetEngineTimeMs(), 1244u);
    EXPECT_EQ(GetLastTime(), 1244u);
}

TEST(Geometry, RotatePoint_QuarterTurnsAndZero)
{
    // The point lies 10 to the right of the centre. With y growing downward, direction 1 takes it
    // up to y 40 and direction 0 down to y 60.
    EXPECT_EQ(RotatePoint({110, 50}, 100, 50, 90, 1), (EnginePoint{100, 40}));
    EXPECT_EQ(RotatePoint({110, 50}, 100, 50, 90, 0), (EnginePoint{100, 60}));
    EXPECT_EQ(RotatePoint({3, 4}, 0, 0, 0, 1), (EnginePoint{3, 4}));
    EXPECT_EQ(RotatePointD(110, 50, 100, 50, 90, 1), (EnginePointD{100, 40}));
    EXPECT_EQ(RotatePoint({110, 50}, 100, 50, 180, 1), (EnginePoint{90, 50}));
}

TEST(Geometry, SegmentIntersect_CrossTouchAndParallel)
{
    double out[2] = {};
    // 1 is a crossing inside both segments, 2 a meeting at their ends, 0 no common point, also for
    // separate pieces of one line. The point is written only for a caller that passes an array;
    // null is accepted.
    EXPECT_EQ(SegmentIntersect(0, 0, 10, 10, 0, 10, 10, 0, out), 1);
    EXPECT_DOUBLE_EQ(out[0], 5);
    EXPECT_DOUBLE_EQ(out[1], 5);
    EXPECT_EQ(SegmentIntersect(0, 0, 10, 0, 10, 0, 10, 10, nullptr), 2);
    EXPECT_EQ(SegmentIntersect(0, 0, 10, 0, 0, 5, 10, 5, nullptr), 0);
    EXPECT_EQ(SegmentIntersect(0, 0, 10, 0, 20, 0, 30, 0, nullptr), 0);
}

TEST(EngineLock, NestsAndReleasesOnDestruction)
{
    // Held by pointer so that the test can destroy it at a chosen moment. Locks are counted: two
    // Lock calls need two Unlock calls.
    auto lock = std::make_unique<CEngineLock>();
    lock->Lock();
    lock->Lock();
    EXPECT_TRUE(lock->IsHeld());
    lock->Unlock();
    EXPECT_TRUE(lock->IsHeld());
    lock->Unlock();
    EXPECT_FALSE(lock->IsHeld());
    lock->Unlock();  // not held: ignored
    lock->Lock();
    lock.reset();  // destroyed while held
}

TEST(EngineMessages, SystemErrorGoesToTheProviderWithTheFixedTexts)
{
    std::string text, title;
    // Captures local strings by reference, so the provider has to be cleared before this test
    // returns.
    SetSystemErrorBoxProvider([&](const std::string& t, const std::string& h) {
        text = t;
        title = h;
    });
    // Set right before the call, because the system's part of the message is taken from errno.
    errno = ENOENT;
    ShowSystemError(GBK_TEXT("字体创建"));
    SetSystemErrorBoxProvider(nullptr);
    EXPECT_EQ(title, GBK_TEXT("错误"));
    // rfind from position 0 can match only at the start, so this is a prefix test. The system text
    // after it varies by platform, so only its presence is checked.
    EXPECT_EQ(text.rfind(GBK_TEXT("字体创建 由于以下错误而失败: "), 0), 0u);
    EXPECT_GT(text.size(), GBK_TEXT("字体创建 由于以下错误而失败: ").size());

    EXPECT_FALSE(IsMainWindowVisible());
    SetMainWindowVisibleQuery([] { return true; });
    EXPECT_TRUE(IsMainWindowVisible());
    // Null removes the query, and without one the window counts as not visible.
    SetMainWindowVisibleQuery(nullptr);
    EXPECT_FALSE(IsMainWindowVisible());
}
