// The start-up road against the test table server: the connect sequence's status texts and
// waits, the lobby's exit report when it fails, the communication thread relaying the server's
// pushes, and the enter-game refusal text.
#include "shell/AppStartup.h"

#include "SessionFixtures.h"
#include "comm/ZrlMessage.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/MessageQueue.h"
#include "shell/GameApp.h"
#include "shell/GameCommThread.h"
#include "shell/GameConnection.h"
#include "shell/GameFrameWnd.h"
#include "shell/StatusDialog.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace session_test;

namespace {

// These tests take the application from the lobby's hand-over string to a connected session,
// against a Python table server or a port where nothing answers. Status texts go through the real
// communication thread to a recording display, waits are noted instead of slept, and a recording
// lobby collects the reports. Most tests call InitInstance first and then read those records. The
// user and seat constants go to both the server and the hand-over string, so the two sides agree
// on who is sitting where.
constexpr int kMyUser = 55;
constexpr int kRoom = 2;
constexpr int kTable = 7;
constexpr int kChair = 1;

// Runs tools/tableserver with its arguments and speaks its line protocol.
class CTableServer : public CToolProcess
{
public:
    explicit CTableServer(const std::string& scenario)
        : CToolProcess("tools/tableserver/tableserver.py",
                       {"--scenario", scenario, "--user", std::to_string(kMyUser), "--room", std::to_string(kRoom),
                        "--table", std::to_string(kTable), "--chair", std::to_string(kChair), "--game", "1"})
    {
    }
};

// A loopback port nobody listens on.
int ClosedPort()
{
    // The address leaves the port at 0, so the system picks a free one on bind and getsockname
    // reads it back. The socket never listens and is closed, so connecting to that number is
    // refused unless another process takes it in the meantime.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// The status dialog as the communication thread drives it: every call recorded.
class CRecordingStatus : public IStatusDisplay
{
public:
    struct Shown
    {
        std::string text;  // empty: hidden
        int seconds = 0;
    };
    void ShowText(const std::string& text, int seconds) override { Add({text, seconds}); }
    // The -1 marks a hide in the record; a text shown without a time limit has 0 seconds.
    void Hide() override { Add({std::string(), -1}); }

    // Waits until at least count calls arrived.
    std::vector<Shown> WaitFor(size_t count)
    {
        // Gives up after ten seconds and returns what has arrived, which may be fewer than count.
        // Callers therefore assert the size before they index.
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls.size() >= count; });
        return m_calls;
    }

private:
    void Add(Shown shown)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(shown));
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Shown> m_calls;
};

// An application with a real connection but no real pauses: a wait of 2000 milliseconds becomes an
// entry in waits, so its length can be checked without spending the time.
class CConnectApp : public CTestGameApp
{
public:
    CGameConnection* GetConnection() override { return &connection; }
    std::string GetLobbyExePath() override { return lobbyPath; }
    void WaitWithStatus(uint32_t milliseconds) override { waits.push_back(milliseconds); }
    // The real status texts, through the communication thread.
    void ShowStatusText(const std::string& text, bool show) override { CGameApp::ShowStatusText(text, show); }

    CGameConnection connection{*this};
    std::string lobbyPath;
    std::vector<uint32_t> waits;
};

class StartupConnectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("startup_connect_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "lobby");
        platform::SetProgramDir(root.string() + "/");
        // No such executable is created. The path matters for its folder, where WriteProxySettings
        // puts the ini file.
        app.lobbyPath = platform::ProgramDirGbk() + "lobby\\Lobrenta.exe";
        app.SetStatusDisplay(status);
        app.SetLobbyChannel(&lobby);
    }
    void TearDown() override
    {
        // This also runs after tests whose InitInstance failed, so both calls have to cope with an
        // application that never connected.
        app.ExitInstance();
        app.connection.Disconnect();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string HandOver(int port) const
    {
        return "1|127.0.0.1|" + std::to_string(kRoom) + "|3|0|" + std::to_string(kMyUser) + "|" +
               std::to_string(kTable) + "|" + std::to_string(kChair) + "|0|1|t|" + std::to_string(port);
    }

    void WriteProxySettings(int port)
    {
        // The file has to be in place before InitInstance, which makes the connection.
        std::ofstream ini(root / "lobby" / "Lobrenta.ini");
        ini << "[PROXY]\nNeed=1\nHost=127.0.0.1\nPort=" << port << "\nSock=3\n";
    }

    // The exit report sent to the lobby with no game window.
    const CRecordingLobby::Sent* ExitReport() const
    {
        // Gives the first matching report, or null when none was sent. The pointer leads into
        // lobby.sent, so it holds only while that list is unchanged.
        for (const auto& sent : lobby.sent)
            if (sent.copyData && sent.number == COPYDATA_GAME_EXIT)
                return &sent;
        return nullptr;
    }

    std::filesystem::path root;
    std::shared_ptr<CRecordingStatus> status = std::make_shared<CRecordingStatus>();
    CRecordingLobby lobby;
    // Declared last and so destroyed first, while the display and the lobby it was given still
    // exist.
    CConnectApp app;
};

