// The game-state store: copies of the server's records and the few fields read from them.
#include "game/GameStateStore.h"

#include "game/GameLog.h"

#include <algorithm>
#include <cstring>

// Keeps three byte images, sized once from the layout and zero-filled, and answers queries by
// reading them at the layout's offsets. Incoming records are length-checked and copied in; plain
// numbers are then read raw through SnapshotInt, while seats, counts and cards go through the
// checked views. No method resizes the images, so spans and views handed out keep showing the
// current bytes for as long as the store lives.
CGameStateStore::CGameStateStore(const GameRecordLayout& layout)
    : m_layout(layout),
      m_snapshot(layout.snapshotSize, 0),
      m_roundResult(layout.roundResultSize, 0),
      m_seatResult(layout.seatResultSize, 0)
{
}

int32_t CGameStateStore::SnapshotInt(size_t offset) const
{
    // The marker is SIZE_MAX, so it has to be caught before it is used as an offset.
    if (offset == kAbsentField)
        return 0;
    return platform::ByteReader(std::span<const uint8_t>(m_snapshot)).I32(offset);
}

bool CGameStateStore::SetSnapshot(std::span<const uint8_t> record)
{
    // Only a short record is refused; extra bytes at the end are ignored.
    if (record.size() < m_layout.roundStartSize) {
        GameLog("round start of %zu bytes refused: %zu expected", record.size(), m_layout.roundStartSize);
        return false;
    }
    for (const RecordCopy& copy : m_layout.roundStartCopies) {
        // The layout's own blocks; checked anyway so that a wrong layout cannot write outside.
        if (copy.from + copy.size > record.size() || copy.to + copy.size > m_snapshot.size())
            continue;
        std::copy_n(record.begin() + ptrdiff_t(copy.from), copy.size, m_snapshot.begin() + ptrdiff_t(copy.to));
    }
    return true;
}

int CGameStateStore::SetRoundResult(std::span<const uint8_t> record)
{
    const size_t head = m_layout.roundResultSize;
    if (record.size() < head) {
        GameLog("round result of %zu bytes refused: %zu expected", record.size(), head);
        return 0;
    }
    // The head is stored first because RoundResult() below reads the count from the stored image,
    // not from the record.
    std::copy_n(record.begin(), head, m_roundResult.begin());
    int declared = RoundResult().SeatResultCount();
    // Only whole seat results count. With the long-card sizes, a record of 2308 bytes leaves 692
    // after the 1616-byte head, and 692 / 296 gives 2; if 3 were declared, 2 is returned. The size
    // test avoids a division by zero for a layout without seat results.
    size_t carried = m_layout.seatResultSize ? (record.size() - head) / m_layout.seatResultSize : 0;
    int count = int(std::min<size_t>(size_t(declared), carried));
    if (count != declared)
        GameLog("round result: %d seat results declared, %d received", declared, count);
    if (count >= 1)
        std::copy_n(record.begin() + ptrdiff_t(head), m_layout.seatResultSize, m_seatResult.begin());
    return count;
}

std::span<const uint8_t> CGameStateStore::GetSnapshot() const { return m_snapshot; }

std::span<const uint8_t> CGameStateStore::GetSnapshotBody() const
{
    // subspan needs an offset within the image; the clamp turns a body start past the end into an
    // empty span.
    return std::span<const uint8_t>(m_snapshot).subspan(std::min(m_layout.bodyStart, m_snapshot.size()));
}

std::span<const uint8_t> CGameStateStore::GetRoundResult() const { return m_roundResult; }

// Every slot is copied, but the return value counts only the unbroken run of cards at the front:
// slots 5, -1, 7 all reach out, yet the result is 1. An id outside the deck becomes -1 and so ends
// the run too.
int CGameStateStore::CopyCards(std::span<const uint8_t> source, size_t base, int slots, std::span<LongCardId> out,
                               const char* what) const
{
    // The smaller of the two sizes wins: 32 slots into an out of 20 copy 20, and an out of 40 gets
    // 8 trailing -1 entries from the fill below.
    const size_t copied = slots <= 0 ? 0 : std::min(size_t(slots), out.size());
    std::fill(out.begin() + ptrdiff_t(copied), out.end(), kNoCard);
    platform::ByteReader reader(source);
    size_t count = 0;
    for (size_t i = 0; i < copied; ++i) {
        LongCardId id = CheckedCardId(reader.I32(base + 4 * i, kNoCard), m_layout.cardCount, what);
        out[i] = id;
        // The count ends at the first slot without a card.
        if (count == i && id != kNoCard)
            ++count;
    }
    return int(count);
}

