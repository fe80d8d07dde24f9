// The poker deck's card model: suits and ranks of every id range, the kings, and the ranks that
// combine to 14.
#include "game/poker/PokerCardModel.h"

#include <gtest/gtest.h>

namespace {

struct CardCase
{
    PokerCardId id;
    int suit;
    int rank;
};

const CardCase kCards[] = {
    {0, 0, 1},  {12, 0, 13}, {13, 1, 1},  {25, 1, 13}, {26, 2, 1}, {38, 2, 13},  {39, 3, 1},
    {51, 3, 13}, {52, 4, 14}, {55, 4, 14}, {56, 0, 0},  {-1, 0, 0}, {1000, 0, 0}, {-56, 0, 0},
};

TEST(PokerCardModel, SuitAndRankOfEveryIdRange)
{
    for (const CardCase& c : kCards) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CardSuit(c.id), c.suit);
        EXPECT_EQ(CardRank(c.id), c.rank);
    }
}

TEST(PokerCardModel, OnlyTheFourLastIdsAreKings)
{
    int kings = 0;
    for (PokerCardId id = -2; id < 60; ++id)
        kings += IsPokerKing(id) ? 1 : 0;
    EXPECT_EQ(kings, 4);
    EXPECT_TRUE(IsPokerKing(52));
    EXPECT_TRUE(IsPokerKing(55));
    EXPECT_FALSE(IsPokerKing(51));
    EXPECT_FALSE(IsPokerKing(56));
}

TEST(PokerCardModel, RanksSummingToFourteenCombineAndKingsNever)
{
    EXPECT_TRUE(RanksMakeFourteen(2, 10));   // 3 and 11
    EXPECT_TRUE(RanksMakeFourteen(6, 45));   // two 7s of different suits
    EXPECT_TRUE(RanksMakeFourteen(0, 25));   // 1 and 13
    EXPECT_FALSE(RanksMakeFourteen(3, 10));  // 4 and 11
    for (PokerCardId id = 0; id < kPokerCardCount; ++id)
        EXPECT_FALSE(RanksMakeFourteen(52, id)) << id;
    // No card has rank 0, so a missing card never completes a 14 with anything.
    EXPECT_FALSE(RanksMakeFourteen(-1, 12));
}

TEST(PokerCardModel, SuitWeightsOrderSuitZeroFirstAndKingsLast)
{
    EXPECT_EQ(SuitWeight(0), 500);
    EXPECT_EQ(SuitWeight(1), 400);
    EXPECT_EQ(SuitWeight(2), 300);
    EXPECT_EQ(SuitWeight(3), 200);
    EXPECT_EQ(SuitWeight(4), 0);
}

}  // namespace
