// The Apply scheduler: periods, wait-key chains, groups and steps, pausing, cancellation by
// level and mode, and the lifetimes of Applies whose entities go.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/scene/StockActions.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"
#include "tests/engine/support/SceneModuleTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs a scene's Apply scheduler against a clock that the tests move by hand, and checks what was
// called, when and in which order. Requests and group commands made through m_Module wait in a
// queue until the next UpdateApplies accepts them, so a test must run a frame before it looks at
// active records. Evidence comes from two places: the counting callbacks write to the global
// g_Calls, and finished or cancelled Applies leave their messages in the scene's queue. Groups
// stay still until TriggerEvent, and a later step starts when the units of the step before it are
// done.
struct Call
{
    int32_t tag;  // word 16 of the Apply
    uint32_t now;
};
// Global because the callbacks are plain functions with no test object to reach. SetUp empties it
// so that calls from an earlier test do not count.
std::vector<Call> g_Calls;

// Records every call; finishes once word 15 calls were made (0: never).
int CountingAction(CEntity*, ApplyParams& params, CScene&, uint32_t now)
{
    // Recorded before the limit is checked, so the call that finishes the Apply is in the list as
    // well.
    g_Calls.push_back(Call{params[16], now});
    // The parameters belong to the Apply and keep their values between calls, which makes word 14
    // a running count.
    ++params[14];
    return params[15] != 0 && params[14] >= params[15] ? 1 : 0;
}

// Destroys its own entity and asks to go on.
int SelfDestroyingAction(CEntity* entity, ApplyParams& params, CScene& scene, uint32_t now)
{
    g_Calls.push_back(Call{params[16], now});
    // After this the entity pointer is dead. The callback still returns 0, so the scheduler has to
    // notice by itself that the Apply cannot go on.
    if (entity)
        scene.DestroyEntity(entity->GetId());
    return 0;
}

// The tags of the Applies asked before each frame, in order.
std::vector<int32_t> g_BeforeDraws;
void RecordBeforeDraw(CEntity&, ApplyParams& params, CScene&) { g_BeforeDraws.push_back(params[16]); }

struct Tracked
{
    explicit Tracked(int* freed) : m_Freed(freed) {}
    // The source gives up its pointer, so however often the object is moved on its way into a
    // message, just the final holder adds to the count when it is destroyed.
    Tracked(Tracked&& other) noexcept : m_Freed(other.m_Freed) { other.m_Freed = nullptr; }
    Tracked(const Tracked&) = delete;
    ~Tracked()
    {
        if (m_Freed)
            ++*m_Freed;
    }
    int* m_Freed;
};

class CRecorder : public CEngineModule
{
public:
    explicit CRecorder(std::vector<std::string>* log) : m_Log(log) {}
    ~CRecorder() override { m_Log->push_back("deleted"); }
    int OnEvent(const SceneMessage& message) override
    {
        // Logged before the hook runs, because the hook may clear the scene and with it this
        // module; the log then reads event first, "deleted" after.
        m_Log->push_back(std::to_string(message.id));
        if (m_OnEvent)
            m_OnEvent(message);
        return 1;
    }
    std::vector<std::string>* m_Log;
    std::function<void(const SceneMessage&)> m_OnEvent;
};

class ApplyTest : public CSceneModuleTest
{
protected:
    // The log of calls is global, so it is emptied for each test. g_BeforeDraws is not; the test
    // that uses it clears it itself.
    void SetUp() override
    {
        g_Calls.clear();
        CSceneModuleTest::SetUp();
    }

    // The entity must be on the screen: AddApply returns 0 for one that is not.
    CEntity* MakeEntity(int32_t x = 50, int32_t y = 50)
    {
        CEntity* entity = m_Scene->CreateEntity(0, "", x, y, 20, 20, 0.0, 1, true, 1.0);
        entity->AttachToScreen(m_Scene->GetScreen(), 1);
        return entity;
    }
    CRecorder* Register(CEntity* entity)
    {
        // The scene owns the module from here on and the test keeps a plain pointer, valid until
        // the scene deletes it. The cast holds because the object handed over is a CRecorder.
        auto* module = static_cast<CRecorder*>(m_Scene->AddModule(std::make_unique<CRecorder>(&m_Log)));
        module->SetScene(m_Scene.get());
        // A control bound to an entity goes when the entity is destroyed; without an entity it
        // stands alone and serves as a message target.
        ControlRecord* record =
            entity ? m_Scene->CreateControlForEntity(entity->GetId(), kControlBindDefault) : m_Scene->CreateControl();
        module->SetControl(record);
        // The link is needed both ways: the module learns its record, and the record learns which
        // handler receives the messages sent to it.
        record->handler = module;
        return module;
    }
    ApplyParams Params(uint32_t period, int32_t tag, int32_t callsToFinish = 0, int32_t message = 0,
                       MessageDataPtr data = nullptr, int32_t target = 0)
    {
        ApplyParams params;
        InitApplyParams(params, period, message, std::move(data), target);
        // Words 15 and 16 are the ones CountingAction reads; 0 calls to finish gives an Apply that
        // runs until it is cancelled.
        params[15] = callsToFinish;
        params[16] = tag;
        return params;
    }
    int32_t AddCounting(int32_t entityId, uint32_t period, int32_t tag, int32_t callsToFinish = 0,
                        int32_t message = 0, MessageDataPtr data = nullptr, uint32_t pauseTag = 0,
                        uint32_t level = kApplyDefaultLevel)
    {
        return m_Scene->AddApply(entityId, Params(period, tag, callsToFinish, message, std::move(data)),
                                 CountingAction, 0, 0, pauseTag, level);
    }
    void Frame(uint32_t ms = 10)
    {
        m_Clock.Advance(ms);
        m_Scene->UpdateApplies();
    }
    // The ids of the queued system messages, taken out of the queue.
    std::vector<int32_t> TakeMessages()
    {
        std::vector<int32_t> ids;
        // An id of 0 marks the empty queue, so Applies meant to be seen here need a message id
        // other than 0.
        for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
            ids.push_back(message.id);
        return ids;
    }
    // The system messages posted over that many frames of 10 ms, in order.
    std::vector<int32_t> PostedOverFrames(int frames)
    {
        std::vector<int32_t> posted;
        // The queue is emptied after each frame, so the result keeps the order across frames as
        // well as within one.
        for (int i = 0; i < frames; ++i) {
            Frame(10);
            for (int32_t id : TakeMessages())
                posted.push_back(id);
        }
        return posted;
    }
    // Over that many frames exactly these messages are posted, and then nothing is left: no
    // Apply and no Event.
    void ExpectPostedThenIdle(int frames, const std::vector<int32_t>& expected)
    {
        // The list must match exactly, so a missing, extra or misplaced message fails. Too few
        // frames would show in the idle checks below, and an Event left in the table in the last
        // one.
        EXPECT_EQ(PostedOverFrames(frames), expected);
        EXPECT_FALSE(m_Scene->IsBusy());
        EXPECT_EQ(m_Scene->GetEventCount(), 0);
    }
    int CallsOf(int32_t tag) const
    {
        int count = 0;
        for (const Call& call : g_Calls)
            count += call.tag == tag ? 1 : 0;
        return count;
    }

