// The poker deck's game records: the same snapshot, round-start, round-result and seat-result
// records as the long-card game, with their own sizes and offsets (a layout the shared views and
// store read through), and the poker deck's seat result with the winner's points, fan count
// and result flags.
#pragma once

#include "game/GameRecords.h"
#include "game/poker/PokerCardModel.h"
#include "platform/ByteView.h"

#include <cstdint>
#include <span>

// Snapshot 1564, round start 308, round result 1312, seat result 172 bytes.
const GameRecordLayout& PokerRecordLayout();

constexpr size_t kPokerSnapshotSize = 1564;
constexpr size_t kPokerRoundStartSize = 308;
constexpr size_t kPokerRoundResultSize = 1312;
constexpr size_t kPokerSeatResultSize = 172;
constexpr int kPokerHandSlots = 20;
constexpr int kPokerWinColumns = 5;
constexpr int kPokerFanCap = 6;

// The status bits the poker table acts on; every other bit is kept and not interpreted.
constexpr uint32_t kPokerStatusBits = StatusWord::kRunning | StatusWord::kPlay | StatusWord::kClaim |
                                      StatusWord::kSteal | StatusWord::kNamedSeatWin;

// Result flags of the poker deck's seat result (+152).
namespace PokerResultFlags {
constexpr uint32_t kHeavenWalk = 0x800000;  // 天走
constexpr uint32_t kEarthTake = 0x1000000;  // 接地
constexpr uint32_t kAllRed = 0x2000000;     // 全红
constexpr uint32_t kAllBlack = 0x4000000;   // 全黑
}  // namespace PokerResultFlags

// The winner won on another seat's discard (round result bit 0x100000).
bool IsWinByDiscard(const CRoundResultView& result);
// The seat whose discard completed the winning hand (round result +676), -1 when it names none.
int DiscardSeat(const CRoundResultView& result);

// Read-only checked view of the poker deck's winner's seat result.
class CPokerSeatResultView
{
public:
    explicit CPokerSeatResultView(std::span<const uint8_t> bytes) : m_common(bytes, PokerRecordLayout()), m_reader(bytes)
    {
    }

    int WinnerSeat() const { return m_common.WinnerSeat(); }
    // Card of row 1..4 (index 0..3) of winning-hand column 0..4, -1 empty.
    PokerCardId ColumnCard(int column, int row) const { return m_common.ColumnCard(column, row); }
    // The row 1..4 that completed the hand, 0 none.
    int CompletingRow(int column) const { return m_common.CompletingRow(column); }
    // The large number of the result box.
    int32_t WinnerPoints() const { return m_reader.I32(144); }
    // Shown 0..6; above 6 the result box shows its cap.
    int32_t FanCount() const { return m_reader.I32(148); }
    uint32_t ResultFlags() const { return m_reader.U32(152); }

private:
    CSeatResultView m_common;
    platform::ByteReader m_reader;
};
