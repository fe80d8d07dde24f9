// The game's notification dispatcher.
#include "game/CardNotifyHandler.h"

#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/NotifyRecords.h"
#include "game/RequestRecords.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/GameAppHooks.h"

#include <algorithm>
#include <string_view>

namespace {

// A copy of the record with the count at offset set to value, when it differs.
std::span<const uint8_t> WithCount(std::span<const uint8_t> data, size_t offset, int32_t value,
                                   std::vector<uint8_t>& copy, const char* what)
{
    // The offset must lie inside the record, so this runs after the length check. The result views
    // either the caller's data or the caller's copy, and both must outlive it. With a stored count
    // of 9 and a value of 4, the copy says 4 and the received bytes stay as they were.
    const int32_t count = platform::ByteReader(data).I32(offset);
    if (count == value)
        return data;
    GameLog("%s: count %d cut to %d", what, int(count), int(value));
    copy.assign(data.begin(), data.end());
    platform::ByteWriter(copy).PutI32(offset, value);
    return copy;
}

// Opens a colour tag for the chat pane. Names put after it are escaped, so that characters in a
// name are not read as further markup.
std::string ExitLineStart() { return " <c=" + std::to_string(kExitLineColour) + ">"; }

}  // namespace

CCardNotifyHandler::CCardNotifyHandler(CCardGameApp& app) : CGameNotifyHandler(app), m_cardApp(app) {}

bool CCardNotifyHandler::LongEnough(std::span<const uint8_t> data, size_t needed, const char* what)
{
    // A minimum, not an exact size: longer records pass whole, and handlers must allow for extra
    // bytes at the end.
    if (data.size() >= needed)
        return true;
    GameLog("%s of %zu bytes dropped (at least %zu expected)", what, data.size(), needed);
    return false;
}

namespace {

template <size_t kBytes>
size_t Bytes(CCardGameApp&)
{
    // Gives a fixed size the same function type as the lambdas in the notification table, which
    // look their size up in the running application.
    return kBytes;
}
const CardProtocol& ProtocolOf(CCardGameApp& app) { return app.GetCardConnection().Protocol(); }

}  // namespace

const CCardNotifyHandler::Notification* CCardNotifyHandler::FindNotification(int32_t notificationId)
{
    using H = CCardNotifyHandler;
    // Minimum sizes are functions because this static table is built once, while some sizes depend
    // on the application's protocol or record layout and are looked up at each check. The trailing
    // true marks notifications of the draw phase. A new entry's minimum must cover the fields its
    // handler reads without a test of its own.
    static const Notification notifications[] = {
        {NTF_PLAYER_READY, "player-ready notice", Bytes<PlayerReadyRecord::kSize>, &H::OnPlayerReady},
        {NTF_ROUND_START, "round-start notice",
         [](CCardGameApp& app) { return app.GetGameState()->Layout().roundStartSize; }, &H::OnRoundStart},
        {NTF_ROUND_END, "round-end notice",
         [](CCardGameApp& app) { return app.GetGameState()->Layout().roundResultSize; }, &H::OnRoundEnd},
        {NTF_LOOK_CARD_ASK, "look-card question", Bytes<LookCardAskRecord::kSize>, &H::OnLookCardAsk},
        {NTF_LOOK_CARD_PERMISSION, "look-card permission", Bytes<LookCardPermissionRecord::kSize>,
         &H::OnLookCardPermission},
        {NTF_CARD_PLAYED, "card-played notice", Bytes<CardPlayedRecord::kSize>, &H::OnCardPlayed},
        {NTF_HAND_REFRESH, "hand refresh", Bytes<HandRefreshRecord::kSize>, &H::OnHandRefresh},
        {NTF_CARD_DRAWN, "card-drawn notice", [](CCardGameApp& app) { return ProtocolOf(app).cardDrawnMinSize; },
         &H::OnCardDrawn},
        {NTF_PASSED, "pass notice", Bytes<0>, &H::OnPassed},
        {NTF_PENG, "peng notice", [](CCardGameApp& app) { return ProtocolOf(app).pengMinSize; }, &H::OnPeng},
        {NTF_CHI, "chi notice", Bytes<ChiRecord::kSize>, &H::OnChi},
        {NTF_GANG, "gang notice", [](CCardGameApp& app) { return ProtocolOf(app).gangMinSize; }, &H::OnGang},
        {NTF_GANG_EXPOSED, "gang notice", [](CCardGameApp& app) { return ProtocolOf(app).gangMinSize; },
         &H::OnGang},
        {NTF_RELAY, "relay", Bytes<kRelayHeaderSize>, &H::OnRelay},
        {NTF_EXIT_REQUEST, "exit request", Bytes<ExitRequestRecord::kSize>, &H::OnExitRequest},
        {NTF_EXIT_ANSWER, "exit answer", Bytes<ExitAnswerRecord::kSize>, &H::OnExitAnswer},
        {NTF_STEAL_RESULT, "steal result", [](CCardGameApp& app) { return ProtocolOf(app).stealResultMinSize; },
         &H::OnStealResult},
        {NTF_PIAO_CHOSEN, "piao notice", Bytes<PiaoChosenRecord::kSize>, &H::OnPiaoChosen, true},
        {NTF_BAO_RESULT, "bao result", Bytes<BaoResultRecord::kSize>, &H::OnBaoResult, true},
        {NTF_CONTINUE, "continue notice", Bytes<ContinueRecord::kSize>, &H::OnContinue, true},
        {NTF_DRAWN_PASSED, "drawn-card pass notice", Bytes<DrawnPassedRecord::kSize>, &H::OnDrawnPassed, true},
    };
    // The first entry with the id wins, so an id may stand in the table just once to be of use.
    for (const Notification& notification : notifications)
        if (notification.id == notificationId)
            return &notification;
    return nullptr;
}