    std::vector<std::string> m_Log;
};

TEST_F(ApplyTest, PeriodZero_IsCalledEveryFrame)
{
    // The clock does not move in this test. Three updates give three calls, so the update that
    // accepts the Apply already calls it.
    AddCounting(0, 0, 1);
    for (int i = 0; i < 3; ++i)
        m_Scene->UpdateApplies();
    EXPECT_EQ(CallsOf(1), 3);
}

TEST_F(ApplyTest, Period_IsCountedFromTheLastCall)
{
    AddCounting(0, 25, 1);
    // A period of 25 is over at 5025 but seen at 5030, and the next is counted from there, not
    // from 5025. Lost time is not made up, so 100 ms give three calls, not four.
    for (int i = 0; i < 10; ++i)
        Frame(10);
    // Called at +30, +60 and +90 (each 25 ms after the last call, seen at 10 ms frames).
    ASSERT_EQ(CallsOf(1), 3);
    EXPECT_EQ(g_Calls[0].now, 5030u);
    EXPECT_EQ(g_Calls[1].now, 5060u);
    EXPECT_EQ(g_Calls[2].now, 5090u);
}

TEST_F(ApplyTest, PeriodTest_HoldsAcrossTheClockWrap)
{
    m_Clock.SetTick(0xFFFFFF00u);
    // Reads the new tick into the engine's time, which the Apply is filled with. Without it the
    // Apply would start from the older value.
    GetEngineTimeMs();
    AddCounting(0, 30, 1);
    // 0x300 ms in 5 ms frames, crossing the wrap at 0x100.
    for (int i = 0; i < 0x300 / 5; ++i)
        Frame(5);
    // 768 / 5 gives 153 frames, or 765 ms, and a call every 30 ms makes 25. The frame length
    // divides the period, so every gap is exactly 30.
    EXPECT_EQ(CallsOf(1), 0x300 / 30);
    // Unsigned subtraction, so the gap that spans the wrap also comes out as 30.
    for (size_t i = 1; i < g_Calls.size(); ++i)
        EXPECT_EQ(g_Calls[i].now - g_Calls[i - 1].now, 30u);
}

TEST_F(ApplyTest, BeforeDraw_RunsBeforeEachFrameInWhichSomethingChangedUntilTheApplyEnds)
{
    g_BeforeDraws.clear();
    CEntity* entity = MakeEntity();
    // A period of 100 ms and two calls: it is accepted in the first frame and stays active,
    // without being called, while the drawing below is checked.
    const int32_t id = AddCounting(entity->GetId(), 100, 7, 2);
    // Given while it waits to be accepted; an id no Apply has is refused.
    ASSERT_TRUE(m_Scene->SetApplyBeforeDraw(id, RecordBeforeDraw));
    EXPECT_FALSE(m_Scene->SetApplyBeforeDraw(id + 1, RecordBeforeDraw));
    std::vector<uint8_t> pixels(320 * 240 * 4);
    const ScreenTarget target{pixels.data(), 320, 240, 4, 0};
    const auto drawChanged = [&] {
        // Marks the screen as changed, since Draw skips the hook when there is nothing to redraw.
        m_Scene->GetScreen().InvalidateAll();
        m_Scene->Draw(target);
    };
    Frame(10);
    drawChanged();
    EXPECT_EQ(g_BeforeDraws, std::vector<int32_t>{7});
    // Nothing changed: nothing is drawn, and nothing kept back could show.
    m_Scene->Draw(target);
    EXPECT_EQ(g_BeforeDraws, std::vector<int32_t>{7});
    drawChanged();
    EXPECT_EQ(g_BeforeDraws, (std::vector<int32_t>{7, 7}));
    // Its two calls end it.
    Frame(100);
    Frame(100);
    // Called at 5110 and 5210, it has used up its two calls. The hook goes with the record, so the
    // changed frame below adds no entry.
    ASSERT_EQ(m_Scene->FindActiveApply(id), nullptr);
    drawChanged();
    EXPECT_EQ(g_BeforeDraws, (std::vector<int32_t>{7, 7}));
}

