// The engine system object: the one object through which a host window runs the engine and from
// which the game derives its table. It owns the scene, the three frame buffers (logical, overlay
// and device-sized), the input manager's binding and the engine switches, turns the host's
// ticks, paint, size, mouse and key calls into frame steps and input events, and offers the
// hooks a game overrides. It reaches its window only through IEngineHost.
#pragma once

#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/ScreenPixels.h"
#include "engine/system/EngineHost.h"
#include "engine/system/FrameStep.h"
#include "platform/LargePages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BUTTONFRAME;
class CBoxButton;
class CInputManager;
class CScriptHostAdapter;
class CTextButton;

// The screen settings block.
struct EngineGameSet
{
    int32_t mouseSpeed = 0;       // edge-scroll speed
    int32_t fixedLogicalSize = 0; // nonzero: the logical screen keeps its own size
    int32_t logicalWidth = 0;
    int32_t logicalHeight = 0;
    int32_t deviceWidth = 0;
    int32_t deviceHeight = 0;
};

// The argument of ShowMessageBox.
struct MessageBoxRecord
{
    static constexpr size_t kTextBytes = 1024;
    enum : uint32_t
    {
        kWithOk = 0x1,
        kWithCancel = 0x8,  // only together with kWithOk
    };

    uint32_t flags = 0;
    std::string text;  // at most kTextBytes - 1 bytes are used
    int32_t okMessage = 0;
    int32_t cancelMessage = 0;
    int32_t buttonTarget = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t plane = 0;  // entity id of the plane that becomes the box
    int32_t duration = 0;
};

// A 32-bit frame buffer (bytes B, G, R, A), rows top to bottom.
struct EngineFrameBuffer
{
    std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> pixels;
    int32_t width = 0;
    int32_t height = 0;

    bool Empty() const { return pixels.empty(); }
    // A zeroed buffer of that size; false (and empty) for a size it cannot hold.
    bool Allocate(int32_t newWidth, int32_t newHeight);
    void Release();
    ScreenTarget Target();
};

// Halftone-style stretch of a 32-bit picture to another size (bilinear, 8-bit weights). Only
// the destination rows and columns inside the given destination rectangle are written.
void StretchFrame(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                  int32_t destinationWidth, int32_t destinationHeight, const EngineHostRect& destinationArea);

// The same for several areas of one frame, in one pass over the rows (they may overlap): each
// source row is scaled once for all of them, and only the areas' pixels are written.
void StretchFrameAreas(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                       int32_t destinationWidth, int32_t destinationHeight, std::span<const EngineHostRect> areas);

// The same for a destination that holds the whole stretch of the source as it was before the
// areas' pixels changed (the areas from StretchedArea of every changed source rectangle): the
// pixels around the areas, up to whole cache lines of each row, may be written again with the
// values they hold, so that whole lines go out around the caches and none is read in first.
void StretchChangedAreas(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                         int32_t destinationWidth, int32_t destinationHeight, std::span<const EngineHostRect> areas);

// The device area whose pixels read any source pixel of the given source rectangle (each
// samples two neighbouring source pixels on each axis), clipped to the device; empty when the
// rectangle holds no source pixel.
EngineHostRect StretchedArea(const EngineHostRect& sourceArea, int32_t sourceWidth, int32_t sourceHeight,
                             int32_t destinationWidth, int32_t destinationHeight);

class CEngineSystem : public CEngineModule
{
public:
    // Ids of the system messages handed to OnSystemMessage.
    static constexpr uint32_t kFirstSystemMessage = 31;
    static constexpr uint32_t kLastSystemMessage = 96;
    // Codes 35..65 carry a control's input events (35 + event number).
    static constexpr int32_t kStandardEventBase = 35;
    // A tick drains at most this many messages; what handlers keep queueing waits for the next
    // tick, in order.
    static constexpr int kMaxMessagesPerTick = 4096;
    static constexpr uint32_t kDefaultFrameInterval = 30;
    static constexpr int32_t kFrameTimerPeriod = 1;
    static constexpr int32_t kHoverTimerPeriod = 100;
    static constexpr int32_t kCentred = -1000;
    static constexpr int32_t kEdgeMargin = 10;
    // Colour of the dirty-rectangle outlines (0x00BBGGRR) and of the overlay text.
    static constexpr uint32_t kOverlayPenColour = 0x2DFE27;
    static constexpr uint32_t kOverlayTextColour = 0x0000FF;

