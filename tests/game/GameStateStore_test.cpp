// The game-state store: byte layouts of the snapshot, the round-start record, the round result
// and the seat result, and how it refuses or clamps what a broken server sends.
#include "game/GameStateStore.h"
#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Builds records as raw bytes at fixed offsets and checks what the store and its views make of
// them. A snapshot is either copied straight into the store's buffer, which checks nothing, or
// assembled from a round-start record through SetSnapshot. Round results go in through
// SetRoundResult, which also takes the first seat result that follows them. Range checks on
// counts, seats and cards happen when a view or getter reads them, so a log capture has to exist
// before the read. The sizes here are those of the 84-card deck, and a second layout shows that
// the store takes them from its layout.
constexpr size_t kSnapshot = 1972;
constexpr size_t kRoundStart = 436;
constexpr size_t kRoundResult = 1616;
constexpr size_t kSeatResult = 296;

// Writes the buffer as a received snapshot would fill it, past the checks of SetSnapshot. A failed
// ASSERT here leaves the helper, not the calling test.
void LoadSnapshot(CGameStateStore& store, const CRecordImage& image)
{
    std::span<uint8_t> buffer = store.GetGameDataBuffer();
    ASSERT_EQ(buffer.size(), image.bytes.size());
    std::copy(image.bytes.begin(), image.bytes.end(), buffer.begin());
}

