// The engine host pane.
#include "shell/QZGameTableView.h"

#include <QAbstractEventDispatcher>
#include <QChildEvent>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <span>

namespace {

uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= kMouseFlagLeft;
    if (buttons & Qt::RightButton)
        flags |= kMouseFlagRight;
    if (buttons & Qt::MiddleButton)
        flags |= kMouseFlagMiddle;
    if (modifiers & Qt::ShiftModifier)
        flags |= kMouseFlagShift;
    if (modifiers & Qt::ControlModifier)
        flags |= kMouseFlagControl;
    return flags;
}

// The key message's flag word: scan code, the previous-state bit for a repeat, and the
// transition bits of a release.
uint32_t KeyFlags(const QKeyEvent& event, bool down)
{
    uint32_t flags = event.nativeScanCode() & 0xFFu;
    if (!down)
        flags |= 0xC000u;
    else if (event.isAutoRepeat())
        flags |= 0x4000u;
    return flags;
}

}  // namespace

uint32_t VirtualKeyFromQt(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint32_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint32_t(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    default: return 0;
    }
}

CQZGameTableView::CQZGameTableView(CGameApp& app, QWidget* parent) : CGameTableView(app, parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every paint covers its whole area (the picture, black beyond it): what lies beneath the
    // pane need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { FrameTick(); });
}

CQZGameTableView::~CQZGameTableView()
{
    if (m_engine) {
        KillTimers();
        m_engine->Cleanup();
        m_engine->OnDetached();
    }
    if (m_cursorHost)
        SetCursorHost(nullptr);
}

void CQZGameTableView::SetInitOnUpdate(bool onUpdate)
{
    if (m_started)
        return;
    m_initOnUpdate = onUpdate ? 1 : 0;
}

bool CQZGameTableView::AttachEngine(IHostedEngine* engine)
{
    if (m_engine && m_engine != engine)
        m_engine->OnDetached();
    m_engine = engine;
    if (!m_engine)
        return false;
    m_engine->OnAttached(*this);
    if (!m_engine->CanStart()) {
        // A refused engine is not run at all: no screen, no start, no frames, no input and no
        // clean-up of what it never set up. The pane goes on as one without an engine.
        m_engine->OnDetached();
        m_engine = nullptr;
        return false;
    }
    // The engine's cursors show over this pane.
    if (!m_cursorHost) {
        m_cursorHost = std::make_unique<CQtCursorHost>(this);
        SetCursorHost(m_cursorHost.get());
    }
    m_engine->ResetSettings();
    m_engine->OnHostInit();
    m_engine->Init();
    return true;
}

void CQZGameTableView::KillTimers()
{
    m_frameTimer.stop();
    m_frameTimerOn = false;
    m_resting = false;
    m_hoverRides = false;
    disconnect(m_wakeWatch);
    if (m_hoverTimerId)
        KillPaneTimer(m_hoverTimerId);
}

void CQZGameTableView::StoreWindowOrigin()
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    m_engine->SetWindowOrigin(origin.x(), origin.y());
}

void CQZGameTableView::InitEngineScreen()
{
    if (m_started || !m_engine)
        return;
    // A pane that has no size yet still gets a screen; the first resize gives it the real one.
    m_engine->InitScreen(std::max(width(), 1), std::max(height(), 1));
    // The size the pane already has takes the engine's size rule, as every later one does: a
    // pane that keeps its first size would otherwise show the screen as the device gave it.
    if (width() > 0 && height() > 0)
        m_engine->OnDeviceResize(width(), height());
    StoreWindowOrigin();
    m_engine->LoadAnimations();
    m_engine->LoadResources();
}

void CQZGameTableView::OnInitialUpdate()
{
    CGameTableView::OnInitialUpdate();
    if (m_initOnUpdate)
        InitEngineScreen();
}

void CQZGameTableView::OnGameEntered()
{
    if (!m_engine || m_started)
        return;
    if (!m_initOnUpdate)
        InitEngineScreen();
    m_frameTimerOn = true;
    m_frameTimer.start(0);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        m_wakeWatch = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { WakeIfWorkWaits(); });
    m_hoverTimerId = m_engine->AllocTimerId();
    m_lastHoverAt = m_engine->FrameParts().EngineTimeMs();
    SetPaneTimer(m_hoverTimerId, kHoverPeriodMs);
    m_engine->InitObjects();
    m_engine->StartGame();
    m_started = 1;
    if (m_initOnUpdate)
        m_engine->OnResized();
}

