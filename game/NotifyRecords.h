// The game notifications the server sends, read by name: each record's offsets are written once
// in its layout below, and a small view reads them. A field past the end of a record reads 0 (an
// empty block for a block), as every read of a short record always has; the dispatcher has
// dropped records shorter than the fields the table acts on before a view is made.
#pragma once

#include "platform/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct CardProtocol;

// What every view shares: the checked reader and the reads by offset its fields are made of.
class CRecordView
{
public:
    explicit CRecordView(std::span<const uint8_t> bytes) : m_reader(bytes), m_bytes(bytes) {}

    size_t Size() const { return m_reader.Size(); }
    bool Has(size_t offset, size_t n) const { return m_reader.Has(offset, n); }
    // The record's first ints in order (0 past its end), for the tables that keep a record as
    // the int array it is.
    void CopyInts(std::span<int32_t> out) const;

protected:
    int32_t Int(size_t offset) const { return m_reader.I32(offset); }
    uint32_t Word(size_t offset) const { return m_reader.U32(offset); }
    // Entry index of an int array at base; an index outside 0..slotCount - 1 reads 0.
    int32_t IntAt(size_t base, int index, int slotCount) const
    {
        return index >= 0 && index < slotCount ? Int(base + 4 * size_t(index)) : 0;
    }
    // n bytes at offset, or an empty block when the record does not hold them all.
    std::span<const uint8_t> Block(size_t offset, size_t n) const
    {
        return Has(offset, n) ? m_bytes.subspan(offset, n) : std::span<const uint8_t>{};
    }
    std::string Text(size_t offset, size_t fieldSize) const { return m_reader.CString(offset, fieldSize); }

private:
    platform::ByteReader m_reader;
    std::span<const uint8_t> m_bytes;
};

// The snapshot's bao block as several notifications carry it (13 ints, GameSnapshot +1884).
constexpr size_t kBaoBlockSize = 13 * 4;
// The value of a drawn-card kind field for a king.
constexpr int32_t kDrawnCardKing = 2;

// NTF_PLAYER_READY
namespace PlayerReadyRecord {
constexpr size_t kUserId = 0, kSeat = 12;
constexpr size_t kSize = 16;
}  // namespace PlayerReadyRecord

class CPlayerReadyView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t UserId() const { return Int(PlayerReadyRecord::kUserId); }
    int32_t Seat() const { return Int(PlayerReadyRecord::kSeat); }
};

// NTF_LOOK_CARD_ASK
namespace LookCardAskRecord {
constexpr size_t kAskerUserId = 0;
constexpr size_t kSize = 4;
}  // namespace LookCardAskRecord

class CLookCardAskView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t AskerUserId() const { return Int(LookCardAskRecord::kAskerUserId); }
};

// NTF_LOOK_CARD_PERMISSION
namespace LookCardPermissionRecord {
constexpr size_t kPlayerUserId = 0, kLookerOnUserId = 16, kAllowed = 20;
constexpr size_t kSize = 24;
}  // namespace LookCardPermissionRecord

class CLookCardPermissionView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t PlayerUserId() const { return Int(LookCardPermissionRecord::kPlayerUserId); }
    int32_t LookerOnUserId() const { return Int(LookCardPermissionRecord::kLookerOnUserId); }
    int32_t Allowed() const { return Int(LookCardPermissionRecord::kAllowed); }
};

// NTF_CARD_PLAYED
namespace CardPlayedRecord {
constexpr size_t kSeat = 4, kActionFlags = 24, kCard = 84;
constexpr size_t kSize = 88;
}  // namespace CardPlayedRecord

class CCardPlayedView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(CardPlayedRecord::kSeat); }
    // The actions offered to seat 0..3 on the played card.
    uint32_t ActionFlags(int seat) const { return uint32_t(IntAt(CardPlayedRecord::kActionFlags, seat, 4)); }
    int32_t Card() const { return Int(CardPlayedRecord::kCard); }
};

// NTF_HAND_REFRESH: the card ids follow the count.
namespace HandRefreshRecord {
constexpr size_t kSeat = 4, kCount = 8, kCards = 12;
constexpr size_t kSize = 12;
}  // namespace HandRefreshRecord

class CHandRefreshView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(HandRefreshRecord::kSeat); }
    int32_t Count() const { return Int(HandRefreshRecord::kCount); }
    // True when the record holds count card ids.
    bool HoldsCards(int32_t count) const { return count >= 0 && Has(HandRefreshRecord::kCards, 4 * size_t(count)); }
    int32_t Card(size_t index) const { return Int(HandRefreshRecord::kCards + 4 * index); }
};

// NTF_CARD_DRAWN of the long cards
namespace CardDrawnRecord {
constexpr size_t kSeat = 0, kCard = 4, kActionFlags = 12, kStatus = 28, kCurrentSeat = 32, kDrawnKind = 36;
constexpr size_t kSize = 40;
}  // namespace CardDrawnRecord

