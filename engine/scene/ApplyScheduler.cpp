// The Apply scheduler: pending and active Applies, wait-key chains, groups and serial steps,
// pausing, resuming and cancellation, and the per-frame update that runs the callbacks.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/ApplyTypes.h"
#include "engine/scene/Scene.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

constexpr int32_t kInitialWord = -100;

const char* ApplyWarning() { return GBK_TEXT("Apply数量超过2亿，警戒!").c_str(); }
const char* EventWarning() { return GBK_TEXT("Event数量超过2亿，警戒!").c_str(); }

bool LevelAllows(uint32_t applyLevel, uint32_t level) { return applyLevel <= level; }

}  // namespace

void InitApplyParams(ApplyParams& params, uint32_t period, int32_t messageId, MessageDataPtr data, int32_t target)
{
    const uint32_t now = GetLastTime();
    params.words.fill(0);
    params[kApplyLastTick] = int32_t(now);
    params[kApplyStartTime] = int32_t(now);
    params[kApplyPeriod] = int32_t(period);
    params[4] = kInitialWord;
    params[5] = kInitialWord;
    params.data.reset();
    params.completion = SceneMessage{messageId, std::move(data), target};
}

bool PeriodDue(const ApplyParams& params, uint32_t now)
{
    // Measured as the time since the last tick, so that the test holds across the clock's wrap
    // (the sum of last tick and period would wrap first and pass at every frame).
    return now - params.LastTick() >= params.Period();
}

// --- adding ---

int32_t CScene::AddApply(int32_t entityId, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                         uint32_t flags, uint32_t pauseTag, uint32_t level)
{
    return QueueApply(entityId, params, callback, waitKey, flags, pauseTag, level);
}

int32_t CScene::AddApplyFromParams(int32_t entityId, const ApplyParams& params, ApplyCallback callback,
                                   uint32_t waitKey, uint32_t flags, uint32_t pauseTag, uint32_t level)
{
    if (waitKey > m_EventCounter)
        return 0;
    return QueueApply(entityId, params, callback, waitKey, flags, pauseTag, level);
}

int32_t CScene::QueueApply(int32_t entityId, const ApplyParams& params, ApplyCallback callback, uint32_t waitKey,
                           uint32_t flags, uint32_t pauseTag, uint32_t level)
{
    if (!callback)
        return 0;
    if (entityId != 0) {
        const CEntity* entity = GetEntity(entityId);
        if (!entity || !entity->IsOnScreen())
            return 0;
    }
    const int32_t id = NextId(m_ApplyCounter, ApplyWarning());
    if (id == 0)
        return 0;
    ApplyRecord record;
    record.id = id;
    record.serial = id;
    // The chain-head flag is the scheduler's own.
    record.flags = flags & ~uint32_t(kApplyChainHead);
    record.params = params;
    record.entityId = entityId;
    record.callback = callback;
    record.waitKey = waitKey;
    record.pauseTag = pauseTag;
    record.level = level;
    m_Pending.emplace_back(std::move(record));
    return id;
}

void CScene::QueueApplyCommand(const ApplyCommand& command) { m_Pending.emplace_back(command); }

// --- accepting ---

void CScene::AcceptPendingApplies()
{
    std::vector<PendingEntry> pending;
    pending.swap(m_Pending);
    for (PendingEntry& entry : pending) {
        if (ApplyCommand* command = std::get_if<ApplyCommand>(&entry))
            RunApplyCommand(*command);
        else
            AcceptApply(std::move(std::get<ApplyRecord>(entry)));
    }
    // The queue keeps its storage when nothing was queued meanwhile: a new game cancels the
    // Applies of every pile card, and the queue would otherwise grow from nothing each time.
    if (m_Pending.empty()) {
        pending.clear();
        m_Pending.swap(pending);
    }
}

