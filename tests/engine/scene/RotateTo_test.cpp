// The rotate-to action: the accelerating turn and where it lands, its early stops, and the
// starter run through the scheduler.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/RotateToAction.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"
#include "tests/engine/support/SceneModuleTest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Fixture for driving the rotate-to action two ways: by calling ActRotateTo directly, one turn
// step per call without the clock, or by starting it with StartRotateTo and letting the scene's
// UpdateApplies run it as m_Clock advances.
class RotateToTest : public CSceneModuleTest
{
protected:
    CEntity* MakeEntity(double angle)
    {
        CEntity* entity = m_Scene->CreateEntity(0, "", 50, 50, 10, 10, angle, 1, true, 1.0);
        entity->AttachToScreen(m_Scene->GetScreen(), 1);
        return entity;
    }
    // Builds the parameter block a direct ActRotateTo call reads. Each double takes two
    // consecutive slots, so the three offsets must lie at least two apart.
    static ApplyParams Params(double step, double acceleration, double target)
    {
        ApplyParams params;
        InitApplyParams(params, 10, 0, nullptr, 0);
        StoreApplyDouble(params, kRotateStep, step);
        StoreApplyDouble(params, kRotateAcceleration, acceleration);
        StoreApplyDouble(params, kRotateTarget, target);
        return params;
    }
    // The angle after every call up to and including the finishing one.
    std::vector<double> Run(CEntity* entity, ApplyParams& params, int limit = 100)
    {
        // The same params go into every call because the accelerated step carries over in them. An
        // action that never finishes leaves limit entries, so a comparison fails instead of the
        // test hanging.
        std::vector<double> angles;
        for (int i = 0; i < limit; ++i) {
            const int finished = ActRotateTo(entity, params, *m_Scene, 0);
            angles.push_back(entity->GetAngle());
            if (finished)
                break;
        }
        return angles;
    }
    std::vector<int32_t> TakeMessages()
    {
        std::vector<int32_t> ids;
        // An id of 0 marks the empty queue, so it ends the drain.
        for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
            ids.push_back(message.id);
        return ids;
    }

};

TEST_F(RotateToTest, ApplyDouble_KeepsEveryBitInTwoWords)
{
    ApplyParams params;
    for (double value : {0.0, -0.0, 5.0, -1.25, 360.0, 1e-300, -1e300}) {
        StoreApplyDouble(params, kRotateTarget, value);
        // Compares bit patterns because == treats 0.0 and -0.0 as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(LoadApplyDouble(params, kRotateTarget)), std::bit_cast<uint64_t>(value));
    }
    // Low word first.
    StoreApplyDouble(params, kRotateStep, 1.0);
    // 1.0 is 0x3FF0000000000000 as a double, so its low word is 0 and its high word 0x3FF00000.
    EXPECT_EQ(params[kRotateStep], 0);
    EXPECT_EQ(uint32_t(params[kRotateStep + 1]), 0x3FF00000u);
}

TEST_F(RotateToTest, WinSpinAcceleratesAndEndsExactlyOnTheTarget)
{
    CEntity* entity = MakeEntity(0.0);
    ApplyParams params = Params(5.0, 1.0, 360.0);
    const std::vector<double> angles = Run(entity, params);
    std::vector<double> expected;
    double angle = 0.0;
    // The first call turns by the unaccelerated step, and the step grows only afterwards: 5, then
    // 5 + 6 = 11, then 11 + 7 = 18. The step that would reach or pass the target is left out here,
    // and the target itself is appended instead.
    for (double step = 5.0; angle + step < 360.0; step += 1.0)
        expected.push_back(angle += step);
    expected.push_back(360.0);
    EXPECT_EQ(angles, expected);
    // Stops the test before the indexing below can read past the end of a short result.
    ASSERT_GE(angles.size(), 3u);
    EXPECT_EQ(angles[0], 5.0);
    EXPECT_EQ(angles[1], 11.0);
    EXPECT_EQ(angles[2], 18.0);
    EXPECT_EQ(angles.size(), 23u);  // 341 after 22 calls; the 27-degree step would pass 360
}

TEST_F(RotateToTest, EndsAtOnceWhenAlreadyPastTheTargetInItsDirection)
{
    struct Case
    {
        double angle, step, acceleration, target;
    };
    const Case cases[] = {
        {400.0, 5.0, 1.0, 360.0},   // past it turning up
        {400.0, 5.0, 0.0, 360.0},   // no acceleration: the step's direction
        {-30.0, -5.0, -1.0, 0.0},   // past it turning down
    };
    // Being past the target finishes on the first call without snapping back: the angle stays at
    // 400, not 360, and the stored step is not accelerated.
    for (const Case& test : cases) {
        CEntity* entity = MakeEntity(test.angle);
        ApplyParams params = Params(test.step, test.acceleration, test.target);
        EXPECT_EQ(ActRotateTo(entity, params, *m_Scene, 0), 1) << test.angle;
        EXPECT_EQ(entity->GetAngle(), test.angle);
        EXPECT_EQ(LoadApplyDouble(params, kRotateStep), test.step);
    }
}

