// The engine system on the table pane: frames drawn into the presented picture and painted,
// and the pointer reaching the input manager in logical coordinates.
#include "support/FrameTestSupport.h"

#include "engine/controls/InputManager.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"
#include "shell/EngineHostQtSystem.h"
#include "shell/GameFrameWndBasic.h"
#include "shell/QZGameTableView.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A table that fixes its logical screen before the screen exists, as the card table does.
class CFixedSizeEngine : public CEngineSystem
{
public:
    // The 780 by 720 logical screen on a 1000 by 800 pane gives the two axes different scales,
    // 780/1000 and 720/800, so a mix-up of width and height shows in the results.
    void OnHostInit() override { SetLogicalSize(780, 720, 1); }
};

// Red lies in the low byte here, while a pixel of the presented frame starts with blue, so a
// swapped channel would turn the picture blue.
constexpr uint32_t kRed = 0x0000FF;  // 0x00BBGGRR

// Members are destroyed in reverse order, so the clock, the application, the engine and its host
// outlive the pane that uses them.
class EngineHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is built.
        EnsureQtApplication();
        pane = std::make_unique<CQZGameTableView>(app);
        pane->resize(1000, 800);
        pane->show();
        PumpEvents();
        pane->SetInitOnUpdate(true);
        // The engine is attached before the initial update, because the tests expect it to be
        // initialised as soon as SetUp is done.
        ASSERT_TRUE(pane->AttachEngine(&host));
        pane->OnInitialUpdate();
        pane->OnGameEntered();
    }
    void TearDown() override { pane.reset(); }

    platform::FakeClock clock;
    platform::ScopedClock scopedClock{clock};
    CTestApp app;
    CFixedSizeEngine engine;
    CEngineSystemHost host{engine};
    std::unique_ptr<CQZGameTableView> pane;
};

TEST_F(EngineHostTest, EngineHost_RendersFramesIntoThePresentedPicture)
{
    ASSERT_TRUE(engine.IsInitialised());
    EXPECT_EQ(engine.GameSet().logicalWidth, 780);
    // The logical width stays fixed at 780 while the device width follows the pane.
    EXPECT_EQ(engine.GameSet().deviceWidth, 1000);
    engine.Scene().GetScreen().SetBackgroundColour(kRed, 0);
    engine.InvalidateScreen();
    // The fake clock stands still by itself, so time is moved by hand before the tick that draws.
    clock.Advance(40);
    pane->FrameTick();
    const ScreenTarget frame = host.PresentedFrame();
    ASSERT_TRUE(frame.IsUsable());
    EXPECT_EQ(frame.width, 1000);
    EXPECT_EQ(frame.height, 800);
    // Row 400 and column 500 are the middle of 1000 by 800. The row step comes from RowBytes, and
    // a pixel takes 4 bytes.
    const uint8_t* centre = frame.pixels + 400 * frame.RowBytes() + 500 * 4;
    EXPECT_EQ(centre[2], 0xFF);  // bytes B, G, R, A
    EXPECT_EQ(centre[1], 0x00);
    EXPECT_EQ(centre[0], 0x00);
    // The second check goes through Qt's painting, so a correct frame that never reaches the
    // widget still fails.
    const QImage picture = pane->grab().toImage();
    EXPECT_EQ(picture.pixelColor(500, 400), QColor(255, 0, 0));
    EXPECT_FALSE(SaveScreenshot(*pane, "table_pane_engine").empty());
}

TEST_F(EngineHostTest, EngineHost_ClickReachesTheInputManagerAtLogicalCoordinates)
{
    const QPointF at(500, 400);
    QMouseEvent move(QEvent::MouseMove, at, pane->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, at, pane->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(pane.get(), &move);
    QCoreApplication::sendEvent(pane.get(), &press);
    CInputManager* input = engine.GetInputManager();
    ASSERT_NE(input, nullptr);
    // 500 * 780 / 1000 gives 390, and 400 * 720 / 800 gives 360 below.
    EXPECT_EQ(input->GetInputState().x, 390);
    EXPECT_EQ(input->GetInputState().y, 360);
    EXPECT_NE(input->GetInputState().flags & kInputLeftHeld, 0u);
}

TEST_F(EngineHostTest, EngineHost_CleanupStopsThePaneTimers)
{
    // The id is read before Cleanup, so the later check asks about the same timer that was seen
    // running.
    const int64_t hover = pane->HoverTimerId();
    EXPECT_TRUE(pane->IsPaneTimerRunning(hover));
    engine.Cleanup();
    EXPECT_FALSE(pane->IsPaneTimerRunning(hover));
    EXPECT_FALSE(pane->IsFrameTimerRunning());
}

TEST(EngineFrameTest, EngineHost_MainWindowShowsTheEngineTableOnTheLeft)
{
    EnsureQtApplication();
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(clock);
    CTestApp app;
    CEngineSystem engine;
    CEngineSystemHost host(engine);
    CGameBasicFrame frame(app, &host);
    app.SetMainFrame(&frame);
    frame.Create();
    frame.SetLobby(nullptr, &app.lobby);
    frame.showMaximized();
    PumpEvents();
    frame.InitialUpdateFrame();
    ASSERT_TRUE(platform::PostMessage(frame.WindowHandle(), WM_ENTER_GAME));
    PumpEvents();
    ASSERT_TRUE(frame.GetTablePane()->IsStarted());
    // Read as 0x00BBGGRR this is blue 2E, green 6B, red 1F, hence the reversed order in the QColor
    // below.
    constexpr uint32_t kGreen = 0x2E6B1F;
    engine.Scene().GetScreen().SetBackgroundColour(kGreen, 0);
    engine.InvalidateScreen();
    clock.Advance(40);
    frame.GetTablePane()->FrameTick();
    const QImage picture = frame.grab().toImage();
    const QRect table = frame.GetTablePane()->geometry();
    EXPECT_EQ(picture.pixelColor(table.center()), QColor(0x1F, 0x6B, 0x2E));
    // The other column must keep its own colour, which proves the engine did not paint over the
    // whole window.
    EXPECT_NE(picture.pixelColor(frame.RightColumn()->geometry().center()), QColor(0x1F, 0x6B, 0x2E));
    EXPECT_FALSE(SaveScreenshot(frame, "frame_with_engine").empty());
    // The frame is declared last and destroyed first, so the application's pointer to it is
    // cleared while both exist.
    app.SetMainFrame(nullptr);
}

}  // namespace
