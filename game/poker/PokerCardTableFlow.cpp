// The poker table's round flow: the command dispatch in this program's numbering, the turn
// clock, the deal, the reset, the rebuild of a running round and the gate's release.
#include "game/poker/PokerCardTable.h"

#include "engine/controls/InputManager.h"
#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/system/EngineHost.h"
#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/GameSettings.h"
#include "game/GameStateStore.h"
#include "game/poker/PokerCardModel.h"
#include "game/poker/PokerSeatControl.h"
#include "game/poker/PokerSeatLayout.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Runs a round from the deal to the phase that follows it, and decides when a notification may
// touch the table. DealHand lays the cards hidden and posts PCMD_DEAL_DONE; OnDealDone orders the
// hand and goes on to OnBankerChosen, which starts the turn clock and picks the first phase.
// RestoreTable reaches the same state from the store's snapshot. During a replacement sequence the
// gate stays locked while card steps come back through OnCommand, until OnNextStep unlocks it,
// enters the phase kept in m_PendingStep and runs what waited. A timer watches the gate meanwhile,
// so a notification cannot wait without limit.
constexpr int kDealRounds = 8;
// Size of the own-hand buffers. RestoreTable clamps the hand count to it so that its index into
// the buffer stays in range.
constexpr int kOwnCardSlots = 20;
// Period of the gate timer. A waiting notification that has passed its limit is noticed at the
// next tick, so up to about half a second late.
constexpr uint32_t kGateWatchMs = 500;
// The snapshot's per-seat flags whose 0x10 lets the banker win at once, and the score board.
constexpr size_t kSnapshotActionFlags = 1484;
// Byte offset of eight 32-bit scores. The four seat flags before it fill 1484 to 1499, so the
// board starts right behind them.
constexpr size_t kSnapshotScoreBoard = 1500;
// OnBankerChosen tests this as one bit among others; EnterPokerPhase wants the flags to equal it
// exactly.
constexpr int32_t kBankerWinsAtOnce = 0x10;

// Reads the payload as one integer and gives the fallback when there is none of that type. Lookups
// of a control pass 0; card and index lookups keep -1, which the index handlers turn away.
int32_t DataInt(const SceneMessage& message, int32_t fallback = -1)
{
    const int32_t* value = message.DataAs<int32_t>();
    return value ? *value : fallback;
}

}  // namespace

// For a looker-on m_MyChair is the watched seat, so the flag has to be tested as well as the
// chair. Without a store it is nobody's turn here.
bool CPokerCardTable::IsMyTurn() const
{
    const CGameStateStore* store = GetGameState();
    return !m_IsLookerOn && store && store->GetCurrentSeat() == m_MyChair;
}

// --- dispatch ---

