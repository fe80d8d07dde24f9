/*
 * Starts real child processes and checks what reaches them: argument bytes, descriptors under
 * chosen numbers, and exit codes coming back. Children that are later waited for are started with
 * detached set to false, and their output is read through a pipe whose write end the parent closes
 * after the start. The URL tests replace the system opener with a small script that records its
 * arguments in a file, as the opener runs detached and cannot be waited for.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Runs a program with its standard output on a pipe and returns what it printed.
std::string RunAndCapture(const std::string& program, const std::vector<std::string>& arguments, int* exitCode)
{
    // Close-on-exec keeps both original pipe numbers out of the child, which gets only the copy
    // placed at descriptor 1.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "pipe failed";
    platform::StartOptions options;
    // Each pair is our descriptor followed by the number it gets in the child.
    options.keepDescriptors = {{pipeFds[1], 1}};
    options.detached = false;
    const platform::ProcessId child = platform::StartProcess(program, arguments, options);
    ::close(pipeFds[1]);
    std::string output;
    char chunk[512];
    ssize_t got = 0;
    // Ends when no write end is left open, which is why the parent's own copy is closed just
    // above. It is skipped when no child was started.
    while (child != 0 && (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    if (child == 0 || !platform::WaitProcess(child, 10000, exitCode))
        return "start failed";
    return output;
}

TEST(Process, StartProcess_PassesEveryArgumentAsItsOwnUnchangedBytes)
{
    // The first argument is printf's format, which printf reuses for each remaining argument, so
    // every one ends up on its own line and the empty one gives a bare newline. A shell in between
    // would have run the touch command and expanded the star; the bytes starting with \xd6 are not
    // valid UTF-8 and must pass unchanged.
    const std::vector<std::string> arguments = {"%s\n", "1|host|2", "\"quoted\" 'x'", "$(touch /tmp/never); ls *",
                                                "\xd6\xf7\xb9\xdc", ""};
    int exitCode = -1;
    const std::string output = RunAndCapture("printf", arguments, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output, "1|host|2\n\"quoted\" 'x'\n$(touch /tmp/never); ls *\n\xd6\xf7\xb9\xdc\n\n");
}

TEST(Process, StartProcess_KeepsTheDescriptorsAskedForUnderTheirNumbers)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    int exitCode = -1;
    // The child sees descriptor 7 open and descriptor pipeFds[0] closed.
    const std::string script = "test -e /proc/self/fd/7 && echo kept; test -e /proc/self/fd/" +
                               std::to_string(pipeFds[0]) + " || echo closed";
    platform::StartOptions options;
    int outFds[2];
    ASSERT_EQ(::pipe2(outFds, O_CLOEXEC), 0);
    // The read end pipeFds[0] is left out of this list, so the child must not see it.
    options.keepDescriptors = {{outFds[1], 1}, {pipeFds[1], 7}};
    options.detached = false;
    const std::vector<std::string> arguments = {"-c", script};
    const platform::ProcessId child = platform::StartProcess("/bin/sh", arguments, options);
    ::close(outFds[1]);
    ASSERT_NE(child, 0);
    std::string output;
    char chunk[256];
    ssize_t got = 0;
    while ((got = ::read(outFds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(got));
    EXPECT_TRUE(platform::WaitProcess(child, 10000, &exitCode));
    EXPECT_EQ(output, "kept\nclosed\n");
    ::close(outFds[0]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// Plain dup2 calls, one pair after the other, would overwrite second[1] before it had been copied,
// and both lines would land in the first pipe. The sources have to be kept aside before any target
// number is replaced.
TEST(Process, StartProcess_DescriptorsMayTradePlaces)
{
    int first[2];
    int second[2];
    ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
    platform::StartOptions options;
    // Each write end goes to the number of the other.
    options.keepDescriptors = {{first[1], second[1]}, {second[1], first[1]}};
    options.detached = false;
    // The numbers are those the child sees, after the swap: writing to first[1] there reaches the
    // second pipe.
    const std::string script =
        "echo one >&" + std::to_string(first[1]) + "; echo two >&" + std::to_string(second[1]);
    const std::vector<std::string> arguments = {"-c", script};
    const platform::ProcessId child = platform::StartProcess("/bin/sh", arguments, options);
    ::close(first[1]);
    ::close(second[1]);
    ASSERT_NE(child, 0);
    auto readAll = [](int fd) {
        std::string text;
        char chunk[64];
        ssize_t got = 0;
        while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
            text.append(chunk, size_t(got));
        ::close(fd);
        return text;
    };
    EXPECT_EQ(readAll(first[0]), "two\n");
    EXPECT_EQ(readAll(second[0]), "one\n");
    EXPECT_TRUE(platform::WaitProcess(child, 10000));
}

TEST(Process, WaitProcess_ReportsTheExitCode)
{
    platform::StartOptions options;
    options.detached = false;
    const std::vector<std::string> arguments = {"-c", "exit 3"};
    const platform::ProcessId child = platform::StartProcess("/bin/sh", arguments, options);
    ASSERT_NE(child, 0);
    int exitCode = -1;
    EXPECT_TRUE(platform::WaitProcess(child, 10000, &exitCode));
    EXPECT_EQ(exitCode, 3);
}

TEST(Process, StartProcess_FailsForAMissingProgramWithALogLine)
{
    std::vector<std::string> log;
    // The sink refers to the local log, so it is removed again before this test returns.
    platform::SetProcessLogSink([&log](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(platform::StartProcess("/nonexistent/lobby.exe", {}), 0);
    EXPECT_EQ(platform::StartProcess("", {}), 0);
    // The explicit length keeps the NUL inside the string. A C-style argument list would cut it to
    // "a", so the start is refused instead of passing a changed argument.
    const std::vector<std::string> withNul = {std::string("a\0b", 3)};
    EXPECT_EQ(platform::StartProcess("/bin/true", withNul), 0);
    platform::SetProcessLogSink(nullptr);
    // One line for each refused start: missing program, empty name and embedded NUL.
    EXPECT_EQ(log.size(), 3u);
}

class UrlOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the name keeps test runs going on at the same time out of each other's
        // directory.
        m_root = std::filesystem::temp_directory_path() / ("opener-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
        const auto script = m_root / "opener.sh";
        // Records the argument count and the first argument. Writing to a temporary name and then
        // renaming means that opener.sh.out appears only when complete, so Recorded can treat its
        // existence as the end of the work.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n";
        ::chmod(script.c_str(), 0755);
        platform::SetUrlOpener(script.string());
        platform::SetProcessLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        platform::SetUrlOpener("");
        platform::SetProcessLogSink(nullptr);
        std::filesystem::remove_all(m_root);
    }
    // What the opener recorded; waits for the detached opener to finish.
    std::string Recorded()
    {
        const auto out = m_root / "opener.sh.out";
        // Waits at most about 10 seconds, 5000 rounds of 2 ms. If the file never appears, the read
        // below gives an empty string and the caller's comparison fails.
        for (int i = 0; i < 5000 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_root;
    std::vector<std::string> m_log;
};

TEST_F(UrlOpenerTest, OpenUrl_HandsTheAddressAsOneArgument)
{
    ASSERT_TRUE(platform::OpenUrl("http://example.test/rules/yorv.html?a=1&b=2 x;y"));
    // The leading 1 is the argument count: the ampersand, space and semicolon neither split the
    // address nor reach a shell.
    EXPECT_EQ(Recorded(), "1|http://example.test/rules/yorv.html?a=1&b=2 x;y");
}

TEST_F(UrlOpenerTest, OpenUrl_RefusesOtherSchemesOptionsAndControlCharacters)
{
    // An address such as --help would be read by an opener as an option. Each of the five refusals
    // writes exactly one log line.
    for (const char* url : {"file:///etc/passwd", "--help", "javascript:alert(1)", "", "http://a\nb"})
        EXPECT_FALSE(platform::OpenUrl(url)) << url;
    EXPECT_EQ(m_log.size(), 5u);
}

}  // namespace
