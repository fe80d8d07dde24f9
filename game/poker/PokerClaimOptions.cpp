// Steal options, chi partners and exposed-card places of the poker deck.
#include "game/poker/PokerClaimOptions.h"

#include "game/GameLog.h"

#include <algorithm>

// Finds which sets in a poker hand can be offered for a steal, and adapts the shared chi and
// exposed-card rules to this deck by handing them its own rank and king tests. Steal options come
// from the hand grid: one sort mode is searched here for runs of equal rank, the others go to the
// shared search. The run search relies on CountRankInHand to tell triplets from fours, and an id
// without a rank counts as 0 there, so such cards never form a set.
int CountRankInHand(std::span<const HandCard> hand, PokerCardId id)
{
    int rank = CardRank(id);
    if (rank == 0)
        return 0;
    return int(std::count_if(hand.begin(), hand.end(), [rank](const HandCard& card) { return CardRank(card.id) == rank; }));
}

namespace {

// SortMode 0: the runs of one rank in the ascending single-card grid.
int FindRunOptions(const HandGrid& grid, std::span<const HandCard> hand, std::span<StealOption> options, int& count)
{
    // Filling starts at the slot after the options already counted. Slots from there on must
    // arrive with a count of 0, since cards are appended and nothing is reset.
    int current = count;  // the option being filled
    bool taken = false;
    PokerCardId last = kNoCard;
    for (int c = 0; c < grid.columnCount && c < kHandGridColumns; ++c) {
        const HandColumn& column = grid.columns[size_t(c)];
        if (column.count <= 0)
            continue;
        const HandCard& card = column.cards[0];
        int32_t type = 0;
        bool startsNext = false;
        // Kings are tested first and need no minimum number, so even a single king makes an
        // option, and all kings share one.
        if (IsPokerKing(card.id)) {
            type = StealType::kKings;
            startsNext = taken && !IsPokerKing(last);
        } else if (IsPokerCardId(card.id) && CountRankInHand(hand, card.id) >= 3) {
            type = CountRankInHand(hand, card.id) == 3 ? StealType::kTriplet : StealType::kFour;
            // The last card is looked at only once something was taken. With ranks 5 5 5 7 9 9 9
            // and a count of 0, the fives fill option 0, the 7 is passed over, the first 9 opens
            // option 1, and the count becomes 2.
            startsNext = taken && CardRank(last) != CardRank(card.id);
        } else {
            continue;
        }
        // A new option opens only after another set was taken, so that none is left empty.
        int index = startsNext ? current + 1 : current;
        // The check comes before the current option moves on, so when the slots run out the count
        // still ends at the last option filled.
        if (size_t(index) >= options.size()) {
            GameLog("steal options: more sets than the %zu slots, the rest not offered", options.size());
            break;
        }
        current = index;
        StealOption& option = options[size_t(current)];
        if (option.count >= kCardsPerColumn) {
            GameLog("steal options: card %d past four cards of a set left out", card.id);
            continue;
        }
        option.cards[size_t(option.count++)] = card;
        option.type = type;
        if (type == StealType::kKings)
            option.selected = 1;
        taken = true;
        last = card.id;
    }
    // When nothing was taken the count stays as it came in, so earlier options are kept and no
    // empty one is reported.
    if (taken)
        count = current + 1;
    return count;
}

}  // namespace

int FindPokerStealOptions(const HandGrid& grid, std::span<const HandCard> hand, int sortMode,
                          std::span<StealOption> options, int& count)
{
    // The count serves as the index of the first slot to fill, so a negative one is raised to 0
    // before either search.
    if (count < 0)
        count = 0;
    if (sortMode != kSortByPairs)
        return FindStealOptions(grid, options, count, &IsPokerKingCard);
    return FindRunOptions(grid, hand, options, count);
}

int FindPokerChiPartner(std::span<const HandCard> hand, PokerCardId tableCard)
{
    return FindChiPartner(hand, tableCard, &PokerCardRank, &IsPokerKingCard);
}

std::vector<bool> PokerChiPartnerMarks(std::span<const HandCard> hand, PokerCardId tableCard)
{
    return ChiPartnerMarks(hand, tableCard, &PokerCardRank, &IsPokerKingCard);
}

ExposedPlacement PlacePokerExposedCard(std::span<const ExposedCard> exposed, PokerCardId card)
{
    return PlaceExposedCard(exposed, card, &IsPokerKingCard, &PokerCardRank);
}
