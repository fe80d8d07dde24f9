// The control base class: the bound entity's operations and the hover re-test after them.
#include "engine/controls/Control.h"

#include "engine/controls/InputManager.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"

#include <cmath>

// Looked up through the record on each call and not kept here, so callers must expect null, either
// for a missing record or for one with no entity.
CEntity* CControl::GetEntity() const
{
    const ControlRecord* record = GetControlRecord();
    return record ? record->GetEntity() : nullptr;
}

void CControl::BindEntity(CEntity* entity)
{
    ControlRecord* record = GetControlRecord();
    if (m_Scene && record)
        m_Scene->BindControl(record, entity, kControlBindDefault);
}

// recheck is for changes that can alter whether the pointer is over the entity. The hover test
// reads the entity's new state, so the change itself must be made before this call.
void CControl::Changed(CEntity& entity, bool recheck)
{
    entity.Refresh();
    if (recheck)
        RecheckHover();
}

// Like the other setters below, does nothing when no entity is bound.
void CControl::MoveBy(int32_t dx, int32_t dy)
{
    if (CEntity* entity = GetEntity()) {
        entity->MoveBy(dx, dy);
        Changed(*entity, true);
    }
}

void CControl::MoveTo(int32_t x, int32_t y)
{
    if (CEntity* entity = GetEntity()) {
        entity->MoveTo(x, y);
        Changed(*entity, true);
    }
}

void CControl::SetZOrder(int32_t z)
{
    if (CEntity* entity = GetEntity()) {
        entity->SetZOrder(z);
        Changed(*entity, true);
    }
}

void CControl::SetSize(int32_t width, int32_t height)
{
    if (CEntity* entity = GetEntity()) {
        entity->SetSize(width, height);
        Changed(*entity, true);
    }
}

void CControl::Scale(double sx, double sy)
{
    if (CEntity* entity = GetEntity()) {
        entity->Scale(sx, sy);
        Changed(*entity, true);
    }
}

void CControl::SetAlpha(double alpha)
{
    if (CEntity* entity = GetEntity()) {
        entity->SetAlpha(alpha);
        // No hover re-test: IsPointInside does not look at alpha, nor at the clip rectangle set
        // further down.
        Changed(*entity, false);
    }
}

void CControl::SetDrawFlags(uint32_t flags)
{
    if (CEntity* entity = GetEntity()) {
        entity->SetDrawFlags(flags);
        Changed(*entity, true);
    }
}

void CControl::SetClip(const EngineRect& clip)
{
    if (CEntity* entity = GetEntity()) {
        entity->SetClip(clip);
        Changed(*entity, false);
    }
}

void CControl::RotateBy(double degrees)
{
    if (CEntity* entity = GetEntity()) {
        entity->RotateBy(degrees);
        Changed(*entity, true);
    }
}

// The angle counts in the hit test, so turning alone can bring the pointer in or out: a 100 x 20
// box covers a point 40 below its centre only once it is turned by about 90 degrees.
void CControl::SetAngle(double degrees)
{
    if (CEntity* entity = GetEntity()) {
        entity->SetAngle(degrees);
        Changed(*entity, true);
    }
}

void CControl::RotateAround(int32_t x, int32_t y, double degrees)
{
    if (CEntity* entity = GetEntity()) {
        entity->RotateAround(x, y, degrees);
        Changed(*entity, true);
    }
}

void CControl::Show()
{
    if (CEntity* entity = GetEntity()) {
        entity->Show();
        Changed(*entity, true);
    }
}

void CControl::Hide()
{
    if (CEntity* entity = GetEntity()) {
        // The entity must be hidden before the re-test, which then finds a hovered but invisible
        // entity and reports the change.
        entity->Hide();
        Changed(*entity, true);
    }
}

void CControl::Enable(bool on)
{
    ControlRecord* record = GetControlRecord();
    if (!record)
        return;
    // The control's own handler hears the change and may close the control: it goes only
    // once this call is done with it.
    CScene::DispatchScope scope(*m_Scene);
    record->SetEnabled(on);
    RecheckHover();
}

void CControl::Activate()
{
    if (!m_Scene || !GetEntity())
        return;
    // Focus messages reach handlers, this one among them, which may close themselves.
    CScene& scene = *m_Scene;
    CScene::DispatchScope scope(scene);
    scene.ActivateControl(GetControlId());
    // Queued whatever the pointer position, unlike RecheckHover, which sends only when the hover
    // state differs.
    scene.QueueMessage(kSystemRecheckHover, nullptr);
}

