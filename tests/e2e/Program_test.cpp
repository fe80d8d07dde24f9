// Each program as a whole: started by the test lobby against the test table server, it
// connects, checks its version, tells the lobby its window, takes the table data, enters the
// table, and ends with code 0 and no leave request when the lobby goes away.
#include "support/ProgramBuilt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::string RunCommand(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return output;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, read);
    return output;
}

class ProgramTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ProgramTest, Program_ConnectsEntersAndQuitsWhenTheLobbyGoes)
{
    const std::string program = GetParam();
    const std::filesystem::path binary = std::filesystem::path(PROJECT_BINARY_DIR) / "bin" / program;
    if (!e2e_support::ProgramBuilt(std::filesystem::exists(binary), binary.string()))
        return;
    const std::string command = "QT_QPA_PLATFORM=offscreen bash " PROJECT_SOURCE_DIR "/scripts/run-demo --no-build"
                                " --build-dir " PROJECT_BINARY_DIR " --offscreen --seconds 1" +
                                std::string(program == "zemb" ? " --zemb" : "") + " 2>&1";
    const std::string output = RunCommand(command);
    EXPECT_NE(output.find("greeting-ok"), std::string::npos) << output;
    EXPECT_NE(output.find("layout-ok 201001"), std::string::npos) << output;
    EXPECT_NE(output.find("recv send 0x9105"), std::string::npos) << output;
    EXPECT_NE(output.find("sent copydata kind=1"), std::string::npos) << output;
    EXPECT_NE(output.find("layout-ok 200110"), std::string::npos) << output;
    EXPECT_NE(output.find("client exited code=0"), std::string::npos) << output;
    // The lobby vanished: no leave request and no exit report.
    EXPECT_EQ(output.find(" 201120 "), std::string::npos) << output;
    EXPECT_EQ(output.find("report kind="), std::string::npos) << output;
}

TEST_P(ProgramTest, Program_PlayerWhoLeftEndsTheVisitWithLeaveRequestsAndTheExitReport)
{
    const std::string program = GetParam();
    const std::filesystem::path binary = std::filesystem::path(PROJECT_BINARY_DIR) / "bin" / program;
    if (!e2e_support::ProgramBuilt(std::filesystem::exists(binary), binary.string()))
        return;
    const std::string command = "QT_QPA_PLATFORM=offscreen bash " PROJECT_SOURCE_DIR "/scripts/run-demo --no-build"
                                " --build-dir " PROJECT_BINARY_DIR " --offscreen --then 'left 10 0'"
                                " --then 'wait copydata:2 8000'" +
                                std::string(program == "zemb" ? " --zemb" : "") + " 2>&1";
    const std::string output = RunCommand(command);
    // The leave for the player who went, the running-game question, then my own leave.
    const size_t theirLeave = output.find(" 201120 0 0a000000");
    const size_t query = output.find(" 201130 ");
    const size_t myLeave = output.find(" 201120 0 37000000");
    ASSERT_NE(theirLeave, std::string::npos) << output;
    ASSERT_NE(query, std::string::npos) << output;
    ASSERT_NE(myLeave, std::string::npos) << output;
    EXPECT_LT(theirLeave, query);
    EXPECT_LT(query, myLeave);
    EXPECT_NE(output.find("report kind=2 window=1 user=55 table=7 chair=1"), std::string::npos) << output;
    EXPECT_NE(output.find("client exited code=0"), std::string::npos) << output;
}

// True when the program can run under an X server of its own here; otherwise the test is
// skipped (failed in CI when the program is not built) and the caller returns.
bool CanRunUnderAnXServer(const std::string& program)
{
    const std::filesystem::path binary = std::filesystem::path(PROJECT_BINARY_DIR) / "bin" / program;
    if (!e2e_support::ProgramBuilt(std::filesystem::exists(binary), binary.string()))
        return false;
    if (RunCommand("command -v Xvfb").empty()) {
        [] { GTEST_SKIP() << "no Xvfb"; }();
        return false;
    }
    return true;
}

// The program under its own Xvfb (no display given), with nothing of the tests' headless
// platform, the lobby taking the steps after three seconds and then vanishing.
std::string RunUnderAnXServer(const std::string& program, const std::string& steps)
{
    return RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM -u QT_XCB_NO_MITSHM bash " PROJECT_SOURCE_DIR
                      "/scripts/run-demo --no-build --build-dir " PROJECT_BINARY_DIR " --then 'sleep 3000' " +
                      steps + " --then vanish" + (program == "zemb" ? " --zemb" : "") + " 2>&1");
}