TEST_F(ApplyTest, ApplyFilledFromAStaleClockValue_IsNotHeldBack)
{
    // The clock was last read long ago (more than half the 32-bit range): the Apply is due at
    // once rather than waiting for the clock to come round again.
    m_Clock.SetTick(0);
    // Fixes the engine's time at 0; moving the tick afterwards does not update it by itself. Read
    // as a signed 32-bit number, the gap of 0x90000000 ms would be negative and look like a time
    // still to come.
    GetEngineTimeMs();
    m_Clock.SetTick(0x90000000u);
    AddCounting(0, 30, 1);
    m_Scene->UpdateApplies();
    EXPECT_EQ(CallsOf(1), 1);
}

TEST_F(ApplyTest, WaitKeyChain_RunsOneAfterAnotherEachTimedFromItsResume)
{
    // A wait key has to come from the scene's event counter; a number not yet handed out is
    // refused.
    const uint32_t key = uint32_t(m_Module->NextEventId());
    for (int32_t message : {501, 502, 503})
        EXPECT_NE(m_Module->PostDelayed(100, message, nullptr, 0, key), 0);

    std::vector<std::pair<int32_t, uint32_t>> posted;
    for (int i = 0; i < 40; ++i) {
        Frame(10);
        for (int32_t id : TakeMessages())
            posted.emplace_back(id, platform::TickCount());
    }
    // The first starts at its first due call (+10) and ends 100 ms later; each successor is
    // resumed then, makes its first call one period later and waits its 100 ms from there.
    const std::vector<std::pair<int32_t, uint32_t>> expected{{501, 5110}, {502, 5220}, {503, 5330}};
    // Each link costs 110 ms: 10 until its first call and 100 of waiting. So 5010 + 100 = 5110,
    // then 5120 + 100 = 5220, then 5230 + 100 = 5330.
    EXPECT_EQ(posted, expected);
    EXPECT_FALSE(m_Scene->IsBusy());
}

TEST_F(ApplyTest, WaitKeyNotHandedOut_IsRefused)
{
    const uint32_t beyond = m_Scene->GetEventCounter() + 1;
    EXPECT_EQ(m_Scene->AddApplyFromParams(0, Params(10, 1), CountingAction, beyond, 0, 0, 2), 0);
    EXPECT_EQ(m_Module->PostDelayed(100, 1, nullptr, 0, beyond), 0);
    // A refused request returns 0 and leaves nothing in the queue that could be accepted later.
    EXPECT_EQ(m_Scene->GetPendingApplyCount(), 0);
}

TEST_F(ApplyTest, AddApply_RefusesAnEntityThatIsMissingOrOffScreen)
{
    EXPECT_EQ(AddCounting(99, 10, 1), 0);
    // This entity exists but was never attached to the screen, a different case from id 99, which
    // no entity has. Id 0 would be no error: it means an Apply without an entity.
    CEntity* offScreen = m_Scene->CreateEntity(0, "", 0, 0, 1, 1, 0.0, 1, true, 1.0);
    EXPECT_EQ(AddCounting(offScreen->GetId(), 10, 1), 0);
    EXPECT_EQ(m_Scene->AddApply(0, Params(10, 1), nullptr, 0, 0, 0, 2), 0);
    EXPECT_NE(AddCounting(MakeEntity()->GetId(), 10, 1), 0);
}

TEST_F(ApplyTest, GroupSteps_SecondStepStartsInTheFrameAfterTheFirstHasFinished)
{
    CEntity* first = MakeEntity();
    CEntity* second = MakeEntity();
    CEntity* mover = MakeEntity(0, 0);
    const int32_t group = m_Module->BeginApplyGroup();
    // Both fades start at alpha 1.0 and move 0.1 a call, so the one to 0.7 takes longer than the
    // one to 0.9. The step is over when the slower has finished, not the first.
    m_Module->StartFade(first, -0.1, 0.7, 0, 10, 601, nullptr, false, 0);
    m_Module->StartFade(second, -0.1, 0.9, 0, 10, 602, nullptr, false, 0);
    m_Module->NextApplyStep();
    m_Module->StartMoveTo(mover, 0, 10, 0, 100.0, 10, 603, nullptr, 0);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(group);

    int fadesDone = 0;
    int frameOfLastFade = -1;
    int frameOfFirstMove = -1;
    for (int frame = 0; frame < 20 && frameOfFirstMove < 0; ++frame) {
        Frame(10);
        if (mover->GetX() != 0)
            frameOfFirstMove = frame;
        for (int32_t id : TakeMessages())
            if (id == 601 || id == 602)
                if (++fadesDone == 2)
                    frameOfLastFade = frame;
    }
    ASSERT_GE(frameOfLastFade, 0);
    // A finished fade posts its message in the same frame. The move is released then, but its
    // first call comes one period of 10 ms later, which is the next frame.
    EXPECT_EQ(frameOfFirstMove, frameOfLastFade + 1);
    for (int frame = 0; frame < 5; ++frame)
        Frame(10);
    // 601 and 602 were taken out in the loop, so the move's own message is the single one left.
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{603});
    EXPECT_EQ(m_Scene->GetEventCount(), 0);
}

