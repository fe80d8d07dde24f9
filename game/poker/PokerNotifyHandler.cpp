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

// Routes the poker deck's notifications and limits the counts in them before they are passed on.
// Dispatch takes the steal result itself and leaves other ids to the shared dispatcher. The four
// record handlers each work on their own copy, because the incoming bytes are read-only. The
// drawn-card, peng and gang copies go to the card table if there is one, and the steal copy goes
// to the shared handler.
CPokerNotifyHandler::CPokerNotifyHandler(CCardGameApp& app) : CCardNotifyHandler(app), m_pokerApp(app) {}

bool CPokerNotifyHandler::Dispatch(int32_t notificationId, std::span<const uint8_t> data)
{
    if (notificationId == NTF_STEAL_RESULT) {
        // A record that is too short is dropped yet still counts as handled, so the shared
        // dispatcher does not get it.
        if (LongEnoughFor(*FindNotification(NTF_STEAL_RESULT), data))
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
    std::vector<uint8_t> copy(data.begin(), data.end());
    int32_t kings = CPokerCardDrawnView(copy).KingCount();
    // Kept within 0..4: 6 kings become 4, and -1 becomes 0.
    int32_t kept = std::clamp(kings, int32_t(0), int32_t(PokerCardDrawnRecord::kKingSlots));
    if (kept != kings) {
        GameLog("card-drawn notice: %d kings cut to %d", int(kings), int(kept));
        platform::ByteWriter(copy).PutI32(PokerCardDrawnRecord::kKingCount, kept);
    }
    if (ICardTableHandlers* table = m_pokerApp.GetCardTable())
        table->OnCardDrawn(copy);
}

void CPokerNotifyHandler::OnPeng(std::span<const uint8_t> data)
{
    std::vector<uint8_t> copy(data.begin(), data.end());
    // Three counts share six slots, so 3, 2, 4 become 3, 2, 1.
    CutTakenCounts(copy, PokerClaimRecord::kTakenCounts, PokerClaimRecord::kPengTakenCounts,
                   PokerClaimRecord::kTakenSlots);
    if (ICardTableHandlers* table = m_pokerApp.GetCardTable())
        table->OnPengDone(copy);
}

void CPokerNotifyHandler::OnGang(std::span<const uint8_t> data)
{
    std::vector<uint8_t> copy(data.begin(), data.end());
    // Only two counts are cut here; the four bytes between them and the card slots stay as
    // received.
    CutTakenCounts(copy, PokerClaimRecord::kTakenCounts, PokerClaimRecord::kGangTakenCounts,
                   PokerClaimRecord::kTakenSlots);
    if (ICardTableHandlers* table = m_pokerApp.GetCardTable())
        table->OnGangDone(copy);
}

void CPokerNotifyHandler::OnPokerStealResult(std::span<const uint8_t> data)
{
    std::vector<uint8_t> copy(data.begin(), data.end());
    // Must come before OnStealResult, which is given the cut copy. Three counts share twenty
    // slots: 12, 9, 5 become 12, 8, 0.
    CutTakenCounts(copy, PokerStealResultRecord::kTakenCounts, PokerStealResultRecord::kTakenCountSlots,
                   PokerStealResultRecord::kTakenSlots);
    // The shared handler cuts the number of sets to the four slots.
    OnStealResult(copy);
}
