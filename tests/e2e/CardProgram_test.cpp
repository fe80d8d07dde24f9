// The long-card program as a whole, in one process: its application object starts against the
// test table server, the game's main window hosts the application's own card table, the
// lobby's table data enters the table, and the table's scene is built (every seat and card,
// the start button) and drawn, on our small test skin and on the program's own folder of the
// build; closing the window cleans the engine up with it. The poker-deck program draws its own
// table from its own folder the same way.
#include "support/FrameTestSupport.h"
#include "support/SessionHarness.h"

#include "engine/AudioBackend.h"
#include "engine/AudioBackendFake.h"
#include "engine/ResourceManager.h"
#include "game/CardGameAppQt.h"
#include "game/CardTable.h"
#include "game/MainFrame.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameRecords.h"
#include "tests/game/support/CardTableFixture.h"

#include <QCoreApplication>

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
// How long the loop may run at most for a step (a bound, not a measurement).
constexpr auto kRunBound = std::chrono::seconds(15);

// The program's application as it runs on the desktop, with the program's boxes recorded.
template <class TCardApp>
class CProgramApp : public CDesktopCardApp<TCardApp>
{
public:
    CRecordingMessageBoxProvider boxes;
};

// The picture the pane shows has the table in it: a point inside the table's border is not
// black, as the screen is before the first full frame.
bool ShowsTheTable(const IHostedEngine& engine)
{
    const ScreenTarget frame = engine.PresentedFrame();
    if (!frame.IsUsable() || frame.bytesPerPixel < 3)
        return false;
    const uint8_t* pixel =
        frame.pixels + int64_t(frame.height / 10) * frame.RowBytes() + int64_t(frame.width / 10) * frame.bytesPerPixel;
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
}

template <class TCardApp>
class CCardProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        folder = std::filesystem::temp_directory_path() / ("cardprogram_" + std::to_string(::getpid()));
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
        // Sounds and music are recorded, no device is opened.
        SetAudioBackend(std::make_unique<CRecordingAudioBackend>());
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

    // The table's pictures: our small test skin, or those of the program's folder in the build
    // (false when that folder has not been built).
    void UseTestSkin() { card_test::WriteTableSkin(folder); }
    bool UseProgramFolder(const std::string& program)
    {
        const std::filesystem::path programDir = std::filesystem::path(PROJECT_BINARY_DIR) / "apps" / program;
        std::error_code error;
        if (!std::filesystem::is_directory(programDir / "skins", error))
            return false;
        for (const auto& entry : std::filesystem::directory_iterator(programDir, error))
            if (entry.is_directory())
                std::filesystem::create_directory_symlink(entry.path(), folder / entry.path().filename(), error);
        return true;
    }

    // Starts against the test server, opens the window and enters the table; the table pane.
    CQZGameTableView* EnterTable()
    {
        if (!session.StartServer("ok")) {
            ADD_FAILURE() << session.Transcript();
            return nullptr;
        }
        if (!app.InitInstance(HandOver(session.ServerPort()))) {
            ADD_FAILURE() << session.Transcript();
            return nullptr;
        }
        OpenWindow();
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CQZGameTableView* pane = mainFrame ? mainFrame->GetTablePane() : nullptr;
        if (!pane)
            return nullptr;
        frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, FourPlayerTableData(kMyUser, kMyChair)));
        if (!RunUntil([pane] { return pane->IsStarted(); })) {
            ADD_FAILURE() << "the table was not entered\n" << session.Transcript();
            return nullptr;
        }
        return pane;
    }

    std::string HandOver(int port) const
    {
        return "1|127.0.0.1|2|3|0|" + std::to_string(kMyUser) + "|" + std::to_string(kTable) + "|" +
               std::to_string(kMyChair) + "|0|0|demo|" + std::to_string(port);
    }

    // The window as the program makes it after the start-up.
    void OpenWindow()
    {
        frame = MakeCardMainFrame(app);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->Create());
        app.SetMainFrame(frame.get());
        frame->SetLobby(nullptr, &lobby);
        frame->showMaximized();
        PumpEvents();
        frame->InitialUpdateFrame();
        app.NotifyLobbyGameWindow(frame->WindowHandle());
    }

    // Runs the loop (the pane's own timers among it) until the condition holds, within the bound.
    template <class Condition>
    bool RunUntil(Condition condition)
    {
        const auto until = std::chrono::steady_clock::now() + kRunBound;
        while (!condition() && std::chrono::steady_clock::now() < until) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    std::filesystem::path folder;
    CProgramApp<TCardApp> app;
    CRecordingLobbyChannel lobby;
    CSessionHarness session;
    std::unique_ptr<CGameFrameWnd> frame;
    std::vector<std::string> fatalBoxes;
    std::vector<int> fatalExits;
};

