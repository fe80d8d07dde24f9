// Apply groups nested inside the later steps of nested groups: a claim's effect inside the
// replacement sequence that follows the claim's meld, and random shapes of groups, steps and
// nested groups several levels deep. Every Apply comes to run, each step after the one before.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/scene/StockActions.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"
#include "tests/engine/support/SceneModuleTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ApplyNestingTest : public CSceneModuleTest
{
protected:
    CEntity* MakeEntity()
    {
        CEntity* entity = m_Scene->CreateEntity(0, "", 50, 50, 20, 20, 0.0, 1, true, 0.0);
        entity->AttachToScreen(m_Scene->GetScreen(), 1);
        return entity;
    }
    // A claim's effect as the table shows it: in a group of its own, alpha to 1 at once; next
    // step: it fades away while it grows.
    int32_t QueueEffect(CEntity* effect)
    {
        const int32_t group = m_Module->BeginApplyGroup();
        m_Module->StartFade(effect, 1.0, 1.0, 0, 0, 0, nullptr, false, 0);
        m_Module->NextApplyStep();
        m_Module->StartResize(effect, 20, 20, 30, 30, 1, 1, 0, 0, 0, nullptr, 0);
        m_Module->StartFade(effect, -0.1, 0.0, 0, 0, 0, nullptr, false, 0);
        m_Module->EndApplyGroup();
        m_Module->TriggerEvent(group);
        return group;
    }
    // Frames of 10 ms until nothing is left (or the bound); the messages posted, each with the
    // time it came.
    std::vector<std::pair<int32_t, uint32_t>> RunToTheEnd(int frames = 2000)
    {
        std::vector<std::pair<int32_t, uint32_t>> posted;
        for (int i = 0; i < frames && (m_Scene->IsBusy() || m_Scene->GetMessageCount() > 0); ++i) {
            m_Clock.Advance(10);
            m_Scene->UpdateApplies();
            for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
                posted.emplace_back(message.id, platform::TickCount());
        }
        return posted;
    }

};

// A claim builds one group: its effect, the meld, and in a later step the replacement sequence
// as a group of its own, whose second step holds the steal effect (a group nested two deep,
// inside a later step). When the steal effect's group ends, the sequence goes on in its own
// step: the cards and the last step still come, the claim's own last step follows the
// sequence's first, and both effects fade away by themselves.
TEST_F(ApplyNestingTest, GroupNestedInALaterStepOfANestedGroup_TheStepsAroundItStillRunAndItsEffectFades)
{
    CEntity* claimEffect = MakeEntity();
    CEntity* stealEffect = MakeEntity();
    const int32_t claim = m_Module->BeginApplyGroup();
    QueueEffect(claimEffect);
    m_Module->NextApplyStep();
    m_Module->PostDelayed(0, 701, nullptr, 0, 0);  // the meld
    m_Module->NextApplyStep();
    const int32_t sequence = m_Module->BeginApplyGroup();
    m_Module->PostDelayed(1000, 0, nullptr, 0, 0);
    m_Module->NextApplyStep();
    QueueEffect(stealEffect);
    m_Module->PostDelayed(0, 702, nullptr, 0, 0);  // the card shown
    m_Module->NextApplyStep();
    m_Module->PostDelayed(1000, 703, nullptr, 0, 0);  // the card revealed
    m_Module->NextApplyStep();
    m_Module->PostDelayed(200, 704, nullptr, 0, 0);  // the sequence's last step
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(sequence);
    // The claim's own last step, after the sequence's first.
    m_Module->NextApplyStep();
    m_Module->PostDelayed(100, 705, nullptr, 0, 0);
    m_Module->EndApplyGroup();
    m_Module->TriggerEvent(claim);

    m_Clock.Advance(10);
    m_Scene->UpdateApplies();
    // Once the groups are built nothing is open any more.
    EXPECT_EQ(m_Scene->GetCurrentGroup(), 0);
    EXPECT_EQ(m_Scene->GetSavedGroup(), 0);

    const std::vector<std::pair<int32_t, uint32_t>> posted = RunToTheEnd();
    std::vector<int32_t> order;
    std::map<int32_t, uint32_t> at;
    for (const auto& [id, when] : posted) {
        order.push_back(id);
        at[id] = when;
    }
    ASSERT_EQ(order, (std::vector<int32_t>{701, 702, 705, 703, 704}));
    // The sequence waits its second before the card, the reveal a second after it.
    EXPECT_GE(at[702] - at[701], 1000u);
    EXPECT_GE(at[703] - at[702], 1000u);
    EXPECT_GE(at[704] - at[703], 200u);
    EXPECT_GE(at[705] - at[702], 100u);
    EXPECT_EQ(claimEffect->GetAlpha(), 0.0);
    EXPECT_EQ(stealEffect->GetAlpha(), 0.0);
    EXPECT_EQ(claimEffect->GetWidth(), 30);
    EXPECT_EQ(stealEffect->GetWidth(), 30);
    EXPECT_FALSE(m_Scene->IsBusy());
    EXPECT_EQ(m_Scene->GetEventCount(), 0);
}