    CEngineSystem();
    ~CEngineSystem() override;

    // --- host ---
    // The host is not owned; it must outlive every call the engine receives from it.
    void SetHost(IEngineHost* host);
    IEngineHost* GetHost() const { return m_Host; }

    // --- virtual operations, in the order of the table the game overrides ---
    void OnRemove() override {}
    void Destroy() override {}
    int OnEvent(const SceneMessage& message) override;
    void Create() override {}
    virtual int CanStart() { return 1; }
    virtual int ResetSettings();
    virtual void OnHostInit() {}
    virtual void LoadAnimations() {}
    virtual void LoadResources() {}
    virtual void InitObjects() {}
    virtual void StartGame() {}
    virtual void OnTimer(int64_t timerId) { (void)timerId; }
    // Nonzero: the queue may drop the message data.
    virtual int OnCommand(SceneMessage message);
    virtual void OnCleanup() {}
    virtual void OnResized() {}
    virtual void OnBeforeRender() {}
    virtual void OnReservedHook(int32_t first, int32_t second)
    {
        (void)first;
        (void)second;
    }
    virtual int InitDefaultFont();
    virtual void ShowMessageBox(MessageBoxRecord& record);
    // Nonzero when the line was an engine command.
    virtual int OnChatCommand(std::string_view text);
    virtual int OnMouseLeaveWindow();
    virtual void OnMouseEnterWindow() {}
    virtual int OnDeviceResize(int32_t width, int32_t height);
    virtual void OnDrawOverlay() {}
    virtual void PlayHiddenEffect() {}
    virtual int OnShowTooltip(const std::string& text)
    {
        (void)text;
        return 0;
    }
    virtual int OnHideTooltip() { return 0; }
    virtual int CreateScriptHost();
    virtual int TakeRedrawFlag();
    virtual int OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    virtual int OnMouseWheel(uint32_t flags, int32_t delta, int32_t x, int32_t y);
    virtual int OnMButtonUp(uint32_t flags, int32_t x, int32_t y);
    virtual int OnMButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual int OnLButtonUp(uint32_t flags, int32_t x, int32_t y);
    virtual int OnLButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual int OnRButtonUp(uint32_t flags, int32_t x, int32_t y);
    virtual int OnRButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual int OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags);
    virtual int OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags);
    virtual int OnHoverTick(int64_t timerId);
    // The next hover tick would only count time (see CInputManager::TicksOnlyCount).
    bool HoverTicksOnlyCount();

    // --- lifecycle ---
    void Init();
    void InitScreen(int32_t deviceWidth, int32_t deviceHeight);
    // Fixes (or frees) the logical size; rebuilds the logical buffers once the screen exists.
    void SetLogicalSize(int32_t width, int32_t height, int32_t fixed);
    int CreateLogicalBuffers(int32_t width, int32_t height);
    void CreateDeviceBuffer(int32_t width, int32_t height);
    void Cleanup();
    bool IsInitialised() const { return m_Initialised; }
    bool IsCleanedUp() const { return m_CleanedUp; }

    // --- frame ---
    void ProcessMessages();
    int IsFrameDue();
    void RenderFrame();
    // Frames in which the screen drew something, whether or not they changed the picture.
    int64_t GetDrawnFrameCount() const { return m_DrawnFrames; }
    // Copies the finished picture into the target at (0, 0); nothing before the first frame
    // or after clean-up. Returns 0.
    int Present(const ScreenTarget& target);
    // The finished picture of the last frame (device-sized), or an empty target.
    ScreenTarget PresentedFrame();
    // The device area whose picture changed since the last call (empty: none); the host shows
    // only that again. Its parts go with it.
    EngineHostRect TakeChangedArea();
    // The changed area as the rectangles it was made of, none overlapping another (past a few,
    // their bounds), taken without the area itself.
    std::vector<EngineHostRect> TakeChangedParts();
    EngineHostRect GetViewRect() const { return EngineHostRect{0, 0, m_GameSet.deviceWidth, m_GameSet.deviceHeight}; }
    void InvalidateScreen();
    void SetFrameInterval(uint32_t ms);
    uint32_t GetFrameInterval() const { return m_FrameInterval; }
    void SetFullScreenRedraw(bool on);
    // One whole frame-timer tick of the host contract for a host that has no step of its own:
    // the frame step, then the invalidation of what changed and the frame cost. True when a
    // frame was due.
    bool RunFrameTimerTick();
    // The frame step's parts on this system (what a host window runs the step on).
    IFrameStepParts& FrameParts() { return m_FrameParts; }
    // How long the frame timer may sleep before the table has work: 0 while a message waits, a
    // layer is dirty, a changed area is untold, an Apply is due or waits to be accepted, or music
    // plays (its loop is polled by the drain); else the time until the earliest Apply is due;
    // kNoWork when nothing runs at all. Work given later comes with a call the host sees first.
    static constexpr uint32_t kNoWork = UINT32_MAX;
    uint32_t TimeUntilWork();
    // Makes up the Apply calls left out of TimeUntilWork's answer that fell due before now; the
    // host runs it before anything it passes in could show them.
    void CatchUpUnseenSteps();

    // --- input ---
    void SetGlobalEventMessage(uint32_t eventIndex, int32_t messageId, int32_t target);
    void SetHoverDelay(int32_t ms);
    // The input manager while it exists (it is the scene's, found by its control), or null.
    CInputManager* GetInputManager();
    // The host wants the pointer's cursor again.
    void ApplyCursor();
    void SetKeyMapping(uint32_t from, uint32_t to);
    void SetOverlaySwitch(bool on) { m_OverlaySwitch = on; }

    // --- settings and state ---
    EngineGameSet& GameSet() { return m_GameSet; }
    const EngineGameSet& GameSet() const { return m_GameSet; }
    void SetWindowOrigin(int32_t left, int32_t top)
    {
        m_WindowLeft = left;
        m_WindowTop = top;
    }
    int32_t GetWindowLeft() const { return m_WindowLeft; }
    int32_t GetWindowTop() const { return m_WindowTop; }
    void SetFrameCost(int32_t averageMs) { m_FrameCost = averageMs; }
    int32_t GetFrameCost() const { return m_FrameCost; }
    CScene& Scene() { return m_SceneObject; }
    void Log(std::string_view text);
    bool IsLogging() const { return m_Logging; }
    bool IsShowingFps() const { return m_ShowFps; }
    bool IsShowingDirtyRects() const { return m_ShowDirtyRects; }
    void SetShowFps(bool on) { m_ShowFps = on; }
    void SetShowDirtyRects(bool on) { m_ShowDirtyRects = on; }
    // The message box's z order draws from this source (default: the C library's rand()).
    void SetRandomSource(std::function<int()> source) { m_Random = std::move(source); }

    // --- system messages ---
    int OnSystemMessage(uint32_t code, const MessageDataPtr& data, int32_t target);

    // --- facade for the game ---
    CTextButton* CreateTextButton(int32_t clickMessageId, int32_t x, int32_t y, int32_t width, int32_t height,
                                  bool visible);
    CBoxButton* CreateBoxButton(int32_t messageId, int32_t target, int32_t x, int32_t y, int32_t width,
                                int32_t height, bool visible);
    void ResetButtonFrame(BUTTONFRAME& frame);
    void SetBackgroundPicture(const PictureFrame& frame);
    CEntity* GetEntity(int32_t id);
    ControlRecord* CreateControlForEntity(int32_t entityId, uint32_t flags);
    int AttachChildEntity(CEntity* parent, CEntity* child, uint32_t followFlags);
    void ShowEntity(CEntity* entity, bool show);
    bool MoveEntityTo(CEntity* entity, int32_t x, int32_t y);
    bool MoveEntityBy(CEntity* entity, int32_t dx, int32_t dy);
    int AddTransientEntity(int32_t entityId);
    void DestroyTransientEntities();
    size_t GetTransientCount() const { return m_TransientEntities.size(); }
    // The plane's entity id, or 0 when it could not be made.
    int32_t ShowFadingTip(std::string_view text, bool withOk, int32_t duration, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t okMessage, int32_t cancelMessage, int32_t target);
    void ShowSystemStats();
    void ShowScreenInfo();
    // Nonzero when it drew into the overlay buffer.
    int DrawOverlay();
    // The fade-out step of a tip that lasts that many milliseconds.
    static double FadeOutStep(int32_t duration);
    CScriptHostAdapter* GetScriptHostAdapter();

