// Builders of the game notifications for the tests, with the field names of the views the table
// reads them through: CCardDrawnNotify().Seat(2).Card(5).Status(0x400).bytes. Each starts as the
// zero-filled record of its usual size; At writes any int at a byte offset, for records bent out
// of shape on purpose.
#pragma once

#include "game/CardConnection.h"
#include "game/NotifyRecords.h"
#include "game/RequestRecords.h"
#include "tests/game/support/GameTestSupport.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace notify_builders {

// Base of the record builders. A derived class passes itself as Builder, and its setters only name
// an offset and hand it to At or IntAt, which write a little-endian int into the inherited bytes.
// The finished record is read from bytes at the end of the chain.
template <typename Builder>
class CNotifyBuilder : public CRecordImage
{
public:
    explicit CNotifyBuilder(size_t size) : CRecordImage(size) {}

    // Put returns the plain CRecordImage, on which the named setters are gone; the cast gives back
    // the concrete builder so that the chain can go on. It is valid only while Builder is the
    // class that derives from this base.
    Builder& At(size_t offset, int32_t value)
    {
        Put(offset, value);
        return static_cast<Builder&>(*this);
    }

protected:
    // Element access for arrays of 4-byte ints: index 3 writes at base + 12. The index is not
    // checked against the array's length, so one too large lands in whatever follows, and it must
    // not be negative.
    Builder& IntAt(size_t base, int index, int32_t value) { return At(base + 4 * size_t(index), value); }
};

}  // namespace notify_builders

using notify_builders::CNotifyBuilder;

class CPlayerReadyNotify : public CNotifyBuilder<CPlayerReadyNotify>
{
public:
    // The size is a parameter here and in the builders below, so that a test can make a record
    // shorter or longer than usual and still use the same setters.
    explicit CPlayerReadyNotify(size_t size = PlayerReadyRecord::kSize) : CNotifyBuilder(size) {}
    CPlayerReadyNotify& UserId(int32_t v) { return At(PlayerReadyRecord::kUserId, v); }
    CPlayerReadyNotify& Seat(int32_t v) { return At(PlayerReadyRecord::kSeat, v); }
};

class CLookCardAskNotify : public CNotifyBuilder<CLookCardAskNotify>
{
public:
    explicit CLookCardAskNotify(size_t size = LookCardAskRecord::kSize) : CNotifyBuilder(size) {}
    CLookCardAskNotify& AskerUserId(int32_t v) { return At(LookCardAskRecord::kAskerUserId, v); }
};

// Names both players by user id, not by seat.
class CLookCardPermissionNotify : public CNotifyBuilder<CLookCardPermissionNotify>
{
public:
    explicit CLookCardPermissionNotify(size_t size = LookCardPermissionRecord::kSize) : CNotifyBuilder(size) {}
    CLookCardPermissionNotify& PlayerUserId(int32_t v) { return At(LookCardPermissionRecord::kPlayerUserId, v); }
    CLookCardPermissionNotify& LookerOnUserId(int32_t v) { return At(LookCardPermissionRecord::kLookerOnUserId, v); }
    CLookCardPermissionNotify& Allowed(int32_t v) { return At(LookCardPermissionRecord::kAllowed, v); }
};

class CCardPlayedNotify : public CNotifyBuilder<CCardPlayedNotify>
{
public:
    explicit CCardPlayedNotify(size_t size = CardPlayedRecord::kSize) : CNotifyBuilder(size) {}
    CCardPlayedNotify& Seat(int32_t v) { return At(CardPlayedRecord::kSeat, v); }
    // One flag word for each seat, 4 bytes apart: the flags of seat 2 lie 8 bytes after those of
    // seat 0. Seats that are not set keep zero.
    CCardPlayedNotify& ActionFlags(int seat, int32_t v) { return IntAt(CardPlayedRecord::kActionFlags, seat, v); }
    CCardPlayedNotify& Card(int32_t v) { return At(CardPlayedRecord::kCard, v); }
};

class CHandRefreshNotify : public CNotifyBuilder<CHandRefreshNotify>
{
public:
    explicit CHandRefreshNotify(size_t size = HandRefreshRecord::kSize) : CNotifyBuilder(size) {}
    CHandRefreshNotify& Seat(int32_t v) { return At(HandRefreshRecord::kSeat, v); }
    // Independent of Card: writing cards does not raise the count, so a test sets both and can
    // also make them disagree.
    CHandRefreshNotify& Count(int32_t v) { return At(HandRefreshRecord::kCount, v); }
    CHandRefreshNotify& Card(int index, int32_t v) { return IntAt(HandRefreshRecord::kCards, index, v); }
};

