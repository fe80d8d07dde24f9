// The game's notification dispatcher.
#include "game/CardNotifyHandler.h"

#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/GameAppHooks.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kPlayerReadySize = 16;
constexpr size_t kLookCardAskSize = 4;
constexpr size_t kLookCardPermissionSize = 24;
constexpr size_t kCardPlayedSize = 88;
constexpr size_t kHandRefreshSize = 12;
constexpr size_t kHandRefreshCount = 8;
constexpr size_t kChiSize = 28;
constexpr size_t kExitRequestSize = 16;
constexpr size_t kExitReasonOffset = 16;
constexpr size_t kExitAnswerSize = 24;
constexpr size_t kPiaoChosenSize = 36;
constexpr size_t kBaoResultSize = 92;
constexpr size_t kContinueSize = 80;
// The whole continue record, which the table keeps for the step after the draw.
constexpr size_t kContinueRecordSize = 92;
constexpr size_t kDrawnPassedSize = 76;
constexpr size_t kPlayerLeftSize = 28;
constexpr size_t kRelayLengthOffset = 36;

int32_t IntAt(std::span<const uint8_t> data, size_t offset) { return platform::ByteReader(data).I32(offset); }

// A copy of the record with the count at offset set to value, when it differs.
std::span<const uint8_t> WithCount(std::span<const uint8_t> data, size_t offset, int32_t value,
                                   std::vector<uint8_t>& copy, const char* what)
{
    if (IntAt(data, offset) == value)
        return data;
    GameLog("%s: count %d cut to %d", what, int(IntAt(data, offset)), int(value));
    copy.assign(data.begin(), data.end());
    platform::ByteWriter(copy).PutI32(offset, value);
    return copy;
}

std::string ExitLineStart() { return " <c=" + std::to_string(kExitLineColour) + ">"; }

}  // namespace

CCardNotifyHandler::CCardNotifyHandler(CCardGameApp& app) : CGameNotifyHandler(app), m_cardApp(app) {}

bool CCardNotifyHandler::LongEnough(std::span<const uint8_t> data, size_t needed, const char* what)
{
    if (data.size() >= needed)
        return true;
    GameLog("%s of %zu bytes dropped (at least %zu expected)", what, data.size(), needed);
    return false;
}

bool CCardNotifyHandler::Dispatch(int32_t notificationId, std::span<const uint8_t> data)
{
    switch (notificationId) {
    case NTF_PLAYER_READY:
        OnPlayerReady(data);
        return true;
    case NTF_ROUND_START:
        OnRoundStart(data);
        return true;
    case NTF_ROUND_END:
        OnRoundEnd(data);
        return true;
    case NTF_LOOK_CARD_ASK:
        OnLookCardAsk(data);
        return true;
    case NTF_LOOK_CARD_PERMISSION:
        OnLookCardPermission(data);
        return true;
    case NTF_CARD_PLAYED:
        OnCardPlayed(data);
        return true;
    case NTF_HAND_REFRESH:
        OnHandRefresh(data);
        return true;
    case NTF_CARD_DRAWN:
        OnCardDrawn(data);
        return true;
    case NTF_PASSED:
        OnPassed(data);
        return true;
    case NTF_PENG:
        OnPeng(data);
        return true;
    case NTF_CHI:
        OnChi(data);
        return true;
    case NTF_GANG:
    case NTF_GANG_EXPOSED:
        OnGang(data);
        return true;
    case NTF_RELAY:
        OnRelay(data);
        return true;
    case NTF_EXIT_REQUEST:
        OnExitRequest(data);
        return true;
    case NTF_EXIT_ANSWER:
        OnExitAnswer(data);
        return true;
    case NTF_STEAL_RESULT:
        OnStealResult(data);
        return true;
    default:
        break;
    }
    if (m_cardApp.GetCardConnection().Protocol().hasDrawPhase) {
        switch (notificationId) {
        case NTF_PIAO_CHOSEN:
            OnPiaoChosen(data);
            return true;
        case NTF_BAO_RESULT:
            OnBaoResult(data);
            return true;
        case NTF_CONTINUE:
            OnContinue(data);
            return true;
        case NTF_DRAWN_PASSED:
            OnDrawnPassed(data);
            return true;
        default:
            break;
        }
    }
    return CGameNotifyHandler::Dispatch(notificationId, data);
}

