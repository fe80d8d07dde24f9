// Dispatch of the framework's notifications.
#include "shell/GameNotifyHandler.h"

#include "comm/ZrlLog.h"
#include "platform/Gbk.h"
#include "shell/GameApp.h"
#include "shell/GameConnectionRecords.h"

namespace {

// Turns a notification id and its raw bytes into calls on the panes and the application. Dispatch
// picks the handler; a handler that reads its data decodes it first and, when that fails, logs the
// size and returns before anything is changed. The frame and its panes are asked for anew on each
// notice and may be null, so player records, sounds and lobby messages are handled without them.
// Chat text passes through the filter below before a pane sees it, and the three table-ending
// notices share EndTable. Nothing is kept between notices but the reference to the application.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The range starts above "<" (0x3C), ">" (0x3E), the digits and the control characters, so none of
// these can be taken as the second half of a character.
bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Length of an emoticon tag "<><z=N>" at the start of text, or 0.
size_t FaceTagLength(std::string_view text)
{
    // The tag is matched from the start of text only. "<><z=12>" has its digits at 5 and 6 and its
    // ">" at 7, so the result is 8.
    constexpr std::string_view kOpen = "<><z=";
    if (text.substr(0, kOpen.size()) != kOpen)
        return 0;
    size_t i = kOpen.size();
    size_t digits = 0;
    // Stops after three digits: in "<><z=1234>" the next byte is then "4" and not ">", so the
    // result is 0 and the text is not kept as a tag.
    while (i < text.size() && IsDigit(text[i]) && digits < 3) {
        ++i;
        ++digits;
    }
    // The size test comes before text[i], because a text may end right after its digits.
    if (digits == 0 || i >= text.size() || text[i] != '>')
        return 0;
    return i + 1;
}

// Plain replacement of the first "%s", not printf formatting: a "%" inside the name is copied as
// it is, and a format without "%s" comes back unchanged.
std::string FormatWithName(const std::string& format, const std::string& name)
{
    std::string out = format;
    size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

}  // namespace

// Walks the text one character at a time: double-byte pairs first, then "<", then single bytes.
// The order matters, since a trail byte may have the value of an ordinary ASCII character and must
// not be looked at alone.
std::string MakeChatTextSafe(std::string_view text)
{
    const std::string& fullWidthLess = GBK_TEXT("＜");
    std::string out;
    // A replaced "<" grows from one byte to two; the spare 8 bytes cover a few of them, and more
    // just makes the string grow.
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (platform::IsGbkLeadByte(c)) {
            if (i + 1 >= text.size())
                break;  // half a character at the end
            if (IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]))) {
                out.append(text.substr(i, 2));
                i += 2;
            } else {
                // A lead byte without its second half must not swallow what follows (a line
                // break or a "<" would then pass unseen).
                out.push_back('?');
                // Steps over the lead byte alone, so the next byte is judged by itself: 0x81
                // followed by "<" gives "?" and then the full-width sign.
                ++i;
            }
            continue;
        }
        if (c == '<') {
            // The whole tag is copied at once. Going on byte by byte would meet its second "<" and
            // replace it.
            if (size_t face = FaceTagLength(text.substr(i))) {
                out.append(text.substr(i, face));
                i += face;
            } else {
                out += fullWidthLess;
                ++i;
            }
            continue;
        }
        out.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
        ++i;
    }
    return out;
}

// True means that the id was recognised, not that the data could be decoded: a dropped notice
// still counts as handled.
bool CGameNotifyHandler::Dispatch(int32_t notificationId, std::span<const uint8_t> data)
{
    switch (notificationId) {
    case NTF_CALL_PLAYER:
        OnCall(data);
        return true;
    case NTF_CHAT:
        OnChat(data);
        return true;
    case NTF_PLAYER_LEFT:
        OnPlayerLeft(data);
        return true;
    case NTF_LOOKER_LEFT:
        OnLookerLeft(data);
        return true;
    case NTF_LOBBY_FORWARD:
        OnLobbyForward(data);
        return true;
    case NTF_SCORES:
        OnScores(data);
        return true;
    case NTF_OUT_OF_SILVER:
        OnOutOfSilver(data);
        return true;
    case NTF_OUT_OF_SCORE:
        OnOutOfScore(data);
        return true;
    case NTF_SCORE_OVER_LIMIT:
        OnScoreOverLimit(data);
        return true;
    default:
        return false;
    }
}

void CGameNotifyHandler::OnScores(std::span<const uint8_t> data)
{
    ScoresNotice notice;
    if (!ScoresNotice::Decode(data, notice)) {
        ZrlLogPrintf("scores notice of %zu bytes dropped", data.size());
        return;
    }
    // The sign is tested first because a negative count cast to size_t would become huge. A
    // mismatch is only logged; the entries that did arrive are still applied.
    if (notice.declaredCount > 0 && size_t(notice.declaredCount) > notice.entries.size())
        ZrlLogPrintf("scores notice announces %d entries and carries %zu", int(notice.declaredCount),
                     notice.entries.size());
    for (const ScoreEntry& entry : notice.entries) {
        PlayerInfo* player = m_app.FindPlayer(entry.userId);
        // An entry for a user without a record is skipped here, but stays in the notice given to
        // the pane.
        if (!player)
            continue;
        player->SetSilver(entry.silver);
        player->SetScore(entry.score);
        player->SetCarriedValue(entry.carriedValue);
        // 15 bytes is what the 16-byte level name field holds beside its terminator.
        player->SetLevelName(GbkPrefix(entry.levelName, 15));
    }
    // Refreshed after the loop, so that the pane finds all the records already updated.
    if (IGameFrame* frame = m_app.GetMainFrame())
        if (IGamePlayerPane* pane = frame->GetPlayerPane())
            pane->RefreshScores(notice);
}

