// The stock actions: each callback's steps, and the starters run through the scheduler.
#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/scene/StockActions.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"
#include "tests/engine/support/ConstantRandom.h"
#include "tests/engine/support/SceneModuleTest.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Checks the stock action callbacks in two ways. Some tests call an Act function directly with
// hand-filled parameters, where 0 means call again and 1 means finished, so each step can be
// compared without any timing. Others queue an Apply through a starter on m_Module and let Frame
// move the fake clock and run the scheduler, then read the entity and the scene's message queue.
// The expected times are absolute ticks: the clock stands at 5000 when a test begins. Animated
// images and particle emitters are run until their completion message arrives, and the changes on
// the way are recorded with their times.
class ActionTest : public CSceneModuleTest
{
protected:
    // Attached to the screen because the starters' Applies are refused for an entity that is off
    // it. The last argument of CreateEntity is the alpha, so a fade begins at 1.0.
    CEntity* MakeEntity(int32_t x, int32_t y, int32_t width = 10, int32_t height = 10)
    {
        CEntity* entity = m_Scene->CreateEntity(0, "", x, y, width, height, 0.0, 1, true, 1.0);
        entity->AttachToScreen(m_Scene->GetScreen(), 1);
        return entity;
    }
    // A period of 10 ms with no message, data or target. Tests that call a callback directly then
    // set just the words that action reads.
    ApplyParams Params()
    {
        ApplyParams params;
        InitApplyParams(params, 10, 0, nullptr, 0);
        return params;
    }
    // The clock moves before the update, so an Apply with a period of 10 comes due in the very
    // frame that brings its tenth millisecond.
    void Frame(uint32_t ms = 10)
    {
        m_Clock.Advance(ms);
        m_Scene->UpdateApplies();
    }
    std::vector<int32_t> TakeMessages()
    {
        std::vector<int32_t> ids;
        // An id of 0 is how PopMessage reports an empty queue, which is why completion message 0
        // is used in these tests for no message.
        for (SceneMessage message = m_Scene->PopMessage(); message.id != 0; message = m_Scene->PopMessage())
            ids.push_back(message.id);
        return ids;
    }
    // The frames an animated image changed to, with the time of each change, and when the
    // first message was posted, over frames of step ms until then.
    struct FrameRun
    {
        std::vector<std::pair<uint32_t, int32_t>> frames;
        // 0 stands for not ended yet. This works because the ticks in these tests start at 5000
        // and never reach 0.
        uint32_t endedAt = 0;
    };
    FrameRun RunUntilItsMessage(const CEntity& image, uint32_t step, int maxFrames)
    {
        FrameRun run;
        // Starting from the frame already on show keeps it out of the list, so the first entry is
        // a real change.
        int32_t shown = CImageEntity::GetFrame(image);
        for (int i = 0; i < maxFrames && run.endedAt == 0; ++i) {
            Frame(step);
            // Looked at before the messages, so a change made by the very call that ends the
            // animation is still recorded. The time limit test relies on this: its change to frame
            // 2 and its end are both at 5540.
            if (CImageEntity::GetFrame(image) != shown) {
                shown = CImageEntity::GetFrame(image);
                run.frames.emplace_back(platform::TickCount(), shown);
            }
            if (!TakeMessages().empty())
                run.endedAt = platform::TickCount();
        }
        return run;
    }
    // An image entity on the screen showing a picture of three frames with the given delays.
    CEntity* MakeAnimatedImage(const char* name, std::vector<int32_t> delays)
    {
        // The resource manager is a single instance shared by the tests, and each test that
        // registers a picture here gives it its own name.
        const int32_t picture = RegisterTestPicture(CResourceManager::Instance(), name, 4, 4, 3,
                                                    [](int32_t, int32_t) { return 0xFF102030u; }, std::move(delays));
        CEntity* image = m_Scene->CreateEntity(CImageEntity::kTypeCode, "", 20, 20, 4, 4, 0.0, 1, true, 1.0);
        CImageEntity::SetImage(*image, picture, 0, 0, 4, 4, 0xFF00FF);
        image->AttachToScreen(m_Scene->GetScreen(), 1);
        return image;
    }

};

