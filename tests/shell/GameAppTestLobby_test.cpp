// Our side against the independent test lobby (tools/lobby): its enciphered table data is
// deciphered and accepted, and our exit report is acknowledged.
#include "shell/GameAppLobbyChannel.h"

#include "SessionFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace session_test;

namespace {

// Runs the lobby script as a child process on one end of a link pair, while the application in
// this process uses the other. The child is started first, then its table data is read, deciphered
// and accepted, then the exit report is sent, and the script's exit code decides the last check.
constexpr int kLobbyFdInChild = 50;

pid_t StartTestLobby(int lobbyFd, int gameFd, const std::vector<std::string>& steps)
{
    std::string script = std::string(PROJECT_SOURCE_DIR) + "/tools/lobby/lobby.py";
    std::vector<std::string> words = {"python3", script, "--attach-fd", std::to_string(kLobbyFdInChild),
                                      "--client-fd-number", std::to_string(gameFd)};
    for (const std::string& step : steps) {
        words.push_back("--step");
        words.push_back(step);
    }
    // These pointers reach into the strings of words, which must not change any more before execv.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 1);
        dup2(lobbyFd, kLobbyFdInChild);  // the copy is inherited
        execv("/usr/bin/python3", argv.data());
        // Reached when execv fails. _exit ends the child without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    return pid;
}

// Polls 1000 times at 10 ms, about 10 seconds, then kills and reaps the child so that a hanging
// script cannot block the run. A timeout or death by signal gives -1.
int WaitExit(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(GameAppTestLobby, TableDataFromTheTestLobbyIsAcceptedAndTheReportAcknowledged)
{
    std::unique_ptr<platform::LobbyLink> lobbyEnd, gameEnd;
    ASSERT_TRUE(platform::LobbyLink::CreatePair(lobbyEnd, gameEnd));
    pid_t lobby = StartTestLobby(lobbyEnd->Fd(), gameEnd->Fd(), {"table", "wait copydata:2 10000"});
    ASSERT_GT(lobby, 0);
    // Closes this process's copy, leaving the lobby end to the child.
    lobbyEnd.reset();

    CTestGameApp app;
    ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|" + std::to_string(gameEnd->Fd()) + "|0|55|7|1|0"));
    CLobbyLinkChannel channel(*gameEnd);
    app.SetLobbyChannel(&channel);

    bool entered = false;
    ASSERT_TRUE(gameEnd->WaitForMessage(10000));
    gameEnd->Pump([&](const platform::LobbyMessage& message) {
        if (message.isCopyData() && message.copyDataKind() == COPYDATA_TABLE_DATA) {
            std::vector<uint8_t> plain;
            // Acceptance is tried on the plain bytes just when deciphering succeeded.
            entered = app.DecipherLobbyData(message.data, plain) && app.AcceptTableData(plain);
        }
        return int64_t(1);
    });
    EXPECT_TRUE(entered);
    EXPECT_EQ(app.GetChairOf(55), 1);
    EXPECT_EQ(app.GetPlayerCount(), 4);
    EXPECT_FALSE(app.GetRoomName().empty());

    app.NotifyLobby(0);
    EXPECT_EQ(WaitExit(lobby), 0);
}

}  // namespace