void CCardNotifyHandler::OnScores(std::span<const uint8_t> data) { CGameNotifyHandler::OnScores(data); }

void CCardNotifyHandler::OnPlayerLeft(std::span<const uint8_t> data)
{
    CGameNotifyHandler::OnPlayerLeft(data);
    // The player may have the window behind others; the game ends in front of him.
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->BringToFront();
    IGameFrame* frame = m_cardApp.GetMainFrame();
    if (LongEnough(data, kPlayerLeftSize, "player-left notice")) {
        platform::ByteReader in(data);
        std::string name = m_cardApp.GetPlayerDisplayName(in.I32(4));
        std::string text;
        if (in.I32(8) != 0) {
            // Changes are negated for the text; widened so that no value overflows.
            std::string silver = std::to_string(-int64_t(in.I32(24)));
            std::string score = std::to_string(-int64_t(in.I32(20)));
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
    if (!LongEnough(data, kPlayerReadySize, "player-ready notice"))
        return;
    AddStartedLine(IntAt(data, 0));
    int32_t seat = IntAt(data, 12);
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
    if (!LongEnough(data, store->Layout().roundStartSize, "round-start notice") || !store->SetSnapshot(data))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnRoundStart();
}

void CCardNotifyHandler::OnRoundEnd(std::span<const uint8_t> data)
{
    CGameStateStore* store = m_cardApp.GetGameState();
    const GameRecordLayout& layout = store->Layout();
    if (!LongEnough(data, layout.roundResultSize, "round-end notice"))
        return;
    int carried = store->SetRoundResult(data);
    m_cardApp.SetRoundSummary(data.first(std::min(data.size(), kRoundSummarySize)));
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked =
        WithCount(data, layout.seatResultCount, std::max(carried, 0), copy, "round-end seat results");
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnRoundEnd(checked);
}

void CCardNotifyHandler::OnLookCardAsk(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kLookCardAskSize, "look-card question"))
        return;
    int32_t asker = IntAt(data, 0);
    if (m_cardApp.IsLookCardAskRejected() || m_cardApp.IsUnwelcome(asker))
        return;
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->ShowLookCardAsk(asker);
}

void CCardNotifyHandler::OnLookCardPermission(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kLookCardPermissionSize, "look-card permission"))
        return;
    int32_t lookerOn = IntAt(data, 16);
    int32_t allowed = IntAt(data, 20);
    if (lookerOn == m_cardApp.GetMyUserId())
        m_cardApp.GetGameState()->SetLookCardPermission(allowed);
    // My own answer wrote its line when I gave it; the server's word of it is not shown twice.
    const int32_t player = IntAt(data, 0);
    if (player == m_cardApp.GetMyUserId() && !m_cardApp.IsLookerOn())
        return;
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->AddLookCardPermissionLine(player, lookerOn, allowed != 0);
}

void CCardNotifyHandler::OnCardPlayed(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kCardPlayedSize, "card-played notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnCardPlayed(data);
}

void CCardNotifyHandler::OnHandRefresh(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kHandRefreshSize, "hand refresh"))
        return;
    int32_t received = int32_t((data.size() - kHandRefreshSize) / 4);
    int32_t count = std::clamp(IntAt(data, kHandRefreshCount), int32_t(0), received);
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked = WithCount(data, kHandRefreshCount, count, copy, "hand refresh");
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnHandRefresh(checked);
}

