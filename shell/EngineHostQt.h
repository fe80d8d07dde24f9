// What the table pane drives in the engine: the host-facing operations of the engine system,
// in the order the pane calls them (attach, screen, start, frame step, input, clean-up). The
// engine system is reached through this interface so that the pane holds no engine internals
// and its contract can be checked against a recording engine.
#pragma once

#include "engine/screen/ScreenPixels.h"
#include "engine/system/FrameStep.h"

#include <cstdint>

class CQZGameTableView;

using HostViewRect = EngineHostRect;

class IHostedEngine
{
public:
    virtual ~IHostedEngine() = default;

    // The pane the engine now lives on, before anything else; and its end, after the clean-up.
    virtual void OnAttached(CQZGameTableView& pane) { (void)pane; }
    virtual void OnDetached() {}

    // Attach.
    virtual bool CanStart() = 0;
    virtual void ResetSettings() = 0;
    virtual void OnHostInit() = 0;
    virtual void Init() = 0;

    // Screen and start.
    virtual void InitScreen(int32_t deviceWidth, int32_t deviceHeight) = 0;
    virtual bool IsInitialised() const = 0;
    virtual void SetWindowOrigin(int32_t left, int32_t top) = 0;
    virtual void LoadAnimations() = 0;
    virtual void LoadResources() = 0;
    virtual void InitObjects() = 0;
    virtual void StartGame() = 0;
    virtual void OnResized() = 0;
    virtual void OnDeviceResize(int32_t width, int32_t height) = 0;
    // A fresh id for a host timer (the resource manager's id source).
    virtual int32_t AllocTimerId() = 0;

    // Frame step: the parts the pane runs the frame step on.
    virtual IFrameStepParts& FrameParts() = 0;
    // Milliseconds between drawn frames.
    virtual uint32_t FrameInterval() const = 0;
    virtual HostViewRect GetViewRect() const = 0;
    virtual void SetFrameCost(int32_t averageMs) = 0;
    // How long the frame timer may sleep before the engine has work (UINT32_MAX: none at all);
    // an engine that cannot tell always has work.
    virtual uint32_t TimeUntilWork() { return 0; }
    // Runs the work that was left out of TimeUntilWork's answer and fell due since (it could not
    // show); the pane calls it before it passes anything in.
    virtual void CatchUpUnseenSteps() {}
    // The finished picture of the last frame, device-sized (pixels null before the first).
    virtual ScreenTarget PresentedFrame() const = 0;

    // Timers.
    virtual void OnTimer(int64_t id) = 0;
    virtual void OnHoverTick(int64_t id) = 0;
    // The next hover tick would only count time, so the ticks may wait for the next wake-up or
    // input; an engine that cannot tell always needs them on time.
    virtual bool HoverTicksOnlyCount() { return false; }
    virtual void OnMouseEnterWindow() = 0;
    virtual void OnMouseLeaveWindow() = 0;

    // Input, with the window message's arguments.
    virtual void OnMouseMove(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnMouseWheel(uint32_t flags, int32_t delta, int32_t x, int32_t y) = 0;
    virtual void OnLButtonDown(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnLButtonUp(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnMButtonDown(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnMButtonUp(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnRButtonDown(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnRButtonUp(uint32_t flags, int32_t x, int32_t y) = 0;
    virtual void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) = 0;
    virtual void OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags) = 0;
    virtual void ApplyCursor() = 0;

    // The host window is going.
    virtual void Cleanup() = 0;
};

// Windows' mouse-key flags, as the engine's input calls expect them.
constexpr uint32_t kMouseFlagLeft = 0x0001;
constexpr uint32_t kMouseFlagRight = 0x0002;
constexpr uint32_t kMouseFlagShift = 0x0004;
constexpr uint32_t kMouseFlagControl = 0x0008;
constexpr uint32_t kMouseFlagMiddle = 0x0010;
