// The connection status dialog, its wait bar, and its host on the UI thread.
#include "shell/StatusDialog.h"

#include "comm/ZrlLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/GameSkinPaths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>

namespace {

// The original's dialog units at 9-point SimSun are one and a half pixels each way.
constexpr QSize kDialogSize(310, 68);
// Both rectangles are in the dialog's own pixels and fit its 310 by 68: the text ends at row 45,
// above the bar, which covers rows 48 to 61.
constexpr QRect kTextRect(25, 18, 261, 27);
constexpr QRect kBarRect(8, 48, 295, 14);

QColor ToQColor(uint32_t color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

// Set by the host's constructor and not owned; Current hands it out.
CStatusDialogHost* g_currentHost = nullptr;

// Milliseconds from now until a due tick; 0 when it is due (wrap-safe).
uint32_t MsUntil(uint32_t due, uint32_t now)
{
    // The unsigned difference read as signed survives the tick counter's wrap: due 5 and now
    // 0xFFFFFFFB give 10 ms left. It holds while the two ticks are less than 2^31 ms apart.
    int32_t left = int32_t(due - now);
    return left > 0 ? uint32_t(left) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CColorCycleBar::CColorCycleBar(QWidget* parent) : QWidget(parent) {}

void CColorCycleBar::SetColors(uint32_t bright, uint32_t background)
{
    m_colors.SetColors(bright, background);
    update();
}

// The period doubles as the running flag, so 0 means stopped. The first rotation comes one full
// period after the start.
void CColorCycleBar::Start(uint32_t periodMs)
{
    m_periodMs = periodMs;
    m_nextTick = platform::TickCount() + periodMs;
}

void CColorCycleBar::Stop() { m_periodMs = 0; }

// Only moves the colours and reports it; the caller decides whether to repaint.
bool CColorCycleBar::ServiceTimer(uint32_t now)
{
    if (m_periodMs == 0 || MsUntil(m_nextTick, now) > 0)
        return false;
    // Ticks a blocked thread could not run are not made up: one rotation, then the next period.
    m_colors.Rotate();
    // Counted from now, not from the missed tick: with a period of 200, a tick due at 1000 but
    // served at 1730 is followed by one at 1930.
    m_nextTick = now + m_periodMs;
    return true;
}

// A stopped bar answers kInfinite, which lets the host switch its timer off when nothing else is
// due.
uint32_t CColorCycleBar::MsUntilNextTick(uint32_t now) const
{
    return m_periodMs == 0 ? platform::kInfinite : MsUntil(m_nextTick, now);
}

void CColorCycleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    // The background goes first, over the whole bar; the bands are then painted on top in their
    // current colours.
    painter.fillRect(area, ToQColor(m_colors.Background()));
    for (int band = 0; band < CColorCycleColors::kBandCount; ++band) {
        BandSpan span = ColorCycleBandSpan(area.width(), band);
        painter.fillRect(QRect(area.left() + span.left, area.top(), span.width, area.height()),
                         ToQColor(m_colors.Bands()[size_t(band)]));
    }
}

// ---------------------------------------------------------------------------------------------

CGameCommDlg::CGameCommDlg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput)
{
    // Together with the window flags this keeps a status message from taking the keyboard focus
    // from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kDialogSize);
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(9);
    setFont(font);
    m_bar = new CColorCycleBar(this);
    m_bar->setGeometry(kBarRect);
    m_bar->SetColors(kWaitBarDefaultBright, kWaitBarDefaultBackground);
}

CGameCommDlg::~CGameCommDlg()
{
    m_autoHideRunning = false;
    m_background = QPixmap();
}

// Replaces the text and centres the dialog on the primary screen's free area at every call, so it
// returns to the middle even when already visible.
void CGameCommDlg::ShowText(const std::string& gbkText, int seconds)
{
    m_text = gbkText;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    // The bar starts only when the dialog appears; a new text on a visible dialog does not set
    // back the bar's next tick.
    if (!isVisible()) {
        show();
        m_bar->Start(kWaitBarPeriodMs);
    }
    raise();
    if (seconds > 0) {
        m_autoHideRunning = true;
        // A new time replaces the earlier one: 3 seconds means hiding 3000 ms from this call.
        m_autoHideAt = platform::TickCount() + uint32_t(seconds) * 1000u;
    }
    // Paints at once rather than queueing an update, so the new text does not wait for the event
    // loop.
    repaint();
}

void CGameCommDlg::HideDialog()
{
    hide();
    m_bar->Stop();
}

void CGameCommDlg::OnSkinNotify(const std::string& gbkSkinIni)
{
    m_skinIni = gbkSkinIni;
    ApplySkin();
    update();
}

void CGameCommDlg::ApplySkin()
{
    // Picture and colours go back to the defaults first, so whatever the new skin lacks does not
    // linger from the old one.
    m_background = QPixmap();
    uint32_t bright = kWaitBarDefaultBright;
    uint32_t background = kWaitBarDefaultBackground;
    if (!m_skinIni.empty()) {
        std::string file = platform::GetProfileString("BitmapResource", "CommDlgBK", "", 260, m_skinIni);
        TrimSpacesInPlace(file);
        if (!file.empty() && !IsSkinFileInside(SkinFolderOf(m_skinIni), file)) {
            ZrlLogPrintf("status dialog background %s lies outside the skin folder", file.c_str());
        } else if (!file.empty()) {
            QPixmap picture(QString::fromStdString(platform::NativePath(SkinFolderOf(m_skinIni) + file)));
            if (picture.isNull())
                ZrlLogPrintf("status dialog background %s does not load", file.c_str());
            else
                m_background = picture;
        }
        // The default goes in as the fallback, so each of the two colours can be missing by
        // itself.
        bright = ParseColor(platform::GetProfileString("CommColors", "WaitBarfg", "", 260, m_skinIni), bright);
        background = ParseColor(platform::GetProfileString("CommColors", "WaitBarbg", "", 260, m_skinIni), background);
    }
    m_bar->SetColors(bright, background);
}

// Auto-hide comes first: hiding stops the bar, so no rotation or repaint follows for a dialog that
// has just gone.
void CGameCommDlg::ServiceTimers(uint32_t now)
{
    if (m_autoHideRunning && MsUntil(m_autoHideAt, now) == 0) {
        m_autoHideRunning = false;
        HideDialog();
    }
    if (m_bar->ServiceTimer(now) && isVisible())
        m_bar->repaint();
}

uint32_t CGameCommDlg::MsUntilNextTimer(uint32_t now) const
{
    uint32_t next = m_bar->MsUntilNextTick(now);
    if (m_autoHideRunning)
        next = std::min(next, MsUntil(m_autoHideAt, now));
    return next;
}

void CGameCommDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is stretched to the dialog's full area, whatever its own size.
    if (!m_background.isNull())
        painter.drawPixmap(rect(), m_background);
    else
        painter.fillRect(rect(), palette().color(QPalette::Button));
    // The text lies on the picture, with no background of its own.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(kTextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(platform::GbkToUtf8(m_text)));
}

