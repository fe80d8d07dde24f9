// Hand grids of the seat: kind grouping, the two sort orders, the unsorted row, the revealed hand.
#include "game/HandSort.h"

#include "game/GameLog.h"
#include "game/GameRecords.h"

#include <algorithm>

bool HandGrid::AddColumn(std::span<const HandCard> cards)
{
    if (columnCount >= kHandGridColumns || cards.empty())
        return false;
    HandColumn& column = columns[size_t(columnCount)];
    column = HandColumn();
    for (const HandCard& card : cards.first(std::min(cards.size(), size_t(kCardsPerColumn))))
        column.cards[size_t(column.count++)] = card;
    ++columnCount;
    return true;
}

bool HandGrid::Locate(uint32_t handle, int& column, int& row) const
{
    for (int c = 0; c < columnCount; ++c)
        for (int r = 0; r < columns[size_t(c)].count; ++r)
            if (columns[size_t(c)].cards[size_t(r)].handle == handle) {
                column = c;
                row = r;
                return true;
            }
    return false;
}

int HandGrid::CardCount() const
{
    int count = 0;
    for (int c = 0; c < columnCount; ++c)
        count += columns[size_t(c)].count;
    return count;
}

HandGrid ArrangeUnsorted(std::span<const HandCard> hand)
{
    HandGrid grid;
    for (const HandCard& card : hand)
        if (!grid.AddColumn(std::span<const HandCard>(&card, 1))) {
            GameLog("hand of %zu cards: only %d columns laid out", hand.size(), kHandGridColumns);
            break;
        }
    return grid;
}

std::array<KindGroup, kLongCardKinds> GroupByKind(std::span<const HandCard> hand)
{
    std::array<KindGroup, kLongCardKinds> groups{};
    for (const HandCard& card : hand) {
        KindGroup& group = groups[size_t(CardKind(card.id))];
        // Four copies per kind; anything more is a broken hand and stays out of the grid.
        if (group.count >= kCardsPerColumn) {
            GameLog("hand card %d: a fifth card of kind %d left out of the grid", card.id, CardKind(card.id));
            continue;
        }
        group.cards[size_t(group.count++)] = card;
        if (group.count == 2)
            group.sameKind = true;
    }
    // A single card of the lower kinds takes the first single card that completes 14 points with
    // it; a single king is never paired by points.
    for (int i = 0; i <= 10; ++i) {
        KindGroup& low = groups[size_t(i)];
        if (low.count != 1 || i == kKingKindLow)
            continue;
        for (int j = i + 1; j < kLongCardKinds; ++j) {
            KindGroup& high = groups[size_t(j)];
            if (high.count == 1 && KindPoints(i) + CardPoints(high.cards[0].id) == kCombinedPoints) {
                low.cards[1] = high.cards[0];
                low.count = 2;
                high = KindGroup();
                break;
            }
        }
    }
    return groups;
}

namespace {

void AddGroupColumn(HandGrid& grid, const KindGroup& group, size_t handSize)
{
    if (!grid.AddColumn(std::span<const HandCard>(group.cards.data(), size_t(group.count))))
        GameLog("hand of %zu cards: more than %d columns, the rest left out", handSize, kHandGridColumns);
}

struct KeyedGroup
{
    int kind = 0;
    int key = 0;
    bool keyed = false;
};

}  // namespace

HandGrid SortByKind(std::span<const HandCard> hand)
{
    HandGrid grid;
    for (const KindGroup& group : GroupByKind(hand))
        if (group.count > 0)
            AddGroupColumn(grid, group, hand.size());
    return grid;
}

HandGrid SortByPairs(std::span<const HandCard> hand)
{
    const std::array<KindGroup, kLongCardKinds> groups = GroupByKind(hand);
    // Only the kinds the hand holds are sorted: an empty group never becomes a column, and its
    // key sorts it behind every other in both sorts, so it would only add compares.
    std::array<KeyedGroup, kLongCardKinds> keyed{};
    size_t held = 0;
    for (int kind = 0; kind < kLongCardKinds; ++kind) {
        const KindGroup& group = groups[size_t(kind)];
        if (group.count == 0)
            continue;
        int key = kind + 200;
        if (group.count >= 2)
            key = group.sameKind ? kind : kind + 100;
        keyed[held++] = {kind, key, false};
    }
    const std::span<KeyedGroup> order(keyed.data(), held);
    ExchangeSortAscending(order, [](const KeyedGroup& g) { return g.key; });

    // New keys: every multi-card group opens a block of 100 in which the single and same-kind
    // groups that complete 14 points with it follow it; single cards left over come last.
    int base = 100;
    for (size_t p = 0; p < order.size(); ++p) {
        const KindGroup& group = groups[size_t(order[p].kind)];
        if (order[p].keyed)
            continue;
        if (group.count == 1) {
            order[p].key = 1000 + order[p].kind;
            order[p].keyed = true;
            continue;
        }
        order[p].key = base;
        order[p].keyed = true;
        int points = CardPoints(group.cards[0].id);
        for (size_t q = p + 1; q < order.size(); ++q) {
            const KindGroup& later = groups[size_t(order[q].kind)];
            if (order[q].keyed || !(later.count == 1 || later.sameKind))
                continue;
            if (CardPoints(later.cards[0].id) + points == kCombinedPoints) {
                order[q].key = base + 50 + order[q].kind;
                order[q].keyed = true;
            }
        }
        base += 100;
    }
    ExchangeSortAscending(order, [](const KeyedGroup& g) { return g.key; });

    HandGrid grid;
    for (const KeyedGroup& entry : order)
        AddGroupColumn(grid, groups[size_t(entry.kind)], hand.size());
    return grid;
}

HandGrid ResortHand(std::span<const HandCard> hand, int sortMode, bool canSeeHand)
{
    if (!canSeeHand)
        return ArrangeUnsorted(hand);
    return sortMode == kSortByKind ? SortByKind(hand) : SortByPairs(hand);
}

std::vector<LongCardId> OrderLeftover(std::span<const LongCardId> ids, int count, int side)
{
    size_t n = count <= 0 ? 0 : std::min(ids.size(), size_t(count));
    const bool reversed = side == 1 || side == 3;
    // Each card with its key, worked out once instead of at every compare.
    struct KeyedCard
    {
        LongCardId id;
        int key;
    };
    std::vector<KeyedCard> keyed(n);
    for (size_t i = 0; i < n; ++i) {
        const int kind = CardKind(ids[i]);
        keyed[i] = {ids[i], reversed ? (kLongCardKinds - 1) - kind : kind};
    }
    ExchangeSortAscending(std::span<KeyedCard>(keyed), [](const KeyedCard& card) { return card.key; });
    std::vector<LongCardId> ordered(n);
    for (size_t i = 0; i < n; ++i)
        ordered[i] = keyed[i].id;
    return ordered;
}

LoadedHandIds AssignLoadedIds(int handCards, bool hasDrawnCard, std::span<const int32_t> ids)
{
    LoadedHandIds result;
    size_t n = handCards <= 0 ? 0 : std::min(ids.size(), size_t(handCards));
    for (size_t i = 0; i < n; ++i)
        result.handIds.push_back(CheckedCardId(ids[i], kLongCardCount, "refreshed hand card"));
    if (hasDrawnCard && !ids.empty()) {
        result.drawnGetsId = true;
        result.drawnId = CheckedCardId(ids.back(), kLongCardCount, "refreshed drawn card");
    }
    return result;
}
