// The card table's small shared steps: the turn clock, the prompts, the current seat and its
// cursor, the table card and the pile, and the action buttons.
#include "game/CardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/screen/Entity.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/Gbk.h"

#include <algorithm>

namespace {

// The order of this table sets the order on screen: ShowActionButtons and PlaceShownActionButtons
// both walk it and number the offered entries from 1, whatever the flag values are. An offer of
// 0x14 matches 0x4 and 0x10, so pass gets place 1 and hu place 2. Moving a row moves the button.
constexpr CardTableLayout::ActionButton kLongCardButtons[] = {
    {0x4, BUTTON_PASS}, {0x8, BUTTON_STEAL},          {0x1, BUTTON_CHI}, {0x2, BUTTON_PENG},
    {0x80, BUTTON_GANG}, {0x100, BUTTON_GANG_EXPOSED}, {0x10, BUTTON_HU}, {0x2000, BUTTON_BAO},
};

constexpr CardTableLayout::ActionEffect kLongCardEffects[] = {
    {1, 110},      // 吃效果
    {2, 109},      // 碰效果
    {0x80, 111},   // 杠效果
    {8, 112},      // 偷效果
    {0x2000, 113}, // 报效果
    {0x1000, 114}, // 漂效果
    {0x8000, 115}, // 不漂效果
};

} // namespace

// Translates a canonical command number into this layout's own. An empty table means the two
// numberings are the same, so the number passes through; with a filled table, a number that isn't
// listed gives 0, which callers must tell apart from a real command.
int32_t CardTableLayout::OwnCommand(int32_t canonical) const
{
    if (commands.empty())
        return canonical;
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [canonical](const CommandId& c) { return c.canonical == canonical; });
    return it != commands.end() ? it->own : 0;
}

// The reverse of OwnCommand, with the same two rules: an empty table passes the number through and
// an unlisted number gives 0. If two rows shared an own number, the first would win.
int32_t CardTableLayout::CanonicalCommand(int32_t own) const
{
    if (commands.empty())
        return own;
    const auto it =
        std::find_if(commands.begin(), commands.end(), [own](const CommandId& c) { return c.own == own; });
    return it != commands.end() ? it->canonical : 0;
}

// Built once on the first call and then shared by reference, so the result stays valid for the
// rest of the program. The empty command table makes OwnCommand and CanonicalCommand return their
// argument unchanged.
const CardTableLayout& CCardTable::LongCardLayout()
{
    static const CardTableLayout layout{
        .objectSlots = kObjectSlots,
        .cardSlots = kCardSlots,
        .firstSeatSlot = kFirstSeatSlot,
        .turnClockSlot = kTurnClockSlot,
        .secondClockSlot = kSecondClockSlot,
        .firstPromptSlot = kFirstPromptSlot,
        .promptCount = 4,
        .promptOffsets = {0, 1, 2, 3, -1},
        .waitingPromptFlagSlot = kWaitingPromptFlagSlot,
        .firstPictureSlot = kFirstPictureSlot,
        .actionEffects = kLongCardEffects,
        .resultBoxPicture = 118,
        .baseScorePicture = 126,
        .baseSilverPicture = 127,
        .hiddenEffectPicture = 129,
        .glowPicture = 130,
        .resultBoxTopMargin = 63,
        .piaoAndBao = true,
        .widgets = {.pileCounter = true, .gangExposedButton = true, .grabSprite = true, .startBeforePointer = false},
        .actionRowOffset = 126,
        .tableRowOffset = 126,
        .pileLeft = 94,
        .actionButtons = kLongCardButtons,
        .commands = {},
    };
    return layout;
}

// Turns a role from the layout's button table into the id this table holds for it. A role without
// a case gives 0.
int32_t CCardTable::ActionButtonId(ActionButtonRole role) const
{
    switch (role) {
    case BUTTON_PASS: return m_PassButton;
    case BUTTON_STEAL: return m_StealButton;
    case BUTTON_CHI: return m_ChiButton;
    case BUTTON_PENG: return m_PengButton;
    case BUTTON_GANG: return m_GangButton;
    case BUTTON_GANG_EXPOSED: return m_GangExposedButton;
    case BUTTON_HU: return m_HuButton;
    case BUTTON_BAO: return m_BaoButton;
    }
    return 0;
}

// A negative count asks for the turn length held in the game state store, or 0 when there is no
// store. Zero is a real value and is shown as it is.
void CCardTable::ShowClock(int32_t seconds)
{
    CNumberWidget* clock = GetNumber(TurnClockId());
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
    if (CNumberWidget* clock = GetNumber(TurnClockId()))
        clock->Hide();
}

// A negative slot means the layout has no such prompt, and the call then does nothing. The test
// must come before the index, since the cast to size_t would turn -1 into a huge one.
void CCardTable::ShowPrompt(Prompt prompt)
{
    const int slot = m_Layout->PromptSlot(prompt);
    if (CEntity* entity = slot >= 0 ? GetEntityOf(m_Objects[size_t(slot)]) : nullptr)
        ShowEntity(entity, true);
}

