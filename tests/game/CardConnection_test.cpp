// The game's request records byte by byte, the relay's cut at 256 bytes, and the session's
// rules for game requests: 5-second time-outs and one bring-back for each waited request that
// fails, none for requests that are not waited for.
#include "game/CardConnection.h"

#include "GameAppFakes.h"
#include "platform/ByteView.h"
#include "shell/ReplyCodes.h"
#include "support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace card_test;

namespace {

// Checks the request encoders at fixed byte offsets, then the rules for failed requests on a
// connection that is never opened. The record tests encode with this header, whose four values
// differ so that swapped fields show, and read the bytes back with offsets written out as numbers.
// The connection tests use a fixture whose resync handler only logs, so the length of that log is
// the number of bring-backs. With no connection open a waited request fails at once, which is how
// those tests provoke a bring-back.
const RequestHeader kHeader{55, 2, 7, 1};

// The record's ints from offset 16 on, until its end.
std::map<size_t, int32_t> NonZeroInts(const std::vector<uint8_t>& record, size_t from = 16)
{
    // Zeros are left out, so comparing the whole map also proves that every int it does not list
    // is zero.
    std::map<size_t, int32_t> ints;
    platform::ByteReader in(record);
    // The bound keeps the last read inside the record: with 40 bytes the offsets run from 16 to
    // 36.
    for (size_t offset = from; offset + 4 <= record.size(); offset += 4)
        if (int32_t value = in.I32(offset))
            ints[offset] = value;
    return ints;
}

// One row of the table below; the name only labels a failure.
struct RecordCase
{
    const char* name;
    std::vector<uint8_t> record;
    size_t size;
    std::map<size_t, int32_t> ints;  // every nonzero int from +16 on
};

TEST(CardRequestRecords, EveryRecordHasItsLengthHeaderAndFields)
{
    // A zero argument leaves no entry, so the first gang row has nothing at 16 while the exposed
    // one has 1 there. Chi carries its card 40 twice, at 20 and 28, and a missing card is written
    // as -1, not 0. The claim timeout takes no arguments of its own: its three ints repeat 7, 1
    // and 55 from the header.
    std::vector<RecordCase> cases = {
        {"claim timeout", EncodeClaimTimeoutRecord(kHeader), 96, {{20, 7}, {24, 1}, {28, 55}}},
        {"pass", EncodePassRecord(kHeader, 3, 40), 40, {{16, 3}, {20, 40}}},
        {"peng", EncodePengRecord(kHeader, 3, 40, 19, 61), 64, {{16, 3}, {20, 40}, {24, 19}, {28, 61}, {32, -1}}},
        {"chi", EncodeChiRecord(kHeader, 2, 40, 5), 48, {{16, 2}, {20, 40}, {24, 5}, {28, 40}}},
        {"gang", EncodeGangRecord(kHeader, REQ_GANG, 0, 9, {30, 51, 72}), 64,
         {{20, 9}, {24, 30}, {28, 51}, {32, 72}}},
        {"gang exposed", EncodeGangRecord(kHeader, REQ_GANG_EXPOSED, 1, 9, {30, 51, 72}), 64,
         {{16, 1}, {20, 9}, {24, 30}, {28, 51}, {32, 72}, {36, 256}}},
        {"hu button", EncodeHuRecord(kHeader, 2, 17, kHuFromButton), 48, {{16, 2}, {20, 17}}},
        {"hu own hand", EncodeHuRecord(kHeader, 1, kNoCard, kHuOwnHand), 48, {{16, 1}, {20, -1}, {24, 0x8000000}}},
        {"hu named seat", EncodeHuRecord(kHeader, 0, 0, kHuNamedSeat), 48, {{24, 64}}},
        {"look card", EncodeLookCardRecord(kHeader), 32, {}},
        {"look card answer", EncodeLookCardAnswerRecord(kHeader, 88, true), 40, {{16, 88}, {20, 1}}},
        {"look card deny", EncodeLookCardAnswerRecord(kHeader, 88, false), 40, {{16, 88}}},
        {"exit answer", EncodeExitAnswerRecord(kHeader, 44, true), 40, {{16, 44}, {20, 1}}},
        {"piao", EncodePiaoRecord(kHeader, true), 52, {{20, 1}}},
        {"no piao", EncodePiaoRecord(kHeader, false), 52, {}},
        {"bao", EncodeBaoRecord(kHeader, 33, true), 104, {{20, 1}, {24, 33}}},
        {"no bao", EncodeBaoRecord(kHeader, kNoCard, false), 104, {{24, -1}}},
        {"continue", EncodeContinueRecord(kHeader), 36, {}},
        {"pass drawn", EncodePassDrawnRecord(kHeader, 12), 40, {{16, 12}}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong size ends the whole test, not just this row, because the later reads depend on
        // the length.
        ASSERT_EQ(c.record.size(), c.size);
        EXPECT_EQ(RequestHeader::ReadFrom(c.record), kHeader);
        EXPECT_EQ(NonZeroInts(c.record), c.ints);
    }
}

TEST(CardRequestRecords, PlayCardWithOneCardIs108BytesWithOneAtEightyAndAtHundred)
{
    const LongCardId card = 42;
    std::vector<uint8_t> record = EncodePlayCardRecord(kHeader, "001122334455", std::span(&card, 1));
    // The cards start at 104 with four bytes each, so one card gives 104 + 4 = 108.
    ASSERT_EQ(record.size(), 108u);
    CRecordImage image(0);
    image.bytes = record;
    EXPECT_EQ(RequestHeader::ReadFrom(record), kHeader);
    EXPECT_EQ(image.Get(16), 0);
    EXPECT_EQ(image.Get(20), 7);
    EXPECT_EQ(image.Get(24), 1);
    EXPECT_EQ(image.Get(28), 55);
    // The twelve characters fill bytes 32 to 43, which puts the closing NUL at 44.
    EXPECT_EQ(std::string(record.begin() + 32, record.begin() + 44), "001122334455");
    EXPECT_EQ(record[44], 0);
    EXPECT_EQ(image.Get(80), 1);
    EXPECT_EQ(image.Get(100), 1);
    EXPECT_EQ(image.Get(104), 42);
}

TEST(CardRequestRecords, PlayCardKeepsAtMostSixtyFourCardsAndAMachineIdEndingInNul)
{
    std::vector<LongCardId> cards(70, 3);
    std::vector<uint8_t> record = EncodePlayCardRecord(kHeader, std::string(40, 'm'), cards);
    // Six of the seventy cards are dropped, and the count at 100 has to say 64 as well, or a
    // reader would run past the end of the record.
    ASSERT_EQ(record.size(), 104u + 4 * 64);
    EXPECT_EQ(platform::ByteReader(record).I32(100), 64);
    // Of the forty characters 31 are kept, in bytes 32 to 62; byte 63 stays free for the NUL.
    EXPECT_EQ(record[32 + 30], 'm');
    EXPECT_EQ(record[32 + 31], 0);
}

TEST(CardRequestRecords, RelayOfThreeHundredBytesGoesOutAsTwoHundredFiftySixWithLength296)
{
    std::vector<uint8_t> payload(300, 0xAB);
    // Starts false, so the encoder itself must report the cut.
    bool truncated = false;
    std::vector<uint8_t> record =
        EncodeRelayRecord(kHeader, kRelayTargetOthers, 1, RELAY_AUTO_PLAY, payload, 0, &truncated);
    EXPECT_TRUE(truncated);
    // The payload starts at 38, right after the 16-bit length, and 38 + 256 = 294 is padded with
    // two zero bytes to 296.
    ASSERT_EQ(record.size(), 296u);
    platform::ByteReader in(record);
    EXPECT_EQ(in.I32(16), -2);
    EXPECT_EQ(in.I32(20), 1);
    EXPECT_EQ(in.I32(24), RELAY_AUTO_PLAY);
    EXPECT_EQ(in.I32(28), 0);
    EXPECT_EQ(in.I32(32), 0);
    EXPECT_EQ(in.U16(36), 256);
    EXPECT_EQ(record[38], 0xAB);
    EXPECT_EQ(record[38 + 255], 0xAB);
    EXPECT_EQ(record[294], 0);
    EXPECT_EQ(record[295], 0);
}

TEST(CardRequestRecords, RelayWithFourBytePayloadHasLengthFortyFour)
{
    std::vector<uint8_t> payload = {1, 0, 0, 0};
    std::vector<uint8_t> record = EncodeRelayRecord(kHeader, kRelayTargetAll, 9, RELAY_I_AM_BACK, payload, 0);
    // 38 + 4 = 42 is padded to 44, but the length field still says 4, so decoding does not hand
    // out the padding.
    ASSERT_EQ(record.size(), 44u);
    EXPECT_EQ(platform::ByteReader(record).I32(16), -1);
    EXPECT_EQ(platform::ByteReader(record).U16(36), 4);
    EXPECT_EQ(platform::ByteReader(record).I32(38), 1);

    RelayHeader header;
    std::span<const uint8_t> got;
    ASSERT_TRUE(RelayHeader::Decode(record, header, got));
    EXPECT_EQ(header.subId, RELAY_I_AM_BACK);
    // The 9 passed as the third argument does not come back as the sender's chair; the 1 matches
    // the last value of the header.
    EXPECT_EQ(header.senderChair, 1);
    EXPECT_EQ(got.size(), 4u);
}

TEST(CardRequestRecords, RelayDecodeCutsTheDeclaredLengthToTheBytesReceived)
{
    // Ten bytes follow the 38 of the relay header, while the length field claims 200. Both the
    // span and the decoded length must come out as 10, so that code trusting either one stays
    // inside the record.
    std::vector<uint8_t> record(38 + 10, 0);
    platform::ByteWriter(record).PutU16(36, 200);
    RelayHeader header;
    std::span<const uint8_t> payload;
    ASSERT_TRUE(RelayHeader::Decode(record, header, payload));
    EXPECT_EQ(payload.size(), 10u);
    EXPECT_EQ(header.payloadLength, 10);
    // With 37 bytes the relay header itself is one byte short, so there is nothing to cut and
    // decoding fails.
    EXPECT_FALSE(RelayHeader::Decode(std::span(record).first(37), header, payload));
}

TEST(CardRequestRecords, ExitReasonIsCutToSixtyBytesOnAWholeCharacter)
{
    // The two-byte character takes positions 59 and 60, so a plain cut at 60 would keep only its
    // first half. The whole character is dropped instead, leaving 59 letters.
    std::string reason = std::string(59, 'a') + "\xC4\xE3" + "tail";
    std::vector<uint8_t> record = EncodeExitRecord(kHeader, reason);
    ASSERT_EQ(record.size(), 80u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 16), std::string(59, 'a'));
    EXPECT_EQ(record[16 + 59], 0);
    std::vector<uint8_t> shortReason = EncodeExitRecord(kHeader, "bye");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shortReason.data()) + 16), "bye");
}

