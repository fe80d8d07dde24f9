// The poker deck as the client sees it: 56 physical cards, four suits of thirteen ranks and four
// kings. Two cards combine when their ranks sum to 14; the kings form one group of their own.
#pragma once

#include "game/CardModel.h"

#include <cstdint>

// One physical card, 0..55; -1 (kNoCard) wherever a card id is stored and there is no card.
using PokerCardId = int32_t;

constexpr int kPokerCardCount = 56;
constexpr int kPokerSuitCards = 13;
constexpr PokerCardId kFirstPokerKing = 52;
constexpr int kKingSuit = 4;
constexpr int kKingRank = 14;
// Ranks 1..13 of the suits and 14 for the kings.
constexpr int kPokerRankCount = 14;

constexpr bool IsPokerCardId(PokerCardId id) { return id >= 0 && id < kPokerCardCount; }
constexpr bool IsPokerKing(PokerCardId id) { return id >= kFirstPokerKing && id < kPokerCardCount; }

// 0..3 for the four suits (thirteen ids each), 4 for the kings, 0 for any other value.
constexpr int CardSuit(PokerCardId id) { return IsPokerCardId(id) ? id / kPokerSuitCards : 0; }
// 1..13 inside a suit, 14 for the kings, 0 for any other value.
constexpr int CardRank(PokerCardId id)
{
    if (!IsPokerCardId(id))
        return 0;
    return IsPokerKing(id) ? kKingRank : id % kPokerSuitCards + 1;
}

// True when the two cards' ranks sum to 14 (a king, rank 14, never does with a real card).
constexpr bool RanksMakeFourteen(PokerCardId first, PokerCardId second)
{
    return CardRank(first) != 0 && CardRank(second) != 0 && CardRank(first) + CardRank(second) == kCombinedPoints;
}

// Orders the cards of one rank: suit 0 first, then 1, 2 and 3; the kings weigh nothing.
constexpr int SuitWeight(int suit)
{
    switch (suit) {
    case 0:
        return 500;
    case 1:
        return 400;
    case 2:
        return 300;
    case 3:
        return 200;
    default:
        return 0;
    }
}

// The forms the shared claim and placement code takes these in.
bool IsPokerKingCard(LongCardId id);
int PokerCardRank(LongCardId id);
