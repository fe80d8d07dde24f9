// The long-card record layout and the checked views over the record images.
#include "game/GameRecords.h"

#include "game/GameLog.h"

namespace {

// Describes where each value lies in the long-card records and reads those values out with checks.
// The layout is built once and shared; the views add a seat, slot or column to its base offsets
// and fetch the integer there. Positions are tested before the read and most values after it, so a
// bad record yields no card, no seat, zero or a clamped count instead of an index outside a table.
// Refused values are generally logged, while a field the layout marks as absent gives its neutral
// value silently.
GameRecordLayout MakeLongCardLayout()
{
    // Fields not set here, such as meldBase, keep the defaults of GameRecordLayout.
    GameRecordLayout layout;
    layout.cardCount = kLongCardCount;
    layout.snapshotSize = 1972;
    // The blocks follow one another, which helps to check a change: four seats of 144 bytes from
    // 996 end at 1572, where the discard counts start, and those 16 bytes end at 1588.
    layout.discardBase = 996;
    layout.discardSeatStride = 144;
    layout.discardSlots = 36;
    layout.discardCountBase = 1572;
    layout.tableCardSeat = 1588;
    layout.tableCard = 1592;
    layout.actionFlagsBase = 1596;
    layout.handCountBase = 1644;
    layout.ownHandBase = 1660;
    layout.ownHandSlots = 36;
    layout.scoreLastBase = 1820;
    layout.scoreTotalBase = 1836;
    layout.seatFlagsBase = 1868;
    layout.baoBlock = 1884;
    layout.baoKindList = 1888;
    layout.drawnDecisionCard = 1936;
    layout.bankerFlipSeat = 1940;
    layout.bankerFlipCard = 1944;
    layout.bankerRevealedCard = 1948;
    layout.bankerHeldCard = 1952;

    layout.roundStartSize = 436;
    // Each entry is the offset in the round start, the offset in the snapshot and the length. The
    // sources lie end to end, so the last one, 424 + 12, must reach roundStartSize, 436. The bao
    // block ends at 1936, just before drawnDecisionCard, and the last entry ends at 1952, just
    // before bankerHeldCard.
    layout.roundStartCopies = {
        {0, 0, 196},        // the head
        {196, 1644, 16},    // hand card counts
        {212, 1660, 144},   // my hand
        {356, 1804, 16},    //
        {372, 1884, 52},    // the bao block
        {424, 1940, 12},    // banker flip seat and card, the banker's revealed card
    };

    layout.roundResultSize = 1616;
    layout.rowStride = 144;
    layout.rowSlots = 36;
    layout.seatCardsCopySlots = 32;
    // 39 slots of 4 bytes from 1424 end at 1580, where their count is stored.
    layout.undealtBase = 1424;
    layout.undealtSlots = 39;
    layout.undealtCount = 1580;

    layout.seatResultSize = 296;
    layout.winColumns = 8;
    return layout;
}

bool IsSeat(int seat) { return seat >= 0 && seat < kSeatCount; }

bool CheckSeatArgument(int seat, const char* what)
{
    if (IsSeat(seat))
        return true;
    GameLog("game record: %s asked for seat %d", what, seat);
    return false;
}

}  // namespace

const GameRecordLayout& LongCardRecordLayout()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const GameRecordLayout layout = MakeLongCardLayout();
    return layout;
}

// Does no test of its own: the caller has already found the value to be no card, and can return
// this result directly.
LongCardId RefusedCardId(int32_t raw, const char* what)
{
    GameLog("game record: %s %d is no card, taken as none", what, raw);
    return kNoCard;
}

// ---- snapshot

int CGameSnapshotView::Seat(size_t offset, const char* what) const
{
    // A layout without this field is no error, so this leaves without a log line; the same holds
    // in Card.
    if (offset == kAbsentField)
        return -1;
    int32_t seat = Int(offset);
    if (IsSeat(seat))
        return seat;
    GameLog("game snapshot: %s %d is no seat", what, seat);
    return -1;
}

LongCardId CGameSnapshotView::Card(size_t offset, const char* what) const
{
    if (offset == kAbsentField)
        return kNoCard;
    return CheckedCardId(Int(offset), m_layout.cardCount, what);
}

// The limit is the number of slots in the table being counted, so a loop up to the result stays
// inside it. With 36 slots a count of 40 becomes 36 and -1 becomes 0.
int CGameSnapshotView::Count(size_t offset, int limit, const char* what) const
{
    int32_t count = Int(offset);
    if (count < 0 || count > limit) {
        GameLog("game snapshot: %s %d clamped to 0..%d", what, count, limit);
        return count < 0 ? 0 : limit;
    }
    return count;
}

