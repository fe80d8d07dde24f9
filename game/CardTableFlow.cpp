// The card table's round flow: phases, the turn clock, the command dispatch, the deal and the
// rebuild of a running round.
#include "game/CardTable.h"

#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/controls/NumberWidget.h"
#include "engine/controls/TextButton.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "engine/sound/SoundPlayer.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/CardTableCommands.h"
#include "game/GameLog.h"
#include "game/GameRecords.h"
#include "game/GameSettings.h"
#include "game/GameStateStore.h"
#include "game/NotifyRecords.h"
#include "game/SeatControl.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/MessageBoxProvider.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kTurnTimerPeriodMs = 1000;
constexpr int32_t kSpaceKey = 32;
// Events a button hears: pressed, released, clicked.
constexpr int32_t kButtonPressed = 4;
constexpr int32_t kButtonReleased = 5;
constexpr int32_t kButtonClicked = 8;
// The clock's warning sound when three seconds are left.
constexpr int32_t kClockWarningSound = 29016;
constexpr uint32_t kClockWarningFlags = 5;
constexpr int32_t kClockWarningAt = 3;
constexpr int32_t kPiaoClockSeconds = 20;
// The program's message box always counts down; a failed ready request's text stays this long.
constexpr int kReadyFailedSeconds = 15;

constexpr uint32_t kDealStepMs = 50;
constexpr uint32_t kDealDoneMs = 200;
constexpr uint32_t kBankerCardStepMs = 200;
constexpr uint32_t kBankerCardSortMs = 700;
constexpr double kBankerCardSpeed = 30.0;
constexpr uint32_t kAutoPlayDrawnMs = 2000;
constexpr uint32_t kContinueMs = 1000;
constexpr uint32_t kPresenceCheckMs = 5000;
constexpr uint32_t kOnlineListMs = 5000;
constexpr uint32_t kBringToFrontMs = 3000;

constexpr int kDealRounds = 11;
constexpr int kOwnHandSlots = 36;
// The banker's extra card is the twelfth entry of my own hand list (snapshot +1704).
constexpr int kBankerExtraCardSlot = 11;
constexpr int kBankerExtraCardColumn = 11;
// The table keeps five steal options.
constexpr int kStealOptionSlots = 5;

constexpr uint32_t kNamePlateTextColour = 0x00FF00;
constexpr int32_t kPileZOrder = 7;
constexpr uint32_t kCancelLevel = 7;
constexpr double kFadeStep = 0.05;

// The continue record after the draw.

bool IsSeatNumber(int seat) { return seat >= 0 && seat < kSeatCount; }

int32_t CardControlId(const CCardControl* card) { return card ? card->GetControlId() : 0; }

// The card a command names by its control id; only the table's own cards count.
CCardControl* CardOfMessage(CCardTable& table, const SceneMessage& message)
{
    const int32_t* controlId = message.DataAs<int32_t>();
    if (!controlId || *controlId == 0)
        return nullptr;
    for (int slot = 0; slot < table.Layout().cardSlots; ++slot)
        if (table.GetObject(slot) == *controlId)
            return table.GetCard(slot);
    GameLog("command %d names control %d, which is no card of the table", int(message.id), int(*controlId));
    return nullptr;
}

// The offered steal option a command names by its index.
StealOption* StealOptionOfMessage(CCardTable& table, const SceneMessage& message)
{
    const int32_t* index = message.DataAs<int32_t>();
    // The count is of the chosen options; any slot holding an offered set may be clicked.
    if (!index || *index < 0 || *index >= kStealOptionSlots || table.GetStealOptions()[*index].count <= 0) {
        GameLog("command %d names no offered steal option", int(message.id));
        return nullptr;
    }
    return table.GetStealOptions() + *index;
}

void ShowControl(CCardTable& table, int32_t controlId, bool show)
{
    ControlRecord* record = controlId ? table.Scene().GetControl(controlId) : nullptr;
    auto* control = record ? dynamic_cast<CControl*>(record->handler) : nullptr;
    if (!control)
        return;
    show ? control->Show() : control->Hide();
}

void StartTurnTimer(CCardTable& table)
{
    if (IEngineHost* host = table.GetHost(); host && table.GetTurnTimerId() != 0)
        host->StartTimer(table.GetTurnTimerId(), kTurnTimerPeriodMs);
}

// Whether the clock ran out on a decision of mine (auto-play then takes over).
bool IsMyDecisionPending(CCardTable& table)
{
    const CGameStateStore* store = table.GetGameState();
    const int phase = table.GetPhase();
    const bool myTurn = store && store->GetCurrentSeat() == table.GetMyChair();
    return (phase == PHASE_PLAY && myTurn) || (phase == PHASE_CLAIM && table.IsShown(table.m_PassButton)) ||
           (phase == PHASE_STEAL && table.IsShown(table.m_StealButton)) || phase == PHASE_BAO_BEFORE_EXTRA_CARD ||
           table.IsShown(table.m_BaoButton) || (phase == PHASE_PIAO && table.IsShown(table.m_PiaoButton)) ||
           (phase == PHASE_DRAWN_DECISION && table.IsShown(table.m_PassButton));
}

bool IsAnySeatOffline(CCardTable& table)
{
    for (int seat = 0; seat < kSeatCount; ++seat)
        if (const CSeatControl* control = table.GetSeat(seat))
            if (const CEntity* mark = table.GetEntityOf(control->m_OfflineMarkId); mark && mark->IsVisible())
                return true;
    return false;
}

// A card on its way back to the pile runs no Applies; its move into the pool is the caller's.
void StopCardApplies(CCardTable& table, CCardControl& card)
{
    table.CancelEntityApplies(card.GetEntityId(), kCancelLevel, 0);
}

// A card back on the pile, looking so, where it lay.
void ReturnCardToPile(CCardTable& table, CCardControl& card)
{
    StopCardApplies(table, card);
    card.TurnDownInPile(CCardTable::kColourKey);
}

