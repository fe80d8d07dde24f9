// The poker table's notification handlers: the deal at round start, drawn cards and kings,
// played cards, the claims, the steal result, and the replacement cards that a peng, a gang,
// drawn kings or a steal bring, shown one by one while the handler gate is held.
#include "game/poker/PokerCardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/screen/Entity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/system/EngineHost.h"
#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/poker/PokerClaimOptions.h"
#include "game/poker/PokerHandSort.h"
#include "game/poker/PokerNotifyRecords.h"
#include "game/poker/PokerProtocol.h"
#include "game/poker/PokerSeatControl.h"
#include "game/poker/PokerSeatLayout.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <vector>

namespace {

// Applies the server's notifications to the table. DeliverNotification decides whether a record
// needs the gate, copies it and hands it to RunOrHold, which runs it now or later. Handlers that
// bring replacement cards lock the gate, store seat, status, next seat and cards in m_PendingStep,
// and queue timed card steps that end with PCMD_NEXT_STEP. The steps are also kept in
// m_unsettledCardSteps, so a notification that gets through in the meantime can finish them at
// once. m_PendingStep has to be filled before steps are queued, because each step takes its card
// from there.
constexpr int32_t kQuickClockSeconds = 2;
// The pause between two visible steps: a card is shown, revealed one pause later, and the next is
// shown after another.
constexpr uint32_t kStepDelay = 1000;
constexpr uint32_t kNextStepDelay = 200;
// Most sets a steal result can lay down; the record's own count is clamped to it.
constexpr int kStealSetSlots = 4;

// The handler may run long after the caller's buffer is gone, so the held notification owns its
// bytes.
std::vector<uint8_t> Copy(std::span<const uint8_t> record) { return {record.begin(), record.end()}; }

// Tells whether some seat can act on the drawn card. If none can, the clock is cut to the short
// time.
bool AnyActionFlags(const CPokerCardDrawnView& record)
{
    for (int seat = 0; seat < 4; ++seat)
        if (record.ActionFlags(seat) != 0)
            return true;
    return false;
}

}  // namespace

CPokerCardTable::ReplacementCard CPokerCardTable::PendingReplacement(int index) const
{
    // An index out of range gives seat -1 and card 0; the handlers check the index first and do
    // nothing with it.
    if (index < 0 || index >= kPendingCards)
        return {index, -1, 0};
    // The replacement cards start at slot 8, so index 2 reads slot 10. Returning values rather
    // than an index keeps a queued step right even if a later sequence overwrites the slots.
    return {index, m_PendingStep[0], m_PendingStep[size_t(8 + index)]};
}

// --- the gate in front of every handler ---

void CPokerCardTable::DeliverNotification(TableNotification notification, std::span<const uint8_t> record)
{
    // The notifications that start a replacement sequence take the gate themselves.
    bool gated = false;
    switch (notification) {
    case TableNotification::CardDrawn:
        // A draw without kings starts no sequence and needs no gate. It still waits when others
        // are waiting before it, so the order of arrival holds.
        gated = CPokerCardDrawnView(record).KingCount() > 0;
        break;
    case TableNotification::PengDone:
    case TableNotification::GangDone:
    case TableNotification::StealResult:
        gated = true;
        break;
    default:
        break;
    }
    // Settling happens inside the held function, right before the handler, so it sees the steps
    // that are open when the notification runs and not those open when it arrived.
    RunOrHold(gated, [this, notification, copy = Copy(record)] {
        // What takes the table card or a seat's hand cards finds a reveal's cards where the
        // server has them. A steal result takes only the stealer's own sets; another seat's
        // sequence that the gate's longest wait let it pass goes on at its own pace.
        switch (notification) {
        case TableNotification::RoundEnd:
        case TableNotification::CardPlayed:
        case TableNotification::HandRefresh:
        case TableNotification::CardDrawn:
        case TableNotification::PengDone:
        case TableNotification::ChiDone:
        case TableNotification::GangDone: SettleCardSteps(); break;
        default: break;
        }
        RunNotification(notification, copy);
    });
}