TEST_F(ActionTest, MoveTo_JumpsWhenTheDistanceIsNotAboveTheSpeed)
{
    CEntity* entity = MakeEntity(0, 0);
    ApplyParams params = Params();
    params[kMoveTargetX] = 3;
    params[kMoveTargetY] = 4;
    // Speeds are in hundredths of a pixel per call, so 500 is 5 pixels. The distance from (0,0) to
    // (3,4) is also exactly 5, the boundary case that must jump rather than step.
    params[kMoveSpeed] = 500;
    EXPECT_EQ(ActMoveTo(entity, params, *m_Scene, 0), 0);
    EXPECT_EQ(std::make_pair(entity->GetX(), entity->GetY()), std::make_pair(3, 4));
    // Arriving and finishing are separate calls: the call that lands returns 0, and the next one,
    // finding nothing left to do, returns 1.
    EXPECT_EQ(ActMoveTo(entity, params, *m_Scene, 0), 1);
}

TEST_F(ActionTest, MoveTo_StepsAlongALineAndLandsOnTheTarget)
{
    struct Case
    {
        int32_t fromX, fromY, toX, toY, speed;
        std::vector<std::pair<int32_t, int32_t>> path;
    };
    // In the first row 90 + 30 would overshoot 100, so the last step is cut short to land exactly.
    // The second and third rows check that negative directions are cut the same way.
    const Case cases[] = {
        {0, 0, 100, 0, 30, {{30, 0}, {60, 0}, {90, 0}, {100, 0}}},
        {100, 0, 0, 0, 30, {{70, 0}, {40, 0}, {10, 0}, {0, 0}}},
        {0, 0, 0, -50, 20, {{0, -20}, {0, -40}, {0, -50}}},
        // Diagonal: 10 x 30/50 = 6 across, 10 x 40/50 = 8 down per call at first.
        {0, 0, 30, 40, 10, {{6, 8}, {12, 16}, {18, 24}, {24, 32}, {30, 40}}},
    };
    for (const Case& test : cases) {
        CEntity* entity = MakeEntity(test.fromX, test.fromY);
        ApplyParams params = Params();
        params[kMoveTargetX] = test.toX;
        params[kMoveTargetY] = test.toY;
        // The table holds whole pixels, the parameter hundredths of one.
        params[kMoveSpeed] = test.speed * 100;
        for (const auto& [x, y] : test.path) {
            EXPECT_EQ(ActMoveTo(entity, params, *m_Scene, 0), 0);
            EXPECT_EQ(std::make_pair(entity->GetX(), entity->GetY()), std::make_pair(x, y))
                << test.fromX << "," << test.fromY << " -> " << test.toX << "," << test.toY;
        }
        EXPECT_EQ(ActMoveTo(entity, params, *m_Scene, 0), 1);
    }
}

TEST_F(ActionTest, MoveTo_SpeedChangesEachCallUpToItsLimit)
{
    CEntity* entity = MakeEntity(0, 0);
    ApplyParams params = Params();
    params[kMoveTargetX] = 1000;
    params[kMoveTargetY] = 0;
    params[kMoveSpeed] = 1000;
    params[kMoveSpeedChange] = 500;
    params[kMoveSpeedLimit] = 2000;
    std::vector<int32_t> xs;
    for (int i = 0; i < 4; ++i) {
        ActMoveTo(entity, params, *m_Scene, 0);
        xs.push_back(entity->GetX());
    }
    // The speed is raised after the move it was used for: steps of 10, 15 and 20 pixels, then 20
    // again because 25 would pass the limit of 2000.
    EXPECT_EQ(xs, (std::vector<int32_t>{10, 25, 45, 65}));
    params[kMoveSpeedChange] = 0;
    params[kMoveSpeedGrowth] = 500;  // +50 % per call
    // A limit of 0 means no limit. The four calls left the speed at 2000, and half as much again
    // gives 3000, which the old limit would have held back.
    params[kMoveSpeedLimit] = 0;
    ActMoveTo(entity, params, *m_Scene, 0);
    EXPECT_EQ(params[kMoveSpeed], 3000);
}

TEST_F(ActionTest, Fade_ReachesItsTargetAndEndsOnTheNextCall)
{
    CEntity* entity = MakeEntity(0, 0);
    ApplyParams params = Params();
    params[kFadeStep] = -3;
    params[kFadeTarget] = 0;
    int calls = 0;
    // From alpha 1.0, 33 calls of -0.03 reach 0.01, the 34th stops at 0 instead of going below it,
    // and the 35th returns 1 and is not counted. The bound of 100 keeps a fade that never ends
    // from hanging the test.
    while (ActFade(entity, params, *m_Scene, 0) == 0 && calls < 100)
        ++calls;
    EXPECT_EQ(calls, 34);
    EXPECT_EQ(entity->GetAlpha(), 0.0);

    entity->SetAlpha(0.4);
    // With a step of 0 the target could never be reached, so the fade ends on its first call and
    // leaves the alpha alone instead of jumping to the target.
    params[kFadeStep] = 0;
    params[kFadeTarget] = 100;
    EXPECT_EQ(ActFade(entity, params, *m_Scene, 0), 1);
    EXPECT_EQ(entity->GetAlpha(), 0.4);
}

