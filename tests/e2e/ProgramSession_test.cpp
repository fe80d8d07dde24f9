// A visit to the table as a whole: the test lobby starts the real program, which connects to
// the test table server, checks its version, enters, and tells the lobby; the server pushes
// chat and the table-over messages, the lobby sends looker-ons and leavers; every visit ends
// with the exit report, and a start that fails ends the program with the report as well.
#include "support/SessionHarness.h"
#include "support/ProgramBuilt.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using Source = CSessionHarness::Source;
constexpr size_t npos = std::string::npos;

constexpr int kStartMs = 15000;
// Generous: a loaded machine runs many programs at once; passing tests never wait this long.
constexpr int kStepMs = 20000;

// The exit report as the lobby prints it, for the hand-over every session uses.
std::string Report(const std::string& window, int major, int minor)
{
    return "report kind=2 window=" + window + " user=55 table=7 chair=1 major=" + std::to_string(major) +
           " looker=0 dropped=0 game=1 minor=" + std::to_string(minor) + " rest-zero=1";
}

// A loopback port nobody listens on.
int ClosedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class ProgramSessionTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        m_client = CSessionHarness::ClientBinary(GetParam());
        if (!e2e_support::ProgramBuilt(!m_client.empty(), GetParam()))
            return;
    }

    // Starts the server with the scenario and the lobby with its steps; false (and a failure) when
    // either did not start.
    bool Start(const std::string& scenario, const std::vector<std::string>& steps, int port = 0,
               bool lookerOn = false)
    {
        if (!m_session.StartServer(scenario)) {
            ADD_FAILURE() << "the table server did not start\n" << m_session.Transcript();
            return false;
        }
        if (!m_session.StartLobby(m_client, port ? port : m_session.ServerPort(), steps, lookerOn)) {
            ADD_FAILURE() << "the lobby did not start";
            return false;
        }
        return true;
    }

    size_t Await(Source source, const std::string& text, int timeoutMs = kStepMs, size_t from = 0)
    {
        const size_t at = m_session.WaitFor(source, text, timeoutMs, from);
        EXPECT_NE(at, npos) << "no \"" << text << "\"\n" << m_session.Transcript();
        return at;
    }

    std::string m_client;
    CSessionHarness m_session;
};

TEST_P(ProgramSessionTest, Session_ChatLookerOnAndLeaverEndTheVisitWithTheExitReport)
{
    ASSERT_TRUE(Start("ok", {"wait 0x9105 15000", "table", "hold 10000", "raw 4 0102", "enc 1 00",
                             "looker 77 watcher", "hold 10000",
                             "left 88 2 9", "left 88 2 7 999", "left 77 1", "wait copydata:2 10000"}));
    // Connected, greeted, version checked, window told to the lobby, table data taken, entered.
    ASSERT_NE(Await(Source::Server, "greeting-ok", kStartMs), npos);
    ASSERT_NE(Await(Source::Server, "layout-ok 201001"), npos);
    ASSERT_NE(Await(Source::Lobby, "recv send 0x9105"), npos);
    ASSERT_NE(Await(Source::Lobby, "sent copydata kind=1 bytes=1904 result=0"), npos);
    ASSERT_NE(Await(Source::Server, "layout-ok 200110"), npos);

    // Pushed chat reaches the dispatcher: a sound line is taken, a cut one is dropped with a log line.
    ASSERT_TRUE(m_session.ServerCommand("notify chat 1000 0 大家好"));
    ASSERT_TRUE(m_session.ServerCommand("push 201210 0100"));
    ASSERT_TRUE(m_session.ServerCommand("notify looker-left 4242"));
    ASSERT_TRUE(m_session.ServerCommand("notify forward 12345"));
    // Cut notices are dropped: no table ends over a table-over notice without its user.
    ASSERT_TRUE(m_session.ServerCommand("push 211110 01"));
    ASSERT_TRUE(m_session.ServerCommand("push 211030 05000000"));
    ASSERT_TRUE(m_session.LobbyGoAhead());

    // A looker-on joins; the server then says he left again.
    ASSERT_NE(Await(Source::Lobby, "sent copydata kind=4 bytes=336 result=0"), npos);
    ASSERT_TRUE(m_session.ServerCommand("notify looker-left 77"));
    ASSERT_TRUE(m_session.LobbyGoAhead());

    // The lobby says a player left: his leave, then after the delay the window closes with the
    // running-game question, my own leave and the exit report.
    const size_t theirLeave = Await(Source::Server, " 201120 0 4d000000020000000700000001000000" "01000000");
    const size_t query = Await(Source::Server, " 201130 1 ", kStepMs, theirLeave == npos ? 0 : theirLeave);
    const size_t myLeave = Await(Source::Server, " 201120 0 37000000", kStepMs, query == npos ? 0 : query);
    ASSERT_NE(Await(Source::Lobby, "report kind=2"), npos);
    EXPECT_NE(Await(Source::Lobby, "client exited code=0"), npos);
    ASSERT_TRUE(m_session.WaitLobbyDone(kStepMs));
    EXPECT_NE(theirLeave, npos);
    EXPECT_NE(query, npos);
    EXPECT_NE(myLeave, npos);

    const std::string lobby = m_session.Output(Source::Lobby);
    const std::string server = m_session.Output(Source::Server);
    const std::string log = m_session.ClientLog();
    EXPECT_EQ(server.find("layout-error"), npos) << m_session.Transcript();
    // Leavers of another table or from another lobby window are not mine.
    EXPECT_EQ(server.find(" 201120 0 58000000"), npos) << m_session.Transcript();
    EXPECT_NE(log.find("chat notice of 2 bytes dropped"), npos) << m_session.Transcript();
    EXPECT_NE(log.find("out-of-silver notice of 1 bytes dropped"), npos) << m_session.Transcript();
    EXPECT_NE(log.find("scores notice announces 5 entries and carries 0"), npos) << m_session.Transcript();
    EXPECT_NE(log.find("lobby copy data of kind 4 (2 bytes) could not be deciphered"), npos) << m_session.Transcript();
    // The report carries my window, which the lobby was told, and what the lobby knows of me.
    const size_t window = lobby.find("report kind=2 window=");
    ASSERT_NE(window, npos);
    EXPECT_EQ(lobby.find("report kind=2 window=0 "), npos) << lobby;
    const size_t user = lobby.find(" user=", window);
    ASSERT_NE(user, npos);
    const std::string windowValue = lobby.substr(window + 21, user - window - 21);
    EXPECT_NE(lobby.find(Report(windowValue, 0, 0)), npos) << lobby;
    EXPECT_NE(lobby.find("recv send 0x9105 w=" + windowValue + " l=7"), npos) << lobby;
    // The server's word for the lobby is passed on with my window.
    EXPECT_NE(lobby.find("recv post 0x9107 w=" + windowValue + " l=12345"), npos) << lobby;
    EXPECT_EQ(lobby.find("report kind=5"), npos) << lobby;
}

