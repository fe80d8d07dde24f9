// How a poker seat dresses its cards: the look of a hand card in each of the three hand modes
// and the angle, z order, colour key and alpha of every card state when the seat is laid out.
#pragma once

#include "game/CardControl.h"
#include "game/SeatControl.h"

#include <cstdint>

// Mode 0 normal play, 1 choosing steal sets; every other value chooses the chi partner.
HandCardLook ChoosePokerHandCardLook(int32_t handMode, const CCardControl& card);

// What a layout walk does to one card; `placed` false leaves the card where it is.
struct PokerCardDress
{
    bool placed = false;
    bool setAngle = false;
    double angle = 0.0;
    bool setZOrder = false;
    int32_t zOrder = 0;
    uint32_t colourKey = kEngineColourKey;
    double alpha = 1.0;
    HandCardLook::Click click = HandCardLook::kKeepBinding;
};

// A seat's relayout (rebuild false) or whole-table rebuild (rebuild true) of one card. Table
// cards are never placed by the seat; a rebuild places only hand, meld and discarded cards.
PokerCardDress DressPokerCard(const CCardControl& card, int32_t seatSide, double plateAngle, int32_t plateZ,
                              int32_t handMode, bool rebuild);
