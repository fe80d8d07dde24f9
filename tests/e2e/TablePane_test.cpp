// The engine host pane: the order of the host contract, the frame gate and its cost ring,
// the hover timer, the other timers, input at the pane's coordinates and the presented picture.
#include "support/FrameTestSupport.h"

#include "shell/QZGameTableView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A pane whose pointer test the test decides.
class CTestTablePane : public CQZGameTableView
{
public:
    using CQZGameTableView::CQZGameTableView;
    bool inside = false;

protected:
    bool IsCursorInside() const override { return inside; }
};

class TablePaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        pane = std::make_unique<CTestTablePane>(app);
        pane->resize(400, 300);
        pane->show();
        PumpEvents();
    }
    void Start()
    {
        pane->SetInitOnUpdate(true);
        ASSERT_TRUE(pane->AttachEngine(&engine));
        pane->OnInitialUpdate();
        pane->OnGameEntered();
    }

    CTestApp app;
    CRecordingEngine engine;
    std::unique_ptr<CTestTablePane> pane;
};

TEST_F(TablePaneTest, TablePane_KeepsTheHostContractInOrder)
{
    Start();
    // The pane's first size takes the engine's size rule at once, as a resize does (the device
    // first, then the origin), before anything is loaded or laid out at the screen's size.
    const std::vector<std::string> expected = {"CanStart",       "ResetSettings",   "OnHostInit",    "Init",
                                               "InitScreen",     "OnDeviceResize",  "SetWindowOrigin",
                                               "LoadAnimations", "LoadResources",   "AllocTimerId",
                                               "InitObjects",    "StartGame",       "OnResized"};
    EXPECT_EQ(engine.calls, expected);
    EXPECT_EQ(engine.deviceWidth, 400);
    EXPECT_EQ(engine.deviceHeight, 300);
    EXPECT_TRUE(pane->IsStarted());
    EXPECT_TRUE(pane->IsPaneTimerRunning(pane->HoverTimerId()));
    EXPECT_TRUE(pane->IsFrameTimerRunning());
    pane.reset();
    EXPECT_EQ(engine.calls.back(), "Cleanup");
}

TEST_F(TablePaneTest, TablePane_RefusedEngineNotStartedIsNeverRun)
{
    engine.canStart = false;
    pane->SetInitOnUpdate(true);
    EXPECT_FALSE(pane->AttachEngine(&engine));
    // The rest of the host's road runs as it would for an engine that started.
    pane->OnInitialUpdate();
    pane->OnGameEntered();
    pane->FrameTick();
    PumpEvents();
    pane->resize(500, 320);
    PumpEvents();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), pane->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.get(), &press);
    EXPECT_FALSE(pane->IsStarted());
    EXPECT_FALSE(pane->IsFrameTimerRunning());
    EXPECT_TRUE(engine.inputs.empty());
    EXPECT_FALSE(pane->grab().isNull());
    pane.reset();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"CanStart"}));
}

TEST_F(TablePaneTest, TablePane_WithoutEngineDoesNothing)
{
    pane->OnInitialUpdate();
    pane->OnGameEntered();
    pane->FrameTick();
    pane->FirePaneTimer(TIMER_GAME_CLOCK);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), pane->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.get(), &press);
    EXPECT_FALSE(pane->IsStarted());
    EXPECT_FALSE(pane->grab().isNull());
}

TEST_F(TablePaneTest, TablePane_DrawsOnlyWhenAFrameIsDueAndAveragesItsCost)
{
    Start();
    PumpEvents();  // the start's first tick
    engine.calls.clear();
    engine.frameDue = false;
    pane->FrameTick();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"ProcessMessages", "IsFrameDue"}));

    engine.calls.clear();
    engine.frameDue = true;
    engine.busy = true;
    engine.costPerFrame = 7;
    pane->FrameTick();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"ProcessMessages", "IsFrameDue", "OnBeforeRender",
                                                      "UpdateApplies", "RenderFrame", "TakeRedrawFlag"}));
    // The ring starts at zero: one frame of 7 ms reads as 0.
    EXPECT_EQ(engine.frameCost, 0);
    for (int i = 1; i < kFrameCostRingSize; ++i)
        pane->FrameTick();
    EXPECT_EQ(engine.frameCost, 7);
    // The next tick waits for the next frame, not a millisecond.
    EXPECT_GT(pane->NextFrameTickMs(), 1);
}

TEST_F(TablePaneTest, TablePane_FrameTimerRestsUntilTheEngineHasWorkAndWakesBeforeTheLoopSleeps)
{
    Start();
    PumpEvents();
    engine.frameDue = true;
    pane->inside = true;
    // Work in 130 ms (an Apply's period): the timer sleeps until then, not one frame, and the
    // hover tick due at about that time rides on the same wake-up instead of its own timer.
    engine.untilWork = 130;
    pane->FrameTick();
    EXPECT_GT(pane->NextFrameTickMs(), 100);
    EXPECT_FALSE(pane->IsPaneTimerRunning(pane->HoverTimerId()));
    engine.calls.clear();
    engine.clock += 130;
    pane->FrameTick();
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"OnMouseEnterWindow", "OnHoverTick", "ProcessMessages", "IsFrameDue",
                                        "OnBeforeRender", "RenderFrame", "TakeRedrawFlag"}));
    // No work at all: the next hover tick is the next wake-up.
    engine.untilWork = UINT32_MAX;
    pane->FrameTick();
    EXPECT_GT(pane->NextFrameTickMs(), 50);
    EXPECT_LE(pane->NextFrameTickMs(), int(CQZGameTableView::kHoverPeriodMs));
    // Something outside the tick gave the engine work: before the loop sleeps again, the
    // timer is brought forward to the next frame and the hover has its own timer again.
    engine.untilWork = 0;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LE(pane->NextFrameTickMs(), 30);
    EXPECT_TRUE(pane->IsPaneTimerRunning(pane->HoverTimerId()));
    // The hover tick asks for no extra tick of its own.
    pane->FirePaneTimer(pane->HoverTimerId());
    EXPECT_GT(pane->NextFrameTickMs(), 0);
}

