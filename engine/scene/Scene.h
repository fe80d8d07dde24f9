// The scene: the engine's registry and post office. It hands out the ids of entities, controls,
// Applies and Events, owns all of them and every registered module, carries the message queue
// and runs the Apply scheduler. Everything is addressed by id and looked up when used.
#pragma once

#include "engine/scene/ApplyTypes.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/SceneMessage.h"
#include "engine/screen/Entity.h"
#include "engine/sound/SoundPlayer.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

class CEngineObject;
class CScreen;
struct ScreenTarget;

class CScene final : public CEntityRegistry
{
public:
    // The frame interval before and after the system's start.
    static constexpr uint32_t kInitialFrameInterval = 40;
    // Counters warn past this many ids.
    static constexpr uint32_t kCounterWarning = 2000000000;

    CScene();
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    CScreen& GetScreen() { return *m_Screen; }
    const CScreen& GetScreen() const { return *m_Screen; }
    CSoundPlayer& GetSoundPlayer() { return m_SoundPlayer; }

    // --- entities ---
    // The stored entity, or null for a type code that names no kind (no id is used then).
    CEntity* CreateEntity(int32_t typeCode, std::string_view name, int32_t x, int32_t y, int32_t width,
                          int32_t height, double angle, int32_t zOrder, bool visible, double alpha);
    CEntity* GetEntity(int32_t id);
    CEntity* FindEntity(int32_t id) override { return GetEntity(id); }
    // Cancels its Applies, takes the children that follow destruction and the control the
    // entity owns with it.
    void DestroyEntity(int32_t id);
    int AttachChildEntity(CEntity* parent, CEntity* child, uint32_t followFlags);
    void DetachChildEntity(int32_t parentId, int32_t childId);

    // --- statistics ---
    int GetEntityCount() const { return int(m_Entities.size()); }
    int GetControlCount() const { return int(m_Controls.size()); }
    int GetApplyRequestCount() const { return int(m_Active.size() + m_Events.size()); }
    int GetActiveApplyCount() const { return int(m_Active.size()); }
    int GetPendingApplyCount() const { return int(m_Pending.size()); }
    int GetEventCount() const { return int(m_Events.size()); }
    int GetMessageCount() const { return int(m_Queue.size()); }
    int GetModuleCount() const { return int(m_Modules.size()); }

    // --- controls ---
    ControlRecord* CreateControl();
    ControlRecord* CreateControlForEntity(int32_t entityId, uint32_t flags);
    int BindControl(ControlRecord* record, CEntity* entity, uint32_t flags);
    int UnbindControl(ControlRecord* record);
    int AddChildControl(ControlRecord* parent, ControlRecord* child);
    int SetParentControl(int32_t parentId, int32_t childId);
    ControlRecord* GetControl(int32_t id);
    int DeleteControl(int32_t id);
    int32_t SetKeyFocusControl(int32_t id);
    int32_t GetKeyFocusControl() const { return m_KeyFocusControl; }
    void ActivateControl(int32_t id);
    void DeactivateControl(int32_t id);
    int32_t GetActiveControl() const;
    // The control of the input manager (written by the system's start).
    void SetInputManagerControl(int32_t id) { m_InputManagerControl = id; }
    int32_t GetInputManagerControl() const { return m_InputManagerControl; }

    // --- modules: the scene owns every module it registers ---
    CEngineObject* AddModule(std::unique_ptr<CEngineObject> object);
    // OnRemove, then the object goes (once no handler call is running). An object the scene
    // does not hold is left alone.
    void RemoveModule(CEngineObject* object);
    bool HasModule(const CEngineObject* object) const;

    // Handler calls run inside a dispatch scope: a module removed while one runs (a button that
    // closes itself from its own handler) is deleted only when the outermost scope ends.
    class DispatchScope
    {
    public:
        explicit DispatchScope(CScene& scene);
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

    private:
        CScene& m_Scene;
    };
    // The handler's OnEvent inside a dispatch scope.
    int Dispatch(CEngineObject& handler, const SceneMessage& message);

    // --- messages ---
    int QueueMessage(int32_t messageId, MessageDataPtr data);
    // Mode 0 with a target delivers now; everything else is queued (mode 2 keeps a missing
    // target missing instead of taking the default target).
    int SendToControl(int32_t target, int32_t messageId, MessageDataPtr data, int mode);
    // Without a target, or with mode 1: queued; with a target and any other mode: delivered now.
    int RouteMessage(const SceneMessage& message, int mode);
    // The front message, or an empty one.
    SceneMessage PopMessage();

