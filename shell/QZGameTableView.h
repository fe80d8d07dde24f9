// The engine host: the table pane that attaches the engine system, builds its screen on the
// pane, drives it with the frame and hover timers, passes it the mouse, the keys and the
// pane's size, presents its picture with QPainter and cleans it up when the pane goes. It owns
// no game logic and not the engine (the application does).
#pragma once

#include "shell/QtCursorHost.h"
#include "shell/EngineHostQt.h"
#include "shell/GameTableView.h"
#include "shell/ShownPixels.h"

#include <QMetaObject>
#include <QTimer>

#include <cstdint>
#include <memory>

class QKeyEvent;
class QMouseEvent;

constexpr int kFrameCostRingSize = CFrameCostRing::kSize;

class CQZGameTableView : public CGameTableView
{
    Q_OBJECT

public:
    // A resting frame timer still looks in this often, in case work came by a road that the
    // check before the loop sleeps cannot see.
    static constexpr uint32_t kLongestRestMs = 500;
    static constexpr uint32_t kHoverPeriodMs = 100;
    // While the frame timer rests, the hover ticks ride on its wake-ups (one wake instead of
    // two): a hover tick due within this much of a wake-up, before or after, is run in it.
    static constexpr uint32_t kHoverShareMs = 50;

    explicit CQZGameTableView(CGameApp& app, QWidget* parent = nullptr);
    ~CQZGameTableView() override;

    // 1: the screen is built in the initial update; 0: when the table has been entered.
    // Ignored once started.
    void SetInitOnUpdate(bool onUpdate);
    // Keeps the engine (not owned) and runs its attach steps; false when it refuses to start
    // (the engine then stays kept but is never run).
    bool AttachEngine(IHostedEngine* engine);
    IHostedEngine* GetEngine() const { return m_engine; }
    CQtCursorHost* GetCursorHost() const { return m_cursorHost.get(); }
    // Stops the frame and hover timers (the engine's clean-up asks for it).
    void KillTimers();

    void OnInitialUpdate() override;
    void OnGameEntered() override;

    bool IsStarted() const { return m_started != 0; }
    bool IsFrameTimerRunning() const { return m_frameTimer.isActive() || m_frameTimerOn; }
    int64_t HoverTimerId() const { return m_hoverTimerId; }
    // One tick of the frame timer, and the hover timer's tick (tests drive both).
    void FrameTick();
    void HoverTick();
    // The next frame tick is due within this many ms (for tests of the idle schedule).
    int NextFrameTickMs() const { return m_frameTimer.isActive() ? m_frameTimer.remainingTime() : -1; }
    // Frames whose changes were handed to the window system to be painted.
    int64_t PresentedFrameCount() const { return m_presentedFrames; }

protected:
    void InitEngineScreen();
    void OnPaneTimer(int64_t id) override;
    void OnSize(int32_t width, int32_t height, bool changed) override;
    // The pointer lies inside the pane's screen rectangle.
    virtual bool IsCursorInside() const;

    void paintEvent(QPaintEvent* event) override;
    // Paints the event's area by copying the frame straight into the picture painted; false when
    // a painter must do it.
    bool PaintStraightIntoImage(const QPaintEvent& event);
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool CanTakeInput() const { return m_engine && m_engine->IsInitialised(); }
    void PassButton(QMouseEvent* event, bool down);
    // Key messages of the pane's children reach the engine too.
    bool PassKey(QKeyEvent* event, bool down);
    // Arms the frame timer for the next frame, or, while the engine has no work before it, for
    // when it has; a timer already due sooner (by more than the slack) is left alone.
    void ScheduleFrameTick(int slackMs = 0);
    // Before the loop sleeps: whatever ran since the last tick (a notification from the server,
    // a dialog, a menu) may have given the engine work; the resting timer is then brought
    // forward, so no road that gives the engine work has to wake the timer itself.
    void WakeIfWorkWaits();
    // The hover tick rides on the resting frame timer, or has its own timer again.
    void RideHoverOnFrameTimer(bool ride);
    // While the resting pane arms no wake-up for hover ticks that would only count time, the
    // ticks due since the last are run when it wakes anyway, at the pointer's state of then.
    void CatchUpHoverTicks();
    // Before anything is passed in: the hover ticks and the engine's unseen steps left for later.
    void CatchUp();
    // Runs a tick as soon as the loop is free: something may have queued engine messages.
    void RequestDrain();
    void StoreWindowOrigin();

    IHostedEngine* m_engine = nullptr;
    CFrameCostRing m_frameCosts;
    int32_t m_hovering = 0;
    int64_t m_hoverTimerId = 0;
    int32_t m_started = 0;
    int32_t m_initOnUpdate = 0;
    bool m_frameTimerOn = false;
    uint32_t m_lastFrameAt = 0;
    bool m_haveFrame = false;
    // The frame timer is armed later than the next frame, the engine having no work before.
    bool m_resting = false;
    // The hover timer is stopped and the frame timer runs the hover ticks (only while resting).
    bool m_hoverRides = false;
    uint32_t m_lastHoverAt = 0;
    // The resting frame timer was armed without regard to the hover ticks: they only count.
    bool m_hoverWaits = false;
    QMetaObject::Connection m_wakeWatch;
    const QEvent* m_childKey = nullptr;
    QTimer m_frameTimer;
    CShownPixels m_shown;
    int64_t m_presentedFrames = 0;
    std::unique_ptr<CQtCursorHost> m_cursorHost;
};

// Qt's key to the system's virtual-key code; 0 for keys it has none for.
uint32_t VirtualKeyFromQt(int qtKey);