TEST_F(TablePaneTest, TablePane_HoverEntersOnceTicksInsideAndLeavesOnce)
{
    Start();
    engine.calls.clear();
    pane->inside = true;
    pane->FirePaneTimer(pane->HoverTimerId());
    pane->FirePaneTimer(pane->HoverTimerId());
    pane->inside = false;
    pane->FirePaneTimer(pane->HoverTimerId());
    pane->FirePaneTimer(pane->HoverTimerId());
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"OnMouseEnterWindow", "OnHoverTick", "OnHoverTick", "OnMouseLeaveWindow"}));
}

TEST_F(TablePaneTest, TablePane_OtherTimersAndTheGameClockReachTheEngine)
{
    Start();
    EXPECT_FALSE(pane->IsGameClockRunning());
    pane->StartGameClock();
    EXPECT_TRUE(pane->IsGameClockRunning());
    pane->FirePaneTimer(TIMER_GAME_CLOCK);
    pane->SetPaneTimer(19840400, 1000);
    pane->FirePaneTimer(19840400);
    EXPECT_EQ(engine.timers, (std::vector<int64_t>{TIMER_GAME_CLOCK, 19840400}));
    pane->StopGameClock();
    EXPECT_FALSE(pane->IsGameClockRunning());
    EXPECT_TRUE(pane->KillPaneTimer(19840400));
}

TEST_F(TablePaneTest, TablePane_InitOnUpdateIsIgnoredOnceStarted)
{
    pane->SetInitOnUpdate(false);
    ASSERT_TRUE(pane->AttachEngine(&engine));
    pane->OnInitialUpdate();
    EXPECT_FALSE(engine.Called("InitScreen"));
    pane->OnGameEntered();
    EXPECT_EQ(engine.Count("InitScreen"), 1u);
    EXPECT_FALSE(engine.Called("OnResized"));
    pane->SetInitOnUpdate(true);
    pane->OnInitialUpdate();
    EXPECT_EQ(engine.Count("InitScreen"), 1u);
}

TEST_F(TablePaneTest, TablePane_PassesMouseAndKeysWithPaneCoordinates)
{
    Start();
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 80), pane->mapToGlobal(QPointF(120, 80)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(120, 80), pane->mapToGlobal(QPointF(120, 80)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(120, 80), pane->mapToGlobal(QPointF(120, 80)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(3, 4), pane->mapToGlobal(QPointF(3, 4)), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    for (QEvent* event : std::initializer_list<QEvent*>{&move, &press, &release, &right, &key})
        QCoreApplication::sendEvent(pane.get(), event);
    ASSERT_EQ(engine.inputs.size(), 5u);
    EXPECT_EQ(engine.inputs[0].what, "move");
    EXPECT_EQ(engine.inputs[1].what, "ldown");
    EXPECT_EQ(engine.inputs[1].flags, kMouseFlagLeft);
    EXPECT_EQ(engine.inputs[1].x, 120);
    EXPECT_EQ(engine.inputs[1].y, 80);
    EXPECT_EQ(engine.inputs[2].what, "lup");
    EXPECT_EQ(engine.inputs[3].what, "rdown");
    EXPECT_EQ(engine.inputs[3].flags, kMouseFlagRight | kMouseFlagShift);
    EXPECT_EQ(engine.inputs[4].what, "keydown");
    EXPECT_EQ(engine.inputs[4].flags, 0x74u);
}

TEST_F(TablePaneTest, TablePane_KeysOfAChildReachTheEngineOnce)
{
    Start();
    auto* edit = new QLineEdit(pane.get());
    edit->show();
    QKeyEvent taken(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent passedUp(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &taken);
    QCoreApplication::sendEvent(edit, &passedUp);
    ASSERT_EQ(engine.inputs.size(), 2u);
    EXPECT_EQ(engine.inputs[0].flags, uint32_t('A'));
    EXPECT_EQ(engine.inputs[1].flags, 0x74u);
    EXPECT_EQ(edit->text(), "a");
}

TEST_F(TablePaneTest, TablePane_PresentsTheEnginePicture)
{
    Start();
    engine.frameDue = true;
    pane->FrameTick();
    const QImage picture = pane->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(399, 299), QColor(0, 0, 255));
    EXPECT_FALSE(SaveScreenshot(*pane, "table_pane_recording_engine").empty());
}

TEST_F(TablePaneTest, TablePane_ResizeReachesTheEngineOnceInitialised)
{
    ASSERT_TRUE(pane->AttachEngine(&engine));
    pane->resize(500, 320);
    PumpEvents();
    EXPECT_FALSE(engine.Called("OnDeviceResize"));
    pane->SetInitOnUpdate(true);
    pane->OnInitialUpdate();
    pane->OnGameEntered();
    engine.calls.clear();
    pane->resize(640, 480);
    PumpEvents();
    EXPECT_EQ(engine.deviceWidth, 640);
    EXPECT_EQ(engine.deviceHeight, 480);
    EXPECT_TRUE(engine.Called("OnResized"));
}

}  // namespace