class CCardDrawnNotify : public CNotifyBuilder<CCardDrawnNotify>
{
public:
    explicit CCardDrawnNotify(size_t size = CardDrawnRecord::kSize) : CNotifyBuilder(size) {}
    CCardDrawnNotify& Seat(int32_t v) { return At(CardDrawnRecord::kSeat, v); }
    CCardDrawnNotify& Card(int32_t v) { return At(CardDrawnRecord::kCard, v); }
    // The seat here picks the flag word and has nothing to do with the record's own Seat field,
    // which is set separately.
    CCardDrawnNotify& ActionFlags(int seat, int32_t v) { return IntAt(CardDrawnRecord::kActionFlags, seat, v); }
    CCardDrawnNotify& Status(int32_t v) { return At(CardDrawnRecord::kStatus, v); }
    CCardDrawnNotify& CurrentSeat(int32_t v) { return At(CardDrawnRecord::kCurrentSeat, v); }
    CCardDrawnNotify& DrawnKind(int32_t v) { return At(CardDrawnRecord::kDrawnKind, v); }
};

// NTF_PENG, NTF_GANG and NTF_GANG_EXPOSED of the long cards.
class CClaimNotify : public CNotifyBuilder<CClaimNotify>
{
public:
    explicit CClaimNotify(size_t size = ClaimRecord::kSize) : CNotifyBuilder(size) {}
    CClaimNotify& Seat(int32_t v) { return At(ClaimRecord::kSeat, v); }
    CClaimNotify& ClaimedCard(int32_t v) { return At(ClaimRecord::kClaimedCard, v); }
    // Writes one of the hand cards by its index; ClaimedCard is a separate field and is not part
    // of this array.
    CClaimNotify& HandCard(int index, int32_t v) { return IntAt(ClaimRecord::kHandCards, index, v); }
    CClaimNotify& Status(int32_t v) { return At(ClaimRecord::kStatus, v); }
    CClaimNotify& CurrentSeat(int32_t v) { return At(ClaimRecord::kCurrentSeat, v); }
    CClaimNotify& GangType(int32_t v) { return At(ClaimRecord::kGangType, v); }
};

// Unlike CClaimNotify, this record takes a single hand card, so HandCard has no index.
class CChiNotify : public CNotifyBuilder<CChiNotify>
{
public:
    explicit CChiNotify(size_t size = ChiRecord::kSize) : CNotifyBuilder(size) {}
    CChiNotify& Seat(int32_t v) { return At(ChiRecord::kSeat, v); }
    CChiNotify& HandCard(int32_t v) { return At(ChiRecord::kHandCard, v); }
};

class CExitRequestNotify : public CNotifyBuilder<CExitRequestNotify>
{
public:
    // The usual size is worked out as the end of the reason field, so a default record holds the
    // whole text field and nothing after it.
    explicit CExitRequestNotify(size_t size = ExitRequestRecord::kReason + ExitRequestRecord::kReasonSize)
        : CNotifyBuilder(size)
    {
    }
    CExitRequestNotify& AskerUserId(int32_t v) { return At(ExitRequestRecord::kAskerUserId, v); }
    // The text's bytes as far as the record holds them, NUL-terminated when there is room.
    CExitRequestNotify& Reason(std::string_view text)
    {
        // Two limits apply: the length of the field and the real length of the record, which a
        // test may have made shorter. No NUL is written; the zero fill supplies it, so a text that
        // fills the field has none. For the same reason a second, shorter text does not clear the
        // first: "ab" over "wxyz" leaves "abyz".
        for (size_t i = 0; i < text.size() && i < ExitRequestRecord::kReasonSize; ++i)
            if (ExitRequestRecord::kReason + i < bytes.size())
                bytes[ExitRequestRecord::kReason + i] = uint8_t(text[i]);
        return *this;
    }
};

class CExitAnswerNotify : public CNotifyBuilder<CExitAnswerNotify>
{
public:
    explicit CExitAnswerNotify(size_t size = ExitAnswerRecord::kSize) : CNotifyBuilder(size) {}
    // The player who answers, while AskerUserId names the one whose request is being answered;
    // both are user ids.
    CExitAnswerNotify& AnswererUserId(int32_t v) { return At(ExitAnswerRecord::kAnswererUserId, v); }
    CExitAnswerNotify& AskerUserId(int32_t v) { return At(ExitAnswerRecord::kAskerUserId, v); }
    CExitAnswerNotify& Agreed(int32_t v) { return At(ExitAnswerRecord::kAgreed, v); }
};

class CPlayerLeftNotify : public CNotifyBuilder<CPlayerLeftNotify>
{
public:
    explicit CPlayerLeftNotify(size_t size = PlayerLeftRecord::kSize) : CNotifyBuilder(size) {}
    CPlayerLeftNotify& Seat(int32_t v) { return At(PlayerLeftRecord::kSeat, v); }
    CPlayerLeftNotify& Forced(int32_t v) { return At(PlayerLeftRecord::kForced, v); }
    CPlayerLeftNotify& ScoreChange(int32_t v) { return At(PlayerLeftRecord::kScoreChange, v); }
    CPlayerLeftNotify& SilverChange(int32_t v) { return At(PlayerLeftRecord::kSilverChange, v); }
};