void CScene::AcceptApply(ApplyRecord record)
{
    ApplyRecord* last = nullptr;
    if (record.waitKey != 0 && record.id != 0) {
        auto tail = m_ChainTails.find(record.waitKey);
        if (tail != m_ChainTails.end()) {
            last = FindBySerial(tail->second);
            // Only a live Apply is waited behind: a chain whose members are all cancelled ends
            // at this update, and the new Apply heads a chain of its own.
            if (last && (last->successor != 0 || !ChainHasLiveMember(*last)))
                last = nullptr;
        }
    }
    const bool chained = last != nullptr;
    record.group = m_CurrentGroup;
    EventNode* group = m_CurrentGroup ? &m_Events[m_CurrentGroup] : nullptr;
    if (group && group->id == 0)
        group->id = m_CurrentGroup;

    if (chained) {
        record.waiting = true;
        // A chain begun outside this group (or in another one) is one more unit of this group
        // too; otherwise the group would complete, and its next step start, before this Apply.
        if (group && !ChainCountsFor(*last, m_CurrentGroup)) {
            ++group->pendingCount;
            record.unitGroups.push_back(m_CurrentGroup);
        }
        last->successor = record.serial;
        record.predecessor = last->serial;
    } else {
        if (record.waitKey != 0)
            record.flags |= kApplyChainHead;
        if (group) {
            record.waiting = true;
            ++group->pendingCount;
            record.unitGroups.push_back(m_CurrentGroup);
        }
    }
    if (record.pauseTag != 0)
        record.waiting = true;
    if (group)
        group->members.push_back(record.serial);

    const int32_t serial = record.serial;
    const uint32_t waitKey = record.waitKey;
    const bool live = record.id != 0;
    m_Active.push_back(std::move(record));
    m_ActiveBySerial[serial] = std::prev(m_Active.end());
    if (waitKey != 0 && live)
        m_ChainTails[waitKey] = serial;
}

bool CScene::ChainHasLiveMember(const ApplyRecord& last)
{
    for (const ApplyRecord* member = &last; member; member = FindBySerial(member->predecessor))
        if (member->id != 0)
            return true;
    return false;
}

bool CScene::ChainCountsFor(const ApplyRecord& last, int32_t group)
{
    for (const ApplyRecord* member = &last; member; member = FindBySerial(member->predecessor))
        if (std::find(member->unitGroups.begin(), member->unitGroups.end(), group) != member->unitGroups.end())
            return true;
    return false;
}

void CScene::HandOnUnits(ApplyRecord& from, ApplyRecord* to)
{
    std::vector<int32_t> units;
    units.swap(from.unitGroups);
    for (int32_t group : units) {
        if (to && std::find(to->unitGroups.begin(), to->unitGroups.end(), group) == to->unitGroups.end())
            to->unitGroups.push_back(group);
        else
            CountDownEvent(group);
    }
}

ApplyRecord* CScene::FindBySerial(int32_t serial)
{
    if (serial == 0)
        return nullptr;
    auto found = m_ActiveBySerial.find(serial);
    return found == m_ActiveBySerial.end() ? nullptr : &*found->second;
}

const ApplyRecord* CScene::FindActiveApply(int32_t applyId) const
{
    if (applyId == 0)
        return nullptr;
    auto found = m_ActiveBySerial.find(applyId);
    if (found == m_ActiveBySerial.end() || found->second->id != applyId)
        return nullptr;
    return &*found->second;
}

// --- commands ---

void CScene::RunApplyCommand(const ApplyCommand& command)
{
    switch (command.code) {
    case kApplyBeginGroup:
        BeginGroup(command.eventId);
        break;
    case kApplyNextStep:
        NextStep();
        break;
    case kApplyEndGroup:
        EndGroup();
        break;
    case kApplyTriggerEvent:
        TriggerEvent(command.eventId);
        break;
    case kApplyResumeWaiter:
        for (ApplyRecord& record : m_Active)
            if (record.waitKey == command.waitKey && (record.flags & kApplyChainHead)) {
                Resume(record, m_FrameTime);
                break;
            }
        break;
    case kApplyResumeEntity:
        for (ApplyRecord& record : m_Active)
            if (record.entityId == command.target && record.id != 0)
                Resume(record, m_FrameTime);
        break;
    case kApplyCancel:
        if (command.target != 0)
            CancelApply(command.target, command.level, command.mode);
        else if (command.waitKey != 0)
            CancelWaitKeyApplies(command.waitKey, command.level, command.mode);
        break;
    case kApplyCancelEntity:
        CancelEntityApplies(command.target, command.level, command.mode);
        break;
    case kApplyPauseEntity:
        for (ApplyRecord& record : m_Active)
            if (record.entityId == command.target && record.id != 0) {
                record.pauseTag = command.tag != 0 ? command.tag : uint32_t(record.id);
                record.waiting = true;
            }
        break;
    case kApplyPause:
        PauseApply(command.target, command.tag);
        break;
    default:
        WriteLog("Apply command %u unknown", command.code);
        break;
    }
}