TEST_F(StartupConnectTest, ServerDown_ShowsTheTextForTwoSecondsAndReportsTheEnd)
{
    ASSERT_FALSE(app.InitInstance(HandOver(ClosedPort())));
    auto calls = status->WaitFor(2);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, GBK_TEXT("正在连接游戏服务器......"));
    EXPECT_EQ(calls[0].seconds, 0);
    EXPECT_EQ(calls[1].text, GBK_TEXT("无法连接游戏服务器，请稍后再试。"));
    EXPECT_EQ(calls[1].seconds, 0);
    // The two seconds come from the application's own wait; the text itself was shown with 0
    // seconds, so the display does not time it.
    EXPECT_EQ(app.waits, std::vector<uint32_t>{2000});
    const auto* report = ExitReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->wParam, 0);
    ASSERT_EQ(report->data.size(), size_t(kGameExitReportSize));
    EXPECT_EQ(platform::ByteReader(report->data.data(), report->data.size()).I32(0), 0);
}

TEST_F(StartupConnectTest, ProxyDown_NamesTheProxyHostBetweenTheBrackets)
{
    WriteProxySettings(ClosedPort());
    // Proxy and server ports are both dead. The text naming the proxy shows that the connection
    // was tried through it and not directly.
    ASSERT_FALSE(app.InitInstance(HandOver(ClosedPort())));
    auto calls = status->WaitFor(2);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, GBK_TEXT("无法连接代理服务器【127.0.0.1】，请检查设置是否正确。"));
    EXPECT_EQ(app.waits, std::vector<uint32_t>{2000});
    EXPECT_NE(ExitReport(), nullptr);
}

// One server scenario with the text and version numbers it should lead to. The text is converted
// before comparing, because the application's texts are GBK.
struct VersionCase
{
    const char* scenario;
    const char* text;  // UTF-8
    int32_t requiredMajor, requiredMinor;
};

class StartupVersionTest : public StartupConnectTest, public testing::WithParamInterface<VersionCase>
{
};

TEST_P(StartupVersionTest, VersionMismatch_ShowsItsTextForThreeSecondsAndReportsTheRequiredVersion)
{
    const VersionCase& c = GetParam();
    CTableServer server(c.scenario);
    ASSERT_GT(server.Port(), 0);
    ASSERT_FALSE(app.InitInstance(HandOver(server.Port())));
    auto calls = status->WaitFor(2);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, platform::Utf8ToGbk(c.text));
    EXPECT_EQ(app.waits, std::vector<uint32_t>{3000});
    EXPECT_EQ(app.GetRequiredMajor(), c.requiredMajor);
    EXPECT_EQ(app.GetRequiredMinor(), c.requiredMinor);
    const auto* report = ExitReport();
    ASSERT_NE(report, nullptr);
    platform::ByteReader fields(report->data.data(), report->data.size());
    // The two numbers lie apart in the report, at byte offsets 16 and 32. For old-major they read
    // 2 and 0, for minor-old 0 and 2.
    EXPECT_EQ(fields.I32(16), c.requiredMajor);
    EXPECT_EQ(fields.I32(32), c.requiredMinor);
    // Waiting for the bare prefix lets another outcome appear in the comparison, where waiting for
    // the full line would just find nothing.
    EXPECT_EQ(server.WaitFor("greeting-"), "greeting-ok");
    EXPECT_EQ(server.WaitFor("layout-"), "layout-ok 201001");
}

// The newer scenario asks for no version, so both of its numbers stay 0.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, StartupVersionTest,
    testing::Values(VersionCase{"old-major", "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 2, 0},
                    VersionCase{"minor-old", "您的游戏程序需要更新。", 0, 2},
                    VersionCase{"newer", "服务正在更新中，请稍候再试。", 0, 0}));

