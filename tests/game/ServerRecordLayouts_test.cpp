// Our long-card record views against the independent test table server: it packs each
// notification from known field values and reads each request we build, and every field is
// compared by name, so that the views and the server cannot agree on a wrong offset by sharing it.
#include "game/CardConnection.h"
#include "game/GameStateStore.h"
#include "game/NotifyRecords.h"
#include "platform/Gbk.h"
#include "tests/game/support/TableServerRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test here follows one path: text lines go to the table server's record code, and either
// the bytes it packs are read through our views, or the bytes we encode are read back by it as
// named fields. Expected values come from the text lines or from values the server fills in
// itself, so changing a line usually means changing the checks that follow it.
class LongCardServerRecordsTest : public ::testing::Test
{
protected:
    // The server's record of each notification line, in order.
    std::vector<std::vector<uint8_t>> Pack(const std::vector<std::string>& lines)
    {
        // All lines go over in one call because the server carries state from one to the next. A
        // line such as "hand 1 4,5,6" only sets that state and gives no record, so a record's
        // index can be lower than its line's index.
        const std::vector<std::string> answers = RunTableServerRecords("yorv", lines);
        std::vector<std::vector<uint8_t>> records;
        for (const std::string& answer : answers)
            records.push_back(AnswerRecord(answer));
        return records;
    }

    // Shared by every encoded request. The relay case passes no seat of its own, yet expects the
    // server to read seat 1, which comes from this header.
    RequestHeader header{101, 7, 3, 1};
};