uint32_t CScene::NextApplyDueIn(uint32_t now) const
{
    if (!m_Pending.empty())
        return 0;
    uint32_t soonest = kNothingDue;
    for (const ApplyRecord& record : m_Active) {
        if (record.id == 0)
            return 0;  // ended: the next update takes it out
        if (record.waiting)
            continue;
        // Left out, its calls are made up before anything can show them.
        record.leftOut = IsCallUnseen(record);
        if (record.leftOut)
            continue;
        const uint32_t elapsed = now - record.params.LastTick();
        const uint32_t period = record.params.Period();
        if (elapsed >= period)
            return 0;
        soonest = std::min(soonest, period - elapsed);
    }
    return soonest;
}

// --- the update ---

int CScene::UpdateApplies()
{
    // A callback or handler that asks for an update from inside one gets nothing.
    if (m_Updating)
        return m_Active.empty() ? 0 : 1;
    m_Updating = true;
    const uint32_t now = GetEngineTimeMs();
    m_FrameTime = now;
    // Before what is queued can pause or cancel them.
    MakeUpLeftOutCalls(now);
    AcceptPendingApplies();
    if (m_Active.empty()) {
        m_Updating = false;
        return 0;
    }

    for (auto it = m_Active.begin(); it != m_Active.end();) {
        ApplyRecord& record = *it;
        bool finished = record.id == 0;
        if (!finished && !record.waiting && PeriodDue(record.params, now))
            finished = CallApply(record, now);
        it = finished ? FinishAndErase(it) : std::next(it);
    }
    m_Updating = false;
    return 1;
}

bool CScene::CallApply(ApplyRecord& record, uint32_t tick)
{
    record.params[kApplyLastTick] = int32_t(tick);
    CEntity* entity = nullptr;
    if (record.entityId != 0)
        entity = GetEntity(record.entityId);
    if (record.entityId != 0 && !entity) {
        // The entity went without taking the Apply along: end it untouched.
        record.id = 0;
        return true;
    }
    const bool finished = record.callback(entity, record.params, *this, tick) != 0;
    // The callback may have cancelled it; either way it ends now.
    return finished || record.id == 0;
}

bool CScene::IsCallUnseen(const ApplyRecord& record) const
{
    if (!record.unseenTest || record.id == 0 || record.entityId == 0 || record.params.Period() == 0 ||
        record.params.completion.id != 0 ||
        (record.flags & kApplyDestroyEntity) || record.successor != 0 || !record.unitGroups.empty())
        return false;
    const CEntity* entity = LookUpEntity(record.entityId);
    return entity && record.unseenTest(*entity, record.params, *this);
}

bool CScene::SetApplyUnseenTest(int32_t applyId, ApplyUnseenTest test)
{
    if (applyId == 0)
        return false;
    if (ApplyRecord* record = FindBySerial(applyId); record && record->id == applyId) {
        record->unseenTest = test;
        return true;
    }
    for (PendingEntry& entry : m_Pending)
        if (ApplyRecord* record = std::get_if<ApplyRecord>(&entry); record && record->id == applyId) {
            record->unseenTest = test;
            return true;
        }
    return false;
}

bool CScene::SetApplyBeforeDraw(int32_t applyId, ApplyBeforeDraw hook)
{
    if (applyId == 0)
        return false;
    ApplyRecord* found = FindBySerial(applyId);
    if (!found || found->id != applyId) {
        found = nullptr;
        for (PendingEntry& entry : m_Pending)
            if (ApplyRecord* record = std::get_if<ApplyRecord>(&entry); record && record->id == applyId)
                found = record;
    }
    if (!found)
        return false;
    found->beforeDraw = hook;
    if (std::find(m_BeforeDrawApplies.begin(), m_BeforeDrawApplies.end(), applyId) == m_BeforeDrawApplies.end())
        m_BeforeDrawApplies.push_back(applyId);
    return true;
}

void CScene::RunBeforeDrawHooks()
{
    const auto pending = [this](int32_t applyId) {
        return std::any_of(m_Pending.begin(), m_Pending.end(), [applyId](const PendingEntry& entry) {
            const ApplyRecord* record = std::get_if<ApplyRecord>(&entry);
            return record && record->id == applyId;
        });
    };
    // A hook may change the scheduler (though none does): the ids are taken first.
    const std::vector<int32_t> hooked = m_BeforeDrawApplies;
    for (int32_t applyId : hooked) {
        ApplyRecord* record = FindBySerial(applyId);
        if (!record || record->id != applyId || !record->beforeDraw) {
            if (!pending(applyId))
                std::erase(m_BeforeDrawApplies, applyId);
            continue;
        }
        if (CEntity* entity = GetEntity(record->entityId))
            record->beforeDraw(*entity, record->params, *this);
    }
}