bool CCardNotifyHandler::LongEnoughFor(const Notification& notification, std::span<const uint8_t> data) const
{
    return LongEnough(data, notification.minimumSize(m_cardApp), notification.name);
}

bool CCardNotifyHandler::Dispatch(int32_t notificationId, std::span<const uint8_t> data)
{
    // Three outcomes: an unlisted id goes to the framework, a listed one of sufficient length goes
    // to its handler, and a listed one that is too short is logged and dropped. Handlers therefore
    // run on records already measured, and calling one directly skips that check.
    const Notification* notification = FindNotification(notificationId);
    // A deck without the draw phase leaves those ids to the framework's dispatcher.
    if (!notification || (notification->drawPhase && !ProtocolOf(m_cardApp).hasDrawPhase))
        return CGameNotifyHandler::Dispatch(notificationId, data);
    // Every record is checked here, once, against the fields its handler reads.
    if (LongEnoughFor(*notification, data))
        (this->*notification->handler)(data);
    // True for a dropped record too: the id belongs to this game, and the framework must not try
    // the same bytes again.
    return true;
}

void CCardNotifyHandler::OnScores(std::span<const uint8_t> data) { CGameNotifyHandler::OnScores(data); }

void CCardNotifyHandler::OnPlayerLeft(std::span<const uint8_t> data)
{
    CGameNotifyHandler::OnPlayerLeft(data);
    // The player may have the window behind others; the game ends in front of him.
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->BringToFront();
    IGameFrame* frame = m_cardApp.GetMainFrame();
    // This notification is not in the table above, so its length is tested here. A record that is
    // too short costs the message but not the closing of the window below.
    if (LongEnough(data, PlayerLeftRecord::kSize, "player-left notice")) {
        const CPlayerLeftView in(data);
        std::string name = m_cardApp.GetPlayerDisplayName(in.Seat());
        std::string text;
        // A change of -50 is shown as 50 deducted. The lowest 32-bit value, -2147483648, has no
        // positive counterpart in 32 bits; widened first, it becomes 2147483648.
        if (in.Forced()) {
            // Changes are negated for the text; widened so that no value overflows.
            std::string silver = std::to_string(-int64_t(in.SilverChange()));
            std::string score = std::to_string(-int64_t(in.ScoreChange()));
            text = name + GBK_TEXT(" 已经强行退出，游戏结束。(扣除") + silver + GBK_TEXT("两,") + score + GBK_TEXT("分)");
        } else {
            text = name + GBK_TEXT(" 已经离开，游戏结束。");
        }
        m_cardApp.ShowTimedMessage(text, kPlayerLeftSeconds, kPlayerLeftStyle);
    }
    // The table is over either way.
    if (frame)
        frame->PostClose();
}

void CCardNotifyHandler::OnPlayerReady(std::span<const uint8_t> data)
{
    const CPlayerReadyView in(data);
    // Written before the seat is tested, since the line needs the user id alone: a notice with a
    // bad seat still leaves its line in the pane.
    AddStartedLine(in.UserId());
    int32_t seat = in.Seat();
    // The table is given seats from 0 to kSeatCount - 1 and nothing else; the seat comes straight
    // from the record.
    if (seat < 0 || seat >= kSeatCount) {
        GameLog("player-ready notice for seat %d ignored", int(seat));
        return;
    }
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPlayerReady(seat);
}

void CCardNotifyHandler::AddStartedLine(int32_t userId)
{
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->AddStartedLine(userId);
}

void CCardNotifyHandler::OnRoundStart(std::span<const uint8_t> data)
{
    CGameStateStore* store = m_cardApp.GetGameState();
    // The store takes the snapshot before the table is told, because the table's call carries no
    // data. If the store refuses it, the table is not told of a new round at all.
    if (!store->SetSnapshot(data))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnRoundStart();
}

