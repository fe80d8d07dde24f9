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

// A notification's view over its layout: the fields many records share are read here once, by
// the names the layout gives their offsets. A member is compiled only where it is used, so a
// view offers just the fields its layout names; a view adds only what is its record's own.
template <typename Layout>
class CNotifyView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(Layout::kSeat); }
    int32_t Card() const { return Int(Layout::kCard); }
    uint32_t Status() const { return Word(Layout::kStatus); }
    int32_t CurrentSeat() const { return Int(Layout::kCurrentSeat); }
    // The actions offered to seat 0..3.
    uint32_t ActionFlags(int seat) const { return uint32_t(IntAt(Layout::kActionFlags, seat, 4)); }
    bool IsKing() const { return Int(Layout::kDrawnKind) == kDrawnCardKing; }
    std::span<const uint8_t> BaoBlock() const { return Block(Layout::kBaoBlock, kBaoBlockSize); }
    int32_t WaitCount() const { return Int(Layout::kWaitCount); }
};

// NTF_PLAYER_READY
struct PlayerReadyRecord {
    static constexpr size_t kUserId = 0, kSeat = 12, kSize = 16;
};
class CPlayerReadyView : public CNotifyView<PlayerReadyRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t UserId() const { return Int(PlayerReadyRecord::kUserId); }
};

// NTF_LOOK_CARD_ASK
struct LookCardAskRecord {
    static constexpr size_t kAskerUserId = 0, kSize = 4;
};
class CLookCardAskView : public CNotifyView<LookCardAskRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t AskerUserId() const { return Int(LookCardAskRecord::kAskerUserId); }
};

// NTF_LOOK_CARD_PERMISSION
struct LookCardPermissionRecord {
    static constexpr size_t kPlayerUserId = 0, kLookerOnUserId = 16, kAllowed = 20, kSize = 24;
};
class CLookCardPermissionView : public CNotifyView<LookCardPermissionRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t PlayerUserId() const { return Int(LookCardPermissionRecord::kPlayerUserId); }
    int32_t LookerOnUserId() const { return Int(LookCardPermissionRecord::kLookerOnUserId); }
    int32_t Allowed() const { return Int(LookCardPermissionRecord::kAllowed); }
};

// NTF_CARD_PLAYED: the seat, the actions offered to each seat on the card, the card.
struct CardPlayedRecord {
    static constexpr size_t kSeat = 4, kActionFlags = 24, kCard = 84, kSize = 88;
};
using CCardPlayedView = CNotifyView<CardPlayedRecord>;

// NTF_HAND_REFRESH: the card ids follow the count.
struct HandRefreshRecord {
    static constexpr size_t kSeat = 4, kCount = 8, kCards = 12, kSize = 12;
};
class CHandRefreshView : public CNotifyView<HandRefreshRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t Count() const { return Int(HandRefreshRecord::kCount); }
    // True when the record holds count card ids.
    bool HoldsCards(int32_t count) const { return count >= 0 && Has(HandRefreshRecord::kCards, 4 * size_t(count)); }
    int32_t Card(size_t index) const { return Int(HandRefreshRecord::kCards + 4 * index); }
};

// NTF_CARD_DRAWN of the long cards: who drew what, the actions on it, the turn, and whether it
// is a king.
struct CardDrawnRecord {
    static constexpr size_t kSeat = 0, kCard = 4, kActionFlags = 12, kStatus = 28, kCurrentSeat = 32, kDrawnKind = 36;
    static constexpr size_t kSize = 40;
};
using CCardDrawnView = CNotifyView<CardDrawnRecord>;

// NTF_PENG, NTF_GANG and NTF_GANG_EXPOSED of the long cards
struct ClaimRecord {
    static constexpr size_t kSeat = 0, kClaimedCard = 8, kHandCards = 12, kStatus = 24, kCurrentSeat = 32, kGangType = 36;
    static constexpr int kHandCardSlots = 3;
    static constexpr size_t kPengSize = 36;
    static constexpr size_t kSize = 40;
    // The gang type of three hand cards and the claimed card; any other joins an exposed triplet.
    static constexpr int32_t kGangFromHand = 0x80;
};
// The head the claim records of both decks share.
template <typename Layout>
class CClaimHeadView : public CNotifyView<Layout>
{
public:
    using CNotifyView<Layout>::CNotifyView;
    int32_t ClaimedCard() const { return this->Int(Layout::kClaimedCard); }
    // Hand card 0..2 (a peng names two).
    int32_t HandCard(int index) const { return this->IntAt(Layout::kHandCards, index, Layout::kHandCardSlots); }
};
class CClaimView : public CClaimHeadView<ClaimRecord>
{
public:
    using CClaimHeadView::CClaimHeadView;
    int32_t GangType() const { return Int(ClaimRecord::kGangType); }
    bool IsGangFromHand() const { return GangType() == ClaimRecord::kGangFromHand; }
};

// NTF_CHI
struct ChiRecord {
    static constexpr size_t kSeat = 12, kHandCard = 24, kSize = 28;
};
class CChiView : public CNotifyView<ChiRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t HandCard() const { return Int(ChiRecord::kHandCard); }
};