// ---------------------------------------------------------------------------------------------

void CStatusCommandQueue::ShowText(const std::string& gbkText, int seconds)
{
    std::lock_guard lock(m_lock);
    m_commands.push_back({true, gbkText, seconds});
    // Set while the lock is held, as is the reset in TakeAll, so the event cannot be cleared with
    // a command still waiting.
    m_ready.Set();
}

void CStatusCommandQueue::Hide()
{
    std::lock_guard lock(m_lock);
    m_commands.push_back({false, std::string(), 0});
    m_ready.Set();
}

void CStatusCommandQueue::ApplySkin(const std::string& gbkSkinIni)
{
    std::lock_guard lock(m_lock);
    // The last field marks a skin change; show stays false, so the reader has to test skin first.
    m_commands.push_back({false, gbkSkinIni, 0, true});
    m_ready.Set();
}

// The swap empties the queue under the lock, and the commands then run without it, so a slow
// repaint does not block the posting thread.
std::deque<CStatusCommandQueue::Command> CStatusCommandQueue::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::deque<Command> taken;
    taken.swap(m_commands);
    m_ready.Reset();
    return taken;
}

// ---------------------------------------------------------------------------------------------

CStatusDialogHost::CStatusDialogHost(const std::string& gbkSkinIni) : m_dialog(std::make_unique<CGameCommDlg>())
{
    m_dialog->OnSkinNotify(gbkSkinIni);
    // The event is manual-reset and stays signalled until TakeAll resets it, so a command posted
    // before the loop runs is still noticed.
    m_notifier = std::make_unique<QSocketNotifier>(m_queue->ReadyEvent().Fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { RunCommandsAndTimers(); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        RunCommandsAndTimers();
        // Window closes held back while the thread was blocked run now, in the ordinary loop.
        auto held = std::move(m_closesHeld);
        // The list is moved out and emptied before any close runs, since a close may run other
        // code that adds to it; a widget destroyed meanwhile shows as null and is passed over.
        m_closesHeld.clear();
        for (const QPointer<QWidget>& widget : held)
            if (widget)
                widget->close();
    });
    InstallBlockedUiPump(this);
    g_currentHost = this;
}