void CCardNotifyHandler::OnCardDrawn(std::span<const uint8_t> data)
{
    if (!LongEnough(data, m_cardApp.GetCardConnection().Protocol().cardDrawnMinSize, "card-drawn notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnCardDrawn(data);
}

void CCardNotifyHandler::OnPassed(std::span<const uint8_t>)
{
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPassed();
}

void CCardNotifyHandler::OnPeng(std::span<const uint8_t> data)
{
    if (!LongEnough(data, m_cardApp.GetCardConnection().Protocol().pengMinSize, "peng notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPengDone(data);
}

void CCardNotifyHandler::OnChi(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kChiSize, "chi notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnChiDone(data);
}

void CCardNotifyHandler::OnGang(std::span<const uint8_t> data)
{
    if (!LongEnough(data, m_cardApp.GetCardConnection().Protocol().gangMinSize, "gang notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnGangDone(data);
}

void CCardNotifyHandler::OnRelay(std::span<const uint8_t> data)
{
    RelayHeader header;
    std::span<const uint8_t> payload;
    if (!RelayHeader::Decode(data, header, payload)) {
        LongEnough(data, kRelayHeaderSize, "relay");
        return;
    }
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked;
    if (platform::ByteReader(data).U16(kRelayLengthOffset) != header.payloadLength) {
        GameLog("relay: payload length %u cut to %u", unsigned(platform::ByteReader(data).U16(kRelayLengthOffset)),
                unsigned(header.payloadLength));
        copy.assign(data.begin(), data.end());
        platform::ByteWriter(copy).PutU16(kRelayLengthOffset, header.payloadLength);
        checked = copy;
    } else {
        checked = data;
    }
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnRelayMessage(checked);
}

void CCardNotifyHandler::OnExitRequest(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kExitRequestSize, "exit request"))
        return;
    int32_t asker = IntAt(data, 0);
    // The reason as far as it was received, up to its first NUL.
    std::string reason = platform::ByteReader(data).CString(kExitReasonOffset, kExitReasonSize);
    if (ICardGamePanes* panes = m_cardApp.GetCardPanes())
        panes->ShowExitRequest(asker, reason);
    m_cardApp.AppendChatText(ExitLineStart() + EscapeChatText(m_cardApp.GetUserName(asker)) +
                             GBK_TEXT("请求退出") + " \r\n");
}

void CCardNotifyHandler::OnExitAnswer(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kExitAnswerSize, "exit answer"))
        return;
    const std::string& verdict = IntAt(data, 20) != 0 ? GBK_TEXT("答应") : GBK_TEXT("拒绝");
    m_cardApp.AppendChatText(ExitLineStart() + EscapeChatText(m_cardApp.GetUserName(IntAt(data, 0))) + verdict +
                             EscapeChatText(m_cardApp.GetUserName(IntAt(data, 16))) + GBK_TEXT("的退出请求") +
                             " \r\n");
}

void CCardNotifyHandler::OnStealResult(std::span<const uint8_t> data)
{
    const CardProtocol& protocol = m_cardApp.GetCardConnection().Protocol();
    if (!LongEnough(data, protocol.stealResultMinSize, "steal result"))
        return;
    int32_t count = std::clamp(IntAt(data, protocol.stealResultCountOffset), int32_t(0),
                               int32_t(protocol.stealResultSetSlots));
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked = WithCount(data, protocol.stealResultCountOffset, count, copy, "steal result");
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnStealResult(checked);
}

void CCardNotifyHandler::OnPiaoChosen(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kPiaoChosenSize, "piao notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnPiaoChosen(data);
}

void CCardNotifyHandler::OnBaoResult(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kBaoResultSize, "bao result"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnBaoResult(data);
}

void CCardNotifyHandler::OnContinue(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kContinueSize, "continue notice"))
        return;
    // The table keeps the record whole; bytes it does not read may be missing and are zero.
    std::vector<uint8_t> copy;
    std::span<const uint8_t> checked = data;
    if (data.size() < kContinueRecordSize) {
        copy.assign(data.begin(), data.end());
        copy.resize(kContinueRecordSize, 0);
        checked = copy;
    }
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnContinue(checked);
}

void CCardNotifyHandler::OnDrawnPassed(std::span<const uint8_t> data)
{
    if (!LongEnough(data, kDrawnPassedSize, "drawn-card pass notice"))
        return;
    if (ICardTableHandlers* table = m_cardApp.GetCardTable())
        table->OnDrawnCardPassed(data);
}