TEST_F(LongCardServerRecordsTest, ServerRecordLayouts_EveryNotificationReadsByNameWhatTheServerPacked)
{
    // The one "hand" line yields no record, so these 23 lines give 22 records, and from
    // "hand-refresh" on each index is one less than the line's position. Adding or removing a line
    // shifts every index after it.
    const std::vector<std::vector<uint8_t>> r = Pack({
        "notify ready seat=2",
        "notify look-ask user=901",
        "notify look-permission player=101 user=902 allow=1",
        "hand 1 4,5,6",
        "notify hand-refresh seat=1",
        "notify drawn seat=2 card=5 flags1=6 flags3=8 status=0x400 current=3",
        "notify drawn seat=3 card=20 status=0x400000 current=3 king=1",
        "notify played seat=2 card=17 flags0=1 flags1=6 status=0x400 current=2",
        "notify peng seat=1 cards=38,59 status=0x400000 current=1",
        "notify chi seat=3 card=30",
        "notify played seat=0 card=6 status=0x400 current=0",
        "notify gang seat=2 cards=27,48,69 status=0x400000 current=2",
        "notify gang-exposed seat=0 cards=26 type=2 status=0x400000 current=0",
        "notify exit-request user=100 let me go",
        "notify exit-answer user=102 asker=101 agree=1",
        "notify steal-result seat=1 set0=3,24,45 set1=8,29,50,71 status=0x400000 current=1 wait-count=2",
        "notify piao-chosen seat=2 piao=1 all=1 status=0x100 current=0",
        "notify bao-result seat=2 bao=1 card=50 status=0x100 current=2 kinds=3,4 wait-count=1",
        "notify continue seat=1 card=33 status=0x100 current=1 seat-flags=0x20 wait-count=3",
        "notify continue seat=0 card=40 king=1 status=0x400000 current=0",
        "notify drawn-passed seat=1 status=0x100 current=2 wait-count=4",
        "notify relay seat=2 sub=auto-play payload=1",
        "notify relay seat=3 sub=online-list payload=1,0,1,1",
    });
    // This has to stop the test rather than just note a failure, because everything below indexes
    // r up to 21 without a further check.
    ASSERT_EQ(r.size(), 22u) << "python3 could not run the table server's record code";

    // The line names only seat 2, so the user id 102 is the server's own. Checking both shows that
    // the view does not mix up the two fields.
    const CPlayerReadyView ready(r[0]);
    EXPECT_EQ(ready.UserId(), 102);
    EXPECT_EQ(ready.Seat(), 2);
    EXPECT_EQ(CLookCardAskView(r[1]).AskerUserId(), 901);
    const CLookCardPermissionView permission(r[2]);
    EXPECT_EQ(permission.PlayerUserId(), 101);
    EXPECT_EQ(permission.LookerOnUserId(), 902);
    EXPECT_EQ(permission.Allowed(), 1);

    // The cards 4, 5, 6 were set by the earlier "hand 1" line; the refresh line itself names only
    // the seat.
    const CHandRefreshView refresh(r[3]);
    EXPECT_EQ(refresh.Seat(), 1);
    ASSERT_EQ(refresh.Count(), 3);
    EXPECT_TRUE(refresh.HoldsCards(3));
    EXPECT_EQ((std::vector<int32_t>{refresh.Card(0), refresh.Card(1), refresh.Card(2)}), (std::vector<int32_t>{4, 5, 6}));

    // Action flags are held per seat. The line sets flags1=6 and flags3=8, so seat 0 must read 0,
    // and a view that stepped by the wrong amount would put the 6 or the 8 under another seat.
    const CCardDrawnView drawn(r[4]);
    EXPECT_EQ(drawn.Seat(), 2);
    EXPECT_EQ(drawn.Card(), 5);
    EXPECT_EQ(drawn.ActionFlags(0), 0u);
    EXPECT_EQ(drawn.ActionFlags(1), 6u);
    EXPECT_EQ(drawn.ActionFlags(3), 8u);
    EXPECT_EQ(drawn.Status(), 0x400u);
    EXPECT_EQ(drawn.CurrentSeat(), 3);
    EXPECT_FALSE(drawn.IsKing());
    // The record before this one leaves out king and must read false, so the pair shows that the
    // view follows the field and not a constant.
    EXPECT_TRUE(CCardDrawnView(r[5]).IsKing());

    const CCardPlayedView played(r[6]);
    EXPECT_EQ(played.Seat(), 2);
    EXPECT_EQ(played.Card(), 17);
    EXPECT_EQ(played.ActionFlags(0), 1u);
    EXPECT_EQ(played.ActionFlags(1), 6u);
    EXPECT_EQ(played.ActionFlags(2), 0u);

    // Peng, gang and exposed gang are all read through the same view. Peng fills two hand cards,
    // gang three and exposed gang one, and only the slots a claim fills are checked.
    const CClaimView peng(r[7]);
    EXPECT_EQ(peng.Seat(), 1);
    EXPECT_EQ(peng.HandCard(0), 38);
    EXPECT_EQ(peng.HandCard(1), 59);
    EXPECT_EQ(peng.Status(), 0x400000u);
    EXPECT_EQ(peng.CurrentSeat(), 1);

    const CChiView chi(r[8]);
    EXPECT_EQ(chi.Seat(), 3);
    EXPECT_EQ(chi.HandCard(), 30);

    // The gang line names no claimed card. The 6 is the card of the "played seat=0 card=6" line
    // just before it, whose own record r[9] is not read; without that line, or with another play
    // in between, this value would change.
    const CClaimView gang(r[10]);
    EXPECT_EQ(gang.Seat(), 2);
    EXPECT_EQ(gang.ClaimedCard(), 6);
    EXPECT_EQ((std::vector<int32_t>{gang.HandCard(0), gang.HandCard(1), gang.HandCard(2)}),
              (std::vector<int32_t>{27, 48, 69}));
    EXPECT_TRUE(gang.IsGangFromHand());
    EXPECT_EQ(gang.Status(), 0x400000u);
    EXPECT_EQ(gang.CurrentSeat(), 2);
    // An exposed gang differs by its type: type=2 on the line must read as not from the hand,
    // while the gang above, whose line gives no type, reads as from the hand.
    const CClaimView exposed(r[11]);
    EXPECT_EQ(exposed.Seat(), 0);
    EXPECT_EQ(exposed.HandCard(0), 26);
    EXPECT_EQ(exposed.GangType(), 2);
    EXPECT_FALSE(exposed.IsGangFromHand());

    const CExitRequestView exitRequest(r[12]);
    EXPECT_EQ(exitRequest.AskerUserId(), 100);
    EXPECT_EQ(exitRequest.Reason(), "let me go");
    const CExitAnswerView exitAnswer(r[13]);
    EXPECT_EQ(exitAnswer.AnswererUserId(), 102);
    EXPECT_EQ(exitAnswer.AskerUserId(), 101);
    EXPECT_TRUE(exitAnswer.Agreed());

    // This view also takes the protocol, unlike the other views in this test, so the long-card one
    // has to be passed for the set layout to match the server's.
    const CStealResultView steal(r[14], LongCardProtocol());
    EXPECT_EQ(steal.Seat(), 1);
    EXPECT_TRUE(steal.HasSets());
    EXPECT_EQ(steal.Status(), 0x400000u);
    EXPECT_EQ(steal.CurrentSeat(), 1);
    ASSERT_EQ(steal.SetCount(), 2);
    // Set 0 has three cards, so its fourth slot must read -1, while set 1 fills all four and ends
    // in 71. The lines give no set types: the server supplies 2 for the three-card set and 0x80
    // for the four-card one.
    EXPECT_EQ((std::vector<int32_t>{steal.SetCard(0, 0), steal.SetCard(0, 1), steal.SetCard(0, 2), steal.SetCard(0, 3)}),
              (std::vector<int32_t>{3, 24, 45, -1}));
    EXPECT_EQ(steal.SetType(0), 2);
    EXPECT_EQ(steal.SetCardCount(0), 3);
    EXPECT_EQ(steal.SetCard(1, 3), 71);
    EXPECT_EQ(steal.SetType(1), 0x80);
    EXPECT_EQ(steal.SetCardCount(1), 4);
    EXPECT_EQ(steal.WaitCount(), 2);

    const CPiaoChosenView piao(r[15]);
    EXPECT_EQ(piao.Seat(), 2);
    EXPECT_TRUE(piao.Piao());
    EXPECT_TRUE(piao.AllChosen());
    EXPECT_EQ(piao.Status(), 0x100u);
    EXPECT_EQ(piao.CurrentSeat(), 0);

    const CBaoResultView bao(r[16]);
    EXPECT_EQ(bao.Seat(), 2);
    EXPECT_TRUE(bao.Bao());
    EXPECT_EQ(bao.BaoCard(), 50);
    EXPECT_EQ(bao.Status(), 0x100u);
    EXPECT_EQ(bao.CurrentSeat(), 2);
    // The size is asserted first because the next lines index into the block.
    ASSERT_EQ(bao.BaoBlock().size(), kBaoBlockSize);
    // The line's kinds=3,4 show up at bytes 4 and 8, so the kinds start four bytes into the block
    // and lie four bytes apart.
    EXPECT_EQ(bao.BaoBlock()[4], 3);  // the block's first bao kind
    EXPECT_EQ(bao.BaoBlock()[8], 4);
    EXPECT_EQ(bao.WaitCount(), 1);

    const CContinueView next(r[17]);
    EXPECT_EQ(next.Seat(), 1);
    EXPECT_EQ(next.ActionFlags(), 0x20u);
    EXPECT_EQ(next.Status(), 0x100u);
    EXPECT_EQ(next.CurrentSeat(), 1);
    EXPECT_EQ(next.Card(), 33);
    EXPECT_FALSE(next.IsKing());
    EXPECT_EQ(next.BaoBlock().size(), kBaoBlockSize);
    EXPECT_EQ(next.WaitCount(), 3);
    // The server's whole continue record must be exactly as long as the size our record type
    // declares, which catches a field missing at the end that no single field check would show.
    EXPECT_EQ(r[17].size(), ContinueRecord::kKeptSize);
    EXPECT_TRUE(CContinueView(r[18]).IsKing());

    const CDrawnPassedView passed(r[19]);
    EXPECT_EQ(passed.Seat(), 1);
    EXPECT_EQ(passed.Status(), 0x100u);
    EXPECT_EQ(passed.CurrentSeat(), 2);
    EXPECT_EQ(passed.BaoBlock().size(), kBaoBlockSize);
    EXPECT_EQ(passed.WaitCount(), 4);

    RelayHeader relay;
    std::span<const uint8_t> payload;
    // Decode fills both the header and a span over the payload. It is asserted because the views
    // below read that span, and r must stay alive as long as they do.
    ASSERT_TRUE(RelayHeader::Decode(r[20], relay, payload));
    EXPECT_EQ(relay.senderChair, 2);
    EXPECT_EQ(relay.target, kRelayTargetOthers);
    EXPECT_EQ(relay.gameId, 11);
    EXPECT_EQ(relay.subId, RELAY_AUTO_PLAY);
    // The line's single payload value 1 arrives as four bytes. Target and game id are not on the
    // line either, so those two checks cover what the server fills in.
    EXPECT_EQ(relay.payloadLength, 4);
    EXPECT_TRUE(CRelayPayloadView(payload).HasAutoPlay());
    EXPECT_TRUE(CRelayPayloadView(payload).AutoPlayOn());
    // The same relay and payload variables are filled again here, so nothing about the auto-play
    // record can be checked after this point.
    ASSERT_TRUE(RelayHeader::Decode(r[21], relay, payload));
    const CRelayPayloadView online(payload);
    ASSERT_TRUE(online.HasOnlineList());
    EXPECT_EQ((std::vector<bool>{online.Online(0), online.Online(1), online.Online(2), online.Online(3)}),
              (std::vector<bool>{true, false, true, true}));
}