TEST_P(ProgramSessionTest, Session_EnterRefusedClosesTheWindowWithLeaveAndTheExitReport)
{
    ASSERT_TRUE(Start("enter-refused", {"wait 0x9105 15000", "table", "wait copydata:2 10000"}));
    const size_t enter = Await(Source::Server, "layout-ok 200110", kStartMs);
    ASSERT_NE(enter, npos);
    const size_t query = Await(Source::Server, " 201130 1 ", kStepMs, enter);
    const size_t leave = Await(Source::Server, " 201120 0 37000000", kStepMs, query == npos ? 0 : query);
    ASSERT_NE(Await(Source::Lobby, "report kind=2"), npos);
    EXPECT_NE(Await(Source::Lobby, "client exited code=0"), npos);
    ASSERT_TRUE(m_session.WaitLobbyDone(kStepMs));
    EXPECT_NE(query, npos);
    EXPECT_NE(leave, npos);
    EXPECT_EQ(m_session.Output(Source::Lobby).find("report kind=2 window=0 "), npos) << m_session.Transcript();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramSessionTest, ::testing::Values("yorv", "zemb"));

// The rest need only one program: the framework under test is the same in both.
class ProgramSessionEndTest : public ProgramSessionTest
{
};

TEST_P(ProgramSessionEndTest, Session_TableOverMessageClosesTheWindowAfterItsCountdown)
{
    ASSERT_TRUE(Start("ok", {"wait 0x9105 15000", "table", "wait copydata:2 15000"}));
    ASSERT_NE(Await(Source::Server, "layout-ok 200110", kStartMs), npos);
    const auto pushedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_session.ServerCommand("notify out-of-silver 1000"));
    const size_t pushed = Await(Source::Server, "\nok\n");
    const size_t query = Await(Source::Server, " 201130 1 ", 12000, pushed == npos ? 0 : pushed);
    const size_t leave = Await(Source::Server, " 201120 0 37000000", kStepMs, query == npos ? 0 : query);
    ASSERT_NE(Await(Source::Lobby, "report kind=2"), npos);
    const auto closedAfter = std::chrono::steady_clock::now() - pushedAt;
    EXPECT_NE(Await(Source::Lobby, "client exited code=0"), npos);
    EXPECT_NE(query, npos);
    EXPECT_NE(leave, npos);
    // The box was shown (not only logged) and the window closed once its countdown ran out;
    // a lower bound only, which a slow machine cannot break.
    EXPECT_EQ(m_session.ClientLog().find("message: "), npos) << m_session.Transcript();
    EXPECT_GE(closedAfter, std::chrono::seconds(4));
}