EnginePoint PilePos(CCardTable& table, int slot)
{
    const ViewportInfo& view = table.Scene().GetScreen().GetViewport();
    const CardTableLayout& layout = table.Layout();
    return EnginePoint{view.width / 2 + layout.pileLeft - 2 * slot, view.height / 3 + layout.tableRowOffset};
}

// Lays a seat's hand out again: sorted when I may see it, else one card per column.
void ArrangeSeat(CCardTable& table, int seat)
{
    CSeatControl* control = table.GetSeat(seat);
    if (!control)
        return;
    control->SetCanSeeHand(table.CanSeeHand(seat));
    if (const GameSettings* settings = table.GetSettings())
        control->SetSortMode(settings->SortMode);
    control->Resort();
}

// A looker-on's watched hand in the order it was dealt or rebuilt: a looker-on sorts only by
// its own sort button.
void ArrangeWatchedHand(CCardTable& table, CSeatControl& seat)
{
    seat.SetCanSeeHand(table.CanSeeHand(seat.m_Chair));
    seat.ArrangeUnsorted();
    seat.Relayout(0);
}

// The seat's card held apart from its hand: the one with the id when there is one, else the
// first.
CCardControl* FindDrawnCard(const CSeatControl& seat, LongCardId id = kNoCard)
{
    CCardControl* first = nullptr;
    for (CCardControl* card : seat.GetChildCards()) {
        if (card->m_State != kCardDrawn)
            continue;
        if (id != kNoCard && card->m_CardId == id)
            return card;
        if (!first)
            first = card;
    }
    return first;
}

// My turn to play: the prompt, or with bao declared the drawn card plays itself.
void StartOwnTurn(CCardTable& table)
{
    CSeatControl* mine = table.GetSeat(table.GetMyChair());
    if (mine && (mine->m_SeatFlags & SeatFlags::kBao)) {
        if (CCardControl* drawn = FindDrawnCard(*mine)) {
            drawn->MoveToHandForPlay(drawn->Holder());
            table.PostDelayed(kAutoPlayDrawnMs, CMD_AUTO_PLAY_CARD, MakeMessageData<int32_t>(drawn->GetControlId()),
                              0, 0);
        } else {
            GameLog("bao declared but no drawn card to play");
        }
        return;
    }
    table.ShowPrompt(CCardTable::PROMPT_PLAY);
}

// The sort and auto-play buttons fade in for a player; a looker-on gets the look-card button.
void ShowTurnButtons(CCardTable& table)
{
    if (table.IsLookerOn()) {
        ShowControl(table, table.m_LookCardButton, true);
        return;
    }
    for (int32_t id : {table.m_SortButton, table.m_AutoPlayButton}) {
        CEntity* entity = table.GetControlEntity(id);
        if (!entity)
            continue;
        entity->SetAlpha(0.0);
        ShowControl(table, id, true);
        table.StartFade(entity, kFadeStep, 1.0, 0, 0, 0, nullptr, false, 0);
    }
}

void PlaceRebuiltCard(CSeatControl& seat, CCardControl& card, int32_t state, LongCardId id, bool faceUp,
                      int32_t column, int32_t row)
{
    seat.TakeCardAt(card, state, column, row, FaceChange{id, faceUp});
    if (state == kCardInHand || state == kCardDrawn)
        card.SetAngle(seat.m_PlateAngle);
    card.Show();
}

// One seat's cards of a running round, from the snapshot: hand, the card held apart,
// discards, exposed melds and the card on the table.
void RebuildSeatCards(CCardTable& table, int seat, uint32_t status)
{
    CSeatControl* control = table.GetSeat(seat);
    const CGameStateStore* store = table.GetGameState();
    if (!control || !store)
        return;
    const CGameSnapshotView snapshot = store->Snapshot();
    const bool mine = seat == table.GetMyChair();
    const int current = store->GetCurrentSeat();

    // The banker's extra card, or the current seat's card in its drawn-card decision.
    // The banker's card shows only to whom may see his hand, as when it was dealt; a drawn
    // card in its decision came from the pile in the open.
    LongCardId heldId = kNoCard;
    bool holdsCard = false;
    bool heldShown = true;
    if (seat == table.GetBankerSeat() && snapshot.BankerHeldCard() != kNoCard) {
        holdsCard = true;
        heldId = snapshot.BankerHeldCard();
        heldShown = table.CanSeeHand(seat);
    } else if ((status & StatusWord::kDrawnDecision) && seat == current && snapshot.DrawnDecisionCard() != kNoCard) {
        holdsCard = true;
        heldId = snapshot.DrawnDecisionCard();
    }

    // My own ids face up, the others' cards face down. The held card counts among the seat's
    // cards, so it comes out of my list or out of the others' count. A looker-on without the
    // look-card permission is sent the watched hand without its ids, so that hand is laid out
    // face down by its count as the others are.
    // While the bao decision before the banker's extra card is made, that card is not dealt
    // yet: the game data lists it among the banker's cards, as the round start did (my twelfth
    // entry), and it is dealt once the decision has come.
    const bool extraCardUndealt = (status & StatusWord::kBaoBeforeExtraCard) && seat == table.GetBankerSeat();
    std::vector<LongCardId> hand;
    if (mine && table.CanSeeHand(seat)) {
        std::array<LongCardId, kOwnHandSlots> own{};
        const int count = store->GetOwnCards(own);
        hand.assign(own.begin(), own.begin() + count);
        if (extraCardUndealt && hand.size() > size_t(kBankerExtraCardSlot))
            hand.erase(hand.begin() + kBankerExtraCardSlot);
        if (holdsCard)
            if (auto it = std::find(hand.begin(), hand.end(), heldId); it != hand.end())
                hand.erase(it);
    } else {
        int count = snapshot.HandCount(seat);
        if (extraCardUndealt && count > kBankerExtraCardSlot)
            --count;
        if (holdsCard && count > 0)
            --count;
        hand.assign(size_t(count), kNoCard);
    }
    for (LongCardId id : hand)
        if (CCardControl* card = table.TakeFreeCard())
            PlaceRebuiltCard(*control, *card, kCardInHand, id, id != kNoCard, 0, 0);
    if (holdsCard)
        if (CCardControl* card = table.TakeFreeCard())
            PlaceRebuiltCard(*control, *card, kCardDrawn, heldShown ? heldId : kNoCard, heldShown, 0, 0);

    // Discards, without the card that lies on the table now.
    const bool tableCardHere = snapshot.TableCardSeat() == seat && snapshot.TableCard() != kNoCard;
    bool tableCardSkipped = false;
    for (int index = 0; index < snapshot.DiscardCount(seat); ++index) {
        const LongCardId id = snapshot.Discard(seat, index);
        if (tableCardHere && !tableCardSkipped && id == snapshot.TableCard()) {
            tableCardSkipped = true;
            continue;
        }
        if (CCardControl* card = table.TakeFreeCard())
            PlaceRebuiltCard(*control, *card, kCardDiscarded, id, true, 0, 0);
    }

    const int melds = std::min(snapshot.MeldCount(seat), int(kMaxSeatMelds));
    for (int meld = 0; meld < melds; ++meld) {
        int32_t size = 0;
        for (int row = 0; row < 4; ++row) {
            const LongCardId id = snapshot.MeldCard(seat, meld, row);
            if (id == kNoCard)
                continue;
            if (CCardControl* card = table.TakeFreeCard()) {
                PlaceRebuiltCard(*control, *card, kCardInMeld, id, true, meld, row);
                ++size;
            }
        }
        control->m_MeldSizes[size_t(meld)] = size;
    }
    control->m_MeldCount = melds;

    if (tableCardHere)
        if (CCardControl* card = table.TakeFreeCard()) {
            PlaceRebuiltCard(*control, *card, kCardOnTable, snapshot.TableCard(), true, 0, 0);
            const EnginePoint at = control->GetCardPos(*card);
            card->MoveTo(at.x, at.y);
        }
    control->CountHandCards();
}

