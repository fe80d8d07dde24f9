// The engine's chat commands: lines the chat pane offers the engine before treating them as
// chat. A line is a command only when it equals one byte for byte (case and blanks count).
#pragma once

#include <string_view>

enum class EngineChatCommand
{
    None,
    ShowSystem,
    LogOn,
    LogOff,
    ShowFps,
    HideFps,
    InvalidateNeed,
    InvalidateFullScreen,
    ShowInvalidateArea,
    HideInvalidateArea,
    EndGame,
    ShowGameSet,
    HiddenEffect,
};

// The first command, in the table's order, that the whole line equals; None for any other line.
EngineChatCommand MatchEngineChatCommand(std::string_view line);