int CGameSnapshotView::MeldCount(int seat) const
{
    if (!CheckSeatArgument(seat, "meld count"))
        return 0;
    return Count(m_layout.meldCountBase + 4 * size_t(seat), m_layout.meldsPerSeat, "meld count");
}

LongCardId CGameSnapshotView::MeldCard(int seat, int meld, int row) const
{
    // The seat is tested first, so a bad seat is logged even if the meld or row is wrong too; a
    // bad meld or row alone gives no card silently.
    if (!CheckSeatArgument(seat, "meld card") || meld < 0 || meld >= m_layout.meldsPerSeat || row < 0 ||
        row >= m_layout.cardsPerMeld)
        return kNoCard;
    return Card(m_layout.meldBase + m_layout.meldSeatStride * size_t(seat) + m_layout.meldStride * size_t(meld) +
                    4 * size_t(row),
                "meld card");
}

int CGameSnapshotView::DiscardCount(int seat) const
{
    if (!CheckSeatArgument(seat, "discard count"))
        return 0;
    return Count(m_layout.discardCountBase + 4 * size_t(seat), m_layout.discardSlots, "discard count");
}

LongCardId CGameSnapshotView::Discard(int seat, int index) const
{
    if (!CheckSeatArgument(seat, "discard") || index < 0 || index >= m_layout.discardSlots)
        return kNoCard;
    // Seat 2, index 5 is read at 996 + 2 * 144 + 5 * 4 = 1304. The index is held against the
    // slots, not against DiscardCount, so callers must stop at the count themselves.
    return Card(m_layout.discardBase + m_layout.discardSeatStride * size_t(seat) + 4 * size_t(index), "discard");
}

uint32_t CGameSnapshotView::ActionFlags(int seat) const
{
    if (!CheckSeatArgument(seat, "action flags"))
        return 0;
    return uint32_t(Int(m_layout.actionFlagsBase + 4 * size_t(seat)));
}

int CGameSnapshotView::HandCount(int seat) const
{
    if (!CheckSeatArgument(seat, "hand count"))
        return 0;
    return Count(m_layout.handCountBase + 4 * size_t(seat), m_layout.ownHandSlots, "hand count");
}

LongCardId CGameSnapshotView::OwnCard(int slot) const
{
    if (slot < 0 || slot >= m_layout.ownHandSlots)
        return kNoCard;
    // The last slot, 35, is read at 1660 + 140 = 1800 and ends at 1804, the end of the hand.
    return Card(m_layout.ownHandBase + 4 * size_t(slot), "hand card");
}

int32_t CGameSnapshotView::LastRoundScore(int seat) const
{
    // A refused seat gives 0, which looks the same as a real score of 0; only the log tells them
    // apart.
    return CheckSeatArgument(seat, "last round score") ? Int(m_layout.scoreLastBase + 4 * size_t(seat)) : 0;
}

int32_t CGameSnapshotView::TotalScore(int seat) const
{
    return CheckSeatArgument(seat, "total score") ? Int(m_layout.scoreTotalBase + 4 * size_t(seat)) : 0;
}

uint32_t CGameSnapshotView::SeatFlagWord(int seat) const
{
    // The absent field is tested first, so that a layout without seat flags causes no log line
    // even for a bad seat.
    if (m_layout.seatFlagsBase == kAbsentField || !CheckSeatArgument(seat, "seat flags"))
        return 0;
    return uint32_t(Int(m_layout.seatFlagsBase + 4 * size_t(seat)));
}

std::vector<int> CGameSnapshotView::BaoKinds() const
{
    std::vector<int> kinds;
    if (m_layout.baoKindList == kAbsentField)
        return kinds;
    for (int i = 0; i < m_layout.baoKindSlots; ++i) {
        int32_t kind = Int(m_layout.baoKindList + 4 * size_t(i));
        // A negative entry ends the list, while one that is too large is only skipped: 3, a too
        // large one, 5, -1, 4 gives 3 and 5. A list without a negative entry ends at the slot
        // count.
        if (kind < 0)
            break;
        if (kind >= kLongCardKinds) {
            GameLog("game snapshot: bao kind %d is no kind, dropped", kind);
            continue;
        }
        kinds.push_back(kind);
    }
    return kinds;
}

// ---- round result

