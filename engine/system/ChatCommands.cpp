// The engine chat-command table and the engine system's reaction to each command.
#include "engine/system/ChatCommands.h"

#include "engine/system/EngineSystem.h"

#include <array>
#include <utility>

namespace {

// Matches a chat line against a fixed table and lets the engine system act on the result, by
// setting a flag, showing a tip or asking the host to quit. A new command needs an enum value, a
// row here with the array size raised to match, and a case in OnChatCommand.
constexpr std::array<std::pair<std::string_view, EngineChatCommand>, 12> kCommands{{
    {"/showsystem", EngineChatCommand::ShowSystem},
    {"/logon", EngineChatCommand::LogOn},
    {"/logoff", EngineChatCommand::LogOff},
    {"/showfps", EngineChatCommand::ShowFps},
    {"/hidefps", EngineChatCommand::HideFps},
    {"/invalidate need", EngineChatCommand::InvalidateNeed},
    {"/invalidate fullscreen", EngineChatCommand::InvalidateFullScreen},
    {"/show invalidatearea", EngineChatCommand::ShowInvalidateArea},
    {"/hide invalidatearea", EngineChatCommand::HideInvalidateArea},
    {"/endgame", EngineChatCommand::EndGame},
    {"/showgameset", EngineChatCommand::ShowGameSet},
    {"/glimtar", EngineChatCommand::HiddenEffect},
}};

}  // namespace

EngineChatCommand MatchEngineChatCommand(std::string_view line)
{
    // The whole line is compared, so "/showfps" with a trailing blank runs through the table and
    // ends as None.
    for (const auto& [text, command] : kCommands)
        if (line == text)
            return command;
    return EngineChatCommand::None;
}

// Returns 0 only for a line that is no command, which leaves it to the caller as chat; a
// recognised command returns 1 even if it had nothing to act on.
int CEngineSystem::OnChatCommand(std::string_view text)
{
    switch (MatchEngineChatCommand(text)) {
    case EngineChatCommand::None:
        return 0;
    case EngineChatCommand::ShowSystem:
        ShowSystemStats();
        break;
    case EngineChatCommand::LogOn:
        m_Logging = true;
        break;
    case EngineChatCommand::LogOff:
        m_Logging = false;
        break;
    case EngineChatCommand::ShowFps:
        m_ShowFps = true;
        break;
    case EngineChatCommand::HideFps:
        m_ShowFps = false;
        break;
    case EngineChatCommand::InvalidateNeed:
        SetFullScreenRedraw(false);
        break;
    case EngineChatCommand::InvalidateFullScreen:
        SetFullScreenRedraw(true);
        break;
    case EngineChatCommand::ShowInvalidateArea:
        m_ShowDirtyRects = true;
        break;
    case EngineChatCommand::HideInvalidateArea:
        m_ShowDirtyRects = false;
        break;
    case EngineChatCommand::EndGame:
        // Without a host there is no message loop to end, yet the line still counts as handled.
        if (m_Host)
            m_Host->PostQuit();
        break;
    case EngineChatCommand::ShowGameSet:
        ShowScreenInfo();
        break;
    case EngineChatCommand::HiddenEffect:
        PlayHiddenEffect();
        break;
    }
    return 1;
}
