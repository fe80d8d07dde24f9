// The poker deck's record layout and its seat-result view.
#include "game/poker/PokerRecords.h"

#include "game/GameLog.h"

namespace {

GameRecordLayout MakePokerLayout()
{
    GameRecordLayout layout;
    layout.cardCount = kPokerCardCount;

    // The head (+0..+195) and the melds read as in the long-card snapshot.
    layout.snapshotSize = kPokerSnapshotSize;
    layout.discardBase = 996;
    layout.discardSeatStride = 80;
    layout.discardSlots = 20;
    layout.discardCountBase = 1316;
    layout.tableCardSeat = 1332;
    layout.tableCard = 1336;
    layout.actionFlagsBase = 1340;
    layout.handCountBase = 1388;
    layout.ownHandBase = 1404;
    layout.ownHandSlots = kPokerHandSlots;
    layout.scoreLastBase = 1500;
    layout.scoreTotalBase = 1516;
    // No seat flags, bao block, drawn card or banker flip in this deck.
    layout.seatFlagsBase = kAbsentField;
    layout.baoBlock = kAbsentField;
    layout.baoKindList = kAbsentField;
    layout.drawnDecisionCard = kAbsentField;
    layout.bankerFlipSeat = kAbsentField;
    layout.bankerFlipCard = kAbsentField;
    layout.bankerRevealedCard = kAbsentField;
    layout.bankerHeldCard = kAbsentField;

    layout.roundStartSize = kPokerRoundStartSize;
    layout.roundStartCopies = {
        {0, 0, 196},       // the head
        {196, 1388, 16},   // hand card counts
        {212, 1404, 80},   // my hand
        {292, 1484, 16},   // four ints kept, not read
    };

    layout.roundResultSize = kPokerRoundResultSize;
    layout.discardSeat = 676;
    layout.rowStride = 80;
    layout.rowSlots = kPokerHandSlots;
    // The seat's cards are copied as 32 slots, but a row holds 20: what follows is the next
    // seat's row, so the count stops at the row's end.
    layout.seatCardsCopySlots = 32;
    layout.undealtBase = 1168;
    layout.undealtSlots = 27;
    layout.undealtCount = 1276;

    layout.seatResultSize = kPokerSeatResultSize;
    layout.winColumns = kPokerWinColumns;
    return layout;
}

}  // namespace

const GameRecordLayout& PokerRecordLayout()
{
    static const GameRecordLayout layout = MakePokerLayout();
    return layout;
}

bool IsWinByDiscard(const CRoundResultView& result)
{
    return (result.ResultBits() & RoundResultBits::kWonOnDiscard) != 0;
}

int DiscardSeat(const CRoundResultView& result)
{
    int32_t seat = result.Int(PokerRecordLayout().discardSeat);
    if (seat >= 0 && seat < kSeatCount)
        return seat;
    if (IsWinByDiscard(result))
        GameLog("round result: discarding seat %d is no seat", int(seat));
    return -1;
}
