// The input manager: turns the host window's mouse and key calls into numbered input events on
// controls, keeps track of what lies under the pointer, what was pressed, how long the pointer
// rests and which key is held, and holds the cursor the host shows.
#pragma once

#include "engine/core/EntityTransform.h"
#include "engine/resource/Cursor.h"
#include "engine/scene/EngineModule.h"

#include <cstdint>
#include <string_view>

// The input events, numbered as the event slots of a control that carry them.
enum ControlEvent : int32_t
{
    kEventMove = 1,
    kEventEnter = 2,
    kEventLeave = 3,
    kEventLeftDown = 4,
    kEventLeftUp = 5,
    kEventRightDown = 6,
    kEventRightUp = 7,
    kEventClick = 8,
    kEventDoubleClick = 9,
    kEventLeftDrag = 10,
    kEventRightDrag = 11,
    kEventHover = 12,
    kEventHoverEnded = 13,
    kEventFocusGained = 15,
    kEventFocusLost = 16,
    kEventWheelForward = 17,
    kEventWheelBack = 18,
    kEventMiddleDown = 19,
    kEventMiddleUp = 20,
    kEventKeyHeld = 21,
    kEventKeyDown = 22,
    kEventKeyUp = 23,
};

// Bits of InputState::flags.
enum InputFlag : uint32_t
{
    kInputLeftHeld = 0x10,
    kInputRightHeld = 0x20,
    kInputMoveHandled = 0x1000,
    kInputHoverFired = 0x10000,
    kInputMiddleHeld = 0x80000,
};
// Added to InputState::keyFlags while a key is held.
inline constexpr uint32_t kKeyHeldFlag = 0x10000000;

// The manager's record of the input; a copy travels with every event whose slot has no data of
// its own.
struct InputState
{
    int32_t hoveredEntity = 0;  // the hit-testable entity under the pointer
    int32_t hitEntity = 0;      // the result of the last hit test
    int32_t capturedEntity = 0; // pressed with the left or middle button
    int32_t hoveredControl = 0; // the control bound to the hovered entity
    uint32_t flags = 0;
    int32_t x = 0;  // logical coordinates
    int32_t y = 0;
    int32_t dx = 0;  // the last move
    int32_t dy = 0;
    int32_t spare = 0;
    EntityTransform hoveredTransform;  // when the entity became hovered
    uint32_t keyFlags = 0;
    uint32_t keyDown = 0;  // the last key pressed; 0 once released
    uint32_t keyUp = 0;    // the last key released; 0 once pressed again
    uint32_t repeatCount = 0;
};

// What the manager needs from the scene: the hit test, the entity-control binding and the event
// slots. Every entity and control is named by id and looked up on each call, so a handler that
// destroys what the pointer rests on leaves nothing dangling here.
class CInputRouter
{
public:
    // The entity hit at a logical point, from the top layer down, or 0.
    virtual int32_t HitTest(int32_t x, int32_t y) = 0;
    // The control bound to an entity, or 0.
    virtual int32_t GetBoundControl(int32_t entityId) = 0;
    // False when the entity does not exist.
    virtual bool GetEntityTransform(int32_t entityId, EntityTransform& out) = 0;
    // Sends what the control's event slot says; false when the control does not exist, is
    // disabled, has nothing in that slot, or the message found no receiver.
    virtual bool RaiseEvent(int32_t controlId, int32_t event, const InputState& state) = 0;
    // True when the control's slot holds a message (and the control is enabled).
    virtual bool HasEventSlot(int32_t controlId, int32_t event) = 0;
    virtual int32_t GetActiveControl() = 0;
    virtual int32_t GetKeyFocusControl() = 0;

protected:
    ~CInputRouter() = default;
};

// One instance, registered in the scene as a module with its own control record: the global
// control, whose event slots see every event before the control it concerns.
class CInputManager : public CEngineModule
{
public:
    static constexpr int32_t kDefaultHoverDelay = 1500;
    static constexpr int32_t kDefaultInterval = 500;
    static constexpr int32_t kTickMs = 100;
    // A timer value far above every interval: no press is recent.
    static constexpr int32_t kNoRecentPress = 5000;

