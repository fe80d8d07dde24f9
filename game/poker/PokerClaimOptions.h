// What a poker-deck seat offers around a claim: the sets that may be stolen in either kind of
// grid, the chi partners of the table card by rank, and where an exposed king or a fourth card of
// an exposed three goes (the four kings form one group). Only selection and placement.
#pragma once

#include "game/ClaimOptions.h"
#include "game/poker/PokerCardModel.h"

#include <span>
#include <vector>

// The poker table keeps four options.
constexpr int kPokerStealOptionSlots = 4;

// The number of hand cards whose rank is the given card's; 0 for an id that is no card.
int CountRankInHand(std::span<const HandCard> hand, PokerCardId id);

// Appends the steal options from options[count] on and returns the new count. With SortMode 0
// the grid holds one card per column in ascending rank: every run of a rank the hand holds three
// or four of becomes a triplet or a four, and the kings one selected kings option. With any other
// mode the grid holds rank groups: a kings column becomes a kings option, a column of 3 a
// triplet, of 4 a four. The options from options[count] on must be cleared beforehand; nothing is
// written past the options given or past four cards of an option.
int FindPokerStealOptions(const HandGrid& grid, std::span<const HandCard> hand, int sortMode,
                          std::span<StealOption> options, int& count);

// The first hand card (child order) whose rank completes 14 with the table card's, -1 none;
// a king has no partner.
int FindPokerChiPartner(std::span<const HandCard> hand, PokerCardId tableCard);
// For each hand card, whether it completes 14 with the table card.
std::vector<bool> PokerChiPartnerMarks(std::span<const HandCard> hand, PokerCardId tableCard);

// Where a drawn or stolen king, or a fourth card joining an exposed three of its rank, goes.
ExposedPlacement PlacePokerExposedCard(std::span<const ExposedCard> exposed, PokerCardId card);