int32_t CRoundResultView::SeatInt(size_t base, int seat) const
{
    if (base == kAbsentField || !CheckSeatArgument(seat, "round result"))
        return 0;
    return Int(base + 4 * size_t(seat));
}

std::string CRoundResultView::LevelName(int seat) const
{
    if (!CheckSeatArgument(seat, "level name"))
        return std::string();
    return m_reader.CString(m_layout.levelName + m_layout.levelNameSize * size_t(seat), m_layout.levelNameSize);
}

int CRoundResultView::WinnerSeat() const
{
    int32_t seat = Int(m_layout.winnerSeat);
    // A valid seat is returned without asking IsNoWinner, so callers must ask that separately.
    if (IsSeat(seat))
        return seat;
    // A round without a winner may carry anything here; only a claimed winner is worth a line.
    if (!IsNoWinner())
        GameLog("round result: winner seat %d is no seat", seat);
    return -1;
}

int CRoundResultView::SeatResultCount() const
{
    int32_t count = Int(m_layout.seatResultCount);
    // Only the lower end is corrected; a caller that indexes by this count needs its own upper
    // limit.
    return count < 0 ? 0 : count;
}

int CRoundResultView::RowCount(int seat) const
{
    // A bad seat comes back from SeatInt as 0, which passes the test below, so it is logged once
    // and not also as a clamped count.
    int32_t count = SeatInt(m_layout.rowCountBase, seat);
    if (count < 0 || count > m_layout.rowSlots) {
        GameLog("round result: row count %d of seat %d clamped to 0..%d", count, seat, m_layout.rowSlots);
        return count < 0 ? 0 : m_layout.rowSlots;
    }
    return count;
}

LongCardId CRoundResultView::RowCard(int seat, int slot) const
{
    if (!CheckSeatArgument(seat, "row card") || slot < 0 || slot >= m_layout.rowSlots)
        return kNoCard;
    return CheckedCardId(Int(m_layout.rowBase + m_layout.rowStride * size_t(seat) + 4 * size_t(slot)),
                         m_layout.cardCount, "row card");
}

int CRoundResultView::UndealtCount() const
{
    int32_t count = Int(m_layout.undealtCount);
    if (count < 0 || count > m_layout.undealtSlots) {
        GameLog("round result: undealt count %d clamped to 0..%d", count, m_layout.undealtSlots);
        return count < 0 ? 0 : m_layout.undealtSlots;
    }
    return count;
}

LongCardId CRoundResultView::UndealtCard(int slot) const
{
    if (slot < 0 || slot >= m_layout.undealtSlots)
        return kNoCard;
    return CheckedCardId(Int(m_layout.undealtBase + 4 * size_t(slot)), m_layout.cardCount, "undealt card");
}

// ---- seat result

int CSeatResultView::WinnerSeat() const
{
    int32_t seat = Int(m_layout.seatResultWinner);
    if (IsSeat(seat))
        return seat;
    // Unlike the round result, this record has no exception for a missing winner: any value that
    // is no seat is logged.
    GameLog("seat result: winner seat %d is no seat", seat);
    return -1;
}

LongCardId CSeatResultView::ColumnCard(int column, int row) const
{
    if (column < 0 || column >= m_layout.winColumns || row < 0 || row >= 4)
        return kNoCard;
    return CheckedCardId(Int(m_layout.winColumnBase + m_layout.winColumnStride * size_t(column) + 4 * size_t(row)),
                         m_layout.cardCount, "winning card");
}

int CSeatResultView::CompletingRow(int column) const
{
    if (column < 0 || column >= m_layout.winColumns)
        return 0;
    int32_t row = Int(m_layout.winColumnBase + m_layout.winColumnStride * size_t(column) + m_layout.winColumnRow);
    // 0 to 4 all pass, one value more than ColumnCard has rows. 0 is also the answer for a refused
    // column or row.
    if (row < 0 || row > 4) {
        GameLog("seat result: completing row %d of column %d is no row", row, column);
        return 0;
    }
    return row;
}

uint32_t CSeatResultView::EndSeatFlags(int seat) const
{
    // The offset is fixed here and not taken from the layout. Seat 3 is read at 260, the last
    // value before the fan totals at 264.
    return CheckSeatArgument(seat, "end seat flags") ? uint32_t(Int(248 + 4 * size_t(seat))) : 0;
}

int32_t CSeatResultView::FanTotal(int seat) const
{
    return CheckSeatArgument(seat, "fan total") ? Int(264 + 4 * size_t(seat)) : 0;
}
