// The poker seat's hand count and the reveal of a seat's hand at the round's end: every card the
// seat takes counts, and the reveal turns only the hand cards, leaving a card held apart (a
// replacement card still on its way) as it is.
#include "support/PokerCardTableFixture.h"

#include "game/CardControl.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace poker_test;

class PokerTakeCardCountTest : public CPokerCardTableFixture
{
protected:
    // A round result whose row for the seat holds the ids.
    void StoreRow(int seat, const std::vector<int32_t>& ids)
    {
        const GameRecordLayout& layout = PokerRecordLayout();
        CIntRecord record(kPokerRoundResultSize);
        record.Put(layout.rowCountBase + 4 * size_t(seat), int32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
            record.Put(layout.rowBase + layout.rowStride * size_t(seat) + 4 * i, ids[i]);
        pokerApp.GetGameState()->SetRoundResult(record.bytes);
        ASSERT_EQ(pokerApp.GetGameState()->RoundResult().RowCount(seat), int(ids.size()));
    }
};

TEST_F(PokerTakeCardCountTest, PokerTakeCardCount_EveryTakenCardCountsWhateverItsState)
{
    LaunchPoker(1);
    CSeatControl* seat = table->GetSeat(0);
    ASSERT_NE(seat, nullptr);
    const int32_t before = seat->m_HandCount;
    for (int32_t state : {kCardInHand, kCardDrawn, kCardOnTable}) {
        CCardControl* card = table->TakeFreeCard();
        ASSERT_NE(card, nullptr);
        seat->PlaceCard(*card, state, std::nullopt);
    }
    EXPECT_EQ(seat->m_HandCount, before + 3);
}

TEST_F(PokerTakeCardCountTest, PokerTakeCardCount_TheRevealTurnsOnlyHandCards)
{
    LaunchPoker(1);
    CSeatControl* seat = table->GetSeat(0);
    ASSERT_NE(seat, nullptr);
    GiveHand(0, std::vector<int32_t>{5, 1, 3});
    // A replacement card still held apart, face down.
    CCardControl* held = table->TakeFreeCard();
    ASSERT_NE(held, nullptr);
    seat->TakeCardAt(*held, kCardDrawn, 0, 0);
    held->m_FaceUp = 0;

    StoreRow(0, {3, 5, 1, 9});
    table->ShowAllHands();

    // The three hand cards show the row in rank order (read from the seat's side: falling on
    // the left and right); the held card is untouched, and the row is laid out for the row's
    // four cards.
    std::vector<int32_t> shown;
    for (CCardControl* card : seat->GetChildCards())
        if (card->m_State == kCardLeftover) {
            EXPECT_EQ(card->m_FaceUp, 1);
            shown.push_back(card->m_CardId);
        }
    const bool falling = seat->m_Side == 1 || seat->m_Side == 3;
    EXPECT_EQ(shown, falling ? (std::vector<int32_t>{9, 5, 3}) : (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(held->m_State, kCardDrawn);
    EXPECT_EQ(held->m_FaceUp, 0);
    EXPECT_EQ(seat->m_HandCount, 4);
}

}  // namespace