// On an X server the table's pictures go over the connection, not through shared memory: Qt's
// shared window pictures wait for the server before every paint into an area shown since the
// last wait, which the table's small repeated paints would pay several times a second.
TEST_P(ProgramTest, Program_UnderAnXServerSendsTheWindowsPicturesOverTheConnection)
{
    const std::string program = GetParam();
    if (!CanRunUnderAnXServer(program))
        return;
    const std::string output = RunUnderAnXServer(program, "--then shared-memory");
    EXPECT_NE(output.find("layout-ok 200110"), std::string::npos) << output;
    EXPECT_NE(output.find("shared memory none"), std::string::npos) << output;
    EXPECT_NE(output.find("client exited code=0"), std::string::npos) << output;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// The sanitized runs start Qt without a GL integration: the programs draw nothing with OpenGL (a
// sanitized build shows web pages as plain text), and a GL driver that is loaded and unloaded
// again, as Qt's GLX integration does with Mesa's software driver, leaves LeakSanitizer blocks
// of a module it can no longer name. So under an X server no GL driver is mapped into the
// program, whatever driver the machine has, and the program ends clean.
TEST_P(ProgramTest, Program_UnderAnXServerInTheSanitizedRunsMapsNoGlDriver_AnyMachineSanitized)
{
    if (!kSanitizedBuild)
        GTEST_SKIP() << "not a sanitized build: the programs run with Qt's own choice of GL integration";
    const std::string program = GetParam();
    if (!CanRunUnderAnXServer(program))
        return;
    const char* integration = std::getenv("QT_XCB_GL_INTEGRATION");
    ASSERT_EQ(std::string(integration ? integration : "(unset)"), "none")
        << "the sanitized test runs (the asan-full test preset) start Qt without a GL integration";
    const std::string output =
        RunUnderAnXServer(program, "--then 'mapped _dri.so libgallium libGLX_ libEGL_ libLLVM'");
    EXPECT_NE(output.find("layout-ok 200110"), std::string::npos) << output;
    EXPECT_NE(output.find("mapped none"), std::string::npos) << output;
    EXPECT_NE(output.find("client exited code=0"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramTest, ::testing::Values("yorv", "zemb"));

// Where the first key goes at start-up does not vary from launch to launch: under a window
// manager (which activates the window when it maps it, before or after the chat input shows),
// a Space typed once the table is up presses 开始 every time: the server gets the ready
// request, and no chat line. Launches run four at a time, each on an X server of its own.
TEST(ProgramLaunches, StartFocusSteady_SpacePressesStartOnEveryLaunchUnderAWindowManager)
{
    const std::filesystem::path binary = std::filesystem::path(PROJECT_BINARY_DIR) / "bin" / "yorv";
    ASSERT_TRUE(std::filesystem::exists(binary)) << binary << " is not built";
    ASSERT_FALSE(RunCommand("command -v Xvfb").empty()) << "no Xvfb (scripts/setup-deps installs it)";
    ASSERT_FALSE(RunCommand("command -v openbox").empty()) << "no openbox (scripts/setup-deps installs it)";
    constexpr int kLaunches = 12;
    constexpr int kAtOnce = 4;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("start_focus_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int started = 0;
    int readies = 0;
    std::string failures;
    for (int batch = 0; batch < kLaunches / kAtOnce; ++batch) {
        std::string command = "(";
        for (int i = 0; i < kAtOnce; ++i) {
            const std::string log = (folder / ("launch" + std::to_string(batch * kAtOnce + i) + ".log")).string();
            command += "env -u DISPLAY -u QT_QPA_PLATFORM bash " PROJECT_SOURCE_DIR
                       "/scripts/run-demo --no-build --build-dir " PROJECT_BINARY_DIR " --window-manager"
                       " --then 'sleep 4000' --then 'key space' --then 'sleep 2000' --then vanish >" +
                       log + " 2>&1 & ";
        }
        command += "wait)";
        RunCommand(command);
        for (int i = 0; i < kAtOnce; ++i) {
            const int launch = batch * kAtOnce + i;
            std::ifstream in(folder / ("launch" + std::to_string(launch) + ".log"));
            const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const bool up = output.find("layout-ok 200110") != std::string::npos &&
                            output.find("key space sent") != std::string::npos;
            started += up ? 1 : 0;
            // The ready request (201160) and no chat request (201210) of blanks.
            const bool ready = output.find("layout-ok 201160") != std::string::npos;
            const bool chat = output.find("layout-ok 201210") != std::string::npos;
            readies += up && ready && !chat ? 1 : 0;
            if (!up || !ready || chat)
                failures += "launch " + std::to_string(launch) + (up ? "" : " (not up)") + ":\n" + output + "\n";
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    EXPECT_EQ(started, kLaunches) << failures;
    EXPECT_EQ(readies, kLaunches) << failures;
}

}  // namespace
