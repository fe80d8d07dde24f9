// Sorting a hand into its grid: kind groups, 14-point pairs, both sort orders, the unsorted row,
// the revealed hand and the ids a refresh hands out.
#include "game/HandSort.h"
#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Columns = std::vector<std::vector<int>>;

// Repeated kinds take copy 0, 1, 2 and so on, so {5, 5} becomes two different ids of kind 5.
std::vector<LongCardId> Kinds(const std::vector<int>& kinds)
{
    // Successive copies for repeated kinds, so that every card is a different physical card.
    std::vector<LongCardId> ids;
    int copies[kLongCardKinds] = {};
    // The copy number wraps at kCopiesPerKind, so one more card of a kind than there are copies
    // would repeat an id already used. Hands with too many cards of a kind are therefore built by
    // hand in the tests below.
    for (int kind : kinds)
        ids.push_back(Card(kind, copies[kind]++ % kCopiesPerKind));
    return ids;
}

// One hand with the columns expected from both orders. Columns run left to right and the kinds
// inside a column top to bottom, so {{0, 20}, {5}} means 20 lies under 0.
struct SortCase
{
    const char* name;
    std::vector<int> kinds;
    Columns byKind;
    Columns byPairs;
};

TEST(HandSort, BothSortOrdersOfTypicalHands)
{
    // The two orders differ only when something follows its partner. In {6, 12, 13, 2}, 6 makes 14
    // points with 12 and also with 13. Both orders pair it with 12, but by kind the columns run 2,
    // 6, 13, while by pairs the leftover 13 comes directly after the pair it could have completed
    // and 2 goes last.
    const SortCase cases[] = {
        {"2 and 12 points share a column", {20, 0}, {{0, 20}}, {{0, 20}}},
        {"a single king is never paired", {19, 1}, {{1}, {19}}, {{1}, {19}}},
        {"the first partner is taken", {13, 6, 12}, {{6, 12}, {13}}, {{6, 12}, {13}}},
        {"7 points pair among themselves", {11, 10, 9}, {{9, 10}, {11}}, {{9, 10}, {11}}},
        {"a kind of two is not paired", {5, 5, 16}, {{5, 5}, {16}}, {{5, 5}, {16}}},
        {"same kinds lead with their partners, then pairs, then singles",
         {5, 15, 0, 20, 11, 16, 5, 16},
         {{0, 20}, {5, 5}, {11}, {15}, {16, 16}},
         {{5, 5}, {15}, {16, 16}, {0, 20}, {11}}},
        {"a pair is followed by the single completing its first card", {6, 12, 13, 2}, {{2}, {6, 12}, {13}},
         {{6, 12}, {13}, {2}}},
        {"two same-kind groups each open a block", {3, 3, 17, 17, 18, 4, 4, 16},
         {{3, 3}, {4, 4}, {16}, {17, 17}, {18}},
         {{3, 3}, {17, 17}, {18}, {4, 4}, {16}}},
    };
    for (const SortCase& c : cases) {
        std::vector<HandCard> hand = MakeHand(Kinds(c.kinds));
        EXPECT_EQ(ColumnKinds(SortByKind(hand)), c.byKind) << c.name;
        EXPECT_EQ(ColumnKinds(SortByPairs(hand)), c.byPairs) << c.name;
        // With the last argument true, ResortHand must give the same columns as calling the sort
        // for that mode directly.
        EXPECT_EQ(ColumnKinds(ResortHand(hand, kSortByKind, true)), c.byKind) << c.name;
        EXPECT_EQ(ColumnKinds(ResortHand(hand, kSortByPairs, true)), c.byPairs) << c.name;
    }
}

TEST(HandSort, GroupsMarkSameKindAndPairsStayUnmarked)
{
    // The result is indexed by kind. A 14-point pair is stored under its lower kind, so 0 and 20
    // give group 0 two cards and leave group 20 empty. Both groups hold two cards, and sameKind is
    // what tells a true double from such a pair.
    auto groups = GroupByKind(MakeHand(Kinds({0, 20, 5, 5})));
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_FALSE(groups[0].sameKind);
    EXPECT_EQ(groups[20].count, 0);
    EXPECT_EQ(groups[5].count, 2);
    EXPECT_TRUE(groups[5].sameKind);
}

