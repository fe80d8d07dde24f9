// The game requests the table sends, written by name: each record's offsets are written once in
// its layout below, and a small writer sets them in the zero-filled record behind the request
// header. A field that does not fit the record is not written.
#pragma once

#include "platform/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// What every writer shares: the record it fills.
template <typename Writer>
class CRequestWriter
{
public:
    explicit CRequestWriter(std::vector<uint8_t>& record) : m_out(record) {}

protected:
    Writer& Int(size_t offset, int32_t value)
    {
        m_out.PutI32(offset, value);
        return static_cast<Writer&>(*this);
    }
    Writer& IntAt(size_t base, size_t index, int32_t value) { return Int(base + 4 * index, value); }

    platform::ByteWriter m_out;
};

// REQ_PLAY_CARD and REQ_CLAIM_TIMEOUT: the long header carries the table, chair and user once
// more; REQ_PLAY_CARD then the machine id and the cards.
namespace PlayCardRequest {
constexpr size_t kZero = 16, kTableNo = 20, kChair = 24, kUserId = 28;
constexpr size_t kMachineId = 32, kConstant = 80, kCount = 100, kCards = 104;
constexpr size_t kFixedSize = 104;
constexpr size_t kClaimTimeoutSize = 96;
}  // namespace PlayCardRequest

class CPlayCardRequestWriter : public CRequestWriter<CPlayCardRequestWriter>
{
public:
    using CRequestWriter::CRequestWriter;
    CPlayCardRequestWriter& LongHeader(int32_t tableNo, int32_t chair, int32_t userId)
    {
        Int(PlayCardRequest::kZero, 0);
        Int(PlayCardRequest::kTableNo, tableNo);
        Int(PlayCardRequest::kChair, chair);
        return Int(PlayCardRequest::kUserId, userId);
    }
    CPlayCardRequestWriter& MachineId(std::string_view text, size_t fieldSize)
    {
        m_out.PutBytes(PlayCardRequest::kMachineId, text.data(), text.size() < fieldSize ? text.size() : fieldSize - 1);
        return *this;
    }
    CPlayCardRequestWriter& Constant(int32_t value) { return Int(PlayCardRequest::kConstant, value); }
    CPlayCardRequestWriter& Count(int32_t count) { return Int(PlayCardRequest::kCount, count); }
    CPlayCardRequestWriter& Card(size_t index, int32_t card) { return IntAt(PlayCardRequest::kCards, index, card); }
};

// REQ_PASS, REQ_PENG, REQ_CHI, REQ_GANG, REQ_GANG_EXPOSED and REQ_HU: the seat and card the
// claim is on, then the hand cards (REQ_CHI: the hand card and the table card again; REQ_HU:
// the flag word).
namespace ClaimRequest {
constexpr size_t kSeat = 16, kCard = 20, kHandCards = 24, kHuFlags = 24, kChiTableCard = 28, kGangType = 36;
constexpr size_t kPassSize = 40, kPengSize = 64, kChiSize = 48, kGangSize = 64, kHuSize = 48;
}  // namespace ClaimRequest

class CClaimRequestWriter : public CRequestWriter<CClaimRequestWriter>
{
public:
    using CRequestWriter::CRequestWriter;
    CClaimRequestWriter& Seat(int32_t seat) { return Int(ClaimRequest::kSeat, seat); }
    CClaimRequestWriter& Card(int32_t card) { return Int(ClaimRequest::kCard, card); }
    CClaimRequestWriter& HandCard(size_t index, int32_t card) { return IntAt(ClaimRequest::kHandCards, index, card); }
    CClaimRequestWriter& ChiTableCard(int32_t card) { return Int(ClaimRequest::kChiTableCard, card); }
    CClaimRequestWriter& GangType(int32_t type) { return Int(ClaimRequest::kGangType, type); }
    CClaimRequestWriter& HuFlags(int32_t flags) { return Int(ClaimRequest::kHuFlags, flags); }
};

// REQ_LOOK_CARD_ANSWER and REQ_EXIT_ANSWER: whose question, and the answer.
namespace AnswerRequest {
constexpr size_t kUserId = 16, kYes = 20;
constexpr size_t kSize = 40;
constexpr size_t kLookCardSize = 32;
}  // namespace AnswerRequest

class CAnswerRequestWriter : public CRequestWriter<CAnswerRequestWriter>
{
public:
    using CRequestWriter::CRequestWriter;
    CAnswerRequestWriter& UserId(int32_t userId) { return Int(AnswerRequest::kUserId, userId); }
    CAnswerRequestWriter& Yes(bool yes) { return Int(AnswerRequest::kYes, yes ? 1 : 0); }
};

// REQ_EXIT
namespace ExitRequest {
constexpr size_t kReason = 16;
constexpr size_t kSize = 80;
}  // namespace ExitRequest

// REQ_STEAL: where the number of sets goes is the deck's.
namespace StealRequest {
constexpr size_t kHasSets = 20, kSets = 24;
constexpr size_t kSetSize = 24, kSetType = 16, kSetCardCount = 20;
}  // namespace StealRequest

class CStealRequestWriter : public CRequestWriter<CStealRequestWriter>
{
public:
    using CRequestWriter::CRequestWriter;
    CStealRequestWriter& HasSets(bool sets) { return Int(StealRequest::kHasSets, sets ? 1 : 0); }
    CStealRequestWriter& SetCard(size_t set, size_t index, int32_t card) { return IntAt(SetBase(set), index, card); }
    CStealRequestWriter& SetType(size_t set, int32_t type) { return Int(SetBase(set) + StealRequest::kSetType, type); }
    CStealRequestWriter& SetCardCount(size_t set, int32_t count)
    {
        return Int(SetBase(set) + StealRequest::kSetCardCount, count);
    }
    CStealRequestWriter& SetCount(size_t countOffset, int32_t count) { return Int(countOffset, count); }

private:
    static size_t SetBase(size_t set) { return StealRequest::kSets + StealRequest::kSetSize * set; }
};

// REQ_PIAO, REQ_BAO, REQ_CONTINUE and REQ_PASS_DRAWN
namespace DrawPhaseRequest {
constexpr size_t kYes = 20, kBaoCard = 24, kDrawnCard = 16;
constexpr size_t kPiaoSize = 52, kBaoSize = 104, kContinueSize = 36, kPassDrawnSize = 40;
}  // namespace DrawPhaseRequest

class CDrawPhaseRequestWriter : public CRequestWriter<CDrawPhaseRequestWriter>
{
public:
    using CRequestWriter::CRequestWriter;
    // Piao or bao: 1 yes, 0 no.
    CDrawPhaseRequestWriter& Yes(bool yes) { return Int(DrawPhaseRequest::kYes, yes ? 1 : 0); }
    CDrawPhaseRequestWriter& BaoCard(int32_t card) { return Int(DrawPhaseRequest::kBaoCard, card); }
    CDrawPhaseRequestWriter& DrawnCard(int32_t card) { return Int(DrawPhaseRequest::kDrawnCard, card); }
};

// The relay record's head (38 bytes, then the payload): the same in the requests and in NTF_RELAY.
namespace RelayRecord {
constexpr size_t kSenderUserId = 0, kRoomId = 4, kTableNo = 8, kSenderChair = 12, kTarget = 16, kGameId = 20;
constexpr size_t kSubId = 24, kZero = 28, kWaitFlag = 32, kPayloadLength = 36, kPayload = 38;
}  // namespace RelayRecord
