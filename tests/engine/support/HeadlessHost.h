// A host window without a window: keeps the engine-host contract step by step on a fake clock
// (a 1 ms frame timer, a 100 ms hover timer, a frame whenever one is due), takes mouse and key
// input in device coordinates, paints into a surface of its own and records what the engine
// asked of it.
#pragma once

#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CHeadlessHost final : public IEngineHost
{
public:
    static constexpr int64_t kFrameTimerId = 1;

    // The clock is installed for the host's lifetime. The window's client area lies at
    // (left, top) on a desktop of 1920 x 1080.
    CHeadlessHost(CEngineSystem& engine, int32_t width, int32_t height, int32_t left = 100, int32_t top = 50);
    ~CHeadlessHost() override;
    CHeadlessHost(const CHeadlessHost&) = delete;
    CHeadlessHost& operator=(const CHeadlessHost&) = delete;

    // The contract, in order. Attach gives false when the engine refuses to start.
    bool Attach();
    void CreateScreen();
    void Start();
    // All three.
    bool Launch();
    // Destroys the window: the engine cleans up.
    void Destroy();

    // One millisecond: every timer that is due fires.
    void Tick();
    void RunFor(uint32_t ms);
    // Runs until the next frame has been drawn (at most limit ms); false when none was.
    bool RunUntilFrame(uint32_t limit = 1000);
    void Paint();
    void Resize(int32_t width, int32_t height);

    // Input in device (client) coordinates; the pointer follows the mouse.
    void MouseMove(int32_t x, int32_t y, uint32_t flags = 0);
    void LButtonDown(int32_t x, int32_t y, uint32_t flags = 0);
    void LButtonUp(int32_t x, int32_t y, uint32_t flags = 0);
    void RButtonDown(int32_t x, int32_t y, uint32_t flags = 0);
    void RButtonUp(int32_t x, int32_t y, uint32_t flags = 0);
    void Wheel(int32_t x, int32_t y, int32_t delta, uint32_t flags = 0);
    void KeyDown(uint32_t key, uint32_t repeat = 1, uint32_t flags = 0);
    void KeyUp(uint32_t key, uint32_t repeat = 1, uint32_t flags = 0);
    void SetCursorMessage();
    // Moves the pointer on the desktop without a mouse message (leaving the window).
    void MovePointerTo(int32_t desktopX, int32_t desktopY);
    // A chat line: the engine's commands first; false when it was chat.
    bool ChatLine(const std::string& line);

    // The engine's finished picture of the last frame (device-sized; empty before the first).
    ScreenTarget BackBuffer() { return m_Engine.PresentedFrame(); }
    // What the window shows and what the engine asked for.
    const std::vector<uint32_t>& Window() const { return m_Window; }
    uint32_t WindowPixel(int32_t x, int32_t y) const;
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    platform::FakeClock& Clock() { return m_Clock; }
    int FramesDrawn() const { return m_Frames; }
    int Invalidations() const { return m_Invalidations; }
    int HoverTicks() const { return m_HoverTicks; }
    int Enters() const { return m_Enters; }
    int Leaves() const { return m_Leaves; }
    bool QuitPosted() const { return m_Quit; }
    bool Started() const { return m_Started; }
    int64_t HoverTimerId() const { return m_HoverTimerId; }
    const std::vector<std::string>& ChatLines() const { return m_Chat; }
    void ForgetChatLines() { m_Chat.clear(); }
    const std::vector<EngineHostPoint>& PointerPlacements() const { return m_Placements; }
    const CursorHandle& ShownCursor() const { return m_Cursor; }
    size_t RunningTimers() const { return m_Timers.size(); }
    std::vector<int64_t> RunningTimerIds() const
    {
        std::vector<int64_t> ids;
        for (const auto& [id, timer] : m_Timers)
            ids.push_back(id);
        return ids;
    }
    void SetVisible(bool visible) { m_Visible = visible; }

    // IEngineHost.
    uint32_t TickCount() override { return m_Clock.TickCount(); }
    bool StartTimer(int64_t id, uint32_t periodMs) override;
    void StopTimer(int64_t id) override { m_Timers.erase(id); }
    void StopEngineTimers() override;
    void Invalidate(const EngineHostRect& rectangle) override;
    bool IsMainWindowVisible() override { return m_Visible; }
    EngineHostPoint GetPointerPosition() override { return m_Pointer; }
    void SetPointerPosition(int32_t x, int32_t y) override;
    EngineHostRect GetWindowRect() override { return EngineHostRect{m_Left, m_Top, m_Left + m_Width, m_Top + m_Height}; }
    EngineHostPoint GetScreenResolution() override { return EngineHostPoint{1920, 1080}; }
    void PostQuit() override { m_Quit = true; }
    void AppendChatText(const std::string& text) override { m_Chat.push_back(text); }
    void ShowCursor(const CursorHandle& cursor) override { m_Cursor = cursor; }

private:
    struct Timer
    {
        uint32_t period = 0;
        uint32_t due = 0;
    };
    void FrameTick();
    void HoverTick();

    CEngineSystem& m_Engine;
    platform::FakeClock m_Clock;
    platform::ScopedClock m_ClockScope;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Left;
    int32_t m_Top;
    std::map<int64_t, Timer> m_Timers;
    int64_t m_HoverTimerId = 0;
    bool m_Attached = false;
    bool m_ScreenMade = false;
    bool m_Started = false;
    bool m_Destroyed = false;
    bool m_Inside = false;
    bool m_Visible = true;
    bool m_Quit = false;
    int m_Frames = 0;
    int m_Invalidations = 0;
    int m_HoverTicks = 0;
    int m_Enters = 0;
    int m_Leaves = 0;
    EngineHostPoint m_Pointer{0, 0};
    std::vector<EngineHostPoint> m_Placements;
    std::vector<std::string> m_Chat;
    CursorHandle m_Cursor;
    std::vector<uint32_t> m_Window;
};
