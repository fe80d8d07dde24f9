// An engine host of a fixed window that keeps every area the engine asks it to paint again, and
// does nothing else: timers always start, the window is always shown.
#pragma once

#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CPaintRecordingHost final : public IEngineHost
{
public:
    CPaintRecordingHost(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}
    uint32_t TickCount() override { return platform::TickCount(); }
    bool StartTimer(int64_t, uint32_t) override { return true; }
    void StopTimer(int64_t) override {}
    void StopEngineTimers() override {}
    void Invalidate(const EngineHostRect& rectangle) override { invalidated.push_back(rectangle); }
    bool IsMainWindowVisible() override { return true; }
    EngineHostPoint GetPointerPosition() override { return {}; }
    void SetPointerPosition(int32_t, int32_t) override {}
    EngineHostRect GetWindowRect() override { return EngineHostRect{0, 0, m_Width, m_Height}; }
    EngineHostPoint GetScreenResolution() override { return EngineHostPoint{1920, 1080}; }
    void PostQuit() override {}
    void AppendChatText(const std::string&) override {}
    void ShowCursor(const CursorHandle&) override {}

    std::vector<EngineHostRect> invalidated;

private:
    int32_t m_Width, m_Height;
};

// The engine's last presented picture, one pixel a value, without the rows' padding.
inline std::vector<uint32_t> ShownPixels(CEngineSystem& engine)
{
    const ScreenTarget frame = engine.PresentedFrame();
    std::vector<uint32_t> pixels(size_t(frame.width) * size_t(frame.height));
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(pixels.data() + size_t(y) * size_t(frame.width), frame.pixels + int64_t(y) * frame.RowBytes(),
                    size_t(frame.width) * 4);
    return pixels;
}
