// The poker deck's notifications that differ from the long cards', each layout written once
// beside the view that reads it by name: the drawn card with the kings drawn, the peng and gang
// with the cards taken after them, and the steal result with its taken cards. The dispatcher's
// shortest records (the deck's CardProtocol) and the test builders take their sizes from here.
// Reads past a record's end give 0, as with every record view.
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
    static constexpr size_t kKings = 28, kKingCount = 44, kStatus = 48, kCurrentSeat = 52;
    static constexpr size_t kKingSlots = 4;
    static constexpr size_t kSize = 56;
};
class CPokerCardDrawnView : public CNotifyView<PokerCardDrawnRecord>
{
public:
    using CNotifyView::CNotifyView;
    // Card(): the drawn card, or after kings the card drawn in their place; -1 none.
    int32_t King(int index) const
    {
        return IntAt(PokerCardDrawnRecord::kKings, index, int(PokerCardDrawnRecord::kKingSlots));
    }
    int32_t KingCount() const { return Int(PokerCardDrawnRecord::kKingCount); }
};

// NTF_PENG and NTF_GANG of the poker deck: the long cards' head, then the cards taken.
struct PokerClaimRecord {
    static constexpr size_t kSeat = ClaimRecord::kSeat, kClaimedCard = ClaimRecord::kClaimedCard;
    static constexpr size_t kHandCards = ClaimRecord::kHandCards;
    static constexpr int kHandCardSlots = ClaimRecord::kHandCardSlots;
    // The counts of cards taken (a peng has three, a gang two) and the cards, six slots.
    static constexpr size_t kTakenCounts = 24, kTaken = 36;
    static constexpr int kPengTakenCounts = 3, kGangTakenCounts = 2;
    static constexpr size_t kTakenSlots = 6;
    static constexpr size_t kStatus = 60, kActionFlags = 64, kCurrentSeat = 68;
    static constexpr size_t kSize = 72;
};
class CPokerClaimView : public CClaimHeadView<PokerClaimRecord>
{
public:
    using CClaimHeadView::CClaimHeadView;
    // Count 0..2 of cards taken (a peng has three, a gang two; together the cards taken).
    int32_t TakenCount(int index) const
    {
        return IntAt(PokerClaimRecord::kTakenCounts, index, PokerClaimRecord::kPengTakenCounts);
    }
    int32_t Taken(int index) const { return IntAt(PokerClaimRecord::kTaken, index, int(PokerClaimRecord::kTakenSlots)); }
    uint32_t ActionFlags() const { return Word(PokerClaimRecord::kActionFlags); }
};

// NTF_STEAL_RESULT of the poker deck (228 bytes; the last field read is the count at +212): the
// shared head, the seat's actions, the cards taken and, after them, the four sets.
struct PokerStealResultRecord {
    static constexpr size_t kActionFlags = 8, kTakenCounts = 20, kTaken = 32;
    static constexpr int kTakenCountSlots = 3;
    static constexpr size_t kTakenSlots = 20;
    static constexpr size_t kSets = 112, kSetCount = 208, kWaitCount = 212;
    static constexpr size_t kSetSlots = 4;
    static constexpr size_t kSize = 216;
    static_assert(kWaitCount == kSetCount + StealResultRecord::kWaitCountAfterSetCount);
};
class CPokerStealResultView : public CStealResultView
{
public:
    explicit CPokerStealResultView(std::span<const uint8_t> bytes) : CStealResultView(bytes, PokerCardProtocol()) {}
    uint32_t ActionFlags() const { return Word(PokerStealResultRecord::kActionFlags); }
    int32_t TakenCount(int index) const
    {
        return IntAt(PokerStealResultRecord::kTakenCounts, index, PokerStealResultRecord::kTakenCountSlots);
    }
    // As sent: 1000 and more stands for a card joining an exposed three (DecodeTakenCard).
    int32_t Taken(int index) const
    {
        return IntAt(PokerStealResultRecord::kTaken, index, int(PokerStealResultRecord::kTakenSlots));
    }
};
