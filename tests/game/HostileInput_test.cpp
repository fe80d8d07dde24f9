// Records and hands of random content, from a fixed seed: every read stays inside its slot and
// every grid keeps its shape, whatever the server sends.
#include "game/ClaimOptions.h"
#include "game/GameStateStore.h"
#include "game/HandSort.h"
#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>

namespace {

// The length is drawn from 0 to maxSize inclusive, so empty and cut-off records occur too. About
// three bytes in four are reduced to 0 to 39, and the rest use the full range.
std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t maxSize)
{
    std::vector<uint8_t> bytes(std::uniform_int_distribution<size_t>(0, maxSize)(random));
    std::uniform_int_distribution<int> value(0, 255);
    // Mostly small values so that counts and seats are often near their limits.
    for (uint8_t& byte : bytes)
        byte = uint8_t(random() % 4 == 0 ? value(random) : value(random) % 40);
    return bytes;
}

TEST(HostileInput, RandomRecordsAreReadInsideTheirSlots)
{
    CLogCapture log;
    std::mt19937 random(1234);
    CGameStateStore store;
    // The store is kept across the rounds, so each record is also read after whatever the previous
    // round left behind.
    for (int round = 0; round < 120; ++round) {
        std::vector<uint8_t> start = RandomBytes(random, 900);
        store.SetSnapshot(start);
        std::vector<uint8_t> data = RandomBytes(random, 2200);
        std::span<uint8_t> buffer = store.GetGameDataBuffer();
        // The generated data can be longer than the store's buffer, so the copy is limited to the
        // shorter of the two and the test itself does not write past the end.
        std::copy_n(data.begin(), std::min(data.size(), buffer.size()), buffer.begin());
        std::vector<uint8_t> end = RandomBytes(random, 2600);
        int carried = store.SetRoundResult(end);
        EXPECT_GE(carried, 0);
        // Only whole records of 296 bytes may be counted: 295 bytes allow none and 2600 bytes
        // allow at most eight.
        EXPECT_LE(size_t(carried), end.size() / 296);

        std::array<LongCardId, 36> own{};
        int owned = store.GetOwnCards(own);
        // This has to stop the test on failure, because the loop below indexes the 36 slots of own
        // by this count.
        ASSERT_LE(owned, 36);
        for (int i = 0; i < owned; ++i)
            ASSERT_TRUE(IsLongCardId(own[size_t(i)]));
        CGameSnapshotView snapshot = store.Snapshot();
        CRoundResultView result = store.RoundResult();
        CSeatResultView seatResult = store.SeatResult();
        // Seats -1 and kSeatCount lie just outside the valid range, so every per-seat reader is
        // also asked for a seat that does not exist.
        for (int seat = -1; seat <= kSeatCount; ++seat) {
            std::array<LongCardId, 32> row{};
            ASSERT_LE(store.GetSeatCards(seat, row), 32);
            ASSERT_LE(snapshot.MeldCount(seat), 7);
            ASSERT_LE(snapshot.DiscardCount(seat), 36);
            ASSERT_LE(snapshot.HandCount(seat), 36);
            ASSERT_GE(snapshot.HandCount(seat), 0);
            ASSERT_LE(result.RowCount(seat), 36);
            // Slots -1, 36 and 37 fall outside a row of 36. A reader may answer -1 for no card,
            // but never an id at or above kLongCardCount.
            for (int slot = -1; slot <= 37; ++slot) {
                ASSERT_GE(snapshot.Discard(seat, slot), -1);
                ASSERT_LT(result.RowCard(seat, slot), kLongCardCount);
            }
            for (int meld = -1; meld <= 7; ++meld)
                ASSERT_LT(snapshot.MeldCard(seat, meld, 2), kLongCardCount);
            // These results are not compared with anything; the calls are made for the reads they
            // cause.
            seatResult.EndSeatFlags(seat);
            seatResult.FanTotal(seat);
            result.LevelName(seat);
        }
        ASSERT_LE(snapshot.BaoKinds().size(), 11u);
        ASSERT_LE(result.UndealtCount(), 39);
        // -1 is accepted here as a seat value, so a caller must test for it before indexing by
        // seat.
        ASSERT_GE(store.GetCurrentSeat(), -1);
        ASSERT_LT(store.GetCurrentSeat(), kSeatCount);
        for (int column = -1; column <= 8; ++column) {
            ASSERT_LE(seatResult.CompletingRow(column), 4);
            ASSERT_LT(seatResult.ColumnCard(column, 3), kLongCardCount);
        }
    }
}

// Checks that a grid has no empty or overfull column and no card twice. It does not require every
// card to be placed, because hands that are too large are cut. The ASSERT macros leave only this
// function, so the caller's loop goes on after a failure.
void ExpectGridShape(const HandGrid& grid, const std::vector<HandCard>& hand)
{
    ASSERT_LE(grid.columnCount, kHandGridColumns);
    std::set<uint32_t> seen;
    for (int c = 0; c < grid.columnCount; ++c) {
        const HandColumn& column = grid.columns[size_t(c)];
        ASSERT_GE(column.count, 1);
        ASSERT_LE(column.count, kCardsPerColumn);
        for (int r = 0; r < column.count; ++r) {
            uint32_t handle = column.cards[size_t(r)].handle;
            // Handles run from 1 to the hand's size, as MakeHand gives them out.
            ASSERT_GE(handle, 1u);
            ASSERT_LE(handle, hand.size());
            ASSERT_TRUE(seen.insert(handle).second) << "card placed twice";
        }
    }
}

TEST(HostileInput, RandomHandsKeepTheGridsShape)
{
    CLogCapture log;
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        // Up to 45 cards, with ids from -5 to 100, go past both the card range and the number of
        // columns an unsorted row can have.
        std::vector<LongCardId> ids(std::uniform_int_distribution<size_t>(0, 45)(random));
        for (LongCardId& id : ids)
            id = std::uniform_int_distribution<int>(-5, 100)(random);
        std::vector<HandCard> hand = MakeHand(ids);
        for (const HandGrid& grid : {SortByKind(hand), SortByPairs(hand), ArrangeUnsorted(hand)}) {
            ExpectGridShape(grid, hand);
            std::array<StealOption, kLongStealOptionSlots> options{};
            int count = 0;
            ASSERT_LE(FindStealOptions(grid, options, count), kLongStealOptionSlots);
            ASSERT_LE(SelectedStealSets(options, 5).size(), 5u);
        }
        std::vector<ExposedCard> exposed;
        // The second value runs from -1 to 7 as i % 9 goes from 0 to 8.
        for (size_t i = 0; i < ids.size(); ++i)
            exposed.push_back({ids[i], int(i % 9) - 1});
        // An empty hand has no first id to look for, so the search then uses id 1 on an empty
        // list.
        ExposedPlacement placement = PlaceExposedCard(exposed, ids.empty() ? 1 : ids[0]);
        ASSERT_LE(placement.row, 3);
        ASSERT_LE(placement.meldSize, 4);
        // The count runs from -5 to 54 and the side from 0 to 4. The cast to int comes before the
        // subtraction, which would otherwise wrap around in unsigned arithmetic.
        ASSERT_LE(OrderLeftover(ids, int(random() % 60) - 5, int(random() % 5)).size(), ids.size());
    }
}

}  // namespace
