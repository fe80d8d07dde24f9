// The slide-up popup: place, rise, stay, sink and self-deletion, and the once-per-process hooks.
#include "shell/controls/SlidePopupDlg.h"

#include "shell/controls/ControlSupport.h"

#include "engine/core/EngineLog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The popups created and not yet deleted, oldest first. A popup belongs to the desktop, not to
// a window, and each stands left of those open in the process, so the process keeps the list.
std::vector<CSlidePopupDlg*> g_openPopups;
// The three mid-way hooks fire once in the life of the process, whichever popup reaches them.
bool g_sinkThirdArmed = true;
bool g_riseHalfArmed = true;
bool g_sinkHalfArmed = true;

std::function<QRect()>& WorkAreaSource()
{
    static std::function<QRect()> source;
    return source;
}

std::function<int()>& BaseLineSource()
{
    static std::function<int()> source;
    return source;
}

QRect CurrentWorkArea()
{
    if (WorkAreaSource())
        return WorkAreaSource()();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 800, 600);
}

}  // namespace

CSlidePopupDlg::CSlidePopupDlg()
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_workArea(CurrentWorkArea()),
      m_timers([this](int64_t id) { OnTimer(id); })
{
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    m_leftEdge = m_workArea.x() + m_workArea.width() - 210 - 10 * int(g_openPopups.size());
}

CSlidePopupDlg::~CSlidePopupDlg()
{
    m_timers.KillAll();
    if (m_created)
        std::erase(g_openPopups, this);
}

void CSlidePopupDlg::SetSize(int width, int height)
{
    m_width = std::clamp(width, 0, kMaxSide);
    m_height = std::clamp(height, 0, kMaxSide);
}

void CSlidePopupDlg::SetShowTime(int seconds)
{
    // A day at most, and never negative.
    m_showTime = std::clamp(seconds, 0, 86400) * 1000;
}

int CSlidePopupDlg::OpenCount() { return int(g_openPopups.size()); }

void CSlidePopupDlg::SetWorkAreaSource(std::function<QRect()> source) { WorkAreaSource() = std::move(source); }

void CSlidePopupDlg::SetBaseLineSource(std::function<int()> source) { BaseLineSource() = std::move(source); }

void CSlidePopupDlg::RearmOnceHooks()
{
    g_sinkThirdArmed = true;
    g_riseHalfArmed = true;
    g_sinkHalfArmed = true;
}

bool CSlidePopupDlg::Create(int templateId, QWidget* keepInFront, QWidget*)
{
    if (m_created)
        return false;
    m_templateId = templateId;
    // The whole popup lies inside the work area, whatever the number open or its width, and
    // above the line the main window keeps clear.
    const int workRight = m_workArea.x() + m_workArea.width();
    const int workBottom = m_workArea.y() + m_workArea.height();
    m_left = std::max(m_workArea.x(), std::min(m_leftEdge, workRight - m_width));
    m_right = m_left + m_width;
    int bottom = workBottom;
    if (BaseLineSource()) {
        const int line = BaseLineSource()();
        if (line < bottom && line - m_height >= m_workArea.y())
            bottom = line;
    }
    m_top = m_bottom = bottom;
    m_background.SetDirection(CGradientFill::kTopToBottom);
    m_background.SetColors({m_startColor, m_startColor, m_endColor});
    setGeometry(m_left, m_top, m_right - m_left, 0);
    MakeRoom();
    OnInitDialog();
    if (QPointer<QWidget> front(keepInFront); front) {
        front->raise();
        front->activateWindow();
    }
    SetTimer(kSlideTimer, kSlidePeriodMs);
    m_created = true;
    g_openPopups.push_back(this);
    return true;
}

