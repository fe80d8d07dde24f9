// An engine that refuses to start is never run: the main window is made, the game is entered
// and the player clicks and types on the table, yet the engine gets no screen, no start, no
// frame and no input, and the window still draws and closes as one without an engine.
#include "support/FrameTestSupport.h"

#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"
#include "shell/EngineHostQtSystem.h"
#include "shell/GameFrameWndBasic.h"
#include "shell/QZGameTableView.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The engine's own steps that only a started engine may see.
class CRefusingEngine : public CEngineSystem
{
public:
    std::vector<std::string> steps;

    int CanStart() override { return steps.push_back("CanStart"), 0; }
    void OnHostInit() override { steps.push_back("OnHostInit"); }
    void LoadResources() override { steps.push_back("LoadResources"); }
    void InitObjects() override { steps.push_back("InitObjects"); }
    void StartGame() override { steps.push_back("StartGame"); }
    void OnBeforeRender() override { steps.push_back("OnBeforeRender"); }
    void OnCleanup() override { steps.push_back("OnCleanup"); }
    int OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override
    {
        steps.push_back("OnLButtonDown");
        return CEngineSystem::OnLButtonDown(flags, x, y);
    }
    int OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags) override
    {
        steps.push_back("OnKeyDown");
        return CEngineSystem::OnKeyDown(key, repeatCount, flags);
    }
};

TEST(RefusedEngineTest, RefusedEngineNotStarted_TheGameIsEnteredButTheEngineNeverRuns)
{
    EnsureQtApplication();
    CTestApp app;
    CRefusingEngine engine;
    {
        CEngineSystemHost host(engine);
        CGameBasicFrame frame(app, &host);
        app.SetMainFrame(&frame);
        frame.Create();
        frame.SetLobby(nullptr, &app.lobby);
        frame.resize(1000, 760);
        frame.show();
        PumpEvents();
        frame.InitialUpdateFrame();
        ASSERT_TRUE(platform::PostMessage(frame.WindowHandle(), WM_ENTER_GAME));
        CQZGameTableView* pane = frame.GetTablePane();
        ASSERT_NE(pane, nullptr);
        // Time for the frame timer to have ticked many times had it been started.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        const QPointF at(pane->width() / 2.0, pane->height() / 2.0);
        const QPointF global = pane->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(pane, &move);
        QCoreApplication::sendEvent(pane, &press);
        QCoreApplication::sendEvent(pane, &release);
        QCoreApplication::sendEvent(pane, &key);
        PumpEvents();

        EXPECT_FALSE(pane->IsStarted());
        EXPECT_FALSE(pane->IsFrameTimerRunning());
        EXPECT_EQ(pane->GetEngine(), nullptr);
        EXPECT_FALSE(engine.IsInitialised());
        // The window still draws: the table pane is there and painted.
        const QImage picture = frame.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), frame.width());
        const QImage table = pane->grab().toImage();
        EXPECT_FALSE(table.isNull());
        EXPECT_EQ(table.size(), pane->size());
        app.SetMainFrame(nullptr);
    }
    // Closing the window cleaned nothing up that was never set up.
    EXPECT_EQ(engine.steps, (std::vector<std::string>{"CanStart"}));
}

}  // namespace
