// Builders of the poker deck's own notifications for the tests, with the field names of the
// views the poker table reads them through (the shared ones are in NotifyBuilders.h).
#pragma once

#include "game/poker/PokerNotifyRecords.h"
#include "tests/game/support/NotifyBuilders.h"

#include <cstdint>

// Composes poker notifications field by field for the tests. Each builder passes its own type to a
// base template, so a setter returns the concrete builder and calls can be chained in any order.
// Fields come from two sets of offsets: the shared record's and those the poker record adds, and a
// setter writes just the field it names.
class CPokerCardDrawnNotify : public CNotifyBuilder<CPokerCardDrawnNotify>
{
public:
    // The full record size is the default; another size gives a notification of another length.
    explicit CPokerCardDrawnNotify(size_t size = PokerCardDrawnRecord::kSize) : CNotifyBuilder(size) {}
    CPokerCardDrawnNotify& Seat(int32_t v) { return At(CardDrawnRecord::kSeat, v); }
    CPokerCardDrawnNotify& Card(int32_t v) { return At(CardDrawnRecord::kCard, v); }
    CPokerCardDrawnNotify& ActionFlags(int seat, int32_t v) { return IntAt(CardDrawnRecord::kActionFlags, seat, v); }
    // Kings and their number are separate fields: two kings take King(0, a), King(1, b) and
    // KingCount(2).
    CPokerCardDrawnNotify& King(int index, int32_t v) { return IntAt(PokerCardDrawnRecord::kKings, index, v); }
    CPokerCardDrawnNotify& KingCount(int32_t v) { return At(PokerCardDrawnRecord::kKingCount, v); }
    CPokerCardDrawnNotify& Status(int32_t v) { return At(PokerCardDrawnRecord::kStatus, v); }
    CPokerCardDrawnNotify& CurrentSeat(int32_t v) { return At(PokerCardDrawnRecord::kCurrentSeat, v); }
};

// NTF_PENG and NTF_GANG of the poker deck.
class CPokerClaimNotify : public CNotifyBuilder<CPokerClaimNotify>
{
public:
    explicit CPokerClaimNotify(size_t size = PokerClaimRecord::kSize) : CNotifyBuilder(size) {}
    CPokerClaimNotify& Seat(int32_t v) { return At(ClaimRecord::kSeat, v); }
    CPokerClaimNotify& ClaimedCard(int32_t v) { return At(ClaimRecord::kClaimedCard, v); }
    CPokerClaimNotify& HandCard(int index, int32_t v) { return IntAt(ClaimRecord::kHandCards, index, v); }
    // Taken does not update this count, so a test that lists taken cards sets both.
    CPokerClaimNotify& TakenCount(int index, int32_t v) { return IntAt(PokerClaimRecord::kTakenCounts, index, v); }
    CPokerClaimNotify& Taken(int index, int32_t v) { return IntAt(PokerClaimRecord::kTaken, index, v); }
    CPokerClaimNotify& Status(int32_t v) { return At(PokerClaimRecord::kStatus, v); }
    // A claim carries one flags value, whereas the drawn-card notification has one for each seat.
    CPokerClaimNotify& ActionFlags(int32_t v) { return At(PokerClaimRecord::kActionFlags, v); }
    CPokerClaimNotify& CurrentSeat(int32_t v) { return At(PokerClaimRecord::kCurrentSeat, v); }
};

// The poker deck's 228-byte steal result.
class CPokerStealResultNotify : public CStealResultNotifyBase<CPokerStealResultNotify>
{
public:
    // The shared base gets the poker protocol besides the size; the setters here write at
    // PokerStealResultRecord offsets.
    explicit CPokerStealResultNotify(size_t size = 228) : CStealResultNotifyBase(size, PokerCardProtocol()) {}
    CPokerStealResultNotify& ActionFlags(int32_t v) { return At(PokerStealResultRecord::kActionFlags, v); }
    CPokerStealResultNotify& TakenCount(int index, int32_t v) { return IntAt(PokerStealResultRecord::kTakenCounts, index, v); }
    CPokerStealResultNotify& Taken(int index, int32_t v) { return IntAt(PokerStealResultRecord::kTaken, index, v); }
};
