// Positions of the poker seat's cards on all four sides, from one seat made of round numbers.
#include "game/poker/PokerSeatLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Origin (400, 300), 8 grid columns, 10 cards in hand, 2 melds (the second of 4 cards), a
// 1024 x 768 screen.
SeatGeometry Seat(int32_t side)
{
    SeatGeometry seat;
    seat.side = side;
    seat.origin = {400, 300};
    seat.columnCount = 8;
    seat.handCount = 10;
    seat.meldCount = 2;
    // Meld 1 has four cards, which gives a row spacing of 16, so its row 2 lies 32 pixels towards
    // the middle: 300 - 32 = 268 on the bottom side.
    seat.meldSizes = {3, 4, 0, 0, 0, 0, 0, 0};
    seat.screenWidth = 1024;
    seat.screenHeight = 768;
    return seat;
}

// Expected positions for one side, all for the geometry that Seat builds. The indices noted beside
// the fields are the ones PositionsPerSide passes, so changing one there means working out that
// column again for all four sides.
struct SideCase
{
    int32_t side;
    EnginePoint hand;       // column 3, row 1
    EnginePoint drawn;
    EnginePoint table;      // SortMode 0
    // The bottom side puts this 126 pixels in from the origin (300 - 126 = 174), the other three
    // sides 103 (400 + 103 = 503 on the left).
    EnginePoint effect;     // an ordinary meld type
    // Asked for with meld type 8: the drawn card's spot moved 78 pixels towards the middle, such
    // as (577, 300) to (577, 222) on the bottom side.
    EnginePoint drawnEffect;
    EnginePoint deal;       // 5 dealt, no banker mark
    EnginePoint leftover;   // column 2
    EnginePoint discard2;
    EnginePoint discard6;
    EnginePoint meld;       // meld 1, row 2
    // On the left, top and right this lies 83 pixels further along than meld, for example 171 - 83
    // = 88 on the left; the bottom side gives the origin itself.
    EnginePoint meldAlt;    // meld 1, row 2
};

// On the left, top and right the hand steps 7 pixels a column and is centred by half of handCount
// times 7. Column 3 of ten cards on the left gives 300 + 21 - 35 = 286. The top and right run the
// other way: 400 - 21 + 35 = 414 and 300 - 21 + 35 = 314.
const SideCase kSides[] = {
    {kSideBottom, {389, 276}, {577, 300}, {400, 172}, {400, 174}, {577, 222}, {447, 300}, {471, 300},
     {388, 445}, {468, 445}, {236, 268}, {400, 300}},
    {kSideLeft, {400, 286}, {400, 422}, {528, 300}, {503, 300}, {478, 422}, {400, 311}, {400, 229},
     {335, 310}, {355, 290}, {432, 171}, {432, 88}},
    {kSideTop, {414, 300}, {278, 300}, {400, 428}, {400, 403}, {278, 378}, {389, 300}, {471, 300},
     {634, 257}, {554, 257}, {529, 332}, {612, 332}},
    {kSideRight, {400, 314}, {400, 178}, {272, 300}, {297, 300}, {322, 178}, {400, 289}, {400, 371},
     {687, 392}, {667, 412}, {368, 429}, {368, 512}},
};

}  // namespace

TEST(PokerSeatLayout, PositionsPerSide)
{
    for (const SideCase& c : kSides) {
        SCOPED_TRACE(c.side);
        const SeatGeometry seat = Seat(c.side);
        EXPECT_EQ(PokerHandCardPos(seat, 3, 1), c.hand);
        EXPECT_EQ(PokerDrawnCardPos(seat), c.drawn);
        EXPECT_EQ(PokerTableCardPos(seat), c.table);
        EXPECT_EQ(PokerEffectPos(seat, 1), c.effect);
        EXPECT_EQ(PokerEffectPos(seat, 8), c.drawnEffect);
        EXPECT_EQ(PokerDealCardPos(seat, 5), c.deal);
        EXPECT_EQ(PokerLeftoverCardPos(seat, 2), c.leftover);
        EXPECT_EQ(PokerDiscardCardPos(seat, 2), c.discard2);
        EXPECT_EQ(PokerDiscardCardPos(seat, 6), c.discard6);
        EXPECT_EQ(PokerMeldCardPos(seat, 1, 2), c.meld);
        EXPECT_EQ(PokerMeldCardPosAlt(seat, 1, 2), c.meldAlt);
    }
}

