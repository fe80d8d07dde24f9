// The records of the Apply scheduler: the parameter block an Apply's callback works on, the
// callback itself, the scheduler commands and the Event nodes that group Applies.
#pragma once

#include "engine/scene/SceneMessage.h"

#include <array>
#include <cstdint>
#include <vector>

class CEntity;
class CScene;

// Words of ApplyParams::words. Words 0 to 3 belong to the scheduler, 4 to 16 to the callback.
enum ApplyWord : int
{
    kApplyLastTick = 0,   // when the callback was last called (ms)
    kApplyFreeWord = 1,   // the callback's own (a duration or a counter)
    kApplyStartTime = 2,  // when the Apply started (ms)
    kApplyPeriod = 3,     // ms between calls; 0 calls it every frame
    kApplyWordCount = 17,
};

struct ApplyParams
{
    std::array<int32_t, kApplyWordCount> words{};
    // Data that belongs to the Apply and goes with it when it ends.
    MessageDataPtr data;
    // Sent when the Apply ends; id 0 means none.
    SceneMessage completion;

    int32_t& operator[](int word) { return words[size_t(word)]; }
    int32_t operator[](int word) const { return words[size_t(word)]; }
    uint32_t LastTick() const { return uint32_t(words[kApplyLastTick]); }
    uint32_t StartTime() const { return uint32_t(words[kApplyStartTime]); }
    uint32_t Period() const { return uint32_t(words[kApplyPeriod]); }
};

// Called once per due period: nonzero when the Apply is finished. The entity is null for an
// Apply without entity; it is looked up afresh for every call and must not be kept.
using ApplyCallback = int (*)(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now);

// True while the Apply's next call cannot change anything the player sees (its entity hidden,
// out of the view, or covered where the call would draw). Such a call need not wake the host:
// it is made up, with the time it would have had, before anything can show its effect.
using ApplyUnseenTest = bool (*)(const CEntity& entity, const ApplyParams& params, const CScene& scene);

// Called before each frame the screen draws, for an Apply whose calls may keep back what they
// would change while nothing shows it (its entity covered): lays on what the frame could show.
using ApplyBeforeDraw = void (*)(CEntity& entity, ApplyParams& params, CScene& scene);

// Fills a block: last tick and start := the engine clock's last value, period, words 4 and 5 :=
// -100, the rest 0, and the completion message.
void InitApplyParams(ApplyParams& params, uint32_t period, int32_t messageId, MessageDataPtr data,
                     int32_t target);

// The period test: true once a whole period has passed since the last tick, also across the
// wrap of the 32-bit clock.
bool PeriodDue(const ApplyParams& params, uint32_t now);

// Apply flags.
enum ApplyFlag : uint32_t
{
    kApplyDestroyEntity = 0x1,  // destroy the entity when the Apply ends
    kApplyChainHead = 0x10,     // heads its wait-key chain (set by the scheduler)
};

// The level every Apply of the engine is created with, and the one entity destruction cancels at.
constexpr uint32_t kApplyDefaultLevel = 2;
constexpr uint32_t kApplyDestroyLevel = 7;

// Scheduler commands, queued with the Applies and run in order at the next update.
enum ApplyCommandCode : uint32_t
{
    kApplyBeginGroup = 1,
    kApplyNextStep = 2,
    kApplyEndGroup = 4,
    kApplyTriggerEvent = 8,
    kApplyResumeWaiter = 16,
    kApplyResumeEntity = 64,
    kApplyCancel = 256,
    kApplyCancelEntity = 512,
    kApplyPauseEntity = 4096,
    kApplyPause = 8192,
};

struct ApplyCommand
{
    uint32_t code = 0;
    uint32_t waitKey = 0;  // command 16, and 256 without an Apply id
    int32_t eventId = 0;   // commands 1 and 8
    uint32_t tag = 0;      // commands 4096 and 8192
    uint32_t mode = 0;     // cancellation: low byte 0 sends the completion message, 1 drops it
    uint32_t level = 0;    // cancellation level
    int32_t target = 0;    // Apply id (256, 8192) or entity id (64, 512, 4096)
};

// Cancellation modes (the low byte of the mode).
constexpr uint32_t kCancelSendMessage = 0;
constexpr uint32_t kCancelDropMessage = 1;

struct ApplyRecord
{
    int32_t id = 0;  // 0 once cancelled
    uint32_t flags = 0;
    ApplyParams params;
    int32_t entityId = 0;  // 0: an Apply without entity
    ApplyCallback callback = nullptr;
    ApplyUnseenTest unseenTest = nullptr;  // null: every call may show
    ApplyBeforeDraw beforeDraw = nullptr;  // null: its calls keep nothing back
    // The host was told it need not wake for this Apply's calls (they could not show): the
    // ones that fell due since are made up at the next update or catch-up.
    mutable bool leftOut = false;
    uint32_t waitKey = 0;
    int32_t group = 0;  // the group current when the Apply was accepted
    uint32_t pauseTag = 0;
    bool waiting = false;
    uint32_t level = kApplyDefaultLevel;
    int32_t successor = 0;  // the next Apply of the wait key, by its original id
    // The scheduler's own links: the id the Apply was given (kept after cancellation) and the
    // Apply it waits behind in its chain.
    int32_t serial = 0;
    int32_t predecessor = 0;
    // The groups this Apply (or the chain it heads) counts as one unit of: its own group when it
    // heads a chain or continues one that no earlier member counts for in that group, and the
    // units handed on by the members before it. Counted down when the chain's last Apply ends.
    std::vector<int32_t> unitGroups;
};

struct EventNode
{
    int32_t id = 0;
    int32_t parent = 0;
    int32_t pendingCount = 0;  // Applies, chains and nested groups it still waits for
    int32_t previous = 0;      // the serial step before it
    int32_t next = 0;          // the serial step after it
    std::vector<int32_t> children;
    std::vector<int32_t> members;  // original ids of the Applies accepted into it
};
