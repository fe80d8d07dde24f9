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

// Four players at table 7, I am user 55 on chair 1; the others are users 100 + chair.
std::vector<uint8_t> FourPlayerTableData()
{
    std::vector<uint8_t> bytes(kTableDataPlayersOffset + 4 * kPlayerInfoSize, 0);
    platform::ByteWriter writer(bytes);
    writer.PutI32(kRoomInfoSize + 8, 4);
    for (int chair = 0; chair < 4; ++chair) {
        PlayerInfo player;
        player.SetUserId(chair == kMyChair ? kMyUser : 100 + chair);
        player.SetChair(chair);
        player.SetName("player" + std::to_string(chair));
        player.SetNickName("p" + std::to_string(chair));
        std::copy(player.Bytes().begin(), player.Bytes().end(),
                  bytes.begin() + std::ptrdiff_t(kTableDataPlayersOffset + size_t(chair) * kPlayerInfoSize));
    }
    return bytes;
}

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
        frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, FourPlayerTableData()));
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

    // The rest the client does by itself: its clock runs out at every turn of its own.
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round claim-timeout"); })) << session.Transcript();
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round continue"); })) << session.Transcript();
    ASSERT_TRUE(RunUntil([this] { return ServerSaid("round end draw"); })) << session.Transcript();
    const QString drawLine = QString::fromUtf8("【第1局】黄牌！");
    ASSERT_TRUE(RunUntil([&] { return ChatText().contains(drawLine); }))
        << ChatText().toStdString() << "\n" << session.Transcript();

    const std::string server = session.Output(CSessionHarness::Source::Server);
    for (const char* request : {"layout-ok 201160", "layout-ok 400011", "layout-ok 221080", "layout-ok 229000",
                                "layout-ok 400013"})
        EXPECT_NE(server.find(request), std::string::npos) << request << "\n" << server;
    EXPECT_EQ(server.find("layout-error"), std::string::npos) << server;
    EXPECT_EQ(server.find("round unexpected"), std::string::npos) << server;
    EXPECT_EQ(server.find("client-error"), std::string::npos) << server;
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    EXPECT_TRUE(fatalExits.empty());
    // The draw game shows the start button again for the next round.
    EXPECT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); }));
}

}  // namespace
