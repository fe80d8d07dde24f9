// The engine system on the table pane.
#include "shell/EngineHostQtSystem.h"

#include "engine/core/EngineClock.h"
#include "engine/resource/ResourceManager.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"
#include "shell/GameApp.h"
#include "shell/QZGameTableView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QScreen>

// Carries calls both ways between the table pane and the engine system. What the pane asks goes
// straight on to m_engine, while what the engine asks of its window goes to the pane through
// m_pane. OnAttached makes both links and OnDetached drops them; without a pane, requests that
// need one do nothing or answer false or a default value. The destructor unhooks this host only if
// the engine still points to it, so a host that has since taken its place keeps its link.
CEngineSystemHost::~CEngineSystemHost()
{
    if (m_engine.GetHost() == this)
        m_engine.SetHost(nullptr);
}

void CEngineSystemHost::OnAttached(CQZGameTableView& pane)
{
    // The pane is stored before the engine learns of this host, so a request made as soon as the
    // host is set already finds it.
    m_pane = &pane;
    m_engine.SetHost(this);
}

void CEngineSystemHost::OnDetached()
{
    // The reverse order of attaching: the engine lets go of the host before the pane is forgotten.
    // If another host is registered by now, it stays registered.
    if (m_engine.GetHost() == this)
        m_engine.SetHost(nullptr);
    m_pane = nullptr;
}

bool CEngineSystemHost::CanStart() { return m_engine.CanStart() != 0; }
void CEngineSystemHost::ResetSettings() { m_engine.ResetSettings(); }
void CEngineSystemHost::OnHostInit() { m_engine.OnHostInit(); }
void CEngineSystemHost::Init() { m_engine.Init(); }
void CEngineSystemHost::InitScreen(int32_t width, int32_t height) { m_engine.InitScreen(width, height); }
bool CEngineSystemHost::IsInitialised() const { return m_engine.IsInitialised(); }
void CEngineSystemHost::SetWindowOrigin(int32_t left, int32_t top) { m_engine.SetWindowOrigin(left, top); }
void CEngineSystemHost::LoadAnimations() { m_engine.LoadAnimations(); }
void CEngineSystemHost::LoadResources() { m_engine.LoadResources(); }
void CEngineSystemHost::InitObjects() { m_engine.InitObjects(); }
void CEngineSystemHost::StartGame() { m_engine.StartGame(); }
void CEngineSystemHost::OnResized() { m_engine.OnResized(); }
void CEngineSystemHost::OnDeviceResize(int32_t width, int32_t height) { m_engine.OnDeviceResize(width, height); }
// The one call for the pane that bypasses m_engine: ids come from the shared resource manager.
int32_t CEngineSystemHost::AllocTimerId() { return CResourceManager::Instance().AllocId(); }
IFrameStepParts& CEngineSystemHost::FrameParts() { return m_engine.FrameParts(); }
uint32_t CEngineSystemHost::FrameInterval() const { return m_engine.GetFrameInterval(); }
HostViewRect CEngineSystemHost::GetViewRect() const { return m_engine.GetViewRect(); }
void CEngineSystemHost::SetFrameCost(int32_t averageMs) { m_engine.SetFrameCost(averageMs); }
uint32_t CEngineSystemHost::TimeUntilWork() { return m_engine.TimeUntilWork(); }
void CEngineSystemHost::CatchUpUnseenSteps() { m_engine.CatchUpUnseenSteps(); }
ScreenTarget CEngineSystemHost::PresentedFrame() const { return m_engine.PresentedFrame(); }
void CEngineSystemHost::OnTimer(int64_t id) { m_engine.OnTimer(id); }
void CEngineSystemHost::OnHoverTick(int64_t id) { m_engine.OnHoverTick(id); }
bool CEngineSystemHost::HoverTicksOnlyCount() { return m_engine.HoverTicksOnlyCount(); }
void CEngineSystemHost::OnMouseEnterWindow() { m_engine.OnMouseEnterWindow(); }
void CEngineSystemHost::OnMouseLeaveWindow() { m_engine.OnMouseLeaveWindow(); }
void CEngineSystemHost::OnMouseMove(uint32_t flags, int32_t x, int32_t y) { m_engine.OnMouseMove(flags, x, y); }

void CEngineSystemHost::OnMouseWheel(uint32_t flags, int32_t delta, int32_t x, int32_t y)
{
    m_engine.OnMouseWheel(flags, delta, x, y);
}

