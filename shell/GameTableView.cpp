// The table pane's base: game clock, numbered timers, cursor mode and background.
#include "shell/GameTableView.h"

#include <QPainter>
#include <QPaintEvent>

// Gives the table pane its clock, timers, cursor and background. The timers share one QtTimerSet
// whose expiries arrive at OnPaneTimer, a virtual that does nothing here; the game clock is one
// timer of that set, and a non-zero m_gameClockTimer marks it as running. The background is held
// as the picture given and as a pixmap stretched to the pane, so that painting needs no scaling.
CGameTableView::CGameTableView(CGameApp& app, QWidget* parent)
    : CGameFormView(app, parent),
      m_timers(std::make_unique<platform::QtTimerSet>([this](int64_t id) { OnPaneTimer(id); }))
{
    SetCursorMode(kCursorArrow);
}

CGameTableView::~CGameTableView() = default;

void CGameTableView::StartGameClock()
{
    StopGameClock();
    m_timers->Set(TIMER_GAME_CLOCK, kGameClockPeriodMs);
    m_gameClockTimer = TIMER_GAME_CLOCK;
}

void CGameTableView::StopGameClock()
{
    if (m_gameClockTimer)
        m_timers->Kill(m_gameClockTimer);
    m_gameClockTimer = 0;
}

void CGameTableView::SetPaneTimer(int64_t id, uint32_t periodMs) { m_timers->Set(id, periodMs); }

bool CGameTableView::KillPaneTimer(int64_t id)
{
    // Killing the clock by its id must also clear the mark, or IsGameClockRunning would go on
    // reporting a game.
    if (id == m_gameClockTimer)
        m_gameClockTimer = 0;
    return m_timers->Kill(id);
}

void CGameTableView::OnPaneTimer(int64_t) {}

void CGameTableView::SetCursorMode(CursorMode mode)
{
    m_cursorMode = mode;
    switch (mode) {
    case kCursorHand:
        setCursor(Qt::PointingHandCursor);
        break;
    case kCursorSizeAll:
        setCursor(Qt::SizeAllCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void CGameTableView::SetBackground(const QImage& picture)
{
    m_background = picture;
    StretchBackground();
    update();
}

void CGameTableView::OnSize(int32_t width, int32_t height, bool changed)
{
    if (!changed)
        return;
    // update only queues the repaint, so the pixmap is rebuilt before it is drawn.
    update(0, 0, width, height);
    StretchBackground();
}

void CGameTableView::StretchBackground()
{
    if (m_background.isNull())
        return;
    m_stretched = QPixmap();
    if (width() <= 0 || height() <= 0)
        return;
    m_stretched = QPixmap::fromImage(m_background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void CGameTableView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Source and target rectangles are the same because the pixmap has the pane's size.
    if (!m_stretched.isNull())
        painter.drawPixmap(event->rect(), m_stretched, event->rect());
    else
        painter.fillRect(event->rect(), Qt::black);
}