void CPokerCardTable::HandleRoundStart()
{
    // Has to be cleared for the new round, or OnNextStep would refuse to enter a phase after a
    // replacement sequence.
    m_roundEnded = false;
    CEntity* box = GetEntityOf(m_ResultBox);
    // A looker-on's table is reset at any start; a player's only while the result box is still up.
    if (m_IsLookerOn || (box && box->IsVisible()))
        ResetIfIdle();
    m_Phase = PHASE_PLAY;
    // Read before DealHand, which starts the deal at this seat and gives it the eighth card.
    if (const CGameStateStore* store = GetGameState())
        m_BankerSeat = store->GetBankerSeat();
    if (CSpriteButton* start = GetSpriteButton(m_StartButton))
        start->Hide();
    LogRoundStart(0);
    DealHand();
}

void CPokerCardTable::HandleCardPlayed(std::span<const uint8_t> record)
{
    const CCardPlayedView in(record);
    const int32_t seat = in.Seat();
    const int32_t cardId = in.Card();
    CSeatControl* player = GetSeat(seat);
    // Checked before the table is touched, so a record that is turned away leaves the earlier card
    // where it lies.
    if (!player || !IsPokerCardId(cardId)) {
        GameLog("played card %d of seat %d ignored", int(cardId), int(seat));
        return;
    }
    ClearTableForPlayedCard(*player);
    // The card itself where this client sees the hand; whatever else the seat played, its last
    // hand card stands for it.
    CCardControl* card = player->FindCard(cardId, kCardInHand);
    if (!card) {
        GameLog("seat %d played card %d without a hand card", int(seat), int(cardId));
        return;
    }
    LayCardOnTable(*card, *player, std::nullopt, cardId, PokerTableCardPos(player->Geometry()), 0.0);
    player->CountHandCards();
    ResortSeat(seat);
    player->Relayout(0);
    // The code holds the seat in its hundreds, so 203 belongs to seat 2. The new layout moved that
    // seat's cards, and the mark has to follow.
    if (m_HighlightCode >= 0 && m_HighlightCode / 100 == seat)
        ShowHighlightMark();
    // Comes last, when the card that the claims refer to is already on the table.
    OpenClaimsOnPlayedCard(in);
}

void CPokerCardTable::HandleHandRefresh(std::span<const uint8_t> record)
{
    const CHandRefreshView in(record);
    const int32_t seat = in.Seat();
    const int32_t count = in.Count();
    CSeatControl* mine = GetSeat(m_MyChair);
    // The ids are used just for my chair, and just when the hand on screen has as many cards as
    // the server says; otherwise they could land on the wrong number of cards.
    if (seat != m_MyChair || !mine || mine->CountHandCards() != count)
        return;
    std::vector<int32_t> ids;
    // The record's length is tested for i + 1 cards before card i is read, so a short record ends
    // the list early.
    for (size_t i = 0; i < size_t(kPendingCards) && in.HoldsCards(int32_t(i + 1)); ++i)
        ids.push_back(in.Card(i));
    const std::vector<PokerCardId> given = AssignPokerLoadedIds(count, ids, count);
    size_t next = 0;
    // Ids go to the hand cards in child order; melds and other cards are passed over without using
    // one up. The sorting below then puts the hand in order.
    for (CCardControl* card : mine->GetChildCards()) {
        if (card->m_State != kCardInHand || next >= given.size())
            continue;
        card->TurnFace(FaceChange::Up(given[next++]));
    }
    ToggleSortMode(1);
    if (m_IsLookerOn)
        ShowWatchedHandButtons();
}

// --- shared steps ---

EnginePoint CPokerCardTable::ActionEffectPos(const CSeatControl& seat, int32_t meldType) const
{
    return PokerEffectPos(seat.Geometry(), meldType);
}

EnginePoint CPokerCardTable::MeldCardPosOf(const CSeatControl& seat, int column, int row) const
{
    return PokerMeldCardPos(seat.Geometry(), column, row);
}

// Exposes a king or a marked card at its seat, either as a new meld or joined to one that lies
// there, and returns the highlight code of the place. The caller moves the highlight.
int32_t CPokerCardTable::AddKingToSeat(CSeatControl& seat, CCardControl& card)
{
    std::vector<ExposedCard> exposed;
    // The card itself is left out, so it cannot be matched with itself when its place is chosen.
    for (CCardControl* child : seat.GetChildCards())
        if (child->m_State == kCardInMeld && child != &card)
            exposed.push_back({child->m_CardId, child->m_Column});
    const ExposedPlacement place = PlacePokerExposedCard(exposed, card.m_CardId);
    card.MoveToMeld({seat.m_Chair, card.m_Side}, FaceChange::Up());
    if (place.startsNewMeld) {
        const int32_t highlight = seat.AddMeld({&card, nullptr, nullptr, nullptr});
        RelayoutSeat(seat.m_Chair);
        return highlight;
    }
    const int32_t highlight = seat.JoinMeld(card, place.meld, place.row, place.meldSize);
    RelayoutSeat(seat.m_Chair);
    return highlight;
}

