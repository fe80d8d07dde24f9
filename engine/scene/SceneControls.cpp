// Controls: the records that bind a handler module to an entity, their event slots, their
// deletion with what they own, and keyboard and layer focus.
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"
#include "platform/Gbk.h"

#include <limits>

namespace {

// Ties control records to entities by id on both sides: the record names its entity, and the
// entity names its control. A record holds message slots and a handler, and SendEvent passes
// events straight to that handler through the scene. Lookups go through GetControl, which
// remembers the last record found, so erasing a record must also clear that memory. Handlers run
// in the middle of deletion and focus changes and may take controls or entities away, so what is
// needed afterwards is looked up again by id.
constexpr int32_t kFocusLayer = 4;

void LogBindingConflict()
{
    WriteLogText(GBK_TEXT("控件申请冲突，申请绑定实体已被其他控件绑定!"));
    WriteLogText(GBK_TEXT("强制解除原有绑定，可能造成逻辑错误，care!"));
}

}  // namespace

// --- ControlRecord ---

int32_t ControlRecord::SetEventSlot(uint32_t index, int32_t messageId, int32_t target, MessageDataPtr data)
{
    if (index >= uint32_t(kSlotCount))
        return 0;
    if (!m_Slots)
        m_Slots = std::make_unique<std::array<EventSlot, kSlotCount>>();
    EventSlot& slot = (*m_Slots)[index];
    const int32_t previous = slot.messageId;
    slot = EventSlot{messageId, std::move(data), target};
    // Counts the slots with a nonzero message id without scanning the table: filling an empty slot
    // adds 1, replacing id 5 with 7 adds 0, and clearing 5 to 0 takes 1 away. HasEventSlots relies
    // on this count.
    m_FilledSlots += int(messageId != 0) - int(previous != 0);

    CEntity* entity = GetEntity();
    if (!entity)
        return previous;
    if (index != 0) {
        // Any slot past the first makes the entity take part in hit tests, even an empty one.
        if (!entity->IsActive())
            entity->SetActive(true);
    } else if (!HasEventSlots()) {
        entity->SetActive(false);
    }
    return previous;
}

int32_t ControlRecord::SetEventSlotFrom(uint32_t index, int32_t base, int32_t target, MessageDataPtr data)
{
    // The sum is made in 64 bits so it cannot overflow before the narrowing; index 3 with base 100
    // stores message id 103.
    return SetEventSlot(index, int32_t(int64_t(index) + base), target, std::move(data));
}

const EventSlot* ControlRecord::GetEventSlot(uint32_t index) const
{
    // A disabled control answers as if its slots were empty, though their contents are kept for
    // when it is enabled again.
    if (!enabled || !m_Slots || index >= uint32_t(kSlotCount))
        return nullptr;
    const EventSlot& slot = (*m_Slots)[index];
    return slot.messageId == 0 ? nullptr : &slot;
}

bool ControlRecord::HasEventSlots() const { return m_FilledSlots > 0; }

int ControlRecord::IsClickable() const
{
    return enabled && m_Slots && (*m_Slots)[kClickSlot].messageId != 0 ? 1 : 0;
}

void ControlRecord::SetEnabled(bool on)
{
    // The flag changes before the message goes out, so the handler already sees the new state. The
    // message is sent even when the state was the same before.
    enabled = on;
    SendEvent(on ? kMessageEnabled : kMessageDisabled, nullptr);
}

int ControlRecord::SendEvent(int32_t messageId, MessageDataPtr data)
{
    if (!handler || !m_Scene)
        return 0;
    // The record may go while the handler runs: nothing of it is used afterwards.
    return m_Scene->Dispatch(*handler, SceneMessage{messageId, std::move(data), 0});
}

CEntity* ControlRecord::GetEntity() const
{
    if (!m_Scene || entityId == 0)
        return nullptr;
    return m_Scene->GetEntity(entityId);
}

// --- the scene's control registry ---

ControlRecord* CScene::CreateControl()
{
    const int32_t id = NextId(m_ControlCounter, "");
    if (id == 0)
        return nullptr;
    ControlRecord& record = m_Controls[id];
    record.id = id;
    record.enabled = true;
    record.SetScene(this);
    return &record;
}

ControlRecord* CScene::CreateControlForEntity(int32_t entityId, uint32_t flags)
{
    CEntity* entity = GetEntity(entityId);
    if (!entity) {
        WriteLogText(GBK_TEXT("控件申请失败，未能获取指定实体"));
        return nullptr;
    }
    // The old record stays alive with entityId 0, so deleting it later cannot deactivate or
    // destroy the entity that now belongs to the new control.
    if (ControlRecord* old = entity->GetControlId() ? GetControl(entity->GetControlId()) : nullptr) {
        LogBindingConflict();
        old->entityId = 0;
    }
    ControlRecord* record = CreateControl();
    if (!record)
        return nullptr;
    record->entityId = entityId;
    record->flags = flags;
    entity->SetControlId(record->id);
    return record;
}

int CScene::BindControl(ControlRecord* record, CEntity* entity, uint32_t flags)
{
    if (!record) {
        WriteLogText(GBK_TEXT("控件绑定失败，控件不存在"));
        return 0;
    }
    if (!entity) {
        WriteLogText(GBK_TEXT("控件绑定失败，指定实体不能为空"));
        return 0;
    }
    record->entityId = entity->GetId();
    const int32_t oldId = entity->GetControlId();
    // Binding a record again to the entity it already has skips this step; without the id test the
    // record would clear the entityId it was just given.
    if (ControlRecord* old = oldId && oldId != record->id ? GetControl(oldId) : nullptr) {
        LogBindingConflict();
        old->entityId = 0;
    }
    entity->SetControlId(record->id);
    // Slots filled before the binding had no entity to activate, so that is made up for here.
    if (!entity->IsActive() && record->HasEventSlots())
        entity->SetActive(true);
    record->flags = flags;
    return 1;
}

