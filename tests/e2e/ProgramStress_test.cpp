// Each real program under a hostile server and at its end in every state, run by our stress
// tools (tools/stress) against the test table server and the test lobby. A hostile run pushes
// thousands of malformed and boundary-valued notifications and answers every request wrongly;
// the program must stay up, still answer a presence query and end cleanly when the lobby goes.
// An end, by the lobby going or by the window closing, must come within one second (three
// under the sanitizers, whose clean-up is slower) with exit code 0, no sanitizer report and
// no line of the program's last-guard watchdog.
#include "support/ProgramBuilt.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kEndBoundMs = 3000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kEndBoundMs = 3000;
#else
constexpr int kEndBoundMs = 1000;
#endif
#else
constexpr int kEndBoundMs = 1000;
#endif

struct ToolRun
{
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::string& command)
{
    ToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Client(const std::string& program)
{
    const std::filesystem::path binary = std::filesystem::path(PROJECT_BINARY_DIR) / "bin" / program;
    return std::filesystem::exists(binary) ? binary.string() : std::string();
}

std::string Tool(const std::string& name) { return "/usr/bin/python3 " PROJECT_SOURCE_DIR "/tools/stress/" + name; }

class HostileServerTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(HostileServerTest, HostileServer_ProgramStaysUpAnswersAndEndsCleanly)
{
    const std::string program = GetParam();
    const std::string client = Client(program);
    if (!e2e_support::ProgramBuilt(!client.empty(), program))
        return;
    // A fixed seed and a bounded storm; HOSTILE_COUNT, HOSTILE_SECONDS and HOSTILE_SEED run it
    // longer or otherwise by hand.
    const ToolRun run = RunTool(Tool("hostile.py") + " --client " + client + " --game " + program +
                                " --seconds 40 --answer-seconds 30 --end-bound-ms " + std::to_string(kEndBoundMs));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("hostile-ok sent="), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HostileServerTest, ::testing::Values("yorv", "zemb"));

struct EndCase
{
    const char* program;
    const char* state;
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.program << " " << end.state; }

class ProgramEndTest : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(ProgramEndTest, ProgramEnd_WithinTheBoundInEveryState)
{
    const EndCase end = GetParam();
    const std::string client = Client(end.program);
    if (!e2e_support::ProgramBuilt(!client.empty(), end.program))
        return;
    const ToolRun run = RunTool(Tool("ends.py") + " --client " + client + " --game " + end.program + " --state " +
                                end.state + " --end-bound-ms " + std::to_string(kEndBoundMs));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("end-ok ") + end.state), std::string::npos) << run.output;
}

// Ends by the lobby going, in each state; then ends by the window closing on its own roads (a
// player who left, a table-over message) with the state still on.
const char* const kStates[] = {"idle",         "message-box", "popup",       "status-dialog",     "animation",
                               "sound",        "mid-frame",   "enter-request", "game-request",    "close-idle",
                               "close-popup",  "close-message-box", "close-animation", "close-sound"};

std::vector<EndCase> AllEnds()
{
    std::vector<EndCase> cases;
    for (const char* program : {"yorv", "zemb"})
        for (const char* state : kStates)
            cases.push_back({program, state});
    return cases;
}

std::string EndName(const ::testing::TestParamInfo<EndCase>& info)
{
    std::string name = std::string(info.param.program) + "_" + info.param.state;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramEndTest, ::testing::ValuesIn(AllEnds()), EndName);

}  // namespace
