// The server's table records through the state store: round starts, game data written straight
// into the snapshot, round results with their seat results, the bao block, the status word and
// the current seat, each followed by every reader of the store and its views; then the hand the
// store holds through both sorts, the unsorted row and the claim options. Every count, seat and
// card read back must stay inside its slot, and every grid must keep its shape.
//
// Input: steps one after another, each an operation byte, a 16-bit little-endian length and
// that many bytes (cut to what is left), at most twelve steps. Operation bits 0-2 choose the setter; bit 7 pads a
// record with zeros to the size the setter takes, so that short inputs reach the readers.
#include "FuzzSupport.h"
#include "comm/ZrlLog.h"
#include "engine/core/EngineLog.h"
#include "game/ClaimOptions.h"
#include "game/GameStateStore.h"
#include "game/HandSort.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

FUZZ_CHECKS bool IdOrNone(LongCardId id) { return id == kNoCard || IsLongCardId(id); }

FUZZ_CHECKS void CheckGrid(const HandGrid& grid, size_t handSize)
{
    CHECK(grid.columnCount >= 0 && grid.columnCount <= kHandGridColumns);
    std::bitset<kHandGridColumns * kCardsPerColumn + 1> seen;
    for (int c = 0; c < grid.columnCount; ++c) {
        const HandColumn& column = grid.columns[size_t(c)];
        CHECK(column.count >= 1 && column.count <= kCardsPerColumn);
        for (int r = 0; r < column.count; ++r) {
            uint32_t handle = column.cards[size_t(r)].handle;
            CHECK(handle >= 1 && handle <= handSize);
            CHECK(!seen.test(handle));  // no card placed twice
            seen.set(handle);
            int foundColumn = -1, foundRow = -1;
            CHECK(grid.Locate(handle, foundColumn, foundRow) && foundColumn == c && foundRow == r);
        }
    }
    CHECK(size_t(grid.CardCount()) == seen.count());
}

// The slots of an array of that many to read: both ends and one past each. A slot's offset grows
// with its index and every slot goes through the same checked read, so the ends show what the
// middle would.
FUZZ_CHECKS std::array<int, 6> EdgeSlots(int slots) { return {-1, 0, 1, slots - 2, slots - 1, slots}; }

// What both checks read from the store; the readers change nothing, so the hand check takes
// them from the first reading instead of asking the store twice.
struct StoreReading
{
    std::array<std::array<LongCardId, 40>, kSeatCount> seatRows{};
    std::array<int, kSeatCount> seatCards{};
    std::vector<int> baoKinds;
};

