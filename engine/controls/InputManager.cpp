// The input manager's state machine: hover, press, click, double click, drag, wheel and keys.
#include "engine/controls/InputManager.h"

#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"

#include <limits>
#include <optional>

namespace {

// Handlers run inside a dispatch scope of the scene, so that whatever they remove (a control,
// an entity, this manager) goes only once the input call has finished with it.
class CInputCallScope
{
public:
    explicit CInputCallScope(CScene* scene)
    {
        if (scene)
            m_Scope.emplace(*scene);
    }

private:
    std::optional<CScene::DispatchScope> m_Scope;
};

}  // namespace

// --- the scene side ---

int32_t CInputManager::CSceneRouter::HitTest(int32_t x, int32_t y)
{
    CScene* scene = m_Owner.GetScene();
    return scene ? scene->GetScreen().HitTest(x, y) : 0;
}

// The id an entity carries counts only while the scene still finds a record for it; otherwise the
// entity is treated as unbound.
int32_t CInputManager::CSceneRouter::GetBoundControl(int32_t entityId)
{
    CScene* scene = m_Owner.GetScene();
    CEntity* entity = scene ? scene->GetEntity(entityId) : nullptr;
    if (!entity || entity->GetControlId() == 0 || !scene->GetControl(entity->GetControlId()))
        return 0;
    return entity->GetControlId();
}

bool CInputManager::CSceneRouter::GetEntityTransform(int32_t entityId, EntityTransform& out)
{
    CScene* scene = m_Owner.GetScene();
    CEntity* entity = scene ? scene->GetEntity(entityId) : nullptr;
    if (!entity)
        return false;
    out = entity->GetTransform();
    return true;
}

bool CInputManager::CSceneRouter::RaiseEvent(int32_t controlId, int32_t event, const InputState& state)
{
    CScene* scene = m_Owner.GetScene();
    ControlRecord* record = scene ? scene->GetControl(controlId) : nullptr;
    if (!record)
        return false;
    const EventSlot* slot = record->GetEventSlot(uint32_t(event));
    if (!slot)
        return false;
    // The slot's own data, or a copy of the input as it is now; either way the message holds a
    // reference, so the data lives exactly as long as some handler keeps it.
    SceneMessage message{slot->messageId, slot->data ? slot->data : MakeMessageData(state), slot->target};
    // A result of 0 means that nobody received the message. TrackMove and OnLButtonDown branch on
    // this answer to decide whether a drag or a double click was used up.
    return scene->RouteMessage(message, 0) != 0;
}

bool CInputManager::CSceneRouter::HasEventSlot(int32_t controlId, int32_t event)
{
    CScene* scene = m_Owner.GetScene();
    ControlRecord* record = scene ? scene->GetControl(controlId) : nullptr;
    return record && record->GetEventSlot(uint32_t(event)) != nullptr;
}

int32_t CInputManager::CSceneRouter::GetActiveControl()
{
    CScene* scene = m_Owner.GetScene();
    return scene ? scene->GetActiveControl() : 0;
}

int32_t CInputManager::CSceneRouter::GetKeyFocusControl()
{
    CScene* scene = m_Owner.GetScene();
    return scene ? scene->GetKeyFocusControl() : 0;
}

// --- the state machine ---

CInputManager::CInputManager()
{
    SetSystemCursor(kSystemCursorArrow);
}

CInputManager::~CInputManager() = default;

void CInputManager::Create()
{
    m_State = InputState{};
}

void CInputManager::AddTime(int32_t& timer, int32_t ms)
{
    // Timers only ever compare against a few seconds; stop them long before they could wrap.
    constexpr int32_t kCeiling = std::numeric_limits<int32_t>::max() / 2;
    // Comparing against kCeiling - ms keeps the sum from overflowing, given a non-negative ms. A
    // timer at 1073741800 plus 100 is set to the ceiling, 1073741823, and stays there.
    timer = timer < kCeiling - ms ? timer + ms : kCeiling;
}

bool CInputManager::Raise(int32_t controlId, int32_t event)
{
    if (controlId == 0)
        return false;
    return m_Router->RaiseEvent(controlId, event, m_State);
}