TEST_F(ApplyTest, EmptyFirstStep_MakesNoNewStepAndTheAppliesJoinTheFirst)
{
    const int32_t group = m_Module->BeginApplyGroup();
    m_Module->NextApplyStep();
    const int32_t apply = AddCounting(0, 10, 1, 1);
    m_Module->EndApplyGroup();
    m_Scene->UpdateApplies();
    ASSERT_NE(m_Scene->FindActiveApply(apply), nullptr);
    // The Apply carries the group's own id rather than that of a new step. It is accepted but
    // held, because the group has not been triggered.
    EXPECT_EQ(m_Scene->FindActiveApply(apply)->group, group);
    EXPECT_TRUE(m_Scene->FindActiveApply(apply)->waiting);
    m_Module->TriggerEvent(group);
    Frame(10);
    Frame(10);
    EXPECT_EQ(CallsOf(1), 1);
    // The step made by the command stays behind without Applies; the group itself is done.
    EXPECT_EQ(m_Scene->GetEvent(group), nullptr);
}

TEST_F(ApplyTest, NestedGroup_StartsWithItsParentAndCountsAsOneOfItsUnits)
{
    const int32_t outer = m_Module->BeginApplyGroup();
    AddCounting(0, 10, 1, 1);
    const int32_t inner = m_Module->BeginApplyGroup();
    AddCounting(0, 10, 2, 2);
    m_Module->EndApplyGroup();
    m_Module->NextApplyStep();
    AddCounting(0, 10, 3, 1);
    m_Module->EndApplyGroup();
    m_Scene->UpdateApplies();
    // Beginning a group while another is open makes the open one its parent. The parent's first
    // step then has two units to wait for: the Apply with tag 1 and the inner group as a whole.
    EXPECT_EQ(m_Scene->GetEvent(inner)->parent, outer);
    EXPECT_EQ(m_Scene->GetEvent(outer)->pendingCount, 2);
    Frame(10);
    EXPECT_TRUE(g_Calls.empty());

    // The inner group is not triggered itself; starting the outer one starts it too.
    m_Module->TriggerEvent(outer);
    for (int i = 0; i < 6; ++i)
        Frame(10);
    // Both units of the first step ran; the second step followed the slower (nested) one.
    EXPECT_EQ(CallsOf(1), 1);
    EXPECT_EQ(CallsOf(2), 2);
    ASSERT_EQ(CallsOf(3), 1);
    // The calls are tags 1 and 2, then 2 again, then 3. Index 2 is therefore the nested group's
    // last call, and the second step must come later than that.
    EXPECT_GT(g_Calls.back().now, g_Calls[2].now);
}

TEST_F(ApplyTest, EmptyNestedGroup_DoesNotHoldBackItsParentsNextStep)
{
    const int32_t outer = m_Module->BeginApplyGroup();
    AddCounting(0, 10, 1, 1);
    // An inner group counts as a unit of the step it is begun in. With no Apply to finish it, that
    // unit has to be taken off when the group turns out empty, or the step with tag 2 would never
    // start.
    const int32_t inner = m_Module->BeginApplyGroup();  // gets no Apply
    m_Module->EndApplyGroup();
    m_Module->NextApplyStep();
    AddCounting(0, 10, 2, 1);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(outer);
    for (int i = 0; i < 5; ++i)
        Frame(10);
    EXPECT_EQ(CallsOf(1), 1);
    EXPECT_EQ(CallsOf(2), 1);
    EXPECT_FALSE(m_Scene->IsBusy());
    EXPECT_EQ(m_Scene->GetEvent(inner), nullptr);
    EXPECT_EQ(m_Scene->GetEventCount(), 0);
}

// An empty step makes no step of its own (what follows joins the step before), and the Event the
// scheduler made for it ahead goes with it: over many rounds the table would keep one for each.
TEST_F(ApplyTest, EmptySteps_LeaveNoEventBehindOnceTheGroupHasRun)
{
    const int32_t outer = m_Module->BeginApplyGroup();
    m_Module->NextApplyStep();  // nothing queued yet
    AddCounting(0, 10, 1, 1);
    m_Module->NextApplyStep();
    m_Module->NextApplyStep();  // twice in a row: the second step is empty
    AddCounting(0, 10, 2, 1);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(outer);
    for (int i = 0; i < 6; ++i)
        Frame(10);
    EXPECT_EQ(CallsOf(1), 1);
    ASSERT_EQ(CallsOf(2), 1);
    // The two Applies still belong to different steps: the empty steps around them vanish without
    // merging the real ones.
    EXPECT_GT(g_Calls.back().now, g_Calls.front().now);
    EXPECT_FALSE(m_Scene->IsBusy());
    EXPECT_EQ(m_Scene->GetEventCount(), 0);
}

TEST_F(ApplyTest, PauseTagGivenAtCreation_KeepsTheApplyWaitingUntilResumed)
{
    // The last argument is the pause tag; any value other than 0 makes the Apply start out paused.
    const int32_t apply = AddCounting(0, 10, 1, 0, 0, nullptr, 9);
    for (int i = 0; i < 5; ++i)
        Frame(10);
    EXPECT_EQ(CallsOf(1), 0);
    EXPECT_EQ(m_Scene->ResumeApply(apply), 1);
    // The period is counted from the resume, not from when the Apply was made: 5 ms after it there
    // is no call, at 10 ms there is one, although 50 ms had passed before.
    Frame(5);
    EXPECT_EQ(CallsOf(1), 0);
    Frame(5);
    EXPECT_EQ(CallsOf(1), 1);
    // With a tag of 0 the Apply's own id is used as the tag and returned. A return of 0 is thus
    // left to mean that no such Apply exists.
    EXPECT_EQ(m_Scene->PauseApply(apply, 0), uint32_t(apply));
    Frame(10);
    EXPECT_EQ(CallsOf(1), 1);
    EXPECT_EQ(m_Scene->ResumeApply(12345), 0);
    EXPECT_EQ(m_Scene->PauseApply(12345, 1), 0u);
}