int CPokerCardTable::OnCommand(SceneMessage message)
{
    // This program's own commands, and those it handles its own way; the rest are the
    // long-card table's under this program's ids.
    switch (message.id) {
    case PCMD_DEAL_STEP_FIRST:
    case PCMD_DEAL_STEP_FIRST + 1:
    case PCMD_DEAL_STEP_LAST: {
        // Accepted for the protocol's sake; nothing in this program posts it.
        const int seat = message.id - PCMD_DEAL_STEP_FIRST;
        // The payload is a control id; the cast below turns away an id that belongs to another
        // kind of control.
        ControlRecord* record = m_SceneObject.GetControl(DataInt(message, 0));
        CCardControl* card = record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
        CSeatControl* control = GetSeat(seat);
        if (card && control) {
            card->SetAngle(control->m_PlateAngle);
            // My own card turns up as it arrives, while another seat's card keeps the face it had.
            control->TakeCardAt(*card, kCardInHand, 0, 0,
                                seat == m_MyChair ? FaceChange::Up() : FaceChange::Keep());
            if (seat == m_MyChair)
                m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("发牌.wav"));
        }
        return 0;
    }
    // Three payloads are understood. A queued step runs by its serial, so one that was settled
    // early does nothing now; a ReplacementCard is shown as it is; a plain number is an index into
    // m_PendingStep. With no payload the index is -1 and nothing is shown.
    case PCMD_STEAL_ANIMATION:
        if (const SequenceCardStep* step = message.DataAs<SequenceCardStep>())
            RunCardStepsThrough(step->serial);
        else if (const ReplacementCard* replacement = message.DataAs<ReplacementCard>())
            ShowStealAnimation(*replacement);
        else
            ShowStealAnimation(DataInt(message));
        return 1;
    case PCMD_REVEAL_STOLEN:
        if (const SequenceCardStep* step = message.DataAs<SequenceCardStep>())
            RunCardStepsThrough(step->serial);
        else if (const ReplacementCard* replacement = message.DataAs<ReplacementCard>())
            RevealStolenCard(*replacement);
        else
            RevealStolenCard(DataInt(message));
        return 1;
    case PCMD_SHOW_KING:
    case PCMD_KING_EXPOSED:
        // The queued step holds its own command and king, so both ids can share this call.
        if (const SequenceCardStep* step = message.DataAs<SequenceCardStep>())
            RunCardStepsThrough(step->serial);
        else if (message.id == PCMD_SHOW_KING)
            ShowKingCard(DataInt(message));
        else
            OnKingExposedCard(DataInt(message));
        return 1;
    case PCMD_DEAL_DONE: OnDealDone(); return 1;
    case PCMD_AFTER_DRAW: OnAfterDraw({}); return 1;
    // A click and an automatic play find the card in the same way and differ in the flag given to
    // PlayCard. The steal choice below answers to clicks alone.
    case PCMD_CARD_CLICKED:
    case PCMD_AUTO_PLAY_CARD: {
        ControlRecord* record = m_SceneObject.GetControl(DataInt(message, 0));
        CCardControl* card = record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
        if (!card)
            return 0;
        // While I choose steal sets a click on a set's card chooses or gives up that set, even
        // when the seat's layout gave the card its usual click back.
        if (CSeatControl* mine = GetSeat(m_MyChair);
            message.id == PCMD_CARD_CLICKED && mine && mine->m_HandMode == kHandModeSteal) {
            // A set's cards are matched by control id, and a handle of 0 marks a slot without a
            // card. The first set that holds the clicked card is switched and the search ends
            // there.
            for (StealOption& option : m_StealOptions)
                for (const HandCard& held : option.cards)
                    if (held.handle != 0 && int32_t(held.handle) == card->GetControlId()) {
                        if (option.selected)
                            OnStealOptionOff(&option);
                        else
                            OnStealOptionOn(&option);
                        return 0;
                    }
            // A card outside the sets swallows the click, so it cannot be played while the steal
            // choice is open.
            return 0;
        }
        PlayCard(card, message.id == PCMD_AUTO_PLAY_CARD);
        return 0;
    }
    case PCMD_STEAL_OPTION_ON:
        OnStealOptionOn(StealOptionFrom(message));
        return 0;
    case PCMD_STEAL_OPTION_OFF:
        OnStealOptionOff(StealOptionFrom(message));
        return 0;
    case PCMD_NEXT_STEP: OnNextStep(); return 1;
    default: return CCardTable::OnCommand(message);
    }
}

// The host's chat takes the line when there is a host; the app is asked otherwise, so the line is
// not written twice.
void CPokerCardTable::AppendChat(const std::string& line)
{
    if (IEngineHost* host = GetHost())
        host->AppendChatText(line);
    else if (m_App)
        m_App->AppendChatText(line);
}

// --- timer ---

void CPokerCardTable::OnTimer(int64_t timerId)
{
    // The test against 0 keeps a gate timer that has no id yet from claiming a tick with id 0.
    if (timerId == m_GateTimerId && m_GateTimerId != 0) {
        WatchGate();
        return;
    }
    CCardTable::OnTimer(timerId);
}

// --- reset, deal, first phase ---

void CPokerCardTable::ResetTable()
{
    // This unlocks but does not clear: notifications that still wait outlive the reset and run at
    // a later tick of WatchGate or at the next release.
    m_TableGate.Unlock();
    CCardTable::ResetTable();
    m_PendingStep.fill(0);
    m_DrawnRecord.fill(0);
    // Commands already posted for these steps may still arrive. They find no step to run, and
    // since the serial counter goes on, an old serial cannot reach steps queued later.
    m_unsettledCardSteps.clear();
}

