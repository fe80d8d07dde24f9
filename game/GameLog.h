// The card game's log lines (refused server records, impossible layouts) go to the program's
// daily log through the engine's writer, so that tests catch them with its sink.
#pragma once

#include <string_view>

void GameLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GameLogText(std::string_view text);
