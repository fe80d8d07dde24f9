// The card game's chat pane.
#include "game/CardChatPane.h"

#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/GameApp.h"

#include <QLineEdit>
#include <QPainter>

#include <cstdio>

namespace {

// Sends typed text as a chat line or runs it as a local slash command, and appends the game's own
// notices to the framework's chat box. Each notice is built as markup with a colour tag, and user
// names go through EscapeChatText before they join it.
std::string ColorTag(uint32_t color)
{
    // Ten digits is the longest 32-bit value, so the tag fits with room to spare: 0x808080 gives
    // "<c=8421504>".
    char tag[32];
    std::snprintf(tag, sizeof tag, "<c=%u>", unsigned(color));
    return tag;
}

}  // namespace

CChatView::CChatView(CGameApp& app, QWidget* parent) : CGameChatView(app, parent)
{
    setObjectName("chatPane");
}

CChatView::~CChatView() = default;

void CChatView::OnInitialUpdate()
{
    CGameChatView::OnInitialUpdate();
    SetFaceButtonIcon(kCardChatFaceIcon);
}

void CChatView::OnSendInput()
{
    const std::string text = GetInputText();
    if (text.empty() || text[0] != '/') {
        // Returning here means the clearing at the end runs for slash commands alone.
        SendChatLine();
        return;
    }
    // The table's handler looks first, so it can take over even "/clear". It is tested before the
    // call because an empty std::function throws when called.
    if (!(m_tableCommand && m_tableCommand(text))) {
        if (text == "/clear") {
            OnClearChat();
        } else if (text == "/check online") {
            if (m_checkOnline)
                m_checkOnline();
        } else {
            // Shown only in my own chat box, without its slash, and not sent.
            GetChatView().AppendTagged(text.substr(1) + "\r\n");
        }
    }
    // A combo box that is not editable has no line edit.
    if (QLineEdit* edit = GetInputBox().lineEdit()) {
        edit->selectAll();
        edit->clear();
    } else {
        GetInputBox().setEditText(QString());
    }
}

void CChatView::AddStartedLine(int32_t userId)
{
    OnChatAppend(ColorTag(kStartedLineColor) + " " + EscapeChatText(GetApp().GetUserDisplayName(userId)) +
                 GBK_TEXT(" 已经开始") +
                 "\r\n");
}

void CChatView::AddLookCardPermissionLine(int32_t playerUserId, int32_t lookerOnUserId, bool allowed)
{
    OnChatAppend(" " + ColorTag(kPermissionLineColor) + EscapeChatText(GetApp().GetShownUserName(playerUserId)) +
                 (allowed ? GBK_TEXT("允许") : GBK_TEXT("禁止")) + EscapeChatText(GetApp().GetShownUserName(lookerOnUserId)) +
                 GBK_TEXT("看牌") + " \r\n");
}

CChatView2::CChatView2(CGameApp& app, QWidget* parent) : CGameFormView(app, parent)
{
    setObjectName("chatFallback");
}

void CChatView2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
