// The records in which the server describes a table: the snapshot of a running round, the
// round-start record that refreshes part of it, the result of a finished round and the winner's
// seat result. They are kept as the server's own little-endian byte images and read at fixed
// offsets; the offsets and sizes live in a layout so that the poker deck can give its own.
// Every count, seat and card id read through the views below is checked against its slot.
#pragma once

#include "game/CardModel.h"
#include "platform/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int kSeatCount = 4;
constexpr size_t kAbsentField = SIZE_MAX;

// What the table waits for (snapshot +56 and the status word of most notifications).
namespace StatusWord {
constexpr uint32_t kRunning = 0x1;
constexpr uint32_t kPlay = 0x100;
constexpr uint32_t kClaim = 0x400;
constexpr uint32_t kBaoBeforeExtraCard = 0x100000;
constexpr uint32_t kOwnHandWin = 0x200000;
constexpr uint32_t kWaitContinue = 0x400000;
constexpr uint32_t kDrawnDecision = 0x800000;
constexpr uint32_t kSteal = 0x10000000;
constexpr uint32_t kNamedSeatWin = 0x20000000;
constexpr uint32_t kPiao = 0x40000000;
constexpr uint32_t kBaoAfterExtraCard = 0x80000000;
}  // namespace StatusWord

// A seat's flag word (snapshot +1868 + 4 s); other bits are kept and not interpreted.
namespace SeatFlags {
constexpr uint32_t kPiaoPending = 0x800;
constexpr uint32_t kPiao = 0x1000;
constexpr uint32_t kBao = 0x2000;
}  // namespace SeatFlags

// Result bits of a round (RoundResult +0).
namespace RoundResultBits {
constexpr uint32_t kNoWinner = 0x2;
constexpr uint32_t kWonOnDiscard = 0x100000;  // poker deck only
}  // namespace RoundResultBits

// Result flags of the winner's seat result (SeatResult +244).
namespace SeatResultFlags {
constexpr uint32_t kSelfDrawn = 0x200000;
constexpr uint32_t kHeavenWin = 0x800000;
constexpr uint32_t kEarthWin = 0x1000000;
constexpr uint32_t kCapReached = 0x80000000;
}  // namespace SeatResultFlags

// One block of a notification copied into the snapshot.
struct RecordCopy
{
    size_t from = 0;
    size_t to = 0;
    size_t size = 0;
};

// Sizes and offsets of the game records of one deck. kAbsentField marks a field the deck lacks.
struct GameRecordLayout
{
    int cardCount = kLongCardCount;

    // GameSnapshot
    size_t snapshotSize = 0;
    size_t roundNumber = 32, baseSilver = 36, baseScore = 40, bankerSeat = 44, headValue48 = 48;
    size_t currentSeat = 52, status = 56, turnSeconds = 72, exitRestricted = 88;
    size_t headValue156 = 156, headValue160 = 160, headValue164 = 164;
    size_t bodyStart = 196;
    size_t meldBase = 196, meldSeatStride = 196, meldStride = 28;
    int meldsPerSeat = 7, cardsPerMeld = 4;
    size_t meldCountBase = 980;
    size_t discardBase = 0, discardSeatStride = 0;
    int discardSlots = 0;
    size_t discardCountBase = 0;
    size_t tableCardSeat = 0, tableCard = 0, actionFlagsBase = 0;
    size_t handCountBase = 0, ownHandBase = 0;
    int ownHandSlots = 0;
    size_t scoreLastBase = 0, scoreTotalBase = 0;
    size_t seatFlagsBase = kAbsentField;
    size_t baoBlock = kAbsentField, baoKindList = kAbsentField;
    int baoBlockInts = 13, baoKindSlots = 11;
    size_t drawnDecisionCard = kAbsentField, bankerFlipSeat = kAbsentField, bankerFlipCard = kAbsentField;
    size_t bankerRevealedCard = kAbsentField, bankerHeldCard = kAbsentField;

    // Round-start record and the blocks it refreshes
    size_t roundStartSize = 0;
    std::vector<RecordCopy> roundStartCopies;

    // RoundResult
    size_t roundResultSize = 0;
    size_t resultBits = 0, scoreBlockSeats = 8;
    size_t scoreBefore = 160, silverBefore = 192, scoreChange = 288, silverChange = 320;
    size_t level = 384, levelName = 416, levelNameSize = 16;
    size_t scoreBlockSize = 560;
    size_t seatWon = 660, winnerSeat = 680, discardSeat = kAbsentField, seatResultCount = 724;
    size_t rowCountBase = 832, rowBase = 848, rowStride = 0;
    int rowSlots = 0;
    // GetSeatCards copies this many slots of a row (never more than the row holds).
    int seatCardsCopySlots = 32;
    size_t undealtBase = 0, undealtCount = 0;
    int undealtSlots = 0;

    // SeatResult (the first one kept)
    size_t seatResultSize = 0;
    size_t seatResultWinner = 0, winColumnBase = 4, winColumnStride = 28, winColumnRow = 24;
    int winColumns = 0;
};

// The long-card deck's records: snapshot 1972, round start 436, round result 1616, seat result 296.
const GameRecordLayout& LongCardRecordLayout();

// A card id read from a record: -1 and the deck's ids pass; any other value becomes -1 and is
// logged with what it was read as.
LongCardId RefusedCardId(int32_t raw, const char* what);
// Inline: a record holds dozens of card slots and most of them pass.
inline LongCardId CheckedCardId(int32_t raw, int cardCount, const char* what)
{
    if (raw == kNoCard || (raw >= 0 && raw < cardCount))
        return raw;
    return RefusedCardId(raw, what);
}