TEST_F(LongCardServerRecordsTest, ServerRecordLayouts_RoundStartAndResultReadByNameWhatTheServerPacked)
{
    // The order matters: the piao choice and the hands are state that the later "end" and "start"
    // records draw on. The four "hand" lines give no record, so r holds piao at 0, the result at 1
    // and the snapshot at 2.
    const std::vector<std::vector<uint8_t>> r = Pack({
        "notify piao-chosen seat=2 piao=1",
        "hand 0 1,2,3",
        "hand 1 4,5,6,7",
        "hand 2 8",
        "hand 3 9,10",
        "notify end winner=2 score=5,-5,10,-10 silver=50,-50,100,-100 column0=11,32,53 row0=2 "
        "result-flags=0x200000 fans=1,2,3,4",
        "notify start status=0x100 current=3",
    });
    ASSERT_EQ(r.size(), 3u) << "python3 could not run the table server's record code";
    CGameStateStore store;

    // The round result and the seat result below are both read back from the store after this one
    // call, so it has to come before either view is taken.
    EXPECT_EQ(store.SetRoundResult(r[1]), 1);
    const CRoundResultView result = store.RoundResult();
    EXPECT_FALSE(result.IsNoWinner());
    EXPECT_EQ(result.WinnerSeat(), 2);
    EXPECT_EQ(result.SeatResultCount(), 1);
    EXPECT_TRUE(result.SeatWon(2));
    EXPECT_FALSE(result.SeatWon(0));
    const int32_t scores[] = {5, -5, 10, -10};
    // The line gives silver as ten times score, for example -5 and -50 for seat 1, so a single
    // table serves both. The balances before the round, 500 and 1000, are not on the line and come
    // from the server.
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(result.ScoreBefore(seat), 500);
        EXPECT_EQ(result.SilverBefore(seat), 1000);
        EXPECT_EQ(result.ScoreChange(seat), scores[seat]);
        EXPECT_EQ(result.SilverChange(seat), 10 * scores[seat]);
        EXPECT_EQ(result.Level(seat), 1);
        EXPECT_EQ(result.LevelName(seat), GBK_TEXT("新手"));
    }
    // The rows are the hands set earlier: seat 1 was given 4,5,6,7, so its row counts four and
    // ends in 7, and seat 2 was given the single card 8.
    EXPECT_EQ(result.RowCount(1), 4);
    EXPECT_EQ(result.RowCard(1, 3), 7);
    EXPECT_EQ(result.RowCount(2), 1);
    EXPECT_EQ(result.RowCard(2, 0), 8);
    EXPECT_EQ(result.UndealtCount(), 0);
    const CSeatResultView winner = store.SeatResult();
    EXPECT_EQ(winner.WinnerSeat(), 2);
    // The column holds three cards, so the fourth position must read -1.
    EXPECT_EQ((std::vector<int32_t>{winner.ColumnCard(0, 0), winner.ColumnCard(0, 1), winner.ColumnCard(0, 2),
                                    winner.ColumnCard(0, 3)}),
              (std::vector<int32_t>{11, 32, 53, -1}));
    EXPECT_EQ(winner.CompletingRow(0), 2);
    EXPECT_EQ(winner.Flags(), 0x200000u);
    // Nothing on the "end" line sets this flag, so the check fails if the piao line is dropped or
    // moved after it.
    EXPECT_EQ(winner.EndSeatFlags(2), 0x1000u);  // the piao chosen before
    EXPECT_EQ(winner.FanTotal(3), 4);

    // Asserted because the snapshot view reads what this call leaves in the store. Round number,
    // base stakes, banker and turn seconds are not on the "start" line and are the server's own
    // values.
    ASSERT_TRUE(store.SetSnapshot(r[2]));
    const CGameSnapshotView snapshot = store.Snapshot();
    EXPECT_EQ(snapshot.RoundNumber(), 1);
    EXPECT_EQ(snapshot.BaseSilver(), 100);
    EXPECT_EQ(snapshot.BaseScore(), 10);
    EXPECT_EQ(snapshot.BankerSeat(), 1);
    EXPECT_EQ(snapshot.CurrentSeat(), 3);
    EXPECT_EQ(snapshot.Status(), 0x100u);
    EXPECT_EQ(snapshot.TurnSeconds(), 2);
    EXPECT_EQ(snapshot.HandCount(0), 3);
    EXPECT_EQ(snapshot.HandCount(1), 4);
    // The own hand is that of seat 1. It holds 4,5,6,7, so index 3 reads 7 and index 4, one past
    // the end, reads -1.
    EXPECT_EQ((std::vector<int32_t>{snapshot.OwnCard(0), snapshot.OwnCard(3), snapshot.OwnCard(4)}),
              (std::vector<int32_t>{4, 7, -1}));
    EXPECT_TRUE(snapshot.BaoKinds().empty());
}