// The table's card a kept control id names, or null.
CCardControl* TableCardOfControl(CCardTable& table, int32_t controlId)
{
    if (controlId == 0)
        return nullptr;
    for (int slot = 0; slot < table.Layout().cardSlots; ++slot)
        if (table.GetObject(slot) == controlId)
            return table.GetCard(slot);
    return nullptr;
}

// The banker's extra card while its control is still one of the table's cards.
CCardControl* HeldExtraCard(CCardTable& table, int32_t extraControlId)
{
    CCardControl* card = TableCardOfControl(table, extraControlId);
    if (!card && extraControlId != 0)
        GameLog("the banker's extra card %d is gone", int(extraControlId));
    return card;
}

// A drawn king turns up and joins its king group; the highlight code of its place, or -1.
int32_t ExposeKing(CCardTable& table, CSeatControl& seat, CCardControl& card, LongCardId id)
{
    table.Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("王.wav"));
    card.TurnFace(FaceChange::Up(id));
    return seat.AddKing(card);
}

}  // namespace

// --- dispatch ---

int CCardTable::OnCommand(SceneMessage message)
{
    // The dispatchers speak the long-card numbering; a program's own id is turned into it.
    message.id = Layout().CanonicalCommand(message.id);
    if (message.id >= CMD_FIRST_BUTTON && message.id <= CMD_LAST_BUTTON)
        return OnButtonCommand(message);
    if (message.id >= CMD_FIRST_DEAL && message.id <= CMD_LAST_DEAL)
        return OnDealCommand(message);
    if (message.id >= CMD_FIRST_FLOW && message.id <= CMD_LAST_FLOW)
        return OnFlowCommand(message);
    return 1;
}

int CCardTable::OnButtonCommand(const SceneMessage& message)
{
    switch (message.id) {
    case CMD_START: OnStartButton(); break;
    case CMD_ASK_LOOK_CARD: AskToLookCards(); break;
    case CMD_PASS:
        // Also the right-button release anywhere on the table: it passes or, while the piao
        // decision shows, declines piao.
        if (IsShown(m_PassButton))
            Pass();
        else if (IsShown(m_NoPiaoButton) && m_App)
            m_App->GetCardConnection().ChoosePiao(false);
        break;
    case CMD_CHI: OnChiButton(); break;
    case CMD_PENG: OnPengButton(); break;
    case CMD_GANG: Gang(); break;
    case CMD_GANG_EXPOSED: GangOntoExposed(); break;
    case CMD_CONFIRM_STEAL: ConfirmSteal(); break;
    case CMD_HU: DeclareHu(); break;
    case CMD_PIAO:
    case CMD_NO_PIAO:
        if (m_App && !IsLookerOn())
            m_App->GetCardConnection().ChoosePiao(message.id == CMD_PIAO);
        break;
    case CMD_BAO: OnBaoButton(); break;
    case CMD_SORT: {
        const CGameStateStore* store = GetGameState();
        if (!IsLookerOn() || (store && store->GetLookCardPermission()))
            ToggleSortMode(0);
        break;
    }
    case CMD_RANDOM_MUSIC: PickRandomMusic(); break;
    case CMD_AUTO_PLAY: ToggleAutoPlay(); break;
    case CMD_KEY_DOWN: {
        const InputState* input = message.DataAs<InputState>();
        if (!input || input->keyDown != uint32_t(kSpaceKey))
            break;
        // Space presses the start button, or else the result box's OK button while it stands.
        int32_t button = 0;
        if (IsShown(m_StartButton)) {
            button = m_StartButton;
        } else if (CTextButton* ok = GetTextButton(m_ResultOkButton); ok && ok->IsShown() && ok->IsEnabled()) {
            const bool moving = m_SceneObject.IsEntityAnimating(ok->GetEntityId()) ||
                                (m_ResultBox != 0 && m_SceneObject.IsEntityAnimating(m_ResultBox));
            if (!moving)
                button = m_ResultOkButton;
        }
        if (button != 0)
            for (int32_t event : {kButtonPressed, kButtonReleased, kButtonClicked})
                m_SceneObject.SendToControl(button, event, message.data, 0);
        break;
    }
    case CMD_SCREENSHOT: SaveScreenshot(); break;
    default: break;
    }
    return 1;
}