// --- the replacement sequence ---

void CPokerCardTable::QueueReplacementSequence(int count, bool withEffect, bool withWait)
{
    count = std::clamp(count, 0, int(kPendingCards));
    const int seat = m_PendingStep[0];
    const int32_t group = BeginApplyGroup();
    // With no card to bring there is no effect, and just the closing step is queued.
    if (count > 0 && withEffect) {
        // A peng or gang asks for this pause so that its own effect can be seen first; a steal
        // does without it.
        if (withWait) {
            PostDelayed(kStepDelay, 0, {}, 0, 0);
            NextApplyStep();
        }
        ShowActionEffect(seat, 8);
    }
    for (int i = 0; i < count; ++i) {
        PostCardStep(i == 0 ? 0 : kStepDelay, PCMD_STEAL_ANIMATION, kNoCard, PendingReplacement(i));
        NextApplyStep();
        PostCardStep(kStepDelay, PCMD_REVEAL_STOLEN, kNoCard, PendingReplacement(i));
        NextApplyStep();
    }
    // Queued even for zero cards, because this command is what unlocks the gate and enters the
    // next phase.
    PostDelayed(kNextStepDelay, PCMD_NEXT_STEP, {}, 0, 0);
    EndApplyGroup();
    TriggerEvent(group);
}

// Gives the step a rising serial and records it twice, in the open list and in the posted message.
// Whichever comes first, the message or a settling, runs it.
void CPokerCardTable::PostCardStep(uint32_t delay, int32_t command, int32_t king, const ReplacementCard& replacement)
{
    const SequenceCardStep step{++m_cardStepSerial, command, king, replacement};
    m_unsettledCardSteps.push_back(step);
    PostDelayed(delay, command, MakeMessageData(step), 0, 0);
}

void CPokerCardTable::RunCardStepsThrough(uint32_t serial)
{
    // Steps run in the order they were queued; one already settled is not run twice.
    while (!m_unsettledCardSteps.empty() && m_unsettledCardSteps.front().serial <= serial) {
        // Copied and removed before it runs, so a handler that settles steps itself does not meet
        // this one again. With serials 5, 6 and 7 open, settling through 7 runs all three, and the
        // message for 6 then finds nothing to do.
        const SequenceCardStep next = m_unsettledCardSteps.front();
        m_unsettledCardSteps.pop_front();
        switch (next.command) {
        case PCMD_SHOW_KING: ShowKingCard(next.king); break;
        case PCMD_KING_EXPOSED: OnKingExposedCard(next.king); break;
        case PCMD_STEAL_ANIMATION: ShowStealAnimation(next.replacement); break;
        case PCMD_REVEAL_STOLEN: RevealStolenCard(next.replacement); break;
        default: break;
        }
    }
}

// Runs the open steps at once, up to the newest serial, so the next handler finds the cards in
// place. The closing PCMD_NEXT_STEP is not among them: it still comes at its own time, and the
// gate stays held until then.
void CPokerCardTable::SettleCardSteps()
{
    if (m_unsettledCardSteps.empty())
        return;
    GameLog("%zu card steps settled before the next notification", m_unsettledCardSteps.size());
    RunCardStepsThrough(m_cardStepSerial);
}

void CPokerCardTable::ShowStealAnimation(int index)
{
    if (index < 0 || index >= kPendingCards)
        return;
    ShowStealAnimation(PendingReplacement(index));
}

void CPokerCardTable::ShowStealAnimation(const ReplacementCard& replacement)
{
    if (replacement.index < 0 || replacement.index >= kPendingCards)
        return;
    // The stored value can carry a mark on top of the card id; decoding gives the id to show.
    const int32_t cardId = DecodeTakenCard(replacement.stored);
    const int seat = replacement.seat;
    CSeatControl* control = GetSeat(seat);
    if (!control)
        return;
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("偷牌.wav"));
    CCardControl* card = TakeFreeCard();
    if (!card)
        return;
    // The drawn state is how RevealStolenCard finds this card again. The face turns up only where
    // the hand may be seen and the id is a real card; for others the back is shown.
    control->PlaceCard(*card, kCardDrawn, std::nullopt,
                       FaceChange::UpIf(CanSeeHand(seat) && IsPokerCardId(cardId), cardId));
    card->SetAngle(control->m_PlateAngle);
    const EnginePoint at = PokerDrawnCardPos(control->Geometry());
    card->MoveTo(at.x, at.y);
    card->Show();
}