bool CScene::MakeUpCalls(ApplyRecord& record, uint32_t now)
{
    // The host runs this before it passes anything in and before each update, so nothing has
    // shown what the calls change since the Apply was left out. A call due at this very time
    // is left to the update, which runs it on time.
    record.leftOut = false;
    const uint32_t frameTime = m_FrameTime;
    bool finished = false;
    while (!finished && record.id != 0 && record.params.Period() > 0 &&
           now - record.params.LastTick() > record.params.Period()) {
        const uint32_t tick = record.params.LastTick() + record.params.Period();
        m_FrameTime = tick;
        finished = CallApply(record, tick);
    }
    m_FrameTime = frameTime;
    return finished || record.id == 0;
}

void CScene::CatchUpUnseenApplies(uint32_t now)
{
    if (m_Updating)
        return;
    m_Updating = true;
    MakeUpLeftOutCalls(now);
    m_Updating = false;
}

void CScene::MakeUpLeftOutCalls(uint32_t now)
{
    for (auto it = m_Active.begin(); it != m_Active.end();) {
        ApplyRecord& record = *it;
        const bool finished = record.id != 0 && !record.waiting && record.leftOut && MakeUpCalls(record, now);
        it = finished ? FinishAndErase(it) : std::next(it);
    }
}

CScene::ActiveList::iterator CScene::FinishAndErase(ActiveList::iterator it)
{
    const auto next = std::next(it);
    FinishApply(it, true);
    EraseActive(it);
    return next;
}

void CScene::EraseActive(ActiveList::iterator it)
{
    m_ActiveBySerial.erase(it->serial);
    m_Active.erase(it);
}

void CScene::FinishApply(ActiveList::iterator it, bool withMessage)
{
    ApplyRecord& record = *it;
    if (withMessage && record.params.completion.id != 0) {
        SceneMessage completion = record.params.completion;
        // Delivered now to a target control (whose handler may change the scheduler), queued
        // for the system without one.
        RouteMessage(completion, 0);
    }

    // A chain member that ends before the Apply it waits behind (cancelled, or resumed on its
    // own) is taken out of the chain; the units it counts for go on with the member after it.
    ApplyRecord* predecessor = FindBySerial(record.predecessor);
    if (predecessor && predecessor->successor == record.serial) {
        predecessor->successor = record.successor;
        ApplyRecord* successor = FindBySerial(record.successor);
        if (successor)
            successor->predecessor = predecessor->serial;
        HandOnUnits(record, successor);
        if (record.waitKey != 0) {
            auto tail = m_ChainTails.find(record.waitKey);
            if (tail != m_ChainTails.end() && tail->second == record.serial)
                tail->second = predecessor->serial;
        }
    } else {
        if (record.waitKey != 0) {
            auto tail = m_ChainTails.find(record.waitKey);
            if (tail != m_ChainTails.end() && tail->second == record.serial)
                m_ChainTails.erase(tail);
        }
        ApplyRecord* successor = FindBySerial(record.successor);
        if (successor) {
            successor->predecessor = 0;
            Resume(*successor, m_FrameTime);
            if (record.flags & kApplyChainHead)
                successor->flags |= kApplyChainHead;
        }
        // The chain's units go on with it, whichever group the successor was built in.
        HandOnUnits(record, successor);
    }
    record.successor = 0;
    record.predecessor = 0;
    record.params.data.reset();

    if (record.flags & kApplyDestroyEntity) {
        record.flags &= ~uint32_t(kApplyDestroyEntity);
        const int32_t entityId = record.entityId;
        if (entityId != 0 && GetEntity(entityId))
            DestroyEntity(entityId);
    }
}

// --- waiting, resuming, cancelling ---

void CScene::Resume(ApplyRecord& record, uint32_t now)
{
    record.waiting = false;
    // An Apply that never ran starts its timing now.
    if (record.params[kApplyStartTime] == record.params[kApplyLastTick])
        record.params[kApplyStartTime] = int32_t(now);
    record.params[kApplyLastTick] = int32_t(now);
}

bool CScene::IsEntityAnimating(int32_t entityId) const
{
    for (const ApplyRecord& record : m_Active)
        if (record.entityId == entityId)
            return true;
    return false;
}

int CScene::ResumeApply(int32_t applyId)
{
    ApplyRecord* record = FindBySerial(applyId);
    if (!record || record->id != applyId)
        return 0;
    Resume(*record, m_Updating ? m_FrameTime : GetEngineTimeMs());
    return 1;
}