int CCardTable::OnDealCommand(const SceneMessage& message)
{
    switch (message.id) {
    case CMD_DEAL_STEP:
    case CMD_DEAL_STEP + 1:
    case CMD_DEAL_STEP_LAST: {
        const CCardControl* card = CardOfMessage(*this, message);
        if (card && card->m_OwnerSeat == m_MyChair)
            m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("发牌.wav"));
        return 0;
    }
    case CMD_UPDATE_CURSOR: UpdateTurnCursor(); break;
    case CMD_RESULT_BOX_DRAG: {
        const InputState* input = message.DataAs<InputState>();
        CEntity* box = GetEntityOf(m_ResultBox);
        if (input && box && box->IsVisible() && !m_SceneObject.IsEntityAnimating(m_ResultBox))
            MoveEntityBy(box, input->dx, input->dy);
        break;
    }
    case CMD_KING_EXPOSED: OnKingExposed(); break;
    case CMD_AFTER_DRAW:
        // A drawn card's step that comes after the round's end leaves the result as it is.
        if (m_roundEnded)
            GameLog("after-draw step of an ended round dropped");
        else if (const AfterDrawStep* step = message.DataAs<AfterDrawStep>())
            // A play or draw that came before the card joined the hand gave a later turn.
            if (TurnsGiven() == step->turnsGiven)
                OnAfterDraw(step->record);
            else
                ApplyAfterDraw(step->record, false);
        else
            GameLog("after-draw command without its record");
        return 0;
    default: break;
    }
    return 1;
}

int CCardTable::OnFlowCommand(const SceneMessage& message)
{
    switch (message.id) {
    case CMD_MUSIC: PlayMusic(); break;
    case CMD_DEAL_DONE: {
        const CGameStateStore* store = GetGameState();
        if (store && (store->GetStatus() & StatusWord::kBaoBeforeExtraCard)) {
            // The bao decision comes first; the extra card follows when it ends.
            if (!IsLookerOn())
                ToggleSortMode(1);
            EnterFirstPhase();
        } else {
            PostDelayed(kBankerCardStepMs, CMD_BANKER_CARD_STEP, nullptr, 0, 0);
        }
        break;
    }
    case CMD_BANKER_CARD_REVEAL:
    case CMD_BANKER_CARD_STEP:
    case CMD_BANKER_CARD_DONE: OnBankerCardStep(message.id); break;
    case CMD_BANKER_CHOSEN: OnBankerChosen(CardOfMessage(*this, message)); return 0;
    case CMD_CARD_CLICKED:
    case CMD_AUTO_PLAY_CARD:
        if (CCardControl* card = CardOfMessage(*this, message))
            PlayCard(card, message.id == CMD_AUTO_PLAY_CARD);
        return 0;
    case CMD_DEFAULT_ACTION: DoDefaultAction(); break;
    case CMD_CLAIM_TIMEOUT: SendClaimTimeout(); break;
    case CMD_CHI_PARTNER:
        if (CCardControl* card = CardOfMessage(*this, message)) {
            if (CSeatControl* mine = GetSeat(m_MyChair))
                mine->ClearHandMode();
            ChiWithPartner(card);
        }
        return 0;
    case CMD_BAO_CARD:
        if (const CCardControl* card = CardOfMessage(*this, message); card && m_App && !IsLookerOn())
            m_App->GetCardConnection().DeclareBao(card->m_CardId, true);
        return 0;
    case CMD_GANG_ALT: Gang(); break;
    case CMD_STEAL_OPTION_ON:
    case CMD_STEAL_OPTION_OFF:
        if (StealOption* option = StealOptionOfMessage(*this, message))
            message.id == CMD_STEAL_OPTION_ON ? OnStealOptionOn(option) : OnStealOptionOff(option);
        return 0;
    case CMD_SHOW_RESULT: ShowRoundResult(); break;
    case CMD_START_DELAYED: OnStartButton(); break;
    case CMD_PRESENCE_CHECK:
        if (m_App && !IsLookerOn())
            m_App->GetCardConnection().SendRelayAll(RELAY_PRESENCE_CHECK, {});
        break;
    case CMD_ONLINE_LIST:
        if (m_App)
            m_App->GetCardConnection().SendRelayAll(RELAY_ONLINE_LIST, {});
        break;
    case CMD_BRING_TO_FRONT: BringWindowToFront(); break;
    case CMD_SHOW_ALL_HANDS: ShowAllHands(); break;
    case CMD_HIDE_RESULT: ShowEntity(GetEntityOf(m_ResultBox), false); break;
    case CMD_CONTINUE:
        if (m_App && !IsLookerOn())
            m_App->GetCardConnection().Continue();
        break;
    default: break;
    }
    return 1;
}

// --- the turn clock ---

void CCardTable::OnTimer(int64_t timerId)
{
    if (m_TurnTimerId == 0 || timerId != m_TurnTimerId)
        return;
    OnTurnClockTick();
}