CStatusDialogHost::~CStatusDialogHost()
{
    // A host created later may have taken the place, and its pointer must not be cleared.
    if (g_currentHost == this)
        g_currentHost = nullptr;
    InstallBlockedUiPump(nullptr);
    if (m_pumping)
        qApp->removeEventFilter(this);
}

void CStatusDialogHost::RunCommandsAndTimers()
{
    for (CStatusCommandQueue::Command& command : m_queue->TakeAll()) {
        // Tested before show: a skin command has show false and would otherwise hide the dialog.
        if (command.skin)
            m_dialog->OnSkinNotify(command.text);
        else if (command.show)
            m_dialog->ShowText(command.text, command.seconds);
        else
            m_dialog->HideDialog();
    }
    // The clock is read after the commands, so the timers see deadlines a new ShowText has just
    // set.
    m_dialog->ServiceTimers(platform::TickCount());
    Reschedule();
}

CStatusDialogHost* CStatusDialogHost::Current() { return g_currentHost; }

bool CStatusDialogHost::HoldsCloseOf(const QWidget* window) const
{
    return window && std::any_of(m_closesHeld.begin(), m_closesHeld.end(),
                                 [window](const QPointer<QWidget>& held) { return held.data() == window; });
}

uint32_t CStatusDialogHost::MsUntilNextTimer() { return m_dialog->MsUntilNextTimer(platform::TickCount()); }

// Points the single-shot timer at the nearest deadline, so it must run again whenever deadlines or
// held closes change.
void CStatusDialogHost::Reschedule()
{
    uint32_t next = MsUntilNextTimer();
    // A held close asks for an immediate timeout, whose handler carries it out once the ordinary
    // loop runs again.
    if (!m_closesHeld.empty())
        next = 0;
    // Tested before the limit below, which would turn kInfinite into a real wait; the limit itself
    // is there because QTimer takes a signed int.
    if (next == platform::kInfinite)
        m_timer.stop();
    else
        m_timer.start(int(std::min<uint32_t>(next, 0x7FFFFFFF)));
}

void CStatusDialogHost::Pump()
{
    RunCommandsAndTimers();
    // A call from within processEvents still runs the commands and timers but does not start a
    // second round of event processing.
    if (m_pumping || !qApp)
        return;
    // Painting and the window system's own events only: input, socket notifiers (the frame's
    // messages, the lobby) and every timer wait until the thread is free again.
    m_pumping = true;
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    qApp->removeEventFilter(this);
    m_pumping = false;
    // The closes were caught after RunCommandsAndTimers had set the timer, so it is set again to
    // fire at once.
    if (!m_closesHeld.empty())
        Reschedule();
}

// Active just during Pump; the status dialog's own close passes through.
bool CStatusDialogHost::eventFilter(QObject* watched, QEvent* event)
{
    // A window's close button is input too: it is held back and carried out once unblocked.
    if (m_pumping && event->type() == QEvent::Close && watched->isWidgetType() && watched != m_dialog.get()) {
        m_closesHeld.emplace_back(static_cast<QWidget*>(watched));
        // An ignored close leaves the window open, and returning true keeps the event from the
        // window's own handler until the close is repeated.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
