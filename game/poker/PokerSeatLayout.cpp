// Placement arithmetic of a poker seat. Divisions truncate toward zero as the layouts were drawn for.
#include "game/poker/PokerSeatLayout.h"

#include <algorithm>
#include <cstddef>

namespace {

// Turns a seat's geometry into screen positions, with a switch over the four sides in each
// placement function and a plain fallback point for an unknown side. The seat origin is worked out
// from the name plate first, and the other positions build on it, except discards, which hang on
// the screen size, and my melds' fixed x. The drawn card and the melds start from the hand row,
// and one effect starts from the drawn card, so a change to the hand row moves them too. Nothing
// is stored between calls.
constexpr int32_t kPitch = kPokerCardPitch;

// Counts and indices can come from a server record; keeping them within a table's reach keeps the
// arithmetic from overflowing without moving any card a real table holds.
constexpr int32_t kReach = 100000;
// The largest product formed from clamped values is 71 times a difference of two of them, about
// 14.2 million, which fits easily in int32_t.
int32_t Bounded(int32_t value) { return std::clamp(value, -kReach, kReach); }

int32_t HandCount(const SeatGeometry& seat) { return seat.handCount < 0 ? 0 : Bounded(seat.handCount); }

EnginePoint Offset(EnginePoint point, int32_t dx, int32_t dy) { return {point.x + dx, point.y + dy}; }

}  // namespace

double PokerPlateAngleForSide(int32_t side)
{
    switch (side) {
    case kSideLeft: return 270.0;
    case kSideTop: return 180.0;
    case kSideRight: return 90.0;
    default: return 0.0;
    }
}

double PokerPlateEntityAngle(int32_t side) { return side == kSideTop ? 0.0 : PokerPlateAngleForSide(side); }

EnginePoint PokerSeatOriginFromPlate(int32_t side, EnginePoint plate, int32_t plateHeight)
{
    // The origin lies half the plate height plus 48 pixels from the plate centre, towards the
    // middle of the table. A plate 24 high gives (24 + 96) / 2 = 60, so the bottom seat's origin
    // is 60 above its plate.
    const int32_t half = (plateHeight + 96) / 2;
    switch (side) {
    case kSideBottom: return Offset(plate, 0, -half);
    case kSideLeft: return Offset(plate, half, 0);
    case kSideTop: return Offset(plate, 0, half);
    case kSideRight: return Offset(plate, -half, 0);
    default: return plate;
    }
}

EnginePoint PokerHandCardPos(const SeatGeometry& seat, int32_t column, int32_t row)
{
    const EnginePoint o = seat.origin;
    const int32_t n = HandCount(seat);
    column = Bounded(column);
    switch (seat.side) {
    case kSideBottom: {
        // Rows 0 to 3 climb 24 pixels each; a row outside that range falls back to the base line.
        const int32_t y = (row >= 0 && row < 4) ? o.y - 24 * row : o.y;
        // Columns are a third of a card apart and centred on the origin. With 10 columns, column 0
        // lies at -639 / 6 = -106 and column 9 at 213 - 106 = +107.
        return {o.x + (kPitch * column) / 3 - (kPitch * std::max(Bounded(seat.columnCount) - 1, 0)) / 6, y};
    }
    // The other seats overlap their cards tightly, about 7 pixels apart, and centre by card count
    // instead of column count. Multiplying before dividing keeps rounding from adding up: column
    // 10 lies a full 71 from column 0, not 70.
    case kSideLeft: return {o.x, o.y + (kPitch * column) / 10 - (kPitch * n) / 20};
    case kSideTop: return {o.x + (kPitch * n) / 20 - (kPitch * column) / 10, o.y};
    case kSideRight: return {o.x, o.y + (kPitch * n) / 20 - (kPitch * column) / 10};
    default: return o;
    }
}