void CCardNotifyHandler::OnRoundEnd(std::span<const uint8_t> data)
{
    CGameStateStore* store = m_cardApp.GetGameState();
    const GameRecordLayout& layout = store->Layout();
    // The store is filled first, and the number it returns decides the count the table will see.
    int carried = store->SetRoundResult(data);
    // The summary keeps the bytes as received, before the count is corrected. The length is
    // limited because taking more bytes than a span holds is undefined.
    m_cardApp.SetRoundSummary(data.first(std::min(data.size(), kRoundSummarySize)));
    std::vector<uint8_t> copy;
    // If the record claims 6 seat results and the store returned 4, the table gets a copy that
    // says 4. A negative return becomes 0, so the table has no seat results to walk through.
    std::span<const uint8_t> checked =
        WithCount(data, layout.seatResultCount, std::max(carried, 0), copy, "round-end seat results");
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnRoundEnd(checked);
}

void CCardNotifyHandler::OnLookCardAsk(std::span<const uint8_t> data)
{
    int32_t asker = CLookCardAskView(data).AskerUserId();
    // Only a person at this table may ask; anyone else would open popups without end.
    if (!m_cardApp.FindPlayer(asker)) {
        GameLog("look-card question of user %d dropped: no such user at the table", int(asker));
        return;
    }
    // Refused without a word: neither the panes nor the asker hear of it from here.
    if (m_cardApp.IsLookCardAskRejected() || m_cardApp.IsUnwelcome(asker))
        return;
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->ShowLookCardAsk(asker);
}

void CCardNotifyHandler::OnLookCardPermission(std::span<const uint8_t> data)
{
    const CLookCardPermissionView in(data);
    int32_t lookerOn = in.LookerOnUserId();
    int32_t allowed = in.Allowed();
    if (lookerOn == m_cardApp.GetMyUserId()) {
        CGameStateStore* store = m_cardApp.GetGameState();
        // Read before the new value overwrites it, to catch the change from allowed to refused. A
        // refusal that follows a refusal does not call the table again.
        const bool had = store->GetLookCardPermission();
        store->SetLookCardPermission(allowed);
        // Taken back, the permission takes the watched hand out of my sight at once.
        if (had && !allowed && m_cardApp.IsLookerOn())
            if (ICardTableHandlers* table = m_cardApp.GetCardTable())
                table->OnLookCardWithdrawn();
    }
    // My own answer wrote its line when I gave it; the server's word of it is not shown twice.
    const int32_t player = in.PlayerUserId();
    if (player == m_cardApp.GetMyUserId() && !m_cardApp.IsLookerOn())
        return;
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->AddLookCardPermissionLine(player, lookerOn, allowed != 0);
}

void CCardNotifyHandler::OnCardPlayed(std::span<const uint8_t> data)
{
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnCardPlayed(data);
}

void CCardNotifyHandler::OnHandRefresh(std::span<const uint8_t> data)
{
    // Counts the whole four-byte ids that really arrived; one to three bytes left over are
    // ignored. With 30 bytes of cards that is 7, so a stated count of 9 becomes 7 and a negative
    // one becomes 0.
    int32_t received = int32_t((data.size() - HandRefreshRecord::kCards) / 4);
    int32_t count = std::clamp(CHandRefreshView(data).Count(), int32_t(0), received);
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked = WithCount(data, HandRefreshRecord::kCount, count, copy, "hand refresh");
    // A refresh tells the hand's ids; one that names no card would turn the hand's faces to
    // nothing (and show a looker-on a hand he may not see).
    const CHandRefreshView view(checked);
    // An empty hand is valid and passes without a card. Otherwise one real id is enough: -1, -1,
    // 12 goes through, while -1, -1 is dropped and the table keeps the hand it shows.
    bool namesCard = count == 0;
    for (int32_t index = 0; index < count && !namesCard; ++index)
        namesCard = view.Card(size_t(index)) >= 0;
    if (!namesCard) {
        GameLog("hand refresh of %d cards names no card; dropped", int(count));
        return;
    }
    // The table gets the checked record, whose count agrees with the ids present, and can loop by
    // it.
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnHandRefresh(checked);
}

void CCardNotifyHandler::OnCardDrawn(std::span<const uint8_t> data)
{
    // The minimum length of this record comes from the protocol, so the table has to read it by
    // that same protocol.
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnCardDrawn(data);
}

void CCardNotifyHandler::OnPassed(std::span<const uint8_t>)
{
    // A pass has a minimum length of 0 and its bytes are not read, so an empty record is enough.
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPassed();
}

void CCardNotifyHandler::OnPeng(std::span<const uint8_t> data)
{
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPengDone(data);
}