TEST_P(ProgramSessionEndTest, Session_LookerOnIsNotAskedAndReportsAsLookerOn)
{
    ASSERT_TRUE(Start("ok", {"wait 0x9105 15000", "table", "left 10 0", "wait copydata:2 10000"}, 0, true));
    ASSERT_NE(Await(Source::Server, "layout-ok 200110", kStartMs), npos);
    ASSERT_NE(Await(Source::Server, " 201120 0 37000000"), npos);
    ASSERT_NE(Await(Source::Lobby, "report kind=2"), npos);
    EXPECT_NE(Await(Source::Lobby, "client exited code=0"), npos);
    ASSERT_TRUE(m_session.WaitLobbyDone(kStepMs));
    const std::string server = m_session.Output(Source::Server);
    const std::string lobby = m_session.Output(Source::Lobby);
    // A looker-on sends no leave for the player who went and is not asked about a running game.
    EXPECT_EQ(server.find(" 201120 0 0a000000"), npos) << m_session.Transcript();
    EXPECT_EQ(server.find(" 201130 "), npos) << m_session.Transcript();
    EXPECT_EQ(server.find("layout-error"), npos) << m_session.Transcript();
    EXPECT_NE(lobby.find(" user=55 table=7 chair=1 major=0 looker=1 dropped=0 game=1 minor=0 rest-zero=1"), npos)
        << lobby;
}

TEST_P(ProgramSessionEndTest, Session_ServerEndingTheTableClosesTheWindowWithTheReportAndNoLeaveRequest)
{
    ASSERT_TRUE(Start("ok", {"wait 0x9105 15000", "table", "wait copydata:2 10000"}));
    ASSERT_NE(Await(Source::Server, "layout-ok 200110", kStartMs), npos);
    ASSERT_TRUE(m_session.ServerCommand("notify player-left"));
    // The client closes the connection itself; the card game then closes its window, since the
    // table is over, and reports to the lobby.
    ASSERT_NE(Await(Source::Server, "disconnected"), npos);
    ASSERT_NE(Await(Source::Lobby, "report kind=2"), npos);
    EXPECT_NE(Await(Source::Lobby, "client exited code=0"), npos);
    ASSERT_TRUE(m_session.WaitLobbyDone(kStepMs));
    // Nothing is left to leave: the connection is gone before the window closes.
    EXPECT_EQ(m_session.Output(Source::Server).find(" 201120 "), npos) << m_session.Transcript();
}

TEST_P(ProgramSessionEndTest, Session_ServerDownEndsTheProgramWithAReportWithoutWindow)
{
    ASSERT_TRUE(Start("ok", {"wait copydata:2 10000"}, ClosedPort()));
    ASSERT_NE(Await(Source::Lobby, Report("0", 0, 0), 10000), npos);
    ASSERT_NE(Await(Source::Lobby, "client exited code="), npos);
    ASSERT_TRUE(m_session.WaitLobbyDone(kStepMs));
    const std::string lobby = m_session.Output(Source::Lobby);
    EXPECT_EQ(lobby.find("0x9105"), npos) << lobby;
    EXPECT_NE(m_session.ClientLog().find("connect failed"), npos) << m_session.Transcript();
}

struct VersionCase
{
    const char* scenario;
    int major;
    int minor;
};

class ProgramSessionVersionTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(ProgramSessionVersionTest, Session_VersionRefusedEndsTheProgramWithTheRequiredVersionReported)
{
    const VersionCase& row = GetParam();
    const std::string client = CSessionHarness::ClientBinary("yorv");
    if (!e2e_support::ProgramBuilt(!client.empty(), "yorv"))
        return;
    CSessionHarness session;
    ASSERT_TRUE(session.StartServer(row.scenario)) << session.Transcript();
    ASSERT_TRUE(session.StartLobby(client, session.ServerPort(), {"wait copydata:2 12000"}));
    EXPECT_NE(session.WaitFor(Source::Lobby, Report("0", row.major, row.minor), 12000), npos) << session.Transcript();
    EXPECT_NE(session.WaitFor(Source::Lobby, "client exited code=", kStepMs), npos) << session.Transcript();
    ASSERT_TRUE(session.WaitLobbyDone(kStepMs));
    EXPECT_EQ(session.Output(Source::Lobby).find("0x9105"), npos) << session.Transcript();
    EXPECT_EQ(session.Output(Source::Server).find("200110"), npos) << session.Transcript();
    EXPECT_NE(session.ClientLog().find("version check failed"), npos) << session.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ProgramSessionVersionTest,
                         ::testing::Values(VersionCase{"old-major", 2, 0}, VersionCase{"minor-old", 0, 2},
                                           VersionCase{"newer", 0, 0}));

INSTANTIATE_TEST_SUITE_P(OneProgram, ProgramSessionEndTest, ::testing::Values("yorv"));

}  // namespace
