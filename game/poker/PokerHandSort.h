// Where the cards of a poker-deck hand go: the three sort orders of the settings' SortMode (one
// card per column by rank, one column per rank, and the rank groups ordered by what they hold),
// the order of a hand revealed at the round's end, and the ids a hand refresh gives. The grid,
// the hand cards and the unsorted row of a hand I may not see are the shared ones.
#pragma once

#include "game/HandSort.h"
#include "game/poker/PokerCardModel.h"

#include <array>
#include <span>
#include <vector>

// SortMode 0 and 1 as in HandSort.h; this deck adds a third.
constexpr int kSortByRankGroups = 2;

// The cards of one rank (rank 14 holds the kings) while a hand is sorted.
struct RankGroup
{
    int count = 0;
    bool sameRank = false;  // set when the group received its second card
    std::array<HandCard, kCardsPerColumn> cards{};
};
// Index rank - 1.
using RankGroups = std::array<RankGroup, kPokerRankCount>;

// The grouping both column sorts start from: every hand card of rank 1..14 in the group of its
// rank (at most four; more are left out with a log line), the cards of a suit rank ordered suit
// 0 first, the kings in child order; then for r = 1..6 a single card of rank r joins a single
// card of rank 14 - r as its second card. Rank 7 is never paired.
RankGroups GroupByRank(std::span<const HandCard> hand);

// SortMode 0: one card per column, ascending by rank (kings last). A hand of more than 20 cards
// leaves the grid empty.
HandGrid SortPokerByPairs(std::span<const HandCard> hand);
// SortMode 1: the rank groups in rank order 1..14 as columns.
HandGrid SortPokerByKind(std::span<const HandCard> hand);
// SortMode 2: the groups of one rank by rank (kings last among them), then the 14-pairs by their
// higher rank, then the single cards by rank (a single king last).
HandGrid SortPokerByRankGroups(std::span<const HandCard> hand);
// Unsorted when the hand may not be seen, else by the sort mode: 0 by pairs, 1 by kind, any
// other value by rank groups.
HandGrid ResortPokerHand(std::span<const HandCard> hand, int sortMode, bool canSeeHand);

// The revealed hand at the round's end: the first count ids (count cut to the list) in ascending
// order of rank on screen sides 0 and 2, of 15 - rank on sides 1 and 3.
std::vector<PokerCardId> OrderPokerLeftover(std::span<const PokerCardId> ids, int count, int side);

// The ids a hand refresh gives the hand cards in child order: as many as the hand, the list and
// the count all have. A drawn card takes none. Ids that are no card become -1 with a log line.
std::vector<PokerCardId> AssignPokerLoadedIds(int handCards, std::span<const int32_t> ids, int count);