TEST_F(ApplyTest, CancelLevelsAndModes_DecideWhetherItEndsAndWhetherItsMessageIsSent)
{
    int freed = 0;
    const int32_t kept = AddCounting(0, 10, 1, 0, 701, MakeMessageData(Tracked(&freed)));
    const int32_t dropped = AddCounting(0, 10, 2, 0, 702, MakeMessageData(Tracked(&freed)));
    Frame(10);

    // A cancel reaches Applies whose level is not above its own. Level 1 is below the default
    // level, so this one changes nothing.
    m_Scene->CancelApply(kept, 1, kCancelSendMessage);
    Frame(10);
    EXPECT_NE(m_Scene->FindActiveApply(kept), nullptr);

    m_Scene->CancelApply(kept, kApplyDestroyLevel, kCancelSendMessage);
    m_Scene->CancelApply(dropped, kApplyDestroyLevel, kCancelDropMessage);
    // Counted before the next frame: dropping frees the data at once, while the data of the other
    // Apply has moved into its message.
    EXPECT_EQ(freed, 1);  // the dropped message's data went with it
    const int callsBefore = int(g_Calls.size());
    Frame(10);
    EXPECT_EQ(int(g_Calls.size()), callsBefore);
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 0);

    SceneMessage message = m_Scene->PopMessage();
    EXPECT_EQ(message.id, 701);
    EXPECT_EQ(freed, 1);
    // Overwriting the popped message releases the data it owned, the second of the two objects.
    message = SceneMessage{};
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(m_Scene->PopMessage().id, 0);
}

TEST_F(ApplyTest, QueuedCancelOfAnEntity_RespectsTheLevelAndTakesEffectAtTheNextUpdate)
{
    CEntity* entity = MakeEntity();
    AddCounting(entity->GetId(), 10, 1, 0, 0, nullptr, 0, 2);
    AddCounting(entity->GetId(), 10, 2, 0, 0, nullptr, 0, 5);
    Frame(10);
    m_Module->CancelEntityApplies(entity->GetId(), 3, kCancelDropMessage);
    // The module's cancel is a queued command, so both Applies are still active until the next
    // update. Then level 2 falls to a cancel of level 3, and level 5 stays.
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 2);
    Frame(10);
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 1);
    EXPECT_TRUE(m_Scene->IsEntityAnimating(entity->GetId()));
}

TEST_F(ApplyTest, CancelAll_EndsAcceptedAndWaitingAppliesOfTheLevelWithoutTheirMessages)
{
    CEntity* entity = MakeEntity();
    AddCounting(entity->GetId(), 10, 1, 0, 0, nullptr, 0, 2);
    AddCounting(entity->GetId(), 10, 2, 0, 0, nullptr, 0, 5);
    m_Module->PostDelayed(30, 901, nullptr, 0, 0);
    Frame(10);
    // No frame follows before the cancel, so this request is still in the queue; it has to be
    // caught there as well as among the active Applies.
    m_Module->PostDelayed(30, 902, nullptr, 0, 0);  // not accepted yet
    m_Scene->CancelAllApplies(3, kCancelDropMessage);
    Frame(10);
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 1);  // the one above the level
    EXPECT_TRUE(m_Scene->IsEntityAnimating(entity->GetId()));
    // The destroy level is high enough for the remaining Apply of level 5. Neither 901 nor 902 may
    // turn up in the 40 frames after it.
    m_Scene->CancelAllApplies(kApplyDestroyLevel, kCancelDropMessage);
    ExpectPostedThenIdle(40, {});
}

TEST_F(ApplyTest, CancelledChainMember_LeavesTheRestOfTheChainAndTheGroupRunning)
{
    const int32_t group = m_Module->BeginApplyGroup();
    const uint32_t key = uint32_t(m_Module->NextEventId());
    m_Module->PostDelayed(30, 801, nullptr, 0, key);
    const int32_t middle = m_Module->PostDelayed(30, 802, nullptr, 0, key);
    m_Module->PostDelayed(30, 803, nullptr, 0, key);
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 804, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(group);
    Frame(10);
    // At this point the Apply is still waiting behind 801. Taking it out must join 803 to 801, and
    // the group must not wait for a unit that is gone.
    m_Scene->CancelApply(middle, kApplyDestroyLevel, kCancelDropMessage);

    ExpectPostedThenIdle(30, {801, 803, 804});
}

TEST_F(ApplyTest, ChainContinuedInAnotherGroup_CountsForTheGroupItsHeadWasBuiltIn)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    const int32_t first = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(20, 1, nullptr, 0, key);
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 2, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    const int32_t second = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(20, 3, nullptr, 0, key);  // waits behind the first group's Apply
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(first);
    m_Module->TriggerEvent(second);

    // The first group's next step follows the whole chain.
    ExpectPostedThenIdle(20, {1, 3, 2});
}

TEST_F(ApplyTest, ChainBegunOutsideAnyGroup_CountsForTheGroupThatContinuesIt)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    m_Module->PostDelayed(30, 1, nullptr, 0, key);
    // Accepts the first Apply before the group is begun, so the chain's head is active and belongs
    // to no group when the group adds to it.
    Frame(10);
    const int32_t group = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(30, 2, nullptr, 0, key);  // waits behind message 1
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 3, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(group);

    // The group's second step follows its own Apply, which follows the chain's first.
    ExpectPostedThenIdle(20, {1, 2, 3});
}

