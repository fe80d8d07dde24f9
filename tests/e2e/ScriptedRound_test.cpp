// The long-card program plays a whole round in one process against the test table server's
// scripted round: the start button is pressed on the table, the other seats get ready, the
// banker (this client) is chosen, piao is declined, the cards are dealt, the client plays,
// lets an offered card pass, exposes a drawn king, goes on and plays again by itself (its turn
// clock runs out and automatic play takes over), and the server ends the round without a
// winner. Every request the client sent has its byte layout, and the draw-game line reaches
// the chat.
#include "support/FrameTestSupport.h"
#include "support/SessionHarness.h"

#include "engine/AudioBackend.h"
#include "engine/AudioBackendFake.h"
#include "engine/ResourceManager.h"
#include "game/CardChatPane.h"
#include "game/CardConnection.h"
#include "game/CardGameAppQt.h"
#include "game/CardTable.h"
#include "game/CardTableCommands.h"
#include "game/MainFrame.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameRecords.h"
#include "tests/game/support/CardTableFixture.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMyUser = 55;
constexpr int kMyChair = 1;
constexpr int kTable = 7;
// The whole round may take this long at most on a loaded machine (a bound, not a measurement).
constexpr auto kRoundBound = std::chrono::seconds(60);

class CRoundApp : public CDesktopCardApp<CCardGameApp>
{
public:
    CRecordingMessageBoxProvider boxes;
};

class ScriptedRoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        folder = std::filesystem::temp_directory_path() / ("scriptedround_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "temp");
        platform::SetProgramDir(folder.string() + "/");
        CResourceManager& resources = CResourceManager::Instance();
        resources.ReleaseAll();
        resources.ResetIds();
        resources.SetFailureHandlers([this](const std::string& text) { fatalBoxes.push_back(text); },
                                     [this](int code) { fatalExits.push_back(code); });
        SetMessageBoxProvider(&app.boxes);
        app.SetGameMessageProvider(&app.boxes);
        app.SetLobbyChannel(&lobby);
        SetAudioBackend(std::make_unique<CRecordingAudioBackend>());
        deadline = std::chrono::steady_clock::now() + kRoundBound;
    }
    void TearDown() override
    {
        frame.reset();
        app.SetMainFrame(nullptr);
        app.ExitInstance();
        if (CGameConnection* connection = app.GetConnection())
            connection->Disconnect();
        app.SetLobbyChannel(nullptr);
        app.SetGameMessageProvider(nullptr);
        SetMessageBoxProvider(nullptr);
        CResourceManager& resources = CResourceManager::Instance();
        resources.ReleaseAll();
        resources.ResetIds();
        resources.SetFailureHandlers([](const std::string&) {}, [](int) {});
        SetAudioBackend(nullptr);
        platform::SetProgramDir(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Runs the loop (the pane's frame and turn timers among it) until the condition holds or
    // the round's bound has passed.
    template <class Condition>
    bool RunUntil(Condition condition)
    {
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    bool ServerSaid(const std::string& text) { return session.Output(CSessionHarness::Source::Server).find(text) != std::string::npos; }

    QString ChatText()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CChatView* chat = mainFrame ? mainFrame->GetCardChatPane() : nullptr;
        return chat ? chat->GetChatView().toPlainText() : QString();
    }

    // The program as it starts from the lobby's hand-over, its window open and the table entered.
    CCardTable* EnterTable()
    {
        if (!session.StartServer("ok") || !session.ServerCommand("round draw"))
            return nullptr;
        const std::string handOver = "1|127.0.0.1|2|3|0|" + std::to_string(kMyUser) + "|" + std::to_string(kTable) +
                                     "|" + std::to_string(kMyChair) + "|0|0|demo|" +
                                     std::to_string(session.ServerPort());
        if (!app.InitInstance(handOver))
            return nullptr;
        frame = MakeCardMainFrame(app);
        if (!frame || !frame->Create())
            return nullptr;
        app.SetMainFrame(frame.get());
        frame->SetLobby(nullptr, &lobby);
        frame->showMaximized();
        PumpEvents();
        frame->InitialUpdateFrame();
        app.NotifyLobbyGameWindow(frame->WindowHandle());
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CQZGameTableView* pane = mainFrame ? mainFrame->GetTablePane() : nullptr;
        if (!pane)
            return nullptr;
        frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, FourPlayerTableData(kMyUser, kMyChair)));
        if (!RunUntil([pane] { return pane->IsStarted(); }))
            return nullptr;
        return app.GetTableObject();
    }

    static SceneMessage Command(int id)
    {
        SceneMessage message;
        message.id = id;
        return message;
    }

    std::filesystem::path folder;
    CRoundApp app;
    CRecordingLobbyChannel lobby;
    CSessionHarness session;
    std::unique_ptr<CGameFrameWnd> frame;
    std::vector<std::string> fatalBoxes;
    std::vector<int> fatalExits;
    std::chrono::steady_clock::time_point deadline;
};