// A claim held behind another seat's running replacement sequence, at every frame of that
// sequence: the sequence (a wait, the steal effect nested in its second step, the card shown,
// revealed, the last step) runs on in order, and the claim queued behind it (its effect nested in
// its first step, then the meld; then its own sequence with its steal effect nested in a later
// step) runs every step in order: the meld after the effect has appeared, the cards a second
// apart, and both claim effects reach their fade step and fade away by themselves.
TEST_F(ApplyNestingTest, NestedApplyGroups_QueuedBehindARunningSequence_EveryStepRunsInOrder)
{
    // The sequence of one seat's replacement cards, as the poker table queues it.
    const auto queueSequence = [this](CEntity* stealEffect, int32_t first) {
        const int32_t sequence = m_Module->BeginApplyGroup();
        m_Module->PostDelayed(1000, 0, nullptr, 0, 0);
        m_Module->NextApplyStep();
        QueueEffect(stealEffect);
        m_Module->PostDelayed(0, first, nullptr, 0, 0);  // the card shown
        m_Module->NextApplyStep();
        m_Module->PostDelayed(1000, first + 1, nullptr, 0, 0);  // the card revealed
        m_Module->NextApplyStep();
        m_Module->PostDelayed(200, first + 2, nullptr, 0, 0);  // the sequence's last step
        m_Module->EndApplyGroup();
        m_Module->TriggerEvent(sequence);
    };
    for (int framesBefore = 0; framesBefore <= 260; framesBefore += 13) {
        SCOPED_TRACE("claim queued after " + std::to_string(framesBefore) + " frames");
        CEntity* runningSteal = MakeEntity();
        CEntity* claimEffect = MakeEntity();
        CEntity* claimSteal = MakeEntity();
        for (CEntity* effect : {runningSteal, claimEffect, claimSteal})
            effect->SetAlpha(0.0);
        const uint32_t start = platform::TickCount();
        queueSequence(runningSteal, 801);
        std::vector<std::pair<int32_t, uint32_t>> posted;
        for (int i = 0; i < framesBefore; ++i) {
            m_Clock.Advance(10);
            m_Scene->UpdateApplies();
            for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
                posted.emplace_back(message.id, platform::TickCount());
        }
        // The claim: its effect in a group of its own inside the claim's first step, the meld
        // in the next; then the claim's own sequence.
        const int32_t claim = m_Module->BeginApplyGroup();
        QueueEffect(claimEffect);
        m_Module->NextApplyStep();
        m_Module->PostDelayed(0, 901, nullptr, 0, 0);  // the meld
        m_Module->EndApplyGroup();
        m_Module->TriggerEvent(claim);
        queueSequence(claimSteal, 911);
        // The effect comes within a few frames.
        for (int i = 0; i < 10 && claimEffect->GetAlpha() < 1.0; ++i) {
            m_Clock.Advance(10);
            m_Scene->UpdateApplies();
            EXPECT_EQ(m_Scene->GetCurrentGroup(), 0);
            EXPECT_EQ(m_Scene->GetSavedGroup(), 0);
            for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
                posted.emplace_back(message.id, platform::TickCount());
        }
        const uint32_t claimedAt = platform::TickCount();
        ASSERT_EQ(claimEffect->GetAlpha(), 1.0) << "the claim's effect does not appear";
        EXPECT_EQ(std::count_if(posted.begin(), posted.end(), [](const auto& entry) { return entry.first > 900; }), 0)
            << "the meld came before its effect";
        for (const auto& entry : RunToTheEnd())
            posted.push_back(entry);

        std::map<int32_t, uint32_t> at;
        std::vector<int32_t> running, claimed;
        for (const auto& [id, when] : posted) {
            at[id] = when;
            (id < 900 ? running : claimed).push_back(id);
        }
        EXPECT_EQ(running, (std::vector<int32_t>{801, 802, 803}));
        EXPECT_EQ(claimed, (std::vector<int32_t>{901, 911, 912, 913}));
        // The running sequence keeps its pace: a second to the card, a second to its reveal.
        EXPECT_GE(at[801] - start, 1000u);
        EXPECT_GE(at[802] - at[801], 1000u);
        EXPECT_GE(at[803] - at[802], 200u);
        // The meld after the effect's first step, the claim's cards at their own pace.
        EXPECT_GE(at[901], claimedAt);
        EXPECT_LE(at[901] - claimedAt, 30u);
        EXPECT_GE(at[911] - claimedAt, 1000u);
        EXPECT_GE(at[912] - at[911], 1000u);
        EXPECT_GE(at[913] - at[912], 200u);
        // Every effect reached its fade step and faded away, grown to its full size.
        for (CEntity* effect : {runningSteal, claimEffect, claimSteal}) {
            EXPECT_EQ(effect->GetAlpha(), 0.0);
            EXPECT_EQ(effect->GetWidth(), 30);
            EXPECT_FALSE(m_Scene->IsEntityAnimating(effect->GetId()));
        }
        EXPECT_FALSE(m_Scene->IsBusy());
        EXPECT_EQ(m_Scene->GetEventCount(), 0);
        m_Scene->Clear();
    }
}