void CQZGameTableView::FrameTick()
{
    if (!m_engine || !m_frameTimerOn)
        return;
    CatchUp();
    if (m_hoverRides && !m_hoverWaits) {
        const int32_t hoverIn = int32_t(m_lastHoverAt + kHoverPeriodMs - m_engine->FrameParts().EngineTimeMs());
        if (hoverIn <= int32_t(kHoverShareMs))
            HoverTick();
    }
    const FrameStepResult step = RunFrameStep(m_engine->FrameParts());
    if (step.drawn) {
        m_lastFrameAt = step.startMs;
        m_haveFrame = true;
        // Only what the frame changed is painted again; nothing at all while the table rests,
        // nor when the redrawn area came out exactly as it was shown. It is compared part by
        // part: two small changes far apart do not bring the rows between them along.
        const HostViewRect& changed = step.changed;
        if (changed.Width() > 0 && changed.Height() > 0) {
            const std::span<const HostViewRect> parts =
                step.changedParts.empty() ? std::span<const HostViewRect>(&changed, 1) : step.changedParts;
            QRegion shown;
            for (const HostViewRect& band : m_shown.TakeChanged(m_engine->PresentedFrame(), parts))
                shown += QRect(band.left, band.top, band.Width(), band.Height());
            if (!shown.isEmpty()) {
                // Painted and flushed now, in this tick: a posted update would wake the loop once
                // more only to do the same a moment later.
                repaint(shown);
                ++m_presentedFrames;
            }
        }
        // Entries not written yet count as 0, so the first frames' average reads low.
        m_engine->SetFrameCost(m_frameCosts.Add(step.costMs));
    }
    // What was armed before was for this tick (or a drain it has just done).
    m_frameTimer.stop();
    ScheduleFrameTick();
}

void CQZGameTableView::ScheduleFrameTick(int slackMs)
{
    if (!m_frameTimerOn)
        return;
    // The loop sleeps until the next frame is due instead of waking every millisecond; input,
    // timers and resizes ask for an early tick, which drains what they queued.
    const uint32_t interval = std::max<uint32_t>(m_engine->FrameInterval(), 1);
    uint32_t wait = interval;
    if (m_haveFrame) {
        const uint32_t elapsed = m_engine->FrameParts().EngineTimeMs() - m_lastFrameAt;
        wait = elapsed >= interval ? 1 : interval - elapsed;
    }
    // While nothing is queued, dirty or due, the ticks until then would find nothing to do.
    const uint32_t rest = m_engine->TimeUntilWork();
    m_resting = rest > wait;
    RideHoverOnFrameTimer(m_resting);
    // Ticks that would only count time need no wake-up: they are made up before anything is
    // passed in. The pointer's entering or leaving is told by the tick, so it must be due.
    m_hoverWaits = m_resting && m_hovering == (IsCursorInside() ? 1 : 0) && m_engine->HoverTicksOnlyCount();
    if (m_resting) {
        wait = std::max(wait, std::min(rest, kLongestRestMs));
        // A hover tick due well before then has a wake-up of its own; one due about then is
        // run in the rest's (the two then keep in step).
        const int32_t hoverIn = int32_t(m_lastHoverAt + kHoverPeriodMs - m_engine->FrameParts().EngineTimeMs());
        if (!m_hoverWaits && hoverIn + int32_t(kHoverShareMs) < int32_t(wait))
            wait = uint32_t(std::max(hoverIn, 1));
    }
    if (!m_frameTimer.isActive() || m_frameTimer.remainingTime() > int(wait) + slackMs)
        m_frameTimer.start(int(wait));
}

void CQZGameTableView::WakeIfWorkWaits()
{
    if (!m_resting || !m_engine)
        return;
    // The timer counts down as the rest does: only an earlier need moves it.
    ScheduleFrameTick(1);
}

void CQZGameTableView::RideHoverOnFrameTimer(bool ride)
{
    if (ride == m_hoverRides || !m_hoverTimerId)
        return;
    m_hoverRides = ride;
    if (ride)
        KillPaneTimer(m_hoverTimerId);
    else
        SetPaneTimer(m_hoverTimerId, kHoverPeriodMs);
}

void CQZGameTableView::CatchUpHoverTicks()
{
    if (!m_engine || !m_hoverWaits)
        return;
    // Beyond this many the counts compare as they would after any more (the longest delay a
    // timer is compared with is a few seconds): a pane that slept for hours does not run them all.
    constexpr uint32_t kMostTicks = 600;
    const uint32_t now = m_engine->FrameParts().EngineTimeMs();
    uint32_t ticks = 0;
    while (now - m_lastHoverAt >= kHoverPeriodMs) {
        m_lastHoverAt += kHoverPeriodMs;
        // The pointer stayed as it was (its entering or leaving comes first), so each tick only
        // counts where the tick on time would have.
        if (m_hovering && ++ticks <= kMostTicks)
            m_engine->OnHoverTick(m_hoverTimerId);
    }
}

void CQZGameTableView::CatchUp()
{
    if (!m_engine || !m_started)
        return;
    CatchUpHoverTicks();
    m_engine->CatchUpUnseenSteps();
}