// Deals seven rounds of four cards and one more for the banker, 29 cards in all, taken from card
// slots 0 to 28. Everything is placed at once and hidden; the apply group then only shows the
// cards in time.
void CPokerCardTable::DealHand()
{
    CGameStateStore* store = GetGameState();
    // Slots the store leaves unfilled stay kNoCard, so a missing id is not mistaken for a card.
    std::array<LongCardId, kOwnCardSlots> own{};
    own.fill(kNoCard);
    if (store)
        store->GetOwnCards(own);
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("开始游戏.wav"));
    // A banker outside 0 to 3 deals from seat 0, because the seat is used for lookups below.
    // m_BankerSeat itself keeps its value.
    const int banker = m_BankerSeat >= 0 && m_BankerSeat < 4 ? m_BankerSeat : 0;
    const int32_t group = BeginApplyGroup();
    int slot = 0;
    for (int round = 0; round < kDealRounds; ++round) {
        int seat = banker;
        for (int turn = 0; turn < 4; ++turn, seat = SeatPlus3(seat)) {
            // The last round gives the banker the eighth card and nobody else.
            if (round == kDealRounds - 1 && seat != banker)
                continue;
            CCardControl* card = GetCard(slot++);
            CSeatControl* control = GetSeat(seat);
            if (!card || !control)
                continue;
            // My seat gets one card a round, so the round is also the index into my own ids. Other
            // seats' cards, and mine when the hand may not be seen, are not turned up.
            control->PlaceCard(*card, kCardInHand, SeatCell{round, 0},
                               FaceChange::UpIf(seat == m_MyChair && CanSeeHand(seat), own[size_t(round)]));
            card->SetAngle(control->m_PlateAngle);
            const EnginePoint at = PokerDealCardPos(control->Geometry(), round);
            card->MoveTo(at.x, at.y);
            card->Hide();
            if (CEntity* entity = card->GetEntity()) {
                // The inner group puts this card's wait before its showing. The wait depends on
                // the round alone: round 0 waits 0 ms, round 3 waits 300 and the banker's last
                // card 700.
                BeginApplyGroup();
                PostDelayed(uint32_t(100 * round), 0, {}, 0, 0);
                NextApplyStep();
                StartShowHide(entity, true, 0, 0, 0, {}, false);
                EndApplyGroup();
            }
        }
    }
    NextApplyStep();
    // Posted as a step after the cards' own, so that sorting does not start on a hand still being
    // shown.
    PostDelayed(200, PCMD_DEAL_DONE, {}, 0, 0);
    EndApplyGroup();
    // Starts the outer group, whose id was kept from before the inner groups were opened.
    TriggerEvent(group);
}

void CPokerCardTable::OnDealDone()
{
    if (!m_IsLookerOn) {
        ToggleSortMode(1);
    } else if (CSeatControl* mine = GetSeat(m_MyChair)) {
        // A looker-on sees the watched hand as it was dealt, unsorted.
        mine->CountHandCards();
        ArrangeSeatUnsorted(m_MyChair);
        mine->Relayout(0);
    }
    OnBankerChosen(nullptr);
}

void CPokerCardTable::FadeInSeatButtons()
{
    if (m_IsLookerOn) {
        if (CTextButton* look = GetTextButton(m_LookCardButton))
            look->Show();
        return;
    }
    for (int32_t id : {m_SortButton, m_AutoPlayButton})
        if (CSpriteButton* button = GetSpriteButton(id)) {
            // Made transparent before it is shown, so the button does not flash at full strength
            // ahead of the fade.
            button->SetAlpha(0.0);
            button->Show();
            if (CEntity* entity = button->GetEntity())
                StartFade(entity, 0.05, 1.0, 0, 0, 0, {}, false, 0);
        }
}

