// The scene's registry of entities and modules, its message queue and its frame limiter.
#include "engine/scene/Scene.h"

#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/screen/Screen.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kSoundVolume = 50;
constexpr int kMusicPollPeriod = 100;

}  // namespace

CScene::CScene() : m_Screen(std::make_unique<CScreen>())
{
    m_SoundPlayer.SetVolume(kSoundVolume);
    m_SoundPlayer.SetPollPeriod(kMusicPollPeriod);
    // The previous run's engine-side settings file is not carried over.
    std::remove("GameLog.ini");
}

CScene::~CScene()
{
    // Everything still registered goes the way Clear takes it, so that no module, control or
    // entity outlives the scene it points at.
    Clear();
    while (!m_Modules.empty()) {
        std::unique_ptr<CEngineObject> module = std::move(m_Modules.back());
        m_Modules.pop_back();
        module.reset();
    }
    m_RemovedModules.clear();
}

int32_t CScene::NextId(uint32_t& counter, const char* warning)
{
    // Ids are never reused; a counter that has run out refuses further ids.
    if (counter >= uint32_t(std::numeric_limits<int32_t>::max())) {
        if (*warning)
            WriteLogText(warning);
        return 0;
    }
    ++counter;
    if (counter > kCounterWarning && *warning)
        WriteLogText(warning);
    return int32_t(counter);
}

// --- entities ---