void CCardTable::OnTurnClockTick()
{
    CNumberWidget* clock = GetNumber(TurnClockId());
    if (!clock || !clock->IsVisible())
        return;
    const CGameStateStore* store = GetGameState();
    if (clock->GetValue() > 0) {
        m_SilenceSeconds = 0;
        clock->Step();
        const int32_t value = clock->GetValue();
        if (value == kClockWarningAt && m_App)
            m_App->PlaySoundEffect(kClockWarningSound, kClockWarningFlags);
        if (value == 0 && !IsLookerOn()) {
            if (!IsAutoPlayOn() && IsMyDecisionPending(*this))
                ToggleAutoPlay();
            DoDefaultAction();
        } else if (IsAutoPlayOn() && WaitingPromptFlag() == 0) {
            AutoPlayTick();
        }
        return;
    }
    // The clock stands at 0: count the silence and check that the others are still there.
    if (!store || !store->IsGameRunning() || IsLookerOn())
        return;
    const int silence = ++m_SilenceSeconds;
    const int chair = m_MyChair;
    if (silence > 1 && silence < 30 && silence == 5 * chair + 3) {
        if (m_App)
            m_App->GetCardConnection().SendRelayAll(RELAY_PRESENCE_QUERY, {});
        PostDelayed(kPresenceCheckMs, Cmd(CMD_PRESENCE_CHECK), nullptr, 0, 0);
    } else if (silence == chair + 30) {
        if (!IsAnySeatOffline(*this) && m_App)
            m_App->ResyncConnection(1);
    } else if (silence == 5 * chair + 40) {
        if (m_App)
            m_App->GetCardConnection().SendRelayAll(RELAY_NETWORK_LOST, {});
    }
}

// --- start, reset and the start button ---

void CCardTable::StartGame()
{
    Log(GBK_TEXT("游戏开始!..."));
    const CGameStateStore* store = GetGameState();
    const bool rejoining = m_App && m_App->IsRejoining();
    if ((rejoining || IsLookerOn()) && store && store->IsGameRunning()) {
        RestoreTable(0);
        if (IsLookerOn() && !(Layout().piaoAndBao && (store->GetStatus() & StatusWord::kBaoBeforeExtraCard)))
            ShowControl(*this, m_LookCardButton, true);
    }
    if (!IsLookerOn() && !rejoining)
        ShowControl(*this, m_StartButton, true);
    BringWindowToFront();
    PostDelayed(kBringToFrontMs, Cmd(CMD_BRING_TO_FRONT), nullptr, 0, 0);
}

void CCardTable::OnStartButton()
{
    if (IsLookerOn() || !m_App)
        return;
    ResetIfIdle();
    std::string text;
    if (!m_App->GetConnection()->SendReady(text)) {
        GameLog("the ready request failed");
        m_App->ShowGameMessageBox(text, kReadyFailedSeconds, kStyleInformation);
        if (ICardGamePanes* panes = m_App->GetCardPanes())
            panes->CloseMainWindow();
        return;
    }
    ShowControl(*this, m_StartButton, false);
    OnPlayerReady(m_MyChair);
    ShowEntity(GetEntityOf(m_DrawGameImage), false);
    m_Phase = PHASE_PLAY;
}

void CCardTable::ResetTable()
{
    m_SilenceSeconds = 0;
    m_actionEffectIds.clear();
    m_roundEndPictures.clear();
    m_roundEnded = false;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        CSeatControl* control = GetSeat(seat);
        if (!control)
            continue;
        control->ClearSeat();
        control->m_TextColour = kNamePlateTextColour;
        control->UpdateNamePlate();
        control->m_HandMode = kHandModeNormal;
        control->m_SeatFlags = 0;
    }
    ShowPiaoButtons(false);

    CCardControl::LookMemo pileLook;
    for (int slot = 0; slot < Layout().cardSlots; ++slot) {
        CCardControl* card = GetCard(slot);
        if (!card)
            continue;
        StopCardApplies(*this, *card);
        const EnginePoint at = PilePos(*this, slot);
        card->LayInPile(kColourKey, at.x, at.y, kPileZOrder, &pileLook);
    }

    m_Phase = PHASE_IDLE;
    WaitingPromptFlag() = 0;
    for (int32_t entity : {m_ResultBox, m_DrawGameImage, m_GlowImage, m_PointerImage})
        ShowEntity(GetEntityOf(entity), false);
    m_BankerSeat = -1;
    m_StealOptions = {};
    m_StealOptionCount = 0;
    m_ChiPartner = 0;
    m_BankerExtraCard = 0;
    m_HighlightCode = -1;
    if (IsLookerOn())
        if (CGameStateStore* store = GetGameState())
            store->SetLookCardPermission(0);
}

// The watched player forbids me his hand again: its cards turn their backs and are unknown to
// me (as a hand comes to a looker-on without the permission), the hand lies one card a column,
// and my button may ask once more.
void CCardTable::OnLookCardWithdrawn()
{
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!m_IsLookerOn || !mine)
        return;
    for (CCardControl* card : mine->GetChildCards())
        if (card->m_State == kCardInHand || card->m_State == kCardDrawn)
            card->TurnFace(FaceChange{kNoCard, false});
    ArrangeWatchedHand(*this, *mine);
    ShowControl(*this, m_SortButton, false);
    ShowControl(*this, m_LookCardButton, true);
}

void CCardTable::ResetIfIdle()
{
    if ((m_App && m_App->IsGamePlaying()) || m_Phase != PHASE_IDLE)
        return;
    ShowEntity(GetEntityOf(m_ResultBox), false);
    DestroyTransientEntities();
    ResetTable();
    for (int seat = 0; seat < kSeatCount; ++seat)
        if (m_ReadySeats[size_t(seat)])
            OnPlayerReady(seat);
}

// --- the deal ---