// Opens the first phase once the deal is done. The clock timer starts before the store is looked
// up, so it runs even when there is no store to read a phase from.
void CPokerCardTable::OnBankerChosen(CCardControl*)
{
    if (IEngineHost* host = GetHost())
        host->StartTimer(m_TurnTimerId, 1000);
    CGameStateStore* store = GetGameState();
    if (!store)
        return;
    const int banker = m_BankerSeat;
    const platform::ByteReader snapshot(store->GetSnapshot());
    // Each seat has four bytes: banker 2 is read at 1484 + 8 = 1492. A banker out of range counts
    // as having no flags.
    const int32_t bankerFlags = banker >= 0 && banker < 4 ? snapshot.I32(kSnapshotActionFlags + 4 * size_t(banker)) : 0;
    if (bankerFlags & kBankerWinsAtOnce) {
        if (m_IsLookerOn) {
            // This way out skips FadeInSeatButtons, so the looker-on's button has to be shown
            // here.
            if (CTextButton* look = GetTextButton(m_LookCardButton))
                look->Show();
        } else if (banker == m_MyChair) {
            // The banker claims its dealt hand with REQ_HU flag 0x8000000, as the server expects.
            SendAutoHuA();
        }
        return;
    }
    // A steal phase belongs to the store's current seat, which need not be the banker; without
    // that bit the banker plays first.
    if (const uint32_t bit = FirstStatusBit(store->GetStatus(), {StatusWord::kSteal})) {
        EnterSeatPhase(PhaseOfStatusBit(bit), store->GetCurrentSeat());
        StealOrWait(IsMyTurn());
    } else {
        EnterSeatPhase(PHASE_PLAY, banker);
        if (banker == m_MyChair && !m_IsLookerOn)
            ShowPrompt(PROMPT_PLAY);
        else
            ShowPrompt(PROMPT_WAIT_BANKER);
    }
    FadeInSeatButtons();
}

// In the claim phase the turn goes to the seat SeatPlus3 gives for the banker, and the client
// sitting there sends the timeout. In another phase the banker has the turn.
void CPokerCardTable::OnAfterDraw(std::span<const uint8_t>)
{
    if (m_Phase == PHASE_CLAIM) {
        const int seat = SeatPlus3(m_BankerSeat);
        SetCurrentSeat(seat);
        if (seat == m_MyChair && !m_IsLookerOn)
            SendClaimTimeout();
    } else {
        SetCurrentSeat(m_BankerSeat);
    }
    if (m_IsLookerOn)
        if (CTextButton* look = GetTextButton(m_LookCardButton))
            look->Show();
}

// --- rebuild ---

