// The module base classes: the control binding, closing, cursor forwarding and the Apply
// commands every module can queue.
#include "engine/scene/EngineModule.h"

#include "engine/scene/Scene.h"

// --- CEngineObject ---

void CEngineObject::SetControl(const ControlRecord* record) { m_ControlId = record ? record->id : 0; }

// Each call looks the record up again by id, so the result is null without a scene, with control
// id 0, or once the scene no longer has the record. Callers test it before use.
ControlRecord* CEngineObject::GetControlRecord() const
{
    if (!m_Scene || m_ControlId == 0)
        return nullptr;
    return m_Scene->GetControl(m_ControlId);
}

// --- CEngineModule ---

void CEngineModule::Close()
{
    if (!m_Scene)
        return;
    // Deleting the control takes this object with it, and the other branch removes it from the
    // scene, so nothing here may touch a member after either call.
    if (ControlRecord* record = GetControlRecord())
        m_Scene->DeleteControl(record->id);
    else
        m_Scene->RemoveModule(this);
}

void CEngineModule::SetSystemCursor(int32_t cursorId)
{
    CEngineModule* input = FindInputManager();
    // The input manager is a CEngineModule too. If it runs this base version itself, the test
    // against this stops it from calling itself without end.
    if (input && input != this)
        input->SetSystemCursor(cursorId);
}

void CEngineModule::SetCachedCursor(std::string_view name)
{
    CEngineModule* input = FindInputManager();
    if (input && input != this)
        input->SetCachedCursor(name);
}

void CEngineModule::QueueCommand(const ApplyCommand& command)
{
    // Without a scene the command is dropped and the caller is not told.
    if (m_Scene)
        m_Scene->QueueApplyCommand(command);
}

int32_t CEngineModule::BeginApplyGroup()
{
    if (!m_Scene)
        return 0;
    // The id exists before the begin command runs, so the caller can already name the group in
    // other commands. With id 0 no begin command is queued.
    const int32_t id = m_Scene->NewEvent();
    if (id != 0)
        QueueCommand(ApplyCommand{.code = kApplyBeginGroup, .eventId = id});
    return id;
}

int32_t CEngineModule::NextApplyStep()
{
    QueueCommand(ApplyCommand{.code = kApplyNextStep});
    // The same constant comes back whether or not the command was queued, so it tells the caller
    // nothing about success.
    return 999999;
}

int32_t CEngineModule::EndApplyGroup()
{
    QueueCommand(ApplyCommand{.code = kApplyEndGroup});
    return 999999;
}

void CEngineModule::TriggerEvent(int32_t eventId)
{
    QueueCommand(ApplyCommand{.code = kApplyTriggerEvent, .eventId = eventId});
}

void CEngineModule::CancelEntityApplies(int32_t entityId, uint32_t level, uint32_t mode)
{
    QueueCommand(ApplyCommand{.code = kApplyCancelEntity, .mode = mode, .level = level, .target = entityId});
}

void CEngineModule::CancelApply(int32_t applyId, uint32_t level, uint32_t mode)
{
    // Id 0 is what AddApply returns without a scene, so a stored id can be passed on untested. A
    // queued cancel without an Apply id would go by its wait key instead.
    if (applyId != 0)
        QueueCommand(ApplyCommand{.code = kApplyCancel, .mode = mode, .level = level, .target = applyId});
}

int32_t CEngineModule::PauseApply(int32_t applyId, uint32_t tag)
{
    QueueCommand(ApplyCommand{.code = kApplyPause, .tag = tag, .target = applyId});
    return 999999;
}

void CEngineModule::PauseEntityApplies(int32_t entityId, uint32_t tag)
{
    QueueCommand(ApplyCommand{.code = kApplyPauseEntity, .tag = tag, .target = entityId});
}

void CEngineModule::ResumeEntityApplies(int32_t entityId)
{
    QueueCommand(ApplyCommand{.code = kApplyResumeEntity, .target = entityId});
}

void CEngineModule::ResumeWaiter(uint32_t waitKey)
{
    QueueCommand(ApplyCommand{.code = kApplyResumeWaiter, .waitKey = waitKey});
}

int32_t CEngineModule::AddApply(int32_t entityId, const ApplyParams& params, ApplyCallback callback,
                                uint32_t waitKey, uint32_t flags, uint32_t pauseTag, uint32_t level)
{
    if (!m_Scene)
        return 0;
    // Unlike the commands above, this calls the scene directly, because the caller needs the new
    // Apply's id at once.
    return m_Scene->AddApply(entityId, params, callback, waitKey, flags, pauseTag, level);
}

int32_t CEngineModule::NextEventId() { return m_Scene ? m_Scene->NewEventId() : 0; }

int32_t CEngineModule::NewEvent() { return m_Scene ? m_Scene->NewEvent() : 0; }