EnginePoint PokerDrawnCardPos(const SeatGeometry& seat)
{
    // An empty hand gives -1, so the drawn card is then placed from one step before column 0.
    const int32_t last = HandCount(seat) - 1;
    switch (seat.side) {
    // The bottom hand is laid out by columns that may hold several cards, so its end is the last
    // column, not the last card. With 10 columns the drawn card lies at 107 + 94 = 201 from the
    // origin.
    case kSideBottom: return Offset(PokerHandCardPos(seat, Bounded(seat.columnCount) - 1, 0), 94, 0);
    case kSideLeft: return Offset(PokerHandCardPos(seat, last, 0), 0, 94);
    case kSideTop: return Offset(PokerHandCardPos(seat, last, 0), -94, 0);
    case kSideRight: return Offset(PokerHandCardPos(seat, last, 0), 0, -94);
    default: return seat.origin;
    }
}

EnginePoint PokerTableCardPos(const SeatGeometry& seat)
{
    switch (seat.side) {
    // A sorted hand stands taller, so my table card moves up with it.
    case kSideBottom: return Offset(seat.origin, 0, seat.sortMode != 0 ? -171 : -128);
    case kSideLeft: return Offset(seat.origin, 128, 0);
    case kSideTop: return Offset(seat.origin, 0, 128);
    case kSideRight: return Offset(seat.origin, -128, 0);
    default: return seat.origin;
    }
}

EnginePoint PokerEffectPos(const SeatGeometry& seat, int32_t meldType)
{
    const bool byDrawn = meldType == 8;
    // The offsets below are shorter from the drawn card (78) than from the origin (126 or 103), so
    // base and offset must be switched together.
    const EnginePoint base = byDrawn ? PokerDrawnCardPos(seat) : seat.origin;
    switch (seat.side) {
    case kSideBottom: return Offset(base, 0, byDrawn ? -78 : -126);
    case kSideLeft: return Offset(base, byDrawn ? 78 : 103, 0);
    case kSideTop: return Offset(base, 0, byDrawn ? 78 : 103);
    case kSideRight: return Offset(base, byDrawn ? -78 : -103, 0);
    default: return seat.origin;
    }
}

EnginePoint PokerDealCardPos(const SeatGeometry& seat, int32_t dealt)
{
    dealt = Bounded(dealt);
    switch (seat.side) {
    // The row starts at a fixed offset instead of being centred, so a card's place does not depend
    // on how many follow it. With the banker mark shown, index 3 lies at 71 - 82 = -11.
    case kSideBottom: return Offset(seat.origin, (kPitch * dealt) / 3 - (seat.bankerMarkShown ? 82 : 71), 0);
    case kSideLeft: return Offset(seat.origin, 0, (kPitch * dealt) / 10 - 24);
    case kSideTop: return Offset(seat.origin, 24 - (kPitch * dealt) / 10, 0);
    case kSideRight: return Offset(seat.origin, 0, 24 - (kPitch * dealt) / 10);
    default: return seat.origin;
    }
}

EnginePoint PokerLeftoverCardPos(const SeatGeometry& seat, int32_t column)
{
    // Leftover cards are spread a third of a card apart at all four sides, wider than the side and
    // top hands. With 12 cards half is 142, so column 0 lies 142 from the origin and column 6
    // exactly on it.
    const int32_t half = (kPitch * HandCount(seat)) / 6;
    const int32_t step = (kPitch * Bounded(column)) / 3;
    switch (seat.side) {
    case kSideBottom:
    case kSideTop: return Offset(seat.origin, half - step, 0);
    case kSideLeft: return Offset(seat.origin, 0, step - half);
    case kSideRight: return Offset(seat.origin, 0, half - step);
    default: return seat.origin;
    }
}