uint32_t CScene::PauseApply(int32_t applyId, uint32_t tag)
{
    ApplyRecord* record = FindBySerial(applyId);
    if (!record || record->id != applyId)
        return 0;
    // Paused, it would start again from the time it is resumed: the calls it was due before
    // now are made first, as they were on time.
    if (record->leftOut && !record->waiting && !m_Updating && MakeUpCalls(*record, GetLastTime())) {
        record->id = 0;  // it ended in them: the next update takes it out
        return 0;
    }
    record->pauseTag = tag != 0 ? tag : uint32_t(applyId);
    record->waiting = true;
    return record->pauseTag;
}

void CScene::Cancel(ApplyRecord& record, uint32_t mode)
{
    record.id = 0;
    // Any nonzero low byte drops the completion message, and with it the message's data.
    if ((mode & 0xFF) != 0)
        record.params.completion = SceneMessage{};
}

void CScene::CancelApply(int32_t applyId, uint32_t level, uint32_t mode)
{
    ApplyRecord* record = FindBySerial(applyId);
    if (record && record->id == applyId && LevelAllows(record->level, level))
        Cancel(*record, mode);
}

void CScene::CancelEntityApplies(int32_t entityId, uint32_t level, uint32_t mode)
{
    for (ApplyRecord& record : m_Active)
        if (record.id != 0 && record.entityId == entityId && LevelAllows(record.level, level))
            Cancel(record, mode);
    // Applies not yet accepted go too: they end at their first update without touching the
    // entity.
    for (PendingEntry& entry : m_Pending)
        if (ApplyRecord* record = std::get_if<ApplyRecord>(&entry))
            if (record->id != 0 && record->entityId == entityId && LevelAllows(record->level, level))
                Cancel(*record, mode);
}

void CScene::CancelAllApplies(uint32_t level, uint32_t mode)
{
    for (ApplyRecord& record : m_Active)
        if (record.id != 0 && LevelAllows(record.level, level))
            Cancel(record, mode);
    for (PendingEntry& entry : m_Pending)
        if (ApplyRecord* record = std::get_if<ApplyRecord>(&entry))
            if (record->id != 0 && LevelAllows(record->level, level))
                Cancel(*record, mode);
}

void CScene::CancelWaitKeyApplies(uint32_t waitKey, uint32_t level, uint32_t mode)
{
    for (ApplyRecord& record : m_Active)
        if (record.id != 0 && record.waitKey == waitKey && LevelAllows(record.level, level))
            Cancel(record, mode);
}

// --- Events ---

int32_t CScene::NewEvent()
{
    const int32_t id = NextId(m_EventCounter, EventWarning());
    if (id != 0) {
        EventNode node;
        node.id = id;
        m_Events[id] = std::move(node);
    }
    return id;
}

int32_t CScene::NewEventId() { return NextId(m_EventCounter, EventWarning()); }

const EventNode* CScene::GetEvent(int32_t id) const
{
    auto found = m_Events.find(id);
    return found == m_Events.end() ? nullptr : &found->second;
}

void CScene::NestEvent(int32_t parent, int32_t child)
{
    if (parent == child)
        return;
    auto parentNode = m_Events.find(parent);
    auto childNode = m_Events.find(child);
    if (parentNode == m_Events.end() || childNode == m_Events.end())
        return;
    ++parentNode->second.pendingCount;
    parentNode->second.children.push_back(child);
    childNode->second.parent = parent;
}

void CScene::LinkEvents(int32_t first, int32_t second)
{
    auto firstNode = m_Events.find(first);
    auto secondNode = m_Events.find(second);
    if (firstNode == m_Events.end() || secondNode == m_Events.end() || first == second)
        return;
    firstNode->second.next = second;
    secondNode->second.previous = first;
}

