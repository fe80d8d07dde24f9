// The headless host's timers, frame step, hover tracking and input forwarding.
#include "tests/engine/support/HeadlessHost.h"

#include "engine/core/EngineClock.h"
#include "engine/resource/ResourceManager.h"

// Runs an engine against a fake clock and an in-memory window. Attach, CreateScreen and Start must
// come in that order, and the later two do nothing until the step before has succeeded. From then
// on Tick is what moves time: it fires due timers, which lead to engine frames, hover handling or
// the engine's own timers. Invalidate paints into m_Window at once, and most input is dropped
// until the engine is initialised. Destroy ends the run, and the destructor calls it too.
CHeadlessHost::CHeadlessHost(CEngineSystem& engine, int32_t width, int32_t height, int32_t left, int32_t top)
    : m_Engine(engine), m_Clock(1000), m_ClockScope(m_Clock), m_Width(width), m_Height(height), m_Left(left), m_Top(top)
{
    // A negative size is taken as zero, because converting it to size_t would ask for an enormous
    // buffer.
    m_Window.assign(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0), 0);
    m_Engine.SetHost(this);
}

CHeadlessHost::~CHeadlessHost()
{
    // The engine cleans up while its host is still set, and only then is the pointer to this dying
    // object withdrawn.
    Destroy();
    m_Engine.SetHost(nullptr);
}

bool CHeadlessHost::Attach()
{
    // A refusal leaves m_Attached false, so the later steps and Destroy do nothing.
    if (!m_Engine.CanStart())
        return false;
    m_Engine.ResetSettings();
    m_Engine.OnHostInit();
    m_Engine.Init();
    m_Attached = true;
    return true;
}

void CHeadlessHost::CreateScreen()
{
    if (!m_Attached || m_ScreenMade)
        return;
    m_Engine.InitScreen(m_Width, m_Height);
    m_Engine.SetWindowOrigin(m_Left, m_Top);
    m_Engine.LoadAnimations();
    m_Engine.LoadResources();
    m_ScreenMade = true;
}

void CHeadlessHost::Start()
{
    if (!m_ScreenMade || m_Started)
        return;
    StartTimer(kFrameTimerId, uint32_t(CEngineSystem::kFrameTimerPeriod));
    // The hover id comes from the manager's allocator, unlike the fixed frame id, so tests read it
    // through HoverTimerId.
    m_HoverTimerId = CResourceManager::Instance().AllocId();
    StartTimer(m_HoverTimerId, uint32_t(CEngineSystem::kHoverTimerPeriod));
    m_Engine.InitObjects();
    m_Engine.StartGame();
    m_Started = true;
}

bool CHeadlessHost::Launch()
{
    if (!Attach())
        return false;
    CreateScreen();
    Start();
    return true;
}

void CHeadlessHost::Destroy()
{
    if (m_Destroyed || !m_Attached)
        return;
    // Set before Cleanup, so a Destroy called from within it returns at once. Timers are cleared
    // last, which also removes any started during the cleanup.
    m_Destroyed = true;
    m_Engine.Cleanup();
    m_Timers.clear();
}

bool CHeadlessHost::StartTimer(int64_t id, uint32_t periodMs)
{
    if (periodMs == 0)
        periodMs = 1;
    // Starting an id that already runs replaces it and counts from now: at clock 1000 a period of
    // 100 is due at 1100.
    m_Timers[id] = Timer{periodMs, m_Clock.TickCount() + periodMs};
    return true;
}

void CHeadlessHost::StopEngineTimers()
{
    m_Timers.erase(kFrameTimerId);
    m_Timers.erase(m_HoverTimerId);
}

void CHeadlessHost::Invalidate(const EngineHostRect& rectangle)
{
    (void)rectangle;
    ++m_Invalidations;
    // The whole window is painted immediately, whatever rectangle was given.
    Paint();
}

void CHeadlessHost::SetPointerPosition(int32_t x, int32_t y)
{
    m_Pointer = EngineHostPoint{x, y};
    m_Placements.push_back(m_Pointer);
}