void CPokerCardTable::RevealStolenCard(int index)
{
    if (index < 0 || index >= kPendingCards)
        return;
    RevealStolenCard(PendingReplacement(index));
}

void CPokerCardTable::RevealStolenCard(const ReplacementCard& replacement)
{
    if (replacement.index < 0 || replacement.index >= kPendingCards)
        return;
    const int32_t stored = replacement.stored;
    const int32_t cardId = DecodeTakenCard(stored);
    const int seat = replacement.seat;
    CSeatControl* control = GetSeat(seat);
    if (!control)
        return;
    CCardControl* card = control->FindCard(cardId, kCardDrawn);
    if (!card)
        return;
    // From the first king upward the value is a king or a marked card, and both are exposed as
    // melds. Smaller values are plain cards and go into the hand.
    if (stored > kFirstPokerKing - 1) {
        if (!IsPokerCardId(cardId)) {
            GameLog("replacement card %d of seat %d is no card", int(stored), seat);
            return;
        }
        card->TurnFace(FaceChange::Up(cardId));
        // Below the mark it is a king with its sound; from the mark on it is a marked card,
        // announced with the voice for action 0x80.
        if (stored < kTakenCardMark)
            m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("王.wav"));
        else
            control->PlayActionVoice(0x80);
        MoveHighlight(AddKingToSeat(*control, *card));
        return;
    }
    // A plain card joins the hand, which is then counted, sorted and laid out in that order so the
    // layout works with the new number.
    card->MoveToHand(card->Holder());
    control->CountHandCards();
    ResortSeat(seat);
    control->Relayout(0);
    if (m_HighlightCode >= 0 && m_HighlightCode / 100 == seat)
        ShowHighlightMark();
}

// --- drawn cards and kings ---

void CPokerCardTable::ShowDrawnCard(int seat, int32_t cardId)
{
    CSeatControl* control = GetSeat(seat);
    CCardControl* card = control ? TakeFreeCard() : nullptr;
    if (!card)
        return;
    control->PlaceCard(*card, kCardOnTable, std::nullopt, FaceChange::Up(IsPokerCardId(cardId) ? cardId : kNoCard));
    const EnginePoint at = PokerTableCardPos(control->Geometry());
    card->MoveTo(at.x, at.y);
    card->Show();
    if (CEntity* glow = GetEntityOf(m_GlowImage)) {
        glow->SetAngle(0.0);
        glow->MoveTo(at.x, at.y);
        glow->Show();
    }
}