EnginePoint PokerDiscardCardPos(const SeatGeometry& seat, int32_t index)
{
    const int32_t w = seat.screenWidth / 2;
    // Discards are placed from the screen size, not the seat origin. On a 1024 by 768 screen w is
    // 512 and v is 352, so the bottom seat's first discard lies at (348, 445).
    const int32_t v = seat.screenHeight / 3 + 96;
    const int32_t i = Bounded(index);
    switch (seat.side) {
    case kSideBottom: return {w + 20 * i - 164, v + 93};
    // The side seats lay their first five discards in one column and the rest in a second one,
    // 20 pixels nearer the centre.
    case kSideLeft: return i > 4 ? EnginePoint{w - 157, v + 20 * i - 182} : EnginePoint{w - 177, v + 20 * i - 82};
    case kSideTop: return {w + 162 - 20 * i, v - 95};
    // The constants differ by 100 so that the second column begins level with the first: index 5
    // gives 180 - 100 = 80, the same height as index 0.
    case kSideRight: return i > 4 ? EnginePoint{w + 155, v + 180 - 20 * i} : EnginePoint{w + 175, v + 80 - 20 * i};
    default: return seat.origin;
    }
}

int32_t PokerMeldRowSpacing(const SeatGeometry& seat, int32_t meld)
{
    // This check must come before the array is read, since callers pass meld numbers that are
    // clamped only to the much wider kReach.
    if (meld < 0 || meld >= kMaxPokerSeatMelds)
        return 24;
    const int32_t size = seat.meldSizes[static_cast<size_t>(meld)];
    // Larger melds are squeezed into the 48 pixels a meld of 3 spans: 4 cards lie 16 apart and 5
    // lie 12 apart. Testing for more than 3 also keeps a meld of 1 from dividing by zero.
    return size > 3 ? 48 / (size - 1) : 24;
}

EnginePoint PokerMeldCardPos(const SeatGeometry& seat, int32_t meld, int32_t row)
{
    const EnginePoint o = seat.origin;
    const int32_t m = Bounded(seat.meldCount);
    meld = Bounded(meld);
    const int32_t step = Bounded(row) * PokerMeldRowSpacing(seat, meld);
    // Column 0 of the hand anchors the side and top melds, so they shift outwards as the hand
    // grows.
    const EnginePoint g = PokerHandCardPos(seat, 0, 0);
    switch (seat.side) {
    // My melds are laid from a fixed place on the screen, not from my seat origin.
    case kSideBottom: return {(kPitch * meld) / 3 + 213, o.y - step};
    // The last meld lies nearest the hand and earlier ones further out. With 2 melds, meld 1 is 23
    // + 71 = 94 above column 0 and meld 0 is 47 + 71 = 118 above it.
    case kSideLeft: return {o.x + step, g.y + (kPitch * (meld - m)) / 3 - kPitch};
    case kSideTop: return {g.x + (kPitch * (m - meld)) / 3 + kPitch, o.y + step};
    case kSideRight: return {o.x - step, g.y + (kPitch * (m - meld)) / 3 + kPitch};
    default: return o;
    }
}

EnginePoint PokerMeldCardPosAlt(const SeatGeometry& seat, int32_t meld, int32_t row)
{
    const EnginePoint o = seat.origin;
    const int32_t m = Bounded(seat.meldCount);
    meld = Bounded(meld);
    // This is the same half width as in PokerLeftoverCardPos, so these melds start beyond the wide
    // row instead of the tight hand row used by PokerMeldCardPos.
    const int32_t half = (kPitch * HandCount(seat)) / 6;
    const int32_t step = Bounded(row) * PokerMeldRowSpacing(seat, meld);
    switch (seat.side) {
    case kSideLeft: return {o.x + step, o.y + (kPitch * (meld - m)) / 3 - half - kPitch};
    case kSideTop: return {o.x + half + (kPitch * (m - meld)) / 3 + kPitch, o.y + step};
    case kSideRight: return {o.x - step, o.y + (kPitch * (m - meld)) / 3 + half + kPitch};
    // The bottom seat has no case here and gets its bare origin for every meld and row.
    default: return o;
    }
}