void CPokerCardTable::RestoreTable(int rebuild)
{
    // The rebuild draws on the free cards, so the table is emptied before anything is laid.
    // Without a store it stays empty.
    ResetTable();
    CGameStateStore* store = GetGameState();
    if (!store)
        return;
    const platform::ByteReader snapshot(store->GetSnapshot());
    if (m_App)
        if (ICardGamePanes* panes = m_App->GetCardPanes()) {
            std::array<int32_t, 8> board{};
            for (size_t i = 0; i < board.size(); ++i)
                board[i] = snapshot.I32(kSnapshotScoreBoard + 4 * i);
            panes->SetScoreBoard(board);
        }
    m_BankerSeat = store->GetBankerSeat();
    const CGameSnapshotView view = store->Snapshot();
    for (int seat = 0; seat < 4; ++seat) {
        CSeatControl* control = GetSeat(seat);
        if (!control)
            continue;
        std::array<LongCardId, kOwnCardSlots> hand{};
        hand.fill(kNoCard);
        const int handCount = std::clamp(view.HandCount(seat), 0, kOwnCardSlots);
        // Ids are known for my chair alone; the other hands are laid as kNoCard and show just
        // their number of cards.
        if (seat == m_MyChair)
            store->GetOwnCards(hand);
        for (int i = 0; i < handCount; ++i) {
            CCardControl* card = TakeFreeCard();
            if (!card)
                break;
            card->SetAngle(control->m_PlateAngle);
            control->TakeCardAt(*card, kCardInHand, 0, 0,
                                FaceChange::UpIf(seat == m_MyChair && CanSeeHand(seat), hand[size_t(i)]));
        }
        const int tableSeat = view.TableCardSeat();
        const LongCardId tableCard = view.TableCard();
        for (int i = 0; i < view.DiscardCount(seat); ++i) {
            const LongCardId id = view.Discard(seat, i);
            // The card on the table is also its seat's last discard, so it is left out here and
            // laid on the table further down. With five discards, index 4 is skipped if the ids
            // match; an equal id earlier in the pile stays.
            if (seat == tableSeat && id == tableCard && i == view.DiscardCount(seat) - 1)
                continue;
            CCardControl* card = TakeFreeCard();
            if (!card)
                break;
            control->TakeCardAt(*card, kCardDiscarded, 0, 0, FaceChange::Up(id));
        }
        for (int meld = 0; meld < view.MeldCount(seat); ++meld) {
            std::array<CCardControl*, 4> cards{};
            for (int row = 0; row < 4; ++row) {
                const LongCardId id = view.MeldCard(seat, meld, row);
                // A negative id is an empty row. The slot stays null, so the other cards keep
                // their rows when the meld is added.
                if (id < 0)
                    continue;
                CCardControl* card = TakeFreeCard();
                if (!card)
                    break;
                card->MoveToMeld(control->Holder(), FaceChange::Up(id));
                cards[size_t(row)] = card;
            }
            control->AddMeld(cards);
        }
        if (seat == tableSeat && IsPokerCardId(tableCard))
            if (CCardControl* card = TakeFreeCard()) {
                control->TakeCardAt(*card, kCardOnTable, 0, 0, FaceChange::Up(tableCard));
                card->SetAngle(0.0);
                const EnginePoint at = PokerTableCardPos(control->Geometry());
                card->MoveTo(at.x, at.y);
            }
        // Sorting comes before the layout, which then places the cards in their final order.
        ResortSeat(seat);
        control->RelayoutAll();
    }
    // A nonzero argument also empties the chat and ends automatic play. The toggle is called only
    // while it is on, since it would otherwise switch it on.
    if (rebuild) {
        if (m_App)
            if (ICardGamePanes* panes = m_App->GetCardPanes())
                panes->ClearChat();
        if (IsAutoPlayOn())
            ToggleAutoPlay();
    }
    LogRoundStart(1);
    if (IEngineHost* host = GetHost())
        host->StartTimer(m_TurnTimerId, 1000);
    if (!m_IsLookerOn)
        for (int32_t id : {m_SortButton, m_AutoPlayButton})
            if (CSpriteButton* button = GetSpriteButton(id))
                button->Show();
    OnResized();
    if (!m_IsLookerOn) {
        ToggleSortMode(1);
    } else if (CSeatControl* mine = GetSeat(m_MyChair)) {
        ResortSeat(m_MyChair);
        mine->Relayout(0);
    }
    ShowClock();
    EnterPhaseOfStatus(store->GetStatus(), store->GetCurrentSeat());
    // Brings back the buttons of a claim that was still open for my seat; zero flags show none.
    if (!m_IsLookerOn && m_MyChair >= 0 && m_MyChair < 4)
        if (const uint32_t mine = view.ActionFlags(m_MyChair))
            ShowActionButtons(mine);
}

// --- the gate ---

void CPokerCardTable::RunOrHold(bool gated, std::function<void()> run)
{
    // Marks the table as inside a notification while the handler runs. The earlier value is put
    // back instead of false, so the end of a nested handler does not end the outer one's mark.
    auto guarded = [this, run = std::move(run)] {
        const bool outer = m_InNotification;
        m_InNotification = true;
        run();
        m_InNotification = outer;
    };
    // A notification raised from inside a handler runs at once, as part of that handler, even if
    // the gate would make it wait.
    if (m_InNotification || !m_TableGate.MustWait(gated)) {
        guarded();
        return;
    }
    m_TableGate.Hold(gated, platform::TickCount(), std::move(guarded));
    // One timer serves all waiting notifications. Without a host the flag stays false, so the next
    // held notification tries again.
    if (!m_GateTimerRunning)
        if (IEngineHost* host = GetHost()) {
            host->StartTimer(m_GateTimerId, kGateWatchMs);
            m_GateTimerRunning = true;
        }
}

