// Formats the game's log lines and hands them to the engine's log writer.
#include "game/GameLog.h"

#include "engine/core/EngineLog.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The formatting apart from the test for a discarding log, so that a call whose line is discarded
// does not pay for setting up the line buffer.
[[gnu::noinline]] void FormatGameLog(const char* format, va_list args)
{
    char line[1024];
    int n = std::vsnprintf(line, sizeof line, format, args);
    if (n < 0)
        return;
    WriteLogText(line);
}

}  // namespace

void GameLog(const char* format, ...)
{
    if (EngineLogDiscards())
        return;
    va_list args;
    va_start(args, format);
    FormatGameLog(format, args);
    va_end(args);
}

void GameLogText(std::string_view text) { WriteLogText(text); }