// The data is not read: any notice with this id ends the table and the connection. Without a frame
// the status text is still cleared and the connection dropped.
void CGameNotifyHandler::OnPlayerLeft(std::span<const uint8_t>)
{
    IGameFrame* frame = m_app.GetMainFrame();
    if (frame) {
        frame->SetWatchLeavers(false);
        if (IGameTablePane* table = frame->GetTablePane())
            table->OnTableOver();
    }
    m_app.ShowStatusText(std::string(), false);
    m_app.Disconnect();
}

void CGameNotifyHandler::OnChat(std::span<const uint8_t> data)
{
    ChatRecord chat;
    if (!ChatRecord::Decode(data, chat)) {
        ZrlLogPrintf("chat notice of %zu bytes dropped", data.size());
        return;
    }
    // Must stay ahead of the pane call, as the pane is handed the record with its text already
    // replaced.
    chat.text = MakeChatTextSafe(chat.text);
    if (IGameFrame* frame = m_app.GetMainFrame())
        if (IGameChatPane* pane = frame->GetChatPane())
            pane->OnChatReceived(chat);
}

void CGameNotifyHandler::OnCall(std::span<const uint8_t> data)
{
    CallRecord call;
    if (!CallRecord::Decode(data, call)) {
        ZrlLogPrintf("call notice of %zu bytes dropped", data.size());
        return;
    }
    if (IGameFrame* frame = m_app.GetMainFrame())
        if (IGameChatPane* pane = frame->GetChatPane())
            pane->OnCalled(call);
    // The pane is told of every decoded call, but the sound is for the called user alone. The test
    // for zero keeps a call that names nobody from matching an own id that is still 0.
    if (call.calledUserId != 0 && call.calledUserId == m_app.GetMyUserId())
        m_app.PlaySoundEffect(kCalledSoundId, kSoundAsync);
}

void CGameNotifyHandler::OnLobbyForward(std::span<const uint8_t> data)
{
    int32_t value = 0;
    if (!DecodeLeadingInt(data, value)) {
        ZrlLogPrintf("lobby notice of %zu bytes dropped", data.size());
        return;
    }
    IGameFrame* frame = m_app.GetMainFrame();
    // The value is passed on uninterpreted, with window handle 0 while there is no frame.
    m_app.PostToLobby(WM_LOBBY_NOTIFY, frame ? frame->WindowHandle() : 0, value);
}

void CGameNotifyHandler::OnLookerLeft(std::span<const uint8_t> data)
{
    int32_t userId = 0;
    if (!DecodeLeadingInt(data, userId)) {
        ZrlLogPrintf("looker-on notice of %zu bytes dropped", data.size());
        return;
    }
    const PlayerInfo* found = m_app.FindPlayer(userId);
    if (!found)
        return;
    // A copy, because the found record is cleared further down; the chat pane is given this copy
    // and not the live record.
    PlayerInfo leaver = *found;
    if (IGameFrame* frame = m_app.GetMainFrame()) {
        if (IGameChatPane* chat = frame->GetChatPane())
            chat->OnLookerLeft(leaver);
        if (IGamePlayerPane* players = frame->GetPlayerPane())
            players->RemoveUser(userId);
    }
    // Removing the user clears the record, with or without a player pane.
    m_app.ClearPlayer(userId);
}

// The parameter what names the notice in the log only; the user sees format with the name filled
// in. Data too short for a user id shows no box and leaves the window open.
void CGameNotifyHandler::EndTable(std::span<const uint8_t> data, const std::string& format, const char* what)
{
    int32_t userId = 0;
    if (!DecodeLeadingInt(data, userId)) {
        ZrlLogPrintf("%s notice of %zu bytes dropped", what, data.size());
        return;
    }
    m_app.ShowGameMessageBox(FormatWithName(format, m_app.GetUserName(userId)), kTableOverCountdownSeconds,
                             kTableOverMessageStyle);
    // The frame is fetched after the box, so no frame pointer is held while the box is shown.
    if (IGameFrame* frame = m_app.GetMainFrame())
        frame->PostClose();
}

void CGameNotifyHandler::OnOutOfSilver(std::span<const uint8_t> data)
{
    EndTable(data, GBK_TEXT("%s的银子不够了，这一桌游戏结束。"), "out-of-silver");
}

void CGameNotifyHandler::OnOutOfScore(std::span<const uint8_t> data)
{
    EndTable(data, GBK_TEXT("%s的积分不够了，这一桌游戏结束。"), "out-of-score");
}

void CGameNotifyHandler::OnScoreOverLimit(std::span<const uint8_t> data)
{
    EndTable(data, GBK_TEXT("%s的积分超出限制，这一桌游戏结束。"), "score-limit");
}