// Moves the clock to the seat if both exist, but records the seat either way. The store must be
// written before UpdateTurnCursor, which reads the seat back from it.
void CCardTable::SetCurrentSeat(int seat)
{
    if (CSeatControl* control = GetSeat(seat))
        if (CNumberWidget* clock = GetNumber(TurnClockId())) {
            const EnginePoint at = control->GetClockPos();
            clock->MoveTo(at.x, at.y);
        }
    if (CGameStateStore* store = GetGameState())
        store->SetCurrentSeat(seat);
    UpdateTurnCursor();
}

// Depends on both the stored seat and m_Phase, so set both before calling. The play cursor needs
// my own seat and PHASE_PLAY; without a store the standard one is used.
void CCardTable::UpdateTurnCursor()
{
    const CGameStateStore* store = GetGameState();
    const bool myTurn = store && store->GetCurrentSeat() == m_MyChair && m_Phase == PHASE_PLAY;
    SetCachedCursor(myTurn ? GBK_TEXT("出牌") : GBK_TEXT("标准"));
}

// Other seats' hands are never visible. At m_MyChair a player always sees the cards, while a
// looker-on needs the permission kept in the store.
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
    for (int slot = 0; slot < m_Layout->cardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_State == kCardOnTable)
            return card;
    return nullptr;
}

// Takes the free card in the lowest slot. Callers must handle null, which is returned and logged
// when no card is in the free state.
CCardControl* CCardTable::TakeFreeCard()
{
    for (int slot = 0; slot < m_Layout->cardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_State == kCardFree) {
            card->TakeFromPool();
            return card;
        }
    GameLog("card table: no free card left on the pile");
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

// Clears the start button and the layout's prompts along with the action buttons. m_OfferedActions
// is left alone, so hiding doesn't forget the offer.
void CCardTable::HideActionButtons()
{
    for (int32_t id : {m_StartButton, m_StealButton, m_ChiButton, m_PengButton, m_PassButton, m_GangButton,
                       m_HuButton, m_GangExposedButton, m_BaoButton})
        if (CSpriteButton* button = GetSpriteButton(id))
            button->Hide();
    for (int prompt = 0; prompt < m_Layout->promptCount; ++prompt)
        if (CEntity* entity = GetEntityOf(m_Objects[size_t(m_Layout->firstPromptSlot + prompt)]))
            ShowEntity(entity, false);
}

// Zero flags return 0 and leave the buttons already on screen untouched. Otherwise the old buttons
// and prompts are hidden first, so a prompt meant to accompany the new offer must be shown after
// this call. The flags are kept for PlaceShownActionButtons.
int CCardTable::ShowActionButtons(uint32_t flags)
{
    if (flags == 0)
        return 0;
    HideActionButtons();
    m_OfferedActions = flags;
    int place = 1;
    for (const CardTableLayout::ActionButton& button : m_Layout->actionButtons)
        if (flags & button.flag)
            PlaceActionButton(place++, ActionButtonId(button.role));
    return 1;
}

// Places are 50 apart and start at 1, so places 1 to 4 lie at -75, -25, +25 and +75 from the
// clock. With an offset of 126 and the clock at (400, 300), place 1 is (325, 174).
EnginePoint CCardTable::ActionButtonPos(const EnginePoint& clock, int place) const
{
    return {clock.x - 125 + 50 * place, clock.y - m_Layout->actionRowOffset};
}

void CCardTable::PlaceShownActionButtons()
{
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!mine || m_OfferedActions == 0)
        return;
    // The places the offer gave them; a button pressed or taken away since stays hidden.
    const EnginePoint clock = mine->GetClockPos();
    int place = 1;
    for (const CardTableLayout::ActionButton& button : m_Layout->actionButtons) {
        if (!(m_OfferedActions & button.flag))
            continue;
        const int32_t id = ActionButtonId(button.role);
        if (CSpriteButton* sprite = GetSpriteButton(id); sprite && IsShown(id)) {
            const EnginePoint at = ActionButtonPos(clock, place);
            sprite->MoveTo(at.x, at.y);
        }
        // Counts hidden buttons too, so the others keep their places. If 0x16 offered pass, peng
        // and hu and peng is now hidden, hu still sits at place 3.
        ++place;
    }
}

void CCardTable::PlaceActionButton(int place, int32_t buttonId)
{
    CSpriteButton* button = GetSpriteButton(buttonId);
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!button || !mine)
        return;
    const EnginePoint clock = mine->GetClockPos();
    const EnginePoint at = ActionButtonPos(clock, place);
    button->MoveTo(at.x, at.y);
    button->Show();
}

bool CCardTable::IsAutoPlayOn()
{
    CEntity* banner = GetEntityOf(m_AutoPlayBanner);
    return banner && banner->IsVisible();
}

// The phase is set first because SetCurrentSeat ends by choosing the cursor from it.
void CCardTable::EnterSeatPhase(int phase, int seat)
{
    m_Phase = phase;
    ShowClock();
    SetCurrentSeat(seat);
}

// Another seat's decision: the prompt only. The waiting flag belongs to my own accepted claim,
// and setting it here would keep automatic play silent when the decision comes to me next.
void CCardTable::ShowWaitForOthers()
{
    ShowPrompt(PROMPT_WAIT_OTHERS);
}

// Unlike ShowWaitForOthers, this raises the waiting flag and changes the phase. The clock and the
// current seat stay as they are.
void CCardTable::EnterClaimWait(int phase)
{
    WaitingPromptFlag() = 1;
    m_Phase = phase;
    ShowPrompt(PROMPT_WAIT_OTHERS);
}