    CInputManager();
    ~CInputManager() override;

    // Zeroes the input state.
    void Create() override;
    // The scene side: by default the manager's own scene. Tests put a recording one in; the
    // router is not owned. Null goes back to the scene.
    void SetRouter(CInputRouter* router) { m_Router = router ? router : &m_SceneRouter; }
    // The manager's own control, which hears every event first.
    int32_t GetGlobalControl() const { return m_ControlId; }

    // The host's calls, in logical coordinates. The buttons act on the state of the last move.
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags);
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags);
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags);
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags);
    void OnRButtonUp(int32_t x, int32_t y, uint32_t flags);
    void OnMButtonDown(int32_t x, int32_t y, uint32_t flags);
    void OnMButtonUp(int32_t x, int32_t y, uint32_t flags);
    void OnWheel(int32_t x, int32_t y, int32_t delta, uint32_t flags);
    void OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags);
    void OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags);
    // Every 100 ms from the host's hover timer.
    void OnTick(int32_t timerId);
    // The next tick would only count time (the double-click, hover and key timers): nothing
    // hovered or its hover already fired, and no key held. Such ticks may be run late, all in
    // a row, as long as it is before any input: the state comes out the same.
    bool TicksOnlyCount() const;
    // The pointer left the host window: the held buttons are released and the hover ends.
    void ReleaseAll();
    // Re-tests the hover at the last position while no left or right button is held.
    void RecheckHover();

    void SetHoverDelay(int32_t ms) { m_HoverDelay = ms; }
    int32_t GetHoverDelay() const { return m_HoverDelay; }

    // Cursors: a system cursor by number, or one the resource manager has cached by name; the
    // host calls ApplyCursor whenever the pointer needs its cursor again.
    void SetSystemCursor(int32_t cursorId) override;
    void SetCachedCursor(std::string_view name) override;
    void ApplyCursor();
    const CursorHandle& GetChosenCursor() const { return m_ChosenCursor; }

    const InputState& GetInputState() const { return m_State; }
    InputState* GetInputStatePtr() { return &m_State; }

private:
    // The router over the manager's scene: the screen's hit test, the scene's controls and
    // their event slots.
    class CSceneRouter final : public CInputRouter
    {
    public:
        explicit CSceneRouter(CInputManager& owner) : m_Owner(owner) {}
        int32_t HitTest(int32_t x, int32_t y) override;
        int32_t GetBoundControl(int32_t entityId) override;
        bool GetEntityTransform(int32_t entityId, EntityTransform& out) override;
        bool RaiseEvent(int32_t controlId, int32_t event, const InputState& state) override;
        bool HasEventSlot(int32_t controlId, int32_t event) override;
        int32_t GetActiveControl() override;
        int32_t GetKeyFocusControl() override;

    private:
        CInputManager& m_Owner;
    };

    bool Raise(int32_t controlId, int32_t event);
    bool ToGlobal(int32_t event) { return Raise(m_ControlId, event); }
    // Events for the hovered control wait while another entity holds the capture.
    bool ToHovered(int32_t event);
    bool IsMoveHandled() const { return (m_State.flags & kInputMoveHandled) != 0; }
    void ResetHover();
    // Runs the move; returns with the hover updated, the move flag still set.
    void TrackMove(int32_t x, int32_t y);
    static void AddTime(int32_t& timer, int32_t ms);

    CSceneRouter m_SceneRouter{*this};
    CInputRouter* m_Router = &m_SceneRouter;
    InputState m_State;
    int32_t m_HoverDelay = kDefaultHoverDelay;
    int32_t m_Interval = kDefaultInterval;
    CursorHandle m_ChosenCursor;
    int32_t m_HoverTimer = 0;
    int32_t m_DoubleClickTimer = kNoRecentPress;
    int32_t m_KeyHoldTimer = 0;
    bool m_CursorChosen = false;
    // Which button made the capture, so that the middle button's release can end its own.
    bool m_CapturedByMiddle = false;
};