// The mark moves the bottom side's dealt card 11 pixels left, from 447 in kSides to 436.
TEST(PokerSeatLayout, BankerMarkShiftsMyDealtCards)
{
    SeatGeometry seat = Seat(kSideBottom);
    seat.bankerMarkShown = true;
    EXPECT_EQ(PokerDealCardPos(seat, 5), (EnginePoint{436, 300}));
}

// Cards step 20 pixels within a column, and index 5 starts a second column 20 pixels nearer the
// middle, back at the starting height. The left side fills downwards from 270 to 350, the right
// side upwards from 432 to 352.
TEST(PokerSeatLayout, SideDiscardsFormTwoColumnsOfFive)
{
    const SeatGeometry left = Seat(kSideLeft);
    EXPECT_EQ(PokerDiscardCardPos(left, 0), (EnginePoint{335, 270}));
    EXPECT_EQ(PokerDiscardCardPos(left, 4), (EnginePoint{335, 350}));
    EXPECT_EQ(PokerDiscardCardPos(left, 5), (EnginePoint{355, 270}));
    const SeatGeometry right = Seat(kSideRight);
    EXPECT_EQ(PokerDiscardCardPos(right, 0), (EnginePoint{687, 432}));
    EXPECT_EQ(PokerDiscardCardPos(right, 4), (EnginePoint{687, 352}));
    EXPECT_EQ(PokerDiscardCardPos(right, 5), (EnginePoint{667, 432}));
}

// Column 3 lies 71 pixels right of the hand's start, and a grid of 8 columns moves that start 82
// pixels left. That gives 400 + 71 = 471 without the shift, 400 - 82 = 318 for column 0 with it,
// and 400 - 82 + 71 = 389 for column 3 in kSides.
TEST(PokerSeatLayout, MyHandCentresOnItsColumns)
{
    SeatGeometry seat = Seat(kSideBottom);
    seat.columnCount = 0;  // an empty grid does not shift the hand
    EXPECT_EQ(PokerHandCardPos(seat, 3, 0), (EnginePoint{471, 300}));
    seat.columnCount = 8;
    EXPECT_EQ(PokerHandCardPos(seat, 0, 4), (EnginePoint{318, 300}));  // a fifth row stays on the origin
}

// With the count taken as 0 nothing is subtracted for centring, so column 3 of the hand lies at
// 300 + 3 * 7 = 321. The leftover card moves to 347, against 229 with ten cards in hand.
TEST(PokerSeatLayout, NegativeHandCountCountsAsEmpty)
{
    SeatGeometry seat = Seat(kSideLeft);
    seat.handCount = -3;
    EXPECT_EQ(PokerHandCardPos(seat, 3, 0), (EnginePoint{400, 321}));
    EXPECT_EQ(PokerLeftoverCardPos(seat, 2), (EnginePoint{400, 347}));
}

// The cards of a meld share a span of 48 pixels: 48 / (5 - 1) = 12, 48 / (4 - 1) = 16 and 48 / (3
// - 1) = 24.
TEST(PokerSeatLayout, MeldRowSpacingIgnoresMeldsItDoesNotKeep)
{
    SeatGeometry seat = Seat(kSideBottom);
    seat.meldSizes = {5, 4, 3, 2, 9, 9, 9, 9};
    EXPECT_EQ(PokerMeldRowSpacing(seat, 0), 12);
    EXPECT_EQ(PokerMeldRowSpacing(seat, 1), 16);
    EXPECT_EQ(PokerMeldRowSpacing(seat, 2), 24);
    // Indices 4 and 7 lie inside meldSizes, but the 9 stored there must not be used, or the
    // spacing would come out as 48 / 8 = 6. They fall back to 24 just as -1 and 1000 do.
    for (int32_t meld : {-1, 4, 7, 1000})
        EXPECT_EQ(PokerMeldRowSpacing(seat, meld), 24) << meld;
}