TEST(CardRequestRecords, StealCarriesFiveSetSlotsAndSendsAFourTakenAsTripletAsThree)
{
    // Unused card places hold kNoCard, and the last value is the number of real cards.
    StealSet kings{{1, 22, kNoCard, kNoCard}, StealType::kKings, 2};
    StealSet four{{5, 26, 47, 68}, StealType::kFourAsTriplet, 4};
    std::vector<StealSet> sets = {kings, four};
    std::vector<uint8_t> record = EncodeStealRecord(kHeader, sets);
    ASSERT_EQ(record.size(), 164u);
    // Each set takes 24 bytes from offset 24 on: four cards, the type, then the count. The second
    // set therefore starts at 48, and five slots end at 24 + 5 * 24 = 144, where the number of
    // sets stands.
    platform::ByteReader in(record);
    EXPECT_EQ(in.I32(20), 1);
    EXPECT_EQ(in.I32(24), 1);
    EXPECT_EQ(in.I32(28), 22);
    EXPECT_EQ(in.I32(32), -1);
    EXPECT_EQ(in.I32(40), StealType::kKings);
    EXPECT_EQ(in.I32(44), 2);
    EXPECT_EQ(in.I32(48), 5);
    EXPECT_EQ(in.I32(56), 47);
    // The fourth card, 68, is replaced by -1, in step with the type turning into a triplet and the
    // count dropping to 3.
    EXPECT_EQ(in.I32(60), -1);
    EXPECT_EQ(in.I32(64), StealType::kTriplet);
    EXPECT_EQ(in.I32(68), 3);
    EXPECT_EQ(in.I32(144), 2);

    // Without sets the slots stay zero instead of being filled with -1, and the int at 20, which
    // is 1 above, is zero too.
    std::vector<uint8_t> empty = EncodeStealRecord(kHeader, {});
    EXPECT_EQ(NonZeroInts(empty), (std::map<size_t, int32_t>{}));
}