TEST(HandSort, GridKeepsTheSeatsReferences)
{
    // MakeHand numbers the handles from 1 in hand order, so kind 20 has handle 1, kind 4 handle 2
    // and kind 0 handle 3. Sorting moves the cards but must leave those handles on them, because
    // Locate searches by handle and not by card id.
    std::vector<HandCard> hand = MakeHand({Card(20), Card(4), Card(0)});
    HandGrid grid = SortByKind(hand);
    int column = -1, row = -1;
    ASSERT_TRUE(grid.Locate(1, column, row));  // kind 20, partner of kind 0
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
    ASSERT_TRUE(grid.Locate(3, column, row));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    ASSERT_TRUE(grid.Locate(2, column, row));
    EXPECT_EQ(column, 1);
    // A handle that is not in the hand is reported by the return value.
    EXPECT_FALSE(grid.Locate(99, column, row));
    EXPECT_EQ(grid.CardCount(), 3);
}

TEST(HandSort, HandThatMayNotBeSeenIsOneCardPerColumnInChildOrder)
{
    // Kinds 0 and 20 would share a column if the hand were sorted, as would the two fives, so this
    // hand shows that neither mode has an effect when the last argument is false.
    std::vector<HandCard> hand = MakeHand(Kinds({20, 0, 5, 5}));
    for (int mode : {kSortByPairs, kSortByKind}) {
        HandGrid grid = ResortHand(hand, mode, false);
        EXPECT_EQ(ColumnKinds(grid), (Columns{{20}, {0}, {5}, {5}}));
    }
    // Cards without a known id are -1 and still take one column each.
    std::vector<HandCard> hidden = MakeHand({-1, -1, -1});
    EXPECT_EQ(ArrangeUnsorted(hidden).columnCount, 3);
}

TEST(HandSort, BrokenHandsStayInsideTheGrid)
{
    CLogCapture log;
    // The unknown card -1 is counted with kind 0 here, which makes it the fifth of that kind. The
    // column keeps four cards, and the extra one is logged and gets no column of its own.
    std::vector<HandCard> fiveOfAKind = MakeHand({Card(0, 0), Card(0, 1), Card(0, 2), Card(0, 3), -1});
    HandGrid grid = SortByPairs(fiveOfAKind);
    ASSERT_EQ(grid.columnCount, 1);
    EXPECT_EQ(grid.columns[0].count, 4);
    EXPECT_TRUE(log.Contains("a fifth card of kind 0"));

    // 25 cards at one per column would need 25 columns, and the row is cut at kHandGridColumns.
    std::vector<HandCard> longRow = MakeHand(std::vector<LongCardId>(25, -1));
    EXPECT_EQ(ArrangeUnsorted(longRow).columnCount, kHandGridColumns);
    EXPECT_TRUE(log.Contains("only 20 columns"));

    // 21 kinds of two: one column too many.
    std::vector<int> kinds;
    for (int kind = 0; kind < kLongCardKinds; ++kind) {
        kinds.push_back(kind);
        kinds.push_back(kind);
    }
    // Two cards of one kind form their own column and do not join a partner kind, so 21 kinds ask
    // for 21 columns and the last does not fit.
    EXPECT_EQ(SortByKind(MakeHand(Kinds(kinds))).columnCount, kHandGridColumns);
    EXPECT_TRUE(log.Contains("more than 20 columns"));
}

TEST(HandSort, ExchangeSortSwapsOnlyOnAStrictlySmallerLaterKey)
{
    struct Item
    {
        char name;
        int key;
    };
    std::vector<Item> items = {{'a', 1}, {'b', 1}, {'c', 0}};
    // The first place compares 'a' with 'b', equal and so not swapped, then with 'c', which is
    // smaller and changes places with 'a'. That gives c, b, a, and the tie between b and a stays.
    // A stable sort would give "cab", so replacing the exchange sort with one would fail here.
    ExchangeSortAscending(std::span<Item>(items), [](const Item& item) { return item.key; });
    EXPECT_EQ(std::string({items[0].name, items[1].name, items[2].name}), "cba");
}