// Read-only checked view of a snapshot image.
class CGameSnapshotView
{
public:
    CGameSnapshotView(std::span<const uint8_t> bytes, const GameRecordLayout& layout = LongCardRecordLayout())
        : m_reader(bytes), m_layout(layout)
    {
    }

    int32_t Int(size_t offset) const { return offset == kAbsentField ? 0 : m_reader.I32(offset); }

    int32_t RoundNumber() const { return Int(m_layout.roundNumber); }
    int32_t BaseSilver() const { return Int(m_layout.baseSilver); }
    int32_t BaseScore() const { return Int(m_layout.baseScore); }
    // Seats read from the record are 0..3, or -1 (logged) for anything else.
    int BankerSeat() const { return Seat(m_layout.bankerSeat, "banker seat"); }
    int CurrentSeat() const { return Seat(m_layout.currentSeat, "current seat"); }
    uint32_t Status() const { return uint32_t(Int(m_layout.status)); }
    int32_t TurnSeconds() const { return Int(m_layout.turnSeconds); }
    bool IsExitRestricted() const { return Int(m_layout.exitRestricted) != 0; }

    // Counts are clamped to the slots the record holds for them (logged when they were not).
    int MeldCount(int seat) const;
    // Card row 0..3 of meld m of the seat, -1 where the meld has fewer cards.
    LongCardId MeldCard(int seat, int meld, int row) const;
    int DiscardCount(int seat) const;
    LongCardId Discard(int seat, int index) const;
    int TableCardSeat() const { return Seat(m_layout.tableCardSeat, "table card seat"); }
    LongCardId TableCard() const { return Card(m_layout.tableCard, "table card"); }
    uint32_t ActionFlags(int seat) const;
    int HandCount(int seat) const;
    LongCardId OwnCard(int slot) const;
    int32_t LastRoundScore(int seat) const;
    int32_t TotalScore(int seat) const;
    uint32_t SeatFlagWord(int seat) const;
    // The bao kinds before the first negative entry, at most 11; entries that are no kind are
    // dropped with a log line.
    std::vector<int> BaoKinds() const;
    LongCardId DrawnDecisionCard() const { return Card(m_layout.drawnDecisionCard, "drawn card"); }
    int BankerFlipSeat() const { return Seat(m_layout.bankerFlipSeat, "banker flip seat"); }
    LongCardId BankerFlipCard() const { return Card(m_layout.bankerFlipCard, "banker flip card"); }
    LongCardId BankerRevealedCard() const { return Card(m_layout.bankerRevealedCard, "banker's revealed card"); }
    LongCardId BankerHeldCard() const { return Card(m_layout.bankerHeldCard, "banker's held card"); }

private:
    int Seat(size_t offset, const char* what) const;
    LongCardId Card(size_t offset, const char* what) const;
    int Count(size_t offset, int limit, const char* what) const;

    platform::ByteReader m_reader;
    const GameRecordLayout& m_layout;
};

// Read-only checked view of a round result image.
class CRoundResultView
{
public:
    CRoundResultView(std::span<const uint8_t> bytes, const GameRecordLayout& layout = LongCardRecordLayout())
        : m_reader(bytes), m_layout(layout)
    {
    }

    int32_t Int(size_t offset) const { return offset == kAbsentField ? 0 : m_reader.I32(offset); }

    uint32_t ResultBits() const { return uint32_t(Int(m_layout.resultBits)); }
    bool IsNoWinner() const { return (ResultBits() & RoundResultBits::kNoWinner) != 0; }
    int32_t ScoreBefore(int seat) const { return SeatInt(m_layout.scoreBefore, seat); }
    int32_t SilverBefore(int seat) const { return SeatInt(m_layout.silverBefore, seat); }
    int32_t ScoreChange(int seat) const { return SeatInt(m_layout.scoreChange, seat); }
    int32_t SilverChange(int seat) const { return SeatInt(m_layout.silverChange, seat); }
    int32_t Level(int seat) const { return SeatInt(m_layout.level, seat); }
    // 16 bytes of GBK text, cut at the first NUL.
    std::string LevelName(int seat) const;
    bool SeatWon(int seat) const { return SeatInt(m_layout.seatWon, seat) > 0; }
    int WinnerSeat() const;
    // Number of seat results after the record (never negative).
    int SeatResultCount() const;
    // Clamped to the row's slots (logged when it was not).
    int RowCount(int seat) const;
    LongCardId RowCard(int seat, int slot) const;
    int UndealtCount() const;
    LongCardId UndealtCard(int slot) const;

private:
    int32_t SeatInt(size_t base, int seat) const;

    platform::ByteReader m_reader;
    const GameRecordLayout& m_layout;
};

// Read-only checked view of the long-card winner's seat result.
class CSeatResultView
{
public:
    explicit CSeatResultView(std::span<const uint8_t> bytes, const GameRecordLayout& layout = LongCardRecordLayout())
        : m_reader(bytes), m_layout(layout)
    {
    }

    int32_t Int(size_t offset) const { return m_reader.I32(offset); }

    int WinnerSeat() const;
    // Card of row 1..4 (index 0..3) of winning-hand column k, -1 empty.
    LongCardId ColumnCard(int column, int row) const;
    // The row 1..4 that completed the hand, 0 none (anything else reads as 0).
    int CompletingRow(int column) const;
    int32_t PengAllRedCount() const { return Int(232); }
    int32_t FourInOneAllRedCount() const { return Int(236); }
    int32_t FourInOneCount() const { return Int(240); }
    uint32_t Flags() const { return uint32_t(Int(244)); }
    uint32_t EndSeatFlags(int seat) const;
    int32_t FanTotal(int seat) const;

private:
    platform::ByteReader m_reader;
    const GameRecordLayout& m_layout;
};