void CHeadlessHost::Tick()
{
    m_Clock.Advance(1);
    const uint32_t now = m_Clock.TickCount();
    // A copy: a handler may start or stop timers.
    const std::map<int64_t, Timer> timers = m_Timers;
    for (const auto& [id, timer] : timers) {
        auto live = m_Timers.find(id);
        // An earlier handler may have stopped this timer, so the live map decides. The signed
        // difference survives the 32-bit wrap: now 5 and due 0xFFFFFFFB differ by 10, so it is
        // due.
        if (live == m_Timers.end() || int32_t(now - live->second.due) < 0)
            continue;
        // The next due time is set before the handler runs, so a handler can stop or restart its
        // own timer without being overwritten.
        live->second.due = now + timer.period;
        if (id == kFrameTimerId)
            FrameTick();
        else if (id == m_HoverTimerId)
            HoverTick();
        else
            m_Engine.OnTimer(id);
    }
}

void CHeadlessHost::RunFor(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i)
        Tick();
}

bool CHeadlessHost::RunUntilFrame(uint32_t limit)
{
    const int before = m_Frames;
    for (uint32_t i = 0; i < limit && m_Frames == before; ++i)
        Tick();
    return m_Frames != before;
}

void CHeadlessHost::FrameTick()
{
    if (m_Engine.RunFrameTimerTick())
        ++m_Frames;
}

void CHeadlessHost::HoverTick()
{
    // The pointer and the window rectangle are both in desktop coordinates. Entering is reported
    // once, before the first hover tick; outside there are no hover ticks.
    const bool inside = GetWindowRect().Contains(m_Pointer.x, m_Pointer.y);
    if (inside) {
        if (!m_Inside) {
            m_Inside = true;
            ++m_Enters;
            m_Engine.OnMouseEnterWindow();
        }
        ++m_HoverTicks;
        m_Engine.OnHoverTick(m_HoverTimerId);
    } else if (m_Inside) {
        m_Inside = false;
        ++m_Leaves;
        m_Engine.OnMouseLeaveWindow();
    }
}

void CHeadlessHost::Paint()
{
    if (m_Window.empty())
        return;
    // Pixels are four bytes and rows have no padding, so a width of 320 gives 1280 bytes a row.
    m_Engine.Present(ScreenTarget{reinterpret_cast<uint8_t*>(m_Window.data()), m_Width, m_Height, 4, m_Width * 4});
}

void CHeadlessHost::Resize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    // The old picture is dropped, so the window reads zero until the next paint.
    m_Window.assign(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0), 0);
    if (!m_Engine.IsInitialised())
        return;
    m_Engine.OnDeviceResize(width, height);
    m_Engine.SetWindowOrigin(m_Left, m_Top);
    if (m_Started)
        m_Engine.OnResized();
}

void CHeadlessHost::MovePointerTo(int32_t desktopX, int32_t desktopY) { m_Pointer = EngineHostPoint{desktopX, desktopY}; }

void CHeadlessHost::MouseMove(int32_t x, int32_t y, uint32_t flags)
{
    // Client coordinates become desktop ones: with the window at (100, 50), a move to (10, 20)
    // puts the pointer at (110, 70). This happens even before the engine is initialised.
    m_Pointer = EngineHostPoint{m_Left + x, m_Top + y};
    if (m_Engine.IsInitialised())
        m_Engine.OnMouseMove(flags, x, y);
}

// Button events leave m_Pointer where it is; call MouseMove first if hover tracking should agree
// with the click.
void CHeadlessHost::LButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnLButtonDown(flags, x, y);
}

void CHeadlessHost::LButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnLButtonUp(flags, x, y);
}

void CHeadlessHost::RButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnRButtonDown(flags, x, y);
}

void CHeadlessHost::RButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnRButtonUp(flags, x, y);
}

void CHeadlessHost::Wheel(int32_t x, int32_t y, int32_t delta, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnMouseWheel(flags, delta, x, y);
}

void CHeadlessHost::KeyDown(uint32_t key, uint32_t repeat, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnKeyDown(key, repeat, flags);
}

void CHeadlessHost::KeyUp(uint32_t key, uint32_t repeat, uint32_t flags)
{
    if (m_Engine.IsInitialised())
        m_Engine.OnKeyUp(key, repeat, flags);
}

void CHeadlessHost::SetCursorMessage() { m_Engine.ApplyCursor(); }

// False covers both a line without a leading slash and a command the engine did not take.
bool CHeadlessHost::ChatLine(const std::string& line)
{
    if (!line.empty() && line[0] == '/')
        return m_Engine.OnChatCommand(line) != 0;
    return false;
}

uint32_t CHeadlessHost::WindowPixel(int32_t x, int32_t y) const
{
    // Zero is also what an unpainted pixel holds, so it does not prove that a point lies outside.
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    return m_Window[size_t(y) * size_t(m_Width) + size_t(x)];
}