class CCardDrawnView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(CardDrawnRecord::kSeat); }
    int32_t Card() const { return Int(CardDrawnRecord::kCard); }
    uint32_t ActionFlags(int seat) const { return uint32_t(IntAt(CardDrawnRecord::kActionFlags, seat, 4)); }
    uint32_t Status() const { return Word(CardDrawnRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(CardDrawnRecord::kCurrentSeat); }
    bool IsKing() const { return Int(CardDrawnRecord::kDrawnKind) == kDrawnCardKing; }
};

// NTF_PENG, NTF_GANG and NTF_GANG_EXPOSED of the long cards
namespace ClaimRecord {
constexpr size_t kSeat = 0, kClaimedCard = 8, kHandCards = 12, kStatus = 24, kCurrentSeat = 32, kGangType = 36;
constexpr int kHandCardSlots = 3;
constexpr size_t kPengSize = 36;
constexpr size_t kSize = 40;
// The gang type of three hand cards and the claimed card; any other joins an exposed triplet.
constexpr int32_t kGangFromHand = 0x80;
}  // namespace ClaimRecord

class CClaimView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(ClaimRecord::kSeat); }
    int32_t ClaimedCard() const { return Int(ClaimRecord::kClaimedCard); }
    // Hand card 0..2 (a peng names two).
    int32_t HandCard(int index) const { return IntAt(ClaimRecord::kHandCards, index, ClaimRecord::kHandCardSlots); }
    uint32_t Status() const { return Word(ClaimRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(ClaimRecord::kCurrentSeat); }
    int32_t GangType() const { return Int(ClaimRecord::kGangType); }
    bool IsGangFromHand() const { return GangType() == ClaimRecord::kGangFromHand; }
};

// NTF_CHI
namespace ChiRecord {
constexpr size_t kSeat = 12, kHandCard = 24;
constexpr size_t kSize = 28;
}  // namespace ChiRecord

class CChiView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(ChiRecord::kSeat); }
    int32_t HandCard() const { return Int(ChiRecord::kHandCard); }
};

// NTF_EXIT_REQUEST: the reason's 64 bytes may be cut short.
namespace ExitRequestRecord {
constexpr size_t kAskerUserId = 0, kReason = 16;
constexpr size_t kReasonSize = 64;
constexpr size_t kSize = 16;
}  // namespace ExitRequestRecord

class CExitRequestView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t AskerUserId() const { return Int(ExitRequestRecord::kAskerUserId); }
    // As far as it was received, up to its first NUL.
    std::string Reason() const { return Text(ExitRequestRecord::kReason, ExitRequestRecord::kReasonSize); }
};

// NTF_EXIT_ANSWER
namespace ExitAnswerRecord {
constexpr size_t kAnswererUserId = 0, kAskerUserId = 16, kAgreed = 20;
constexpr size_t kSize = 24;
}  // namespace ExitAnswerRecord

class CExitAnswerView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t AnswererUserId() const { return Int(ExitAnswerRecord::kAnswererUserId); }
    int32_t AskerUserId() const { return Int(ExitAnswerRecord::kAskerUserId); }
    bool Agreed() const { return Int(ExitAnswerRecord::kAgreed) != 0; }
};

// NTF_PLAYER_LEFT (the framework's notification, as the game reads it)
namespace PlayerLeftRecord {
constexpr size_t kSeat = 4, kForced = 8, kScoreChange = 20, kSilverChange = 24;
constexpr size_t kSize = 28;
}  // namespace PlayerLeftRecord

class CPlayerLeftView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(PlayerLeftRecord::kSeat); }
    bool Forced() const { return Int(PlayerLeftRecord::kForced) != 0; }
    int32_t ScoreChange() const { return Int(PlayerLeftRecord::kScoreChange); }
    int32_t SilverChange() const { return Int(PlayerLeftRecord::kSilverChange); }
};

// NTF_STEAL_RESULT: the head is the same in both decks; where the sets and their number lie is
// the deck's (its CardProtocol), and the wait count follows the number of sets.
namespace StealResultRecord {
constexpr size_t kSeat = 0, kHasSets = 4, kStatus = 12, kCurrentSeat = 16;
constexpr size_t kSetSize = 24;
constexpr size_t kSetType = 16, kSetCardCount = 20;
constexpr int kCardsPerSet = 4;
constexpr size_t kWaitCountAfterSetCount = 4;
}  // namespace StealResultRecord

class CStealResultView : public CRecordView
{
public:
    CStealResultView(std::span<const uint8_t> bytes, const CardProtocol& protocol);