TEST_F(ActionTest, StartFade_StoresHundredthsTruncatedTowardZero)
{
    CEntity* entity = MakeEntity(0, 0);
    const int32_t id = m_Module->StartFade(entity, -0.03, 0.295, 0, 0, 0, nullptr, false, 0);
    // This update turns the queued request into an active record, which FindActiveApply needs. The
    // clock has not moved, so the fade itself is not due yet.
    m_Scene->UpdateApplies();
    const ApplyRecord* record = m_Scene->FindActiveApply(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->params[kFadeStep], -3);
    // 0.295 is 29.5 hundredths and is stored as 29, not rounded up to 30.
    EXPECT_EQ(record->params[kFadeTarget], 29);
    EXPECT_EQ(record->params.Period(), 10u);  // the frame interval
    EXPECT_EQ(record->level, kApplyDefaultLevel);
}

TEST_F(ActionTest, ResizeTo_StopsEachSideAtItsTarget)
{
    CEntity* entity = MakeEntity(0, 0, 10, 40);
    ApplyParams params = Params();
    params[kResizeTargetWidth] = 25;
    params[kResizeTargetHeight] = 30;
    params[kResizeWidthStep] = 10;
    params[kResizeHeightStep] = -4;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    while (ActResizeTo(entity, params, *m_Scene, 0) == 0 && sizes.size() < 10)
        sizes.emplace_back(entity->GetWidth(), entity->GetHeight());
    // The second call would take the width to 30 and the third the height to 28; both are held at
    // their targets of 25 and 30. The side that arrives first waits there for the other.
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{20, 36}, {25, 32}, {25, 30}}));

    // A step of 0 on a side above its target never gets there.
    params[kResizeTargetWidth] = 5;
    params[kResizeWidthStep] = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ActResizeTo(entity, params, *m_Scene, 0), 0);
    EXPECT_EQ(entity->GetWidth(), 25);
}

TEST_F(ActionTest, ShowHide_ChangesVisibilityOnce)
{
    CEntity* entity = MakeEntity(0, 0);
    m_Module->StartShowHide(entity, false, 0, 0, 77, nullptr, false);
    // A single frame is enough: unlike a move or fade, this callback finishes on the call that
    // does the work, so the message is already in the queue.
    Frame();
    EXPECT_FALSE(entity->IsVisible());
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{77});
    m_Module->StartShowHide(entity, true, 0, 0, 0, nullptr, false);
    Frame();
    EXPECT_TRUE(entity->IsVisible());
    EXPECT_FALSE(m_Scene->IsBusy());
}

TEST_F(ActionTest, PostDelayed_PostsAtTheFirstCallAtLeastTheDurationAfterItsFirstDueCall)
{
    m_Module->PostDelayed(1000, 55, nullptr, 0, 0);
    uint32_t postedAt = 0;
    // 120 frames are 1200 ms, enough to pass the expected 1010 and still stop if nothing is ever
    // posted.
    for (int i = 0; i < 120 && postedAt == 0; ++i) {
        Frame(10);
        if (!TakeMessages().empty())
            postedAt = platform::TickCount();
    }
    // First due call at +10, posted 1000 ms after it.
    EXPECT_EQ(postedAt, 5000u + 10 + 1000);
}

TEST_F(ActionTest, PostAfterPeriod_PostsOncePeriodHasPassed)
{
    // Here the delay is the Apply's own period, so no first call is needed to start a wait. 35 ms
    // are over at 5035, seen by the frame at 5040; the two frames left would show a second post.
    m_Module->PostAfterPeriod(35, 56, nullptr, 0, 0);
    std::vector<uint32_t> at;
    for (int i = 0; i < 6; ++i) {
        Frame(10);
        if (!TakeMessages().empty())
            at.push_back(platform::TickCount());
    }
    EXPECT_EQ(at, std::vector<uint32_t>{5040});
}