TEST(CardRequestRecords, StealOfAnotherProtocolUsesItsSlotsAndCountOffset)
{
    // Four slots of 24 bytes from offset 24 end at 120, so the count offset has to move along with
    // the number of slots.
    CardProtocol poker;
    poker.stealSetSlots = 4;
    poker.stealRecordSize = 140;
    poker.stealCountOffset = 120;
    poker.convertFourAsTriplet = false;
    StealSet set{{1, 2, 3, 4}, StealType::kFour, 4};
    // Two sets more than there are slots: the surplus is dropped and the count says 4, not 6.
    std::vector<StealSet> sets(6, set);
    std::vector<uint8_t> record = EncodeStealRecord(kHeader, sets, poker);
    ASSERT_EQ(record.size(), 140u);
    platform::ByteReader in(record);
    // This is the type in the fourth and last slot, at 24 + 72 + 16 = 112.
    EXPECT_EQ(in.I32(24 + 24 * 3 + 16), StealType::kFour);
    EXPECT_EQ(in.I32(120), 4);
}

class CardConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|22382"));
        connection.SetResyncHandler([this](int announce) { resyncs.push_back(announce); });
    }

    CTestCardApp app;
    // Built from app, so it must be declared after it.
    CCardConnection connection{app};
    std::vector<int> resyncs;
};

