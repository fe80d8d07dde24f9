// The card table's small shared steps: the turn clock, the prompts, the current seat and its
// cursor, the table card and the pile, and the action buttons.
#include "game/CardTable.h"

#include "engine/Entity.h"
#include "engine/NumberWidget.h"
#include "engine/SpriteButton.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/Gbk.h"

void CCardTable::ShowClock(int32_t seconds)
{
    CNumberWidget* clock = GetNumber(m_Objects[kTurnClockSlot]);
    if (!clock)
        return;
    if (seconds < 0) {
        const CGameStateStore* store = GetGameState();
        seconds = store ? store->GetTurnSeconds() : 0;
    }
    clock->SetValue(seconds);
    clock->Show();
}

void CCardTable::HideClock()
{
    if (CNumberWidget* clock = GetNumber(m_Objects[kTurnClockSlot]))
        clock->Hide();
}

void CCardTable::ShowPrompt(Prompt prompt)
{
    if (CEntity* entity = GetEntityOf(m_Objects[size_t(kFirstPromptSlot + prompt)]))
        ShowEntity(entity, true);
}

void CCardTable::SetCurrentSeat(int seat)
{
    if (CSeatControl* control = GetSeat(seat))
        if (CNumberWidget* clock = GetNumber(m_Objects[kTurnClockSlot])) {
            const EnginePoint at = control->GetClockPos();
            clock->MoveTo(at.x, at.y);
        }
    if (CGameStateStore* store = GetGameState())
        store->SetCurrentSeat(seat);
    UpdateTurnCursor();
}

void CCardTable::UpdateTurnCursor()
{
    const CGameStateStore* store = GetGameState();
    const bool myTurn = store && store->GetCurrentSeat() == m_MyChair && m_Phase == PHASE_PLAY;
    SetCachedCursor(myTurn ? GBK_TEXT("出牌") : GBK_TEXT("标准"));
}

bool CCardTable::CanSeeHand(int seat) const
{
    if (seat != m_MyChair)
        return false;
    if (!m_IsLookerOn)
        return true;
    const CGameStateStore* store = GetGameState();
    return store && store->GetLookCardPermission();
}

CCardControl* CCardTable::FindTableCard()
{
    for (int slot = 0; slot < kCardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_State == kCardOnTable)
            return card;
    return nullptr;
}

CCardControl* CCardTable::TakeFreeCard()
{
    for (int slot = 0; slot < kCardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_State == kCardFree) {
            card->m_State = kCardTaken;
            return card;
        }
    return nullptr;
}

void CCardTable::StopTurnClock()
{
    if (IEngineHost* host = GetHost())
        host->StopTimer(m_TurnTimerId);
    HideClock();
    m_Phase = PHASE_IDLE;
    HideActionButtons();
}

void CCardTable::HideActionButtons()
{
    for (int32_t id : {m_StartButton, m_StealButton, m_ChiButton, m_PengButton, m_PassButton, m_GangButton,
                       m_HuButton, m_GangExposedButton, m_BaoButton})
        if (CSpriteButton* button = GetSpriteButton(id))
            button->Hide();
    for (int prompt = 0; prompt < 4; ++prompt)
        if (CEntity* entity = GetEntityOf(m_Objects[size_t(kFirstPromptSlot + prompt)]))
            ShowEntity(entity, false);
}

int CCardTable::ShowActionButtons(uint32_t flags)
{
    if (flags == 0)
        return 0;
    HideActionButtons();
    const int32_t buttons[] = {m_PassButton, m_StealButton, m_ChiButton, m_PengButton,
                               m_GangButton, m_GangExposedButton, m_HuButton, m_BaoButton};
    const std::vector<int> places = ActionButtonPlaces(flags);
    for (size_t i = 0; i < places.size() && i < std::size(buttons); ++i)
        if (places[i] > 0)
            PlaceActionButton(places[i], buttons[i]);
    return 1;
}

void CCardTable::PlaceActionButton(int place, int32_t buttonId)
{
    CSpriteButton* button = GetSpriteButton(buttonId);
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!button || !mine)
        return;
    const EnginePoint at = ActionButtonPos(mine->GetClockPos(), place);
    button->MoveTo(at.x, at.y);
    button->Show();
}

bool CCardTable::IsAutoPlayOn()
{
    CEntity* banner = GetEntityOf(m_AutoPlayBanner);
    return banner && banner->IsVisible();
}
