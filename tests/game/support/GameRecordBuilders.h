// Builders of the snapshot, the round-start record and the round result for the tests, with the
// field names of the views in game/GameRecords.h and the offsets of the deck's layout:
// CSnapshotImage(layout).BankerSeat(2).Status(0x101).OwnHand({1, 2}).bytes. The round-start
// record takes the same names and puts each field where the record carries it into the snapshot;
// a field it does not carry is left out.
#pragma once

#include "game/GameRecords.h"
#include "tests/game/support/NotifyBuilders.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The named setters turn a field name into a snapshot offset from the layout and pass it to Field,
// which asks the concrete builder where that offset lies in its own bytes. A class that derives
// from this one passes itself as Builder and supplies Place(snapshotOffset, at), which must be
// reachable from here, so it is public in both images below. A new snapshot field needs one setter
// here and then works for both records.
template <typename Builder>
class CSnapshotFields : public CNotifyBuilder<Builder>
{
public:
    CSnapshotFields(size_t size, const GameRecordLayout& layout) : CNotifyBuilder<Builder>(size), m_layout(layout) {}

    Builder& RoundNumber(int32_t v) { return Field(m_layout.roundNumber, v); }
    Builder& BaseSilver(int32_t v) { return Field(m_layout.baseSilver, v); }
    Builder& BaseScore(int32_t v) { return Field(m_layout.baseScore, v); }
    Builder& BankerSeat(int32_t v) { return Field(m_layout.bankerSeat, v); }
    Builder& CurrentSeat(int32_t v) { return Field(m_layout.currentSeat, v); }
    Builder& Status(int32_t v) { return Field(m_layout.status, v); }
    Builder& TurnSeconds(int32_t v) { return Field(m_layout.turnSeconds, v); }
    Builder& ExitRestricted(int32_t v) { return Field(m_layout.exitRestricted, v); }
    // Three steps add up: the seat's block, the meld inside it, the 4-byte row inside that. Seat
    // 1, meld 2, row 3 lies at meldBase + meldSeatStride + 2 * meldStride + 12. Indices are not
    // checked here and must not be negative, since they are cast to size_t.
    Builder& MeldCard(int seat, int meld, int row, int32_t v)
    {
        return Field(m_layout.meldBase + m_layout.meldSeatStride * size_t(seat) + m_layout.meldStride * size_t(meld) +
                         4 * size_t(row),
                     v);
    }
    Builder& MeldCount(int seat, int32_t v) { return Field(m_layout.meldCountBase + 4 * size_t(seat), v); }
    Builder& Discard(int seat, int index, int32_t v)
    {
        return Field(m_layout.discardBase + m_layout.discardSeatStride * size_t(seat) + 4 * size_t(index), v);
    }
    Builder& DiscardCount(int seat, int32_t v) { return Field(m_layout.discardCountBase + 4 * size_t(seat), v); }
    Builder& TableCardSeat(int32_t v) { return Field(m_layout.tableCardSeat, v); }
    Builder& TableCard(int32_t v) { return Field(m_layout.tableCard, v); }
    Builder& ActionFlags(int seat, int32_t v) { return Field(m_layout.actionFlagsBase + 4 * size_t(seat), v); }
    Builder& HandCount(int seat, int32_t v) { return Field(m_layout.handCountBase + 4 * size_t(seat), v); }
    // Writes as many seats as the vector has; seats beyond it keep what they held, which is zero
    // in a fresh image.
    Builder& HandCounts(const std::vector<int32_t>& counts)
    {
        for (size_t seat = 0; seat < counts.size(); ++seat)
            HandCount(int(seat), counts[seat]);
        return Self();
    }
    Builder& OwnCard(int slot, int32_t v) { return Field(m_layout.ownHandBase + 4 * size_t(slot), v); }
    // Every slot of my hand: these cards, then -1.
    Builder& OwnHand(const std::vector<int32_t>& cards)
    {
        // The loop runs over the layout's slots, not over the cards, so surplus cards are dropped
        // and unused slots are written too. Without that a free slot would keep the zero fill, and
        // 0 is a real card: kind 0, copy 0.
        for (int slot = 0; slot < m_layout.ownHandSlots; ++slot)
            OwnCard(slot, size_t(slot) < cards.size() ? cards[size_t(slot)] : kNoCard);
        return Self();
    }
    Builder& LastRoundScore(int seat, int32_t v) { return Field(m_layout.scoreLastBase + 4 * size_t(seat), v); }
    Builder& TotalScore(int seat, int32_t v) { return Field(m_layout.scoreTotalBase + 4 * size_t(seat), v); }
    Builder& SeatFlagWord(int seat, int32_t v) { return Field(m_layout.seatFlagsBase + 4 * size_t(seat), v); }
    // Every slot of the bao kind list: these kinds, then -1.
    Builder& BaoKinds(const std::vector<int32_t>& kinds)
    {
        // As with the hand, the unused slots must be overwritten, because a zero left there would
        // read as kind 0. With kinds {3, 7} the first two slots get 3 and 7 and the others -1.
        for (int slot = 0; slot < m_layout.baoKindSlots; ++slot)
            Field(m_layout.baoKindList + 4 * size_t(slot), size_t(slot) < kinds.size() ? kinds[size_t(slot)] : -1);
        return Self();
    }
    Builder& DrawnDecisionCard(int32_t v) { return Field(m_layout.drawnDecisionCard, v); }
    Builder& BankerFlipSeat(int32_t v) { return Field(m_layout.bankerFlipSeat, v); }
    Builder& BankerFlipCard(int32_t v) { return Field(m_layout.bankerFlipCard, v); }
    Builder& BankerRevealedCard(int32_t v) { return Field(m_layout.bankerRevealedCard, v); }
    Builder& BankerHeldCard(int32_t v) { return Field(m_layout.bankerHeldCard, v); }

protected:
    Builder& Self() { return static_cast<Builder&>(*this); }
    // The single way by which the setters above reach the bytes. A field that is skipped still
    // returns the builder, so one chain of calls can be used for both records.
    Builder& Field(size_t snapshotOffset, int32_t v)
    {
        size_t at = 0;
        // The marker is tested before Place is asked, because the snapshot's Place accepts
        // whatever offset it gets and would pass the marker on as a position.
        if (snapshotOffset != kAbsentField && Self().Place(snapshotOffset, at))
            this->At(at, v);
        return Self();
    }

