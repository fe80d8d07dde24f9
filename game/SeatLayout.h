// Where a seat puts its cards and markers: every position is an entity centre computed from the
// seat's origin, its screen side and its counts. Pure arithmetic, so the seat control, the card
// table and the tests share one copy.
#pragma once

#include "engine/core/Geometry.h"

#include <array>
#include <cstdint>

// Screen sides of seats; cards carry the side of the seat that holds them.
enum ScreenSide : int32_t
{
    kSideLeft = 0,
    kSideTop = 1,
    kSideRight = 2,
    kSideBottom = 3,  // my seat
};

constexpr int kMaxSeatMelds = 8;

// What the placement rules read from a seat. The card pitch and the spacing constants of the
// long-card deck are the defaults; a deck with wider cards brings its own values.
struct SeatGeometry
{
    int32_t side = -1;
    EnginePoint origin{};
    EnginePoint plateCentre{};
    int32_t plateHeight = 0;
    int32_t columnCount = 0;  // columns of the sorted grid of my hand
    int32_t handCount = 0;    // cards in the hand
    int32_t meldCount = 0;
    std::array<int32_t, kMaxSeatMelds> meldSizes{};
    int32_t sortMode = 0;  // the settings' SortMode
    bool bankerMarkShown = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};

// The plate angle of a side: 270 left, 0 top, 90 right, 0 bottom; 0 for an unknown side.
double PlateAngleForSide(int32_t side);

// The seat origin from the name plate's centre and height.
EnginePoint SeatOriginFromPlate(int32_t side, EnginePoint plateCentre, int32_t plateHeight);

EnginePoint HandCardPos(const SeatGeometry& seat, int32_t column, int32_t row);
EnginePoint DrawnCardPos(const SeatGeometry& seat);
EnginePoint TableCardPos(const SeatGeometry& seat);
EnginePoint ClockPos(const SeatGeometry& seat);
// Meld type 8 places the effect by the drawn card, every other type by the seat origin.
EnginePoint EffectPos(const SeatGeometry& seat, int32_t meldType);
// (0, 0) for an unknown side.
EnginePoint MarkerPos(const SeatGeometry& seat);
EnginePoint DealCardPos(const SeatGeometry& seat, int32_t dealt);
EnginePoint LeftoverCardPos(const SeatGeometry& seat, int32_t column);
EnginePoint DiscardCardPos(const SeatGeometry& seat, int32_t index);
EnginePoint MeldCardPos(const SeatGeometry& seat, int32_t meld, int32_t row);
// The stacked view of another seat's melds beside its hidden hand.
EnginePoint MeldCardPosAlt(const SeatGeometry& seat, int32_t meld, int32_t row);
// Row spacing inside a meld: 24, or 48 / (size - 1) for a meld of more than 3 cards.
int32_t MeldRowSpacing(const SeatGeometry& seat, int32_t meld);

// Markers beside the name plate.
enum class SeatMark
{
    kOffline,
    kAutoPlay,
    kPiao,
    kBao,
};
// Where a marker's centre goes: the offline and auto-play marks beside the marker position, the
// piao and bao marks along the plate from its centre. (0, 0) for an unknown side.
EnginePoint SeatMarkPos(const SeatGeometry& seat, SeatMark mark);
// The ready sign: mine above the bottom of the screen, the others' on the seat origin.
EnginePoint ReadySignPos(const SeatGeometry& seat);
