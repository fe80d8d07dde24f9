// The poker deck's notification dispatcher.
#include "game/poker/PokerNotifyHandler.h"

#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/poker/PokerChatLines.h"
#include "game/poker/PokerNotifyRecords.h"
#include "game/poker/PokerProtocol.h"
#include "platform/ByteView.h"

#include <algorithm>
#include <vector>

namespace {

bool LongEnoughFor(std::span<const uint8_t> data, size_t needed, const char* what)
{
    if (data.size() >= needed)
        return true;
    GameLog("%s of %zu bytes dropped (at least %zu expected)", what, data.size(), needed);
    return false;
}

}  // namespace

CPokerNotifyHandler::CPokerNotifyHandler(CCardGameApp& app) : CCardNotifyHandler(app), m_pokerApp(app) {}

bool CPokerNotifyHandler::Dispatch(int32_t notificationId, std::span<const uint8_t> data)
{
    if (notificationId == NTF_STEAL_RESULT) {
        OnPokerStealResult(data);
        return true;
    }
    return CCardNotifyHandler::Dispatch(notificationId, data);
}

void CPokerNotifyHandler::AddStartedLine(int32_t userId)
{
    m_pokerApp.AppendChatText(PokerStartedLine(m_pokerApp.GetUserDisplayName(userId)));
}

void CPokerNotifyHandler::OnCardDrawn(std::span<const uint8_t> data)
{
    if (!LongEnoughFor(data, kPokerCardDrawnSize, "card-drawn notice"))
        return;
    std::vector<uint8_t> copy(data.begin(), data.end());
    int32_t kings = CPokerCardDrawnView(copy).KingCount();
    int32_t kept = std::clamp(kings, int32_t(0), int32_t(kDrawnKingSlots));
    if (kept != kings) {
        GameLog("card-drawn notice: %d kings cut to %d", int(kings), int(kept));
        platform::ByteWriter(copy).PutI32(kDrawnKingsCountOffset, kept);
    }
    if (ICardTableHandlers* table = m_pokerApp.GetCardTable())
        table->OnCardDrawn(copy);
}

void CPokerNotifyHandler::OnPeng(std::span<const uint8_t> data)
{
    if (!LongEnoughFor(data, kPokerClaimSize, "peng notice"))
        return;
    std::vector<uint8_t> copy(data.begin(), data.end());
    CutTakenCounts(copy, kClaimTakenCountsOffset, kPengTakenCounts, kClaimTakenSlots);
    if (ICardTableHandlers* table = m_pokerApp.GetCardTable())
        table->OnPengDone(copy);
}

void CPokerNotifyHandler::OnGang(std::span<const uint8_t> data)
{
    if (!LongEnoughFor(data, kPokerClaimSize, "gang notice"))
        return;
    std::vector<uint8_t> copy(data.begin(), data.end());
    CutTakenCounts(copy, kClaimTakenCountsOffset, kGangTakenCounts, kClaimTakenSlots);
    if (ICardTableHandlers* table = m_pokerApp.GetCardTable())
        table->OnGangDone(copy);
}

void CPokerNotifyHandler::OnPokerStealResult(std::span<const uint8_t> data)
{
    if (!LongEnoughFor(data, kPokerStealResultSize, "steal result"))
        return;
    std::vector<uint8_t> copy(data.begin(), data.end());
    CutTakenCounts(copy, kStealResultTakenCountsOffset, kStealResultTakenCounts, kStealResultTakenSlots);
    // The shared handler cuts the number of sets to the four slots.
    OnStealResult(copy);
}