TEST_F(LongCardServerRecordsTest, ServerRecordLayouts_EveryRequestReadsByNameWhatTheTableWrote)
{
    // The name is the request word the server is asked to read the record as, and fields holds the
    // expected values as text in the form its answer uses.
    struct Case
    {
        std::string name;
        std::vector<uint8_t> record;
        std::map<std::string, std::string> fields;
    };
    const std::vector<LongCardId> played{17};
    // A set of three leaves its fourth slot as kNoCard and gives its count as 3. The server must
    // then list only 3,24,45 for it, with type 2.
    const StealSet triplet{{3, 24, 45, kNoCard}, 2, 3};
    const std::vector<uint8_t> payload{1, 0, 0, 0};
    // The numbers within a record mostly differ, so swapped fields show up: peng has seat 3, card
    // 5 and cards 26,47. The hu case passes -1 to check that a negative card keeps its sign, and
    // the space in "bye now" comes back as an underscore. The relay payload bytes 1,0,0,0 read as
    // the single value 1.
    const Case cases[] = {
        {"play", EncodePlayCardRecord(header, "0011", played), {{"card", "17"}, {"count", "1"}}},
        {"pass", EncodePassRecord(header, 2, 40), {{"seat", "2"}, {"card", "40"}}},
        {"peng", EncodePengRecord(header, 3, 5, 26, 47), {{"seat", "3"}, {"card", "5"}, {"cards", "26,47"}}},
        {"chi", EncodeChiRecord(header, 0, 6, 8), {{"seat", "0"}, {"card", "6"}, {"partner", "8"}}},
        {"gang", EncodeGangRecord(header, REQ_GANG, 2, 9, {30, 51, 72}),
         {{"seat", "2"}, {"card", "9"}, {"cards", "30,51,72"}}},
        {"gang-exposed", EncodeGangRecord(header, REQ_GANG_EXPOSED, 1, 10, {31, 52, 73}),
         {{"seat", "1"}, {"card", "10"}, {"cards", "31,52,73"}}},
        {"hu", EncodeHuRecord(header, 1, -1, kHuOwnHand),
         {{"seat", "1"}, {"card", "-1"}, {"flag", std::to_string(kHuOwnHand)}}},
        {"steal", EncodeStealRecord(header, std::span<const StealSet>(&triplet, 1)),
         {{"present", "1"}, {"count", "1"}, {"set0", "3,24,45"}, {"type0", "2"}}},
        {"piao", EncodePiaoRecord(header, true), {{"piao", "1"}}},
        {"bao", EncodeBaoRecord(header, 50, true), {{"bao", "1"}, {"card", "50"}}},
        {"pass-drawn", EncodePassDrawnRecord(header, 33), {{"card", "33"}}},
        {"look-answer", EncodeLookCardAnswerRecord(header, 900, true), {{"user", "900"}, {"allow", "1"}}},
        {"exit", EncodeExitRecord(header, "bye now"), {{"reason", "bye_now"}}},
        {"exit-answer", EncodeExitAnswerRecord(header, 102, false), {{"user", "102"}, {"agree", "0"}}},
        {"relay", EncodeRelayRecord(header, kRelayTargetOthers, 11, RELAY_AUTO_PLAY, payload, 0),
         {{"seat", "1"}, {"target", "-2"}, {"sub", std::to_string(RELAY_AUTO_PLAY)}, {"payload", "1"}}},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases)
        lines.push_back("request " + c.name + " " + RecordHex(c.record));
    const std::vector<std::string> answers = RunTableServerRecords("yorv", lines);
    // Answers are matched to cases by index alone, so there has to be exactly one for each case
    // before the loop starts.
    ASSERT_EQ(answers.size(), std::size(cases)) << "python3 could not run the table server's record code";
    for (size_t i = 0; i < answers.size(); ++i) {
        const Case& c = cases[i];
        const std::map<std::string, std::string> read = AnswerFields(answers[i]);
        // Only the listed fields are compared; others in the server's answer are ignored, so a new
        // field needs an entry in its case to be covered.
        for (const auto& [field, value] : c.fields) {
            const auto found = read.find(field);
            // Asserted because found is dereferenced next. A missing field therefore ends the
            // whole test, while a wrong value is reported and the remaining fields are still
            // compared.
            ASSERT_NE(found, read.end()) << c.name << " " << field;
            EXPECT_EQ(found->second, value) << c.name << " " << field;
        }
    }
}

}  // namespace