void CPokerCardTable::WatchGate()
{
    // The timer ends itself on the first tick that finds nothing waiting.
    if (m_TableGate.WaitingCount() == 0) {
        if (IEngineHost* host = GetHost())
            host->StopTimer(m_GateTimerId);
        m_GateTimerRunning = false;
        return;
    }
    // The gate can be free with notifications still waiting, for instance after ResetTable, which
    // unlocks without running them.
    if (!m_TableGate.IsHeld()) {
        m_TableGate.RunWaiting(false);
    } else if (m_TableGate.OldestHasWaitedTooLong(platform::TickCount())) {
        GameLog("handler gate: a notification waited %u ms, it runs now", CPokerCardTableGate::kLongestWaitMs);
        // Forcing lets the oldest pass the held gate. Ungated ones behind it follow, and the next
        // gated one stops the run again.
        m_TableGate.RunWaiting(true);
    }
}

void CPokerCardTable::ReleaseGate()
{
    // Unlocked first, because a gated notification at the front would otherwise stop the run. When
    // called from a handler that RunWaiting started, the inner run does nothing and the outer one
    // goes on.
    m_TableGate.Unlock();
    m_TableGate.RunWaiting(false);
}

void CPokerCardTable::TakeGateForSequence()
{
    m_TableGate.Lock();
    // Remembers how many turns had been given when the sequence began; OnNextStep compares it to
    // see whether a later notification has moved the turn.
    m_sequenceTurn = TurnsGiven();
}

void CPokerCardTable::OnNextStep()
{
    // Slots used here: 0 the record's seat, 2 its flags, 3 the status, 4 the seat to act next, 53
    // a count. The copy keeps them unchanged while the phase is entered.
    const std::array<int32_t, kPendingInts> step = m_PendingStep;
    m_TableGate.Unlock();
    // The round may have ended while the replacement cards came in (a win on a play that did
    // not wait for the gate): the result stands, and no turn clock comes back over it. A play
    // or draw that came meanwhile gave the turn after this record did: its seat and phase stand.
    if (!m_roundEnded) {
        if (TurnsGiven() != m_sequenceTurn)
            GameLog("replacement cards' last step: a later notification gave the turn to seat %d",
                    GetGameState() ? int(GetGameState()->GetCurrentSeat()) : -1);
        else
            EnterPokerPhase(uint32_t(step[3]), step[4], step[0], step[2], step[53]);
    }
    // Comes after the phase is entered, since the waiting notifications arrived later than this
    // sequence and must build on its result.
    m_TableGate.RunWaiting(false);
}

// Enters the phase that one status bit names. Play and steal go to next, the seat to act; the
// claim and the win look at seat, the one the record is about. Without any of the four bits the
// phase stays as it is.
void CPokerCardTable::EnterPokerPhase(uint32_t status, int32_t next, int32_t seat, int32_t flags, int32_t count)
{
    const bool mine = seat == m_MyChair && !m_IsLookerOn;
    const uint32_t bit = FirstStatusBit(
        status, {StatusWord::kPlay, StatusWord::kSteal, StatusWord::kClaim, StatusWord::kNamedSeatWin});
    switch (bit) {
    case StatusWord::kPlay:
        EnterSeatPhase(PhaseOfStatusBit(bit), next);
        if (IsMyTurn())
            ShowPrompt(PROMPT_PLAY);
        else if (count > 0)
            ShowPrompt(PROMPT_WAIT_BANKER);
        break;
    case StatusWord::kSteal:
        EnterSeatPhase(PhaseOfStatusBit(bit), next);
        StealOrWait(IsMyTurn());
        break;
    case StatusWord::kClaim:
        // The whole value is compared: 0x10 sends the win, 0x18 does not.
        if (flags == kBankerWinsAtOnce && mine)
            SendAutoHuA();
        break;
    case StatusWord::kNamedSeatWin:
        if (mine)
            SendAutoHuB();
        break;
    default: break;
    }
}
