#include "comm/ZrlLog.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ZrlLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zrllog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        platform::SetProgramDir(m_dir);
        platform::LocalTime t;
        t.year = 2026;
        t.month = 3;
        t.day = 7;
        t.hour = 9;
        t.minute = 5;
        t.second = 3;
        m_clock.SetLocalTime(t);
        ZrlLogInit("Game", ZRL_LOG_DEFAULT_FLAGS);
    }
    void TearDown() override
    {
        platform::SetProgramDir("");
        std::filesystem::remove_all(m_dir);
    }
    std::string ReadLog(const std::string& name)
    {
        std::ifstream in(m_dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_dir;
    platform::FakeClock m_clock;
    platform::ScopedClock m_scoped{m_clock};
};

TEST_F(ZrlLogTest, LineCarriesDateTimeAndGoesToDailyFile)
{
    EXPECT_EQ(ZrlLogFormatLine("hello", ZRL_LOG_CRLF), "2026/03/07  09:05:03  hello\r\n");
    EXPECT_EQ(ZrlLogFileName(), "Game20260307.log");
    ZrlLogWrite("hello");
    // Text-mode writing turns the line's "\r\n" into CR CR LF on disk.
    EXPECT_EQ(ReadLog("Game20260307.log"), "2026/03/07  09:05:03  hello\r\r\n");
}

TEST_F(ZrlLogTest, PrintfAppendsFormattedLines)
{
    ZrlLogPrintf("packet length error! len = %ld", -1L);
    ZrlLogPrintf("n=%d", 2);
    EXPECT_EQ(ReadLog("Game20260307.log"),
              "2026/03/07  09:05:03  packet length error! len = -1\r\r\n2026/03/07  09:05:03  n=2\r\r\n");
}

TEST_F(ZrlLogTest, WithoutFileFlag_NothingIsWritten)
{
    ZrlLogInit(nullptr, ZRL_LOG_CRLF);
    ZrlLogWrite("quiet");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/Game20260307.log"));
}

TEST_F(ZrlLogTest, LongMessage_IsCutAt4095)
{
    std::string big(5000, 'a');
    ZrlLogPrintf("%s", big.c_str());
    std::string line = ZrlLogFormatLine(big.c_str(), ZRL_LOG_CRLF);
    EXPECT_EQ(line.size(), 4095u);
    // The file line: 4095 characters of the cut line, plus the text-mode CR of its LF (none left).
    std::string written = ReadLog("Game20260307.log");
    EXPECT_EQ(written.size(), 4095u);
}

TEST_F(ZrlLogTest, FlagsWithoutCrlf_EndsWithoutLineBreak)
{
    ZrlLogInit(nullptr, ZRL_LOG_TO_FILE | 0x1);
    ZrlLogWrite("a\nb");
    EXPECT_EQ(ReadLog("Game20260307.log"), "2026/03/07  09:05:03  a\r\nb");
}

char g_lateDir[256];

void WriteLateLine() { ZrlLogWrite("written while the process exits"); }

// A line written after the log's first use has been left behind by the exit (a thread still
// relaying while the process goes down) lands in the daily file of the program folder: the
// writer's state, the folder and the names it keeps outlive the exit.
TEST(ZrlLogExitTest, ALineWrittenWhileTheProcessExits_GoesToTheDailyFile)
{
    char pattern[] = "/tmp/zrllog_exit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::snprintf(g_lateDir, sizeof g_lateDir, "%s", dir.c_str());
    // A child process of its own: its exit handler, registered before the log is first used there,
    // runs after whatever that use left to be torn down at exit.
    EXPECT_EXIT(
        {
            std::atexit(WriteLateLine);
            platform::SetProgramDir(g_lateDir);
            ZrlLogInit("TheCommunicationLibrarysOwnLog", ZRL_LOG_DEFAULT_FLAGS);
            ZrlLogWrite("first");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<std::string> names;
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    std::filesystem::remove_all(dir);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("TheCommunicationLibrarysOwnLog", 0), 0u) << names[0];
    EXPECT_NE(text.find("first\r\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("written while the process exits\r\r\n"), std::string::npos) << text;
}

}  // namespace
