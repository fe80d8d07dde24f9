// How long the host's frame timer may sleep: not at all while a message waits, something is
// dirty or an Apply is due or about to be accepted; until the next Apply is due when only
// periodic ones run; without end when nothing runs (and after clean-up).
#include "engine/scene/ApplyTypes.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

class CQuietHost final : public IEngineHost
{
public:
    uint32_t TickCount() override { return platform::TickCount(); }
    bool StartTimer(int64_t, uint32_t) override { return true; }
    void StopTimer(int64_t) override {}
    void StopEngineTimers() override {}
    void Invalidate(const EngineHostRect&) override {}
    bool IsMainWindowVisible() override { return true; }
    EngineHostPoint GetPointerPosition() override { return {}; }
    void SetPointerPosition(int32_t, int32_t) override {}
    EngineHostRect GetWindowRect() override { return EngineHostRect{0, 0, 320, 240}; }
    EngineHostPoint GetScreenResolution() override { return EngineHostPoint{1920, 1080}; }
    void PostQuit() override {}
    void AppendChatText(const std::string&) override {}
    void ShowCursor(const CursorHandle&) override {}
};

int CountCalls(CEntity*, ApplyParams& params, CScene&, uint32_t)
{
    ++params[6];
    return 0;
}

class EngineRestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Engine.SetHost(&m_Host);
        m_Engine.ResetSettings();
        m_Engine.Init();
        m_Engine.InitScreen(320, 240);
        CEntity* card = m_Engine.CreateNamedPlane(2, 100, 100, 40, 60, 0xF0F0F0, "");
        ASSERT_NE(card, nullptr);
        card->Show();
        card->Refresh();
        m_Card = card->GetId();
        Settle();
    }
    void TearDown() override
    {
        if (!m_Engine.IsCleanedUp())
            m_Engine.Cleanup();
    }
    void Frame()
    {
        m_Clock.Advance(CEngineSystem::kDefaultFrameInterval);
        m_Engine.RunFrameTimerTick();
    }
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            Frame();
    }
    int32_t AddPeriodic(uint32_t period)
    {
        ApplyParams params;
        InitApplyParams(params, period, 0, {}, 0);
        return m_Engine.Scene().AddApply(m_Card, params, CountCalls, 0, 0, 0, kApplyDefaultLevel);
    }

    platform::FakeClock m_Clock;
    platform::ScopedClock m_Scope{m_Clock};
    CQuietHost m_Host;
    CEngineSystem m_Engine;
    int32_t m_Card = 0;
};

TEST_F(EngineRestTest, EngineRest_NothingRunningMeansNoWork)
{
    EXPECT_EQ(m_Engine.TimeUntilWork(), CEngineSystem::kNoWork);
}

TEST_F(EngineRestTest, EngineRest_QueuedMessagesAndDirtyEntitiesAreWorkNow)
{
    m_Engine.Scene().QueueMessage(97, {});
    EXPECT_EQ(m_Engine.TimeUntilWork(), 0u);
    Frame();
    EXPECT_EQ(m_Engine.TimeUntilWork(), CEngineSystem::kNoWork);

    CEntity* card = m_Engine.GetEntity(m_Card);
    ASSERT_NE(card, nullptr);
    card->MoveBy(5, 0);
    card->Refresh();
    EXPECT_EQ(m_Engine.TimeUntilWork(), 0u);
    Frame();
    EXPECT_EQ(m_Engine.TimeUntilWork(), CEngineSystem::kNoWork);
}

TEST_F(EngineRestTest, EngineRest_PeriodicApplyIsDueAtItsPeriodAndPausedOnesWait)
{
    const int32_t apply = AddPeriodic(100);
    ASSERT_NE(apply, 0);
    // Added but not yet accepted: the next frame takes it.
    EXPECT_EQ(m_Engine.TimeUntilWork(), 0u);
    Frame();
    // Accepted at the frame, its period counts from when it was made.
    const uint32_t first = m_Engine.TimeUntilWork();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, 100u);
    m_Clock.Advance(first);
    EXPECT_EQ(m_Engine.TimeUntilWork(), 0u);
    m_Engine.RunFrameTimerTick();
    ASSERT_NE(m_Engine.Scene().FindActiveApply(apply), nullptr);
    EXPECT_EQ(m_Engine.Scene().FindActiveApply(apply)->params[6], 1);
    EXPECT_EQ(m_Engine.TimeUntilWork(), 100u);
    m_Clock.Advance(60);
    EXPECT_EQ(m_Engine.TimeUntilWork(), 40u);

    // Paused, it waits for the call that resumes it, and its period counts again from there;
    // an Apply every frame is work now.
    m_Engine.Scene().PauseApply(apply, 0);
    EXPECT_EQ(m_Engine.TimeUntilWork(), CEngineSystem::kNoWork);
    m_Engine.Scene().ResumeApply(apply);
    EXPECT_EQ(m_Engine.TimeUntilWork(), 100u);
    AddPeriodic(0);
    Frame();
    EXPECT_EQ(m_Engine.TimeUntilWork(), 0u);
}

TEST_F(EngineRestTest, EngineRest_CleanedUpEngineHasNoWork)
{
    m_Engine.Scene().QueueMessage(97, {});
    m_Engine.Cleanup();
    EXPECT_EQ(m_Engine.TimeUntilWork(), CEngineSystem::kNoWork);
}

}  // namespace
