// The turn clock runs out at the player's turn and the table plays for him (tools/tableserver/
// scenarios/clock-then-click.txt, zemb-clock-then-click.txt); the player then clicks the card
// the table has just played, as one who was about to play it does. The clicks send nothing,
// and the player's own step (his hand on the mouse, clicking until the card shows playable in
// his hand) ends within its bound, so that a round that does not go as the test expects fails
// in time instead of holding the test.
#include "support/ScenarioRoundFixture.h"

#include "game/CardGameAppQt.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardGameApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace card_program_test;

template <class TCardApp>
class ClockThenClickTest : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::Reached;
    using Base::RunUntil;
    using Base::Where;
    using Base::BannerShown;
    using Base::ClickTable;
    using Base::FixRandomChoices;

    // The server has the clock's play of the card (automatic play on); the player now clicks to
    // play it: it never shows in his hand again, and his clicking ends with its step's bound
    // (well before the round's end, which comes after 8 quiet seconds), not once per click.
    // Then his clicks on the card on the table end automatic play and send nothing else (the
    // server's quiet step), and the round ends in a draw.
    void ExpectClickingThePlayedCardSendsNothing(CCardTable& table, int32_t cardId)
    {
        ASSERT_TRUE(Reached("await play card=" + std::to_string(cardId))) << Where();
        EXPECT_TRUE(BannerShown(table));
        CCardControl* played = Base::CardOf(table.GetMyChair(), cardId);
        ASSERT_NE(played, nullptr);
        EXPECT_FALSE(played->IsInHand());

        const auto bound = Base::runBound;
        Base::runBound = std::chrono::seconds(3);
        const auto clicked = std::chrono::steady_clock::now();
        EXPECT_FALSE(Base::PlayByClick(cardId, "send end")) << Where();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked).count();
        Base::runBound = bound;
        EXPECT_GE(took, 3000 - 50);
        EXPECT_LE(took, 3000 + 1500);

        // He clicks it where it lies on the table: the click ends automatic play, nothing else.
        EXPECT_TRUE(Base::ClickEntity(played->m_SpriteId)) << Where();
        EXPECT_TRUE(RunUntil([&] { return !BannerShown(table); }));
        EXPECT_TRUE(Base::ClickEntity(played->m_SpriteId)) << Where();
        ASSERT_TRUE(Reached("send end")) << Where();
        Base::ExpectCleanEnd();
    }
};

using ClockThenClickPokerTest = ClockThenClickTest<CPokerCardGameApp>;

// The long-card round up to the player's drawn card: at his first turn the clock runs out,
// automatic play goes on and plays, and a click on the table ends it; then the king and its
// replacement card, the drawn card. Null when the round did not go so.
class ClockThenClickLongCardTest : public ClockThenClickTest<CCardGameApp>
{
protected:
    CCardTable* UpToTheDrawnCard()
    {
        CCardTable* table = EnterScenario("yorv", "clock-then-click");
        if (!table)
            return nullptr;
        FixRandomChoices(*table);
        if (!PressUntil(table->m_StartButton, "await ready") || !PressUntil(table->m_NoPiaoButton, "await piao") ||
            !Reached("await play card=6"))
            return nullptr;
        EXPECT_TRUE(BannerShown(*table));
        if (!ClickUntil([&] { ClickTable(); }, "await relay"))
            return nullptr;
        EXPECT_FALSE(BannerShown(*table));
        return Reached("await continue") ? table : nullptr;
    }
};

TEST_F(ClockThenClickLongCardTest, ClockThenClick_DrawnCardPlayedByTheClockThenClickedSendsNothingWithinTheStepBound)
{
    CCardTable* table = UpToTheDrawnCard();
    ASSERT_NE(table, nullptr) << Where() << "\n" << session.Transcript();
    // The drawn card: the player lets the clock run out and the table plays it.
    ExpectClickingThePlayedCardSendsNothing(*table, 69);
    EXPECT_EQ(CountInState(table->GetMyChair(), kCardInHand), 11);
}

TEST_F(ClockThenClickPokerTest, ClockThenClick_CardPlayedByTheClockThenClickedSendsNothingWithinTheStepBound)
{
    CCardTable* table = EnterScenario("zemb", "zemb-clock-then-click");
    ASSERT_NE(table, nullptr) << session.Transcript();
    FixRandomChoices(*table);
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ExpectClickingThePlayedCardSendsNothing(*table, 0);
    EXPECT_EQ(CountInState(table->GetMyChair(), kCardInHand), 7);
}

// The player clicks his drawn card the moment the clock reaches 0, while the table's own play of
// it is under way: the card goes to the table once, by whichever comes first, and the clicks on
// it afterwards send nothing.
TEST_F(ClockThenClickLongCardTest, ClockThenClick_DrawnCardClickedAsTheClockRunsOutIsPlayedOnce)
{
    CCardTable* table = UpToTheDrawnCard();
    ASSERT_NE(table, nullptr) << Where() << "\n" << session.Transcript();

    auto clockValue = [&] {
        const int32_t clock = table->GetObject(CCardTable::kTurnClockSlot);
        CNumberWidget* number = table->GetNumber(clock);
        return number && table->IsShown(clock) ? number->GetValue() : -1;
    };
    ASSERT_TRUE(RunUntil([&] {
        CCardControl* drawn = CardOf(table->GetMyChair(), 69);
        return drawn && drawn->IsInHand() && clockValue() == 0;
    })) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(69); }, "await play card=69")) << Where();
    CCardControl* drawn = CardOf(table->GetMyChair(), 69);
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(drawn->IsInHand());
    for (int click = 0; click < 3; ++click)
        ClickEntity(drawn->m_SpriteId);
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    EXPECT_EQ(CountInState(table->GetMyChair(), kCardInHand), 11);
}

}  // namespace
