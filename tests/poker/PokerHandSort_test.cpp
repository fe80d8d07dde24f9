// The poker deck's hand layouts: one card per column by rank, one column per rank with the
// 14-pairs of single cards, the rank groups ordered by what they hold, the suit order inside a
// rank, the unsorted hand I may not see, the revealed hand and the ids of a hand refresh.
#include "game/poker/PokerHandSort.h"

#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The card of a rank 1..13 in a suit 0..3.
constexpr PokerCardId Suited(int rank, int suit = 0) { return suit * kPokerSuitCards + rank - 1; }
// Any of the four kings has rank 14, one above the thirteens, which is why kings sort after every
// suited card.
constexpr PokerCardId King(int which = 0) { return kFirstPokerKing + which; }

// Reduces a grid to ranks, columns from left to right and rows from 0 upwards. Only rows below a
// column's count are read, since the array behind them is larger than what the layout uses.
std::vector<std::vector<int>> ColumnRanks(const HandGrid& grid)
{
    std::vector<std::vector<int>> columns;
    for (int c = 0; c < grid.columnCount; ++c) {
        std::vector<int> ranks;
        for (int r = 0; r < grid.columns[size_t(c)].count; ++r)
            ranks.push_back(CardRank(grid.columns[size_t(c)].cards[size_t(r)].id));
        columns.push_back(ranks);
    }
    return columns;
}

using Columns = std::vector<std::vector<int>>;

// The expected columns name ranks only. The order of suits inside a rank has its own test below.
struct SortCase
{
    const char* name;
    int sortMode;
    std::vector<PokerCardId> hand;
    Columns columns;
};

// Each inner list starts at row 0, so {11, 3} has the 11 at the bottom. A 14-pair needs a single
// card of both ranks and stands where its higher rank belongs: 8 with 6 comes after the lone 7 and
// before 13 with 1. A second 3 keeps the 11 unpaired. Rank groups put same-rank groups first, then
// 14-pairs, then single cards, each part in rising rank.
const SortCase kSortCases[] = {
    {"pairs: one card per column by rank", kSortByPairs, {Suited(3), Suited(11), Suited(3, 1), King()},
     {{3}, {3}, {11}, {14}}},
    {"pairs: kings after the thirteens", kSortByPairs, {King(2), Suited(13, 3), Suited(1, 2)}, {{1}, {13}, {14}}},
    {"kind: a single 3 and a single 11 share the 11's column", kSortByKind, {Suited(3), Suited(11)}, {{11, 3}}},
    {"kind: two 3s and a single 11 are not paired", kSortByKind, {Suited(3), Suited(11), Suited(3, 2)},
     {{3, 3}, {11}}},
    {"kind: 1 with 13 and 6 with 8, 7 alone", kSortByKind, {Suited(8), Suited(1), Suited(7), Suited(13), Suited(6)},
     {{7}, {8, 6}, {13, 1}}},
    {"kind: kings form the last column", kSortByKind, {King(3), Suited(2), King(1)}, {{2}, {14, 14}}},
    {"rank groups: fives, then the 10 with the 4, then the 9", kSortByRankGroups,
     {Suited(5), Suited(9), Suited(5, 1), Suited(4), Suited(10)}, {{5, 5}, {10, 4}, {9}}},
    {"rank groups: kings last of the same-rank groups, the 14-pairs by their higher rank", kSortByRankGroups,
     {King(0), Suited(2), King(1), Suited(12), Suited(9), Suited(9, 3), Suited(3), Suited(11)},
     {{9, 9}, {14, 14}, {11, 3}, {12, 2}}},
    {"rank groups: a single king after the single cards", kSortByRankGroups, {King(), Suited(7), Suited(4, 2), Suited(4)},
     {{4, 4}, {7}, {14}}},
    {"any other mode sorts by rank groups", 7, {Suited(2), Suited(12), Suited(5), Suited(5, 3)}, {{5, 5}, {12, 2}}},
};

TEST(PokerHandSort, EachSortModeLaysOutItsColumns)
{
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.name);
        std::vector<HandCard> hand = MakeHand(c.hand);
        // The last argument says that the hand may be seen. With false the sort mode would have no
        // effect.
        HandGrid grid = ResortPokerHand(hand, c.sortMode, true);
        EXPECT_EQ(ColumnRanks(grid), c.columns);
    }
}