TEST(GameStateStore, StartsZeroFilledWithTheDeckSizes)
{
    CGameStateStore store;
    EXPECT_EQ(store.GetSnapshot().size(), kSnapshot);
    // The head takes the first 196 bytes, so the body has 1776.
    EXPECT_EQ(store.GetSnapshotBody().size(), kSnapshot - 196);
    EXPECT_EQ(store.GetRoundResult().size(), kRoundResult);
    EXPECT_EQ(store.GetSeatResult().size(), kSeatResult);
    EXPECT_TRUE(std::all_of(store.GetSnapshot().begin(), store.GetSnapshot().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(store.GetLookCardPermission());
}

TEST(GameStateStore, ReadsTheSnapshotHeadAtItsOffsets)
{
    CRecordImage image(kSnapshot);
    image.Put(32, 7).Put(36, 500).Put(40, 20).Put(44, 2).Put(48, 48).Put(52, 3).Put(56, 0x401).Put(72, 15);
    // These fields hold their own offsets as values, so a read from a neighbouring field would
    // show at once.
    image.Put(88, 1).Put(156, 156).Put(160, 160).Put(164, 164);
    CGameStateStore store;
    LoadSnapshot(store, image);
    EXPECT_EQ(store.GetRoundNumber(), 7);
    EXPECT_EQ(store.GetBaseSilver(), 500);
    EXPECT_EQ(store.GetBaseScore(), 20);
    EXPECT_EQ(store.GetBankerSeat(), 2);
    EXPECT_EQ(store.GetHeadValue48(), 48);
    EXPECT_EQ(store.GetCurrentSeat(), 3);
    EXPECT_EQ(store.GetStatus(), 0x401u);
    EXPECT_TRUE(store.IsGameRunning());
    EXPECT_EQ(store.GetTurnSeconds(), 15);
    EXPECT_TRUE(store.IsExitRestricted());
    EXPECT_EQ(store.GetHeadValue156(), 156);
    EXPECT_EQ(store.GetHeadValue160(), 160);
    EXPECT_EQ(store.GetHeadValue164(), 164);
    EXPECT_EQ(store.GetSnapshotBody().data(), store.GetSnapshot().data() + 196);
}

TEST(GameStateStore, ReadsTheSnapshotBodyAtItsOffsets)
{
    CRecordImage image(kSnapshot);
    // A seat has 196 bytes, seven melds of 28, and each row is 4 bytes. Seat 2, meld 3, row 1 is
    // therefore at 196 + 392 + 84 + 4 = 676.
    image.Put(196 + 196 * 2 + 28 * 3 + 4 * 1, 41);  // seat 2, meld 3, row 1
    image.Put(980 + 4 * 2, 4);
    // A seat's discards take 144 bytes, which is 36 slots, so 35 is the last index.
    image.Put(996 + 144 * 1 + 4 * 35, 83);           // seat 1, last discard slot
    image.Put(1572 + 4 * 1, 36);
    image.Put(1588, 1).Put(1592, 20).Put(1596 + 4 * 3, 0x2004);
    image.Put(1644 + 4 * 0, 11).Put(1660 + 4 * 11, 62);
    image.Put(1820 + 4 * 2, -30).Put(1836 + 4 * 2, 120).Put(1868 + 4 * 3, 0x3000);
    image.Put(1936, 5).Put(1940, 3).Put(1944, 44).Put(1948, 19).Put(1952, -1);
    CGameStateStore store;
    LoadSnapshot(store, image);
    CGameSnapshotView view = store.Snapshot();
    EXPECT_EQ(view.MeldCard(2, 3, 1), 41);
    EXPECT_EQ(view.MeldCount(2), 4);
    EXPECT_EQ(view.Discard(1, 35), 83);
    EXPECT_EQ(view.DiscardCount(1), 36);
    EXPECT_EQ(view.TableCardSeat(), 1);
    EXPECT_EQ(view.TableCard(), 20);
    EXPECT_EQ(view.ActionFlags(3), 0x2004u);
    EXPECT_EQ(view.HandCount(0), 11);
    EXPECT_EQ(store.GetSeatValue(0), 11);
    EXPECT_EQ(view.OwnCard(11), 62);
    EXPECT_EQ(view.LastRoundScore(2), -30);
    EXPECT_EQ(view.TotalScore(2), 120);
    EXPECT_EQ(view.SeatFlagWord(3), 0x3000u);
    EXPECT_EQ(view.DrawnDecisionCard(), 5);
    EXPECT_EQ(view.BankerFlipSeat(), 3);
    EXPECT_EQ(view.BankerFlipCard(), 44);
    EXPECT_EQ(view.BankerRevealedCard(), 19);
    EXPECT_EQ(view.BankerHeldCard(), -1);
}

// Each word holds 10000 plus its index, so a value found in the snapshot tells which word of the
// record it came from.
CRecordImage MakeRoundStart()
{
    CRecordImage record(kRoundStart);
    for (size_t i = 0; i < kRoundStart / 4; ++i)
        record.Put(4 * i, int32_t(10000 + i));
    return record;
}

TEST(GameStateStore, RoundStartFillsItsBlocksOfTheSnapshot)
{
    CGameStateStore store;
    ASSERT_TRUE(store.SetSnapshot(MakeRoundStart().bytes));
    CRecordImage snapshot(kSnapshot);
    std::copy(store.GetSnapshot().begin(), store.GetSnapshot().end(), snapshot.bytes.begin());
    struct Block
    {
        // The first two are byte offsets, the third counts 4-byte words.
        size_t from, to, ints;
    };
    // The blocks add up to 109 words, the whole 436-byte record. For example, the word at 196 has
    // index 49, so the snapshot must hold 10049 at 1644.
    const Block blocks[] = {{0, 0, 49}, {196, 1644, 4}, {212, 1660, 36}, {356, 1804, 4},
                            {372, 1884, 13}, {424, 1940, 1}, {428, 1944, 1}, {432, 1948, 1}};
    for (const Block& block : blocks)
        for (size_t i = 0; i < block.ints; ++i)
            EXPECT_EQ(snapshot.Get(block.to + 4 * i), int32_t(10000 + block.from / 4 + i)) << "to +" << block.to + 4 * i;
}

TEST(GameStateStore, RoundStartLeavesMeldsDiscardsAndSeatFlagsAlone)
{
    CRecordImage image(kSnapshot);
    // The fill ends right before the hand counts at 1644, where the first copied block of the body
    // begins.
    image.Fill(196, (1644 - 196) / 4, 55);  // melds, counts, discards, table card, action flags
    image.Fill(1820, (1884 - 1820) / 4, 66);  // scores and seat flags
    // These two words border on copied blocks: the 52 bytes from 1884 end at 1936, and the last
    // copied word, at 1948, ends at 1952. A copy one word too long would overwrite them.
    image.Put(1936, 7).Put(1952, 9);
    CGameStateStore store;
    LoadSnapshot(store, image);
    ASSERT_TRUE(store.SetSnapshot(MakeRoundStart().bytes));
    CRecordImage after(kSnapshot);
    std::copy(store.GetSnapshot().begin(), store.GetSnapshot().end(), after.bytes.begin());
    for (size_t offset = 196; offset < 1644; offset += 4)
        ASSERT_EQ(after.Get(offset), 55) << offset;
    for (size_t offset = 1820; offset < 1884; offset += 4)
        ASSERT_EQ(after.Get(offset), 66) << offset;
    EXPECT_EQ(after.Get(1936), 7);
    EXPECT_EQ(after.Get(1952), 9);
}

TEST(GameStateStore, ShortRoundStartIsRefusedAndChangesNothing)
{
    CLogCapture log;
    CGameStateStore store;
    CRecordImage record = MakeRoundStart();
    // One byte less than a full record must be enough for a refusal.
    record.bytes.resize(kRoundStart - 1);
    EXPECT_FALSE(store.SetSnapshot(record.bytes));
    // Had the head been copied before the size check, the round number would be 10008.
    EXPECT_EQ(store.GetRoundNumber(), 0);
    EXPECT_TRUE(log.Contains("round start of 435 bytes refused"));
}

// The declared count and the number of seat results really appended are separate, so the two can
// disagree. The appended ones start with 100, 101 and so on, to tell them apart.
CRecordImage MakeRoundEnd(int32_t declared, int carried)
{
    CRecordImage record(kRoundResult + kSeatResult * size_t(carried));
    record.Put(0, 0x2).Put(680, 2).Put(724, declared);
    for (int k = 0; k < carried; ++k)
        record.Put(kRoundResult + kSeatResult * size_t(k), 100 + k);
    return record;
}

TEST(GameStateStore, RoundEndKeepsOnlyTheFirstSeatResultAndThePermission)
{
    CGameStateStore store;
    store.SetLookCardPermission(1);
    // The return value is the number of seat results received, not the number kept.
    EXPECT_EQ(store.SetRoundResult(MakeRoundEnd(3, 3).bytes), 3);
    EXPECT_EQ(store.SeatResult().Int(0), 100);
    EXPECT_TRUE(store.GetResultFlag());
    EXPECT_EQ(store.GetResultWord(), 2);
    EXPECT_TRUE(store.GetLookCardPermission());
}

TEST(GameStateStore, RoundEndWithoutSeatResultKeepsThePreviousOne)
{
    CGameStateStore store;
    store.SetRoundResult(MakeRoundEnd(1, 1).bytes);
    CRecordImage next = MakeRoundEnd(0, 0);
    // Clears the first word, from which the result flag is read, to show that the round result
    // itself is replaced while the seat result stays.
    next.Put(0, 0);
    EXPECT_EQ(store.SetRoundResult(next.bytes), 0);
    EXPECT_EQ(store.SeatResult().Int(0), 100);
    EXPECT_FALSE(store.GetResultFlag());
}

TEST(GameStateStore, SeatResultCountIsCutToWhatArrived)
{
    CLogCapture log;
    CGameStateStore store;
    // One is declared but none arrived, so the count is 0 and the seat result remains zero-filled.
    EXPECT_EQ(store.SetRoundResult(MakeRoundEnd(1, 0).bytes), 0);
    EXPECT_EQ(store.SeatResult().Int(0), 0);
    // The result is the smaller of the declared and the received number, and a negative
    // declaration counts as 0.
    EXPECT_EQ(store.SetRoundResult(MakeRoundEnd(1000000, 1).bytes), 1);
    EXPECT_EQ(store.SeatResult().Int(0), 100);
    EXPECT_EQ(store.SetRoundResult(MakeRoundEnd(-5, 1).bytes), 0);
    EXPECT_TRUE(log.Contains("1000000 seat results declared, 1 received"));
}

TEST(GameStateStore, ShortRoundEndIsRefused)
{
    CLogCapture log;
    CGameStateStore store;
    store.SetRoundResult(MakeRoundEnd(1, 1).bytes);
    // Zero-filled on purpose: if this record were taken over, the flag checked below would turn
    // false.
    CRecordImage shortRecord(kRoundResult - 4);
    EXPECT_EQ(store.SetRoundResult(shortRecord.bytes), 0);
    EXPECT_TRUE(store.GetResultFlag());
    EXPECT_TRUE(log.Contains("round result of 1612 bytes refused"));
}

TEST(GameStateStore, OwnCardsCountStopsAtTheFirstEmptySlot)
{
    struct Case
    {
        std::vector<int32_t> slots;
        int expected;
    };
    std::vector<int32_t> full(36);
    for (int i = 0; i < 36; ++i)
        full[size_t(i)] = i;
    const Case cases[] = {
        {full, 36},
        {{-1, 5, 6}, 0},
        {{3, 4, 5, -1, 7}, 3},
        {{3, 84, 5}, 1},  // no card: read as empty
    };
    for (const Case& c : cases) {
        CRecordImage image(kSnapshot);
        // Slots the case does not list must be -1, because a zero would be read as card 0.
        image.Fill(1660, 36, -1);
        for (size_t i = 0; i < c.slots.size(); ++i)
            image.Put(1660 + 4 * i, c.slots[i]);
        CGameStateStore store;
        LoadSnapshot(store, image);
        std::array<LongCardId, 36> out{};
        CLogCapture log;
        EXPECT_EQ(store.GetOwnCards(out), c.expected);
        for (int i = c.expected; i < 36; ++i) {
            // Behind the end of the hand, -1 is required where the slot held no card. A valid card
            // standing after the gap, like the 7 in the third case, is left unchecked.
            if (size_t(i) >= c.slots.size() || c.slots[size_t(i)] < 0 || c.slots[size_t(i)] >= 84) {
                EXPECT_EQ(out[size_t(i)], -1);
            }
        }
    }
}

TEST(GameStateStore, SeatCardsCopyThirtyTwoSlotsOfTheRow)
{
    CRecordImage record(kRoundResult);
    // Each slot holds its own index, so the last copied value shows where the copy stopped. The
    // row has 36 slots, but the output takes 32.
    for (int i = 0; i < 36; ++i)
        record.Put(848 + 144 * 3 + 4 * size_t(i), i);
    CGameStateStore store;
    store.SetRoundResult(record.bytes);
    std::array<LongCardId, 32> out{};
    EXPECT_EQ(store.GetSeatCards(3, out), 32);
    EXPECT_EQ(out[31], 31);
    CLogCapture log;
    // With a seat outside 0 to 3 nothing is copied, and the output is filled with -1 so that old
    // cards do not remain in it.
    EXPECT_EQ(store.GetSeatCards(4, out), 0);
    EXPECT_EQ(out[0], -1);
    EXPECT_TRUE(log.Contains("seat 4"));
}

TEST(GameStateStore, HostileCountsAndSeatsAreClampedWithALogLine)
{
    CRecordImage image(kSnapshot);
    // In order: the banker seat, the meld count of seat 0, the discard count of seat 1, the hand
    // count of seat 2, and the seat and id of the table card.
    image.Put(44, 9).Put(980, 9).Put(1572 + 4, -3).Put(1644 + 8, 100).Put(1588, -2).Put(1592, 300);
    CGameStateStore store;
    LoadSnapshot(store, image);
    CLogCapture log;
    CGameSnapshotView view = store.Snapshot();
    EXPECT_EQ(store.GetBankerSeat(), -1);
    // Counts are pulled to the nearest limit, so 9 becomes 7, -3 becomes 0 and 100 becomes 36.
    // Seats and cards have no sensible nearest value and become -1.
    EXPECT_EQ(view.MeldCount(0), 7);
    EXPECT_EQ(view.DiscardCount(1), 0);
    EXPECT_EQ(view.HandCount(2), 36);
    EXPECT_EQ(view.TableCardSeat(), -1);
    EXPECT_EQ(view.TableCard(), -1);
    // Indexes passed by the caller are checked as well: card reads give -1, and the flag word
    // gives 0.
    EXPECT_EQ(view.MeldCard(5, 0, 0), -1);
    EXPECT_EQ(view.MeldCard(0, 7, 0), -1);
    EXPECT_EQ(view.Discard(0, 36), -1);
    EXPECT_EQ(view.ActionFlags(-1), 0u);
    EXPECT_TRUE(log.Contains("banker seat 9 is no seat"));
    EXPECT_TRUE(log.Contains("meld count 9 clamped to 0..7"));
    EXPECT_TRUE(log.Contains("table card 300 is no card"));
}

TEST(GameStateStore, BaoKindsEndAtANegativeEntryAndAtElevenEntries)
{
    CRecordImage image(kSnapshot);
    // The list has eleven entries from 1888 and ends at 1932, so the 4 placed there must not be
    // read as a twelfth. Entry 2 holds 25, which is no kind.
    image.Fill(1888, 11, 3).Put(1888 + 4 * 2, 25).Put(1932, 4);
    CGameStateStore store;
    LoadSnapshot(store, image);
    CLogCapture log;
    // The wrong entry is skipped and does not end the list, which leaves ten of the eleven.
    EXPECT_EQ(store.Snapshot().BaoKinds(), std::vector<int>(10, 3));
    EXPECT_TRUE(log.Contains("bao kind 25"));
    // A negative entry does end the list. Entries 0, 1 and 3 remain, since 25 still stands at
    // entry 2.
    image.Put(1888 + 4 * 4, -1);
    LoadSnapshot(store, image);
    EXPECT_EQ(store.Snapshot().BaoKinds(), std::vector<int>(3, 3));
}

TEST(GameStateStore, BaoBlockIsReplacedWhole)
{
    CGameStateStore store;
    CRecordImage block(52);
    // Thirteen words fill the block. The -1 is its second word and lands at 1888, the first entry
    // of the list.
    block.Fill(0, 13, 8).Put(4, -1);
    EXPECT_TRUE(store.SetBaoBlock(block.bytes));
    CGameSnapshotView view = store.Snapshot();
    EXPECT_EQ(view.Int(1884), 8);
    EXPECT_EQ(view.Int(1888), -1);
    EXPECT_EQ(view.Int(1932), 8);
    // The word right behind the block, which ends at 1936, must stay untouched.
    EXPECT_EQ(view.Int(1936), 0);
    CLogCapture log;
    EXPECT_FALSE(store.SetBaoBlock(std::span<const uint8_t>(block.bytes).first(48)));
}

TEST(GameStateStore, StatusAndCurrentSeatWriters)
{
    CGameStateStore store;
    // The top bit is set, so the value is negative when the view reads the same word as a signed
    // number.
    store.SetStatus(0x80000001u);
    EXPECT_EQ(store.GetStatus(), 0x80000001u);
    EXPECT_EQ(store.Snapshot().Int(56), int32_t(0x80000001u));
    EXPECT_TRUE(store.SetCurrentSeat(2));
    EXPECT_EQ(store.Snapshot().Int(52), 2);
    CLogCapture log;
    // A refused seat leaves the old one in place, while -1 is accepted and means that no seat is
    // current.
    EXPECT_FALSE(store.SetCurrentSeat(4));
    EXPECT_EQ(store.GetCurrentSeat(), 2);
    EXPECT_TRUE(store.SetCurrentSeat(-1));
    EXPECT_EQ(store.GetCurrentSeat(), -1);
    EXPECT_TRUE(log.Contains("current seat 4 refused"));
}

TEST(GameStateStore, ClearZeroesTheRecordsButNotThePermission)
{
    CGameStateStore store;
    store.SetSnapshot(MakeRoundStart().bytes);
    store.SetRoundResult(MakeRoundEnd(1, 1).bytes);
    store.SetLookCardPermission(1);
    EXPECT_EQ(store.Clear(), 0);
    // Checks every byte, so leftovers in fields without a getter are found too.
    auto zero = [](std::span<const uint8_t> bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(zero(store.GetSnapshot()));
    EXPECT_TRUE(zero(store.GetRoundResult()));
    EXPECT_TRUE(zero(store.GetSeatResult()));
    EXPECT_TRUE(store.GetLookCardPermission());
}

// A deck with smaller records (the poker deck's sizes) needs only another layout.
std::unique_ptr<CGameStateStore> MakeSmallDeckStore()
{
    GameRecordLayout layout = LongCardRecordLayout();
    layout.cardCount = 56;
    layout.snapshotSize = 1564;
    layout.handCountBase = 1388;
    layout.ownHandBase = 1404;
    layout.ownHandSlots = 20;
    // An absent field reads as 0 for flags and as an empty list for bao kinds, instead of reading
    // at some offset.
    layout.seatFlagsBase = kAbsentField;
    layout.baoBlock = layout.baoKindList = kAbsentField;
    layout.roundStartSize = 308;
    // Each entry is source, target and length in bytes. The lengths 196, 16, 80 and 16 add up to
    // the 308 bytes of the record.
    layout.roundStartCopies = {{0, 0, 196}, {196, 1388, 16}, {212, 1404, 80}, {292, 1484, 16}};
    layout.roundResultSize = 1312;
    // Twenty slots of 4 bytes make the stride of 80, so slot count and stride have to change
    // together.
    layout.rowStride = 80;
    layout.rowSlots = 20;
    layout.seatResultSize = 172;
    return std::make_unique<CGameStateStore>(layout);  // the store keeps its own copy
}

TEST(GameStateStore, AnotherLayoutSizesTheRecordsAndItsCopies)
{
    std::unique_ptr<CGameStateStore> store = MakeSmallDeckStore();
    EXPECT_EQ(store->GetSnapshot().size(), 1564u);
    CRecordImage start(308);
    start.Put(32, 4).Put(196 + 8, 20).Fill(212, 20, 55).Put(212 + 4 * 19, -1).Put(292, 77);
    ASSERT_TRUE(store->SetSnapshot(start.bytes));
    EXPECT_EQ(store->GetRoundNumber(), 4);
    EXPECT_EQ(store->GetSeatValue(2), 20);
    std::array<LongCardId, 20> own{};
    // The own cards are counted by their slots, not by the stored hand count: seat 2 is given 20
    // above, while here the -1 in slot 19 ends the hand at 19.
    EXPECT_EQ(store->GetOwnCards(own), 19);
    EXPECT_EQ(store->Snapshot().Int(1484), 77);
    EXPECT_EQ(store->Snapshot().SeatFlagWord(0), 0u);
    EXPECT_TRUE(store->Snapshot().BaoKinds().empty());

    // Full rows of 20: a seat's copy never runs into the next seat's row.
    CRecordImage end(1312 + 172);
    // Seat 1's row is full of 7s and seat 2's of 9s, so a copy that ran past the row would bring a
    // 9.
    end.Put(724, 1).Fill(848 + 80 * 1, 20, 7).Fill(848 + 80 * 2, 20, 9).Put(1312, 3);
    EXPECT_EQ(store->SetRoundResult(end.bytes), 1);
    EXPECT_EQ(store->SeatResult().Int(0), 3);
    std::array<LongCardId, 32> row{};
    EXPECT_EQ(store->GetSeatCards(1, row), 20);
    // The output has 32 places, and those after the row's 20 slots become -1.
    EXPECT_EQ(row[20], -1);
}

TEST(RoundResultView, ReadsScoresRowsAndUndealtCards)
{
    CRecordImage record(kRoundResult);
    record.Put(8, 4).Put(160 + 4, 1000).Put(192 + 4, 50).Put(288 + 4, -20).Put(320 + 4, -5).Put(384 + 4, 3);
    const char name[] = "abc";
    // Copies the three letters without the closing zero. The zero-filled record ends the name.
    std::copy(name, name + 3, record.bytes.begin() + 416 + 16);
    record.Put(660 + 12, 1).Put(680, 3).Put(832 + 8, 2).Put(848 + 144 * 2, 17).Put(848 + 144 * 2 + 4, 38);
    // Slot 38 is the last of 39 undealt cards, and the word right behind it, at 1580, is their
    // count.
    record.Put(1424 + 4 * 38, 82).Put(1580, 39);
    CRoundResultView view(record.bytes);
    EXPECT_EQ(view.ScoreBefore(1), 1000);
    EXPECT_EQ(view.SilverBefore(1), 50);
    EXPECT_EQ(view.ScoreChange(1), -20);
    EXPECT_EQ(view.SilverChange(1), -5);
    EXPECT_EQ(view.Level(1), 3);
    EXPECT_EQ(view.LevelName(1), "abc");
    EXPECT_TRUE(view.SeatWon(3));
    EXPECT_FALSE(view.SeatWon(0));
    EXPECT_EQ(view.WinnerSeat(), 3);
    EXPECT_EQ(view.RowCount(2), 2);
    EXPECT_EQ(view.RowCard(2, 1), 38);
    EXPECT_EQ(view.UndealtCard(38), 82);
    EXPECT_EQ(view.UndealtCount(), 39);
}

TEST(RoundResultView, HostileCountsAreClamped)
{
    CRecordImage record(kRoundResult);
    record.Put(832, 37).Put(836, -1).Put(1580, 40).Put(680, 4);
    CRoundResultView view(record.bytes);
    CLogCapture log;
    EXPECT_EQ(view.RowCount(0), 36);
    EXPECT_EQ(view.RowCount(1), 0);
    EXPECT_EQ(view.UndealtCount(), 39);
    EXPECT_EQ(view.WinnerSeat(), -1);
    // Without the index check this would read the first card of seat 1, because the rows follow
    // each other without a gap.
    EXPECT_EQ(view.RowCard(0, 36), -1);
    // Slot 39 would fall on the count at 1580 and return it as a card.
    EXPECT_EQ(view.UndealtCard(39), -1);
    EXPECT_TRUE(log.Contains("undealt count 40 clamped"));
    EXPECT_TRUE(log.Contains("winner seat 4 is no seat"));
}

TEST(SeatResultView, ReadsColumnsFanItemsAndFlags)
{
    CRecordImage record(kSeatResult);
    // Eight columns of 28 bytes start at offset 4, and the word at 24 within a column is its
    // completing row. Column 7 gets a card in row 3 and a completing row of 4.
    record.Put(0, 1).Put(4 + 28 * 7 + 4 * 3, 60).Put(4 + 28 * 7 + 24, 4).Put(4 + 28 * 0 + 24, 9);
    record.Put(232, 1).Put(236, 2).Put(240, 3).Put(244, int32_t(0x80200000u)).Put(248 + 12, 0x2000).Put(264 + 8, 6);
    CSeatResultView view(record.bytes);
    CLogCapture log;
    EXPECT_EQ(view.WinnerSeat(), 1);
    EXPECT_EQ(view.ColumnCard(7, 3), 60);
    EXPECT_EQ(view.ColumnCard(8, 0), -1);
    EXPECT_EQ(view.CompletingRow(7), 4);
    // Column 0 holds 9, more than a column has rows, and this is read as 0.
    EXPECT_EQ(view.CompletingRow(0), 0);
    EXPECT_EQ(view.PengAllRedCount(), 1);
    EXPECT_EQ(view.FourInOneAllRedCount(), 2);
    EXPECT_EQ(view.FourInOneCount(), 3);
    // The flags are compared unsigned, since their top bit would make a signed value negative.
    EXPECT_EQ(view.Flags(), 0x80200000u);
    EXPECT_TRUE(view.Flags() & SeatResultFlags::kSelfDrawn);
    EXPECT_EQ(view.EndSeatFlags(3), 0x2000u);
    EXPECT_EQ(view.FanTotal(2), 6);
}

}  // namespace