    int32_t Seat() const { return Int(StealResultRecord::kSeat); }
    bool HasSets() const { return Int(StealResultRecord::kHasSets) != 0; }
    uint32_t Status() const { return Word(StealResultRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(StealResultRecord::kCurrentSeat); }
    // As sent; the reader clamps it to the deck's set slots.
    int32_t SetCount() const { return Int(m_setCountOffset); }
    // Card 0..3 of set k.
    int32_t SetCard(int set, int index) const;
    int32_t SetType(int set) const { return Int(SetBase(set) + StealResultRecord::kSetType); }
    int32_t SetCardCount(int set) const { return Int(SetBase(set) + StealResultRecord::kSetCardCount); }
    // Above 0, the seats that are not to act wait for the banker.
    int32_t WaitCount() const { return Int(m_setCountOffset + StealResultRecord::kWaitCountAfterSetCount); }

private:
    size_t SetBase(int set) const { return m_setsOffset + StealResultRecord::kSetSize * size_t(set < 0 ? 0 : set); }

    size_t m_setsOffset;
    size_t m_setCountOffset;
};

// NTF_PIAO_CHOSEN
namespace PiaoChosenRecord {
constexpr size_t kSeat = 12, kPiao = 20, kAllChosen = 24, kStatus = 28, kCurrentSeat = 32;
constexpr size_t kSize = 36;
}  // namespace PiaoChosenRecord

class CPiaoChosenView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(PiaoChosenRecord::kSeat); }
    bool Piao() const { return Int(PiaoChosenRecord::kPiao) == 1; }
    bool AllChosen() const { return Int(PiaoChosenRecord::kAllChosen) != 0; }
    uint32_t Status() const { return Word(PiaoChosenRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(PiaoChosenRecord::kCurrentSeat); }
};

// NTF_BAO_RESULT
namespace BaoResultRecord {
constexpr size_t kSeat = 12, kBao = 20, kBaoCard = 24, kStatus = 28, kCurrentSeat = 32, kBaoBlock = 36;
constexpr size_t kWaitCount = 88;
constexpr size_t kSize = 92;
}  // namespace BaoResultRecord

class CBaoResultView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(BaoResultRecord::kSeat); }
    bool Bao() const { return Int(BaoResultRecord::kBao) != 0; }
    int32_t BaoCard() const { return Int(BaoResultRecord::kBaoCard); }
    uint32_t Status() const { return Word(BaoResultRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(BaoResultRecord::kCurrentSeat); }
    std::span<const uint8_t> BaoBlock() const { return Block(BaoResultRecord::kBaoBlock, kBaoBlockSize); }
    int32_t WaitCount() const { return Int(BaoResultRecord::kWaitCount); }
};

// NTF_CONTINUE: kept whole for the step after the draw.
namespace ContinueRecord {
constexpr size_t kSeat = 0, kActionFlags = 4, kStatus = 8, kCurrentSeat = 12, kCard = 16, kDrawnKind = 20;
constexpr size_t kBaoBlock = 24, kWaitCount = 76;
constexpr size_t kSize = 80;
constexpr size_t kKeptSize = 92;
}  // namespace ContinueRecord

class CContinueView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(ContinueRecord::kSeat); }
    // The drawing seat's own actions on its card.
    uint32_t ActionFlags() const { return Word(ContinueRecord::kActionFlags); }
    uint32_t Status() const { return Word(ContinueRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(ContinueRecord::kCurrentSeat); }
    int32_t Card() const { return Int(ContinueRecord::kCard); }
    bool IsKing() const { return Int(ContinueRecord::kDrawnKind) == kDrawnCardKing; }
    std::span<const uint8_t> BaoBlock() const { return Block(ContinueRecord::kBaoBlock, kBaoBlockSize); }
    int32_t WaitCount() const { return Int(ContinueRecord::kWaitCount); }
};

// NTF_DRAWN_PASSED
namespace DrawnPassedRecord {
constexpr size_t kSeat = 0, kStatus = 4, kCurrentSeat = 8, kBaoBlock = 20, kWaitCount = 72;
constexpr size_t kSize = 76;
}  // namespace DrawnPassedRecord

class CDrawnPassedView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(DrawnPassedRecord::kSeat); }
    uint32_t Status() const { return Word(DrawnPassedRecord::kStatus); }
    int32_t CurrentSeat() const { return Int(DrawnPassedRecord::kCurrentSeat); }
    std::span<const uint8_t> BaoBlock() const { return Block(DrawnPassedRecord::kBaoBlock, kBaoBlockSize); }
    int32_t WaitCount() const { return Int(DrawnPassedRecord::kWaitCount); }
};

// The payloads of the relays the table acts on.
namespace RelayPayload {
constexpr size_t kChair = 0;     // RELAY_BACK_IN_GAME, RELAY_DROPPED
constexpr size_t kAutoPlay = 0;  // RELAY_AUTO_PLAY: 1 on, 0 off
constexpr size_t kOnline = 0;    // RELAY_ONLINE_LIST: an online flag per chair
constexpr size_t kOnlineListSize = 16;
}  // namespace RelayPayload

class CRelayPayloadView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    bool HasChair() const { return Has(RelayPayload::kChair, 4); }
    int32_t Chair() const { return Int(RelayPayload::kChair); }
    bool HasAutoPlay() const { return Has(RelayPayload::kAutoPlay, 4); }
    bool AutoPlayOn() const { return Int(RelayPayload::kAutoPlay) != 0; }
    bool HasOnlineList() const { return Has(RelayPayload::kOnline, RelayPayload::kOnlineListSize); }
    bool Online(int chair) const { return IntAt(RelayPayload::kOnline, chair, 4) != 0; }
};
