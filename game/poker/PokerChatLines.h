// The chat lines the poker-deck program words its own way: a player's started line carries the
// system tag and shows the name in red.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0x00BBGGRR, as the chat markup takes colours.
constexpr int32_t kPokerStartedLineColour = 0xFF0000;

// The started line of a player who pressed start, for the chat pane; the display name is shown
// as the characters it holds, never read as markup.
std::string PokerStartedLine(std::string_view displayName);