// While an entity is captured, only its own control hears anything through here. With entity 7
// captured and the pointer on 9, the control of 9 gets neither Enter nor Move, and false tells the
// caller that nobody took the event.
bool CInputManager::ToHovered(int32_t event)
{
    if (m_State.hoveredControl == 0)
        return false;
    if (m_State.capturedEntity != 0 && m_State.capturedEntity != m_State.hoveredEntity)
        return false;
    return Raise(m_State.hoveredControl, event);
}

void CInputManager::ResetHover()
{
    m_HoverTimer = 0;
    m_State.flags &= ~kInputHoverFired;
}

void CInputManager::OnMouseMove(int32_t x, int32_t y, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    TrackMove(x, y);
    // Cleared however the move ended.
    m_State.flags &= ~kInputMoveHandled;
}

// Runs in a fixed order: position, global events, a drag that may end the move early, the hit
// test, then Leave for the old entity and Enter for the new one. Handlers run between the steps
// and may read m_State, so moving a step changes what they see.
void CInputManager::TrackMove(int32_t x, int32_t y)
{
    if (x != m_State.x || y != m_State.y)
    {
        // A changed position rules out a double click. A recheck at the same position skips this
        // block, so the time since the last press keeps counting.
        m_DoubleClickTimer = kNoRecentPress;
        m_State.flags |= kInputMoveHandled;
    }
    // Differences wrap rather than overflow, whatever the host passes.
    m_State.dx = int32_t(uint32_t(x) - uint32_t(m_State.x));
    m_State.dy = int32_t(uint32_t(y) - uint32_t(m_State.y));
    m_State.x = x;
    m_State.y = y;

    // The global control hears the move before the hit test, so its handlers see the new
    // coordinates together with the entity hovered until now.
    ToGlobal(kEventMove);
    if (m_State.flags & kInputLeftHeld)
        ToGlobal(kEventLeftDrag);
    if (m_State.flags & kInputRightHeld)
        ToGlobal(kEventRightDrag);
    if (m_State.flags & kInputHoverFired)
        ToGlobal(kEventHoverEnded);

    // A control being dragged keeps the pointer, wherever it goes.
    if (IsMoveHandled() && m_State.hoveredControl != 0)
    {
        // A drag that finds a receiver ends the move here: there is no hit test, and the hover
        // stays on the dragged control. One that nobody takes falls through to normal tracking.
        // With both buttons held the right drag is tried first.
        if ((m_State.flags & kInputRightHeld) && ToHovered(kEventRightDrag))
            return;
        if ((m_State.flags & kInputLeftHeld) && ToHovered(kEventLeftDrag))
            return;
    }

    m_State.hitEntity = m_Router->HitTest(x, y);

    if (m_State.hoveredEntity != 0)
    {
        if (m_State.hoveredEntity == m_State.hitEntity)
        {
            ToHovered(kEventMove);
            return;
        }
        ToGlobal(kEventLeave);
        if (m_State.hoveredControl != 0)
        {
            // ToHovered addresses the control through the hovered ids, so Leave must go out before
            // they are zeroed below.
            ToHovered(kEventLeave);
            if (m_State.flags & kInputHoverFired)
                ToHovered(kEventHoverEnded);
        }
        ResetHover();
        m_State.hoveredEntity = 0;
        m_State.hoveredControl = 0;
    }

    m_State.hoveredEntity = m_State.hitEntity;
    if (m_State.hoveredEntity == 0)
        return;
    // An entity without a control is hovered all the same: the hover timer runs for it, and only
    // the global control hears of it.
    m_State.hoveredControl = m_Router->GetBoundControl(m_State.hoveredEntity);
    if (!m_Router->GetEntityTransform(m_State.hoveredEntity, m_State.hoveredTransform))
        m_State.hoveredTransform = EntityTransform{};
    if (m_State.hoveredControl != 0)
    {
        ToHovered(kEventEnter);
        if (IsMoveHandled())
            ToHovered(kEventMove);
    }
}