void CCardTable::DealHand()
{
    // Every piao decision can come before this table's banker flip has ended (a slow machine, a
    // looker-on): the flip ends now, before the deal takes its card.
    CCardControl* flipped = TableCardOfControl(*this, m_BankerFlipCard);
    if (flipped && flipped->m_State == kCardLeftover) {
        GameLog("the deal comes before the banker flip has ended; the flip ends now");
        m_BankerFlipEndedByDeal = m_BankerFlipCard;
        EndBankerFlip(flipped);
        m_Phase = PHASE_PIAO;
        StartTurnTimer(*this);
    }
    m_BankerFlipCard = 0;

    CGameStateStore* store = GetGameState();
    std::array<LongCardId, kOwnHandSlots> own{};
    own.fill(kNoCard);
    if (store)
        store->GetOwnCards(own);
    if (!IsSeatNumber(m_BankerSeat) && store)
        m_BankerSeat = store->GetBankerSeat();
    if (!IsSeatNumber(m_BankerSeat)) {
        GameLog("deal without a banker");
        return;
    }

    const int32_t deal = BeginApplyGroup();
    for (int round = 0; round < kDealRounds; ++round) {
        int seat = m_BankerSeat;
        for (int turn = 0; turn < kSeatCount; ++turn, seat = SeatPlus3(seat)) {
            CCardControl* card = GetCard(4 * round + turn);
            CSeatControl* control = GetSeat(seat);
            if (!card || !control)
                continue;
            control->PlaceCard(*card, kCardInHand, SeatCell{round, 0},
                               FaceChange::UpIf(seat == m_MyChair && !IsLookerOn(), own[size_t(round)]));
            card->SetAngle(control->m_PlateAngle);
            const EnginePoint at = control->GetDealCardPos(round);
            card->MoveTo(at.x, at.y);
            card->Hide();
            BeginApplyGroup();
            PostDelayed(kDealStepMs * uint32_t(round), CMD_DEAL_STEP, MakeMessageData<int32_t>(CardControlId(card)), 0,
                        0);
            NextApplyStep();
            StartShowHide(card->GetEntity(), true, 0, 0, 0, nullptr, false);
            EndApplyGroup();
        }
    }
    for (int seat = 0; seat < kSeatCount; ++seat)
        if (CSeatControl* control = GetSeat(seat))
            control->m_Grid.columnCount = kDealRounds;
    NextApplyStep();
    PostDelayed(kDealDoneMs, CMD_DEAL_DONE, nullptr, 0, 0);
    EndApplyGroup();
    TriggerEvent(deal);
}

void CCardTable::OnBankerCardStep(int32_t step)
{
    CGameStateStore* store = GetGameState();
    if (!IsSeatNumber(m_BankerSeat) && store)
        m_BankerSeat = store->GetBankerSeat();
    CSeatControl* banker = GetSeat(m_BankerSeat);
    switch (step) {
    case CMD_BANKER_CARD_STEP: {
        if (!banker) {
            GameLog("banker's extra card without a banker");
            return;
        }
        CCardControl* card = TakeFreeCard();
        if (!card) {
            GameLog("no card left in the pile for the banker");
            return;
        }
        m_BankerExtraCard = card->GetControlId();
        const bool held = (banker->m_SeatFlags & SeatFlags::kBao) != 0;
        // Face down until it is revealed; it flies to the next hand place (a hand I may not see
        // is laid out one card per column) and lies apart from the hand until then.
        const int32_t state = held ? kCardDrawn : kCardInHand;
        const EnginePoint at = banker->GetPlacePos(
            state, SeatCell{banker->m_Grid.columnCount + (CanSeeHand(m_BankerSeat) ? 0 : 1), 0});
        banker->PlaceCard(*card, state, SeatCell{kBankerExtraCardColumn, 0});
        card->SetAngle(banker->m_PlateAngle);
        const int32_t group = BeginApplyGroup();
        StartMoveTo(card->GetEntity(), 0, at.x, at.y, kBankerCardSpeed, 0, 0, nullptr, 0);
        NextApplyStep();
        PostDelayed(kBankerCardStepMs, CMD_BANKER_CARD_REVEAL, nullptr, 0, 0);
        EndApplyGroup();
        TriggerEvent(group);
        break;
    }
    case CMD_BANKER_CARD_REVEAL:
        if (m_BankerSeat == m_MyChair && !IsLookerOn() && store)
            if (CCardControl* card = HeldExtraCard(*this, m_BankerExtraCard))
                card->TurnFace(FaceChange::Up(store->Snapshot().OwnCard(kBankerExtraCardSlot)));
        PostDelayed(kBankerCardSortMs, CMD_BANKER_CARD_DONE, nullptr, 0, 0);
        break;
    case CMD_BANKER_CARD_DONE:
        if (!IsLookerOn()) {
            ToggleSortMode(1);
        } else if (CSeatControl* mine = GetSeat(m_MyChair)) {
            mine->CountHandCards();
            ArrangeWatchedHand(*this, *mine);
        }
        EnterFirstPhase();
        break;
    default: break;
    }
}

// --- the first phases of a round ---

void CCardTable::OnBankerChosen(CCardControl* flipped)
{
    if (flipped && flipped->GetControlId() == m_BankerFlipEndedByDeal) {
        // The deal has ended this flip already, and its card may be in a hand now.
        m_BankerFlipEndedByDeal = 0;
        ShowEntity(GetEntityOf(m_GrabSprite), false);
        return;
    }
    m_BankerFlipCard = 0;
    EndBankerFlip(flipped);
    m_Phase = PHASE_PIAO;
    if (!IsLookerOn())
        ShowPiaoButtons(true);
    StartTurnTimer(*this);
    ShowClock(kPiaoClockSeconds);
    SetCurrentSeat(m_MyChair);
}

