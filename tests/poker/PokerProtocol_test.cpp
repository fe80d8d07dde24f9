// The poker deck's protocol: the 140-byte steal request with four set slots, the application's
// identity and its poker store, no draw-phase requests or notifications, and the counts of
// drawn kings and taken cards cut to their slots before the table sees a record.
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerProtocol.h"

#include "platform/ByteView.h"
#include "tests/game/GameAppFakes.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/poker/support/PokerNotifyBuilders.h"

#include <gtest/gtest.h>

#include <array>

using namespace card_test;

namespace {

// Checks the bytes of the steal request and what becomes of incoming records. Requests are encoded
// with this header and read back at fixed offsets. Notifications go through the application's
// handler, which drops records that are too short, cuts counts to the slots behind them, fills the
// poker store from round records and calls the table. A recording table keeps the name and bytes
// of each call, so the tests see a record as the table would. The table has to be attached before
// anything is dispatched.
const RequestHeader kHeader{55, 2, 7, 1};

TEST(PokerStealRecord, TwoSetsGoAtTwentyFourAndFortyEightWithTheirCountAtOneHundredTwenty)
{
    // An unused place in a set holds kNoCard, because 0 is itself a card id. It goes out as it is,
    // which the check at offset 36 shows.
    StealSet triplet{{7, 20, 33, kNoCard}, StealType::kTriplet, 3};
    StealSet kings{{52, 54, kNoCard, kNoCard}, StealType::kKings, 2};
    std::vector<StealSet> sets = {triplet, kings};
    std::vector<uint8_t> record = EncodePokerStealRecord(kHeader, sets);
    ASSERT_EQ(record.size(), 140u);
    platform::ByteReader in(record);
    EXPECT_EQ(in.I32(0), 55);
    // The header takes the first 16 bytes, and its last value stands at 12.
    EXPECT_EQ(in.I32(12), 1);
    // This is 1 even with two sets, so it says that something was chosen and not how many. The
    // number of sets stands at 120.
    EXPECT_EQ(in.I32(20), 1);
    // Set i starts at 24 + 24 * i, with four ids, then the type at +16 and the count at +20. The
    // second set therefore starts at 48 and has its type at 64.
    EXPECT_EQ(in.I32(24), 7);
    EXPECT_EQ(in.I32(32), 33);
    EXPECT_EQ(in.I32(36), kNoCard);
    EXPECT_EQ(in.I32(40), StealType::kTriplet);
    EXPECT_EQ(in.I32(44), 3);
    EXPECT_EQ(in.I32(48), 52);
    EXPECT_EQ(in.I32(52), 54);
    EXPECT_EQ(in.I32(64), StealType::kKings);
    EXPECT_EQ(in.I32(68), 2);
    EXPECT_EQ(in.I32(120), 2);
    EXPECT_EQ(in.I32(136), 0);
}

TEST(PokerStealRecord, AnEmptyChoiceCarriesZeroAtTwentyAndAtOneHundredTwenty)
{
    // An empty choice is still sent at full size, so the length does not depend on the number of
    // sets.
    std::vector<uint8_t> record = EncodePokerStealRecord(kHeader, {});
    ASSERT_EQ(record.size(), 140u);
    platform::ByteReader in(record);
    EXPECT_EQ(in.I32(20), 0);
    EXPECT_EQ(in.I32(120), 0);
}

TEST(PokerStealRecord, TypesGoOutAsChosenAndAFifthSetIsLeftOut)
{
    StealSet four{{1, 14, 27, 40}, StealType::kFourAsTriplet, 4};
    std::vector<StealSet> sets(5, four);
    // The fifth set needs ids of its own, or it could not be told from the four before it.
    sets[4].ids = {2, 15, 28, 41};
    std::vector<uint8_t> record = EncodePokerStealRecord(kHeader, sets);
    ASSERT_EQ(record.size(), 140u);
    platform::ByteReader in(record);
    EXPECT_EQ(in.I32(40), StealType::kFourAsTriplet);
    EXPECT_EQ(in.I32(44), 4);
    EXPECT_EQ(in.I32(36), 40);
    // Four sets end at 24 + 4 * 24 = 120, where the set count stands, so writing a fifth would run
    // over the count.
    EXPECT_EQ(in.I32(120), 4);
    for (size_t offset = 24; offset < 120; offset += 4)
        EXPECT_NE(in.I32(offset), 2) << offset;  // nothing of the fifth set
}

TEST(PokerProtocol, TakenCardsAboveTheMarkStandForTheirIdAndOthersAreChecked)
{
    // A value from 1000 to 1055 means the id above 1000, and 0 to 55 is an id as it stands. The
    // gap between them, with 56 and 999 at its ends, is no card, and neither is 1056.
    EXPECT_EQ(DecodeTakenCard(1000), 0);
    EXPECT_EQ(DecodeTakenCard(1055), 55);
    EXPECT_EQ(DecodeTakenCard(17), 17);
    EXPECT_EQ(DecodeTakenCard(-1), kNoCard);
    EXPECT_EQ(DecodeTakenCard(1056), kNoCard);
    EXPECT_EQ(DecodeTakenCard(56), kNoCard);
    EXPECT_EQ(DecodeTakenCard(999), kNoCard);
}

TEST(PokerProtocol, TakenCountsAreCutToWhatTheEarlierCountsLeft)
{
    struct Case
    {
        std::vector<int32_t> counts;
        std::vector<int32_t> kept;
    };
    // With room for 6, the counts 4, 4, 4 become 4, 2, 0, since each is cut to what is left. A
    // negative count becomes 0 and uses no room. The largest int takes all six, so the counts
    // cannot simply be added up first, as that sum would overflow.
    const Case cases[] = {
        {{2, 3, 1}, {2, 3, 1}},
        {{4, 4, 4}, {4, 2, 0}},
        {{-3, 7, 1}, {0, 6, 0}},
        {{int32_t(0x7fffffff), 1, 1}, {6, 0, 0}},
    };
    for (const Case& c : cases) {
        CRecordImage image(12);
        for (size_t i = 0; i < 3; ++i)
            image.Put(4 * i, c.counts[i]);
        // The result tells whether any count was altered. Counts of 2, 3 and 1 fill the six places
        // exactly and return false.
        bool changed = CutTakenCounts(image.bytes, 0, 3, 6);
        EXPECT_EQ(changed, c.counts != c.kept);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(image.Get(4 * i), c.kept[i]) << i;
    }
}

// Answers, sounds and pauses are replaced so that no test waits for a user or a timer.
class CTestPokerApp : public CPokerCardGameApp
{
public:
    int ShowGameMessageBox(const std::string&, int, int) override { return kAnswerOk; }

protected:
    bool PlaySoundResource(int32_t, uint32_t) override { return true; }
    void PauseBeforeRetry(uint32_t) override {}
};

class PokerAppTest : public testing::Test
{
protected:
    // The handler passes records on to this table, so it is set before any test body runs.
    void SetUp() override { app.SetCardTable(&table); }

