// The card game's player pane.
#include "game/CardPlayerPane.h"

#include "comm/ZrlLog.h"
#include "game/CardConnection.h"
#include "game/ExitRequestDlg.h"
#include "shell/ChatMarkup.h"
#include "shell/ClientUtil.h"
#include "platform/Gbk.h"
#include "shell/GameApp.h"

#include <cstdio>

namespace {

// The longest GBK prefix of at most that many bytes that ends on a whole character.
std::string GbkPrefix(const std::string& text, size_t maxBytes)
{
    size_t end = 0;
    while (end < text.size()) {
        // A byte of 0x81 or more starts a two-byte character, so both bytes are taken or neither.
        // With a limit of 255 and nothing but two-byte characters, the result is 254 bytes.
        const size_t step = uint8_t(text[end]) >= 0x81 ? 2 : 1;
        // The second test drops a lead byte that ends the text without its partner, even when the
        // limit has room for it.
        if (end + step > maxBytes || end + step > text.size())
            break;
        end += step;
    }
    return text.substr(0, end);
}

}  // namespace

CPlayerView::CPlayerView(CGameApp& app, CCardConnection* connection, QWidget* parent)
    : CGamePlayerView(app, parent), m_connection(connection)
{
    setObjectName("playerPane");
}

CPlayerView::~CPlayerView() = default;

void CPlayerView::CustomizeMenu(PlayerMenu& menu, int row)
{
    CGamePlayerView::CustomizeMenu(menu, row);
    PlayerMenuItem* item = menu.Find(ID_PLAYER_LOOKCARD);
    if (!item)
        return;
    CGameApp& app = GetApp();
    const int32_t userId = int32_t(m_list.GetItemData(row));
    const bool mine = userId != 0 && app.IsWatcher(userId) && !app.IsLookerOn() &&
                      app.GetChairOf(userId) == app.GetMyChair();
    if (!mine) {
        item->grayed = true;
        return;
    }
    item->grayed = false;
    // The row's name, as the menu shows it (within the menu's 256-byte text).
    std::string name = m_list.GetItemText(row, 0);
    // The wording names what a click will do, not the present state: a listed user gets the
    // forbidding text, matching the negated IsListed in OnMenuCommand.
    item->text = (IsListed(userId) ? GBK_TEXT("禁止") : GBK_TEXT("允许")) + name + GBK_TEXT("看牌");
    if (item->text.size() > 255)
        item->text = GbkPrefix(item->text, 255);
}

void CPlayerView::OnMenuCommand(uint32_t id)
{
    if (id != ID_PLAYER_LOOKCARD) {
        CGamePlayerView::OnMenuCommand(id);
        return;
    }
    const int32_t userId = m_nCurrentUserId;
    // A user who is no longer in the list gets no answer, and nothing is sent.
    if (userId == 0 || m_list.FindItemByData(userId) < 0)
        return;
    OnLookCardAnswer(userId, !IsListed(userId));
}

void CPlayerView::OnLookCardAnswer(int32_t lookerOnUserId, bool allow)
{
    // Sending comes before the list changes, so after a failure the menu still offers the same
    // choice again.
    if (!m_connection || !m_connection->AnswerLookCard(lookerOnUserId, allow)) {
        ZrlLogWrite("the look-card answer could not be sent; the permission stays as it was");
        return;
    }
    if (allow)
        AddListed(lookerOnUserId);
    else
        RemoveListed(lookerOnUserId);
    // The sink is optional, and calling an empty std::function would throw.
    if (m_permissionLine)
        m_permissionLine(GetApp().GetMyUserId(), lookerOnUserId, allow);
}

void CPlayerView::ShowExitRequest(int32_t askerUserId, const std::string& reason)
{
    PlayResourceSound(kLookCardAskSound);
    ExitAsker asker;
    asker.userId = askerUserId;
    asker.userName = GetApp().GetShownUserName(askerUserId);
    asker.reason = reason;
    asker.portraitDir = GetApp().GetPortraitDir();
    asker.portraitNumber = GetApp().GetPortraitOf(askerUserId);
    // The callback keeps a plain pointer to this pane, so it must not run once the pane is gone.
    const bool opened = CExitAnswerPopup::Open(this, asker, [this](int32_t userId, int agree) {
        OnExitAnswer(userId, agree != 0);
    }) != nullptr;
    if (!opened)
        ZrlLogWrite("the exit request popup could not be opened");
}

void CPlayerView::OnExitAnswer(int32_t askerUserId, bool agree)
{
    if (!m_connection || !m_connection->AnswerExit(askerUserId, agree)) {
        ZrlLogWrite("the exit answer could not be sent");
        return;
    }
    char tag[32];
    // The colour goes into the tag in decimal: 0x2C5858 gives " <c=2906200>".
    std::snprintf(tag, sizeof tag, " <c=%d>", 0x2C5858);
    CGameApp& app = GetApp();
    // Only the names are escaped, so markup characters in them show as text while the colour tag
    // still works.
    app.AppendChatText(tag + EscapeChatText(app.GetUserName(app.GetMyUserId())) +
                       (agree ? GBK_TEXT("答应") : GBK_TEXT("拒绝")) + EscapeChatText(app.GetShownUserName(askerUserId)) +
                       GBK_TEXT("的退出请求") + " \r\n");
}
