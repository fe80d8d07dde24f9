// The poker deck's notifications that differ from the long cards', read by name (their offsets
// are the layout in PokerProtocol.h): the drawn card with the kings drawn, the peng and gang with
// the cards taken after them, and the steal result with its taken cards. Reads past a record's
// end give 0, as with every record view.
#pragma once

#include "game/NotifyRecords.h"
#include "game/poker/PokerProtocol.h"

#include <cstddef>
#include <cstdint>
#include <span>

// NTF_CARD_DRAWN of the poker deck: the long cards' head, then the kings drawn and the turn.
struct PokerCardDrawnRecord {
    static constexpr size_t kSeat = CardDrawnRecord::kSeat, kCard = CardDrawnRecord::kCard;
    static constexpr size_t kActionFlags = CardDrawnRecord::kActionFlags;
    static constexpr size_t kStatus = kDrawnStatusOffset, kCurrentSeat = kDrawnCurrentSeatOffset;
};
class CPokerCardDrawnView : public CNotifyView<PokerCardDrawnRecord>
{
public:
    using CNotifyView::CNotifyView;
    // Card(): the drawn card, or after kings the card drawn in their place; -1 none.
    int32_t King(int index) const { return IntAt(kDrawnKingsOffset, index, int(kDrawnKingSlots)); }
    int32_t KingCount() const { return Int(kDrawnKingsCountOffset); }
};

// NTF_PENG and NTF_GANG of the poker deck: the long cards' head, then the cards taken.
struct PokerClaimRecord {
    static constexpr size_t kSeat = ClaimRecord::kSeat, kClaimedCard = ClaimRecord::kClaimedCard;
    static constexpr size_t kHandCards = ClaimRecord::kHandCards;
    static constexpr int kHandCardSlots = ClaimRecord::kHandCardSlots;
    static constexpr size_t kStatus = kClaimStatusOffset, kCurrentSeat = kClaimCurrentSeatOffset;
};
class CPokerClaimView : public CClaimHeadView<PokerClaimRecord>
{
public:
    using CClaimHeadView::CClaimHeadView;
    // Count 0..2 of cards taken (a peng has three, a gang two; together the cards taken).
    int32_t TakenCount(int index) const { return IntAt(kClaimTakenCountsOffset, index, kPengTakenCounts); }
    int32_t Taken(int index) const { return IntAt(kClaimTakenOffset, index, int(kClaimTakenSlots)); }
    uint32_t ActionFlags() const { return Word(kClaimActionFlagsOffset); }
};

// NTF_STEAL_RESULT of the poker deck: the shared head and sets, the seat's actions and the cards
// taken after the sets.
class CPokerStealResultView : public CStealResultView
{
public:
    explicit CPokerStealResultView(std::span<const uint8_t> bytes) : CStealResultView(bytes, PokerCardProtocol()) {}
    uint32_t ActionFlags() const { return Word(kStealResultActionFlagsOffset); }
    int32_t TakenCount(int index) const { return IntAt(kStealResultTakenCountsOffset, index, kStealResultTakenCounts); }
    // As sent: 1000 and more stands for a card joining an exposed three (DecodeTakenCard).
    int32_t Taken(int index) const { return IntAt(kStealResultTakenOffset, index, int(kStealResultTakenSlots)); }
};