    // True means that the handler took the record, which includes dropping it for being too short.
    // False means that the notification is not one it handles. Whether the table was reached shows
    // only in table.calls.
    bool Dispatch(int32_t id, const CRecordImage& image) { return app.GetNotifyHandler()->Dispatch(id, image.bytes); }

    CTestPokerApp app;
    CRecordingCardTable table;
    CLogCapture log;
};

TEST_F(PokerAppTest, IsThePokerProgramWithItsStoreAsGameDataBuffer)
{
    EXPECT_EQ(app.GetShortName(), "zemb");
    EXPECT_EQ(app.GetDefaultPort(), 21382);
    EXPECT_EQ(app.GetMajorVersion(), 1);
    EXPECT_EQ(app.GetMinorVersion(), 1);
    // Comparing addresses proves that the framework's state and the poker store are one object.
    // The same goes for the data buffer below, so a write through either is seen by both.
    EXPECT_EQ(app.GetGameState(), &app.GetPokerGameState());
    EXPECT_EQ(app.GetGameDataBuffer().data(), app.GetPokerGameState().GetSnapshot().data());
    EXPECT_EQ(app.GetGameDataBuffer().size(), 1564u);
    EXPECT_EQ(app.GetNotifyHandler(), &app.GetPokerNotifyHandler());
    EXPECT_EQ(app.GetCardConnection().Protocol().stealRecordSize, 140u);
    EXPECT_FALSE(app.GetCardConnection().Protocol().hasDrawPhase);
    std::string ini = app.GetGameIniPath();
    // Only the last eight characters are compared, since the folder in front depends on the
    // machine.
    EXPECT_EQ(ini.substr(ini.size() - 8), "zemb.ini");
}

TEST_F(PokerAppTest, DrawPhaseRequestsAreNeverSent)
{
    EXPECT_FALSE(app.GetCardConnection().ChoosePiao(true));
    EXPECT_FALSE(app.GetCardConnection().DeclareBao(3, true));
    EXPECT_FALSE(app.GetCardConnection().Continue());
    EXPECT_FALSE(app.GetCardConnection().PassDrawnCard(0, 3));
}

TEST_F(PokerAppTest, DrawPhaseNotificationsReachTheFrameworkUnchanged)
{
    for (int32_t id : {NTF_PIAO_CHOSEN, NTF_BAO_RESULT, NTF_CONTINUE, NTF_DRAWN_PASSED}) {
        SCOPED_TRACE(id);
        // The record is a full 228 bytes, so false comes from the notification itself and not from
        // a short record.
        EXPECT_FALSE(Dispatch(id, CRecordImage(228)));
    }
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(PokerAppTest, RoundRecordsLandInThePokerStore)
{
    // 308 bytes is the smallest size accepted. The first hand slot at 212 becomes OwnCard(0).
    EXPECT_TRUE(Dispatch(NTF_ROUND_START, CRecordImage(308).Put(32, 4).Put(212, 53)));
    EXPECT_EQ(app.GetPokerGameState().GetRoundNumber(), 4);
    EXPECT_EQ(app.GetPokerGameState().Snapshot().OwnCard(0), 53);
    EXPECT_EQ(table.Names(), std::vector<std::string>{"OnRoundStart"});

    // A round end is the 1312-byte round result followed by a 172-byte seat result, so the
    // winner's points at 144 of the second part stand at 1312 + 144.
    CRecordImage end(1312 + 172);
    end.Put(0, 0x100000).Put(724, 1).Put(1312 + 144, 800);
    EXPECT_TRUE(Dispatch(NTF_ROUND_END, end));
    EXPECT_TRUE(app.GetPokerGameState().IsWinByDiscard());
    EXPECT_EQ(app.GetPokerGameState().PokerSeatResult().WinnerPoints(), 800);
    EXPECT_EQ(app.GetRoundSummary().size(), 560u);

    // Records of the long-card sizes are too short here.
    table.calls.clear();
    // Each record is one byte below its minimum. The handler still answers true, and only the
    // empty call list shows the drop.
    EXPECT_TRUE(Dispatch(NTF_ROUND_START, CRecordImage(307)));
    EXPECT_TRUE(Dispatch(NTF_ROUND_END, CRecordImage(1311)));
    EXPECT_TRUE(table.calls.empty());
}

// The size is the smallest one accepted, so one byte less must not reach the named handler.
struct ShortCase
{
    int32_t id;
    size_t size;
    const char* handler;
};

TEST_F(PokerAppTest, PokerRecordsAreDroppedBelowTheirLastFieldRead)
{
    const ShortCase cases[] = {
        {NTF_CARD_DRAWN, 56, "OnCardDrawn"},
        {NTF_PENG, 72, "OnPengDone"},
        {NTF_GANG, 72, "OnGangDone"},
        {NTF_GANG_EXPOSED, 72, "OnGangDone"},
        {NTF_STEAL_RESULT, 216, "OnStealResult"},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.handler);
        table.calls.clear();
        EXPECT_TRUE(Dispatch(c.id, CRecordImage(c.size - 1)));
        EXPECT_TRUE(table.calls.empty());
        CRecordImage image(c.size);
        // A word other than zero makes the comparison of bytes below meaningful. With no counts
        // set nothing is cut, so the record has to arrive unchanged.
        image.Put(0, 2);
        EXPECT_TRUE(Dispatch(c.id, image));
        ASSERT_EQ(table.Names(), std::vector<std::string>{c.handler});
        EXPECT_EQ(table.calls[0].record, image.bytes);
    }
}

TEST_F(PokerAppTest, CountsOfKingsAndTakenCardsAreCutBeforeTheTableSeesThem)
{
    EXPECT_TRUE(Dispatch(NTF_CARD_DRAWN, CPokerCardDrawnNotify().KingCount(9)));
    // Six places for the counts 5, 5, 5 leave 5, 1, 0.
    EXPECT_TRUE(Dispatch(NTF_PENG, CPokerClaimNotify().TakenCount(0, 5).TakenCount(1, 5).TakenCount(2, 5)));
    // The -1 becomes 0 and takes no room, so the 40 behind it gets all six places.
    EXPECT_TRUE(Dispatch(NTF_GANG, CPokerClaimNotify().TakenCount(0, -1).TakenCount(1, 40)));
    // A steal result has twenty places: 12, 12, 1 becomes 12, 8, 0. Its number of sets is cut from
    // 7 to 4 separately.
    EXPECT_TRUE(
        Dispatch(NTF_STEAL_RESULT,
                 CPokerStealResultNotify().TakenCount(0, 12).TakenCount(1, 12).TakenCount(2, 1).SetCount(7)));
    ASSERT_EQ(table.calls.size(), 4u);
    // Calls are numbered in the order of the dispatches above: drawn, peng, gang, steal.
    auto at = [&](size_t call, size_t offset) {
        return platform::ByteReader(table.calls[call].record).I32(offset);
    };
    EXPECT_EQ(at(0, 44), 4);
    EXPECT_EQ(at(1, 24), 5);
    EXPECT_EQ(at(1, 28), 1);
    EXPECT_EQ(at(1, 32), 0);
    EXPECT_EQ(at(2, 24), 0);
    EXPECT_EQ(at(2, 28), 6);
    EXPECT_EQ(at(3, 20), 12);
    EXPECT_EQ(at(3, 24), 8);
    EXPECT_EQ(at(3, 28), 0);
    EXPECT_EQ(at(3, 208), 4);
    EXPECT_TRUE(log.Contains("cut"));
}

}  // namespace