// Side 7 is none of the four, and the position functions called here then return the origin
// unchanged.
TEST(PokerSeatLayout, UnknownSideStaysOnTheOrigin)
{
    const SeatGeometry seat = Seat(7);
    EXPECT_EQ(PokerHandCardPos(seat, 3, 1), seat.origin);
    EXPECT_EQ(PokerTableCardPos(seat), seat.origin);
    EXPECT_EQ(PokerDiscardCardPos(seat, 3), seat.origin);
    EXPECT_EQ(PokerMeldCardPos(seat, 1, 1), seat.origin);
}

TEST(PokerSeatLayout, OriginAndPlateAnglesPerSide)
{
    struct Case
    {
        int32_t side;
        EnginePoint origin;
        double cardAngle;
        double plateAngle;
    };
    // For a size of 40 the origin lies 68 pixels from the plate point towards the middle: 600 - 68
    // = 532 at the bottom, 500 + 68 = 568 on the left. Side 9 gets no offset and no turn.
    const Case cases[] = {
        {kSideBottom, {500, 532}, 0.0, 0.0},
        {kSideLeft, {568, 600}, 270.0, 270.0},
        {kSideTop, {500, 668}, 180.0, 0.0},  // the top plate reads upright
        {kSideRight, {432, 600}, 90.0, 90.0},
        {9, {500, 600}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PokerSeatOriginFromPlate(c.side, {500, 600}, 40), c.origin) << c.side;
        EXPECT_EQ(PokerPlateAngleForSide(c.side), c.cardAngle) << c.side;
        EXPECT_EQ(PokerPlateEntityAngle(c.side), c.plateAngle) << c.side;
    }
}

TEST(PokerSeatLayout, HostileCountsAndIndicesDoNotOverflow)
{
    // Counts and indices from a hostile record are taken as the farthest a table could reach
    // (100000 either way): every position equals the one at that reach, which it would not if the
    // arithmetic had wrapped around.
    constexpr int32_t kReach = 100000;
    // Gathers positions that depend on a count or an index. Effect type 8 is among them because it
    // follows the drawn card.
    const auto positions = [](const SeatGeometry& seat, int32_t index) {
        return std::vector<EnginePoint>{PokerHandCardPos(seat, index, index), PokerDrawnCardPos(seat),
                                        PokerEffectPos(seat, 8),           PokerDealCardPos(seat, index),
                                        PokerLeftoverCardPos(seat, index), PokerDiscardCardPos(seat, index),
                                        PokerMeldCardPos(seat, index, index), PokerMeldCardPosAlt(seat, index, index)};
    };
    for (int32_t side : {kSideBottom, kSideLeft, kSideTop, kSideRight}) {
        for (int32_t bad : {INT32_MAX, INT32_MIN}) {
            SCOPED_TRACE(testing::Message() << "side " << side << " value " << bad);
            const int32_t reach = bad > 0 ? kReach : -kReach;
            SeatGeometry hostile = Seat(side);
            hostile.handCount = hostile.columnCount = hostile.meldCount = bad;
            SeatGeometry farthest = Seat(side);
            farthest.handCount = farthest.columnCount = farthest.meldCount = reach;
            const std::vector<EnginePoint> got = positions(hostile, bad);
            EXPECT_EQ(got, positions(farthest, reach));
            for (const EnginePoint& point : got) {
                // Equality alone would pass if both runs had wrapped alike, so the size is bounded
                // too. The values are widened first because the absolute value of INT32_MIN does
                // not fit in 32 bits.
                EXPECT_LT(std::abs(int64_t(point.x)), int64_t(kPokerCardPitch) * kReach * 2);
                EXPECT_LT(std::abs(int64_t(point.y)), int64_t(kPokerCardPitch) * kReach * 2);
            }
        }
    }
}
