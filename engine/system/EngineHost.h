// What the engine system needs from the window that hosts it: the timers it runs on, the
// invalidation and visibility of its pane, the pointer, the window's place on the desktop, the
// desktop's size, quitting, the chat line it prints into and the cursor it shows. The engine
// reaches its host through nothing else, so it runs unchanged in a window or in a test.
#pragma once

#include "engine/resource/Cursor.h"

#include <cstdint>
#include <string>

struct EngineHostRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const EngineHostRect&) const = default;
};

struct EngineHostPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const EngineHostPoint&) const = default;
};

class IEngineHost : public CCursorHost
{
public:
    ~IEngineHost() override = default;

    // The host's millisecond clock (the engine clock reads the same tick count).
    virtual uint32_t TickCount() = 0;

    // A repeating timer of the pane; its ticks come back to the engine by id. False when the
    // timer could not be started.
    virtual bool StartTimer(int64_t id, uint32_t periodMs) = 0;
    virtual void StopTimer(int64_t id) = 0;
    // Stops the frame and hover timers that drive the engine (the window is going).
    virtual void StopEngineTimers() = 0;

    // The pane repaints that rectangle of its client area (device pixels) without erasing.
    virtual void Invalidate(const EngineHostRect& rectangle) = 0;
    // Whether the program's main window exists and is shown.
    virtual bool IsMainWindowVisible() = 0;

    // The pointer in desktop coordinates, read and placed.
    virtual EngineHostPoint GetPointerPosition() = 0;
    virtual void SetPointerPosition(int32_t x, int32_t y) = 0;
    // The pane's client area in desktop coordinates.
    virtual EngineHostRect GetWindowRect() = 0;
    // The desktop's size in pixels.
    virtual EngineHostPoint GetScreenResolution() = 0;

    // Ends the program's message loop.
    virtual void PostQuit() = 0;
    // Appends a GBK line to the chat pane (the engine's debug print).
    virtual void AppendChatText(const std::string& text) = 0;
};