TEST_F(RotateToTest, TurnsDownToATargetBelow)
{
    CEntity* entity = MakeEntity(30.0);
    ApplyParams params = Params(-10.0, 0.0, 0.0);
    // The third step lands exactly on 0 and finishes in that same call; otherwise a further entry
    // would follow.
    EXPECT_EQ(Run(entity, params), (std::vector<double>{20.0, 10.0, 0.0}));
}

TEST_F(RotateToTest, NegativeAccelerationTurnsAwayFirstAndBackLater)
{
    // Acceleration, not the initial step, decides the direction. Judged by the step of +10, an
    // angle of 0 would already be past -20 and the turn would end at once. The steps run 10, 6, 2,
    // -2, -6, -10, -14; the next, -18, would take -14 to -32, so the angle is set to -20.
    CEntity* entity = MakeEntity(0.0);
    ApplyParams params = Params(10.0, -4.0, -20.0);
    EXPECT_EQ(Run(entity, params), (std::vector<double>{10.0, 16.0, 18.0, 16.0, 10.0, 0.0, -14.0, -20.0}));
}

TEST_F(RotateToTest, NullEntityEndsTheApply)
{
    ApplyParams params = Params(5.0, 1.0, 360.0);
    // A result of 1 means finished, so a turn without an entity is not called again.
    EXPECT_EQ(ActRotateTo(nullptr, params, *m_Scene, 0), 1);
}

TEST_F(RotateToTest, StartRunsThroughTheSchedulerAndSendsItsMessageAtTheEnd)
{
    CEntity* entity = MakeEntity(0.0);
    const int32_t id = StartRotateTo(*m_Module, entity, 5.0, 1.0, 360.0, 0, 0, 91, nullptr, 0);
    ASSERT_NE(id, 0);
    // One update with the clock unmoved makes the new apply findable as active. Its record is
    // checked here, before the loop runs the turn to its end.
    m_Scene->UpdateApplies();
    const ApplyRecord* record = m_Scene->FindActiveApply(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->params.Period(), 10u);  // the frame interval
    EXPECT_EQ(record->level, kApplyDefaultLevel);
    EXPECT_EQ(record->flags & kApplyDestroyEntity, 0u);
    EXPECT_EQ(LoadApplyDouble(record->params, kRotateTarget), 360.0);
    std::vector<int32_t> messages;
    // The turn needs 23 steps, so 40 frames leave room while still bounding a turn that never
    // ends. Messages are collected on every frame, so a message sent early or twice would also
    // show up in the final comparison.
    for (int frame = 0; frame < 40 && m_Scene->IsBusy(); ++frame) {
        m_Clock.Advance(10);
        m_Scene->UpdateApplies();
        for (int32_t message : TakeMessages())
            messages.push_back(message);
    }
    EXPECT_FALSE(m_Scene->IsBusy());
    EXPECT_EQ(entity->GetAngle(), 360.0);
    EXPECT_EQ(messages, std::vector<int32_t>{91});
}

TEST_F(RotateToTest, StartWithAWaitKeyQueuesBehindItsChain)
{
    CEntity* entity = MakeEntity(0.0);
    // The key has to come from the module; both starts pass the same one and so share a chain.
    const uint32_t key = uint32_t(m_Module->NextEventId());
    // Each turn needs a single step of 90: the first goes from 0 to 90, the second from 90 to 180.
    const int32_t first = StartRotateTo(*m_Module, entity, 90.0, 0.0, 90.0, key, 10, 0, nullptr, 0);
    const int32_t second = StartRotateTo(*m_Module, entity, 90.0, 0.0, 180.0, key, 10, 0, nullptr, 0);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    for (int frame = 0; frame < 10 && m_Scene->IsBusy(); ++frame) {
        m_Clock.Advance(10);
        m_Scene->UpdateApplies();
    }
    EXPECT_EQ(entity->GetAngle(), 180.0);
    // A wait key the scene never handed out is refused.
    EXPECT_EQ(StartRotateTo(*m_Module, entity, 1.0, 0.0, 5.0, 0x7FFFFFF0u, 0, 0, nullptr, 0), 0);
}

TEST_F(RotateToTest, StartRefusesANullEntity)
{
    // A refused start returns 0 in place of an apply id and leaves nothing scheduled, so the scene
    // does not become busy.
    EXPECT_EQ(StartRotateTo(*m_Module, nullptr, 5.0, 1.0, 360.0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_FALSE(m_Scene->IsBusy());
}

}  // namespace