void CPokerCardTable::HandleCardDrawn(std::span<const uint8_t> record)
{
    const CPokerCardDrawnView in(record);
    const int32_t seat = in.Seat();
    CSeatControl* drawer = GetSeat(seat);
    if (!drawer) {
        GameLog("drawn card of seat %d ignored", int(seat));
        return;
    }
    HideActionButtons();
    // A new draw ends a chi choice that was still open, since the card it referred to is about to
    // leave the table.
    if (CSeatControl* mine = GetSeat(m_MyChair); mine && mine->m_HandMode == kHandModeChi)
        mine->ClearHandMode();
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("抓牌.wav"));
    WaitingPromptFlag() = 0;
    DiscardAllTableCards();
    drawer->ShowOfflineMark(false);
    // ShowKingCard and OnKingExposedCard run later and get just the king's id; they take the seat
    // from slot 0 of this copy.
    in.CopyInts(m_DrawnRecord);
    const int kings = std::clamp(in.KingCount(), 0, int(PokerCardDrawnRecord::kKingSlots));
    // Without kings the card goes straight onto the table and claims open at once, with no
    // sequence and no lock.
    if (kings == 0) {
        ShowDrawnCard(seat, in.Card());
        EnterSeatPhase(PHASE_CLAIM, seat);
        if (!AnyActionFlags(in))
            ShowClock(kQuickClockSeconds);
        else if (!m_IsLookerOn && m_MyChair >= 0 && m_MyChair < 4)
            ShowActionButtons(in.ActionFlags(m_MyChair));
        return;
    }
    HideClock();
    const int32_t group = BeginApplyGroup();
    // Two kings are shown at 0 and 2000 ms and exposed at 1000 and 3000. The replacement card, if
    // there is one, follows behind them in the same group.
    for (int i = 0; i < kings; ++i) {
        const int32_t king = in.King(i);
        NextApplyStep();
        PostCardStep(i == 0 ? 0 : kStepDelay, PCMD_SHOW_KING, king, {});
        NextApplyStep();
        PostCardStep(kStepDelay, PCMD_KING_EXPOSED, king, {});
    }
    NextApplyStep();
    // Locked before the group is triggered, so the gate is already held when the first step runs.
    TakeGateForSequence();
    m_PendingStep.fill(0);
    m_PendingStep[0] = seat;
    m_PendingStep[2] = int32_t(in.ActionFlags(seat));
    m_PendingStep[3] = int32_t(in.Status());
    m_PendingStep[4] = in.CurrentSeat();
    // Must be set before PendingReplacement(0) copies it into the steps below.
    m_PendingStep[8] = in.Card();
    // A negative value means the kings bring no replacement card, and the sequence goes directly
    // to its closing step.
    if (in.Card() >= 0) {
        ShowActionEffect(seat, 8);
        PostCardStep(kStepDelay, PCMD_STEAL_ANIMATION, kNoCard, PendingReplacement(0));
        NextApplyStep();
        PostCardStep(kStepDelay, PCMD_REVEAL_STOLEN, kNoCard, PendingReplacement(0));
        NextApplyStep();
    }
    PostDelayed(kNextStepDelay, PCMD_NEXT_STEP, {}, 0, 0);
    EndApplyGroup();
    TriggerEvent(group);
}

void CPokerCardTable::ShowKingCard(int32_t cardId)
{
    if (!IsPokerKing(cardId))
        return;
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("王.wav"));
    ShowDrawnCard(m_DrawnRecord[0], cardId);
}

void CPokerCardTable::OnKingExposedCard(int32_t cardId)
{
    if (!IsPokerKing(cardId))
        return;
    if (CEntity* glow = GetEntityOf(m_GlowImage))
        glow->Hide();
    CSeatControl* control = GetSeat(m_DrawnRecord[0]);
    CCardControl* card = control ? control->FindCard(cardId, kCardOnTable) : nullptr;
    // FindCard can hand back another card in place of the one asked for, so the id is compared
    // before the card is exposed.
    if (!card || card->m_CardId != cardId)
        return;
    MoveHighlight(AddKingToSeat(*control, *card));
}

// --- claims that bring replacement cards ---

void CPokerCardTable::AfterPengMeld(int seat, const CClaimView&, std::span<const uint8_t> record)
{
    // This deck's claim record lays its turn out after the cards taken: its own view.
    QueueClaimReplacements(CPokerClaimView(record), seat, PokerClaimRecord::kPengTakenCounts);
}

void CPokerCardTable::HandleGangDone(std::span<const uint8_t> record)
{
    const CPokerClaimView in(record);
    const int32_t seat = in.Seat();
    const int32_t gangCard = in.ClaimedCard();
    const std::array<int32_t, 3> handIds{in.HandCard(0), in.HandCard(1), in.HandCard(2)};
    CSeatControl* claimer = GetSeat(seat);
    CCardControl* tableCard = FindTableCard();
    // The table card must be the very card the record claims, so a gang that does not fit the
    // table changes nothing.
    if (!claimer || !tableCard || tableCard->m_CardId != gangCard || !IsPokerCardId(gangCard)) {
        GameLog("gang of seat %d on card %d ignored", int(seat), int(gangCard));
        return;
    }
    EndClaimWait();
    claimer->ShowOfflineMark(false);
    // Named by the three cards of an exposed three, the table card joins it as the fourth;
    // otherwise the three come from the hand.
    if (!GangOntoExposedThree(seat, *claimer, *tableCard, handIds[0]))
        MeldTableCard(seat, *claimer, *tableCard, handIds, 0x80);
    // Queued after the meld is laid, so the replacement cards arrive at a seat that already shows
    // its gang.
    QueueClaimReplacements(in, seat, PokerClaimRecord::kGangTakenCounts);
}

