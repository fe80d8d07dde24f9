// The turn clock runs out at the player's turn and the table plays for him (tools/tableserver/
// scenarios/clock-then-click.txt); the player then clicks the card the table has just played,
// as one who was about to play it does. The clicks send nothing, and the player's own step (his
// hand on the mouse, clicking until the card shows playable) ends within its bound, so that a
// round that does not go as the test expects fails in time instead of holding the test.
#include "support/ScenarioRoundFixture.h"

#include "game/CardGameAppQt.h"
#include "game/SeatControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace card_program_test;

class ClockThenClickTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    // The clock's automatic play draws 0: it plays the first card of the hand's first column.
    void FixRandomChoices(CCardTable& table)
    {
        table.SetRandom([] { return 0; });
        for (int seat = 0; seat < 4; ++seat)
            if (CSeatControl* control = table.GetSeat(seat))
                control->SetRandomSource([] { return 0u; });
    }

    bool BannerShown(CCardTable& table)
    {
        CEntity* banner = table.GetEntityOf(table.m_AutoPlayBanner);
        return banner && banner->IsVisible();
    }

    // A left click on the table's middle, where no button is.
    void ClickTable()
    {
        QWidget* pane = Pane();
        const QPoint middle(pane->width() / 2, pane->height() / 3);
        SendMouse(QEvent::MouseMove, middle, Qt::NoButton);
        SendMouse(QEvent::MouseButtonPress, middle, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, middle, Qt::LeftButton);
        PumpEvents(1);
    }
};

TEST_F(ClockThenClickTest, ClockThenClick_DrawnCardPlayedByTheClockThenClickedSendsNothingAndTheStepEndsInItsBound)
{
    CCardTable* table = EnterScenario("yorv", "clock-then-click");
    ASSERT_NE(table, nullptr) << session.Transcript();
    FixRandomChoices(*table);
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();

    // The clock runs out: automatic play goes on and plays; a click on the table ends it.
    ASSERT_TRUE(Reached("await play card=6")) << Where();
    EXPECT_TRUE(BannerShown(*table));
    ASSERT_TRUE(ClickUntil([&] { ClickTable(); }, "await relay")) << Where();
    EXPECT_FALSE(BannerShown(*table));

    // The drawn card: the player lets the clock run out and the table plays it.
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(Reached("await play card=69")) << Where();
    EXPECT_TRUE(BannerShown(*table));
    CCardControl* drawn = CardOf(table->GetMyChair(), 69);
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(drawn->IsInHand());

    // Now the player clicks to play it: it never shows in his hand again, and the clicking ends
    // with its step's bound (well before the round's end, which comes after 8 quiet seconds),
    // not once per click.
    runBound = std::chrono::seconds(3);
    const auto clicked = std::chrono::steady_clock::now();
    EXPECT_FALSE(PlayByClick(69, "send end")) << Where();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_GE(took, 3000 - 50);
    EXPECT_LE(took, 3000 + 1500);
    runBound = std::chrono::seconds(30);

    // The clicks on the table's card end automatic play and send nothing else (the server's
    // quiet step); the round ends in a draw.
    ClickTable();
    EXPECT_TRUE(RunUntil([&] { return !BannerShown(*table); }));
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    EXPECT_EQ(CountInState(table->GetMyChair(), kCardInHand), 11);
}

}  // namespace