// NTF_STEAL_RESULT with the deck's places of the sets and their number (the long cards' unless
// told).
template <typename Builder>
class CStealResultNotifyBase : public CNotifyBuilder<Builder>
{
public:
    // The two offsets are copied out of the protocol, so it need not outlive the builder. The size
    // comes separately and is not checked against them: a deck whose sets lie further back needs a
    // matching size from the caller.
    CStealResultNotifyBase(size_t size, const CardProtocol& protocol)
        : CNotifyBuilder<Builder>(size), m_sets(protocol.stealResultSetsOffset), m_count(protocol.stealResultCountOffset)
    {
    }
    // The base class depends on the template parameter, so At is found only through this->; a
    // plain At(...) would not compile here.
    Builder& Seat(int32_t v) { return this->At(StealResultRecord::kSeat, v); }
    Builder& HasSets(int32_t v) { return this->At(StealResultRecord::kHasSets, v); }
    Builder& Status(int32_t v) { return this->At(StealResultRecord::kStatus, v); }
    Builder& CurrentSeat(int32_t v) { return this->At(StealResultRecord::kCurrentSeat, v); }
    // Set 1, card 2 lies at the start of the sets + kSetSize + 8.
    Builder& SetCard(int set, int index, int32_t v) { return this->At(SetBase(set) + 4 * size_t(index), v); }
    Builder& SetType(int set, int32_t v) { return this->At(SetBase(set) + StealResultRecord::kSetType, v); }
    // The number of cards within one set, whereas SetCount below is the number of sets in the
    // record. Neither follows from the SetCard calls.
    Builder& SetCardCount(int set, int32_t v) { return this->At(SetBase(set) + StealResultRecord::kSetCardCount, v); }
    Builder& SetCount(int32_t v) { return this->At(m_count, v); }
    // Placed relative to the set count, not to the start of the record, so it moves along when a
    // deck puts the count elsewhere.
    Builder& WaitCount(int32_t v) { return this->At(m_count + StealResultRecord::kWaitCountAfterSetCount, v); }

private:
    // Start of one set. The card, type and count setters go through it, so the set's stride is
    // applied in one place.
    size_t SetBase(int set) const { return m_sets + StealResultRecord::kSetSize * size_t(set); }

    // Byte offsets into the record, taken from the protocol: the start of the first set, and below
    // it the place of the set count.
    size_t m_sets;
    size_t m_count;
};

class CStealResultNotify : public CStealResultNotifyBase<CStealResultNotify>
{
public:
    // The long cards' record.
    explicit CStealResultNotify(size_t size = StealResultRecord::kSize, const CardProtocol& protocol = LongCardProtocol())
        : CStealResultNotifyBase(size, protocol)
    {
    }
};

class CPiaoChosenNotify : public CNotifyBuilder<CPiaoChosenNotify>
{
public:
    explicit CPiaoChosenNotify(size_t size = PiaoChosenRecord::kSize) : CNotifyBuilder(size) {}
    CPiaoChosenNotify& Seat(int32_t v) { return At(PiaoChosenRecord::kSeat, v); }
    CPiaoChosenNotify& Piao(int32_t v) { return At(PiaoChosenRecord::kPiao, v); }
    // A field of its own that does not follow from Piao: a test that wants the last choice of a
    // round sets it explicitly.
    CPiaoChosenNotify& AllChosen(int32_t v) { return At(PiaoChosenRecord::kAllChosen, v); }
    CPiaoChosenNotify& Status(int32_t v) { return At(PiaoChosenRecord::kStatus, v); }
    CPiaoChosenNotify& CurrentSeat(int32_t v) { return At(PiaoChosenRecord::kCurrentSeat, v); }
};

class CBaoResultNotify : public CNotifyBuilder<CBaoResultNotify>
{
public:
    explicit CBaoResultNotify(size_t size = BaoResultRecord::kSize) : CNotifyBuilder(size) {}
    CBaoResultNotify& Seat(int32_t v) { return At(BaoResultRecord::kSeat, v); }
    // Bao and BaoCard are written separately; setting one leaves the other as it was, zero in a
    // fresh record.
    CBaoResultNotify& Bao(int32_t v) { return At(BaoResultRecord::kBao, v); }
    CBaoResultNotify& BaoCard(int32_t v) { return At(BaoResultRecord::kBaoCard, v); }
    CBaoResultNotify& Status(int32_t v) { return At(BaoResultRecord::kStatus, v); }
    CBaoResultNotify& CurrentSeat(int32_t v) { return At(BaoResultRecord::kCurrentSeat, v); }
    // Int 0..12 of the bao block.
    CBaoResultNotify& BaoBlock(int index, int32_t v) { return IntAt(BaoResultRecord::kBaoBlock, index, v); }
    CBaoResultNotify& WaitCount(int32_t v) { return At(BaoResultRecord::kWaitCount, v); }
};

