// Steal options, chi partners, bao candidates and the places of exposed kings.
#include "game/ClaimOptions.h"

#include "game/GameLog.h"

#include <algorithm>

// Appends to the options already counted: count is both the index of the next free entry and the
// running total, and a negative one is reset to 0. The scan stops once the span is full, so later
// columns are dropped.
int FindStealOptions(const HandGrid& grid, std::span<StealOption> options, int& count, KingTest isKing)
{
    if (count < 0)
        count = 0;
    for (int c = 0; c < grid.columnCount && c < kHandGridColumns; ++c) {
        if (size_t(count) >= options.size())
            break;
        const HandColumn& column = grid.columns[size_t(c)];
        if (column.count <= 0)
            continue;
        int32_t type = 0;
        // The king test looks at the first card only and comes before the size tests, so three
        // kings in a column are typed as kings, not as a triplet, and even a single king
        // qualifies. Other columns need exactly three or four cards.
        if (isKing(column.cards[0].id))
            type = StealType::kKings;
        else if (column.count == 3)
            type = StealType::kTriplet;
        else if (column.count == 4)
            type = StealType::kFour;
        else
            continue;
        StealOption& option = options[size_t(count)];
        option = StealOption();
        option.type = type;
        option.count = std::min(column.count, kCardsPerColumn);
        // Kings start out selected; triplets and fours start unselected, and SelectedStealSets
        // skips them until that changes.
        option.selected = type == StealType::kKings ? 1 : 0;
        for (int r = 0; r < option.count; ++r)
            option.cards[size_t(r)] = column.cards[size_t(r)];
        ++count;
    }
    return count;
}

std::vector<StealSet> SelectedStealSets(std::span<const StealOption> options, size_t maxSets)
{
    std::vector<StealSet> sets;
    for (const StealOption& option : options) {
        if (!option.selected || option.count <= 0)
            continue;
        // Checked only when another selected option turns up, so exactly maxSets selections pass
        // without a log entry.
        if (sets.size() >= maxSets) {
            GameLog("steal choice: more than %zu sets selected, the rest not sent", maxSets);
            break;
        }
        StealSet set;
        int count = std::min(option.count, int32_t(kCardsPerColumn));
        set.type = option.type;
        // A four played as a triplet goes out under the triplet type without its last card: a
        // count of 4 becomes 3, and the first three ids are sent.
        if (option.type == StealType::kFourAsTriplet) {
            set.type = StealType::kTriplet;
            count = std::max(0, count - 1);
        }
        set.count = count;
        for (int i = 0; i < count; ++i)
            set.ids[size_t(i)] = option.cards[size_t(i)].id;
        sets.push_back(set);
    }
    return sets;
}

namespace {

bool IsChiPartner(LongCardId handCard, LongCardId tableCard, PointsOf pointsOf, KingTest isKing)
{
    return !isKing(handCard) && !isKing(tableCard) && pointsOf(handCard) + pointsOf(tableCard) == kCombinedPoints;
}

}  // namespace

// Returns the index of the first card in hand that pairs with the table card, or -1. Kings never
// pair, on either side.
int FindChiPartner(std::span<const HandCard> hand, LongCardId tableCard, PointsOf pointsOf, KingTest isKing)
{
    for (size_t i = 0; i < hand.size(); ++i)
        if (IsChiPartner(hand[i].id, tableCard, pointsOf, isKing))
            return int(i);
    return -1;
}

// Applies the same test as FindChiPartner to the whole hand; marks[i] belongs to hand[i].
std::vector<bool> ChiPartnerMarks(std::span<const HandCard> hand, LongCardId tableCard, PointsOf pointsOf,
                                  KingTest isKing)
{
    std::vector<bool> marks(hand.size());
    for (size_t i = 0; i < hand.size(); ++i)
        marks[i] = IsChiPartner(hand[i].id, tableCard, pointsOf, isKing);
    return marks;
}

// The list holds kinds, not card ids, so the id is converted before the search.
bool IsBaoKind(LongCardId id, std::span<const int> baoKinds)
{
    int kind = CardKind(id);
    return std::find(baoKinds.begin(), baoKinds.end(), kind) != baoKinds.end();
}

std::vector<bool> BaoMarks(std::span<const HandCard> hand, std::span<const int> baoKinds)
{
    std::vector<bool> marks(hand.size());
    for (size_t i = 0; i < hand.size(); ++i)
        marks[i] = IsBaoKind(hand[i].id, baoKinds);
    return marks;
}

// Works out where a newly exposed card goes, from the cards already exposed. Kings gather in one
// meld per group, while another card joins as the fourth of its group. When nothing suitable is
// exposed, the card starts a meld of size 1.
ExposedPlacement PlaceExposedCard(std::span<const ExposedCard> exposed, LongCardId card, KingTest isKing,
                                  GroupOf groupOf)
{
    ExposedPlacement placement;
    const int group = groupOf(card);
    if (isKing(card)) {
        int found = 0;
        int lastMeld = -1;
        for (const ExposedCard& other : exposed)
            if (isKing(other.id) && groupOf(other.id) == group) {
                ++found;
                lastMeld = other.meld;
            }
        if (found > 3) {
            GameLogText("Error : Over 4 kings!");
            placement.overflow = true;
            found = 3;
        }
        if (found == 0 || lastMeld < 0) {
            placement.startsNewMeld = true;
            placement.meldSize = 1;
            return placement;
        }
        // Rows count from 0, so the number of kings found is the next free row. Two kings in meld
        // 5 put the new one at meld 5, row 2, size 3; four are capped to 3, giving row 3 and size
        // 4 with overflow set.
        placement.meld = lastMeld;
        placement.row = found;
        // The size follows the row so that a surplus king cannot stretch the group past four.
        placement.meldSize = found + 1;
        return placement;
    }
    // The first card of the same group with a valid meld decides. Its meld is taken to be a
    // triplet without counting, hence the fixed row 3 and size 4.
    for (const ExposedCard& other : exposed)
        if (groupOf(other.id) == group && other.meld >= 0) {
            placement.meld = other.meld;
            placement.row = 3;
            placement.meldSize = 4;
            return placement;
        }
    GameLog("exposed card %d: no exposed triplet of its kind, shown as a meld of its own", card);
    placement.startsNewMeld = true;
    placement.meldSize = 1;
    return placement;
}
