// Seat placement per screen side: origins, hand, drawn, table, clock, effect, marker, deal,
// leftover, discard and meld positions.
#include "game/SeatLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A seat with five columns, ten cards and two melds. Origin and plate centre are set apart on
// purpose of the arithmetic: a formula that starts from the wrong one gives a visibly different
// point. The origin is also the centre of the 800 by 600 screen, so these cases cannot tell those
// two apart.
SeatGeometry Seat(int32_t side)
{
    SeatGeometry seat;
    seat.side = side;
    seat.origin = {400, 300};
    seat.plateCentre = {500, 600};
    seat.plateHeight = 24;
    seat.columnCount = 5;
    seat.handCount = 10;
    seat.meldCount = 2;
    seat.screenWidth = 800;
    seat.screenHeight = 600;
    return seat;
}

struct SideCase
{
    int32_t side;
    EnginePoint expected;
};

// The seat's origin moves 75 pixels from the plate towards the middle: up for the bottom seat,
// right for the left one, down for the top and left for the right. An unknown side stays on the
// plate.
TEST(SeatLayout, SeatOriginSitsBesideThePlateTowardsTheTable)
{
    // (24 + 126) / 2 = 75
    const SideCase cases[] = {{3, {500, 525}}, {0, {575, 600}}, {1, {500, 675}}, {2, {425, 600}}, {7, {500, 600}}};
    for (const auto& c : cases)
        EXPECT_EQ(SeatOriginFromPlate(c.side, {500, 600}, 24), c.expected) << c.side;
}