class CardProgramTest : public CCardProgramFixture<CCardGameApp>
{
};

class PokerProgramTest : public CCardProgramFixture<CPokerCardGameApp>
{
};

TEST_F(CardProgramTest, CardProgram_EntersTheTableAndBuildsTheCardTableScene)
{
    UseTestSkin();
    ASSERT_TRUE(session.StartServer("ok")) << session.Transcript();
    ASSERT_TRUE(app.InitInstance(HandOver(session.ServerPort()))) << session.Transcript();
    // The application made its table before the window and attached it.
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetApp(), &app);
    EXPECT_EQ(app.GetCardTable(), table);

    OpenWindow();
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    EXPECT_EQ(app.GetCardPanes(), mainFrame);
    CQZGameTableView* pane = mainFrame->GetTablePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetEngine(), nullptr);
    ASSERT_TRUE(pane->GetEngine()->IsInitialised());
    ASSERT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());

    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, FourPlayerTableData(kMyUser, kMyChair)));
    ASSERT_TRUE(RunUntil([pane] { return pane->IsStarted(); })) << session.Transcript();
    EXPECT_TRUE(app.HasEnteredTable());
    EXPECT_NE(session.WaitFor(CSessionHarness::Source::Server, "layout-ok 200110", 5000), std::string::npos)
        << session.Transcript();

    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table->GetSeat(seat), nullptr) << "seat " << seat;
    for (int slot = 0; slot < CCardTable::kCardSlots; ++slot)
        EXPECT_NE(table->GetCard(slot), nullptr) << "card " << slot;
    EXPECT_EQ(table->GetMyChair(), kMyChair);
    EXPECT_NE(table->m_StartButton, 0);
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    EXPECT_TRUE(fatalBoxes.empty());
    EXPECT_TRUE(fatalExits.empty());

    // The pane's frame timer draws the table.
    IHostedEngine* engine = pane->GetEngine();
    EXPECT_TRUE(RunUntil([engine] { return ShowsTheTable(*engine); }));
    EXPECT_FALSE(SaveScreenshot(*frame, "card_program_table").empty());

    // The window goes with the table pane, which cleans the engine up; the table stays the
    // application's.
    frame.reset();
    app.SetMainFrame(nullptr);
    EXPECT_EQ(app.GetTableObject(), table);
    EXPECT_EQ(app.GetCardPanes(), nullptr);
}

TEST_F(CardProgramTest, CardProgram_DrawsTheTableFromTheProgramsOwnFolder)
{
    if (!UseProgramFolder("yorv"))
        GTEST_SKIP() << "the yorv program folder is not built";
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    IHostedEngine* engine = pane->GetEngine();
    EXPECT_TRUE(RunUntil([engine] { return ShowsTheTable(*engine); }));
    EXPECT_FALSE(SaveScreenshot(*frame, "card_program_own_folder").empty());
}

TEST_F(PokerProgramTest, PokerProgram_DrawsItsOwnTableFromItsOwnFolder)
{
    if (!UseProgramFolder("zemb"))
        GTEST_SKIP() << "the zemb program folder is not built";
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(fatalBoxes.empty()) << platform::GbkToUtf8(fatalBoxes.front());
    CCardTable* table = app.GetTableObject();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<CPokerCardTable*>(table), nullptr);
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_NE(table->GetSeat(seat), nullptr) << "seat " << seat;
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
    IHostedEngine* engine = pane->GetEngine();
    EXPECT_TRUE(RunUntil([engine] { return ShowsTheTable(*engine); }));
    EXPECT_FALSE(SaveScreenshot(*frame, "poker_program_own_folder").empty());
}

}  // namespace
