// Placement arithmetic of a seat. Divisions truncate toward zero as the layouts were drawn for.
#include "game/SeatLayout.h"

#include <algorithm>
#include <cstddef>

namespace {

// Turns a seat's side, origin and counts into the centres of its cards, clock, effects and marks.
// Nearly every function switches on the side, with y growing downward, so "toward the table" means
// up for the bottom seat, right for the left one, down for the top and left for the right. The
// functions build on each other: the drawn card and the melds start from the hand row, the effect
// from the drawn card, the offline and auto-play marks from the marker. No state is kept, so calls
// need no order.
constexpr int32_t kPitch = 32;  // one hand column

// Counts and indices can come from a server record; keeping them within a table's reach keeps the
// arithmetic from overflowing without moving any card a real table holds.
constexpr int32_t kReach = 100000;
// At the limit a pitch product is 32 * 100000 = 3,200,000, well inside int32_t. Negative values
// keep their sign, which DrawnCardPos needs: with no columns it asks for column -1.
int32_t Bounded(int32_t value) { return std::clamp(value, -kReach, kReach); }

// A negative hand count is taken as an empty hand, while the column and meld counts are only
// bounded.
int32_t HandCount(const SeatGeometry& seat) { return seat.handCount < 0 ? 0 : Bounded(seat.handCount); }

EnginePoint Offset(EnginePoint point, int32_t dx, int32_t dy) { return {point.x + dx, point.y + dy}; }

}  // namespace

double PlateAngleForSide(int32_t side)
{
    switch (side) {
    case kSideLeft: return 270.0;
    case kSideRight: return 90.0;
    default: return 0.0;
    }
}

EnginePoint SeatOriginFromPlate(int32_t side, EnginePoint plate, int32_t plateHeight)
{
    // The plate's height serves for the sideways moves too, because left and right plates stand
    // turned by a quarter. A height of 74 gives 100, and so does 75, since the half is cut off.
    const int32_t half = (plateHeight + 126) / 2;
    switch (side) {
    case kSideBottom: return Offset(plate, 0, -half);
    case kSideLeft: return Offset(plate, half, 0);
    case kSideTop: return Offset(plate, 0, half);
    case kSideRight: return Offset(plate, -half, 0);
    default: return plate;
    }
}

EnginePoint HandCardPos(const SeatGeometry& seat, int32_t column, int32_t row)
{
    column = Bounded(column);
    row = Bounded(row);
    const EnginePoint o = seat.origin;
    const int32_t n = HandCount(seat);
    switch (seat.side) {
    case kSideBottom: {
        // Rows 0 to 3 climb 24 each, so row 3 lies 72 above the origin; a row outside that range
        // falls back to the base line.
        const int32_t y = (row >= 0 && row < 4) ? o.y - 24 * row : o.y;
        // My hand is centred by its grid columns, not its card count: with 10 columns, column 0
        // sits at -160 and column 9 at +128.
        return {o.x + kPitch * column - (kPitch * Bounded(seat.columnCount)) / 2, y};
    }
    // Other seats' cards overlap at a tenth of the pitch, and the row is ignored. Multiplying
    // before dividing keeps the fraction: column 7 gives 224 / 10 = 22, where 7 * (32 / 10) would
    // give 21.
    case kSideLeft: return {o.x, o.y + (kPitch * column) / 10 - (kPitch * n) / 20};
    case kSideTop: return {o.x + (kPitch * n) / 20 - (kPitch * column) / 10, o.y};
    case kSideRight: return {o.x, o.y + (kPitch * n) / 20 - (kPitch * column) / 10};
    default: return o;
    }
}

EnginePoint DrawnCardPos(const SeatGeometry& seat)
{
    switch (seat.side) {
    // One step of 42 past the last column, in the direction the columns run. With 10 columns that
    // is 128 + 42 = 170 right of the origin. The other sides count cards instead of columns.
    case kSideBottom: return Offset(HandCardPos(seat, Bounded(seat.columnCount) - 1, 0), 42, 0);
    case kSideLeft: return Offset(HandCardPos(seat, HandCount(seat) - 1, 0), 0, 42);
    case kSideTop: return Offset(HandCardPos(seat, HandCount(seat) - 1, 0), -42, 0);
    case kSideRight: return Offset(HandCardPos(seat, HandCount(seat) - 1, 0), 0, -42);
    default: return seat.origin;
    }
}