void CControl::Deactivate()
{
    if (!m_Scene || !GetEntity())
        return;
    CScene& scene = *m_Scene;
    CScene::DispatchScope scope(scene);
    scene.DeactivateControl(GetControlId());
    scene.QueueMessage(kSystemRecheckHover, nullptr);
}

int32_t CControl::SetKeyFocus()
{
    return m_Scene ? m_Scene->SetKeyFocusControl(GetControlId()) : 0;
}

// Passes id 0 without asking whether this control is the one holding the focus.
void CControl::ReleaseKeyFocus()
{
    if (m_Scene)
        m_Scene->SetKeyFocusControl(0);
}

void CControl::SetParentId(int32_t parentControlId)
{
    if (m_Scene)
        m_Scene->SetParentControl(parentControlId, GetControlId());
}

void CControl::SetParent(ControlRecord* parent)
{
    if (m_Scene)
        m_Scene->AddChildControl(parent, GetControlRecord());
}

void CControl::BindEvent(uint32_t event, int32_t messageId, MessageDataPtr data)
{
    // The unsigned compare also refuses a negative event number converted by the caller.
    if (event >= uint32_t(ControlRecord::kSlotCount))
        return;
    ControlRecord* record = GetControlRecord();
    if (!record)
        return;
    // A message id of 0 stands for the event's own number: event 3 bound with 0 sends 3. The
    // target is this control's own id.
    record->SetEventSlot(event, messageId != 0 ? messageId : int32_t(event), record->id, std::move(data));
}

// Without an entity the result is 0, which a caller cannot tell from a real z of 0.
int32_t CControl::GetZOrder() const
{
    const CEntity* entity = GetEntity();
    return entity ? entity->GetZOrder() : 0;
}

bool CControl::IsVisible() const
{
    const CEntity* entity = GetEntity();
    return entity && entity->IsVisible();
}

bool CControl::IsEnabled() const
{
    const ControlRecord* record = GetControlRecord();
    return record && record->IsClickable() != 0;
}

// Null both when no input manager is found and when the module found is of another type;
// GetInputState passes that null on.
CInputManager* CControl::GetInputManager() const
{
    return dynamic_cast<CInputManager*>(FindInputManager());
}

const InputState* CControl::GetInputState() const
{
    const CInputManager* input = GetInputManager();
    return input ? &input->GetInputState() : nullptr;
}

// The entity's position is its centre. For a turned entity the point is turned back by the same
// angle about that centre, so one upright box test serves both cases.
bool CControl::IsPointInside(const CEntity& entity, int32_t x, int32_t y)
{
    const double centreX = entity.GetX();
    const double centreY = entity.GetY();
    double px = x;
    double py = y;
    const double angle = entity.GetAngle();
    if (angle != 0.0) {
        // The engine turns with this value of pi everywhere; the test must agree with the drawing.
        const double radians = -angle * 3.14159 / 180.0;
        const double dx = px - centreX;
        const double dy = py - centreY;
        px = centreX + std::cos(radians) * dx + std::sin(radians) * dy;
        py = centreY + std::cos(radians) * dy - std::sin(radians) * dx;
    }
    // Half sizes round up, in 64 bits so that adding 1 to the largest int cannot overflow: 5 gives
    // 3, 4 gives 2.
    const double halfWidth = double((int64_t(entity.GetWidth()) + 1) / 2);
    const double halfHeight = double((int64_t(entity.GetHeight()) + 1) / 2);
    // Both edges are excluded: width 5 centred at 10 takes 8 to 12. A zero size has no inside at
    // all.
    return centreX - halfWidth < px && px < centreX + halfWidth && centreY - halfHeight < py &&
           py < centreY + halfHeight;
}

void CControl::RecheckHover()
{
    const CEntity* entity = GetEntity();
    if (!entity || !entity->IsActive())
        return;
    const InputState* state = GetInputState();
    if (!state)
        return;
    const bool inside = IsPointInside(*entity, state->x, state->y);
    const bool hovered = state->hoveredEntity == entity->GetId();
    // Compares what the input state says with what should hold now. A hovered entity differs once
    // it is hidden or no longer under the pointer, another one once it is visible and under it; a
    // hidden entity moved under the pointer sends nothing.
    const bool changed = hovered ? (!entity->IsVisible() || !inside) : (entity->IsVisible() && inside);
    if (changed)
        SendToControl(kSystemRecheckHover, nullptr, 0, 0);
}
