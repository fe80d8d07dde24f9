// What the table writes at the start and end of a round and what the result box shows: the chat
// lines of the round log, and the places, colours and texts of the winner's hand, the fan items,
// the total and the seat rows. Plain functions of the store's records, so the table only draws.
// All texts are GBK.
#pragma once

#include "game/CardModel.h"
#include "game/GameRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace round_result {

// Text colours of the result box (0x00BBGGRR).
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x1F22B7;

// The plate colour the round start gives every seat.
constexpr uint32_t kRoundPlateColour = 0xFFFF00;

// A text drawn into the result box at (x, y).
struct BoxText
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t colour = kWhite;
    std::string text;

    bool operator==(const BoxText&) const = default;
};

// A card of the winner's hand drawn 32 x 126 with its top-left corner at (x, y).
struct BoxCard
{
    int32_t x = 0;
    int32_t y = 0;
    LongCardId id = kNoCard;
    bool completing = false;  // the card that completed the hand: half transparent

    bool operator==(const BoxCard&) const = default;
};

// A 30 x 30 picture (by name) drawn at (x, y).
struct BoxMark
{
    int32_t x = 0;
    int32_t y = 0;
    std::string picture;

    bool operator==(const BoxMark&) const = default;
};

// printf into a GBK string of any length; the format is GBK too.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- round log ---
std::string ScoreLine(int32_t round, int32_t baseScore, int32_t baseSilver);
std::string BankerFlipLine(int32_t round, const std::string& name, int points);
std::string BankerLine(int32_t round, const std::string& name);
std::string DrawGameLine(int32_t round);
// The winners' names joined by commas (no comma after the last).
std::string JoinNames(std::span<const std::string> names);
std::string WinLine(int32_t round, bool selfDrawn, const std::string& winners);

// --- result box ---
// The winner's hand, column by column; empty rows and ids outside the deck are left out.
std::vector<BoxCard> WinningHandCards(const CSeatResultView& seat);
// The fan items the seat result names, in their order, two to a line.
std::vector<BoxText> FanItemTexts(const CSeatResultView& seat);
// The fan total of the winner, less one for each of piao and bao.
BoxText FanTotalText(const CSeatResultView& seat, int winner);
// The seat's row: its name, its score change and its silver change.
std::vector<BoxText> SeatRowTexts(int seat, const std::string& name, int32_t scoreChange, int32_t silverChange);
// The bao and piao marks in front of the seat's row.
std::vector<BoxMark> SeatRowMarks(int seat, uint32_t endFlags);

}  // namespace round_result