TEST(HandSort, LeftoverIsOrderedByKindOrReversedKindBySide)
{
    const std::vector<LongCardId> ids = {Card(5), Card(0), Card(20), Card(5, 1), Card(12)};
    auto kinds = [](const std::vector<LongCardId>& ordered) {
        std::vector<int> result;
        for (LongCardId id : ordered)
            result.push_back(CardKind(id));
        return result;
    };
    // The second argument is how many ids are used and the third the side. Sides 0 and 2 list the
    // kinds upwards, sides 1 and 3 downwards.
    EXPECT_EQ(kinds(OrderLeftover(ids, 5, 0)), (std::vector<int>{0, 5, 5, 12, 20}));
    EXPECT_EQ(kinds(OrderLeftover(ids, 5, 2)), (std::vector<int>{0, 5, 5, 12, 20}));
    EXPECT_EQ(kinds(OrderLeftover(ids, 5, 1)), (std::vector<int>{20, 12, 5, 5, 0}));
    EXPECT_EQ(kinds(OrderLeftover(ids, 5, 3)), (std::vector<int>{20, 12, 5, 5, 0}));
    // The count is applied before the sorting: the first three ids are kinds 5, 0 and 20, so the
    // later 5 and 12 do not appear.
    EXPECT_EQ(kinds(OrderLeftover(ids, 3, 0)), (std::vector<int>{0, 5, 20}));
    // A count beyond the list is cut to its length, and a negative one gives an empty result.
    EXPECT_EQ(OrderLeftover(ids, 99, 0).size(), 5u);
    EXPECT_TRUE(OrderLeftover(ids, -4, 0).empty());
}

// Cards of one kind, and groups whose keys come out equal, keep the places the seat's exchange
// sort gives them: the screens of all four seats must show the same order.
TEST(HandSort, EqualKeysKeepTheExchangeSortOrder)
{
    const std::vector<LongCardId> ids = {26, 5, 0, 47, 21, 68, 42};
    // The kinds are 5, 5, 0, 5, 0, 5, 0. Id 26 first changes places with 0, then 5 with 21, then
    // 26 with 42, which leaves 47, 5, 68, 26 for kind 5. The order within a kind thus follows from
    // the swaps and not from the ids or the input order.
    EXPECT_EQ(OrderLeftover(ids, 7, 0), (std::vector<LongCardId>{0, 21, 42, 47, 5, 68, 26}));
    EXPECT_EQ(OrderLeftover(ids, 7, 1), (std::vector<LongCardId>{26, 5, 47, 68, 21, 0, 42}));

    // Ten pairs open blocks 100 to 1000; the single card of kind 0 also sorts at 1000.
    std::vector<HandCard> hand;
    uint32_t handle = 1;
    for (int kind = 1; kind <= 10; ++kind) {
        // The id is the kind plus kLongCardKinds times the copy, so kind 1 is added as ids 1 and
        // 22.
        hand.push_back({handle++, kind});
        hand.push_back({handle++, kind + kLongCardKinds});
    }
    hand.push_back({handle++, 0});
    const HandGrid grid = SortByPairs(hand);
    ASSERT_EQ(grid.columnCount, 11);
    // On the equal key the pair of kind 10 keeps column 9 and the single card comes after it.
    EXPECT_EQ(grid.columns[9].cards[0].id, 10);
    EXPECT_EQ(grid.columns[10].count, 1);
    EXPECT_EQ(grid.columns[10].cards[0].id, 0);
}

TEST(HandSort, RefreshedIdsGoToTheHandAndTheLastToTheDrawnCard)
{
    const std::vector<int32_t> ids = {3, 4, 5, 6};
    // Three cards in the hand and a drawn card match four ids: the first three fill the hand in
    // order and the last goes to the drawn card.
    LoadedHandIds loaded = AssignLoadedIds(3, true, ids);
    EXPECT_EQ(loaded.handIds, (std::vector<LongCardId>{3, 4, 5}));
    EXPECT_TRUE(loaded.drawnGetsId);
    EXPECT_EQ(loaded.drawnId, 6);

    loaded = AssignLoadedIds(5, false, ids);
    // With fewer ids than hand cards the result is as short as the list and is not padded to five.
    EXPECT_EQ(loaded.handIds.size(), 4u);
    EXPECT_FALSE(loaded.drawnGetsId);

    CLogCapture log;
    const std::vector<int32_t> broken = {3, 200};
    loaded = AssignLoadedIds(2, false, broken);
    // An id outside the card range becomes -1 but keeps its place, so the ids stay lined up with
    // the cards.
    EXPECT_EQ(loaded.handIds, (std::vector<LongCardId>{3, -1}));
    EXPECT_TRUE(log.Contains("200 is no card"));
    // Without any id there is nothing to hand to the drawn card, even though one is present.
    EXPECT_FALSE(AssignLoadedIds(2, true, {}).drawnGetsId);
}

}  // namespace
