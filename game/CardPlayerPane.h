// The card game's player pane: the framework's player list with the look-card permission of
// the looker-ons who watch my chair, answered through the server first and kept in the base's
// user set.
#pragma once

#include "shell/PlayerListPane.h"

#include <cstdint>
#include <functional>
#include <string>

class CCardConnection;

class CPlayerView : public CGamePlayerView
{
    Q_OBJECT

public:
    // The connection answers the look-card permission (not owned; null: every answer fails).
    CPlayerView(CGameApp& app, CCardConnection* connection, QWidget* parent = nullptr);
    ~CPlayerView() override;

    void CustomizeMenu(PlayerMenu& menu, int row) override;
    void OnMenuCommand(uint32_t id) override;
    // Allows (true) or forbids a looker-on to see my cards; nothing changes when the server
    // could not be told.
    void OnLookCardAnswer(int32_t lookerOnUserId, bool allow);
    void OnLookCardAskAnswer(int32_t askerUserId, bool allow) override { OnLookCardAnswer(askerUserId, allow); }
    // A seated player asks to leave: the sound and the answer popup for 30 seconds.
    void ShowExitRequest(int32_t askerUserId, const std::string& reason);
    // The answer to an exit request: to the server, then the line in the chat.
    void OnExitAnswer(int32_t askerUserId, bool agree);
    // Where the permission line goes (the chat pane): player, looker-on, allowed.
    void SetPermissionLineSink(std::function<void(int32_t, int32_t, bool)> sink) { m_permissionLine = std::move(sink); }

private:
    CCardConnection* m_connection;
    std::function<void(int32_t, int32_t, bool)> m_permissionLine;
};