void CSlidePopupDlg::MakeRoom()
{
    const int32_t asker = AskerUserId();
    int live = 0;
    for (CSlidePopupDlg* open : g_openPopups) {
        if (open->m_destroying)
            continue;
        if (asker != 0 && open->m_templateId == m_templateId && open->AskerUserId() == asker) {
            WriteLog("popup %d of user %d replaced by a new one", m_templateId, int(asker));
            open->Destroy();
            continue;
        }
        ++live;
    }
    // Destroy only marks a popup and deletes it later: the list stays as it is here.
    for (CSlidePopupDlg* open : g_openPopups) {
        if (live < kMaxOpenPopups)
            break;
        if (open->m_destroying)
            continue;
        WriteLog("popup %d of user %d closed: %d popups are open", open->m_templateId,
                        int(open->AskerUserId()), live);
        open->Destroy();
        --live;
    }
}

void CSlidePopupDlg::StartHide()
{
    if (m_destroying)
        return;
    KillTimer(kStayTimer);
    SetTimer(kSlideTimer, kSlidePeriodMs);
    m_rising = false;
}

uint32_t CSlidePopupDlg::TimerPeriod(int64_t id) const
{
    if (!m_timers.IsRunning(id))
        return 0;
    auto found = m_periods.find(id);
    return found == m_periods.end() ? 0 : found->second;
}

void CSlidePopupDlg::SetTimer(int64_t id, uint32_t periodMs)
{
    m_periods[id] = periodMs;
    m_timers.Set(id, periodMs);
}

void CSlidePopupDlg::KillTimer(int64_t id)
{
    m_timers.Kill(id);
    m_periods.erase(id);
}

void CSlidePopupDlg::OnTimer(int64_t id)
{
    // A tick already queued when its timer was killed.
    if (m_destroying || !m_timers.IsRunning(id))
        return;
    if (id == kSlideTimer) {
        SlideStep();
    } else if (id == kStayTimer) {
        KillTimer(kStayTimer);
        SetTimer(kSlideTimer, kSlidePeriodMs);
        m_rising = false;
    }
}

void CSlidePopupDlg::SlideStep()
{
    if (m_rising) {
        m_top -= kSlideStep;
        if (m_top <= m_bottom - m_height) {
            // Up: the last step is not shown, the window keeps the height it has.
            KillTimer(kSlideTimer);
            SetTimer(kStayTimer, uint32_t(m_showTime));
            OnRisen();
            return;
        }
        if (g_riseHalfArmed && m_bottom - m_top >= m_height / 2) {
            g_riseHalfArmed = false;
            OnRiseHalf();
        }
    } else {
        m_top += kSlideStep;
        if (m_top >= m_bottom) {
            KillTimer(kSlideTimer);
            Destroy();
            return;
        }
        const int visible = m_bottom - m_top;
        if (g_sinkThirdArmed && visible <= m_height * 2 / 3) {
            g_sinkThirdArmed = false;
            OnSinkThird();
        }
        if (g_sinkHalfArmed && visible <= m_height / 2) {
            g_sinkHalfArmed = false;
            OnSinkHalf();
        }
    }
    if (m_destroying)
        return;
    setGeometry(m_left, m_top, m_right - m_left, m_bottom - m_top);
    if (!isVisible())
        show();
}

void CSlidePopupDlg::Destroy()
{
    if (m_destroying)
        return;
    m_destroying = true;
    m_timers.KillAll();
    m_periods.clear();
    hide();
    deleteLater();
}

void CSlidePopupDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_background.Draw(painter, 0, 0, m_right - m_left, m_bottom - m_top);
}

void CSlidePopupDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter do not end a popup: it goes away by sinking.
    event->accept();
}

void CSlidePopupDlg::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window manager): sink as after an answer.
    event->ignore();
    StartHide();
}

QPixmap LoadPopupPortrait(std::string_view gbkPortraitDir, int32_t portraitNumber, int defaultBitmapResource)
{
    std::string path(gbkPortraitDir);
    path += std::to_string(portraitNumber);
    path += "_0.bmp";
    QPixmap portrait = controls::LoadPictureFile(path);
    if (!portrait.isNull())
        return portrait;
    return controls::LoadProgramPicture(defaultBitmapResource, "bitmap");
}