void CInputManager::OnLButtonDown(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    m_State.flags |= kInputLeftHeld;
    m_State.flags &= ~kInputHoverFired;
    bool isDouble = false;
    // A press on a hovered control zeroes the timer, and each tick adds 100: a second press at 400
    // counts as a double click, one at 500 no longer does.
    if (m_DoubleClickTimer < m_Interval)
    {
        m_DoubleClickTimer = kNoRecentPress;
        if (m_Router->HasEventSlot(m_ControlId, kEventDoubleClick))
            ToGlobal(kEventDoubleClick);
        else
            ToGlobal(kEventLeftDown);
        isDouble = true;
    }
    else
    {
        ToGlobal(kEventLeftDown);
    }

    if (m_State.hoveredEntity == 0 || m_State.hoveredControl == 0)
        return;
    // A double click that the control takes ends the press without a capture; with nothing
    // captured, the following release goes the way that tests the hover afresh. One that is not
    // taken goes on as an ordinary press and restarts the timer.
    if (isDouble && ToHovered(kEventDoubleClick))
        return;
    m_DoubleClickTimer = 0;
    if (!IsMoveHandled())
    {
        ToHovered(kEventLeftDown);
        m_State.capturedEntity = m_State.hoveredEntity;
        m_CapturedByMiddle = false;
    }
}

void CInputManager::OnLButtonUp(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    m_State.flags &= ~(kInputLeftHeld | kInputHoverFired);
    ToGlobal(kEventLeftUp);
    ToGlobal(kEventClick);
    // A click needs press and release on the same entity. Both ids may also be 0, and ToHovered
    // then sends nothing.
    if (m_State.hoveredEntity == m_State.capturedEntity)
    {
        m_State.capturedEntity = 0;
        ToHovered(kEventLeftUp);
        ToHovered(kEventClick);
        return;
    }
    // Released away from what was pressed: no click; whatever lies under the pointer now is
    // found afresh.
    m_State.hoveredEntity = 0;
    // With the hover zeroed by hand, the recheck sends no Leave and enters whatever it hits as
    // new. While the right button is held RecheckHover does nothing, and the hover stays empty
    // until the next move.
    m_State.hoveredControl = 0;
    m_State.capturedEntity = 0;
    RecheckHover();
}

void CInputManager::OnRButtonDown(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    m_State.flags |= kInputRightHeld;
    m_State.flags &= ~kInputHoverFired;
    ToGlobal(kEventRightDown);
    if (!IsMoveHandled())
        ToHovered(kEventRightDown);
}

void CInputManager::OnRButtonUp(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    m_State.flags &= ~(kInputRightHeld | kInputHoverFired);
    ToGlobal(kEventRightUp);
    if (m_State.hoveredEntity != 0)
        ToHovered(kEventRightUp);
}

void CInputManager::OnMButtonDown(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    m_State.flags |= kInputMiddleHeld;
    m_State.flags &= ~kInputHoverFired;
    ToGlobal(kEventMiddleDown);
    if (m_State.hoveredEntity != 0 && m_State.hoveredControl != 0 && !IsMoveHandled())
    {
        ToHovered(kEventMiddleDown);
        m_State.capturedEntity = m_State.hoveredEntity;
        m_CapturedByMiddle = true;
    }
}

void CInputManager::OnMButtonUp(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    m_State.flags &= ~(kInputMiddleHeld | kInputHoverFired);
    ToGlobal(kEventMiddleUp);
    // This goes out while the capture still stands, so a middle press released over another entity
    // is heard by the global control alone.
    ToHovered(kEventMiddleUp);
    // The middle button's capture ends with it; kept, it would silence every other control's
    // hover until the next left release.
    if (m_CapturedByMiddle)
    {
        m_State.capturedEntity = 0;
        m_CapturedByMiddle = false;
    }
}

void CInputManager::OnWheel(int32_t /*x*/, int32_t /*y*/, int32_t delta, uint32_t /*flags*/)
{
    CInputCallScope scope(m_Scene);
    // The host's wheel delta is a 16-bit quantity.
    int16_t wheel = int16_t(uint32_t(delta) & 0xFFFF);
    if (wheel == 0)
        return;
    // The cast to 16 bits restores the sign: a delta of 65416 becomes -120 and counts as back.
    int32_t event = wheel > 0 ? kEventWheelForward : kEventWheelBack;
    ToGlobal(event);
    Raise(m_Router->GetActiveControl(), event);
}