FUZZ_CHECKS StoreReading CheckReaders(const CGameStateStore& store)
{
    StoreReading reading;
    const GameRecordLayout& layout = store.Layout();
    CGameSnapshotView snapshot = store.Snapshot();
    CRoundResultView result = store.RoundResult();
    CSeatResultView seatResult = store.SeatResult();
    CHECK(store.GetSnapshot().size() == layout.snapshotSize);
    CHECK(store.GetSnapshotBody().size() == layout.snapshotSize - layout.bodyStart);
    CHECK(store.GetRoundResult().size() == layout.roundResultSize);
    CHECK(store.GetSeatResult().size() == layout.seatResultSize);
    for (int seat = -1; seat <= kSeatCount; ++seat) {
        std::array<LongCardId, 40> row{};
        int cards = store.GetSeatCards(seat, row);
        CHECK(cards >= 0 && cards <= layout.seatCardsCopySlots);
        for (LongCardId id : row)
            CHECK(IdOrNone(id));
        if (seat >= 0 && seat < kSeatCount) {
            reading.seatRows[size_t(seat)] = row;
            reading.seatCards[size_t(seat)] = cards;
        }
        store.GetSeatValue(seat);
        int melds = snapshot.MeldCount(seat);
        CHECK(melds >= 0 && melds <= layout.meldsPerSeat);
        for (int meld : EdgeSlots(layout.meldsPerSeat))
            for (int r : EdgeSlots(layout.cardsPerMeld))
                CHECK(IdOrNone(snapshot.MeldCard(seat, meld, r)));
        int discards = snapshot.DiscardCount(seat);
        CHECK(discards >= 0 && discards <= layout.discardSlots);
        for (int slot : EdgeSlots(layout.discardSlots))
            CHECK(IdOrNone(snapshot.Discard(seat, slot)));
        int hand = snapshot.HandCount(seat);
        CHECK(hand >= 0 && hand <= layout.ownHandSlots);
        snapshot.ActionFlags(seat);
        snapshot.LastRoundScore(seat);
        snapshot.TotalScore(seat);
        snapshot.SeatFlagWord(seat);
        result.ScoreBefore(seat);
        result.SilverBefore(seat);
        result.ScoreChange(seat);
        result.SilverChange(seat);
        result.Level(seat);
        CHECK(result.LevelName(seat).size() <= layout.levelNameSize);
        result.SeatWon(seat);
        int rowCount = result.RowCount(seat);
        CHECK(rowCount >= 0 && rowCount <= layout.rowSlots);
        for (int slot : EdgeSlots(layout.rowSlots))
            CHECK(IdOrNone(result.RowCard(seat, slot)));
        seatResult.EndSeatFlags(seat);
        seatResult.FanTotal(seat);
    }
    for (int slot : EdgeSlots(layout.ownHandSlots))
        CHECK(IdOrNone(snapshot.OwnCard(slot)));
    for (int column = -1; column <= layout.winColumns; ++column) {
        int row = seatResult.CompletingRow(column);
        CHECK(row >= 0 && row <= 4);
        for (int r = -1; r <= 4; ++r)
            CHECK(IdOrNone(seatResult.ColumnCard(column, r)));
    }
    for (int seat : {snapshot.BankerSeat(), snapshot.CurrentSeat(), snapshot.TableCardSeat(),
                     snapshot.BankerFlipSeat(), result.WinnerSeat(), seatResult.WinnerSeat(),
                     store.GetBankerSeat(), store.GetCurrentSeat(), store.GetResultWord()})
        CHECK(seat >= -1 && seat < kSeatCount);
    for (LongCardId id : {snapshot.TableCard(), snapshot.DrawnDecisionCard(), snapshot.BankerFlipCard(),
                          snapshot.BankerRevealedCard(), snapshot.BankerHeldCard()})
        CHECK(IdOrNone(id));
    reading.baoKinds = snapshot.BaoKinds();
    CHECK(reading.baoKinds.size() <= size_t(layout.baoKindSlots));
    for (int kind : reading.baoKinds)
        CHECK(kind >= 0 && kind < kLongCardKinds);
    CHECK(result.SeatResultCount() >= 0);
    int undealt = result.UndealtCount();
    CHECK(undealt >= 0 && undealt <= layout.undealtSlots);
    for (int slot : EdgeSlots(layout.undealtSlots))
        CHECK(IdOrNone(result.UndealtCard(slot)));
    store.GetHeadValue48();
    store.GetHeadValue156();
    store.GetHeadValue160();
    store.GetHeadValue164();
    store.GetRoundNumber();
    store.GetBaseSilver();
    store.GetBaseScore();
    store.GetTurnSeconds();
    store.IsExitRestricted();
    store.IsGameRunning();
    store.GetResultFlag();
    store.GetStatus();
    seatResult.Flags();
    seatResult.PengAllRedCount();
    return reading;
}

