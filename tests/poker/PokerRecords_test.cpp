// The poker deck's records through the shared store and views: sizes, the round-start copy, the
// 20-slot hands and rows, the win on a discard, the seat result's fields, and hostile values.
#include "game/poker/PokerGameStateStore.h"
#include "game/poker/PokerRecords.h"

#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace {

// Puts known numbers at fixed offsets of raw records and checks what the poker store and its views
// read from them. A snapshot is either copied straight into the store's buffer or filled from a
// round start, which touches only parts of it. A round result may have a seat result behind it,
// which a view can also read on its own. Counts, seats and ids that are out of range read as
// limits, zero or no card.
TEST(PokerRecords, LayoutHasThePokerSizes)
{
    const GameRecordLayout& layout = PokerRecordLayout();
    EXPECT_EQ(layout.snapshotSize, 1564u);
    EXPECT_EQ(layout.roundStartSize, 308u);
    EXPECT_EQ(layout.roundResultSize, 1312u);
    EXPECT_EQ(layout.seatResultSize, 172u);
    EXPECT_EQ(layout.cardCount, 56);
    // The round start is copied whole, each byte once.
    size_t copied = 0;
    // Each copy has to stay inside both records. The sizes then add up to the full 308 bytes of
    // the round start.
    for (const RecordCopy& copy : layout.roundStartCopies) {
        EXPECT_LE(copy.from + copy.size, layout.roundStartSize);
        EXPECT_LE(copy.to + copy.size, layout.snapshotSize);
        copied += copy.size;
    }
    EXPECT_EQ(copied, layout.roundStartSize);

    CPokerGameStateStore store;
    EXPECT_EQ(store.GetSnapshot().size(), 1564u);
    EXPECT_EQ(store.GetRoundResult().size(), 1312u);
    EXPECT_EQ(store.GetSeatResult().size(), 172u);
}

TEST(PokerRecords, SnapshotFieldsAreReadAtThePokerOffsets)
{
    CPokerGameStateStore store;
    CRecordImage image(kPokerSnapshotSize);
    image.Put(44, 2).Put(52, 1).Put(56, 0x10000101).Put(72, 15).Put(88, 1);
    // A seat has 196 bytes, seven melds of 28, so this is 196 + 196 + 56 + 4 = 452. Four seats end
    // at 980, where the meld counts start.
    image.Put(196 + 196 * 1 + 28 * 2 + 4, 53);  // meld 2 of seat 1, row 1
    image.Put(980 + 4, 3);
    // A seat's discards take 80 bytes, so slot 19 is the last of the row. The four rows end at
    // 1316, where the discard counts follow.
    image.Put(996 + 80 * 2 + 4 * 19, 51).Put(1316 + 8, 20);
    image.Put(1332, 3).Put(1336, 55).Put(1340 + 12, 0x44);
    image.Put(1388 + 8, 17).Put(1404 + 4 * 19, 40);
    image.Put(1500 + 4, -7).Put(1516 + 12, 90);
    // The buffer is the store's own memory, so this replaces the snapshot without going through
    // SetSnapshot.
    std::copy(image.bytes.begin(), image.bytes.end(), store.GetGameDataBuffer().begin());

    CGameSnapshotView view = store.Snapshot();
    EXPECT_EQ(store.GetBankerSeat(), 2);
    EXPECT_EQ(store.GetCurrentSeat(), 1);
    EXPECT_EQ(store.GetStatus(), 0x10000101u);
    EXPECT_EQ(store.GetTurnSeconds(), 15);
    EXPECT_TRUE(store.IsExitRestricted());
    EXPECT_EQ(view.MeldCard(1, 2, 1), 53);
    EXPECT_EQ(view.MeldCount(1), 3);
    EXPECT_EQ(view.Discard(2, 19), 51);
    EXPECT_EQ(view.DiscardCount(2), 20);
    EXPECT_EQ(view.TableCardSeat(), 3);
    EXPECT_EQ(view.TableCard(), 55);
    EXPECT_EQ(view.ActionFlags(3), 0x44u);
    EXPECT_EQ(store.GetSeatValue(2), 17);
    EXPECT_EQ(view.OwnCard(19), 40);
    EXPECT_EQ(view.LastRoundScore(1), -7);
    EXPECT_EQ(view.TotalScore(3), 90);
    // Fields this deck does not have read as nothing.
    EXPECT_EQ(view.SeatFlagWord(0), 0u);
    EXPECT_TRUE(view.BaoKinds().empty());
    EXPECT_EQ(view.BankerHeldCard(), kNoCard);
    EXPECT_FALSE(store.SetBaoBlock(std::vector<uint8_t>(52, 0)));
}