void CScene::TriggerEvent(int32_t id)
{
    const uint32_t now = m_Updating ? m_FrameTime : GetEngineTimeMs();
    std::vector<int32_t> toTrigger{id};
    std::unordered_set<int32_t> seen;
    while (!toTrigger.empty()) {
        const int32_t eventId = toTrigger.back();
        toTrigger.pop_back();
        if (!seen.insert(eventId).second)
            continue;
        auto found = m_Events.find(eventId);
        if (found == m_Events.end())
            continue;
        EventNode& node = found->second;
        node.previous = 0;
        // A nested group whose parent is still being built waits for its parent.
        if (node.parent != 0 && node.parent == m_CurrentGroup)
            continue;
        for (int32_t serial : node.members) {
            ApplyRecord* record = FindBySerial(serial);
            if (record && record->group == eventId && (record->waitKey == 0 || (record->flags & kApplyChainHead)))
                Resume(*record, now);
        }
        // Children in the order they were nested.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            auto childNode = m_Events.find(*child);
            if (childNode != m_Events.end() && childNode->second.parent == eventId)
                toTrigger.push_back(*child);
        }
        // A group that waits for nothing (a nested group or a last step that got no Apply) is
        // complete as soon as it starts; left standing it would hold its parent and the steps
        // after it for ever. A group still being built is left alone.
        if (node.pendingCount == 0 && !IsGroupOpen(eventId))
            CountDownEvent(eventId);
    }
}

void CScene::CountDownEvent(int32_t id)
{
    // Each step goes up one parent; the walk ends at the latest after every Event once.
    size_t budget = m_Events.size() + 1;
    while (id != 0 && budget-- > 0) {
        auto found = m_Events.find(id);
        if (found == m_Events.end())
            return;
        EventNode& node = found->second;
        if (node.pendingCount > 0) {
            --node.pendingCount;
            if (node.pendingCount > 0)
                return;
        }
        const int32_t next = node.next;
        const int32_t parent = node.parent;
        if (next != 0)
            TriggerEvent(next);
        m_Events.erase(id);
        id = parent;
    }
}

void CScene::RemoveEvent(int32_t id, bool fire)
{
    auto found = m_Events.find(id);
    if (found == m_Events.end())
        return;
    const int32_t previous = found->second.previous;
    const int32_t next = found->second.next;
    m_Events.erase(found);
    auto previousNode = m_Events.find(previous);
    auto nextNode = m_Events.find(next);
    if (previousNode != m_Events.end() && nextNode != m_Events.end()) {
        previousNode->second.next = next;
        nextNode->second.previous = previous;
    }
    if (fire && next != 0)
        TriggerEvent(next);
}

int32_t CScene::SetCurrentGroup(int32_t id)
{
    const int32_t old = m_CurrentGroup;
    m_CurrentGroup = id;
    return old;
}

int32_t CScene::SetSavedGroup(int32_t id)
{
    const int32_t old = m_SavedGroup;
    m_SavedGroup = id;
    // A saved group set by hand is not known to be inside the groups kept for the old one.
    m_EnclosingGroups.clear();
    return old;
}

bool CScene::IsGroupOpen(int32_t id) const
{
    return id == m_CurrentGroup || id == m_SavedGroup ||
           std::find(m_EnclosingGroups.begin(), m_EnclosingGroups.end(), id) != m_EnclosingGroups.end();
}

void CScene::BeginGroup(int32_t eventId)
{
    const int32_t old = m_CurrentGroup;
    m_CurrentGroup = eventId;
    if (old != 0) {
        NestEvent(old, eventId);
        m_EnclosingGroups.push_back(m_SavedGroup);
        m_SavedGroup = old;
    }
}

void CScene::EndGroup()
{
    m_CurrentGroup = 0;
    if (m_SavedGroup == 0)
        m_EnclosingGroups.clear();  // the outermost group ended: nothing is open any more
    if (m_SavedGroup != 0) {
        const int32_t saved = m_SavedGroup;
        // The group around the saved one is the one that was saved when it was begun: when the
        // saved group is a later step of a nested group, that step has no parent of its own,
        // and by its parent the rest of the outer group would be built outside any group.
        if (!m_EnclosingGroups.empty()) {
            m_SavedGroup = m_EnclosingGroups.back();
            m_EnclosingGroups.pop_back();
        } else {
            const EventNode* node = GetEvent(saved);
            m_SavedGroup = node ? node->parent : 0;
        }
        m_CurrentGroup = saved;
    }
}

void CScene::NextStep()
{
    const int32_t step = NewEvent();
    int32_t current = m_CurrentGroup;
    m_CurrentGroup = step;
    if (current == 0)
        return;
    const EventNode* node = GetEvent(current);
    if (node && node->pendingCount == 0) {
        if (node->previous != 0) {
            const int32_t previous = node->previous;
            RemoveEvent(current, false);
            current = previous;
        } else {
            // An empty step makes no new one: what follows joins it, and the Event made for the
            // new step goes again (nothing can refer to it yet).
            m_Events.erase(step);
            m_CurrentGroup = current;
            return;
        }
    }
    LinkEvents(current, step);
}