// The hand the store holds, as the seat lays it out and offers it around a claim.
FUZZ_CHECKS void CheckHand(const CGameStateStore& store, const StoreReading& reading, uint8_t options)
{
    const GameRecordLayout& layout = store.Layout();
    CGameSnapshotView snapshot = store.Snapshot();
    std::array<LongCardId, 40> own{};
    int owned = store.GetOwnCards(own);
    CHECK(owned >= 0 && owned <= layout.ownHandSlots);
    for (int i = 0; i < owned; ++i)
        CHECK(IsLongCardId(own[size_t(i)]));
    // The harness's own lists keep their room from input to input.
    static std::vector<HandCard> hand;
    hand.clear();
    for (int i = 0; i < owned; ++i)
        hand.push_back({uint32_t(i + 1), own[size_t(i)]});

    // The re-sort the seat asks for lays the hand out as one of the three orders; it stands in for
    // that one, and the other two are laid out directly.
    const bool canSeeHand = (options & 4) != 0;
    const int sortMode = options & 3;
    const HandGrid resorted = ResortHand(hand, sortMode, canSeeHand);
    const bool resortedByKind = canSeeHand && sortMode == kSortByKind;
    const bool resortedByPairs = canSeeHand && sortMode != kSortByKind;
    const HandGrid byKind = resortedByKind ? resorted : SortByKind(hand);
    const HandGrid unsorted = canSeeHand ? ArrangeUnsorted(hand) : resorted;
    const HandGrid byPairs = resortedByPairs ? resorted : SortByPairs(hand);
    for (const HandGrid* grid : {&byKind, &unsorted, &byPairs})
        CheckGrid(*grid, hand.size());
    CHECK(unsorted.columnCount == std::min(owned, kHandGridColumns));
    std::array<KindGroup, kLongCardKinds> groups = GroupByKind(hand);
    for (const KindGroup& group : groups)
        CHECK(group.count >= 0 && group.count <= kCardsPerColumn);

    std::array<StealOption, kLongStealOptionSlots> steal{};
    int count = 0;
    int found = FindStealOptions(byKind, steal, count);
    CHECK(found == count && count >= 0 && count <= kLongStealOptionSlots);
    for (size_t i = 0; i < steal.size(); ++i)
        steal[i].selected = (options >> (i % 8)) & 1;
    const size_t maxSets = options % 7;
    std::vector<StealSet> sets = SelectedStealSets(steal, maxSets);
    CHECK(sets.size() <= maxSets);
    for (const StealSet& set : sets)
        for (LongCardId id : set.ids)
            CHECK(IdOrNone(id));

    const LongCardId tableCard = snapshot.TableCard();
    int partner = FindChiPartner(hand, tableCard);
    CHECK(partner >= -1 && partner < owned);
    if (partner >= 0)
        CHECK(CardsMakeFourteen(hand[size_t(partner)].id, tableCard));
    std::vector<bool> chi = ChiPartnerMarks(hand, tableCard);
    CHECK(chi.size() == hand.size());
    CHECK(partner < 0 || chi[size_t(partner)]);
    CHECK(BaoMarks(hand, reading.baoKinds).size() == hand.size());

    // A drawn card placed among the current seat's exposed melds.
    const int seat = std::max(0, snapshot.CurrentSeat());
    static std::vector<ExposedCard> exposed;
    exposed.clear();
    for (int meld = 0; meld < snapshot.MeldCount(seat); ++meld)
        for (int r = 0; r < layout.cardsPerMeld; ++r)
            if (LongCardId id = snapshot.MeldCard(seat, meld, r); id != kNoCard)
                exposed.push_back({id, meld});
    LongCardId drawn = snapshot.DrawnDecisionCard();
    ExposedPlacement placement = PlaceExposedCard(exposed, drawn != kNoCard ? drawn : (owned ? own[0] : 1));
    CHECK(placement.row >= 0 && placement.row <= 3);
    CHECK(placement.meldSize >= 0 && placement.meldSize <= 4);
    CHECK(placement.startsNewMeld || placement.meld >= 0);

    // The hands revealed at the round's end.
    CRoundResultView result = store.RoundResult();
    for (int s = 0; s < kSeatCount; ++s) {
        std::span<const LongCardId> ids(reading.seatRows[size_t(s)].data(), size_t(reading.seatCards[size_t(s)]));
        std::vector<LongCardId> order = OrderLeftover(ids, result.RowCount(s), (s + options) % 5 - 1);
        CHECK(order.size() <= ids.size());
        for (LongCardId id : order)
            CHECK(IdOrNone(id));
    }

    // A hand refresh from the raw ids of the snapshot's hand slots.
    static std::vector<int32_t> raw;
    raw.clear();
    platform::ByteReader reader(store.GetSnapshot());
    for (int slot = 0; slot < layout.ownHandSlots; ++slot)
        raw.push_back(reader.I32(layout.ownHandBase + 4 * size_t(slot)));
    const int handCards = int(int8_t(options)) / 2;
    LoadedHandIds loaded = AssignLoadedIds(handCards, (options & 8) != 0, raw);
    CHECK(loaded.handIds.size() <= size_t(std::max(handCards, 0)));
    for (LongCardId id : loaded.handIds)
        CHECK(IdOrNone(id));
    CHECK(IdOrNone(loaded.drawnId));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        ZrlLogInit(nullptr, ZRL_LOG_CRLF);  // no file
        // Random records make almost every card slot a refused value; formatting each refusal
        // would cost more than the readers under test.
        SetEngineLogDiscard(true);
        return true;
    }();
    (void)quiet;

    // One store for the whole run, cleared to the state a new one starts in.
    static CGameStateStore store;
    store.Clear();
    store.SetLookCardPermission(0);
    static fuzz_support::CExactBlock block;
    const GameRecordLayout& layout = store.Layout();
    // A few steps are enough to reach every state; more would only repeat the readers.
    constexpr int kMaxSteps = 12;
    uint8_t options = 0;
    size_t at = 0;
    for (int step = 0; step < kMaxSteps && at < size; ++step) {
        const uint8_t operation = data[at++];
        const size_t length = fuzz_support::TakePieceLength(data, size, at);
        const std::span<const uint8_t> piece(data + at, length);
        at += length;
        const bool pad = (operation & 0x80) != 0;
        // The record as the setter gets it: the piece, padded with zeros to n bytes when asked,
        // in a block of exactly its size so that the sanitizer sees any read past its end.
        size_t recordSize = length;
        auto record = [&](size_t n) {
            recordSize = pad ? std::max(length, n) : length;
            return block.Fill(piece.data(), length, recordSize);
        };
        int32_t word = 0;
        if (length >= 4)
            word = platform::ByteReader(piece).I32(0);

        switch (operation & 7) {
        case 0: {
            bool taken = store.SetSnapshot(record(layout.roundStartSize));
            CHECK(taken == (recordSize >= layout.roundStartSize));
            break;
        }
        case 1: {
            // Game data written straight into the snapshot from an offset, as a reply does.
            std::span<uint8_t> buffer = store.GetGameDataBuffer();
            size_t offset = length >= 2 ? (size_t(piece[0]) | size_t(piece[1]) << 8) % (buffer.size() + 1) : 0;
            size_t n = std::min(length, buffer.size() - offset);
            std::copy_n(piece.begin(), n, buffer.begin() + ptrdiff_t(offset));
            break;
        }
        case 2: {
            int carried = store.SetRoundResult(
                record(layout.roundResultSize + (pad ? layout.seatResultSize * (operation >> 3 & 3) : 0)));
            CHECK(carried >= 0);
            if (recordSize < layout.roundResultSize)
                CHECK(carried == 0);
            else
                CHECK(size_t(carried) <= (recordSize - layout.roundResultSize) / layout.seatResultSize);
            break;
        }
        case 3:
            CHECK(store.SetBaoBlock(record(4 * size_t(layout.baoBlockInts))) ==
                  (recordSize >= 4 * size_t(layout.baoBlockInts)));
            break;
        case 4: {
            int seat = int(int8_t(word & 0xFF)) % 6;
            bool taken = store.SetCurrentSeat(seat);
            CHECK(taken == (seat >= -1 && seat < kSeatCount));
            if (taken)
                CHECK(store.GetCurrentSeat() == seat);
            break;
        }
        case 5:
            store.SetStatus(uint32_t(word));
            CHECK(store.GetStatus() == uint32_t(word));
            break;
        case 6:
            store.Clear();
            CHECK(store.GetCurrentSeat() <= 0 && store.GetStatus() == 0);
            break;
        case 7:
            store.SetLookCardPermission(word);
            CHECK(store.GetLookCardPermission() == (word != 0));
            break;
        }
        // The last byte of the record (a zero when it was padded), else the operation.
        options = recordSize == 0 ? operation : recordSize > length ? uint8_t(0) : piece[length - 1];
    }
    // The readers change nothing, so reading the state the steps left covers every state a
    // shorter input leaves.
    CheckHand(store, CheckReaders(store), options);
    return 0;
}
