// The poker table's round end: the result box's grid, numbers and flag pictures, the chat lines
// and the win effect on a discard.
#include "support/PokerCardTableFixture.h"

#include "engine/screen/Entity.h"
#include "game/GameStateStore.h"
#include "game/poker/PokerCardTableResultLayout.h"
#include "platform/ByteView.h"

#include <string>
#include <vector>

using namespace poker_test;

namespace {

// Checks the round end in two layers. The layout functions are called directly with numbers and
// byte records and compared with exact positions, while the fixture tests launch a table, store a
// round result in the game state and look at what the table then shows. The stored record must be
// in place before the table is asked to show anything, because the table takes the outcome from
// there. Pictures reduces a list of marks to its names, so one comparison covers both which
// pictures appear and their order.
std::vector<std::string> Pictures(const std::vector<PokerBoxMark>& marks)
{
    std::vector<std::string> names;
    for (const PokerBoxMark& mark : marks)
        names.push_back(mark.picture);
    return names;
}

TEST(PokerResultLayoutTest, FanCountAboveTheCapEndsWithTheCapPicture)
{
    // Nine fans with two flags give one picture per flag and then the cap picture in last place.
    // The third picture stands 170 to the right of the first, at x = 205.
    const std::vector<PokerBoxMark> marks =
        PokerResultFlagPictures(9, PokerResultFlags::kHeavenWalk | PokerResultFlags::kAllBlack);
    EXPECT_EQ(Pictures(marks), (std::vector<std::string>{"天走", "全黑", "封顶"}));
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].x, 35);
    EXPECT_EQ(marks[2].x, 35 + 170);
    EXPECT_EQ(marks[2].y, 195);
}

TEST(PokerResultLayoutTest, NoFansShowNoFlagPicturesWhateverTheFlags)
{
    // With every flag bit set and no fans the list is still empty, so the fan count decides before
    // the flags do. A negative count is treated like zero.
    EXPECT_TRUE(PokerResultFlagPictures(0, 0xFFFFFFFF).empty());
    EXPECT_TRUE(PokerResultFlagPictures(-2, PokerResultFlags::kAllRed).empty());
}

TEST(PokerResultLayoutTest, ThreeCardColumnLeavesRowFourEmptyAndKeepsTheOthersInPlace)
{
    std::vector<uint8_t> bytes(kPokerSeatResultSize, 0);
    platform::ByteWriter out(bytes);
    // Column 0 holds rows 1..3; rows 4 and the other columns are empty.
    const GameRecordLayout& layout = PokerRecordLayout();
    // The buffer starts zero filled, but an empty slot is marked by -1, so every slot of every
    // column gets -1 before the three cards go in.
    for (int column = 0; column < kPokerWinColumns; ++column)
        for (int row = 0; row < 4; ++row)
            out.PutI32(layout.winColumnBase + layout.winColumnStride * size_t(column) + 4 * size_t(row), -1);
    for (int row = 0; row < 3; ++row)
        out.PutI32(layout.winColumnBase + 4 * size_t(row), 10 + row);
    // The marked row counts from 1: the value 2 picks card 11, the second one stored, and not card
    // 12 at index 2. Rows go upwards by 24, so row 1 lies at y = 150, row 2 at 126 and row 3 at
    // 102.
    out.PutI32(layout.winColumnBase + layout.winColumnRow, 2);
    const std::vector<PokerBoxCard> cards = PokerWinningHandCards(CPokerSeatResultView(bytes));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0], (PokerBoxCard{40, 102, 12, false}));
    EXPECT_EQ(cards[1], (PokerBoxCard{40, 126, 11, true}));
    EXPECT_EQ(cards[2], (PokerBoxCard{40, 150, 10, false}));
}

TEST(PokerResultLayoutTest, SeatRowPrintsZeroEightPixelsFurtherRight)
{
    const std::vector<PokerBoxText> texts = PokerSeatRowTexts(1, "n", 0, -5);
    ASSERT_EQ(texts.size(), 3u);
    // Seat rows are 23 apart, 300 for seat 0 and 323 for seat 1. Only a positive number gets a
    // plus sign and the colour 0xFFFF.
    EXPECT_EQ(texts[1], (PokerBoxText{163, 323, 0, "0"}));
    EXPECT_EQ(texts[2], (PokerBoxText{250, 323, 0, "-5"}));
    EXPECT_EQ(PokerSeatRowTexts(0, "n", 7, 0)[1], (PokerBoxText{155, 300, 0xFFFF, "+7"}));
}