void CCardNotifyHandler::OnChi(std::span<const uint8_t> data)
{
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnChiDone(data);
}

void CCardNotifyHandler::OnGang(std::span<const uint8_t> data)
{
    // Serves both gang ids. The table is not told which one arrived; the record is all it gets.
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnGangDone(data);
}

void CCardNotifyHandler::OnRelay(std::span<const uint8_t> data)
{
    RelayHeader header;
    std::span<const uint8_t> payload;
    // Shorter than its head it never gets here: the dispatch has dropped it.
    if (!RelayHeader::Decode(data, header, payload))
        return;
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked;
    // Decoding may yield a shorter payload than the record declares. The table receives the whole
    // record, not the decoded parts, so its length field has to agree: 100 declared with 60
    // decoded is rewritten to 60. WithCount cannot do this, as it handles four-byte counts and
    // this field has two.
    if (const uint16_t declared = platform::ByteReader(data).U16(RelayRecord::kPayloadLength);
        declared != header.payloadLength) {
        GameLog("relay: payload length %u cut to %u", unsigned(declared), unsigned(header.payloadLength));
        copy.assign(data.begin(), data.end());
        // The copy is patched before the span is taken from it and lives to the end of the method,
        // so the table may read it during the call but must not keep the span.
        platform::ByteWriter(copy).PutU16(RelayRecord::kPayloadLength, header.payloadLength);
        checked = copy;
    } else {
        checked = data;
    }
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnRelayMessage(checked);
}

void CCardNotifyHandler::OnExitRequest(std::span<const uint8_t> data)
{
    const CExitRequestView in(data);
    int32_t asker = in.AskerUserId();
    // Tested before the popup and the chat line, so an id that matches no one at the table
    // produces neither.
    if (!m_cardApp.FindPlayer(asker)) {
        GameLog("exit request of user %d dropped: no such user at the table", int(asker));
        return;
    }
    std::string reason = in.Reason();
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->ShowExitRequest(asker, reason);
    // Written even when no panes are attached. The reason goes to the popup alone, while the chat
    // line carries just the asker's name.
    m_cardApp.AppendChatText(ExitLineStart() + EscapeChatText(m_cardApp.GetUserName(asker)) +
                             GBK_TEXT("请求退出") + " \r\n");
}

void CCardNotifyHandler::OnExitAnswer(std::span<const uint8_t> data)
{
    const CExitAnswerView in(data);
    const std::string& verdict = in.Agreed() ? GBK_TEXT("答应") : GBK_TEXT("拒绝");
    // The line reads answerer, verdict, asker. An answer changes nothing else here: no popup opens
    // and the table is not told.
    m_cardApp.AppendChatText(ExitLineStart() + EscapeChatText(m_cardApp.GetUserName(in.AnswererUserId())) + verdict +
                             EscapeChatText(m_cardApp.GetUserName(in.AskerUserId())) + GBK_TEXT("的退出请求") +
                             " \r\n");
}

void CCardNotifyHandler::OnStealResult(std::span<const uint8_t> data)
{
    const CardProtocol& protocol = m_cardApp.GetCardConnection().Protocol();
    // The upper limit is the number of set slots in this game's record, not the bytes received:
    // with 4 slots a count of 9 becomes 4 and -1 becomes 0. The table can then use the count as a
    // loop bound.
    int32_t count =
        std::clamp(CStealResultView(data, protocol).SetCount(), int32_t(0), int32_t(protocol.stealResultSetSlots));
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked = WithCount(data, protocol.stealResultCountOffset, count, copy, "steal result");
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnStealResult(checked);
}

void CCardNotifyHandler::OnPiaoChosen(std::span<const uint8_t> data)
{
    // Reached only in a deck with the draw phase; in others the dispatch hands this id to the
    // framework.
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPiaoChosen(data);
}

void CCardNotifyHandler::OnBaoResult(std::span<const uint8_t> data)
{
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnBaoResult(data);
}

void CCardNotifyHandler::OnContinue(std::span<const uint8_t> data)
{
    // The table keeps the record whole; bytes it does not read may be missing and are zero.
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked = data;
    // The dispatch accepts a record shorter than the kept size, so the gap is filled here. Longer
    // records pass through uncut.
    if (data.size() < ContinueRecord::kKeptSize) {
        copy.assign(data.begin(), data.end());
        // Must come before the span is taken, since growing the vector can move its bytes and
        // leave an earlier span dangling.
        copy.resize(ContinueRecord::kKeptSize, 0);
        checked = copy;
    }
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnContinue(checked);
}

void CCardNotifyHandler::OnDrawnPassed(std::span<const uint8_t> data)
{
    // Another draw-phase notification, kept apart from the plain pass: this one carries a record
    // and goes to a table method of its own.
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnDrawnCardPassed(data);
}
