// Where a seat of the poker deck puts its cards: the same placement rules as the long-card seat,
// drawn for cards 71 pixels wide and the poker table's own spacing. Pure arithmetic over the
// shared seat geometry, so the seat, the card table and the tests share one copy.
#pragma once

#include "engine/core/Geometry.h"
#include "game/SeatLayout.h"

#include <cstdint>

// A poker seat keeps the sizes of its first four melds; later melds lie like a meld of 3.
constexpr int kMaxPokerSeatMelds = 4;
constexpr int32_t kPokerCardPitch = 71;

// The plate angle a poker seat keeps for its cards: 270 left, 180 top, 90 right, 0 bottom.
double PokerPlateAngleForSide(int32_t side);
// The angle the plate itself is drawn at: the top plate reads upright while its cards lie at 180.
double PokerPlateEntityAngle(int32_t side);

EnginePoint PokerSeatOriginFromPlate(int32_t side, EnginePoint plateCentre, int32_t plateHeight);
EnginePoint PokerHandCardPos(const SeatGeometry& seat, int32_t column, int32_t row);
EnginePoint PokerDrawnCardPos(const SeatGeometry& seat);
EnginePoint PokerTableCardPos(const SeatGeometry& seat);
// Meld type 8 places the effect by the drawn card, every other type by the seat origin.
EnginePoint PokerEffectPos(const SeatGeometry& seat, int32_t meldType);
EnginePoint PokerDealCardPos(const SeatGeometry& seat, int32_t dealt);
EnginePoint PokerLeftoverCardPos(const SeatGeometry& seat, int32_t column);
EnginePoint PokerDiscardCardPos(const SeatGeometry& seat, int32_t index);
int32_t PokerMeldRowSpacing(const SeatGeometry& seat, int32_t meld);
EnginePoint PokerMeldCardPos(const SeatGeometry& seat, int32_t meld, int32_t row);
// The stacked view of another seat's melds beside its hidden hand.
EnginePoint PokerMeldCardPosAlt(const SeatGeometry& seat, int32_t meld, int32_t row);
