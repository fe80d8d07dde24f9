// The poker deck's record views against the independent test table server: it packs the
// notifications the deck reads its own way (the drawn card with kings, the claims and the steal
// result with the cards taken after them) and reads the deck's steal request, and every field is
// compared by name.
#include "game/GameStateStore.h"
#include "game/poker/PokerNotifyRecords.h"
#include "game/poker/PokerProtocol.h"
#include "game/poker/PokerRecords.h"
#include "tests/game/support/TableServerRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs text commands through the table server's Python record code and compares the results with
// the deck's C++ views. For notifications the server packs a record, AnswerRecord turns its answer
// into bytes, and a view reads the fields back; for the steal request the deck encodes and the
// server reads. Commands in one call share server state, such as the hands dealt and the last card
// played, so their order matters. Because the two sides pack and read independently, a field moved
// on one side alone shows up as a mismatch.
TEST(PokerServerRecordsTest, ServerRecordLayouts_PokerNotificationsReadByNameWhatTheServerPacked)
{
    // The steal-result command is written as two adjacent literals that the compiler joins; the
    // space that ends the first keeps wait-count a separate word.
    const std::vector<std::string> answers = RunTableServerRecords("zemb", {
        "notify drawn seat=2 card=7 kings=52,53 flags2=0x10 flags0=4 status=0x400 current=2",
        "notify played seat=3 card=16 flags1=2 status=0x400 current=3",
        "notify peng seat=1 cards=3,29 taken=5,54 seat-flags=0x4 status=0x100 current=1",
        "notify played seat=0 card=17 status=0x400 current=0",
        "notify gang seat=2 cards=4,30,43 taken=1044,9 status=0x100 current=2",
        "notify steal-result seat=0 set0=52,53 set1=1,14,27 taken=9,1010 seat-flags=0x10 status=0x400 current=0 "
        "wait-count=1",
        "hand 1 2,15,28",
        "notify hand-refresh seat=1",
    });
    // Eight commands give seven answers, because hand only sets cards on the server and returns
    // nothing. The count has to hold before r is indexed below.
    ASSERT_EQ(answers.size(), 7u) << "python3 could not run the table server's record code";
    std::vector<std::vector<uint8_t>> r;
    for (const std::string& answer : answers)
        r.push_back(AnswerRecord(answer));

    const CPokerCardDrawnView drawn(r[0]);
    EXPECT_EQ(r[0].size(), PokerCardDrawnRecord::kSize);
    EXPECT_EQ(drawn.Seat(), 2);
    EXPECT_EQ(drawn.Card(), 7);
    EXPECT_EQ(drawn.ActionFlags(0), 4u);
    EXPECT_EQ(drawn.ActionFlags(2), 0x10u);
    ASSERT_EQ(drawn.KingCount(), 2);
    EXPECT_EQ(drawn.King(0), 52);
    EXPECT_EQ(drawn.King(1), 53);
    // An index past the count reads as -1, here and for Taken(2) of the claim below.
    EXPECT_EQ(drawn.King(2), -1);
    EXPECT_EQ(drawn.Status(), 0x400u);
    EXPECT_EQ(drawn.CurrentSeat(), 2);

    const CCardPlayedView played(r[1]);
    EXPECT_EQ(played.Seat(), 3);
    EXPECT_EQ(played.Card(), 16);
    EXPECT_EQ(played.ActionFlags(1), 2u);

    // The claim follows the play of card 16; the two hand cards match it in steps of 13: 3, 16,
    // 29.
    const CPokerClaimView peng(r[2]);
    EXPECT_EQ(r[2].size(), PokerClaimRecord::kSize);
    EXPECT_EQ(peng.Seat(), 1);
    EXPECT_EQ(peng.HandCard(0), 3);
    EXPECT_EQ(peng.HandCard(1), 29);
    EXPECT_EQ(peng.TakenCount(0), 2);
    EXPECT_EQ(peng.Taken(0), 5);
    EXPECT_EQ(peng.Taken(1), 54);
    EXPECT_EQ(peng.Taken(2), -1);
    EXPECT_EQ(peng.Status(), 0x100u);
    EXPECT_EQ(peng.ActionFlags(), 0x4u);
    EXPECT_EQ(peng.CurrentSeat(), 1);

    // The play of card 17 in r[3] is not read itself, but the gang command depends on it: that
    // command does not name the claimed card, and the server fills in the last one played.
    const CPokerClaimView gang(r[4]);
    EXPECT_EQ(gang.Seat(), 2);
    EXPECT_EQ(gang.ClaimedCard(), 17);
    EXPECT_EQ((std::vector<int32_t>{gang.HandCard(0), gang.HandCard(1), gang.HandCard(2)}),
              (std::vector<int32_t>{4, 30, 43}));
    EXPECT_EQ(gang.TakenCount(0), 2);
    EXPECT_EQ(gang.Taken(0), 1044);
    EXPECT_EQ(gang.Taken(1), 9);
    EXPECT_EQ(gang.CurrentSeat(), 2);

    const CPokerStealResultView steal(r[5]);
    EXPECT_EQ(steal.Seat(), 0);
    EXPECT_TRUE(steal.HasSets());
    EXPECT_EQ(steal.ActionFlags(), 0x10u);
    EXPECT_EQ(steal.Status(), 0x400u);
    EXPECT_EQ(steal.CurrentSeat(), 0);
    EXPECT_EQ(steal.TakenCount(0), 2);
    EXPECT_EQ(steal.Taken(0), 9);
    EXPECT_EQ(steal.Taken(1), 1010);
    // Taken returns the number as it was packed. DecodeTakenCard removes the added 1000, so 1010
    // means card 10.
    EXPECT_EQ(DecodeTakenCard(steal.Taken(1)), 10);
    ASSERT_EQ(steal.SetCount(), 2);
    EXPECT_EQ(steal.SetCard(0, 0), 52);
    EXPECT_EQ(steal.SetCard(0, 1), 53);
    // The command names no set types, so they are worked out from the cards: 0x400 for the pair 52
    // and 53, and 2 for the three cards 1, 14, 27.
    EXPECT_EQ(steal.SetType(0), 0x400);
    EXPECT_EQ(steal.SetCardCount(0), 2);
    EXPECT_EQ(steal.SetCard(1, 2), 27);
    EXPECT_EQ(steal.SetType(1), 2);
    EXPECT_EQ(steal.SetCardCount(1), 3);
    EXPECT_EQ(steal.WaitCount(), 1);

    const CHandRefreshView refresh(r[6]);
    EXPECT_EQ(refresh.Seat(), 1);
    ASSERT_EQ(refresh.Count(), 3);
    EXPECT_EQ((std::vector<int32_t>{refresh.Card(0), refresh.Card(1), refresh.Card(2)}),
              (std::vector<int32_t>{2, 15, 28}));
}

