// The engine system behind the table pane: the pane's calls reach the engine system, and the
// engine's needs of its window (timers, invalidation, the pointer, the window's place, quitting,
// the chat line, the cursor) are met by the pane it lives on.
#pragma once

#include "engine/system/EngineHost.h"
#include "shell/EngineHostQt.h"

#include <QPointer>

// Declares the adapter that stands between the table pane and the engine system, with one
// interface for each direction. The pane drives the engine through IHostedEngine, and the engine
// reaches its window through IEngineHost, both on the same object. The engine is given at
// construction and stays the same, while the pane comes with OnAttached and goes with OnDetached,
// so the engine's requests can arrive when there is no pane.
class CEngineSystem;
class CQZGameTableView;

class CEngineSystemHost : public IHostedEngine, public IEngineHost
{
public:
    // The engine is not owned; it outlives the host.
    explicit CEngineSystemHost(CEngineSystem& engine) : m_engine(engine) {}
    ~CEngineSystemHost() override;

    // Direct access to the engine, past the IHostedEngine interface; the reference is the one
    // given to the constructor.
    CEngineSystem& Engine() { return m_engine; }

    // IHostedEngine
    void OnAttached(CQZGameTableView& pane) override;
    // Has to follow Cleanup, as the interface demands: from here on, timer and repaint requests no
    // longer reach a pane.
    void OnDetached() override;
    bool CanStart() override;
    void ResetSettings() override;
    void OnHostInit() override;
    void Init() override;
    void InitScreen(int32_t deviceWidth, int32_t deviceHeight) override;
    bool IsInitialised() const override;
    void SetWindowOrigin(int32_t left, int32_t top) override;
    void LoadAnimations() override;
    void LoadResources() override;
    void InitObjects() override;
    void StartGame() override;
    void OnResized() override;
    void OnDeviceResize(int32_t width, int32_t height) override;
    int32_t AllocTimerId() override;
    IFrameStepParts& FrameParts() override;
    uint32_t FrameInterval() const override;
    HostViewRect GetViewRect() const override;
    void SetFrameCost(int32_t averageMs) override;
    uint32_t TimeUntilWork() override;
    void CatchUpUnseenSteps() override;
    ScreenTarget PresentedFrame() const override;
    void OnTimer(int64_t id) override;
    void OnHoverTick(int64_t id) override;
    bool HoverTicksOnlyCount() override;
    void OnMouseEnterWindow() override;
    void OnMouseLeaveWindow() override;
    void OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    void OnMouseWheel(uint32_t flags, int32_t delta, int32_t x, int32_t y) override;
    void OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    void OnLButtonUp(uint32_t flags, int32_t x, int32_t y) override;
    void OnMButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    void OnMButtonUp(uint32_t flags, int32_t x, int32_t y) override;
    void OnRButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    void OnRButtonUp(uint32_t flags, int32_t x, int32_t y) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void ApplyCursor() override;
    void Cleanup() override;

    // IEngineHost
    uint32_t TickCount() override;
    // True means the request was handed to the pane, false that none is attached. The period is in
    // milliseconds, and the same id is what StopTimer takes.
    bool StartTimer(int64_t id, uint32_t periodMs) override;
    void StopTimer(int64_t id) override;
    void StopEngineTimers() override;
    void Invalidate(const EngineHostRect& rectangle) override;
    bool IsMainWindowVisible() override;
    EngineHostPoint GetPointerPosition() override;
    void SetPointerPosition(int32_t x, int32_t y) override;
    EngineHostRect GetWindowRect() override;
    EngineHostPoint GetScreenResolution() override;
    void PostQuit() override;
    void AppendChatText(const std::string& text) override;
    void ShowCursor(const CursorHandle& cursor) override;

private:
    CEngineSystem& m_engine;
    // Becomes null by itself when the pane is destroyed, even without OnDetached, so every use
    // tests it first and no call goes to a deleted widget.
    QPointer<CQZGameTableView> m_pane;
};
