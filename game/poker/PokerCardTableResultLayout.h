// Where the poker table's result box and round-end reveal put things: the winner's hand in a
// 5 x 4 grid, the flag pictures, the seats' rows, and the undealt cards. Pure arithmetic over
// the records, so the box's look can be checked without drawing it.
#pragma once

#include "engine/core/Geometry.h"
#include "game/poker/PokerRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CGameStateStore;

constexpr int kPokerRevealedUndealt = 5;

// A card of the winner's hand drawn 71 x 96 with its top-left corner at (x, y).
struct PokerBoxCard
{
    int32_t x = 0;
    int32_t y = 0;
    PokerCardId id = -1;
    bool completing = false;

    bool operator==(const PokerBoxCard&) const = default;
};

// An 80 x 80 flag picture (UTF-8 name).
struct PokerBoxMark
{
    int32_t x = 0;
    int32_t y = 0;
    std::string picture;

    bool operator==(const PokerBoxMark&) const = default;
};

struct PokerBoxText
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t colour = 0;
    std::string text;

    bool operator==(const PokerBoxText&) const = default;
};

// Columns 0..4 at x = 40 + 35 k; rows 4, 3, 2, 1 at y = 78, 102, 126, 150 (an empty row keeps its
// place). Only cards of the deck are drawn.
std::vector<PokerBoxCard> PokerWinningHandCards(const CPokerSeatResultView& result);
// Nothing unless the fan count is above 0; then the pictures of the set flags in their order,
// and the cap's picture when the count passes it, one after another from x = 35 in steps of 85.
std::vector<PokerBoxMark> PokerResultFlagPictures(int32_t fanCount, uint32_t flags);
// Name, score change and silver change of a seat's row (GBK texts; the name as given).
std::vector<PokerBoxText> PokerSeatRowTexts(int seat, const std::string& name, int32_t scoreChange,
                                            int32_t silverChange);
// Undealt card j of n at (w / 2 + 24 j - 12 n + 28, h / 3 + 96).
EnginePoint PokerUndealtCardPos(int32_t w, int32_t h, int j, int n);
// The frame animation behind n undealt cards (UTF-8), n = 1..5; empty for any other n.
std::string PokerUndealtFrameName(int n);
// Writes the fan count of the kept seat result back into the store.
bool PutSeatResultFanCount(CGameStateStore& store, int32_t fanCount);