    // Held by reference, so a layout handed to the constructor has to outlive the builder; do not
    // pass a temporary.
    const GameRecordLayout& m_layout;
};

class CSnapshotImage : public CSnapshotFields<CSnapshotImage>
{
public:
    explicit CSnapshotImage(const GameRecordLayout& layout = LongCardRecordLayout())
        : CSnapshotFields(layout.snapshotSize, layout)
    {
    }
    // A snapshot offset is already a position in this image, so it is handed back unchanged and no
    // field is refused.
    bool Place(size_t snapshotOffset, size_t& at) const
    {
        at = snapshotOffset;
        return true;
    }
};

// NTF_ROUND_START: the blocks of the snapshot it refreshes, one after the other.
class CRoundStartImage : public CSnapshotFields<CRoundStartImage>
{
public:
    explicit CRoundStartImage(const GameRecordLayout& layout = LongCardRecordLayout())
        : CSnapshotFields(layout.roundStartSize, layout)
    {
    }
    // Translates a snapshot offset through the layout's copy list, run backwards: the list says
    // which record bytes go to which snapshot bytes. On false, at is left alone and Field writes
    // nothing.
    bool Place(size_t snapshotOffset, size_t& at) const
    {
        // The first block that contains the offset wins, and its end is exclusive. For a block
        // with from 16, to 100 and size 40, offset 108 gives 16 + 8 = 24, while offset 140 is
        // already outside.
        for (const RecordCopy& copy : m_layout.roundStartCopies)
            if (snapshotOffset >= copy.to && snapshotOffset < copy.to + copy.size) {
                at = copy.from + (snapshotOffset - copy.to);
                return true;
            }
        return false;
    }
};

// NTF_ROUND_END's round result (the seat results follow it, see CSeatResultImage).
class CRoundResultImage : public CNotifyBuilder<CRoundResultImage>
{
public:
    explicit CRoundResultImage(const GameRecordLayout& layout = LongCardRecordLayout())
        : CNotifyBuilder(layout.roundResultSize), m_layout(layout)
    {
    }
    // These offsets count from the start of the round result itself, so the setters go straight to
    // At and need no Place.
    CRoundResultImage& ResultBits(int32_t v) { return At(m_layout.resultBits, v); }
    CRoundResultImage& ScoreBlockSeats(int32_t v) { return At(m_layout.scoreBlockSeats, v); }
    CRoundResultImage& ScoreBefore(int seat, int32_t v) { return IntAt(m_layout.scoreBefore, seat, v); }
    CRoundResultImage& SilverBefore(int seat, int32_t v) { return IntAt(m_layout.silverBefore, seat, v); }
    CRoundResultImage& ScoreChange(int seat, int32_t v) { return IntAt(m_layout.scoreChange, seat, v); }
    CRoundResultImage& SilverChange(int seat, int32_t v) { return IntAt(m_layout.silverChange, seat, v); }
    CRoundResultImage& Level(int seat, int32_t v) { return IntAt(m_layout.level, seat, v); }
    CRoundResultImage& SeatWon(int seat, int32_t v) { return IntAt(m_layout.seatWon, seat, v); }
    CRoundResultImage& WinnerSeat(int32_t v) { return At(m_layout.winnerSeat, v); }
    CRoundResultImage& DiscardSeat(int32_t v) { return At(m_layout.discardSeat, v); }
    CRoundResultImage& SeatResultCount(int32_t v) { return At(m_layout.seatResultCount, v); }
    CRoundResultImage& RowCount(int seat, int32_t v) { return IntAt(m_layout.rowCountBase, seat, v); }
    CRoundResultImage& RowCard(int seat, int slot, int32_t v)
    {
        // Each seat has a row of rowStride bytes: seat 2, slot 3 lies at rowBase + 2 * rowStride +
        // 12.
        return At(m_layout.rowBase + m_layout.rowStride * size_t(seat) + 4 * size_t(slot), v);
    }
    CRoundResultImage& UndealtCard(int slot, int32_t v) { return IntAt(m_layout.undealtBase, slot, v); }
    CRoundResultImage& UndealtCount(int32_t v) { return At(m_layout.undealtCount, v); }
    // Appends a seat result (its bytes as they are).
    CRoundResultImage& Then(const CRecordImage& seatResult)
    {
        // Growing at the end leaves the offsets of the setters valid, so they may still be called
        // afterwards. Seat results lie in the order of the calls; SeatResultCount is not raised
        // here and has to be set by the test.
        bytes.insert(bytes.end(), seatResult.bytes.begin(), seatResult.bytes.end());
        return *this;
    }

private:
    // A reference, as in CSnapshotFields: the layout must live as long as the builder.
    const GameRecordLayout& m_layout;
};