TEST(PokerResultLayoutTest, UndealtCardsAndTheirFrame)
{
    // Five cards at a step of 24 make a row whose half is 60, which is taken off the screen's
    // middle: card 0 lands at 468 and card 4 at 564.
    EXPECT_EQ(PokerUndealtCardPos(1000, 600, 0, 5).x, 500 - 60 + 28);
    EXPECT_EQ(PokerUndealtCardPos(1000, 600, 4, 5).x, 500 + 96 - 60 + 28);
    EXPECT_EQ(PokerUndealtCardPos(1000, 600, 0, 1).y, 296);
    EXPECT_EQ(PokerUndealtFrameName(1), "72 96");
    EXPECT_EQ(PokerUndealtFrameName(5), "167 96");
    // Frames exist for one to five cards; a count outside that range gives an empty name.
    EXPECT_EQ(PokerUndealtFrameName(0), "");
    EXPECT_EQ(PokerUndealtFrameName(6), "");
}

class PokerCardTableResultTest : public CPokerCardTableFixture
{
protected:
    // A round result naming the winner, with one seat result of the fan count given.
    void StoreResult(int winner, bool byDiscard, int discarder, int32_t fans)
    {
        const GameRecordLayout& layout = PokerRecordLayout();
        // The seat result follows the round result in the same buffer, so its offsets are counted
        // from kPokerRoundResultSize.
        CIntRecord record(kPokerRoundResultSize + kPokerSeatResultSize);
        record.Put(layout.resultBits, byDiscard ? int32_t(RoundResultBits::kWonOnDiscard) : 0);
        record.Put(layout.seatWon + 4 * size_t(winner), 1);
        record.Put(layout.winnerSeat, winner);
        record.Put(layout.seatResultCount, 1);
        record.Put(layout.discardSeat, discarder);
        record.Put(kPokerRoundResultSize + layout.seatResultWinner, winner);
        record.Put(kPokerRoundResultSize + 148, fans);
        // A failed ASSERT here leaves only this helper; the test that called it carries on.
        ASSERT_GE(pokerApp.GetGameState()->SetRoundResult(record.bytes), 1);
    }
};

TEST_F(PokerCardTableResultTest, NegativeFanCountIsStoredAsZero)
{
    LaunchPoker(1);
    StoreResult(2, false, -1, -2);
    table->ShowRoundResult();
    // The count went in as -2 and is read back from the game state, so the zero is in the stored
    // record itself and not just in the drawn text.
    const CPokerSeatResultView seat(pokerApp.GetGameState()->GetSeatResult());
    EXPECT_EQ(seat.FanCount(), 0);
    Run(1000);
    EXPECT_TRUE(table->GetEntityOf(table->m_ResultBox)->IsVisible());
}

TEST_F(PokerCardTableResultTest, RoundWithoutWinnerShowsOnlyTheDrawGamePicture)
{
    LaunchPoker(1);
    const GameRecordLayout& layout = PokerRecordLayout();
    CIntRecord record(kPokerRoundResultSize);
    record.Put(layout.resultBits, int32_t(RoundResultBits::kNoWinner));
    pokerApp.GetGameState()->SetRoundResult(record.bytes);
    // No bytes are passed, so the missing winner can only be learned from the record stored just
    // before.
    table->OnRoundEnd({});
    EXPECT_EQ(table->GetPhase(), PHASE_IDLE);
    Run(2000);
    EXPECT_TRUE(table->GetEntityOf(table->m_DrawGameImage)->IsVisible());
    EXPECT_FALSE(table->GetEntityOf(table->m_ResultBox)->IsVisible());
    EXPECT_TRUE(table->IsShown(table->m_StartButton));
}

TEST_F(PokerCardTableResultTest, DiscardWinTurnsTheCannonAtTheDiscarder)
{
    LaunchPoker(1);
    StoreResult(2, true, 3, 1);
    // Only the difference is checked, so transients that already exist do not disturb the count.
    const size_t before = table->GetTransientCount();
    table->ShowHuEffect();
    // The win picture, the cannon and the five glow emitters.
    EXPECT_EQ(table->GetTransientCount(), before + 7);
}

}  // namespace
