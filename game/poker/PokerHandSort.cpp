// Hand grids of the poker deck: the rank grouping and the three sort orders, the revealed hand.
#include "game/poker/PokerHandSort.h"

#include "game/GameLog.h"
#include "game/GameRecords.h"

#include <algorithm>

namespace {

// Lays a poker hand out as grid columns for the chosen sort mode. GroupByRank collects the cards
// into one group per rank and then joins lone cards whose ranks add up to 14. SortPokerByKind
// turns those groups into columns in rank order, while SortPokerByRankGroups reorders them by a
// key first; SortPokerByPairs skips the grouping. ResortPokerHand chooses among the three, and the
// last two functions work on plain id lists instead of grids. Nothing is kept between calls.
constexpr int kLastPairedLowRank = 6;

// Within one group the rank part is equal, so the suit weight alone decides the order.
int SortKeyInGroup(const HandCard& card) { return CardRank(card.id) + SuitWeight(CardSuit(card.id)); }

void AddGroupColumn(HandGrid& grid, const RankGroup& group)
{
    // Empty groups take no column, which also drops a low group whose card has moved into a
    // 14-pair.
    if (group.count > 0 && !grid.AddColumn(std::span<const HandCard>(group.cards.data(), size_t(group.count))))
        GameLog("poker hand: more than %d columns, the rest left out", kHandGridColumns);
}

}  // namespace

RankGroups GroupByRank(std::span<const HandCard> hand)
{
    RankGroups groups{};
    for (const HandCard& card : hand) {
        int rank = CardRank(card.id);
        // The rank becomes an array index below, so anything outside 1..14 has to be dropped here.
        if (rank < 1 || rank > kPokerRankCount)
            continue;
        RankGroup& group = groups[size_t(rank - 1)];
        if (group.count >= kCardsPerColumn) {
            GameLog("poker hand card %d: a fifth card of rank %d left out of the grid", card.id, rank);
            continue;
        }
        group.cards[size_t(group.count++)] = card;
        // Set before any pairing, so a 14-pair keeps false here although it also ends with a count
        // of 2; SortPokerByRankGroups tells the two apart by this.
        if (group.count == 2)
            group.sameRank = true;
    }
    // Suit 0 at the bottom, then suits 1, 2 and 3 (the exchange sort with a descending key).
    for (int rank = 1; rank < kKingRank; ++rank) {
        RankGroup& group = groups[size_t(rank - 1)];
        std::span<HandCard> cards(group.cards.data(), size_t(group.count));
        ExchangeSortAscending(cards, [](const HandCard& card) { return -SortKeyInGroup(card); });
    }
    // Stops at 6 because rank 7 would meet its own group. A lone 5 and a lone 9 end as group 9
    // holding 9 then 5, with group 5 empty; with two nines the 5 stays alone.
    for (int low = 1; low <= kLastPairedLowRank; ++low) {
        RankGroup& lowGroup = groups[size_t(low - 1)];
        RankGroup& highGroup = groups[size_t(kCombinedPoints - low - 1)];
        if (lowGroup.count == 1 && highGroup.count == 1) {
            highGroup.cards[1] = lowGroup.cards[0];
            highGroup.count = 2;
            lowGroup = RankGroup();
        }
    }
    return groups;
}

HandGrid SortPokerByPairs(std::span<const HandCard> hand)
{
    HandGrid grid;
    // Each card needs its own column, so an oversized hand is refused whole, not cut.
    if (hand.size() > size_t(kHandGridColumns)) {
        GameLog("poker hand of %zu cards: more than %d, not laid out", hand.size(), kHandGridColumns);
        return grid;
    }
    std::vector<HandCard> ordered(hand.begin(), hand.end());
    ExchangeSortAscending(std::span<HandCard>(ordered), [](const HandCard& card) { return CardRank(card.id); });
    for (const HandCard& card : ordered)
        grid.AddColumn(std::span<const HandCard>(&card, 1));
    return grid;
}

HandGrid SortPokerByKind(std::span<const HandCard> hand)
{
    HandGrid grid;
    for (const RankGroup& group : GroupByRank(hand))
        AddGroupColumn(grid, group);
    return grid;
}

HandGrid SortPokerByRankGroups(std::span<const HandCard> hand)
{
    const RankGroups groups = GroupByRank(hand);
    struct KeyedGroup
    {
        int rank = 0;
        int key = 0;
    };
    std::array<KeyedGroup, kPokerRankCount> order{};
    for (int rank = 1; rank <= kPokerRankCount; ++rank) {
        const RankGroup& group = groups[size_t(rank - 1)];
        // The key ranges do not overlap: same-rank groups get 1..14, 14-pairs 108..113, singles
        // 201..214. A pair of threes (3) thus precedes 9 with 5 (109), and a lone 2 (202) follows.
        // Empty groups keep 0 and add no column.
        int key = 0;
        if (group.count == 1)
            key = rank + 200;
        else if (group.count >= 2 && group.sameRank)
            key = rank;
        else if (group.count >= 2)
            key = CardRank(group.cards[0].id) + 100;  // a 14-pair, by its higher card
        order[size_t(rank - 1)] = {rank, key};
    }
    ExchangeSortAscending(std::span<KeyedGroup>(order), [](const KeyedGroup& entry) { return entry.key; });
    HandGrid grid;
    for (const KeyedGroup& entry : order)
        AddGroupColumn(grid, groups[size_t(entry.rank - 1)]);
    return grid;
}

HandGrid ResortPokerHand(std::span<const HandCard> hand, int sortMode, bool canSeeHand)
{
    if (!canSeeHand)
        return ArrangeUnsorted(hand);
    switch (sortMode) {
    case kSortByPairs:
        return SortPokerByPairs(hand);
    case kSortByKind:
        return SortPokerByKind(hand);
    default:
        return SortPokerByRankGroups(hand);
    }
}

std::vector<PokerCardId> OrderPokerLeftover(std::span<const PokerCardId> ids, int count, int side)
{
    // A negative count is caught before the cast, which would turn it into a huge size.
    size_t n = count <= 0 ? 0 : std::min(ids.size(), size_t(count));
    std::vector<PokerCardId> ordered(ids.begin(), ids.begin() + ptrdiff_t(n));
    const bool reversed = side == 1 || side == 3;
    ExchangeSortAscending(std::span<PokerCardId>(ordered), [reversed](PokerCardId id) {
        return reversed ? (kPokerRankCount + 1) - CardRank(id) : CardRank(id);
    });
    return ordered;
}

std::vector<PokerCardId> AssignPokerLoadedIds(int handCards, std::span<const int32_t> ids, int count)
{
    // Clamped to 0 before the cast: 10 hand cards, a count of 8 and 20 ids give 8.
    size_t n = std::min(ids.size(), size_t(std::max(0, std::min(handCards, count))));
    std::vector<PokerCardId> result;
    result.reserve(n);
    // A bad id still fills its place, so later ids stay lined up with their hand cards.
    for (size_t i = 0; i < n; ++i)
        result.push_back(CheckedCardId(ids[i], kPokerCardCount, "refreshed hand card"));
    return result;
}