// Random shapes: handlers' groups with up to three steps, each step with Applies and groups
// nested up to four deep (triggered or left to their parent), some frames between the handlers.
// Every Apply posts its message, each only after every Apply of the steps before it in its own
// group, and nothing is left over.
TEST_F(ApplyNestingTest, RandomNestedGroupsAndSteps_EveryApplyRunsAfterTheStepsBeforeIt)
{
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        int nextId = 1000;
        // For each message, the messages of the earlier steps of the groups around it.
        std::map<int32_t, std::vector<int32_t>> after;
        std::ostringstream shape;
        // Builds the steps of a group already begun; before: what its first step waits for.
        // Returns the messages of its first step (those its parent's next step waits for).
        std::function<std::vector<int32_t>(int, std::vector<int32_t>)> build =
            [&](int depth, std::vector<int32_t> before) {
                std::vector<int32_t> first;
                const int steps = 1 + pick(3);
                bool firstMade = false;
                for (int step = 0; step < steps; ++step) {
                    std::vector<int32_t> inStep;
                    bool made = false;  // a nested group, even an empty one, makes the step
                    if (step > 0) {
                        m_Module->NextApplyStep();
                        shape << "| ";
                    }
                    for (int items = pick(3); items > 0; --items) {
                        if (depth < 4 && pick(3) == 0) {
                            const int32_t group = m_Module->BeginApplyGroup();
                            made = true;
                            shape << "( ";
                            const std::vector<int32_t> nested = build(depth + 1, before);
                            inStep.insert(inStep.end(), nested.begin(), nested.end());
                            m_Module->EndApplyGroup();
                            shape << ") ";
                            if (pick(2) == 0)
                                m_Module->TriggerEvent(group);
                        } else {
                            const int32_t id = nextId++;
                            m_Module->PostDelayed(uint32_t(pick(4) * 20), id, nullptr, 0, 0);
                            after[id] = before;
                            inStep.push_back(id);
                            made = true;
                            shape << id << ' ';
                        }
                    }
                    // An empty step makes no new one: what follows joins the step before.
                    before.insert(before.end(), inStep.begin(), inStep.end());
                    if (!firstMade)
                        first.insert(first.end(), inStep.begin(), inStep.end());
                    firstMade = firstMade || made;
                }
                return first;
            };
        for (int handler = 1 + pick(3); handler > 0; --handler) {
            const int32_t group = m_Module->BeginApplyGroup();
            shape << "[ ";
            build(1, {});
            m_Module->EndApplyGroup();
            m_Module->TriggerEvent(group);
            shape << "] ";
            for (int frames = pick(5); frames > 0; --frames) {
                m_Clock.Advance(uint32_t(pick(25)));
                m_Scene->UpdateApplies();
            }
        }
        std::map<int32_t, uint32_t> postedAt;
        for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
            postedAt[message.id] = platform::TickCount();
        for (const auto& [id, when] : RunToTheEnd())
            postedAt[id] = when;

        ASSERT_EQ(postedAt.size(), after.size()) << "seed " << seed << ": " << shape.str();
        for (const auto& [id, before] : after)
            for (int32_t earlier : before)
                ASSERT_LE(postedAt[earlier], postedAt[id])
                    << "seed " << seed << ": " << id << " before " << earlier << " in " << shape.str();
        ASSERT_FALSE(m_Scene->IsBusy()) << "seed " << seed << ": " << shape.str();
        ASSERT_EQ(m_Scene->GetCurrentGroup(), 0) << "seed " << seed;
        m_Scene->Clear();
    }
}

}  // namespace
