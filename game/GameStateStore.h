// The one keeper of the latest table state for the card table, the panes and the dialogs: the
// snapshot of the running round, the last round result, the winner's seat result and the
// look-card permission. The framework writes a reply's game data straight into the snapshot,
// the notification handlers write round starts, round ends, the status word and the current
// seat; everything else only reads. The store never fails: bad records are refused with a log
// line and leave what it holds as it was.
#pragma once

#include "game/GameRecords.h"

#include <cstdint>
#include <span>
#include <vector>

class CGameStateStore
{
public:
    explicit CGameStateStore(const GameRecordLayout& layout = LongCardRecordLayout());
    virtual ~CGameStateStore() = default;

    CGameStateStore(const CGameStateStore&) = delete;
    CGameStateStore& operator=(const CGameStateStore&) = delete;

    // Copies a round-start record into its places of the snapshot; the rest of the snapshot keeps
    // its values. A record shorter than the deck's round-start record is refused (false).
    virtual bool SetSnapshot(std::span<const uint8_t> record);
    // Copies the round result and, when the record carries one or more seat results, the first of
    // them; further seat results are not kept, and a count of 0 leaves the previous one in place.
    // Returns the number of seat results the record really carries (the count, cut to the bytes
    // received); a record shorter than the round result is refused and yields 0.
    virtual int SetRoundResult(std::span<const uint8_t> record);
    virtual std::span<const uint8_t> GetSnapshot() const;
    // The snapshot from its body (the melds) on.
    virtual std::span<const uint8_t> GetSnapshotBody() const;
    virtual std::span<const uint8_t> GetRoundResult() const;
    // Copies my hand's slots into out (the rest of out is -1); returns the number of cards before
    // the first -1, at most the hand's slots. Ids that are no card read as -1.
    virtual int GetOwnCards(std::span<LongCardId> out) const;
    // The same for the first 32 slots of a seat's row of the round result.
    virtual int GetSeatCards(int seat, std::span<LongCardId> out) const;
    // The seat's hand card count.
    virtual int GetSeatValue(int seat) const;
    // Seats read back are 0..3, or -1 (logged) when the snapshot names no seat.
    virtual int GetBankerSeat() const;
    virtual int32_t GetHeadValue48() const;
    // Seats 0..3 and -1 (none) are taken; anything else is refused with a log line.
    virtual bool SetCurrentSeat(int seat);
    virtual int GetCurrentSeat() const;
    virtual int32_t GetRoundNumber() const;
    virtual int32_t GetBaseSilver() const;
    virtual int32_t GetBaseScore() const;
    virtual bool IsExitRestricted() const;
    virtual bool IsGameRunning() const;
    // The round ended without a winner.
    virtual bool GetResultFlag() const;
    // Zeroes the snapshot, the round result and the seat result (not the permission flag).
    virtual int Clear();
    virtual uint32_t GetStatus() const;
    virtual void SetStatus(uint32_t status);
    virtual int32_t GetTurnSeconds() const;
    virtual int32_t GetHeadValue156() const;
    virtual int32_t GetHeadValue160() const;
    virtual int32_t GetHeadValue164() const;

    // The winner's seat of the last round result (-1 when it names no seat).
    int GetResultWord() const;

    // The snapshot as the framework's reply handling fills it.
    std::span<uint8_t> GetGameDataBuffer() { return m_snapshot; }
    std::span<const uint8_t> GetSeatResult() const { return m_seatResult; }
    // Replaces the snapshot's bao block whole (13 ints); a shorter block is refused.
    bool SetBaoBlock(std::span<const uint8_t> block);

    bool GetLookCardPermission() const { return m_lookCardPermission != 0; }
    void SetLookCardPermission(int32_t value) { m_lookCardPermission = value; }

    // Checked views over the records; they read the store's own bytes and must not outlive it.
    CGameSnapshotView Snapshot() const { return CGameSnapshotView(m_snapshot, m_layout); }
    CRoundResultView RoundResult() const { return CRoundResultView(m_roundResult, m_layout); }
    CSeatResultView SeatResult() const { return CSeatResultView(m_seatResult, m_layout); }
    const GameRecordLayout& Layout() const { return m_layout; }

private:
    int32_t SnapshotInt(size_t offset) const;
    int CopyCards(std::span<const uint8_t> source, size_t base, int slots, std::span<LongCardId> out,
                  const char* what) const;

    // A copy, so that a layout built by the caller may go away.
    const GameRecordLayout m_layout;
    std::vector<uint8_t> m_snapshot;
    std::vector<uint8_t> m_roundResult;
    std::vector<uint8_t> m_seatResult;
    int32_t m_lookCardPermission = 0;
};
