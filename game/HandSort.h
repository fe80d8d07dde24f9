// Where the cards of a hand go: the sorted grid of columns of my hand in both sort orders of the
// settings, the unsorted row of a hand I may not see, the order of a hand revealed at the
// round's end and the ids a hand refresh gives to the cards. Only layout: the server decides
// what is allowed. The seat hands its cards over in child order with a reference of its own
// (the card control's id) and gets the grid back in the same references.
#pragma once

#include "game/CardModel.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

constexpr int kHandGridColumns = 20;
constexpr int kCardsPerColumn = 4;

// The two sort orders of the settings' SortMode.
constexpr int kSortByPairs = 0;
constexpr int kSortByKind = 1;

// A hand card as the seat hands it over: its reference (never 0) and its card id.
struct HandCard
{
    uint32_t handle = 0;
    LongCardId id = kNoCard;
};

struct HandColumn
{
    int count = 0;
    std::array<HandCard, kCardsPerColumn> cards{};  // rows 0..3, bottom first
};

// The sorted hand: columns left to right, each with one to four cards.
struct HandGrid
{
    int columnCount = 0;
    std::array<HandColumn, kHandGridColumns> columns{};

    // Appends a column of up to four cards; false (and nothing added) when the grid is full.
    bool AddColumn(std::span<const HandCard> cards);
    // The place of a card; false for a card the grid does not hold.
    bool Locate(uint32_t handle, int& column, int& row) const;
    int CardCount() const;
};

// The exchange sort the seat uses everywhere: each position, from the first, is compared with
// every later position in turn, and the two swap when the later key is strictly smaller. Equal
// keys need not keep their order; the layouts depend on this exact order, so it stays.
template <class T, class KeyFunction>
void ExchangeSortAscending(std::span<T> items, KeyFunction key)
{
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (key(items[j]) < key(items[i]))
                std::swap(items[i], items[j]);
}

// A hand I may not see: one card per column in child order, row 0. Cards past the grid's 20
// columns are left out with a log line.
HandGrid ArrangeUnsorted(std::span<const HandCard> hand);
// Sort mode 1: one column per kind (a single card with its 14-point partner shares one).
HandGrid SortByKind(std::span<const HandCard> hand);
// Sort mode 0: groups of one kind, each followed by the groups completing 14 points with it,
// then the 14-point pairs, then the single cards.
HandGrid SortByPairs(std::span<const HandCard> hand);
// The seat's resort: unsorted when the hand may not be seen, else by the sort mode (1 by kind,
// any other value by pairs).
HandGrid ResortHand(std::span<const HandCard> hand, int sortMode, bool canSeeHand);

// The kind groups both sorts start from, exposed for their tests.
struct KindGroup
{
    int count = 0;
    bool sameKind = false;
    std::array<HandCard, kCardsPerColumn> cards{};
};
std::array<KindGroup, kLongCardKinds> GroupByKind(std::span<const HandCard> hand);

// The revealed hand at the round's end: the first count ids (count cut to the list) in
// ascending order of kind on screen sides 0 and 2, of 20 - kind on sides 1 and 3.
std::vector<LongCardId> OrderLeftover(std::span<const LongCardId> ids, int count, int side);

// The ids a hand refresh gives: the hand cards, in child order, take the list's ids in order
// (as many as both have); a drawn card held apart takes the last id of the list. Ids that are no
// card become -1 with a log line.
struct LoadedHandIds
{
    std::vector<LongCardId> handIds;
    bool drawnGetsId = false;
    LongCardId drawnId = kNoCard;
};
LoadedHandIds AssignLoadedIds(int handCards, bool hasDrawnCard, std::span<const int32_t> ids);