void CQZGameTableView::RequestDrain()
{
    if (m_frameTimerOn)
        m_frameTimer.start(0);
}

void CQZGameTableView::HoverTick()
{
    if (!m_engine)
        return;
    m_lastHoverAt = m_engine->FrameParts().EngineTimeMs();
    if (IsCursorInside()) {
        if (!m_hovering) {
            m_hovering = 1;
            m_engine->OnMouseEnterWindow();
        }
        m_engine->OnHoverTick(m_hoverTimerId);
    } else if (m_hovering) {
        m_hovering = 0;
        m_engine->OnMouseLeaveWindow();
    }
    // What the hover queued waits for the next frame, which the check before the loop sleeps
    // brings forward when the timer rests: no extra tick ten times a second.
}

bool CQZGameTableView::IsCursorInside() const
{
    // Qt follows the pointer's entering and leaving; asking the display server where the
    // pointer is ten times a second would cost a round trip each time.
    return isVisible() && underMouse();
}

void CQZGameTableView::OnPaneTimer(int64_t id)
{
    if (!m_engine)
        return;
    if (m_hoverTimerId != 0 && id == m_hoverTimerId) {
        HoverTick();
        return;
    }
    CatchUp();
    m_engine->OnTimer(id);
    RequestDrain();
}

void CQZGameTableView::OnSize(int32_t width, int32_t height, bool changed)
{
    CGameTableView::OnSize(width, height, changed);
    if (!CanTakeInput() || width <= 0 || height <= 0)
        return;
    CatchUp();
    m_engine->OnDeviceResize(width, height);
    StoreWindowOrigin();
    if (m_started)
        m_engine->OnResized();
    RequestDrain();
}

void CQZGameTableView::paintEvent(QPaintEvent* event)
{
    if (PaintStraightIntoImage(*event))
        return;
    QPainter painter(this);
    const QRect area = event->rect();
    ScreenTarget frame = m_engine && m_engine->IsInitialised() ? m_engine->PresentedFrame() : ScreenTarget{};
    if (!frame.IsUsable()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    QImage::Format format = QImage::Format_RGB32;
    if (frame.bytesPerPixel == 2)
        format = QImage::Format_RGB16;
    else if (frame.bytesPerPixel == 3)
        format = QImage::Format_BGR888;
    // A view of the engine's buffer, valid for this paint only.
    const QImage image(frame.pixels, frame.width, frame.height, qsizetype(frame.RowBytes()), format);
    // Rectangle by rectangle: the bounding rectangle of two far-apart changes would copy all
    // that lies between them. Each is drawn clipped to itself: under the clip of a region of
    // several rectangles Qt draws the picture span by span and hands the spans to its threads,
    // waking them for every paint, where within one rectangle it copies the rows.
    const QRegion region = event->region();
    const bool several = region.rectCount() > 1;
    for (const QRect& rect : region) {
        const QRect source = rect.intersected(image.rect());
        if (source.isEmpty())
            continue;
        if (several)
            painter.setClipRect(source);
        painter.drawImage(source.topLeft(), image, source);
    }
    if (several)
        painter.setClipping(false);
    // What the picture does not cover is the pane's background.
    if (image.rect().contains(region.boundingRect()))
        return;
    for (const QRect& rect : region.subtracted(QRegion(image.rect())))
        painter.fillRect(rect, Qt::black);
}

bool CQZGameTableView::PaintStraightIntoImage(const QPaintEvent& event)
{
    // A small frame's paint costs more in setting up a painter, its clip and its image drawing
    // than in the pixels. Where the paint goes into a plain picture (the window's backing store,
    // as a rule), the frame's rows are copied into it as the painter would copy them; anything
    // else (another painter's device, a scaled or other kind of picture) takes the painter.
    if (!m_engine || !m_engine->IsInitialised() || sharedPainter())
        return false;
    const ScreenTarget frame = m_engine->PresentedFrame();
    if (!frame.IsUsable() || frame.bytesPerPixel != 4)
        return false;
    QPoint offset;
    QPaintDevice* device = redirected(&offset);
    if (!device || device->devType() != QInternal::Image)
        return false;
    QImage& image = *static_cast<QImage*>(device);
    const QImage::Format format = image.format();
    // The painter gives the frame's pixels an opaque alpha in a picture that keeps one.
    const bool withAlpha = format == QImage::Format_ARGB32_Premultiplied;
    if ((!withAlpha && format != QImage::Format_RGB32) || image.devicePixelRatio() != 1.0)
        return false;
    // All of it on the frame (nothing of the black beyond) and in the picture.
    const QRegion region = event.region();
    const QRect bounds = region.boundingRect();
    if (!QRect(0, 0, frame.width, frame.height).contains(bounds) || !image.rect().contains(bounds.translated(-offset)))
        return false;
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const size_t frameStride = size_t(frame.RowBytes());
    for (const QRect& rect : region) {
        const QRect into = rect.translated(-offset);
        for (int row = 0; row < rect.height(); ++row) {
            const auto* from = reinterpret_cast<const uint32_t*>(frame.pixels + size_t(rect.top() + row) * frameStride +
                                                                 size_t(rect.left()) * 4);
            auto* to = reinterpret_cast<uint32_t*>(bits + qsizetype(into.top() + row) * stride + qsizetype(into.left()) * 4);
            if (withAlpha)
                for (int column = 0; column < rect.width(); ++column)
                    to[column] = from[column] | 0xFF000000u;
            else
                std::memcpy(to, from, size_t(rect.width()) * 4);
        }
    }
    return true;
}

void CQZGameTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (!CanTakeInput())
        return;
    CatchUp();
    const QPoint point = event->position().toPoint();
    m_engine->OnMouseMove(MouseFlags(event->buttons(), event->modifiers()), point.x(), point.y());
    m_engine->ApplyCursor();
    RequestDrain();
}

