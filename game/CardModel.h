// The long-card deck as the client sees it: 84 physical cards, 21 kinds of four copies, a point
// value per kind, and the two king kinds. The server decides every rule; these only describe cards.
#pragma once

#include <cstdint>

// One physical card, 0..83; -1 wherever a card id is stored and there is no card.
using LongCardId = int32_t;

constexpr LongCardId kNoCard = -1;
constexpr int kLongCardCount = 84;
constexpr int kLongCardKinds = 21;
constexpr int kCopiesPerKind = 4;
// Two cards combine (chi, sorting pairs) when their points make this sum.
constexpr int kCombinedPoints = 14;
constexpr int kKingKindLow = 1;    // 3 points
constexpr int kKingKindHigh = 19;  // 11 points

constexpr bool IsLongCardId(LongCardId id) { return id >= 0 && id < kLongCardCount; }

// The kind of a card (ids k, k + 21, k + 42 and k + 63 are the copies of kind k); every value
// outside 0..83 has kind 0.
int CardKind(LongCardId id);
// The card's points; 0 for every value outside 0..83.
int CardPoints(LongCardId id);
// The points of a kind 0..20; 0 for any other value.
int KindPoints(int kind);

constexpr bool IsKingKind(int kind) { return kind == kKingKindLow || kind == kKingKindHigh; }
// A real card of one of the two king kinds.
bool IsKingCard(LongCardId id);
// True when the two cards' points sum to 14.
bool CardsMakeFourteen(LongCardId first, LongCardId second);