// The flipped card, when there is one, goes back to the pile and the banker is named: in the
// chat and by his mark.
void CCardTable::EndBankerFlip(CCardControl* flipped)
{
    if (flipped) {
        ReturnCardToPile(*this, *flipped);
        const EnginePoint at = PilePos(*this, flipped->m_Index);
        flipped->MoveTo(at.x, at.y);
    }
    ShowEntity(GetEntityOf(m_GrabSprite), false);
    const CGameStateStore* store = GetGameState();
    if (m_App && store) {
        const int banker = IsSeatNumber(m_BankerSeat) ? m_BankerSeat : store->GetBankerSeat();
        const std::string name = IsSeatNumber(banker) ? EscapeChatText(m_App->GetPlayerName(banker)) : std::string();
        char line[160];
        std::snprintf(line, sizeof line, GBK_TEXT("【第%d局】庄：<c=255>%s \r\n\r\n").c_str(),
                      int(store->GetRoundNumber()), name.c_str());
        m_App->AppendChatText(line);
    }
    if (CSeatControl* banker = GetSeat(m_BankerSeat))
        banker->ShowBankerMark();
}

void CCardTable::EnterFirstPhase()
{
    CGameStateStore* store = GetGameState();
    if (!store)
        return;
    if (!IsSeatNumber(m_BankerSeat))
        m_BankerSeat = store->GetBankerSeat();
    const uint32_t status = store->GetStatus();
    const bool watching = IsLookerOn();
    const int current = store->GetCurrentSeat();
    const bool myTurn = current == m_MyChair && !watching;

    const uint32_t bit =
        FirstStatusBit(status, {StatusWord::kOwnHandWin, StatusWord::kPlay, StatusWord::kBaoAfterExtraCard,
                                StatusWord::kSteal, StatusWord::kBaoBeforeExtraCard, StatusWord::kWaitContinue});
    switch (bit) {
    case StatusWord::kOwnHandWin:
        if (!watching && m_BankerSeat == m_MyChair) {
            SendAutoHuA();
            return;
        }
        break;
    case StatusWord::kPlay:
        // The phase goes first everywhere: the current seat's cursor follows both.
        EnterSeatPhase(PhaseOfStatusBit(bit), m_BankerSeat);
        if (m_BankerSeat == m_MyChair && !watching)
            StartOwnTurn(*this);
        else
            ShowPrompt(PROMPT_WAIT_BANKER);
        break;
    case StatusWord::kBaoAfterExtraCard:
        EnterSeatPhase(PhaseOfStatusBit(bit), current);
        BaoOrWait(myTurn);
        break;
    case StatusWord::kSteal:
        EnterSeatPhase(PhaseOfStatusBit(bit), current);
        StealOrWait(myTurn);
        break;
    case StatusWord::kBaoBeforeExtraCard:
        EnterSeatPhase(PhaseOfStatusBit(bit), current);
        BaoOrWait(myTurn);
        return;
    case StatusWord::kWaitContinue: {
        CSeatControl* banker = GetSeat(m_BankerSeat);
        if (banker && (banker->m_SeatFlags & SeatFlags::kBao) && current == m_BankerSeat) {
            if (CCardControl* drawn = FindDrawnCard(*banker)) {
                MoveHighlight(ExposeKing(*this, *banker, *drawn, store->Snapshot().BankerRevealedCard()));
            }
            HideClock();
            m_Phase = PhaseOfStatusBit(bit);
            if (watching)
                return;
            if (m_BankerSeat == m_MyChair)
                PostDelayed(kContinueMs, CMD_CONTINUE, nullptr, 0, 0);
        }
        break;
    }
    default: break;
    }
    ShowTurnButtons(*this);
}

// --- after a drawn card ---

void CCardTable::OnAfterDraw(std::span<const uint8_t> record) { ApplyAfterDraw(record, true); }

void CCardTable::ApplyAfterDraw(std::span<const uint8_t> record, bool enterTurn)
{
    if (record.size() < ContinueRecord::kSize) {
        GameLog("continue record of %zu bytes is too short", record.size());
        return;
    }
    const CContinueView in(record);
    const int seat = in.Seat();
    const uint32_t actions = in.ActionFlags();
    const uint32_t status = in.Status();
    const int current = in.CurrentSeat();
    const LongCardId cardId = CheckedCardId(in.Card(), kLongCardCount, "continue card");
    const bool king = in.IsKing();
    const int32_t count = in.WaitCount();
    if (!IsSeatNumber(seat) || !IsSeatNumber(current)) {
        GameLog("continue record names seat %d and current seat %d", seat, current);
        return;
    }
    const bool watching = IsLookerOn();
    const bool myTurn = current == m_MyChair && !watching;

    if (!enterTurn) {
        const CGameStateStore* store = GetGameState();
        GameLog("drawn card's last step: a later notification gave the turn to seat %d",
                store ? int(store->GetCurrentSeat()) : -1);
    }
    if (const uint32_t bit = FirstStatusBit(status, {StatusWord::kDrawnDecision})) {
        // The card stays apart for the seat's decision.
        if (enterTurn) {
            EnterSeatPhase(PhaseOfStatusBit(bit), current);
            if (myTurn)
                ShowActionButtons(actions);
        }
        return;
    }

    if (CSeatControl* control = GetSeat(seat))
        if (CCardControl* drawn = FindDrawnCard(*control, cardId)) {
            if (king) {
                MoveHighlight(ExposeKing(*this, *control, *drawn, cardId));
            } else if (!(control->m_SeatFlags & SeatFlags::kBao)) {
                drawn->MoveToHand(drawn->Holder());
                control->CountHandCards();
                ArrangeSeat(*this, seat);
                control->Relayout(0);
                if (m_HighlightCode >= 0 && m_HighlightCode / 100 == seat)
                    ShowHighlightMark();
            }
        }
    if (!enterTurn)
        return;

    const uint32_t bit = FirstStatusBit(status, {StatusWord::kPlay, StatusWord::kBaoAfterExtraCard,
                                                 StatusWord::kWaitContinue, StatusWord::kSteal});
    switch (bit) {
    case StatusWord::kPlay:
        EnterSeatPhase(PhaseOfStatusBit(bit), current);
        if (myTurn)
            StartOwnTurn(*this);
        else if (count > 0)
            ShowPrompt(PROMPT_WAIT_BANKER);
        break;
    case StatusWord::kBaoAfterExtraCard:
        EnterSeatPhase(PhaseOfStatusBit(bit), current);
        if (current == m_BankerSeat)
            if (CGameStateStore* store = GetGameState())
                store->SetBaoBlock(in.BaoBlock());
        BaoOrWait(myTurn);
        break;
    case StatusWord::kWaitContinue: AwaitContinue(myTurn); break;
    case StatusWord::kSteal:
        EnterSeatPhase(PhaseOfStatusBit(bit), current);
        StealOrWait(myTurn);
        break;
    default: break;
    }
}

