// The table pane's base: its game clock (whose running state tells the application whether a
// game is being played), its numbered timers, a cursor mode and an optional background
// picture stretched to the pane.
#pragma once

#include "platform/qt/QtTimerSet.h"
#include "shell/GameAppHooks.h"
#include "shell/GameFormView.h"

#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <memory>

constexpr int64_t TIMER_GAME_CLOCK = 1000;
constexpr uint32_t kGameClockPeriodMs = 1000;

class CGameTableView : public CGameFormView, public IGameTablePane
{
    Q_OBJECT

public:
    enum CursorMode : int32_t { kCursorArrow = 0, kCursorHand = 1, kCursorSizeAll = 2 };

    explicit CGameTableView(CGameApp& app, QWidget* parent = nullptr);
    ~CGameTableView() override;

    virtual void StartGameClock();
    virtual void StopGameClock();
    // I left, a player of my table left, or the connection was lost; the base does nothing.
    void OnTableOver() override {}
    virtual void OnTableHook74(int32_t, int32_t) {}
    bool IsGameClockRunning() const override { return m_gameClockTimer != 0; }

    // Numbered timers on this pane (the card table's turn timer among them): each expiry
    // reaches OnPaneTimer with its id until the timer is killed.
    void SetPaneTimer(int64_t id, uint32_t periodMs);
    bool KillPaneTimer(int64_t id);
    bool IsPaneTimerRunning(int64_t id) const { return m_timers->IsRunning(id); }
    // Runs a timer's expiry now (tests).
    void FirePaneTimer(int64_t id) { OnPaneTimer(id); }

    void SetCursorMode(CursorMode mode);
    CursorMode GetCursorMode() const { return m_cursorMode; }
    void SetBackground(const QImage& picture);
    const QPixmap& StretchedBackground() const { return m_stretched; }

protected:
    virtual void OnPaneTimer(int64_t id);
    void OnSize(int32_t width, int32_t height, bool changed) override;
    void paintEvent(QPaintEvent* event) override;
    void StretchBackground();

private:
    CursorMode m_cursorMode = kCursorArrow;
    QImage m_background;
    QPixmap m_stretched;
    int64_t m_gameClockTimer = 0;
    std::unique_ptr<platform::QtTimerSet> m_timers;
};