void CEngineSystemHost::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) { m_engine.OnLButtonDown(flags, x, y); }
void CEngineSystemHost::OnLButtonUp(uint32_t flags, int32_t x, int32_t y) { m_engine.OnLButtonUp(flags, x, y); }
void CEngineSystemHost::OnMButtonDown(uint32_t flags, int32_t x, int32_t y) { m_engine.OnMButtonDown(flags, x, y); }
void CEngineSystemHost::OnMButtonUp(uint32_t flags, int32_t x, int32_t y) { m_engine.OnMButtonUp(flags, x, y); }
void CEngineSystemHost::OnRButtonDown(uint32_t flags, int32_t x, int32_t y) { m_engine.OnRButtonDown(flags, x, y); }
void CEngineSystemHost::OnRButtonUp(uint32_t flags, int32_t x, int32_t y) { m_engine.OnRButtonUp(flags, x, y); }
void CEngineSystemHost::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) { m_engine.OnKeyDown(key, repeat, flags); }
void CEngineSystemHost::OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags) { m_engine.OnKeyUp(key, repeat, flags); }
void CEngineSystemHost::ApplyCursor() { m_engine.ApplyCursor(); }
void CEngineSystemHost::Cleanup() { m_engine.Cleanup(); }

uint32_t CEngineSystemHost::TickCount() { return platform::TickCount(); }

bool CEngineSystemHost::StartTimer(int64_t id, uint32_t periodMs)
{
    // False tells the engine that no timer was started; there is no queue that would start it once
    // a pane is attached.
    if (!m_pane)
        return false;
    m_pane->SetPaneTimer(id, periodMs);
    return true;
}

void CEngineSystemHost::StopTimer(int64_t id)
{
    if (m_pane)
        m_pane->KillPaneTimer(id);
}

void CEngineSystemHost::StopEngineTimers()
{
    if (m_pane)
        m_pane->KillTimers();
}

void CEngineSystemHost::Invalidate(const EngineHostRect& rectangle)
{
    // Converts edges to the position and size QRect takes, in the pane's own coordinates. update()
    // only schedules a paint, so the engine is not re-entered by a paint from inside this call,
    // and several requests may be merged into one.
    if (m_pane)
        m_pane->update(QRect(rectangle.left, rectangle.top, rectangle.Width(), rectangle.Height()));
}

bool CEngineSystemHost::IsMainWindowVisible()
{
    if (!m_pane)
        return false;
    // Asks the top-level window that holds the pane, not the pane: a pane hidden inside a visible
    // window still counts as visible, and a minimised window does not.
    const QWidget* window = m_pane->window();
    return window && window->isVisible() && !window->isMinimized();
}

EngineHostPoint CEngineSystemHost::GetPointerPosition()
{
    // Global screen coordinates, the same system GetWindowRect uses, so subtracting that
    // rectangle's left and top gives the position inside the pane.
    const QPoint point = QCursor::pos();
    return {point.x(), point.y()};
}

void CEngineSystemHost::SetPointerPosition(int32_t x, int32_t y) { QCursor::setPos(x, y); }

EngineHostRect CEngineSystemHost::GetWindowRect()
{
    if (!m_pane)
        return {};
    const QPoint origin = m_pane->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie one past the last pixel: a 800 x 600 pane at (100, 50) gives 100, 50,
    // 900, 650. This is the pane's area, without the frame of the window around it.
    return {origin.x(), origin.y(), origin.x() + m_pane->width(), origin.y() + m_pane->height()};
}

EngineHostPoint CEngineSystemHost::GetScreenResolution()
{
    // The screen the pane is on, which need not be the primary one; the size is in Qt's
    // device-independent pixels.
    const QScreen* screen = m_pane ? m_pane->screen() : nullptr;
    if (!screen)
        return {};
    return {screen->geometry().width(), screen->geometry().height()};
}

// Returns at once; the event loop ends with code 0 when control gets back to it, so the engine's
// current call still runs to its end.
void CEngineSystemHost::PostQuit() { QCoreApplication::exit(0); }

void CEngineSystemHost::AppendChatText(const std::string& text)
{
    if (m_pane)
        m_pane->GetApp().AppendChatText(text);
}

void CEngineSystemHost::ShowCursor(const CursorHandle& cursor)
{
    // The cursor host is checked separately, as a pane may be attached without having one; the
    // cursor request is then dropped.
    if (m_pane && m_pane->GetCursorHost())
        m_pane->GetCursorHost()->ShowCursor(cursor);
}