protected:
    int StandardReaction(uint32_t code, const MessageDataPtr& data);
    void EdgeScroll(const MessageDataPtr& data);
    void DebugPrint(const MessageDataPtr& data);
    void MoveControlToPointer(const MessageDataPtr& data);
    bool IsPointerInside(const CEntity& entity);
    int32_t HoveredEntity();
    void RefreshPresented();
    uint32_t MapKey(uint32_t key);
    // What OnDrawOverlay draws on: the copy of the logical picture that is presented.
    EngineFrameBuffer& OverlayBuffer() { return m_Overlay; }

    EngineGameSet m_GameSet;
    int32_t m_WindowLeft = 0;
    int32_t m_WindowTop = 0;
    int32_t m_FrameCost = 0;
    CScene m_SceneObject;

private:
    class CFrameParts final : public IFrameStepParts
    {
    public:
        explicit CFrameParts(CEngineSystem& system) : m_System(system) {}
        void ProcessMessages() override;
        bool IsFrameDue() override;
        uint32_t EngineTimeMs() override;
        void OnBeforeRender() override;
        bool IsSceneBusy() override;
        void UpdateApplies() override;
        void RenderFrame() override;
        bool TakeRedrawFlag() override;
        EngineHostRect TakeChangedArea() override;
        std::vector<EngineHostRect> TakeChangedParts() override;

    private:
        CEngineSystem& m_System;
    };

    enum class Presented
    {
        None,
        Logical,
        Overlay,
        Device,
    };
    EngineFrameBuffer* PresentedBuffer();
    // Each area stretched is a changed part of the picture.
    void StretchToDevice(const EngineFrameBuffer& source, bool whole);
    void AddChangedArea(const EngineHostRect& area);
    void AddChangedPart(const EngineHostRect& area);

    IEngineHost* m_Host = nullptr;
    EngineFrameBuffer m_Logical;
    EngineFrameBuffer m_Overlay;
    EngineFrameBuffer m_Device;
    // The device areas of a frame's changes, kept between frames.
    std::vector<EngineHostRect> m_StretchAreas;
    Presented m_Presented = Presented::None;
    int64_t m_DrawnFrames = 0;
    uint32_t m_FrameInterval = kDefaultFrameInterval;
    bool m_OverlaySwitch = false;
    bool m_ShowFps = false;
    bool m_Initialised = false;
    bool m_Logging = false;
    bool m_ShowDirtyRects = false;
    bool m_CleanedUp = false;
    bool m_DrainWarned = false;
    // The device buffer holds the whole logical picture stretched, so later frames may stretch
    // only what changed in it.
    bool m_DeviceHoldsFrame = false;
    // The part of the presented picture that changed since the host was last told (device
    // coordinates; empty: nothing to show again).
    EngineHostRect m_ChangedArea;
    // The rectangles m_ChangedArea bounds, as they were added (those that overlap or lie close
    // joined where their bounds waste little).
    std::vector<EngineHostRect> m_ChangedParts;
    std::map<uint32_t, uint32_t> m_KeyMap;
    std::list<int32_t> m_TransientEntities;
    int32_t m_InputManagerControl = 0;
    int32_t m_ScriptHostControl = 0;
    CFrameCostRing m_FrameCosts;
    CFrameParts m_FrameParts{*this};
    std::function<int()> m_Random;
};