TEST_F(ApplyTest, ChainRunningThroughTwoGroupsWithSteps_HoldsTheNextStepOfEach)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    const int32_t first = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(20, 1, nullptr, 0, key);
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 2, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    const int32_t second = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(20, 3, nullptr, 0, key);
    m_Module->PostDelayed(40, 5, nullptr, 0, key);  // the same group's unit goes on to the next member
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 4, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(first);
    m_Module->TriggerEvent(second);

    // The chain is 1, 3, 5 across both groups. Messages 2 and 4, each in its group's second step,
    // wait for 5; had the second group let go after 3, then 4 would have come before 5.
    ExpectPostedThenIdle(30, {1, 3, 5, 2, 4});
}

// A message that arrived, and when (ms after a given time).
struct Arrival
{
    int32_t id;
    uint32_t at;
    // EXPECT_EQ on two vectors compares their elements, which needs this operator.
    bool operator==(const Arrival&) const = default;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside Arrival. A
// failure then reads "2 at +40" instead of raw bytes.
void PrintTo(const Arrival& arrival, std::ostream* out) { *out << arrival.id << " at +" << arrival.at; }

TEST_F(ApplyTest, KeyOfAnApplyCancelledInTheSameFrame_StartsANewChain)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    const int32_t cancelled = m_Module->PostDelayed(30, 1, nullptr, 0, key);
    Frame(10);
    const uint32_t posted = GetEngineTimeMs();
    // The scene's own call takes effect at once, unlike the module's queued one. The new Apply
    // with the same key is made in the same frame and must not be hung behind the cancelled one.
    m_Scene->CancelApply(cancelled, kApplyDefaultLevel, kCancelDropMessage);
    const int32_t fresh = m_Module->PostDelayed(30, 2, nullptr, 0, key);
    Frame(10);
    ASSERT_NE(m_Scene->FindActiveApply(fresh), nullptr);
    EXPECT_EQ(m_Scene->FindActiveApply(fresh)->predecessor, 0);
    EXPECT_TRUE(m_Scene->FindActiveApply(fresh)->flags & kApplyChainHead);

    std::vector<Arrival> arrivals;
    for (int i = 0; i < 10; ++i) {
        // Messages are taken before the clock moves on, so each gets the time of the frame that
        // posted it, including the frame run before this loop.
        for (int32_t id : TakeMessages())
            arrivals.push_back(Arrival{id, GetEngineTimeMs() - posted});
        Frame(10);
    }
    // First called at the frame after it was posted, as if no Apply had had its key: the wait
    // of 30 ms ends at the fourth frame.
    EXPECT_EQ(arrivals, (std::vector<Arrival>{{2, 40}}));
}

TEST_F(ApplyTest, KeyOfAnApplyCancelledInTheSameFrame_CountsForItsGroup)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    const int32_t cancelled = m_Module->PostDelayed(30, 1, nullptr, 0, key);
    Frame(10);
    m_Module->CancelApply(cancelled, kApplyDefaultLevel, kCancelDropMessage);  // queued before the group
    const int32_t group = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(30, 2, nullptr, 0, key);
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 3, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(group);

    // Message 3 has no delay and 2 waits 30 ms, so this order shows that the Apply which begins
    // the key's new chain is counted as a unit of the group.
    ExpectPostedThenIdle(20, {2, 3});
}

TEST_F(ApplyTest, CancelledTailWithALiveMemberBeforeIt_KeepsTheNewApplyInTheChain)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    m_Module->PostDelayed(50, 1, nullptr, 0, key);
    const int32_t tail = m_Module->PostDelayed(10, 2, nullptr, 0, key);
    Frame(10);
    m_Scene->CancelApply(tail, kApplyDefaultLevel, kCancelDropMessage);
    // The key's last member is cancelled but the first is still running. Starting a new chain here
    // would post 3 after its own 10 ms, well before 1.
    m_Module->PostDelayed(10, 3, nullptr, 0, key);
    // Message 3 (10 ms) still waits for message 1 (50 ms).
    ExpectPostedThenIdle(20, {1, 3});
}

TEST_F(ApplyTest, WaitKeyCommands_CancelTheWholeChainAndResumeItsPausedHead)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    // The pause tag of 5 holds the head, and the second Apply is held in turn because it waits for
    // the head to finish.
    const int32_t head = m_Scene->AddApplyFromParams(0, Params(10, 1, 1, 11), CountingAction, key, 0, 5, 2);
    m_Scene->AddApplyFromParams(0, Params(10, 2, 1, 12), CountingAction, key, 0, 0, 2);
    for (int i = 0; i < 3; ++i)
        Frame(10);
    EXPECT_TRUE(g_Calls.empty());
    // A queued command: the first frame after it lets the head go, the second, one period later,
    // calls it.
    m_Module->ResumeWaiter(key);
    Frame(10);
    Frame(10);
    EXPECT_EQ(CallsOf(1), 1);
    EXPECT_EQ(m_Scene->FindActiveApply(head), nullptr);

    const uint32_t other = uint32_t(m_Module->NextEventId());
    m_Module->PostDelayed(1000, 21, nullptr, 0, other);
    m_Module->PostDelayed(1000, 22, nullptr, 0, other);
    m_Scene->UpdateApplies();
    // Addresses the chain by its key instead of an Apply id, and ends both members. No mode is
    // given, and their messages are sent, so 21 and 22 arrive long before their 1000 ms are over.
    m_Scene->QueueApplyCommand(ApplyCommand{.code = kApplyCancel, .waitKey = other, .level = 2});
    Frame(10);
    Frame(10);
    EXPECT_EQ(TakeMessages(), (std::vector<int32_t>{11, 12, 21, 22}));
    EXPECT_FALSE(m_Scene->IsBusy());
}