    // --- frames ---
    // The frame limiter: true (and the frame counted as drawn) once the interval has passed.
    bool IsFrameDue();
    void SetFrameInterval(uint32_t ms) { m_FrameInterval = ms; }
    uint32_t GetFrameInterval() const { return m_FrameInterval; }
    uint32_t GetFrameTime() const { return m_FrameTime; }
    int Draw(const ScreenTarget& target);

    // --- Apply scheduler ---
    // The new Apply id, or 0 when an entity id is given that names no entity on the screen.
    int32_t AddApply(int32_t entityId, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                     uint32_t flags, uint32_t pauseTag, uint32_t level);
    // The same; also 0 for a wait key that the Event counter has not handed out.
    int32_t AddApplyFromParams(int32_t entityId, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                               uint32_t flags, uint32_t pauseTag, uint32_t level);
    void QueueApplyCommand(const ApplyCommand& command);
    // Accepts what is pending, runs the due callbacks and finishes what is done: 0 when no Apply
    // is active after acceptance, else 1.
    int UpdateApplies();
    bool IsBusy() const { return !m_Active.empty() || !m_Pending.empty(); }
    // Milliseconds until the earliest running Apply is due at that time (0: one is due, or one
    // waits to be accepted); kNothingDue when none runs (paused and chained ones wait for a call).
    static constexpr uint32_t kNothingDue = UINT32_MAX;
    // Calls that cannot show are left out (and marked so): see CatchUpUnseenApplies.
    uint32_t NextApplyDueIn(uint32_t now) const;
    // Gives an Apply, accepted or waiting to be, the test that tells when its calls cannot show;
    // false when there is no such Apply.
    bool SetApplyUnseenTest(int32_t applyId, ApplyUnseenTest test);
    // Gives an Apply, accepted or waiting to be, the hook Draw runs before the screen draws a
    // frame in which anything changed; false when there is no such Apply.
    bool SetApplyBeforeDraw(int32_t applyId, ApplyBeforeDraw hook);
    // Makes up the calls that fell due before now while they could not show, one per period and
    // each with the time it would have had: what shows next is what the calls on time would
    // have left. The host runs it before anything (input, messages, an update) can change what
    // shows.
    void CatchUpUnseenApplies(uint32_t now);
    bool IsEntityAnimating(int32_t entityId) const;
    int ResumeApply(int32_t applyId);
    // The tag stored (0 stands for the Apply's own id), or 0 when not found.
    uint32_t PauseApply(int32_t applyId, uint32_t tag);
    void CancelApply(int32_t applyId, uint32_t level, uint32_t mode);
    void CancelEntityApplies(int32_t entityId, uint32_t level, uint32_t mode);
    // Every Apply, accepted or waiting to be, as CancelApply would each.
    void CancelAllApplies(uint32_t level, uint32_t mode);
    void CancelWaitKeyApplies(uint32_t waitKey, uint32_t level, uint32_t mode);
    // A read-only view of an active Apply (tests and statistics), or null.
    const ApplyRecord* FindActiveApply(int32_t applyId) const;

    // --- Events ---
    int32_t NewEvent();
    int32_t NewEventId();
    uint32_t GetEventCounter() const { return m_EventCounter; }
    const EventNode* GetEvent(int32_t id) const;
    void NestEvent(int32_t parent, int32_t child);
    void LinkEvents(int32_t first, int32_t second);
    void TriggerEvent(int32_t id);
    void CountDownEvent(int32_t id);
    // Erases the Event and links its previous and next steps; with fire, the next step is
    // triggered.
    void RemoveEvent(int32_t id, bool fire);
    int32_t SetCurrentGroup(int32_t id);
    int32_t SetSavedGroup(int32_t id);
    int32_t GetCurrentGroup() const { return m_CurrentGroup; }
    int32_t GetSavedGroup() const { return m_SavedGroup; }

    // Ends everything: the pending and active Applies (without completion messages and without
    // destroying their entities), every control with its module, every entity.
    void Clear();

private:
    using ActiveList = std::list<ApplyRecord>;
    using PendingEntry = std::variant<ApplyRecord, ApplyCommand>;

    static constexpr int kMaxDestroyDepth = 256;

    void DestroyOne(int32_t id);

    // Ids.
    int32_t NextId(uint32_t& counter, const char* warning);

    // Controls.
    void DeleteControlRecord(int32_t id);
    void ClearHandlerReferences(const CEngineObject* object);
    void FlushRemovedModules();

