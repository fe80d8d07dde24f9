// The card game's chat pane: the framework's chat pane with the game's slash commands (the
// table's own commands, "/clear", "/check online", and any other "/word" shown only to me), the
// started line and the look-card permission line. CChatView2 is the plain white pane the
// frame shows when the chat pane cannot be made.
#pragma once

#include "shell/ChatPane.h"
#include "shell/GameFormView.h"

#include <cstdint>
#include <functional>
#include <string>

// The face button's icon.
constexpr int kCardChatFaceIcon = 152;
constexpr uint32_t kStartedLineColor = 0x808080;
constexpr uint32_t kPermissionLineColor = 0x2C5858;

class CChatView : public CGameChatView
{
    Q_OBJECT

public:
    explicit CChatView(CGameApp& app, QWidget* parent = nullptr);
    ~CChatView() override;

    void OnInitialUpdate() override;
    void ClearChat() { OnClearChat(); }
    // Acts on the typed text: a slash command here, anything else is sent.
    void OnSendInput();
    void AddStartedLine(int32_t userId);
    void AddLookCardPermissionLine(int32_t playerUserId, int32_t lookerOnUserId, bool allowed);

    // The table's chat commands (true: handled) and its presence check; unset: none.
    void SetTableCommandHandler(std::function<bool(const std::string&)> handler) { m_tableCommand = std::move(handler); }
    void SetCheckOnline(std::function<void()> check) { m_checkOnline = std::move(check); }

protected:
    void OnInputReturn() override { OnSendInput(); }

private:
    std::function<bool(const std::string&)> m_tableCommand;
    std::function<void()> m_checkOnline;
};

class CChatView2 : public CGameFormView
{
    Q_OBJECT

public:
    explicit CChatView2(CGameApp& app, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