class CContinueNotify : public CNotifyBuilder<CContinueNotify>
{
public:
    // The default is kKeptSize, not a kSize as in most builders here; pass a size to get a longer
    // or shorter record.
    explicit CContinueNotify(size_t size = ContinueRecord::kKeptSize) : CNotifyBuilder(size) {}
    CContinueNotify& Seat(int32_t v) { return At(ContinueRecord::kSeat, v); }
    // A single flag word, so there is no seat index as in CCardDrawnNotify::ActionFlags.
    CContinueNotify& ActionFlags(int32_t v) { return At(ContinueRecord::kActionFlags, v); }
    CContinueNotify& Status(int32_t v) { return At(ContinueRecord::kStatus, v); }
    CContinueNotify& CurrentSeat(int32_t v) { return At(ContinueRecord::kCurrentSeat, v); }
    CContinueNotify& Card(int32_t v) { return At(ContinueRecord::kCard, v); }
    CContinueNotify& DrawnKind(int32_t v) { return At(ContinueRecord::kDrawnKind, v); }
    // Takes the same kind of index as CBaoResultNotify::BaoBlock, but from this record's own
    // offset.
    CContinueNotify& BaoBlock(int index, int32_t v) { return IntAt(ContinueRecord::kBaoBlock, index, v); }
    CContinueNotify& WaitCount(int32_t v) { return At(ContinueRecord::kWaitCount, v); }
};

class CDrawnPassedNotify : public CNotifyBuilder<CDrawnPassedNotify>
{
public:
    explicit CDrawnPassedNotify(size_t size = DrawnPassedRecord::kSize) : CNotifyBuilder(size) {}
    CDrawnPassedNotify& Seat(int32_t v) { return At(DrawnPassedRecord::kSeat, v); }
    CDrawnPassedNotify& Status(int32_t v) { return At(DrawnPassedRecord::kStatus, v); }
    CDrawnPassedNotify& CurrentSeat(int32_t v) { return At(DrawnPassedRecord::kCurrentSeat, v); }
    // The block's ints are written one by one; those that are not set stay zero.
    CDrawnPassedNotify& BaoBlock(int index, int32_t v) { return IntAt(DrawnPassedRecord::kBaoBlock, index, v); }
    CDrawnPassedNotify& WaitCount(int32_t v) { return At(DrawnPassedRecord::kWaitCount, v); }
};

// NTF_RELAY: the head, then the payload's ints (the declared length follows them).
class CRelayNotify : public CNotifyBuilder<CRelayNotify>
{
public:
    // Starts as the bare head with a declared payload length of zero; Payload makes the record
    // longer.
    explicit CRelayNotify(size_t size = kRelayHeaderSize) : CNotifyBuilder(size) {}
    CRelayNotify& SenderUserId(int32_t v) { return At(RelayRecord::kSenderUserId, v); }
    CRelayNotify& SenderChair(int32_t v) { return At(RelayRecord::kSenderChair, v); }
    CRelayNotify& Target(int32_t v) { return At(RelayRecord::kTarget, v); }
    CRelayNotify& GameId(int32_t v) { return At(RelayRecord::kGameId, v); }
    CRelayNotify& SubId(int32_t v) { return At(RelayRecord::kSubId, v); }
    // Writes only the declared length and leaves the bytes alone, so a test can announce more or
    // less than the record holds. Call it after Payload for that, because Payload sets the length
    // again.
    CRelayNotify& PayloadLength(uint16_t n)
    {
        // The writer is made anew for each call because Payload resizes the vector, which may move
        // its storage.
        platform::ByteWriter(bytes).PutU16(RelayRecord::kPayloadLength, n);
        return *this;
    }
    // Appends the ints to the payload, growing the record and its declared length.
    CRelayNotify& Payload(const std::vector<int32_t>& ints)
    {
        // New ints go behind what is already there, so a second call continues the payload.
        const size_t start = bytes.size();
        // The room must exist before the writes, as Put works within the current size of the
        // vector.
        bytes.resize(start + 4 * ints.size(), 0);
        for (size_t i = 0; i < ints.size(); ++i)
            Put(start + 4 * i, ints[i]);
        // The length counts from the start of the payload, so it covers earlier calls too: 8 bytes
        // already there and 3 more ints declare 20. The record must reach at least to kPayload, or
        // the subtraction wraps, and the payload must stay below 65536 bytes to fit the 16-bit
        // field.
        return PayloadLength(uint16_t(bytes.size() - RelayRecord::kPayload));
    }
};