TEST(PokerRecords, RoundStartFillsHeadCountsHandAndKeptBlockOnly)
{
    CPokerGameStateStore store;
    auto snapshot = store.GetGameDataBuffer();
    CRecordImage before(kPokerSnapshotSize);
    // Two hundred values of four bytes run from 196 to 995, just short of the discards at 996. A
    // round start must leave all of them alone.
    before.Fill(196, 200, 77);  // melds, meld counts, discards
    std::copy(before.bytes.begin(), before.bytes.end(), snapshot.begin());

    CRecordImage start(kPokerRoundStartSize);
    start.Put(32, 5).Put(56, 1);
    // The seat counts at 196 land at 1388 in the snapshot, and the hand at 212 lands at 1404. The
    // four values at 292 follow the hand to 1484. Different numbers per slot would reveal a
    // shifted copy.
    for (int s = 0; s < 4; ++s)
        start.Put(196 + 4 * size_t(s), 10 + s);
    for (int i = 0; i < 20; ++i)
        start.Put(212 + 4 * size_t(i), i);
    start.Fill(292, 4, 9);
    ASSERT_TRUE(store.SetSnapshot(start.bytes));

    CRecordImage after(0);
    after.bytes.assign(snapshot.begin(), snapshot.end());
    EXPECT_EQ(store.GetRoundNumber(), 5);
    EXPECT_TRUE(store.IsGameRunning());
    EXPECT_EQ(after.Get(1388 + 12), 13);
    EXPECT_EQ(after.Get(1404 + 4 * 19), 19);
    EXPECT_EQ(after.Get(1484), 9);
    EXPECT_EQ(after.Get(1496), 9);
    EXPECT_EQ(after.Get(196), 77);          // melds untouched
    EXPECT_EQ(after.Get(196 + 4 * 199), 77);  // up to the discards
    EXPECT_EQ(after.Get(1500), 0);          // score board untouched

    // One byte too few refuses the whole round start.
    EXPECT_FALSE(store.SetSnapshot(CRecordImage(kPokerRoundStartSize - 1).bytes));
}

TEST(PokerRecords, OwnCardsCountUpToTheFirstEmptySlotOfTwenty)
{
    CPokerGameStateStore store;
    CRecordImage image(kPokerSnapshotSize);
    // All twenty slots are filled, so no empty slot ends the count. The 7 behind them would pass
    // for a card if the count ran on.
    for (int i = 0; i < 20; ++i)
        image.Put(1404 + 4 * size_t(i), i);
    image.Put(1484, 7);  // the block after the hand is no card slot
    std::copy(image.bytes.begin(), image.bytes.end(), store.GetGameDataBuffer().begin());
    std::array<PokerCardId, 20> cards{};
    EXPECT_EQ(store.GetOwnCards(cards), 20);
    EXPECT_EQ(cards[19], 19);

    // An empty first slot gives zero even though the nineteen after it still hold cards.
    image.Put(1404, -1);
    std::copy(image.bytes.begin(), image.bytes.end(), store.GetGameDataBuffer().begin());
    EXPECT_EQ(store.GetOwnCards(cards), 0);
}

TEST(PokerRecords, SeatCardsStopAtTheEndOfTheSeatsRow)
{
    CPokerGameStateStore store;
    CRecordImage result(kPokerRoundResultSize);
    // Four rows of twenty values lie directly behind each other, so a missing limit would run on
    // into the next seat's row.
    result.Fill(848, 80, 5);  // all four rows full
    // The return value is the number of seat results behind the round result, here none.
    ASSERT_EQ(store.SetRoundResult(result.bytes), 0);
    // The array is longer than a row and starts as zeros, so kNoCard at index 20 shows that the
    // store fills the unused rest.
    std::array<PokerCardId, 32> cards{};
    for (int seat = 0; seat < 4; ++seat) {
        SCOPED_TRACE(seat);
        EXPECT_EQ(store.GetSeatCards(seat, cards), 20);
        EXPECT_EQ(cards[19], 5);
        EXPECT_EQ(cards[20], kNoCard);  // the next seat's row is not this seat's
    }
    // Slot 3 of seat 2 stands at 848 + 160 + 12 = 1020. Emptying it leaves the three cards before
    // it.
    result.Put(848 + 80 * 2 + 4 * 3, -1);
    store.SetRoundResult(result.bytes);
    EXPECT_EQ(store.GetSeatCards(2, cards), 3);
    // Seats run from 0 to 3, so seat 4 has no row and gives no cards.
    EXPECT_EQ(store.GetSeatCards(4, cards), 0);
}