namespace {

TEST_F(PokerAppTest, NoisyRecordsOfAnySizeNeitherCrashNorReachTheTableUnchecked)
{
    const int32_t ids[] = {NTF_ROUND_START, NTF_ROUND_END, NTF_CARD_PLAYED, NTF_HAND_REFRESH, NTF_CARD_DRAWN,
                           NTF_PENG,        NTF_GANG,      NTF_STEAL_RESULT, NTF_CHI,         NTF_RELAY};
    // The fixed seed makes every run use the same records, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so they are shifted out.
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        // Sizes reach 1599, beyond the 1484 bytes of a round end with one seat result, so both
        // short and complete records occur.
        CRecordImage image(next() % 1600);
        for (uint8_t& byte : image.bytes)
            byte = uint8_t(next());
        // The same bytes go to all ten notifications. The return value is ignored, since what
        // matters is what was recorded and stored.
        for (int32_t id : ids)
            app.GetNotifyHandler()->Dispatch(id, image.bytes);
    }
    for (const TableCall& call : table.calls) {
        platform::ByteReader in(call.record);
        if (call.name == "OnCardDrawn") {
            EXPECT_GE(in.I32(44), 0);
            EXPECT_LE(in.I32(44), 4);
        } else if (call.name == "OnStealResult") {
            EXPECT_LE(in.I32(20) + in.I32(24) + in.I32(28), 20);
            EXPECT_LE(in.I32(208), 4);
        } else if (call.name == "OnPengDone") {
            EXPECT_LE(in.I32(24) + in.I32(28) + in.I32(32), 6);
        }
    }
    // The buffer is larger than a hand of twenty, so it is not the buffer that keeps the count
    // down.
    std::array<PokerCardId, 32> cards{};
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_LE(app.GetPokerGameState().GetSeatCards(seat, cards), 20);
    EXPECT_LE(app.GetPokerGameState().GetOwnCards(cards), 20);
}

}  // namespace