void CQZGameTableView::PassButton(QMouseEvent* event, bool down)
{
    if (!CanTakeInput())
        return;
    CatchUp();
    const QPoint point = event->position().toPoint();
    const uint32_t flags = MouseFlags(event->buttons(), event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton:
        down ? m_engine->OnLButtonDown(flags, point.x(), point.y()) : m_engine->OnLButtonUp(flags, point.x(), point.y());
        break;
    case Qt::MiddleButton:
        down ? m_engine->OnMButtonDown(flags, point.x(), point.y()) : m_engine->OnMButtonUp(flags, point.x(), point.y());
        break;
    case Qt::RightButton:
        down ? m_engine->OnRButtonDown(flags, point.x(), point.y()) : m_engine->OnRButtonUp(flags, point.x(), point.y());
        break;
    default:
        return;
    }
    RequestDrain();
}

void CQZGameTableView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    PassButton(event, true);
}

void CQZGameTableView::mouseReleaseEvent(QMouseEvent* event) { PassButton(event, false); }

// A double click counts as a second press.
void CQZGameTableView::mouseDoubleClickEvent(QMouseEvent* event) { PassButton(event, true); }

void CQZGameTableView::wheelEvent(QWheelEvent* event)
{
    if (!CanTakeInput())
        return;
    CatchUp();
    // The wheel message carries the pointer in screen coordinates.
    const QPoint global = event->globalPosition().toPoint();
    m_engine->OnMouseWheel(MouseFlags(event->buttons(), event->modifiers()), event->angleDelta().y(), global.x(),
                           global.y());
    RequestDrain();
}

bool CQZGameTableView::PassKey(QKeyEvent* event, bool down)
{
    if (!CanTakeInput())
        return false;
    const uint32_t key = VirtualKeyFromQt(event->key());
    if (key == 0)
        return false;
    CatchUp();
    const uint32_t repeat = uint32_t(std::max(event->count(), 1));
    if (down)
        m_engine->OnKeyDown(key, repeat, KeyFlags(*event, true));
    else
        m_engine->OnKeyUp(key, repeat, KeyFlags(*event, false));
    RequestDrain();
    return true;
}

void CQZGameTableView::keyPressEvent(QKeyEvent* event)
{
    // A child's key that the child left alone comes up to the pane: the engine has had it.
    if (event != m_childKey)
        PassKey(event, true);
    m_childKey = nullptr;
    CGameTableView::keyPressEvent(event);
}

void CQZGameTableView::keyReleaseEvent(QKeyEvent* event)
{
    if (event != m_childKey)
        PassKey(event, false);
    m_childKey = nullptr;
    CGameTableView::keyReleaseEvent(event);
}

void CQZGameTableView::enterEvent(QEnterEvent* event)
{
    CGameTableView::enterEvent(event);
    if (m_engine)
        m_engine->ApplyCursor();
}

bool CQZGameTableView::event(QEvent* event)
{
    // Children added to the pane are watched, so that their keys reach the engine first.
    // The pointer's entering or leaving (and the pane's showing or hiding) is told by the next
    // hover tick, which must now come on time; the ticks before it saw the pointer as it was.
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::Show || type == QEvent::Hide) {
        CatchUp();
        const bool result = CGameTableView::event(event);
        if (m_resting)
            ScheduleFrameTick();
        return result;
    }
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    return CGameTableView::event(event);
}

bool CQZGameTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        event != m_childKey) {
        PassKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
        // Normal dispatch follows: the child handles the key as well. Should it come up to the
        // pane, it is not passed twice; the mark lasts for this delivery only.
        m_childKey = event;
        QTimer::singleShot(0, this, [this] { m_childKey = nullptr; });
    }
    return CGameTableView::eventFilter(watched, event);
}