TEST_F(StartupConnectTest, VersionAccepted_HidesTheTextAndRelaysPushesToTheFrame)
{
    CTableServer server("ok");
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(app.InitInstance(HandOver(server.Port())));
    auto calls = status->WaitFor(2);
    ASSERT_GE(calls.size(), 2u);
    // The second call is the hide, recorded with an empty text.
    EXPECT_EQ(calls[1].text, "");
    EXPECT_TRUE(app.waits.empty());
    EXPECT_EQ(ExitReport(), nullptr);

    // The frame's target on this thread receives what the server pushes.
    std::vector<int32_t> types;
    platform::MessageTarget frame([&](platform::Message& message) -> int64_t {
        if (message.number == WM_ZRL_MESSAGE)
            if (auto* received = message.PayloadAs<ZrlReceived>())
                types.push_back(received->message.type);
        return 0;
    });
    // This makes the frame known to the communication thread, which drops messages that come
    // before it. The pushes must therefore follow.
    app.NotifyLobbyGameWindow(int64_t(frame.Handle()));
    // Each server command is paired with the message type it should bring. The types are compared
    // as a list, so the order of arrival is checked too.
    const std::pair<const char*, int32_t> pushes[] = {
        {"notify looker-left 44", 211020}, {"notify chat 44 0 hello", 201210}, {"notify call 44 0 55 1", 201200},
        {"notify scores 55:10:20:0:lv", 211030}, {"notify forward 9", 211025}, {"notify out-of-silver 44", 211110},
        {"notify out-of-score 44", 211130}, {"notify over-limit 44", 211132}, {"notify player-left", 211000}};
    std::vector<int32_t> expected;
    for (const auto& [command, type] : pushes) {
        ASSERT_EQ(server.Command(command), "ok") << command;
        expected.push_back(type);
    }
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    platform::Message message;
    // At most 100 rounds of up to 100 milliseconds, about ten seconds, so a lost push ends in a
    // failed comparison and not in a hang. A round takes one message at most, which leaves plenty
    // for nine pushes.
    for (int i = 0; i < 100 && types.size() < expected.size(); ++i) {
        if (queue.WaitWithQueue({}, 100) >= 0 && queue.Peek(message))
            platform::DispatchMessage(message);
    }
    EXPECT_EQ(types, expected);
    EXPECT_EQ(server.Command("layout-check"), "ok");
}

TEST_F(StartupConnectTest, SessionRequestsAfterStartUp_HaveTheirLayoutsAndChatComesBackRelayed)
{
    CTableServer server("ok");
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(app.InitInstance(HandOver(server.Port())));
    std::vector<int32_t> types;
    platform::MessageTarget frame([&](platform::Message& message) -> int64_t {
        if (auto* received = message.PayloadAs<ZrlReceived>())
            types.push_back(received->message.type);
        return 0;
    });
    app.NotifyLobbyGameWindow(int64_t(frame.Handle()));
    // Has to come before the requests, or the chat and the call would not be sent back to this
    // client.
    ASSERT_EQ(server.Command("relay on"), "ok");
    EXPECT_TRUE(app.connection.SendChat("hello"));
    EXPECT_TRUE(app.connection.SendCall(44));
    std::string text;
    EXPECT_TRUE(app.connection.SendReady(text));
    EXPECT_TRUE(app.connection.QueryGameRunning() == false);
    EXPECT_TRUE(app.connection.SendLeave(kMyUser, kChair));
    // One layout line is awaited for each of the five requests above. An empty answer means the
    // line did not come.
    for (const char* id : {"201210", "201200", "201160", "201130", "201120"})
        EXPECT_NE(server.WaitFor(std::string("layout-ok ") + id), "") << id;
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    platform::Message message;
    // Of the five requests, the chat and the call are the two expected back, so the loop ends at
    // two types.
    for (int i = 0; i < 100 && types.size() < 2; ++i)
        if (queue.WaitWithQueue({}, 100) >= 0 && queue.Peek(message))
            platform::DispatchMessage(message);
    EXPECT_EQ(types, (std::vector<int32_t>{201210, 201200}));
    EXPECT_EQ(server.Command("layout-check"), "ok");
}

TEST_F(StartupConnectTest, EnterRefused_GivesTheReplyText)
{
    CTableServer server("enter-refused");
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(app.InitInstance(HandOver(server.Port())));
    TableDataBuilder table;
    // EnterGame needs the table's data first: user 44 on chair 0 and this user on chair 1.
    table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
    table.seated.push_back(MakePlayer(kMyUser, kChair, 0, "me"));
    ASSERT_TRUE(app.SetTableData(table.Build()));
    std::string text;
    // In this scenario the start-up itself succeeds and the refusal comes with the later request
    // to enter. The reply's text is handed out through the parameter.
    EXPECT_FALSE(app.connection.EnterGame(text));
    EXPECT_EQ(text, GBK_TEXT("没有空余的旁观位置。"));
    EXPECT_EQ(server.WaitFor("layout-ok 200110").empty(), false);
    EXPECT_EQ(server.Command("layout-check"), "ok");
}