void CInputManager::OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags)
{
    CInputCallScope scope(m_Scene);
    m_State.keyFlags = flags;
    m_State.keyDown = key;
    // A key is never in both fields: pressing it again wipes it from keyUp, as releasing it wipes
    // it from keyDown.
    if (m_State.keyUp == key)
        m_State.keyUp = 0;
    m_State.repeatCount = repeatCount;
    ToGlobal(kEventKeyDown);
    Raise(m_Router->GetKeyFocusControl(), kEventKeyDown);
    m_KeyHoldTimer = 0;
}

void CInputManager::OnKeyUp(uint32_t key, uint32_t /*repeatCount*/, uint32_t flags)
{
    CInputCallScope scope(m_Scene);
    m_State.keyFlags = flags;
    m_State.keyUp = key;
    if (m_State.keyDown == key)
        m_State.keyDown = 0;
    ToGlobal(kEventKeyUp);
    Raise(m_Router->GetKeyFocusControl(), kEventKeyUp);
    m_KeyHoldTimer = 0;
}

void CInputManager::OnTick(int32_t /*timerId*/)
{
    CInputCallScope scope(m_Scene);
    AddTime(m_DoubleClickTimer, kTickMs);
    if (m_State.hoveredEntity != 0)
    {
        AddTime(m_HoverTimer, kTickMs);
        // The delay must be exceeded, not just reached: with 1500, a timer starting at 0 fires the
        // hover on the sixteenth tick, at 1600. The flag keeps later ticks from repeating it.
        if (m_HoverTimer > m_HoverDelay && !(m_State.flags & kInputHoverFired))
        {
            m_State.flags |= kInputHoverFired;
            ToGlobal(kEventHover);
            ToHovered(kEventHover);
        }
    }
    if (m_State.keyDown != 0)
    {
        AddTime(m_KeyHoldTimer, kTickMs);
        // The timer is not reset here, so once it has passed the interval KeyHeld goes out on
        // every tick until the next key call.
        if (m_KeyHoldTimer > m_Interval)
        {
            m_State.keyFlags |= kKeyHeldFlag;
            ToGlobal(kEventKeyHeld);
            Raise(m_Router->GetKeyFocusControl(), kEventKeyHeld);
        }
    }
}

bool CInputManager::TicksOnlyCount() const
{
    // These conditions mirror OnTick: no hover left to fire and no held key to report. An event
    // added to OnTick needs its condition here too.
    return (m_State.hoveredEntity == 0 || (m_State.flags & kInputHoverFired)) && m_State.keyDown == 0;
}

void CInputManager::ReleaseAll()
{
    CInputCallScope scope(m_Scene);
    // The buttons are released before the far move, since a held one could turn it into a drag
    // that ends before the hit test and leaves the hover in place.
    if (m_State.flags & kInputRightHeld)
        OnRButtonUp(m_State.x, m_State.y, 0);
    if (m_State.flags & kInputLeftHeld)
        OnLButtonUp(m_State.x, m_State.y, 0);
    OnMouseMove(-10000, -10000, 0);
}

void CInputManager::RecheckHover()
{
    if (m_State.flags & (kInputLeftHeld | kInputRightHeld))
        return;
    // Passing the stored position makes dx and dy 0 and leaves the move flag unset; Enter and
    // Leave still go out when another entity now lies under the pointer.
    OnMouseMove(m_State.x, m_State.y, 0);
}

void CInputManager::SetSystemCursor(int32_t cursorId)
{
    m_ChosenCursor = LoadSystemCursor(cursorId);
    m_CursorChosen = true;
    ApplyCursor();
}

void CInputManager::SetCachedCursor(std::string_view name)
{
    CursorHandle cursor = CResourceManager::Instance().GetCachedCursor(name);
    if (!cursor)
    {
        // An unknown name keeps the cursor the pointer has rather than hiding it.
        WriteLog("cursor not cached: %.*s", int(name.size()), name.data());
        return;
    }
    m_ChosenCursor = std::move(cursor);
    m_CursorChosen = true;
    ApplyCursor();
}

void CInputManager::ApplyCursor()
{
    if (m_CursorChosen)
        ShowEngineCursor(m_ChosenCursor);
}