// Stores the claim's turn and cards in the slots OnNextStep and the card steps read, then queues
// the sequence. takenCounts says how many count fields to add up, which differs between peng and
// gang.
void CPokerCardTable::QueueClaimReplacements(const CPokerClaimView& in, int32_t seat, int takenCounts)
{
    TakeGateForSequence();
    m_PendingStep.fill(0);
    m_PendingStep[0] = seat;
    m_PendingStep[2] = int32_t(in.ActionFlags());
    m_PendingStep[3] = int32_t(in.Status());
    m_PendingStep[4] = in.CurrentSeat();
    for (size_t i = 0; i < PokerClaimRecord::kTakenSlots; ++i)
        m_PendingStep[8 + i] = in.Taken(int(i));
    HideClock();
    int taken = 0;
    for (int i = 0; i < takenCounts; ++i)
        taken += std::max(0, in.TakenCount(i));
    QueueReplacementSequence(std::min(taken, int(PokerClaimRecord::kTakenSlots)), true, true);
}

void CPokerCardTable::HandleStealResult(std::span<const uint8_t> record)
{
    // Both ways out must give the gate back: with sets the closing step does it, without sets
    // ReleaseGate at the end.
    TakeGateForSequence();
    m_PendingStep.fill(0);
    const CPokerStealResultView in(record);
    // The whole record is copied, since its fields stand at the slots that OnNextStep and
    // PendingReplacement read.
    in.CopyInts(m_PendingStep);
    const int32_t seat = in.Seat();
    HideActionButtons();
    if (CSeatControl* control = GetSeat(seat)) {
        control->m_HandMode = kHandModeNormal;
        for (CCardControl* card : control->GetChildCards()) {
            // The marks of the steal choice are cleared before UpdateLook, which then treats the
            // card as an ordinary hand card.
            card->m_StealOptionCard = 0;
            card->m_StealKing = 0;
            if (card->m_State == kCardInHand)
                card->UpdateLook();  // gives my cards their usual click back
        }
    }
    HideStealMarkers();
    if (!m_IsLookerOn)
        RelayoutSeat(m_MyChair);
    // The sets are laid before the replacement cards are queued, so the hand has already lost
    // those cards when new ones come in.
    if (in.HasSets() && GetSeat(seat)) {
        HideClock();
        HandleStealSetsTaken(in);
        int taken = 0;
        for (int i = 0; i < PokerStealResultRecord::kTakenCountSlots; ++i)
            taken += std::max(0, in.TakenCount(i));
        QueueReplacementSequence(std::min(taken, int(PokerStealResultRecord::kTakenSlots)), true, false);
        return;
    }
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("过.wav"));
    // A steal that took nothing names no seat for a win.
    const uint32_t status = in.Status() & ~StatusWord::kNamedSeatWin;
    // With nothing taken the phase is entered directly, and before the release, because the
    // notifications that waited came after this one.
    EnterPokerPhase(status, in.CurrentSeat(), seat, in.ActionFlags(), m_PendingStep[53]);
    ReleaseGate();
}

void CPokerCardTable::HandleStealSetsTaken(const CPokerStealResultView& in)
{
    const int32_t seat = in.Seat();
    CSeatControl* stealer = GetSeat(seat);
    if (!stealer)
        return;
    const int sets = std::clamp(in.SetCount(), 0, kStealSetSlots);
    int32_t highlight = -1;
    for (int set = 0; set < sets; ++set) {
        const int count = std::clamp(in.SetCardCount(set), 0, 4);
        // A slot stays null when the set is shorter than four or its id is no card, and the others
        // keep their places.
        std::array<CCardControl*, 4> cards{};
        for (int i = 0; i < count; ++i) {
            const int32_t id = in.SetCard(set, i);
            if (!IsPokerCardId(id))
                continue;
            // The id is passed separately because another seat's hand card may be face down and
            // must be given its face as it enters the meld.
            cards[size_t(i)] = TurnIntoMeld(stealer->FindCard(id, kCardInHand), id);
        }
        // A negative result means that no place was given. The highlight ends on the last set that
        // did get one.
        if (const int32_t placed = stealer->AddMeld(cards); placed >= 0)
            highlight = placed;
    }
    stealer->CountHandCards();
    ResortSeat(seat);
    stealer->Relayout(0);
    MoveHighlight(highlight);
}