TEST_F(CardConnectionTest, GameRequestsWaitFiveSecondsOthersKeepTheFrameworkRule)
{
    EXPECT_EQ(connection.GetTimeout(REQ_PLAY_CARD), 5);
    EXPECT_EQ(connection.GetTimeout(REQ_STEAL), 5);
    EXPECT_EQ(connection.GetTimeout(REQ_ENTER_GAME), 30);
    EXPECT_EQ(connection.GetTimeout(REQ_GET_GAME_DATA), 10);
}

TEST_F(CardConnectionTest, AWaitedGameRequestThatFailsBringsTheSessionBackOnce)
{
    std::string text;
    int32_t code = 0;
    // The result is false and the reason comes back through code; the logged 0 asks for a
    // bring-back that does not tell the others.
    EXPECT_FALSE(connection.Peng(text, code, 0, 1, 22, 43));
    EXPECT_EQ(code, RC_SEND_FAILED);
    EXPECT_EQ(resyncs, std::vector<int>{0});
    EXPECT_EQ(connection.PlayCard(text, std::vector<LongCardId>{4}), RC_SEND_FAILED);
    EXPECT_EQ(connection.DeclareHu(text, 1, kNoCard, kHuOwnHand), RC_SEND_FAILED);
    // One entry for each of the three failed calls, so a failure neither repeats its bring-back
    // nor suppresses the next one.
    EXPECT_EQ(resyncs.size(), 3u);
}

TEST_F(CardConnectionTest, RequestsNotWaitedForNeverBringTheSessionBack)
{
    std::string text;
    // These return true although no connection is open, so true does not mean that the request
    // reached a server.
    EXPECT_TRUE(connection.Pass(text, 0, 1));
    EXPECT_TRUE(connection.AskLookCard());
    EXPECT_TRUE(connection.AnswerLookCard(4, true));
    EXPECT_TRUE(connection.RequestExit("bye"));
    EXPECT_TRUE(connection.AnswerExit(4, false));
    // Relays do report the failed send, yet still leave the log empty.
    EXPECT_EQ(connection.SendRelay(kRelayTargetOthers, RELAY_AUTO_PLAY, std::vector<uint8_t>{1, 0, 0, 0}),
              RC_SEND_FAILED);
    EXPECT_EQ(connection.SendRelayAll(RELAY_PRESENCE_QUERY, {}), RC_SEND_FAILED);
    EXPECT_TRUE(resyncs.empty());
}

TEST_F(CardConnectionTest, FrameworkRequestsGoStraightThroughWithoutBringBack)
{
    // Fails like the waited game requests, but must not start a bring-back of its own.
    EXPECT_FALSE(connection.RequestGameData());
    EXPECT_TRUE(resyncs.empty());
}

TEST_F(CardConnectionTest, AProtocolWithoutTheDrawPhaseSendsNoneOfItsRequests)
{
    CardProtocol poker;
    poker.hasDrawPhase = false;
    CCardConnection pokerConnection(app, poker);
    pokerConnection.SetResyncHandler([this](int announce) { resyncs.push_back(announce); });
    // False with an empty log means refused before sending: above, a waited request that failed
    // left an entry, and one not waited for returned true.
    EXPECT_FALSE(pokerConnection.ChoosePiao(true));
    EXPECT_FALSE(pokerConnection.DeclareBao(1, true));
    EXPECT_FALSE(pokerConnection.Continue());
    EXPECT_FALSE(pokerConnection.PassDrawnCard(0, 1));
    EXPECT_TRUE(resyncs.empty());
}

TEST_F(CardConnectionTest, GangRefusesAnyOtherRequestId)
{
    std::string text;
    int32_t code = 0;
    // The refusal gives the same code as a failed send, so only the empty log tells the two apart.
    EXPECT_FALSE(connection.Gang(text, REQ_PENG, 0, 1, {2, 3, 4}, code));
    EXPECT_EQ(code, RC_SEND_FAILED);
    EXPECT_TRUE(resyncs.empty());
}

}  // namespace