int CGameStateStore::GetOwnCards(std::span<LongCardId> out) const
{
    return CopyCards(m_snapshot, m_layout.ownHandBase, m_layout.ownHandSlots, out, "hand card");
}

int CGameStateStore::GetSeatCards(int seat, std::span<LongCardId> out) const
{
    if (seat < 0 || seat >= kSeatCount) {
        GameLog("seat cards asked for seat %d", seat);
        std::fill(out.begin(), out.end(), kNoCard);
        return 0;
    }
    // Capped by the row's own slots so that a copy doesn't run past the seat's row.
    int slots = std::min(m_layout.seatCardsCopySlots, m_layout.rowSlots);
    return CopyCards(m_roundResult, m_layout.rowBase + m_layout.rowStride * size_t(seat), slots, out, "row card");
}

int CGameStateStore::GetSeatValue(int seat) const { return Snapshot().HandCount(seat); }
int CGameStateStore::GetBankerSeat() const { return Snapshot().BankerSeat(); }
int32_t CGameStateStore::GetHeadValue48() const { return SnapshotInt(m_layout.headValue48); }

bool CGameStateStore::SetCurrentSeat(int seat)
{
    if (seat < -1 || seat >= kSeatCount) {
        GameLog("current seat %d refused", seat);
        return false;
    }
    // Written into the snapshot itself, so a later round start or reply that covers this field
    // replaces it.
    platform::ByteWriter(std::span<uint8_t>(m_snapshot)).PutI32(m_layout.currentSeat, seat);
    return true;
}

int CGameStateStore::GetCurrentSeat() const
{
    // -1 is what the table stores for no seat; only other values are worth a line.
    if (SnapshotInt(m_layout.currentSeat) == -1)
        return -1;
    return Snapshot().CurrentSeat();
}

int32_t CGameStateStore::GetRoundNumber() const { return SnapshotInt(m_layout.roundNumber); }
int32_t CGameStateStore::GetBaseSilver() const { return SnapshotInt(m_layout.baseSilver); }
int32_t CGameStateStore::GetBaseScore() const { return SnapshotInt(m_layout.baseScore); }
bool CGameStateStore::IsExitRestricted() const { return SnapshotInt(m_layout.exitRestricted) != 0; }
bool CGameStateStore::IsGameRunning() const { return (GetStatus() & StatusWord::kRunning) != 0; }
bool CGameStateStore::GetResultFlag() const { return RoundResult().IsNoWinner(); }

// Zero is a valid seat and card id, so afterwards the banker and current seat read as 0, not -1.
// The status word is 0 as well, which makes IsGameRunning false.
int CGameStateStore::Clear()
{
    // Whole blocks at once: a byte-wise fill is a checked store per byte under the sanitizers.
    std::memset(m_snapshot.data(), 0, m_snapshot.size());
    std::memset(m_roundResult.data(), 0, m_roundResult.size());
    std::memset(m_seatResult.data(), 0, m_seatResult.size());
    return 0;
}

uint32_t CGameStateStore::GetStatus() const { return uint32_t(SnapshotInt(m_layout.status)); }

// Replaces the whole word, including the running bit: 0x101 keeps IsGameRunning true, while 0x100
// alone turns it false.
void CGameStateStore::SetStatus(uint32_t status)
{
    platform::ByteWriter(std::span<uint8_t>(m_snapshot)).PutU32(m_layout.status, status);
}

int32_t CGameStateStore::GetTurnSeconds() const { return SnapshotInt(m_layout.turnSeconds); }
int32_t CGameStateStore::GetHeadValue156() const { return SnapshotInt(m_layout.headValue156); }
int32_t CGameStateStore::GetHeadValue160() const { return SnapshotInt(m_layout.headValue160); }
int32_t CGameStateStore::GetHeadValue164() const { return SnapshotInt(m_layout.headValue164); }

int CGameStateStore::GetResultWord() const { return RoundResult().WinnerSeat(); }

bool CGameStateStore::SetBaoBlock(std::span<const uint8_t> block)
{
    size_t size = 4 * size_t(m_layout.baoBlockInts);
    // The absent marker is tested first because adding to it wraps: SIZE_MAX + 52 is 51, which
    // would pass the bounds test.
    if (m_layout.baoBlock == kAbsentField || block.size() < size || m_layout.baoBlock + size > m_snapshot.size()) {
        GameLog("bao block of %zu bytes refused", block.size());
        return false;
    }
    std::copy_n(block.begin(), size, m_snapshot.begin() + ptrdiff_t(m_layout.baoBlock));
    return true;
}
