// The game-state store of the poker deck: the shared store over the poker records, with the one
// question the poker table adds, whether the last round was won on another seat's discard.
#pragma once

#include "game/GameStateStore.h"
#include "game/poker/PokerRecords.h"

class CPokerGameStateStore : public CGameStateStore
{
public:
    CPokerGameStateStore() : CGameStateStore(PokerRecordLayout()) {}

    // Round result bit 0x100000: the winner won on another seat's discard.
    virtual bool IsWinByDiscard() const { return ::IsWinByDiscard(RoundResult()); }
    // The seat whose discard completed the winning hand, -1 none.
    int GetDiscardSeat() const { return DiscardSeat(RoundResult()); }
    CPokerSeatResultView PokerSeatResult() const { return CPokerSeatResultView(GetSeatResult()); }
};