CEntity* CScene::CreateEntity(int32_t typeCode, std::string_view name, int32_t x, int32_t y, int32_t width,
                              int32_t height, double angle, int32_t zOrder, bool visible, double alpha)
{
    if (!IsEntityTypeCode(typeCode))
        return nullptr;
    if (m_EntityCounter >= uint32_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    const int32_t id = int32_t(++m_EntityCounter);
    auto [slot, inserted] = m_Entities.try_emplace(id);
    CEntity& entity = slot->second;
    entity.Init(typeCode);
    entity.InitTransform(name, x, y, width, height, angle, zOrder, visible, alpha);
    entity.SetId(id);
    entity.SetRegistry(this);
    return &entity;
}

CEntity* CScene::GetEntity(int32_t id) { return LookUpEntity(id); }

CEntity* CScene::LookUpEntity(int32_t id) const
{
    FoundEntity& slot = m_FoundEntities[uint32_t(id) % kFoundEntities];
    if (slot.entity && slot.id == id)
        return slot.entity;
    auto found = m_Entities.find(id);
    if (found == m_Entities.end())
        return nullptr;
    // The scene's own entity, found through a const lookup.
    slot = FoundEntity{id, const_cast<CEntity*>(&found->second)};
    return slot.entity;
}

void CScene::DestroyEntity(int32_t id)
{
    // Children are destroyed depth first; below a deep enough chain the rest are taken after
    // the outermost call has unwound, so that no chain of children can exhaust the stack.
    if (m_DestroyDepth >= kMaxDestroyDepth) {
        m_DeferredDestroys.push_back(id);
        return;
    }
    ++m_DestroyDepth;
    DestroyOne(id);
    --m_DestroyDepth;
    if (m_DestroyDepth == 0) {
        while (!m_DeferredDestroys.empty()) {
            const int32_t next = m_DeferredDestroys.back();
            m_DeferredDestroys.pop_back();
            ++m_DestroyDepth;
            DestroyOne(next);
            --m_DestroyDepth;
        }
    }
}

void CScene::DestroyOne(int32_t id)
{
    // Every Apply of the entity ends first, whatever its level and whether it was accepted yet,
    // so that no Apply is left pointing at an entity that has gone.
    CancelEntityApplies(id, std::numeric_limits<uint32_t>::max(), kCancelSendMessage);
    CEntity* entity = GetEntity(id);
    if (!entity)
        return;
    if (entity->GetLayer() == 4)
        m_Screen->RemoveFocus(entity->GetItemHandle());

    // Children that follow destruction go with it; the others are only let go. Anything below
    // may run handlers, so the entity is looked up again after each step.
    for (;;) {
        entity = GetEntity(id);
        if (!entity)
            return;
        const ChildLink* link = entity->GetChildLink(0);
        if (!link)
            break;
        const int32_t childId = link->childId;
        const bool follows = (link->flags & kFollowDestroy) != 0;
        if (follows && GetEntity(childId)) {
            DestroyEntity(childId);
            entity = GetEntity(id);
            if (!entity)
                return;
            // A child that stayed (deferred, or its link was not removed by its destruction)
            // is let go.
            if (const ChildLink* first = entity->GetChildLink(0); first && first->childId == childId)
                entity->RemoveChild(childId);
        } else if (entity->RemoveChild(childId) == 0 && entity->GetChildCount() > 0) {
            // A link RemoveChild does not know cannot be removed: stop rather than loop.
            break;
        }
    }

    entity = GetEntity(id);
    if (!entity)
        return;
    const int32_t controlId = entity->GetControlId();
    ControlRecord* record = controlId ? GetControl(controlId) : nullptr;
    if (record && record->entityId != id) {
        // The control has since been bound to another entity: it is not this entity's to take.
        entity->SetControlId(0);
    } else if (record) {
        if (record->flags & kEntityOwnsControl)
            DeleteControlRecord(controlId);
        else
            UnbindControl(record);
    }

    entity = GetEntity(id);
    if (!entity)
        return;
    entity->Destroy();
    if (FoundEntity& slot = m_FoundEntities[uint32_t(id) % kFoundEntities]; slot.id == id)
        slot = FoundEntity();
    m_Entities.erase(id);
}

int CScene::AttachChildEntity(CEntity* parent, CEntity* child, uint32_t followFlags)
{
    if (!parent)
        return 0;
    return parent->AddChild(child, followFlags);
}

void CScene::DetachChildEntity(int32_t parentId, int32_t childId)
{
    CEntity* parent = GetEntity(parentId);
    if (!parent) {
        WriteLogText(GBK_TEXT("去除子实体错误，父体不存在"));
        return;
    }
    parent->RemoveChild(childId);
}

// --- modules ---

CEngineObject* CScene::AddModule(std::unique_ptr<CEngineObject> object)
{
    if (!object)
        return nullptr;
    m_Modules.push_back(std::move(object));
    return m_Modules.back().get();
}

bool CScene::HasModule(const CEngineObject* object) const
{
    return object && std::any_of(m_Modules.begin(), m_Modules.end(),
                                 [object](const auto& module) { return module.get() == object; });
}

void CScene::RemoveModule(CEngineObject* object)
{
    auto found = std::find_if(m_Modules.begin(), m_Modules.end(),
                              [object](const auto& module) { return module.get() == object; });
    if (!object || found == m_Modules.end())
        return;
    std::unique_ptr<CEngineObject> module = std::move(*found);
    m_Modules.erase(found);
    // No control keeps calling a handler that has gone.
    ClearHandlerReferences(module.get());
    module->OnRemove();
    ClearHandlerReferences(module.get());
    if (m_DispatchDepth > 0)
        m_RemovedModules.push_back(std::move(module));
}

void CScene::ClearHandlerReferences(const CEngineObject* object)
{
    for (auto& [id, record] : m_Controls)
        if (record.handler == object)
            record.handler = nullptr;
}

CScene::DispatchScope::DispatchScope(CScene& scene) : m_Scene(scene) { ++m_Scene.m_DispatchDepth; }

CScene::DispatchScope::~DispatchScope()
{
    if (--m_Scene.m_DispatchDepth == 0)
        m_Scene.FlushRemovedModules();
}

void CScene::FlushRemovedModules()
{
    // A module's destructor may remove further modules; those land here and go in turn.
    while (!m_RemovedModules.empty()) {
        std::vector<std::unique_ptr<CEngineObject>> removed;
        removed.swap(m_RemovedModules);
        ++m_DispatchDepth;
        removed.clear();
        --m_DispatchDepth;
    }
}

int CScene::Dispatch(CEngineObject& handler, const SceneMessage& message)
{
    DispatchScope scope(*this);
    return handler.OnEvent(message);
}

// --- messages ---

int CScene::QueueMessage(int32_t messageId, MessageDataPtr data)
{
    if (messageId == 0)
        return 0;
    m_Queue.push_back(SceneMessage{messageId, std::move(data), m_DefaultTarget});
    return 1;
}

int CScene::SendToControl(int32_t target, int32_t messageId, MessageDataPtr data, int mode)
{
    if (messageId == 0)
        return 0;
    if (target != 0 && mode == 0) {
        ControlRecord* record = GetControl(target);
        if (!record)
            return 0;
        // The data goes when the last holder lets it go: the handler keeps it by keeping a
        // reference, whatever it answers.
        record->SendEvent(messageId, std::move(data));
        return 1;
    }
    int32_t queuedTarget = target;
    if (queuedTarget == 0 && mode != 2)
        queuedTarget = m_DefaultTarget;
    m_Queue.push_back(SceneMessage{messageId, std::move(data), queuedTarget});
    return 1;
}

int CScene::RouteMessage(const SceneMessage& message, int mode)
{
    if (message.id == 0)
        return 0;
    if (message.target == 0) {
        m_Queue.push_back(SceneMessage{message.id, message.data, mode == 2 ? 0 : m_DefaultTarget});
        return 1;
    }
    if (mode == 1) {
        m_Queue.push_back(message);
        return 1;
    }
    ControlRecord* record = GetControl(message.target);
    if (!record)
        return 0;
    record->SendEvent(message.id, message.data);
    return 1;
}

SceneMessage CScene::PopMessage()
{
    if (m_Queue.empty())
        return SceneMessage{};
    SceneMessage front = std::move(m_Queue.front());
    m_Queue.pop_front();
    return front;
}

// --- frames ---

bool CScene::IsFrameDue()
{
    const uint32_t now = GetEngineTimeMs();
    m_FrameTime = now;
    if (now - m_LastFrameTime < m_FrameInterval)
        return false;
    m_LastFrameTime = now;
    return true;
}

int CScene::Draw(const ScreenTarget& target)
{
    // A frame in which nothing changed draws nothing, and shows nothing kept back either.
    bool changed = false;
    for (int32_t layer = 0; layer < CScreen::kLayerCount && !changed; ++layer)
        if (const CRenderLayer* found = m_Screen->GetLayer(layer))
            changed = found->HasDirty();
    if (changed && !m_BeforeDrawApplies.empty())
        RunBeforeDrawHooks();
    return m_Screen->Render(m_FrameTime, target);
}

// --- clean-up ---

void CScene::Clear()
{
    m_Events.clear();
    m_CurrentGroup = 0;
    m_SavedGroup = 0;
    m_EnclosingGroups.clear();
    if (m_Updating) {
        // Inside the Apply pass: the pass itself takes the records out.
        m_Pending.clear();
        for (ApplyRecord& record : m_Active) {
            record.id = 0;
            record.flags &= ~uint32_t(kApplyDestroyEntity);
            record.params.completion = SceneMessage{};
            record.group = 0;
            record.successor = 0;
            record.predecessor = 0;
            record.unitGroups.clear();
        }
    } else {
        m_Pending.clear();
        m_Active.clear();
        m_ActiveBySerial.clear();
    }
    m_ChainTails.clear();
    m_BeforeDrawApplies.clear();

    {
        DispatchScope scope(*this);
        // Every module bound to a control goes with it. Deleting one control may delete
        // others; the first one left is taken each time.
        while (!m_Controls.empty()) {
            const int32_t id = m_Controls.begin()->first;
            DeleteControl(id);
            if (m_Controls.contains(id))
                DeleteControlRecord(id);
        }
    }
    for (auto& [id, entity] : m_Entities)
        entity.Destroy();
    m_FoundEntities.fill(FoundEntity());
    m_Entities.clear();
    // The scene's music goes with it; the samples stay with the resource manager until it
    // releases everything.
    m_SoundPlayer.CloseMusic();
    m_SoundPlayer.DisableBass();
}