EnginePoint TableCardPos(const SeatGeometry& seat)
{
    switch (seat.side) {
    case kSideBottom: return Offset(seat.origin, 0, seat.sortMode == 1 ? -166 : -143);
    case kSideLeft: return Offset(seat.origin, 143, 0);
    case kSideTop: return Offset(seat.origin, 0, 143);
    case kSideRight: return Offset(seat.origin, -143, 0);
    default: return seat.origin;
    }
}

EnginePoint ClockPos(const SeatGeometry& seat)
{
    switch (seat.side) {
    case kSideBottom: return Offset(seat.origin, 250, 0);
    case kSideLeft: return Offset(seat.origin, 0, 100);
    case kSideTop: return Offset(seat.origin, -100, 0);
    case kSideRight: return Offset(seat.origin, 0, -100);
    default: return seat.origin;
    }
}

// The distance toward the table depends on the base: 93 from the drawn card, otherwise 118 from
// the origin, or 126 for the bottom seat.
EnginePoint EffectPos(const SeatGeometry& seat, int32_t meldType)
{
    const bool byDrawn = meldType == 8;
    const EnginePoint base = byDrawn ? DrawnCardPos(seat) : seat.origin;
    switch (seat.side) {
    case kSideBottom: return Offset(base, 0, byDrawn ? -93 : -126);
    case kSideLeft: return Offset(base, byDrawn ? 93 : 118, 0);
    case kSideTop: return Offset(base, 0, byDrawn ? 93 : 118);
    case kSideRight: return Offset(base, byDrawn ? -93 : -118, 0);
    default: return seat.origin;
    }
}

EnginePoint MarkerPos(const SeatGeometry& seat)
{
    switch (seat.side) {
    case kSideBottom: return Offset(seat.plateCentre, -125, 0);
    case kSideLeft: return Offset(seat.plateCentre, 0, -125);
    case kSideTop: return Offset(seat.plateCentre, -125, 0);
    case kSideRight: return Offset(seat.plateCentre, 0, 125);
    default: return {0, 0};
    }
}

EnginePoint DealCardPos(const SeatGeometry& seat, int32_t dealt)
{
    dealt = Bounded(dealt);
    switch (seat.side) {
    // The row starts 160 left of the origin, or 176 with the banker mark shown, and moves one full
    // pitch per card; the other sides start 16 off and move a tenth of it.
    case kSideBottom: return Offset(seat.origin, kPitch * dealt - (seat.bankerMarkShown ? 176 : 160), 0);
    case kSideLeft: return Offset(seat.origin, 0, (kPitch * dealt) / 10 - 16);
    case kSideTop: return Offset(seat.origin, 16 - (kPitch * dealt) / 10, 0);
    case kSideRight: return Offset(seat.origin, 0, 16 - (kPitch * dealt) / 10);
    default: return seat.origin;
    }
}

EnginePoint LeftoverCardPos(const SeatGeometry& seat, int32_t column)
{
    column = Bounded(column);
    // Leftover cards lie at full pitch on all four sides. With 5 cards half is 80, so on the
    // bottom side column 0 is at +80 and column 4 at -48, running right to left.
    const int32_t half = (kPitch * HandCount(seat)) / 2;
    switch (seat.side) {
    case kSideBottom: return Offset(seat.origin, half - kPitch * column, 0);
    case kSideLeft: return Offset(seat.origin, 0, kPitch * column - half);
    case kSideTop: return Offset(seat.origin, half - kPitch * column, 0);
    case kSideRight: return Offset(seat.origin, 0, half - kPitch * column);
    default: return seat.origin;
    }
}

EnginePoint DiscardCardPos(const SeatGeometry& seat, int32_t index)
{
    index = Bounded(index);
    // Discards are placed from the screen size, not the seat origin. Side seats fill lines of 5:
    // on a 1024 x 768 screen w is 512 and v is 382, so the left seat's index 7 lands at (348,
    // 363).
    const int32_t w = seat.screenWidth / 2;
    const int32_t v = seat.screenHeight / 3 + 126;
    switch (seat.side) {
    case kSideBottom: return {w + 24 * index - 149, v + 112};
    case kSideLeft: return {w + 32 * (index / 5) - 196, v + 24 * (index % 5) - 67};
    case kSideTop: return {w - 24 * index + 147, v - 114};
    case kSideRight: return {w - 32 * (index / 5) + 194, v - 24 * (index % 5) + 65};
    default: return seat.origin;
    }
}