// The two hand commands feed both records: the round end reports those cards as rows, the round
// start as hand counts and own cards.
TEST(PokerServerRecordsTest, ServerRecordLayouts_PokerRoundStartAndResultReadByNameWhatTheServerPacked)
{
    const std::vector<std::string> answers = RunTableServerRecords("zemb", {
        "hand 1 4,5,6,7",
        "hand 2 8",
        "notify end winner=2 from=0 score=5,-5,10,-10 column0=1,14,27 row0=3 points=800 fans=7 "
        "result-flags=0x2000000",
        "notify start status=0x400 current=1 banker-flags=0x10",
    });
    ASSERT_EQ(answers.size(), 2u) << "python3 could not run the table server's record code";
    // The store is given the poker layout, which tells it where the fields of a record lie; it
    // must match the records loaded into it.
    CGameStateStore store(PokerRecordLayout());

    EXPECT_EQ(store.SetRoundResult(AnswerRecord(answers[0])), 1);
    const CRoundResultView result = store.RoundResult();
    EXPECT_EQ(result.WinnerSeat(), 2);
    // The command's from=0 names the seat that discarded, so this counts as a win by discard and
    // DiscardSeat gives 0.
    EXPECT_TRUE(IsWinByDiscard(result));
    EXPECT_EQ(DiscardSeat(result), 0);
    EXPECT_EQ(result.ScoreChange(3), -10);
    EXPECT_EQ(result.RowCount(1), 4);
    EXPECT_EQ(result.RowCard(1, 3), 7);
    EXPECT_EQ(result.RowCard(2, 0), 8);
    // A second view of the same round result, so the store must have accepted the record first.
    const CPokerSeatResultView winner(store.GetSeatResult());
    EXPECT_EQ(winner.WinnerSeat(), 2);
    EXPECT_EQ(winner.ColumnCard(0, 2), 27);
    EXPECT_EQ(winner.CompletingRow(0), 3);
    EXPECT_EQ(winner.WinnerPoints(), 800);
    EXPECT_EQ(winner.FanCount(), 7);
    EXPECT_EQ(winner.ResultFlags(), PokerResultFlags::kAllRed);

    ASSERT_TRUE(store.SetSnapshot(AnswerRecord(answers[1])));
    const CGameSnapshotView snapshot = store.Snapshot();
    EXPECT_EQ(snapshot.BankerSeat(), 1);
    EXPECT_EQ(snapshot.CurrentSeat(), 1);
    EXPECT_EQ(snapshot.Status(), 0x400u);
    EXPECT_EQ(snapshot.HandCount(1), 4);
    EXPECT_EQ(snapshot.HandCount(2), 1);
    // The own hand is the one dealt to seat 1, so index 3 is its last card, 7, and index 4 is past
    // the end.
    EXPECT_EQ(snapshot.OwnCard(3), 7);
    EXPECT_EQ(snapshot.OwnCard(4), -1);
}

TEST(PokerServerRecordsTest, ServerRecordLayouts_PokerStealRequestReadsByNameWhatTheTableWrote)
{
    // Unused card places hold kNoCard and the last number gives how many are real. The server must
    // honour that count, since its answer lists set0 as 52,53 without the padding.
    const std::vector<StealSet> sets{{{52, 53, kNoCard, kNoCard}, 0x400, 2}, {{1, 14, 27, 40}, 0x80, 4}};
    const RequestHeader header{101, 7, 3, 1};
    const std::vector<std::string> answers =
        RunTableServerRecords("zemb", {"request steal " + RecordHex(EncodePokerStealRecord(header, sets))});
    ASSERT_EQ(answers.size(), 1u) << "python3 could not run the table server's record code";
    // The answer is text with decimal numbers, so type 0x400 is compared as "1024". A missing name
    // makes at throw, which fails the test.
    const std::map<std::string, std::string> fields = AnswerFields(answers[0]);
    EXPECT_EQ(fields.at("present"), "1");
    EXPECT_EQ(fields.at("count"), "2");
    EXPECT_EQ(fields.at("set0"), "52,53");
    EXPECT_EQ(fields.at("type0"), std::to_string(0x400));
    EXPECT_EQ(fields.at("set1"), "1,14,27,40");
    EXPECT_EQ(fields.at("type1"), std::to_string(0x80));
}

}  // namespace