TEST_F(ApplyTest, RequestCount_HoldsActiveAppliesAndLiveEvents)
{
    m_Module->BeginApplyGroup();
    AddCounting(0, 10, 1);
    AddCounting(0, 10, 2);
    m_Module->EndApplyGroup();
    // The queue holds requests of different kinds in one order: begin, two Applies, end.
    EXPECT_EQ(m_Scene->GetPendingApplyCount(), 4);
    m_Scene->UpdateApplies();
    // Two active Applies and the group's one Event. The begin and end commands were used up by the
    // update and no longer count.
    EXPECT_EQ(m_Scene->GetApplyRequestCount(), 3);
    EXPECT_TRUE(m_Scene->IsBusy());
}

TEST_F(ApplyTest, ChainHeadFlag_PassesToTheSuccessor)
{
    const uint32_t key = uint32_t(m_Module->NextEventId());
    const int32_t first = m_Module->PostDelayed(0, 1, nullptr, 0, key);
    const int32_t second = m_Module->PostDelayed(1000, 2, nullptr, 0, key);
    m_Scene->UpdateApplies();
    EXPECT_TRUE(m_Scene->FindActiveApply(first)->flags & kApplyChainHead);
    EXPECT_FALSE(m_Scene->FindActiveApply(second)->flags & kApplyChainHead);
    EXPECT_EQ(m_Scene->FindActiveApply(first)->successor, second);
    // The first has no delay and finishes on this call. Its successor takes over the flag and
    // stops waiting in the same frame, before it has been called itself.
    Frame(10);
    ASSERT_NE(m_Scene->FindActiveApply(second), nullptr);
    EXPECT_TRUE(m_Scene->FindActiveApply(second)->flags & kApplyChainHead);
    EXPECT_FALSE(m_Scene->FindActiveApply(second)->waiting);
}

TEST_F(ApplyTest, DestroyFlag_RemovesTheEntityItsControlAndEndsItsOtherApplies)
{
    CEntity* entity = MakeEntity();
    // Both ids are taken while the objects live; entity and module are dangling pointers after the
    // next frame.
    const int32_t entityId = entity->GetId();
    CRecorder* module = Register(entity);
    const int32_t controlId = module->GetControlId();
    AddCounting(entityId, 10, 1, 0, 901);
    m_Module->DestroyEntityLater(entity, 0, 0, 902, nullptr);
    Frame(10);
    EXPECT_EQ(m_Scene->GetEntity(entityId), nullptr);
    EXPECT_EQ(m_Scene->GetControl(controlId), nullptr);
    EXPECT_EQ(m_Log, std::vector<std::string>{"deleted"});
    Frame(10);
    // The completion message of the destroying Apply first, then that of the cancelled one.
    EXPECT_EQ(TakeMessages(), (std::vector<int32_t>{902, 901}));
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 0);
}

TEST_F(ApplyTest, DestroyingAnEntity_CancelsItsApplyNotYetAccepted)
{
    CEntity* entity = MakeEntity();
    AddCounting(entity->GetId(), 0, 1, 0, 950);
    // The request is still in the queue. Its period of 0 would have it called by the first update,
    // so no call at all shows that it was cancelled, not merely late; its message is sent all the
    // same.
    m_Scene->DestroyEntity(entity->GetId());
    Frame(10);
    Frame(10);
    EXPECT_EQ(CallsOf(1), 0);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{950});
    EXPECT_FALSE(m_Scene->IsBusy());
}

TEST_F(ApplyTest, ApplyWhoseCallbackDestroysItsEntity_EndsWithoutTouchingItAgain)
{
    CEntity* entity = MakeEntity();
    const int32_t entityId = entity->GetId();
    // The flag asks for the entity to be destroyed when the Apply ends, but the callback has
    // already done so. That end must cope with an entity that no longer exists.
    m_Scene->AddApply(entityId, Params(0, 1), SelfDestroyingAction, 0, kApplyDestroyEntity, 0, 2);
    Frame(10);
    Frame(10);
    EXPECT_EQ(CallsOf(1), 1);
    EXPECT_EQ(m_Scene->GetEntity(entityId), nullptr);
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 0);
}

TEST_F(ApplyTest, CompletionHandlerThatClearsTheScene_EndsThePassSafely)
{
    CRecorder* receiver = Register(nullptr);
    // The hook runs while UpdateApplies is still going through its Applies, so the list being
    // walked is emptied from inside.
    receiver->m_OnEvent = [this](const SceneMessage&) { m_Scene->Clear(); };
    const int32_t target = receiver->GetControlId();
    // The message has a target, so it goes to the receiver's control instead of the system queue
    // that TakeMessages reads.
    m_Scene->AddApply(0, Params(0, 1, 1, 990, nullptr, target), CountingAction, 0, 0, 0, 2);
    CEntity* entity = MakeEntity();
    AddCounting(entity->GetId(), 0, 2, 0, 991);
    Frame(10);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"990", "deleted"}));
    EXPECT_EQ(m_Scene->GetActiveApplyCount(), 0);
    EXPECT_EQ(m_Scene->GetEntityCount(), 0);
    // The second Apply was part of the same pass, yet its message 991 must not appear, because
    // clearing the scene sends none.
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{});
}

TEST_F(ApplyTest, EntityCommands_PauseAndResumeEveryApplyOfTheEntity)
{
    CEntity* entity = MakeEntity();
    AddCounting(entity->GetId(), 10, 1);
    AddCounting(entity->GetId(), 10, 2);
    m_Module->PauseEntityApplies(entity->GetId(), 0);
    for (int i = 0; i < 3; ++i)
        Frame(10);
    EXPECT_TRUE(g_Calls.empty());
    m_Module->ResumeEntityApplies(entity->GetId());
    Frame(10);
    Frame(10);
    // One call, not two: the first frame carries out the queued resume and the period starts
    // there, so the second frame makes the first call.
    EXPECT_EQ(CallsOf(1), 1);
    EXPECT_EQ(CallsOf(2), 1);
}