int CScene::UnbindControl(ControlRecord* record)
{
    if (!record) {
        WriteLogText(GBK_TEXT("控件解除失败，控件不存在"));
        return 0;
    }
    if (record->entityId != 0) {
        CEntity* entity = GetEntity(record->entityId);
        if (!entity) {
            WriteLogText(GBK_TEXT("控件解除失败，未能获取指定实体"));
            return 0;
        }
        // An entity that meanwhile names another control keeps that link and its active state;
        // just this record's side is cleared.
        if (entity->GetControlId() == record->id) {
            entity->SetControlId(0);
            entity->SetActive(false);
        }
    }
    record->entityId = 0;
    record->flags = 0;
    return 1;
}

int CScene::AddChildControl(ControlRecord* parent, ControlRecord* child)
{
    if (!parent || !child)
        return 0;
    child->parentId = parent->id;
    return 999999;
}

int CScene::SetParentControl(int32_t parentId, int32_t childId)
{
    ControlRecord* parent = GetControl(parentId);
    if (!parent) {
        WriteLogText(GBK_TEXT("控件添加错误：父控件不存在"));
        return 0;
    }
    ControlRecord* child = GetControl(childId);
    if (!child) {
        WriteLogText(GBK_TEXT("控件添加错误：子控件不存在"));
        return 0;
    }
    child->parentId = parent->id;
    return 999999;
}

ControlRecord* CScene::GetControl(int32_t id)
{
    // The cached pointer is used without a search, so records must stay at the same address in
    // m_Controls while others are added or erased.
    if (m_LastControl && id == m_LastControlId)
        return m_LastControl;
    auto found = m_Controls.find(id);
    if (found == m_Controls.end())
        return nullptr;
    m_LastControlId = id;
    m_LastControl = &found->second;
    return m_LastControl;
}

int CScene::DeleteControl(int32_t id)
{
    ControlRecord* record = GetControl(id);
    if (!record) {
        WriteLogText(GBK_TEXT("控件删除错误：目标控件不存在"));
        return 0;
    }
    if (record->flags & kControlOwnsEntity) {
        const int32_t entityId = record->entityId;
        CEntity* entity = entityId ? GetEntity(entityId) : nullptr;
        if (entity && entity->GetControlId() == id)
            DestroyEntity(entityId);
    }
    // DestroyEntity may already have removed this record, so its id is checked again and the
    // earlier pointer is not used.
    if (m_Controls.contains(id))
        DeleteControlRecord(id);
    return 1;
}

void CScene::DeleteControlRecord(int32_t id)
{
    ControlRecord* record = GetControl(id);
    if (!record)
        return;
    if (CEntity* entity = record->GetEntity(); entity && entity->GetControlId() == id) {
        entity->SetActive(false);
        entity->SetControlId(0);
    }
    if (m_KeyFocusControl == id)
        m_KeyFocusControl = 0;
    CEngineObject* handler = record->handler;
    // Cleared first, so an event sent to this record while its handler is being removed finds no
    // handler.
    record->handler = nullptr;
    // The handler's OnRemove may reach the scene; the record is erased once it has run, and
    // its handler is deleted once no handler call is running any more.
    if (handler) {
        DispatchScope scope(*this);
        RemoveModule(handler);
    }
    // Done after RemoveModule because a GetControl call from OnRemove could cache this record
    // again, leaving a dangling pointer after the erase.
    if (id == m_LastControlId)
        m_LastControl = nullptr;
    m_Controls.erase(id);
}

int32_t CScene::SetKeyFocusControl(int32_t id)
{
    const int32_t previous = m_KeyFocusControl;
    m_KeyFocusControl = id;
    return previous;
}

void CScene::ActivateControl(int32_t id)
{
    ControlRecord* record = GetControl(id);
    CEntity* entity = record ? record->GetEntity() : nullptr;
    if (!entity || entity->GetLayer() != kFocusLayer)
        return;
    // Sent before PushFocus, while GetActiveControl still names the control that is about to lose
    // the focus.
    SendToControl(GetActiveControl(), kMessageFocusLost, nullptr, 0);
    // The handler that lost the focus may have taken this control or its entity away.
    ControlRecord* again = GetControl(id);
    entity = again ? again->GetEntity() : nullptr;
    if (!entity || entity->GetLayer() != kFocusLayer)
        return;
    m_Screen->PushFocus(entity->GetItemHandle());
    again->SendEvent(kMessageFocusGained, nullptr);
}

void CScene::DeactivateControl(int32_t id)
{
    ControlRecord* record = GetControl(id);
    CEntity* entity = record ? record->GetEntity() : nullptr;
    if (!entity || entity->GetLayer() != kFocusLayer)
        return;
    m_Screen->RemoveFocus(entity->GetItemHandle());
    record->SendEvent(kMessageFocusLost, nullptr);
    // Read after RemoveFocus, so this is the control that holds the focus now, if there is one.
    if (const int32_t now = GetActiveControl())
        if (ControlRecord* active = GetControl(now))
            active->SendEvent(kMessageFocusGained, nullptr);
}

int32_t CScene::GetActiveControl() const
{
    const int32_t owner = m_Screen->GetFocusOwner();
    if (owner == 0)
        return 0;
    auto found = m_Entities.find(owner);
    return found == m_Entities.end() ? 0 : found->second.GetControlId();
}
