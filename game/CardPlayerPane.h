// The card game's player pane: the framework's player list with the look-card permission of
// the looker-ons who watch my chair, answered through the server first and kept in the base's
// user set.
#pragma once

#include "shell/PlayerListPane.h"

#include <cstdint>
#include <functional>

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
    // Where the permission line goes (the chat pane): player, looker-on, allowed.
    void SetPermissionLineSink(std::function<void(int32_t, int32_t, bool)> sink) { m_permissionLine = std::move(sink); }

private:
    CCardConnection* m_connection;
    std::function<void(int32_t, int32_t, bool)> m_permissionLine;
};
