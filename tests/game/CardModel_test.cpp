// Kinds, points and kings of the long-card deck.
#include "game/CardModel.h"

#include <gtest/gtest.h>

namespace {

// Checks how a card id leads to its kind, its points and its king status, and which pairs add up
// to fourteen, using literal ids at the edges of the deck.
struct CardCase
{
    LongCardId id;
    int kind;
    int points;
};

TEST(CardModel, KindAndPointsOfEdgeIds)
{
    // The deck is four runs of 21 ids, so 21 and 42 are kind 0 again and 83 is 83 - 63 = kind 20.
    // Ids outside 0 to 83 give kind 0 with 0 points, so kind 0 alone does not prove a real card.
    const CardCase cases[] = {
        {0, 0, 2}, {1, 1, 3}, {2, 2, 4}, {3, 3, 4}, {5, 5, 5}, {8, 8, 6}, {11, 11, 7}, {14, 14, 8}, {16, 16, 9},
        {18, 18, 10}, {19, 19, 11}, {20, 20, 12}, {21, 0, 2}, {42, 0, 2}, {83, 20, 12}, {84, 0, 0}, {-1, 0, 0},
        {1000, 0, 0}, {-84, 0, 0},
    };
    for (const CardCase& c : cases) {
        EXPECT_EQ(CardKind(c.id), c.kind) << "id " << c.id;
        EXPECT_EQ(CardPoints(c.id), c.points) << "id " << c.id;
    }
}

TEST(CardModel, FourCopiesShareKindAndPoints)
{
    for (int kind = 0; kind < kLongCardKinds; ++kind)
        for (int copy = 1; copy < kCopiesPerKind; ++copy) {
            EXPECT_EQ(CardKind(kind + 21 * copy), kind);
            EXPECT_EQ(CardPoints(kind + 21 * copy), KindPoints(kind));
        }
}

TEST(CardModel, OnlyKindsOneAndNineteenAreKingsAndTheyMakeFourteen)
{
    for (int kind = 0; kind < kLongCardKinds; ++kind)
        EXPECT_EQ(IsKingKind(kind), kind == 1 || kind == 19) << kind;
    EXPECT_EQ(KindPoints(1) + KindPoints(19), kCombinedPoints);
    EXPECT_TRUE(IsKingCard(1 + 63));
    EXPECT_FALSE(IsKingCard(-1));
    // 85 would leave remainder 1 and look like a king if the range were not checked.
    EXPECT_FALSE(IsKingCard(84 + 1));
}

TEST(CardModel, PairsMakeFourteen)
{
    EXPECT_TRUE(CardsMakeFourteen(0, 20));
    EXPECT_TRUE(CardsMakeFourteen(9, 10 + 21));
    // 2 + 11 = 13 points.
    EXPECT_FALSE(CardsMakeFourteen(0, 19));
    EXPECT_FALSE(CardsMakeFourteen(-1, 20));
}

}  // namespace