TEST_F(ActionTest, DestroyEntityLater_SendsItsMessageThenDestroysOneIntervalLater)
{
    CEntity* entity = MakeEntity(0, 0);
    // Kept because the entity pointer must not be used once the entity has been destroyed.
    const int32_t entityId = entity->GetId();
    EXPECT_NE(m_Module->DestroyEntityLater(entity, 0, 0, 66, nullptr), 0);
    EXPECT_EQ(m_Module->DestroyEntityLater(nullptr, 0, 0, 66, nullptr), 0);
    // Half an interval: the request is accepted but not yet due, so the entity must still be
    // there.
    Frame(5);
    EXPECT_NE(m_Scene->GetEntity(entityId), nullptr);
    Frame(5);
    EXPECT_EQ(m_Scene->GetEntity(entityId), nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{66});
}

TEST_F(ActionTest, StartFrameAnimation_RefusesAnUnknownModeOrAnEntityThatIsNoImage)
{
    CEntity* image = m_Scene->CreateEntity(1, "", 0, 0, 4, 4, 0.0, 1, true, 1.0);
    CImageEntity::SetImage(*image, 0, 0, 0, 4, 4, 0xFF00FF);
    image->AttachToScreen(m_Scene->GetScreen(), 1);
    // Modes 4 and -1 lie just outside the accepted range. A refused start returns 0 and must queue
    // nothing, which the pending count below confirms.
    EXPECT_EQ(m_Module->StartFrameAnimation(image, 4, 0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(m_Module->StartFrameAnimation(image, -1, 0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(m_Module->StartFrameAnimation(MakeEntity(0, 0), 0, 0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(m_Scene->GetPendingApplyCount(), 0);
    // An image without a picture ends its loop at once.
    EXPECT_NE(m_Module->StartFrameAnimation(image, 0, -1, 0, 0, 67, nullptr, 0), 0);
    Frame(100);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{67});
}

TEST_F(ActionTest, FrameLoop_EndsAfterItsRoundsOnTheLastFrame)
{
    // Frames of 100, 200 and 300 ms; two rounds.
    CEntity* image = MakeAnimatedImage("frames_rounds", {100, 200, 300});
    ASSERT_NE(m_Module->StartFrameAnimation(image, 0, 2, 0, 0, 81, nullptr, 0), 0);
    const FrameRun run = RunUntilItsMessage(*image, 10, 200);
    // The first call (at the first frame delay) starts the clock; each later call shows the
    // frame of the time passed. The second time the last frame is found showing ends the loop.
    EXPECT_EQ(run.frames, (std::vector<std::pair<uint32_t, int32_t>>{
                              {5200, 1}, {5400, 2}, {5700, 0}, {5800, 1}, {6000, 2}}));
    // The clock started at 5100, and two rounds of 100 + 200 + 300 ms are 1200 ms. The loop stops
    // on frame 2 instead of turning over to frame 0.
    EXPECT_EQ(run.endedAt, 6300u);
    EXPECT_EQ(CImageEntity::GetFrame(*image), 2);
    EXPECT_FALSE(m_Scene->IsBusy());
}

TEST_F(ActionTest, FrameLoop_TimeLimitEndsItOnTheLastFrameWhenFramesAreSkipped)
{
    // Frames of 100, 100 and 10 ms, one round: a time limit of 210 ms. Drawn every 90 ms, the
    // short last frame is never found showing.
    CEntity* image = MakeAnimatedImage("frames_limit", {100, 100, 10});
    ASSERT_NE(m_Module->StartFrameAnimation(image, 0, 1, 0, 0, 82, nullptr, 0), 0);
    const FrameRun run = RunUntilItsMessage(*image, 90, 50);
    // Frames come at 5090, 5180 and so on. The first call is at 5180 and starts the clock; at
    // 5360, 180 ms have passed, which is frame 1. The next call, at 5540, finds 360 ms, past the
    // 210 ms limit, so the last frame is set and the loop ends in the same call.
    EXPECT_EQ(run.frames, (std::vector<std::pair<uint32_t, int32_t>>{{5360, 1}, {5540, 2}}));
    EXPECT_EQ(run.endedAt, 5540u);
    EXPECT_FALSE(m_Scene->IsBusy());
}

TEST_F(ActionTest, Particles_RunUntilTheLastParticleHasDiedThenStopTheEmitter)
{
    // Every random value is 2: each particle of the game's pair lives 2 % 3 + 1 = 3 steps.
    CConstantRandom random(2);
    platform::ScopedRandomSource scoped(random);
    PictureFrame glow;
    glow.pictureId = RegisterTestPicture(CResourceManager::Instance(), "particles_finish", 4, 4, 1,
                                         [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    glow.width = 4;
    glow.height = 4;
    CEntity* emitter = m_Module->CreateParticleEntity(1, 100, 80, glow, NewRandomParticle, StepParticle, "");
    ASSERT_NE(emitter, nullptr);
    auto params = std::make_unique<CRandomParticleParams>();
    params->life = 3;
    // Three particles in all, one for every 50 ms. The emitter takes over the parameter object, so
    // params is empty afterwards.
    CParticleEntity::SetEmission(*emitter, 3, 50, std::move(params));
    // Frames are drawn as in the program: the emitter starts counting at the last one drawn.
    std::vector<uint8_t> pixels(320 * 240 * 4);
    // The target holds a bare pointer into pixels, so the vector has to outlive every Draw below.
    const ScreenTarget target{pixels.data(), 320, 240, 4, 0};
    auto drawnFrame = [&] {
        Frame(10);
        m_Scene->Draw(target);
    };
    // Drawn at 5010 before the start, which gives the emitter its starting time. At 5060 exactly
    // 50 ms have passed, which is not yet enough, so the first particle appears at 5070.
    drawnFrame();
    ASSERT_NE(m_Module->StartParticles(emitter, 0, 83, nullptr, 0), 0);

    std::vector<std::pair<uint32_t, int32_t>> liveCounts;  // each change
    int32_t live = 0;
    uint32_t endedAt = 0;
    for (int i = 0; i < 100 && endedAt == 0; ++i) {
        drawnFrame();
        if (CParticleEntity::GetLiveCount(*emitter) != live) {
            live = CParticleEntity::GetLiveCount(*emitter);
            liveCounts.emplace_back(platform::TickCount(), live);
        }
        if (!TakeMessages().empty())
            endedAt = platform::TickCount();
    }
    // One particle for every 50 ms passed (counted once more than 50 ms have gone), each living
    // three steps; the call after the last one died ends the Apply.
    EXPECT_EQ(liveCounts, (std::vector<std::pair<uint32_t, int32_t>>{
                              {5070, 1}, {5090, 0}, {5130, 1}, {5150, 0}, {5190, 1}, {5210, 0}}));
    EXPECT_EQ(endedAt, 5220u);
    const CParticleRecord* record = CParticleEntity::Record(*emitter);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->running);
    EXPECT_FALSE(record->finished);  // ready to run again
    EXPECT_FALSE(m_Scene->IsBusy());
    // Finishing stops the emitter but does not remove its entity.
    EXPECT_NE(m_Scene->GetEntity(emitter->GetId()), nullptr);
}

TEST_F(ActionTest, Wait_IsTimedFromItsFirstCallAcrossTheClockWrap)
{
    ApplyParams params = Params();
    params[kWaitDuration] = 100;
    // The first call stores its time as the start. 0x23 is 0x40 + 0x23 = 99 ms later and still
    // waits; 0x24 makes it 100. The unsigned difference is right although the clock has passed 0
    // in between.
    EXPECT_EQ(ActWait(nullptr, params, *m_Scene, 0xFFFFFFC0u), 0);
    EXPECT_EQ(ActWait(nullptr, params, *m_Scene, 0x00000023u), 0);
    EXPECT_EQ(ActWait(nullptr, params, *m_Scene, 0x00000024u), 1);
}

TEST_F(ActionTest, CallbacksWithoutTheirEntity_EndAtOnce)
{
    ApplyParams params = Params();
    // Returning 1 lets the scheduler drop the Apply; returning 0 would have it call again forever
    // with nothing to act on.
    EXPECT_EQ(ActMoveTo(nullptr, params, *m_Scene, 0), 1);
    EXPECT_EQ(ActFade(nullptr, params, *m_Scene, 0), 1);
    EXPECT_EQ(ActResizeTo(nullptr, params, *m_Scene, 0), 1);
    EXPECT_EQ(ActShowHide(nullptr, params, *m_Scene, 0), 1);
    EXPECT_EQ(ActFrames(nullptr, params, *m_Scene, 0), 1);
    EXPECT_EQ(ActParticles(nullptr, params, *m_Scene, 0), 1);
    // A plain entity is no emitter.
    EXPECT_EQ(ActParticles(MakeEntity(0, 0), params, *m_Scene, 0), 1);
}

}  // namespace