// My hand is centred by its columns, the other hands by their card count, with divisions that drop
// the fraction. Side 1 is given row 2 and stays on its line, since rows step up in my hand alone
// among the cases here.
TEST(SeatLayout, HandCardsFollowTheSideRules)
{
    struct Case
    {
        int32_t side, column, row;
        EnginePoint expected;
    };
    const Case cases[] = {
        {3, 0, 0, {400 - 80, 300}},      // 32 * 5 / 2 = 80
        {3, 2, 3, {400 + 64 - 80, 228}}, // rows step up 24
        {3, 1, 4, {400 + 32 - 80, 300}}, // a row past the grid stays on the base line
        {0, 3, 0, {400, 300 + 9 - 16}},  // 96 / 10 = 9, 320 / 20 = 16
        {1, 3, 2, {400 + 16 - 9, 300}},
        {2, 3, 0, {400, 300 + 16 - 9}},
        {9, 3, 0, {400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HandCardPos(Seat(c.side), c.column, c.row), c.expected) << c.side << ' ' << c.column;
}

// A count of -50 must act as 0. Used as it is, (32 * -50) / 2 = -800 would put the leftover card
// at y 1100 instead of 300.
TEST(SeatLayout, NegativeHandCountCountsAsEmpty)
{
    SeatGeometry seat = Seat(kSideLeft);
    seat.handCount = -50;
    EXPECT_EQ(HandCardPos(seat, 0, 0), (EnginePoint{400, 300}));
    EXPECT_EQ(LeftoverCardPos(seat, 0), (EnginePoint{400, 300}));
}

// The gap past the last card is 42. In my hand it counts from the last column: 400 + 128 - 80 + 42
// = 490. The left seat counts on downwards from its last card, to 354, while the top and right
// seats run the other way.
TEST(SeatLayout, DrawnCardSitsPastTheLastCard)
{
    const SideCase cases[] = {
        {3, {400 + 128 - 80 + 42, 300}},   // last column 4
        {0, {400, 300 + 28 - 16 + 42}},    // last card 9: 288 / 10 = 28
        {1, {400 + 16 - 28 - 42, 300}},
        {2, {400, 300 + 16 - 28 - 42}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawnCardPos(Seat(c.side)), c.expected) << c.side;
}

TEST(SeatLayout, MyTableCardRisesHigherWhenSortedByKind)
{
    SeatGeometry seat = Seat(kSideBottom);
    seat.sortMode = 1;
    EXPECT_EQ(TableCardPos(seat), (EnginePoint{400, 300 - 166}));
    seat.sortMode = 0;
    EXPECT_EQ(TableCardPos(seat), (EnginePoint{400, 300 - 143}));
    const SideCase cases[] = {{0, {543, 300}}, {1, {400, 443}}, {2, {257, 300}}, {5, {400, 300}}};
    for (const auto& c : cases)
        EXPECT_EQ(TableCardPos(Seat(c.side)), c.expected) << c.side;
}

// Clock and effect are placed around the middle, the marker 125 from the plate centre. For an
// unknown side the marker goes to (0, 0) and not to the plate.
TEST(SeatLayout, ClockMarkerAndEffectPositions)
{
    const SideCase clocks[] = {{3, {650, 300}}, {0, {400, 400}}, {1, {300, 300}}, {2, {400, 200}}};
    for (const auto& c : clocks)
        EXPECT_EQ(ClockPos(Seat(c.side)), c.expected) << c.side;
    const SideCase markers[] = {{3, {375, 600}}, {0, {500, 475}}, {1, {375, 600}}, {2, {500, 725}}, {-1, {0, 0}}};
    for (const auto& c : markers)
        EXPECT_EQ(MarkerPos(Seat(c.side)), c.expected) << c.side;
    const SideCase effects[] = {{3, {400, 174}}, {0, {518, 300}}, {1, {400, 418}}, {2, {282, 300}}};
    for (const auto& c : effects)
        EXPECT_EQ(EffectPos(Seat(c.side), 2), c.expected) << c.side;
    // Effect 8 is tied to the drawn card instead of the seat's origin, 93 pixels towards the
    // middle of the table.
    const SeatGeometry me = Seat(kSideBottom);
    EXPECT_EQ(EffectPos(me, 8), (EnginePoint{DrawnCardPos(me).x, DrawnCardPos(me).y - 93}));
    const SeatGeometry left = Seat(kSideLeft);
    EXPECT_EQ(EffectPos(left, 8), (EnginePoint{DrawnCardPos(left).x + 93, DrawnCardPos(left).y}));
}

// The fourth card starts at 96 - 160 from the origin, x 336. With the banker mark shown the row
// moves 16 to the left, to x 320.
TEST(SeatLayout, DealPositionsMakeRoomForMyBankerMark)
{
    SeatGeometry seat = Seat(kSideBottom);
    EXPECT_EQ(DealCardPos(seat, 3), (EnginePoint{400 + 96 - 160, 300}));
    seat.bankerMarkShown = true;
    EXPECT_EQ(DealCardPos(seat, 3), (EnginePoint{400 + 96 - 176, 300}));
    const SideCase cases[] = {{0, {400, 300 + 9 - 16}}, {1, {400 + 16 - 9, 300}}, {2, {400, 300 + 16 - 9}}};
    for (const auto& c : cases)
        EXPECT_EQ(DealCardPos(Seat(c.side), 3), c.expected) << c.side;
}

// Index 2 is 64 pixels in from the end of the row. My leftover cards run from right to left, so it
// lies at 400 + 160 - 64 = 496; the left seat's run downwards, to 300 + 64 - 160 = 204.
TEST(SeatLayout, LeftoverCardsCentreOnTheOrigin)
{
    // (32 * 10) / 2 = 160
    const SideCase cases[] = {{3, {400 + 160 - 64, 300}}, {0, {400, 300 + 64 - 160}},
                              {1, {400 + 160 - 64, 300}}, {2, {400, 300 + 160 - 64}}};
    for (const auto& c : cases)
        EXPECT_EQ(LeftoverCardPos(Seat(c.side), 2), c.expected) << c.side;
}

// Index 7 has a quotient and a remainder that differ and are not 0, so mixing them up would show.
// Opposite sides are not exact mirrors: 149 stands against 147 and 112 against 114.
TEST(SeatLayout, DiscardsFollowTheScreenCentre)
{
    // W = 400, V = 200 + 126 = 326; index 7: div 5 = 1, mod 5 = 2
    const SideCase cases[] = {{3, {400 + 168 - 149, 326 + 112}}, {0, {400 + 32 - 196, 326 + 48 - 67}},
                              {1, {400 - 168 + 147, 326 - 114}}, {2, {400 - 32 + 194, 326 - 48 + 65}}};
    for (const auto& c : cases)
        EXPECT_EQ(DiscardCardPos(Seat(c.side), 7), c.expected) << c.side;
}

// Four cards at 16 reach as high as three at 24: 3 * 16 = 2 * 24 = 48. A meld number outside the
// list gets the usual 24.
TEST(SeatLayout, MeldOfFourCardsIsSpacedSixteenPixels)
{
    SeatGeometry seat = Seat(kSideBottom);
    seat.meldSizes = {3, 4};
    EXPECT_EQ(MeldRowSpacing(seat, 0), 24);
    EXPECT_EQ(MeldRowSpacing(seat, 1), 16);
    EXPECT_EQ(MeldRowSpacing(seat, 99), 24);
    EXPECT_EQ(MeldRowSpacing(seat, -1), 24);
    // G = (320, 300); meld 1 of 2: 32 * (1 - 2 - 1) = -64
    EXPECT_EQ(MeldCardPos(seat, 1, 2), (EnginePoint{320 - 64, 300 - 32}));
    EXPECT_EQ(MeldCardPos(seat, 0, 1), (EnginePoint{320 - 96, 300 - 24}));
}

// The alternative place starts from the full half width of 160 where the normal one uses the
// packed hand. For the left seat, y is 188 normally and 300 - 160 - 64 - 32 = 44 in the
// alternative. My own seat has no alternative row and gets its origin.
TEST(SeatLayout, MeldPositionsOfTheOtherSides)
{
    struct Case
    {
        int32_t side;
        EnginePoint normal, alternative;
    };
    // meld 0, row 1, M = 2, s = 24, n = 10; G: left (400, 284), top (416, 300), right (400, 316)
    const Case cases[] = {
        {0, {424, 284 - 96}, {424, 300 - 160 - 64 + 0 - 32}},
        {1, {416 + 96, 324}, {400 + 160 + 96, 324}},
        {2, {376, 316 + 96}, {376, 300 + 160 + 64 - 0 + 32}},
        {3, {320 - 96, 276}, {400, 300}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeldCardPos(Seat(c.side), 0, 1), c.normal) << c.side;
        EXPECT_EQ(MeldCardPosAlt(Seat(c.side), 0, 1), c.alternative) << c.side;
    }
}

TEST(SeatLayout, PlateAnglesPerSide)
{
    EXPECT_EQ(PlateAngleForSide(0), 270.0);
    EXPECT_EQ(PlateAngleForSide(1), 0.0);
    EXPECT_EQ(PlateAngleForSide(2), 90.0);
    EXPECT_EQ(PlateAngleForSide(3), 0.0);
    EXPECT_EQ(PlateAngleForSide(-4), 0.0);
}

// Offline and auto-play lie beyond the marker, piao and bao on the other side of the plate. The
// left and right seats differ in small steps: offline is 80 past the marker on the left but 85 on
// the right, and the 5 pixel sideways shift falls on different marks.
TEST(SeatLayout, MarksBesideAndAlongThePlate)
{
    // marker positions: bottom (375, 600), left (500, 475), top (375, 600), right (500, 725)
    struct Case
    {
        int32_t side;
        EnginePoint offline, autoPlay, piao, bao;
    };
    const Case cases[] = {
        {3, {295, 600}, {335, 600}, {625, 600}, {665, 600}},
        {0, {505, 395}, {500, 435}, {500, 725}, {500, 765}},
        {1, {295, 600}, {335, 600}, {625, 600}, {665, 600}},
        {2, {500, 810}, {495, 765}, {500, 475}, {500, 435}},
        {4, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        const SeatGeometry seat = Seat(c.side);
        EXPECT_EQ(SeatMarkPos(seat, SeatMark::kOffline), c.offline) << c.side;
        EXPECT_EQ(SeatMarkPos(seat, SeatMark::kAutoPlay), c.autoPlay) << c.side;
        EXPECT_EQ(SeatMarkPos(seat, SeatMark::kPiao), c.piao) << c.side;
        EXPECT_EQ(SeatMarkPos(seat, SeatMark::kBao), c.bao) << c.side;
    }
}

// My sign is measured from the bottom of the screen, 600 - 160 = 440; the top seat's is at its
// origin.
TEST(SeatLayout, MyReadySignSitsAboveTheScreenBottom)
{
    EXPECT_EQ(ReadySignPos(Seat(kSideBottom)), (EnginePoint{400, 440}));
    EXPECT_EQ(ReadySignPos(Seat(kSideTop)), (EnginePoint{400, 300}));
}

TEST(SeatLayout, HostileCountsAndIndicesStayWithinTheTablesReach)
{
    // Values a broken server record could carry: the arithmetic must not overflow (the sanitizer
    // build checks), and every such value lands where the largest reasonable one does.
    constexpr int32_t kHuge = std::numeric_limits<int32_t>::max();
    // Has to match the bound the layout code applies: with a smaller value here the two seats
    // would be cut to different numbers. At this bound 32 * 100000 fits easily in 32 bits, while
    // 32 * kHuge would not.
    constexpr int32_t kReach = 100000;
    for (int32_t side : {kSideBottom, kSideLeft, kSideTop, kSideRight}) {
        SeatGeometry hostile = Seat(side);
        hostile.handCount = kHuge;
        hostile.columnCount = kHuge;
        hostile.meldCount = -kHuge;
        SeatGeometry bounded = Seat(side);
        bounded.handCount = kReach;
        bounded.columnCount = kReach;
        bounded.meldCount = -kReach;
        EXPECT_EQ(HandCardPos(hostile, kHuge, -kHuge), HandCardPos(bounded, kReach, -kReach)) << side;
        EXPECT_EQ(DrawnCardPos(hostile), DrawnCardPos(bounded)) << side;
        EXPECT_EQ(DealCardPos(hostile, kHuge), DealCardPos(bounded, kReach)) << side;
        EXPECT_EQ(LeftoverCardPos(hostile, -kHuge), LeftoverCardPos(bounded, -kReach)) << side;
        EXPECT_EQ(DiscardCardPos(hostile, kHuge), DiscardCardPos(bounded, kReach)) << side;
        EXPECT_EQ(MeldCardPos(hostile, kHuge, kHuge), MeldCardPos(bounded, kReach, kReach)) << side;
        EXPECT_EQ(MeldCardPosAlt(hostile, -kHuge, kHuge), MeldCardPosAlt(bounded, -kReach, kReach)) << side;
    }
}

}  // namespace
