// Kinds and points of the long-card deck.
#include "game/CardModel.h"

#include <array>
#include <cstddef>

namespace {

// Indexed by kind, one entry for each of the 21; kinds may share a value, so points do not
// identify a kind.
constexpr std::array<int, kLongCardKinds> kKindPoints = {2, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 10, 10, 11, 12};

}  // namespace

// Copies lie 21 apart: id 45 gives 45 % 21 = 3. The 0 for a bad id is also a real kind, so test
// the id first where that matters.
int CardKind(LongCardId id) { return IsLongCardId(id) ? id % kLongCardKinds : 0; }

int KindPoints(int kind) { return kind >= 0 && kind < kLongCardKinds ? kKindPoints[size_t(kind)] : 0; }

// The id is tested here as well, because a missing card would otherwise count as kind 0 and be
// worth 2 points.
int CardPoints(LongCardId id) { return IsLongCardId(id) ? KindPoints(CardKind(id)) : 0; }

bool IsKingCard(LongCardId id) { return IsLongCardId(id) && IsKingKind(CardKind(id)); }

bool CardsMakeFourteen(LongCardId first, LongCardId second)
{
    // A missing card adds 0 and the highest card is 12, so a pair with a missing card cannot reach
    // 14.
    return CardPoints(first) + CardPoints(second) == kCombinedPoints;
}