// NTF_EXIT_REQUEST: the reason's 64 bytes may be cut short.
struct ExitRequestRecord {
    static constexpr size_t kAskerUserId = 0, kReason = 16;
    static constexpr size_t kReasonSize = 64;
    static constexpr size_t kSize = 16;
};
class CExitRequestView : public CNotifyView<ExitRequestRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t AskerUserId() const { return Int(ExitRequestRecord::kAskerUserId); }
    // As far as it was received, up to its first NUL.
    std::string Reason() const { return Text(ExitRequestRecord::kReason, ExitRequestRecord::kReasonSize); }
};

// NTF_EXIT_ANSWER
struct ExitAnswerRecord {
    static constexpr size_t kAnswererUserId = 0, kAskerUserId = 16, kAgreed = 20, kSize = 24;
};
class CExitAnswerView : public CNotifyView<ExitAnswerRecord>
{
public:
    using CNotifyView::CNotifyView;
    int32_t AnswererUserId() const { return Int(ExitAnswerRecord::kAnswererUserId); }
    int32_t AskerUserId() const { return Int(ExitAnswerRecord::kAskerUserId); }
    bool Agreed() const { return Int(ExitAnswerRecord::kAgreed) != 0; }
};

// NTF_PLAYER_LEFT (the framework's notification, as the game reads it)
struct PlayerLeftRecord {
    static constexpr size_t kSeat = 4, kForced = 8, kScoreChange = 20, kSilverChange = 24, kSize = 28;
};
class CPlayerLeftView : public CNotifyView<PlayerLeftRecord>
{
public:
    using CNotifyView::CNotifyView;
    bool Forced() const { return Int(PlayerLeftRecord::kForced) != 0; }
    int32_t ScoreChange() const { return Int(PlayerLeftRecord::kScoreChange); }
    int32_t SilverChange() const { return Int(PlayerLeftRecord::kSilverChange); }
};

// NTF_STEAL_RESULT: the head is the same in both decks; where the sets and their number lie is
// the deck's (its CardProtocol), and the wait count follows the number of sets. The long cards'
// five sets follow the head, the number of sets and the wait count after them.
struct StealResultRecord {
    static constexpr size_t kSeat = 0, kHasSets = 4, kStatus = 12, kCurrentSeat = 16;
    static constexpr size_t kSetSize = 24;
    static constexpr size_t kSetType = 16, kSetCardCount = 20;
    static constexpr int kCardsPerSet = 4;
    static constexpr size_t kWaitCountAfterSetCount = 4;
    static constexpr size_t kSets = 20, kSetSlots = 5;
    static constexpr size_t kSetCount = kSets + kSetSlots * kSetSize;
    static constexpr size_t kSize = kSetCount + kWaitCountAfterSetCount + 4;
};
class CStealResultView : public CNotifyView<StealResultRecord>
{
public:
    CStealResultView(std::span<const uint8_t> bytes, const CardProtocol& protocol);

    bool HasSets() const { return Int(StealResultRecord::kHasSets) != 0; }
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
struct PiaoChosenRecord {
    static constexpr size_t kSeat = 12, kPiao = 20, kAllChosen = 24, kStatus = 28, kCurrentSeat = 32, kSize = 36;
};
class CPiaoChosenView : public CNotifyView<PiaoChosenRecord>
{
public:
    using CNotifyView::CNotifyView;
    bool Piao() const { return Int(PiaoChosenRecord::kPiao) == 1; }
    bool AllChosen() const { return Int(PiaoChosenRecord::kAllChosen) != 0; }
};

// NTF_BAO_RESULT
struct BaoResultRecord {
    static constexpr size_t kSeat = 12, kBao = 20, kBaoCard = 24, kStatus = 28, kCurrentSeat = 32, kBaoBlock = 36;
    static constexpr size_t kWaitCount = 88;
    static constexpr size_t kSize = 92;
};
class CBaoResultView : public CNotifyView<BaoResultRecord>
{
public:
    using CNotifyView::CNotifyView;
    bool Bao() const { return Int(BaoResultRecord::kBao) != 0; }
    int32_t BaoCard() const { return Int(BaoResultRecord::kBaoCard); }
};

// NTF_CONTINUE: kept whole for the step after the draw.
struct ContinueRecord {
    static constexpr size_t kSeat = 0, kActionFlags = 4, kStatus = 8, kCurrentSeat = 12, kCard = 16, kDrawnKind = 20;
    static constexpr size_t kBaoBlock = 24, kWaitCount = 76;
    static constexpr size_t kSize = 80;
    static constexpr size_t kKeptSize = 92;
};
class CContinueView : public CNotifyView<ContinueRecord>
{
public:
    using CNotifyView::CNotifyView;
    // The drawing seat's own actions on its card.
    uint32_t ActionFlags() const { return Word(ContinueRecord::kActionFlags); }
};

// NTF_DRAWN_PASSED
struct DrawnPassedRecord {
    static constexpr size_t kSeat = 0, kStatus = 4, kCurrentSeat = 8, kBaoBlock = 20, kWaitCount = 72, kSize = 76;
};
using CDrawnPassedView = CNotifyView<DrawnPassedRecord>;

// The payloads of the relays the table acts on.
struct RelayPayload {
    static constexpr size_t kChair = 0;     // RELAY_BACK_IN_GAME, RELAY_DROPPED
    static constexpr size_t kAutoPlay = 0;  // RELAY_AUTO_PLAY: 1 on, 0 off
    static constexpr size_t kOnline = 0;    // RELAY_ONLINE_LIST: an online flag per chair
    static constexpr size_t kOnlineListSize = 16;
};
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
