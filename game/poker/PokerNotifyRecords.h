// The poker deck's notifications that differ from the long cards', read by name (their offsets
// are the layout in PokerProtocol.h): the drawn card with the kings drawn, the peng and gang with
// the cards taken after them, and the steal result with its taken cards. Reads past a record's
// end give 0, as with every record view.
#pragma once

#include "game/NotifyRecords.h"
#include "game/poker/PokerProtocol.h"

#include <cstdint>
#include <span>

// NTF_CARD_DRAWN of the poker deck
class CPokerCardDrawnView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(CardDrawnRecord::kSeat); }
    // The drawn card, or after kings the card drawn in their place; -1 none.
    int32_t Card() const { return Int(CardDrawnRecord::kCard); }
    uint32_t ActionFlags(int seat) const { return uint32_t(IntAt(CardDrawnRecord::kActionFlags, seat, 4)); }
    int32_t King(int index) const { return IntAt(kDrawnKingsOffset, index, int(kDrawnKingSlots)); }
    int32_t KingCount() const { return Int(kDrawnKingsCountOffset); }
    uint32_t Status() const { return Word(kDrawnStatusOffset); }
    int32_t CurrentSeat() const { return Int(kDrawnCurrentSeatOffset); }
};

// NTF_PENG and NTF_GANG of the poker deck: the long cards' head, then the cards taken.
class CPokerClaimView : public CRecordView
{
public:
    using CRecordView::CRecordView;
    int32_t Seat() const { return Int(ClaimRecord::kSeat); }
    int32_t ClaimedCard() const { return Int(ClaimRecord::kClaimedCard); }
    int32_t HandCard(int index) const { return IntAt(ClaimRecord::kHandCards, index, ClaimRecord::kHandCardSlots); }
    // Count 0..2 of cards taken (a peng has three, a gang two; together the cards taken).
    int32_t TakenCount(int index) const { return IntAt(kClaimTakenCountsOffset, index, kPengTakenCounts); }
    int32_t Taken(int index) const { return IntAt(kClaimTakenOffset, index, int(kClaimTakenSlots)); }
    uint32_t Status() const { return Word(kClaimStatusOffset); }
    uint32_t ActionFlags() const { return Word(kClaimActionFlagsOffset); }
    int32_t CurrentSeat() const { return Int(kClaimCurrentSeatOffset); }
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