int32_t MeldRowSpacing(const SeatGeometry& seat, int32_t meld)
{
    // A meld number from outside the table counts as a meld of up to 3 cards.
    if (meld < 0 || meld >= kMaxSeatMelds)
        return 24;
    const int32_t size = seat.meldSizes[static_cast<size_t>(meld)];
    // Larger meld sizes squeeze into the 48 that three cards span: 4 cards get 16 each, 7 get 8.
    // The test for more than 3 also keeps the divisor from reaching zero.
    return size > 3 ? 48 / (size - 1) : 24;
}

EnginePoint MeldCardPos(const SeatGeometry& seat, int32_t meld, int32_t row)
{
    meld = Bounded(meld);
    row = Bounded(row);
    const EnginePoint o = seat.origin;
    const int32_t m = Bounded(seat.meldCount);
    const int32_t step = row * MeldRowSpacing(seat, meld);
    // Melds line up before the hand's column 0. With two melds on the bottom side, meld 0 is 96
    // and meld 1 is 64 left of it, so a new meld pushes the older ones outward.
    const EnginePoint g = HandCardPos(seat, 0, 0);
    switch (seat.side) {
    case kSideBottom: return {g.x + kPitch * (meld - m - 1), o.y - step};
    case kSideLeft: return {o.x + step, g.y + kPitch * (meld - m - 1)};
    case kSideTop: return {g.x + kPitch * (m - meld + 1), o.y + step};
    case kSideRight: return {o.x - step, g.y + kPitch * (m - meld + 1)};
    default: return o;
    }
}

EnginePoint MeldCardPosAlt(const SeatGeometry& seat, int32_t meld, int32_t row)
{
    meld = Bounded(meld);
    row = Bounded(row);
    const EnginePoint o = seat.origin;
    const int32_t m = Bounded(seat.meldCount);
    // Half the hand is measured at full pitch here, not a tenth as in HandCardPos: 20 cards give
    // 320 instead of 32. The bottom side has no case and gets the origin.
    const int32_t half = (kPitch * HandCount(seat)) / 2;
    const int32_t step = row * MeldRowSpacing(seat, meld);
    switch (seat.side) {
    case kSideLeft: return {o.x + step, o.y - half - kPitch * m + kPitch * meld - kPitch};
    case kSideTop: return {o.x + half + kPitch * (m - meld + 1), o.y + step};
    case kSideRight: return {o.x - step, o.y + half + kPitch * m - kPitch * meld + kPitch};
    default: return o;
    }
}

EnginePoint SeatMarkPos(const SeatGeometry& seat, SeatMark mark)
{
    // This check must come first: MarkerPos gives (0, 0) for an unknown side, and the offsets
    // below would be added to it.
    if (seat.side < kSideLeft || seat.side > kSideBottom)
        return {0, 0};
    const EnginePoint marker = MarkerPos(seat);
    switch (mark) {
    case SeatMark::kOffline:
        if (seat.side == kSideLeft)
            return Offset(marker, 5, -80);
        if (seat.side == kSideRight)
            return Offset(marker, 0, 85);
        return Offset(marker, -80, 0);
    case SeatMark::kAutoPlay:
        if (seat.side == kSideLeft)
            return Offset(marker, 0, -40);
        if (seat.side == kSideRight)
            return Offset(marker, -5, 40);
        return Offset(marker, -40, 0);
    case SeatMark::kPiao:
    case SeatMark::kBao: {
        // These marks run from the plate centre away from the marker, which lies 125 toward the
        // other end; bao sits 40 beyond piao.
        const int32_t along = mark == SeatMark::kPiao ? 125 : 165;
        if (seat.side == kSideLeft)
            return Offset(seat.plateCentre, 0, along);
        if (seat.side == kSideRight)
            return Offset(seat.plateCentre, 0, -along);
        return Offset(seat.plateCentre, along, 0);
    }
    }
    return {0, 0};
}

EnginePoint ReadySignPos(const SeatGeometry& seat)
{
    if (seat.side == kSideBottom)
        return {seat.screenWidth / 2, seat.screenHeight - 160};
    return seat.origin;
}
