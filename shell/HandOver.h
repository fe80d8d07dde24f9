// The hand-over line the lobby starts the game with: "|"-separated fields, optionally enclosed
// in double quotes, and the same line rebuilt when the program starts itself again.
#pragma once

#include "shell/GameRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kHandOverMaxFields = 30;
constexpr int kHandOverMinFields = 9;

// Splits at "|" into at most maxFields fields; what follows the separator that ends the last
// allowed field is dropped. An empty text is one empty field.
std::vector<std::string_view> SplitHandOverFields(std::string_view line, int maxFields = kHandOverMaxFields);

// A decimal integer as the lobby writes it: leading blanks, a sign, digits up to the first
// non-digit; text that is not a number reads 0. Values beyond 32 bits saturate.
int64_t ParseHandOverNumber(std::string_view text);

// Fills args from the line. False when it has fewer than 9 fields (args then untouched).
// The rejoining flag is cleared; a missing or zero port field gives defaultPort.
bool ParseHandOverLine(std::string_view line, int32_t defaultPort, HandOverArgs& args);

// A text field made safe for the line: separators and quotes (and any double-byte character
// that carries one of them as its second byte) are dropped, so the field cannot shift the
// fields after it; the result ends on a whole character.
std::string SanitizeHandOverText(std::string_view text);

// The line of a restart: game id, host, room, lobby window, restart value, user id, table,
// chair, 0, 1, title and port, enclosed in double quotes.
std::string BuildRestartLine(const HandOverArgs& args);
