// What the framework application and its notification handler act on but do not own: the
// main frame with its panes and the lobby link. The Qt frame and panes implement these; tests
// use recording fakes. None of them is owned by the application.
#pragma once

#include "shell/GameConnectionRecords.h"
#include "shell/GameRecords.h"

#include <cstdint>
#include <span>
#include <string>

class IGameChatPane
{
public:
    virtual ~IGameChatPane() = default;
    virtual void OnLookerJoined(const PlayerInfo& player) = 0;
    virtual void OnLookerLeft(const PlayerInfo& player) = 0;
    // The record's text has already been made safe to show (see MakeChatTextSafe).
    virtual void OnChatReceived(const ChatRecord& chat) = 0;
    virtual void OnCalled(const CallRecord& call) = 0;
    // Appends a text in the chat markup.
    virtual void AppendMarkup(const std::string& text) = 0;
};

class IGamePlayerPane
{
public:
    virtual ~IGamePlayerPane() = default;
    virtual void AddUserRow(const PlayerInfo& player) = 0;
    virtual void RemoveUser(int32_t userId) = 0;
    // Refreshes the score columns; the application's records are already updated.
    virtual void RefreshScores(const ScoresNotice& notice) = 0;
    // The table's records were replaced: the rows are made again from them.
    virtual void RefreshTable() {}
};

class IGameTablePane
{
public:
    virtual ~IGameTablePane() = default;
    virtual void OnTableOver() = 0;
    virtual bool IsGameClockRunning() const = 0;
};

// The main frame, as the application and the notification handler see it.
class IGameFrame
{
public:
    virtual ~IGameFrame() = default;
    virtual IGameChatPane* GetChatPane() = 0;
    virtual IGamePlayerPane* GetPlayerPane() = 0;
    virtual IGameTablePane* GetTablePane() = 0;
    // Stops (false) acting on the lobby's player-left messages and the auto-close timer.
    virtual void SetWatchLeavers(bool watch) = 0;
    // Asks the frame to close (a posted close request).
    virtual void PostClose() = 0;
    // The window handle the lobby is told about (0 when none).
    virtual int64_t WindowHandle() const = 0;
};

// The link to the lobby in place of its window: messages with a time-out wait for the lobby's
// acknowledgement; posted ones do not.
class ILobbyChannel
{
public:
    virtual ~ILobbyChannel() = default;
    // False once the lobby has gone.
    virtual bool IsAlive() = 0;
    virtual bool SendMessageTimeout(uint32_t number, int64_t wParam, int64_t lParam, uint32_t timeoutMs) = 0;
    virtual bool SendCopyData(uint32_t kind, int64_t wParam, std::span<const uint8_t> data, uint32_t timeoutMs) = 0;
    virtual bool PostMessage(uint32_t number, int64_t wParam, int64_t lParam) = 0;
};