TEST(PokerRecords, RoundEndWithBitOfTheDiscardWinIsAWinByDiscard)
{
    CPokerGameStateStore store;
    // The extra 172 bytes hold one seat result, which is why SetRoundResult returns 1 below.
    CRecordImage result(kPokerRoundResultSize + kPokerSeatResultSize);
    result.Put(0, 0x100000).Put(676, 2).Put(680, 1).Put(724, 1);
    // Slot 26 at 1168 + 104 = 1272 is the last before the count at 1276, so 27 undealt cards fill
    // the space exactly.
    result.Put(1168 + 4 * 26, 54).Put(1276, 27);
    result.Put(kPokerRoundResultSize + 0, 1);
    EXPECT_EQ(store.SetRoundResult(result.bytes), 1);
    EXPECT_TRUE(store.IsWinByDiscard());
    EXPECT_FALSE(store.GetResultFlag());
    EXPECT_EQ(store.GetDiscardSeat(), 2);
    EXPECT_EQ(store.GetResultWord(), 1);
    EXPECT_EQ(store.RoundResult().UndealtCount(), 27);
    EXPECT_EQ(store.RoundResult().UndealtCard(26), 54);

    // Both answers come from the word at offset 0: replacing 0x100000 with 0x2 ends the discard
    // win and sets the result flag.
    result.Put(0, 0x2);
    store.SetRoundResult(result.bytes);
    EXPECT_FALSE(store.IsWinByDiscard());
    EXPECT_TRUE(store.GetResultFlag());
}

TEST(PokerRecords, SeatResultGivesColumnsPointsFansAndFlags)
{
    CRecordImage record(kPokerSeatResultSize);
    record.Put(0, 3);
    // Columns are 28 bytes apart from offset 4, with the cards first and the completing row at
    // +24. Column 4 starts at 116, so row 3 is at 128 and the completing row at 140.
    record.Put(4 + 28 * 4 + 0, 52).Put(4 + 28 * 4 + 12, 12).Put(4 + 28 * 4 + 24, 4);
    record.Put(144, 1200).Put(148, 9).Put(152, int32_t(PokerResultFlags::kAllRed | PokerResultFlags::kEarthTake));
    CPokerSeatResultView view(record.bytes);
    EXPECT_EQ(view.WinnerSeat(), 3);
    EXPECT_EQ(view.ColumnCard(4, 0), 52);
    EXPECT_EQ(view.ColumnCard(4, 3), 12);
    EXPECT_EQ(view.CompletingRow(4), 4);
    // A sixth column would start at 4 + 5 * 28 = 144, where the points are, so without the limit
    // 1200 would be read as a card.
    EXPECT_EQ(view.ColumnCard(5, 0), kNoCard);  // five columns only
    EXPECT_EQ(view.WinnerPoints(), 1200);
    EXPECT_EQ(view.FanCount(), 9);
    EXPECT_EQ(view.ResultFlags(), 0x3000000u);
}

TEST(PokerRecords, HostileValuesReadAsNothing)
{
    CLogCapture log;
    CRecordImage record(kPokerSeatResultSize);
    // Every value is out of range: a seat above 3, an id just past the last card, a negative id
    // and a row that the column does not have.
    record.Put(0, 9).Put(4, 56).Put(8, -5).Put(4 + 24, 7);
    CPokerSeatResultView view(record.bytes);
    EXPECT_EQ(view.WinnerSeat(), -1);
    EXPECT_EQ(view.ColumnCard(0, 0), kNoCard);  // 56 is no poker card
    EXPECT_EQ(view.ColumnCard(0, 1), kNoCard);
    EXPECT_EQ(view.CompletingRow(0), 0);
    // A record cut short reads zeros past its end.
    CPokerSeatResultView cut(std::span<const uint8_t>(record.bytes).first(100));
    // The points stand at 144, beyond the 100 bytes given, so they read as zero.
    EXPECT_EQ(cut.WinnerPoints(), 0);

    CPokerGameStateStore store;
    CRecordImage result(kPokerRoundResultSize);
    // The seat 4 becomes -1, the row count 99 is cut to the 20 slots of a row, and the negative
    // undealt count becomes 0.
    result.Put(0, 0x100000).Put(676, 4).Put(832, 99).Put(1276, -3);
    store.SetRoundResult(result.bytes);
    EXPECT_EQ(store.GetDiscardSeat(), -1);
    EXPECT_EQ(store.RoundResult().RowCount(0), 20);
    EXPECT_EQ(store.RoundResult().UndealtCount(), 0);
    // Zero is also the answer for a valid round result without seat results, so only the log tells
    // that this one was refused.
    EXPECT_EQ(store.SetRoundResult(CRecordImage(kPokerRoundResultSize - 1).bytes), 0);
    EXPECT_TRUE(log.Contains("refused"));
}

}  // namespace