    // Scheduler.
    int32_t QueueApply(int32_t entityId, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                       uint32_t flags, uint32_t pauseTag, uint32_t level);
    void AcceptPendingApplies();
    void AcceptApply(ApplyRecord record);
    void RunApplyCommand(const ApplyCommand& command);
    ApplyRecord* FindBySerial(int32_t serial);
    void Resume(ApplyRecord& record, uint32_t now);
    void Cancel(ApplyRecord& record, uint32_t mode);
    void FinishApply(ActiveList::iterator it, bool withMessage);
    // Walks the chain back from its last member: whether a member is still live, and whether a
    // member already counts as a unit of the group.
    bool ChainHasLiveMember(const ApplyRecord& last);
    bool ChainCountsFor(const ApplyRecord& last, int32_t group);
    // The units of an Apply that ends go on with the next member of its chain, or are counted
    // down when there is none.
    void HandOnUnits(ApplyRecord& from, ApplyRecord* to);
    void EraseActive(ActiveList::iterator it);
    // Finishes an ended Apply (with its message) and takes it out; the one after it.
    ActiveList::iterator FinishAndErase(ActiveList::iterator it);
    // Whether the Apply's next call can be left until later: it cannot show, and its end would
    // send, destroy, resume or count down nothing.
    bool IsCallUnseen(const ApplyRecord& record) const;
    // Calls the callback at that time; true when the Apply is finished.
    bool CallApply(ApplyRecord& record, uint32_t tick);
    // The calls of an Apply left out that fell due before now, one per period, each at the time
    // it would have had; true when the Apply is finished.
    bool MakeUpCalls(ApplyRecord& record, uint32_t now);
    void MakeUpLeftOutCalls(uint32_t now);
    // The hooks of the Applies that have one, before a frame is drawn.
    void RunBeforeDrawHooks();
    void NextStep();
    void BeginGroup(int32_t eventId);
    void EndGroup();
    // Whether the group is still being built: current, saved, or around the saved one.
    bool IsGroupOpen(int32_t id) const;

    std::unique_ptr<CScreen> m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    std::map<int32_t, ControlRecord> m_Controls;
    // Entities found lately, by the low bits of their ids, with each id beside its entity, until
    // it leaves the map: a control's setters and an entity's refresh ask for the same id several
    // times in a row, and a frame's Applies and their unseen tests the same few entities, whose
    // tree nodes have left the processor's caches since the frame before. And the last control.
    struct FoundEntity
    {
        int32_t id = 0;
        CEntity* entity = nullptr;
    };
    static constexpr size_t kFoundEntities = 64;
    mutable std::array<FoundEntity, kFoundEntities> m_FoundEntities{};
    CEntity* LookUpEntity(int32_t id) const;
    int32_t m_LastControlId = 0;
    ControlRecord* m_LastControl = nullptr;

    ActiveList m_Active;
    std::unordered_map<int32_t, ActiveList::iterator> m_ActiveBySerial;
    std::unordered_map<uint32_t, int32_t> m_ChainTails;  // wait key -> serial of its last Apply
    std::vector<PendingEntry> m_Pending;
    // The Applies given a hook to run before each frame, by id (those that ended are dropped
    // when next met).
    std::vector<int32_t> m_BeforeDrawApplies;
    std::map<int32_t, EventNode> m_Events;
    bool m_Updating = false;
    int m_DestroyDepth = 0;
    std::vector<int32_t> m_DeferredDestroys;

    std::deque<SceneMessage> m_Queue;

    std::vector<std::unique_ptr<CEngineObject>> m_Modules;
    std::vector<std::unique_ptr<CEngineObject>> m_RemovedModules;
    int m_DispatchDepth = 0;

    uint32_t m_EntityCounter = 0;
    uint32_t m_ApplyCounter = 0;
    uint32_t m_EventCounter = 0;
    uint32_t m_ControlCounter = 0;
    int32_t m_KeyFocusControl = 0;
    uint32_t m_FrameTime = 0;
    uint32_t m_FrameInterval = kInitialFrameInterval;
    uint32_t m_LastFrameTime = 0;
    int32_t m_CurrentGroup = 0;
    int32_t m_SavedGroup = 0;
    // The groups still open around the saved group, the innermost last: what each nested group
    // returns to when the one around it ends. A serial step has no parent to find it by.
    std::vector<int32_t> m_EnclosingGroups;
    int32_t m_DefaultTarget = 0;
    int32_t m_InputManagerControl = 0;
    CSoundPlayer m_SoundPlayer;
};
