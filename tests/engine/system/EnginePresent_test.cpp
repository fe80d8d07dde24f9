// What the frame step asks the host to show again: nothing while the table is idle, only the
// redrawn area when something moved (in device pixels when the picture is stretched), and the
// whole view after the device buffer changed.
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"
#include "tests/engine/support/RecordingHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Covers(const EngineHostRect& outer, const EngineHostRect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

class EnginePresentTest : public ::testing::Test
{
protected:
    // Builds a table with one shown card and leaves it painted and idle, with the host's record
    // empty. A failed ASSERT here returns from this helper alone, so the tests that move the card
    // look it up and check it again.
    void Start(int32_t logicalWidth, int32_t logicalHeight, int32_t deviceWidth, int32_t deviceHeight)
    {
        m_Host = std::make_unique<CPaintRecordingHost>(deviceWidth, deviceHeight);
        m_Engine.SetHost(m_Host.get());
        m_Engine.ResetSettings();
        if (logicalWidth != deviceWidth || logicalHeight != deviceHeight)
            m_Engine.SetLogicalSize(logicalWidth, logicalHeight, 1);
        m_Engine.Init();
        m_Engine.InitScreen(deviceWidth, deviceHeight);
        m_Engine.Scene().GetScreen().SetBackgroundColour(0x206020, 0);
        CEntity* card = m_Engine.CreateNamedPlane(2, 100, 100, 40, 60, 0xF0F0F0, "");
        ASSERT_NE(card, nullptr);
        card->Show();
        card->Refresh();
        m_Card = card->GetId();
        // These frames use up the first paint of the screen and the card; the record is cleared
        // after them, so that a test counts nothing but what its own changes ask for.
        Frame();
        Frame();
        m_Host->invalidated.clear();
    }
    void TearDown() override { m_Engine.Cleanup(); }

    void Frame()
    {
        m_Clock.Advance(CEngineSystem::kDefaultFrameInterval);
        m_Engine.RunFrameTimerTick();
    }

    platform::FakeClock m_Clock;
    // Members are destroyed in reverse order, so the engine goes while the fake clock is still in
    // place.
    platform::ScopedClock m_Scope{m_Clock};
    CEngineSystem m_Engine;
    std::unique_ptr<CPaintRecordingHost> m_Host;
    int32_t m_Card = 0;
};

TEST_F(EnginePresentTest, IdleFramesAskForNoPaint)
{
    Start(800, 600, 800, 600);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_TRUE(m_Host->invalidated.empty());
}

TEST_F(EnginePresentTest, AMovedCardAsksForItsOldAndNewPlaceOnly)
{
    Start(800, 600, 800, 600);
    CEntity* card = m_Engine.GetEntity(m_Card);
    ASSERT_NE(card, nullptr);
    card->MoveBy(10, 5);
    card->Refresh();
    Frame();
    ASSERT_EQ(m_Host->invalidated.size(), 1u);
    // One rectangle has to hold both places: x 80 to 120 joined with 90 to 130, y 70 to 130 joined
    // with 75 to 135.
    const EngineHostRect area = m_Host->invalidated[0];
    // The plane is centred on its position: 40 x 60 around (100, 100), then (110, 105).
    EXPECT_TRUE(Covers(area, EngineHostRect{80, 70, 130, 135}));
    // The joined places are 50 x 65 = 3250 pixels. The bound of 24000 leaves room for a margin but
    // not for the whole view of 480000.
    EXPECT_LT(area.Width() * area.Height(), 800 * 600 / 20);
    Frame();
    EXPECT_EQ(m_Host->invalidated.size(), 1u);
}

TEST_F(EnginePresentTest, StretchedPictureAsksForTheScaledArea)
{
    Start(400, 300, 800, 600);
    CEntity* card = m_Engine.GetEntity(m_Card);
    ASSERT_NE(card, nullptr);
    card->MoveBy(4, 0);
    card->Refresh();
    Frame();
    ASSERT_EQ(m_Host->invalidated.size(), 1u);
    const EngineHostRect area = m_Host->invalidated[0];
    // The card spans x 80 to 120, then 84 to 124, and y 70 to 130. Joined and doubled for the
    // device, that is 160 to 248 by 140 to 260.
    EXPECT_TRUE(Covers(area, EngineHostRect{160, 140, 248, 260}));
    EXPECT_LT(area.Width() * area.Height(), 800 * 600 / 4);
}

TEST_F(EnginePresentTest, ANewDeviceSizeIsShownWhole)
{
    Start(400, 300, 800, 600);
    m_Engine.OnDeviceResize(1000, 700);
    Frame();
    ASSERT_FALSE(m_Host->invalidated.empty());
    // The last request is the one checked, since the resize itself may have asked for a paint
    // before the frame did.
    EXPECT_TRUE(Covers(m_Host->invalidated.back(), EngineHostRect{0, 0, 1000, 700}));
}

}  // namespace