TEST_F(ScriptedRoundTest, ScriptedRound_ClientPlaysARoundToADrawGame)
{
    card_test::WriteTableSkin(folder);
    CCardTable* table = EnterTable();
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); })) << session.Transcript();

    // The player presses start; the server announces the others and starts the round.
    table->OnCommand(Command(CMD_START));
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round start banker 1"); })) << session.Transcript();

    // Once the banker is chosen the piao buttons show: the player declines.
    ASSERT_TRUE(RunUntil([table] { return table->GetPhase() == PHASE_PIAO; })) << session.Transcript();
    EXPECT_TRUE(ChatText().contains(QString::fromUtf8("【第1局】庄："))) << ChatText().toStdString();
    table->OnCommand(Command(CMD_NO_PIAO));
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round piao 0"); })) << session.Transcript();

    // The client plays by itself when its clock runs out. The card offered to it afterwards the
    // player lets pass while the button shows; the server's answer makes the client end the
    // claim time itself (as it does when the clock runs out first).
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("offer pass"); })) << session.Transcript();
    bool pressedPass = false;
    ASSERT_TRUE(RunUntil([&] {
        if (!pressedPass && table->IsShown(table->m_PassButton)) {
            table->OnCommand(Command(CMD_PASS));
            pressedPass = true;
        }
        return ServerSaid("round claim-timeout");
    })) << session.Transcript();
    if (pressedPass) {
        EXPECT_TRUE(ServerSaid("round pass")) << session.Transcript();
    }
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round continue"); })) << session.Transcript();
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round end draw"); })) << session.Transcript();
    const QString drawLine = QString::fromUtf8("【第1局】黄牌！");
    ASSERT_TRUE(RunUntil([&] { return ChatText().contains(drawLine); }))
        << ChatText().toStdString() << "\n" << session.Transcript();

    const std::string server = session.Output(CSessionHarness::Source::Server);
    std::vector<std::string> requests = {"layout-ok 201160", "layout-ok 400011", "layout-ok 221080",
                                         "layout-ok 229000", "layout-ok 400013"};
    if (pressedPass)
        requests.push_back("layout-ok 229005");
    for (const std::string& request : requests)
        EXPECT_NE(server.find(request), std::string::npos) << request << "\n" << server;
    EXPECT_EQ(server.find("layout-error"), std::string::npos) << server;
    EXPECT_EQ(server.find("round unexpected"), std::string::npos) << server;
    EXPECT_EQ(server.find("client-error"), std::string::npos) << server;
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    EXPECT_TRUE(fatalExits.empty());
    EXPECT_TRUE(app.boxes.requests.empty()) << "a message box was shown";
    // The draw game shows the start button again for the next round.
    EXPECT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); }));
}

// Every game request the client can send, as its connection builds it, has the layout that
// the test server reads; the server answers the waited ones it does not expect with a refusal,
// so nothing waits out its time or brings the session back.
TEST_F(ScriptedRoundTest, ScriptedRound_EveryGameRequestOfTheClientHasItsLayout)
{
    card_test::WriteTableSkin(folder);
    ASSERT_NE(EnterTable(), nullptr) << session.Transcript();
    CCardConnection& connection = app.GetCardConnection();
    std::string text;
    int32_t code = 0;
    const LongCardId cards[] = {5};
    EXPECT_EQ(connection.PlayCard(text, cards), 1010);
    EXPECT_TRUE(connection.SendClaimTimeout(text));
    EXPECT_FALSE(connection.Peng(text, code, 0, 5, 26, 47));
    EXPECT_TRUE(connection.Pass(text, 0, 5));
    EXPECT_FALSE(connection.Chi(text, 0, 5, 30, code));
    EXPECT_FALSE(connection.Gang(text, REQ_GANG, 0, 5, {26, 47, 68}, code));
    EXPECT_FALSE(connection.Gang(text, REQ_GANG_EXPOSED, 0, 5, {26, 47, 68}, code));
    EXPECT_EQ(connection.DeclareHu(text, kMyChair, -1, 0x8000000), 1010);
    EXPECT_TRUE(connection.AskLookCard());
    EXPECT_TRUE(connection.AnswerLookCard(4242, true));
    const uint8_t on[] = {1, 0, 0, 0};
    EXPECT_EQ(connection.SendRelay(-2, 19840327, on), 0);
    EXPECT_EQ(connection.SendRelayAll(19840335, {}), 0);
    EXPECT_TRUE(connection.RequestExit("bye"));
    EXPECT_TRUE(connection.AnswerExit(101, false));
    StealSet triplet;
    triplet.ids = {5, 26, 47, kNoCard};
    triplet.type = 2;
    triplet.count = 3;
    connection.Steal(text, std::span<const StealSet>(&triplet, 1));
    connection.ChoosePiao(true);
    connection.DeclareBao(-1, false);
    connection.Continue();
    connection.PassDrawnCard(kMyChair, 5);

    const std::vector<int> ids = {221080, 229000, 229025, 229005, 229030, 229045, 229049, 229080, 221050, 221052,
                                  229500, 229510, 400006, 400007, 400010, 400011, 400012, 400013, 400014};
    for (int id : ids)
        EXPECT_TRUE(RunUntil([&] { return ServerSaid("layout-ok " + std::to_string(id)); }))
            << id << "\n" << session.Output(CSessionHarness::Source::Server);
    EXPECT_EQ(session.Output(CSessionHarness::Source::Server).find("layout-error"), std::string::npos)
        << session.Output(CSessionHarness::Source::Server);

    // A pass record four bytes short is reported, not answered.
    std::vector<uint8_t> shortPass = EncodePassRecord(RequestHeader{}, 0, 5);
    shortPass.resize(36);
    GameReply reply;
    EXPECT_TRUE(connection.Request(text, REQ_PASS, shortPass, reply, false));
    EXPECT_TRUE(RunUntil([this] { return ServerSaid("layout-error 229005 length 36, expected 40"); }))
        << session.Output(CSessionHarness::Source::Server);
}

}  // namespace