TEST_F(ApplyTest, ClearOutsideTheUpdate_DropsEverythingWithoutMessages)
{
    CEntity* entity = MakeEntity();
    AddCounting(entity->GetId(), 10, 1, 0, 1);
    m_Module->StartFade(entity, -0.01, 0.0, 0, 10, 2, nullptr, true, 0);
    Frame(10);
    // Not accepted when Clear runs, so the test covers the waiting requests as well as the two
    // active Applies.
    m_Module->PostDelayed(10, 3, nullptr, 0, 0);
    m_Scene->Clear();
    EXPECT_FALSE(m_Scene->IsBusy());
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{});
    EXPECT_EQ(m_Scene->UpdateApplies(), 0);
}

TEST_F(ApplyTest, RandomSequencesOfApplyChainsGroupsCancelsAndDestructions_AllComeToAnEnd)
{
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        // The generator's sequence is fixed by the C++ standard, so the seed printed on failure
        // brings the same numbers back. The remainder is used because library distributions may
        // differ. pick(0) would divide by zero, hence the tests for empty lists before the picks
        // below.
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        std::vector<int32_t> entities;
        std::vector<int32_t> applies;
        std::vector<uint32_t> keys;
        // Some Applies inside groups continue a chain begun elsewhere.
        auto someKey = [&]() -> uint32_t {
            // Two times in three there is no key. Otherwise any earlier key may come up, including
            // one whose chain has already run out.
            return keys.empty() || pick(3) != 0 ? 0 : keys[size_t(pick(int(keys.size())))];
        };
        auto addOne = [&](uint32_t key) {
            int32_t entityId = 0;
            if (!entities.empty() && pick(2) == 0)
                entityId = entities[size_t(pick(int(entities.size())))];
            // The periods are 0, 10 or 20 ms and the calls 1 to 4, so each Apply ends by itself
            // once it is released. A scene that stays busy therefore means something is stuck, not
            // slow.
            const int32_t id = key != 0 ? m_Scene->AddApplyFromParams(entityId, Params(uint32_t(pick(3) * 10), 1,
                                                                                      1 + pick(4)),
                                                                      CountingAction, key, 0, 0, 2)
                                        : AddCounting(entityId, uint32_t(pick(3) * 10), 1, 1 + pick(4));
            // 0 is a refusal, not an id that could be cancelled later.
            if (id != 0)
                applies.push_back(id);
        };
        for (int op = 0; op < 150; ++op) {
            switch (pick(8)) {
            case 0:
                entities.push_back(MakeEntity()->GetId());
                break;
            case 1:
                addOne(0);
                break;
            case 2: {
                const uint32_t key = uint32_t(m_Module->NextEventId());
                keys.push_back(key);
                for (int n = 1 + pick(3); n > 0; --n)
                    addOne(key);
                break;
            }
            case 3: {
                const int32_t group = m_Module->BeginApplyGroup();
                for (int n = pick(3); n > 0; --n)
                    addOne(someKey());
                if (pick(2) == 0) {
                    // The nested group's id is not kept and it is never triggered on its own; it
                    // has to start with the group around it.
                    m_Module->BeginApplyGroup();
                    for (int n = pick(3); n > 0; --n)
                        addOne(someKey());
                    if (pick(2) == 0)
                        m_Module->NextApplyStep();
                    for (int n = pick(2); n > 0; --n)
                        addOne(someKey());
                    m_Module->EndApplyGroup();
                }
                for (int steps = pick(3); steps > 0; --steps) {
                    m_Module->NextApplyStep();
                    for (int n = pick(3); n > 0; --n)
                        addOne(someKey());
                }
                m_Module->EndApplyGroup();
                m_Module->TriggerEvent(group);
                break;
            }
            case 4:
                if (!applies.empty()) {
                    const int32_t id = applies[size_t(pick(int(applies.size())))];
                    // Cancels either at once through the scene or by a queued command through the
                    // module, with a mode from 0 to 2. The id may belong to an Apply that finished
                    // long ago, which must be harmless.
                    if (pick(2) == 0)
                        m_Scene->CancelApply(id, kApplyDestroyLevel, uint32_t(pick(3)));
                    else
                        m_Module->CancelApply(id, kApplyDestroyLevel, uint32_t(pick(3)));
                }
                break;
            case 5:
                if (!entities.empty()) {
                    const size_t at = size_t(pick(int(entities.size())));
                    m_Scene->DestroyEntity(entities[at]);
                    // Removed from the list so that no later operation uses an entity that is
                    // gone; its Applies stay listed and may still be cancelled.
                    entities.erase(entities.begin() + std::ptrdiff_t(at));
                }
                break;
            // Two of the eight cases land here, so about a quarter of the operations are frames of
            // 0 to 24 ms, and requests pile up in between.
            default:
                Frame(uint32_t(pick(25)));
                break;
            }
        }
        // Stops as soon as the scene is idle. The bound of 5000 frames, 50 seconds of scene time,
        // turns a stuck Apply into a failure instead of a hang.
        for (int frame = 0; frame < 5000 && m_Scene->IsBusy(); ++frame)
            Frame(10);
        EXPECT_FALSE(m_Scene->IsBusy()) << "seed " << seed << ": " << m_Scene->GetActiveApplyCount() << " left";
        // Empties the queue for the next seed. The scene itself is not cleared, so entities that
        // survived a round are still there in the next.
        TakeMessages();
    }
}

}  // namespace
