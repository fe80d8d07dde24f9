// Formats the game's log lines and hands them to the engine's log writer.
#include "game/GameLog.h"

#include "engine/EngineLog.h"

#include <cstdarg>
#include <cstdio>

void GameLog(const char* format, ...)
{
    if (EngineLogDiscards())
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    WriteLogText(line);
}

void GameLogText(std::string_view text) { WriteLogText(text); }