TEST(PokerHandSort, InsideARankGroupSuitZeroIsAtTheBottomAndSuitThreeAtTheTop)
{
    // The suits arrive as 3, 1, 0, 2, so child order would fail the row check below.
    std::vector<HandCard> hand = MakeHand({Suited(6, 3), Suited(6, 1), Suited(6, 0), Suited(6, 2)});
    // Pairs mode is left out because it never stacks cards, so it has no suit order within a
    // column.
    for (int mode : {kSortByKind, kSortByRankGroups}) {
        SCOPED_TRACE(mode);
        HandGrid grid = ResortPokerHand(hand, mode, true);
        ASSERT_EQ(grid.columnCount, 1);
        ASSERT_EQ(grid.columns[0].count, 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(CardSuit(grid.columns[0].cards[size_t(row)].id), row);
    }
    // The kings keep child order.
    RankGroups groups = GroupByRank(MakeHand({King(3), King(0), King(2)}));
    // Groups are indexed by rank minus one, which puts the kings of rank 14 at index 13.
    EXPECT_EQ(groups[13].count, 3);
    EXPECT_TRUE(groups[13].sameRank);
    // Sorting by id would put King(0) first. The first and last entries show that the order 3, 0,
    // 2 was kept.
    EXPECT_EQ(groups[13].cards[0].id, King(3));
    EXPECT_EQ(groups[13].cards[2].id, King(2));
}

TEST(PokerHandSort, AHandIMayNotSeeIsOneCardPerColumnInChildOrder)
{
    // The two 12s stand apart, so any grouping or sorting would show in the columns.
    std::vector<HandCard> hand = MakeHand({Suited(12), King(), Suited(1), Suited(12, 1)});
    for (int mode : {0, 1, 2}) {
        HandGrid grid = ResortPokerHand(hand, mode, false);
        EXPECT_EQ(ColumnRanks(grid), (Columns{{12}, {14}, {1}, {12}})) << mode;
    }
}

TEST(PokerHandSort, HostileHandsStayInsideTheGrid)
{
    CLogCapture log;
    // More than twenty cards: sorting by pairs lays out nothing.
    std::vector<PokerCardId> many;
    // The ids 0 to 20 are all real cards, so only their number can be the reason for the empty
    // layout.
    for (int i = 0; i < 21; ++i)
        many.push_back(i);
    EXPECT_EQ(SortPokerByPairs(MakeHand(many)).columnCount, 0);
    // Without the last card the hand has exactly twenty, and each gets its column. The limit
    // therefore refuses a longer hand whole instead of cutting it.
    EXPECT_EQ(SortPokerByPairs(MakeHand(std::vector<PokerCardId>(many.begin(), many.end() - 1))).columnCount, 20);
    // A fifth card of a rank and ids that are no card are left out of the groups.
    HandGrid grid = SortPokerByKind(MakeHand({Suited(9), Suited(9), Suited(9), Suited(9), Suited(9), 56, -1}));
    // Four of the five 9s fill the column. The fifth has no row, and 56 and -1 have no rank to be
    // grouped under.
    EXPECT_EQ(ColumnRanks(grid), (Columns{{9, 9, 9, 9}}));
    EXPECT_TRUE(log.Contains("left out"));
}

TEST(PokerHandSort, RevealedHandRunsLowToHighOnSidesZeroAndTwoAndHighToLowOnOneAndThree)
{
    // The ranks are 9, 14, 1 and 13, so neither direction matches the order given.
    const std::vector<PokerCardId> ids = {Suited(9), King(), Suited(1), Suited(13, 2)};
    for (int side : {0, 2})
        EXPECT_EQ(OrderPokerLeftover(ids, 4, side), (std::vector<PokerCardId>{Suited(1), Suited(9), Suited(13, 2), King()}))
            << side;
    for (int side : {1, 3})
        EXPECT_EQ(OrderPokerLeftover(ids, 4, side), (std::vector<PokerCardId>{King(), Suited(13, 2), Suited(9), Suited(1)}))
            << side;
    // The count is applied before the ordering: the first two ids, the 9 and the king, are taken,
    // and the lower 1 behind them is not considered.
    EXPECT_EQ(OrderPokerLeftover(ids, 2, 0), (std::vector<PokerCardId>{Suited(9), King()}));
    // A negative count gives an empty hand, and a count of 40 is cut to the four ids there are.
    EXPECT_TRUE(OrderPokerLeftover(ids, -1, 0).empty());
    EXPECT_EQ(OrderPokerLeftover(ids, 40, 0).size(), 4u);
}

TEST(PokerHandSort, HandRefreshGivesIdsToHandCardsOnlyAndStopsAfterTheCount)
{
    const std::vector<int32_t> ids = {3, 52, 99, 7, 8};
    // With four hand cards and a count of 5, four ids are handed out. The 99 is no card but keeps
    // its place as kNoCard, so the 7 still goes to the fourth card, and the 8 is unused.
    EXPECT_EQ(AssignPokerLoadedIds(4, ids, 5), (std::vector<PokerCardId>{3, 52, kNoCard, 7}));
    // The count may also be the shorter one, in which case the last two hand cards get no id.
    EXPECT_EQ(AssignPokerLoadedIds(4, ids, 2), (std::vector<PokerCardId>{3, 52}));
    // Nine cards and a count of nine still give five, because the list of ids ends there.
    EXPECT_EQ(AssignPokerLoadedIds(9, ids, 9).size(), 5u);
    EXPECT_TRUE(AssignPokerLoadedIds(3, ids, -4).empty());
}

}  // namespace