TEST_F(StartupConnectTest, EnterRefusedThroughTheFrame_ShowsTheTextForTwoSecondsAndCloses)
{
    // QApplication keeps references to argc and argv for its whole life, so they are static. Just
    // one application object may exist in a process, hence the check before creating it; it is
    // left alive for later tests.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    CTableServer server("enter-refused");
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(app.InitInstance(HandOver(server.Port())));
    TableDataBuilder table;
    table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
    table.seated.push_back(MakePlayer(kMyUser, kChair, 0, "me"));
    ASSERT_TRUE(app.SetTableData(table.Build()));
    CGameFrameWnd frame(app);
    app.SetMainFrame(&frame);
    platform::Message enter;
    enter.number = WM_ENTER_GAME;
    // The message is handed straight to the frame instead of being queued, so its handling is over
    // when this returns.
    EXPECT_EQ(frame.HandleMessage(enter), 0);
    // The start-up already made two calls, the connecting text and the hide, so the refusal is the
    // third, at index 2.
    auto calls = status->WaitFor(3);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2].text, GBK_TEXT("没有空余的旁观位置。"));
    EXPECT_EQ(calls[2].seconds, 0);
    EXPECT_EQ(app.waits, std::vector<uint32_t>{2000});
    // The close request waits in the frame's queue.
    platform::Message message;
    bool closePosted = false;
    // Empties the queue without dispatching, so the close request is seen but not carried out.
    // Target and number must both match, since other messages may be waiting as well.
    while (platform::MessageQueue::Current().Peek(message))
        closePosted = closePosted || (message.target == platform::TargetHandle(frame.WindowHandle()) &&
                                      message.number == WM_FRAME_CLOSE);
    EXPECT_TRUE(closePosted);
    // The frame is a local and is gone before TearDown calls ExitInstance, so the application must
    // not keep pointing at it.
    app.SetMainFrame(nullptr);
}

TEST_F(StartupConnectTest, StatusDialogOnTheUiThread_ShowsTheConnectingTextAndHidesItOnceAccepted)
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    CStatusDialogHost host("");
    // A second application, because the fixture's one is tied to the recording display. TearDown
    // does not know about it, so the test ends and disconnects it itself.
    CConnectApp realApp;
    realApp.lobbyPath = app.lobbyPath;
    realApp.SetStatusDisplay(host.Queue());
    realApp.SetLobbyChannel(&lobby);
    CTableServer server("ok");
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(realApp.InitInstance(HandOver(server.Port())));
    // The communication thread has passed both texts on by the time it has ended.
    realApp.StopCommThread();
    // The dialog belongs to this thread, and its queued commands run here, when asked. With the
    // communication thread already ended, the show and the hide are both waiting and are carried
    // out in one go.
    host.RunCommandsAndTimers();
    // Hiding leaves the last text in the dialog, so the text proves that the show arrived and the
    // visibility that the hide did.
    EXPECT_EQ(host.Dialog()->Text(), GBK_TEXT("正在连接游戏服务器......"));
    EXPECT_FALSE(host.Dialog()->isVisible());
    realApp.ExitInstance();
    realApp.connection.Disconnect();
}

TEST_F(StartupConnectTest, EightFields_AsksForTheLobbyBeforeAnyThreadOrSocket)
{
    // The string stops after the chair, four fields short of what HandOver builds. The user gets
    // one question, and the missing thread and the socket value of -1 show that nothing was
    // started.
    EXPECT_FALSE(app.InitInstance("1|127.0.0.1|2|3|0|55|7|1"));
    EXPECT_EQ(app.questions.size(), 1u);
    EXPECT_EQ(app.GetCommThread(), nullptr);
    EXPECT_EQ(app.connection.GetSocket(), -1);
}

TEST_F(StartupConnectTest, StopCommThreadTwice_DoesNothingTheSecondTime)
{
    ASSERT_TRUE(app.StartCommThread());
    ASSERT_NE(app.GetCommThread(), nullptr);
    app.StopCommThread();
    EXPECT_EQ(app.GetCommThread(), nullptr);
    app.StopCommThread();
    EXPECT_EQ(app.GetCommThread(), nullptr);
    // The ending thread hid the dialog for good; without a thread the texts go nowhere.
    app.ShowStatusText("x", true);
    app.ShowStatusTextFor("y", 3);
    // The call awaited is the hide from the first stop. A size of exactly 1 shows that neither
    // text nor a second hide was added.
    auto calls = status->WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].seconds, -1);
}

}  // namespace