// --- rebuilding a running round ---

void CCardTable::RestoreTable(int rebuild)
{
    ResetTable();
    CGameStateStore* store = GetGameState();
    if (!store)
        return;
    const CGameSnapshotView snapshot = store->Snapshot();
    ICardGamePanes* panes = m_App ? m_App->GetCardPanes() : nullptr;
    if (panes) {
        std::array<int32_t, 8> scores{};
        for (int seat = 0; seat < kSeatCount; ++seat) {
            scores[size_t(seat)] = snapshot.LastRoundScore(seat);
            scores[size_t(seat + kSeatCount)] = snapshot.TotalScore(seat);
        }
        panes->SetScoreBoard(scores);
    }

    m_BankerSeat = store->GetBankerSeat();
    for (int seat = 0; seat < kSeatCount; ++seat)
        if (CSeatControl* control = GetSeat(seat))
            control->m_SeatFlags = int32_t(snapshot.SeatFlagWord(seat));
    const uint32_t myFlags = snapshot.SeatFlagWord(m_MyChair);
    if (CSeatControl* mine = GetSeat(m_MyChair); mine && (myFlags & SeatFlags::kBao))
        mine->m_HandMode = kHandModeBao;

    const uint32_t status = store->GetStatus();
    const bool watching = IsLookerOn();
    if (status & StatusWord::kPiao) {
        LogRoundStart(1);
        StartTurnTimer(*this);
        EnterSeatPhase(PHASE_PIAO, m_MyChair);
        if (!watching && (myFlags & SeatFlags::kPiaoPending))
            ShowPiaoButtons(true);
        return;
    }

    for (int seat = 0; seat < kSeatCount; ++seat)
        RebuildSeatCards(*this, seat, status);
    for (int seat = 0; seat < kSeatCount; ++seat)
        if (CSeatControl* control = GetSeat(seat)) {
            ArrangeSeat(*this, seat);
            control->RelayoutAll();
        }

    if (rebuild) {
        if (panes)
            panes->ClearChat();
        if (IsAutoPlayOn())
            ToggleAutoPlay();
    }

    LogRoundStart(1);
    StartTurnTimer(*this);
    if (!watching) {
        ShowControl(*this, m_SortButton, true);
        ShowControl(*this, m_AutoPlayButton, true);
    }
    OnResized();
    if (!watching) {
        ToggleSortMode(1);
    } else if (CSeatControl* mine = GetSeat(m_MyChair)) {
        ArrangeWatchedHand(*this, *mine);
    }
    ShowClock();

    EnterPhaseOfStatus(status, store->GetCurrentSeat());
    if (!watching)
        if (const uint32_t actions = snapshot.ActionFlags(m_MyChair))
            ShowActionButtons(actions);
}

void CCardTable::EnterPhaseOfStatus(uint32_t status, int current)
{
    // The prompt "请等待其他玩家操作" while another seat decides.
    const bool myTurn = current == m_MyChair && !IsLookerOn();
    const uint32_t bit = FirstStatusBit(
        status, {StatusWord::kOwnHandWin, StatusWord::kPlay, StatusWord::kNamedSeatWin, StatusWord::kClaim,
                 StatusWord::kBaoBeforeExtraCard, StatusWord::kBaoAfterExtraCard, StatusWord::kSteal,
                 StatusWord::kWaitContinue, StatusWord::kDrawnDecision});
    switch (bit) {
    case StatusWord::kOwnHandWin:
        if (myTurn)
            SendAutoHuA();
        break;
    case StatusWord::kPlay:
        m_Phase = PhaseOfStatusBit(bit);
        SetCurrentSeat(current);
        if (myTurn)
            StartOwnTurn(*this);
        break;
    case StatusWord::kNamedSeatWin:
        if (myTurn)
            SendAutoHuB();
        break;
    case StatusWord::kClaim:
        SetCurrentSeat(IsSeatNumber(current) ? SeatPlus1(current) : current);
        m_Phase = PhaseOfStatusBit(bit);
        break;
    case StatusWord::kBaoBeforeExtraCard:
    case StatusWord::kBaoAfterExtraCard:
        m_Phase = PhaseOfStatusBit(bit);
        SetCurrentSeat(current);
        BaoOrWait(myTurn);
        break;
    case StatusWord::kSteal:
        m_Phase = PhaseOfStatusBit(bit);
        SetCurrentSeat(current);
        StealOrWait(myTurn);
        break;
    case StatusWord::kWaitContinue: AwaitContinue(myTurn); break;
    case StatusWord::kDrawnDecision:
        m_Phase = PhaseOfStatusBit(bit);
        SetCurrentSeat(current);
        break;
    default: break;
    }
}

// --- presence and the main window ---

void CCardTable::CheckOnline()
{
    if (m_App)
        m_App->GetCardConnection().SendRelayAll(RELAY_PRESENCE_QUERY, {});
    PostDelayed(kOnlineListMs, Cmd(CMD_ONLINE_LIST), nullptr, 0, 0);
}

void CCardTable::BringWindowToFront()
{
    if (ICardGamePanes* panes = m_App ? m_App->GetCardPanes() : nullptr)
        panes->BringToFront();
}
