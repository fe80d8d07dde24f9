// The poker deck's protocol values and the checks of its claim records.
#include "game/poker/PokerProtocol.h"

#include "game/GameLog.h"
#include "game/GameRecords.h"
#include "game/poker/PokerNotifyRecords.h"
#include "platform/ByteView.h"

#include <algorithm>

namespace {

// Supplies the poker deck's protocol values and checks what records say about taken cards. The
// values start from the CardProtocol defaults and take their notification sizes and offsets from
// the record structs, so they agree with the views; EncodePokerStealRecord hands them to the
// shared encoder. CutTakenCounts changes a record in place, and DecodeTakenCard resolves one slot
// value to a card id.
CardProtocol MakePokerProtocol()
{
    CardProtocol protocol;
    protocol.stealSetSlots = kPokerStealSetSlots;
    protocol.stealRecordSize = kPokerStealRecordSize;
    protocol.stealCountOffset = kPokerStealCountOffset;
    protocol.convertFourAsTriplet = false;
    protocol.hasDrawPhase = false;
    protocol.cardDrawnMinSize = PokerCardDrawnRecord::kSize;
    protocol.pengMinSize = PokerClaimRecord::kSize;
    protocol.gangMinSize = PokerClaimRecord::kSize;
    protocol.stealResultMinSize = PokerStealResultRecord::kSize;
    protocol.stealResultSetsOffset = PokerStealResultRecord::kSets;
    protocol.stealResultCountOffset = PokerStealResultRecord::kSetCount;
    protocol.stealResultSetSlots = PokerStealResultRecord::kSetSlots;
    return protocol;
}

}  // namespace

const CardProtocol& PokerCardProtocol()
{
    // Built on the first call and then shared, so the reference stays valid while the program
    // runs.
    static const CardProtocol protocol = MakePokerProtocol();
    return protocol;
}

PokerCardId DecodeTakenCard(int32_t raw)
{
    // Both 1012 and 12 give card 12.
    int32_t id = raw >= kTakenCardMark ? raw - kTakenCardMark : raw;
    return CheckedCardId(id, kPokerCardCount, "taken card");
}

bool CutTakenCounts(std::span<uint8_t> record, size_t firstCount, int counts, size_t slots)
{
    platform::ByteReader in(record);
    platform::ByteWriter out(record);
    int32_t left = int32_t(slots);
    bool changed = false;
    for (int i = 0; i < counts; ++i) {
        size_t offset = firstCount + 4 * size_t(i);
        int32_t count = in.I32(offset);
        // With six slots, counts 4, -1, 5 become 4, 0, 2.
        int32_t kept = std::clamp(count, int32_t(0), left);
        if (kept != count) {
            GameLog("taken cards: count %d at +%zu cut to %d", int(count), offset, int(kept));
            out.PutI32(offset, kept);
            changed = true;
        }
        // Subtracting the kept value, not the received one, keeps the remainder from going below
        // 0, which the next clamp needs as its upper bound.
        left -= kept;
    }
    return changed;
}

std::vector<uint8_t> EncodePokerStealRecord(const RequestHeader& header, std::span<const StealSet> sets)
{
    return EncodeStealRecord(header, sets, PokerCardProtocol());
}
