// The card programs as a whole in one process: the program's application as it runs on the
// desktop (its boxes recorded, no audio device), its main window, the test table server and a
// recording lobby channel; helpers to pick the table's pictures, enter the table and run the loop.
#pragma once

#include "support/FrameTestSupport.h"
#include "support/ProgramBuilt.h"
#include "support/SessionHarness.h"

#include "engine/resource/ResourceManager.h"
#include "engine/sound/AudioBackend.h"
#include "engine/sound/AudioBackendFake.h"
#include "game/CardGameAppQt.h"
#include "game/MainFrame.h"
#include "platform/FileSystem.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameRecords.h"
#include "shell/QZGameTableView.h"
#include "tests/game/support/CardTableFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace card_program_test {

constexpr int kMyUser = 55;
constexpr int kMyChair = 1;
constexpr int kTable = 7;

// A left click on a tab of the bar, as the mouse gives it.
inline void ClickTab(QTabBar& tabs, int index)
{
    const QPoint tab = tabs.tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, tab, tabs.mapToGlobal(tab), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, tab, tabs.mapToGlobal(tab), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&tabs, &release);
}

// The program's application as it runs on the desktop, with the program's boxes recorded.
template <class TCardApp>
class CProgramApp : public CDesktopCardApp<TCardApp>
{
public:
    CRecordingMessageBoxProvider boxes;
};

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

    // The program's own folder when it is built, else the test skin; in CI, where every program
    // is built, a missing folder fails the test (false) instead of playing it on other pictures.
    bool UseProgramFolderOrTestSkin(const std::string& program)
    {
        if (UseProgramFolder(program))
            return true;
        if (e2e_support::InContinuousIntegration()) {
            ADD_FAILURE() << "the " << program << " program folder is not built, and in CI every program is";
            return false;
        }
        UseTestSkin();
        return true;
    }

    // Starts against the test server (given the commands), opens the window and enters the
    // table; the table pane.
    CQZGameTableView* EnterTable(const std::vector<std::string>& serverCommands = {})
    {
        if (!session.StartServer("ok")) {
            ADD_FAILURE() << session.Transcript();
            return nullptr;
        }
        for (const std::string& command : serverCommands)
            if (!session.ServerCommand(command)) {
                ADD_FAILURE() << session.Transcript();
                return nullptr;
            }
        return EnterStartedServer();
    }
    // As EnterTable with the test server already started and told what to play.
    CQZGameTableView* EnterStartedServer()
    {
        if (!app.InitInstance(HandOver(session.ServerPort()))) {
            ADD_FAILURE() << session.Transcript();
            return nullptr;
        }
        OpenWindow();
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CQZGameTableView* pane = mainFrame ? mainFrame->GetTablePane() : nullptr;
        if (!pane)
            return nullptr;
        frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, FourPlayerTableData(kMyUser, kMyChair, seatNames)));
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

    // The lobby says that a looker-on came to the table and watches chair kMyChair: only the
    // people at the table may ask anything of the player.
    void LookerOnComes(int32_t userId, const std::string& name)
    {
        PlayerInfo lookerOn;
        lookerOn.SetUserId(userId);
        lookerOn.SetChair(kMyChair);
        lookerOn.SetLookerOnFlag(1);
        lookerOn.SetName(name);
        const std::vector<uint8_t> bytes(lookerOn.Bytes().begin(), lookerOn.Bytes().end());
        frame->OnCopyData(COPYDATA_LOOKER_JOINED, EncipherAsLobby(app, bytes));
        PumpEvents();
    }

    // Runs the loop (the pane's own timers among it) until the condition holds, within the bound,
    // and never past the end of the step it runs in (see CStepBound).
    template <class Condition>
    bool RunUntil(Condition condition)
    {
        const auto until = std::min(std::chrono::steady_clock::now() + runBound, stepEnd);
        while (!condition() && std::chrono::steady_clock::now() < until) {
            PumpEvents(1);
            OnLoopTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    // A step that clicks and waits again and again (until the server has a request) ends within
    // one bound as a whole: the waits it runs, and theirs, end with it. Nested steps keep the
    // outer step's end when it comes first.
    class CStepBound
    {
    public:
        explicit CStepBound(CCardProgramFixture& fixture)
            : m_fixture(fixture), m_outerEnd(fixture.stepEnd)
        {
            fixture.stepEnd = std::min(m_outerEnd, std::chrono::steady_clock::now() + fixture.runBound);
        }
        ~CStepBound() { m_fixture.stepEnd = m_outerEnd; }
        CStepBound(const CStepBound&) = delete;
        CStepBound& operator=(const CStepBound&) = delete;
        bool Over() const { return std::chrono::steady_clock::now() >= m_fixture.stepEnd; }

    private:
        CCardProgramFixture& m_fixture;
        std::chrono::steady_clock::time_point m_outerEnd;
    };

    // Called at every turn of the loop above (the gallery keeps the window's pictures there).
    virtual void OnLoopTurn() {}

    // The names the lobby gives the players, by chair (GBK; empty or missing: "player<chair>").
    std::vector<std::string> seatNames;
    // How long the loop may run at most for a step (a bound, not a measurement).
    std::chrono::seconds runBound{15};
    // The end of the step that runs now (CStepBound); no end outside one.
    std::chrono::steady_clock::time_point stepEnd = std::chrono::steady_clock::time_point::max();
    std::filesystem::path folder;
    CProgramApp<TCardApp> app;
    CRecordingLobbyChannel lobby;
    CSessionHarness session;
    std::unique_ptr<CGameFrameWnd> frame;
    std::vector<std::string> fatalBoxes;
    std::vector<int> fatalExits;
};

}  // namespace card_program_test
