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
#include "game/poker/PokerProtocol.h"
#include "game/poker/PokerSeatControl.h"
#include "game/poker/PokerSeatLayout.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kQuickClockSeconds = 2;
constexpr uint32_t kStepDelay = 1000;
constexpr uint32_t kNextStepDelay = 200;
constexpr int kStealSetStride = 24;
constexpr int kStealSetSlots = 4;

std::vector<uint8_t> Copy(std::span<const uint8_t> record) { return {record.begin(), record.end()}; }

bool AnyActionFlags(const platform::ByteReader& in, size_t first)
{
    for (size_t seat = 0; seat < 4; ++seat)
        if (in.I32(first + 4 * seat) != 0)
            return true;
    return false;
}

void ClearMouseSlots(CCardControl& card)
{
    if (ControlRecord* record = card.GetControlRecord())
        for (uint32_t slot : {kCardEventEnter, kCardEventLeave, kCardEventSlot7, kCardEventClick, kCardEventSlot11})
            record->SetEventSlot(slot, 0, 0, nullptr);
}

}  // namespace

int32_t CPokerCardTable::PendingCard(int index) const
{
    if (index < 0 || index >= kPendingCards)
        return kNoCard;
    return DecodeTakenCard(m_PendingStep[size_t(8 + index)]);
}

// --- notifications as they arrive: each runs now or waits behind the gate ---

void CPokerCardTable::OnPlayerReady(int32_t seat)
{
    RunOrHold(false, [this, seat] { CCardTable::OnPlayerReady(seat); });
}

void CPokerCardTable::OnRoundStart()
{
    RunOrHold(false, [this] {
        CEntity* box = GetEntityOf(m_ResultBox);
        if (m_IsLookerOn || (box && box->IsVisible()))
            ResetIfIdle();
        m_Phase = PHASE_PLAY;
        if (const CGameStateStore* store = GetGameState())
            m_BankerSeat = store->GetBankerSeat();
        if (CSpriteButton* start = GetSpriteButton(m_StartButton))
            start->Hide();
        LogRoundStart(0);
        DealHand();
    });
}

void CPokerCardTable::OnPassed()
{
    RunOrHold(false, [this] { CCardTable::OnPassed(); });
}

void CPokerCardTable::OnRelayMessage(std::span<const uint8_t> record)
{
    RunOrHold(false, [this, copy = Copy(record)] { CCardTable::OnRelayMessage(copy); });
}

void CPokerCardTable::OnCardDrawn(std::span<const uint8_t> record)
{
    const platform::ByteReader in(record);
    const bool kings = in.I32(kDrawnKingsCountOffset) > 0;
    RunOrHold(kings, [this, copy = Copy(record)]() mutable { HandleCardDrawn(std::move(copy)); });
}

void CPokerCardTable::OnPengDone(std::span<const uint8_t> record)
{
    RunOrHold(true, [this, copy = Copy(record)]() mutable { HandlePengDone(std::move(copy)); });
}

void CPokerCardTable::OnGangDone(std::span<const uint8_t> record)
{
    RunOrHold(true, [this, copy = Copy(record)]() mutable { HandleGangDone(std::move(copy)); });
}

void CPokerCardTable::OnStealResult(std::span<const uint8_t> record)
{
    RunOrHold(true, [this, copy = Copy(record)]() mutable { HandleStealResult(std::move(copy)); });
}

void CPokerCardTable::OnChiDone(std::span<const uint8_t> record)
{
    RunOrHold(false, [this, copy = Copy(record)] {
        const platform::ByteReader in(copy);
        const int32_t seat = in.I32(12);
        const int32_t handId = in.I32(24);
        CSeatControl* claimer = GetSeat(seat);
        if (!claimer || !IsPokerCardId(handId)) {
            GameLog("chi of seat %d (card %d) ignored", int(seat), int(handId));
            return;
        }
        EndClaimWait();
        claimer->ShowOfflineMark(false);
        MeldFromClaim(seat, std::span<const int32_t>(&handId, 1), 1);
        GiveTurnAfterClaim(seat);
    });
}

void CPokerCardTable::OnCardPlayed(std::span<const uint8_t> record)
{
    RunOrHold(false, [this, copy = Copy(record)] {
        const platform::ByteReader in(copy);
        const int32_t seat = in.I32(4);
        const int32_t cardId = in.I32(84);
        CSeatControl* player = GetSeat(seat);
        if (!player || !IsPokerCardId(cardId)) {
            GameLog("played card %d of seat %d ignored", int(cardId), int(seat));
            return;
        }
        ClearTableForPlayedCard(*player);
        // Whatever the seat played, its last hand card stands for it.
        CCardControl* card = player->FindLastHandCard();
        if (!card) {
            GameLog("seat %d played card %d without a hand card", int(seat), int(cardId));
            return;
        }
        LayCardOnTable(*card, *player, seat, cardId, PokerTableCardPos(player->Geometry()), 0.0);
        player->CountHandCards();
        ResortSeat(seat);
        player->Relayout(0);
        if (m_HighlightCode >= 0 && m_HighlightCode / 100 == seat)
            ShowHighlightMark();
        OpenClaimsOnPlayedCard(copy);
    });
}

void CPokerCardTable::OnHandRefresh(std::span<const uint8_t> record)
{
    RunOrHold(false, [this, copy = Copy(record)] {
        const platform::ByteReader in(copy);
        const int32_t seat = in.I32(4);
        const int32_t count = in.I32(8);
        CSeatControl* mine = GetSeat(m_MyChair);
        if (seat != m_MyChair || !mine || mine->CountHandCards() != count)
            return;
        std::vector<int32_t> ids;
        for (size_t i = 0; i < size_t(kPendingCards) && 12 + 4 * i + 4 <= copy.size(); ++i)
            ids.push_back(in.I32(12 + 4 * i));
        const std::vector<PokerCardId> given = AssignPokerLoadedIds(count, ids, count);
        size_t next = 0;
        for (CCardControl* card : mine->GetChildCards()) {
            if (card->m_State != kCardInHand || next >= given.size())
                continue;
            card->m_CardId = given[next++];
            card->m_FaceUp = 1;
            card->UpdateLook();
        }
        ToggleSortMode(1);
        if (m_IsLookerOn) {
            if (CEntity* look = GetControlEntity(m_LookCardButton))
                CancelEntityApplies(look->GetId(), 7, 0);
            if (CTextButton* look = GetTextButton(m_LookCardButton))
                look->Hide();
            if (CSpriteButton* sort = GetSpriteButton(m_SortButton)) {
                sort->SetAlpha(0.0);
                sort->Show();
                if (CEntity* entity = sort->GetEntity())
                    StartFade(entity, 0.05, 1.0, 0, 0, 0, {}, false, 0);
            }
        }
    });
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

int32_t CPokerCardTable::AddKingToSeat(CSeatControl& seat, CCardControl& card)
{
    std::vector<ExposedCard> exposed;
    for (CCardControl* child : seat.GetChildCards())
        if (child->m_State == kCardInMeld && child != &card)
            exposed.push_back({child->m_CardId, child->m_Column});
    const ExposedPlacement place = PlacePokerExposedCard(exposed, card.m_CardId);
    card.m_State = kCardInMeld;
    card.m_FaceUp = 1;
    card.UpdateLook();
    if (place.startsNewMeld) {
        const int32_t highlight = seat.AddMeld({&card, nullptr, nullptr, nullptr});
        // The seat sorts what is left of the hand its own way; this deck sorts by rank.
        ResortSeat(seat.m_Chair);
        RelayoutSeat(seat.m_Chair);
        return highlight;
    }
    if (place.meld < 0 || place.meld >= kMaxSeatMelds || place.row < 0 || place.row >= kCardsPerColumn) {
        GameLog("seat %d: no place for the exposed card in meld %d", int(seat.m_Chair), place.meld);
        return -1;
    }
    const std::vector<int32_t>& children = seat.GetChildIds();
    if (std::find(children.begin(), children.end(), card.GetControlId()) == children.end())
        seat.TakeCard(card);
    ClearMouseSlots(card);
    card.m_OwnerSeat = seat.m_Chair;
    card.m_Column = place.meld;
    card.m_Row = place.row;
    seat.m_MeldSizes[size_t(place.meld)] = place.meldSize;
    seat.CountHandCards();
    ResortSeat(seat.m_Chair);
    RelayoutSeat(seat.m_Chair);
    return HighlightCode(seat.m_Chair, place.meld, place.row);
}

void CPokerCardTable::MeldFromClaim(int seat, std::span<const int32_t> handCards, int32_t meldType)
{
    CSeatControl* claimer = GetSeat(seat);
    CCardControl* tableCard = FindTableCard();
    if (!claimer || !tableCard)
        return;
    HideGlowImage();
    const int32_t group = BeginApplyGroup();
    ShowActionEffect(seat, meldType);
    NextApplyStep();
    tableCard->m_State = kCardInMeld;
    tableCard->m_Side = claimer->m_Side;
    tableCard->UpdateLook();
    std::array<CCardControl*, 4> cards{};
    size_t next = 0;
    for (int32_t id : handCards) {
        if (next >= 3)
            break;
        // A hand I may not see holds no ids: its last card stands for the one named.
        CCardControl* card = TurnIntoMeld(claimer->FindCard(id, kCardInHand), id);
        if (!card)
            continue;
        cards[next++] = card;
    }
    cards[next] = tableCard;
    const int32_t highlight = claimer->AddMeld(cards);
    ResortSeat(seat);
    claimer->Relayout(0);
    MoveHighlight(highlight);
    EndApplyGroup();
    TriggerEvent(group);
}

// --- the replacement sequence ---

void CPokerCardTable::QueueReplacementSequence(int count, bool withEffect, bool withWait)
{
    count = std::clamp(count, 0, int(kPendingCards));
    const int seat = m_PendingStep[0];
    const int32_t group = BeginApplyGroup();
    if (count > 0 && withEffect) {
        if (withWait) {
            PostDelayed(kStepDelay, 0, {}, 0, 0);
            NextApplyStep();
        }
        ShowActionEffect(seat, 8);
    }
    for (int i = 0; i < count; ++i) {
        PostDelayed(i == 0 ? 0 : kStepDelay, PCMD_STEAL_ANIMATION, MakeMessageData<int32_t>(i), 0, 0);
        NextApplyStep();
        PostDelayed(kStepDelay, PCMD_REVEAL_STOLEN, MakeMessageData<int32_t>(i), 0, 0);
        NextApplyStep();
    }
    PostDelayed(kNextStepDelay, PCMD_NEXT_STEP, {}, 0, 0);
    EndApplyGroup();
    TriggerEvent(group);
}

void CPokerCardTable::ShowStealAnimation(int index)
{
    if (index < 0 || index >= kPendingCards)
        return;
    const int32_t cardId = PendingCard(index);
    const int seat = m_PendingStep[0];
    CSeatControl* control = GetSeat(seat);
    if (!control)
        return;
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("偷牌.wav"));
    CCardControl* card = TakeFreeCard();
    if (!card)
        return;
    card->m_State = kCardDrawn;
    card->m_OwnerSeat = seat;
    card->m_Side = control->m_Side;
    control->TakeCard(*card);
    if (CanSeeHand(seat) && IsPokerCardId(cardId)) {
        card->m_CardId = cardId;
        card->m_FaceUp = 1;
    }
    card->UpdateLook();
    card->SetAngle(control->m_PlateAngle);
    const EnginePoint at = PokerDrawnCardPos(control->Geometry());
    card->MoveTo(at.x, at.y);
    card->Show();
}

void CPokerCardTable::RevealStolenCard(int index)
{
    if (index < 0 || index >= kPendingCards)
        return;
    const int32_t stored = m_PendingStep[size_t(8 + index)];
    const int32_t cardId = PendingCard(index);
    const int seat = m_PendingStep[0];
    CSeatControl* control = GetSeat(seat);
    if (!control)
        return;
    CCardControl* card = control->FindCard(cardId, kCardDrawn);
    if (!card)
        return;
    if (stored > kFirstPokerKing - 1) {
        if (!IsPokerCardId(cardId)) {
            GameLog("replacement card %d of seat %d is no card", int(stored), seat);
            return;
        }
        card->m_CardId = cardId;
        card->m_FaceUp = 1;
        if (stored < kTakenCardMark)
            m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("王.wav"));
        else
            control->PlayActionVoice(0x80);
        MoveHighlight(AddKingToSeat(*control, *card));
        return;
    }
    card->m_State = kCardInHand;
    card->UpdateLook();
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
    card->m_State = kCardOnTable;
    card->m_OwnerSeat = seat;
    card->m_Side = control->m_Side;
    card->m_CardId = IsPokerCardId(cardId) ? cardId : kNoCard;
    card->m_FaceUp = 1;
    control->TakeCard(*card);
    card->UpdateLook();
    const EnginePoint at = PokerTableCardPos(control->Geometry());
    card->MoveTo(at.x, at.y);
    card->Show();
    if (CEntity* glow = GetEntityOf(m_GlowImage)) {
        glow->SetAngle(0.0);
        glow->MoveTo(at.x, at.y);
        glow->Show();
    }
}

void CPokerCardTable::HandleCardDrawn(std::vector<uint8_t> record)
{
    const platform::ByteReader in(record);
    const int32_t seat = in.I32(0);
    CSeatControl* drawer = GetSeat(seat);
    if (!drawer) {
        GameLog("drawn card of seat %d ignored", int(seat));
        return;
    }
    HideActionButtons();
    if (CSeatControl* mine = GetSeat(m_MyChair); mine && mine->m_HandMode == kHandModeChi)
        mine->ClearHandMode();
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("抓牌.wav"));
    WaitingPromptFlag() = 0;
    for (int other = 0; other < 4; ++other)
        if (CSeatControl* control = GetSeat(other))
            control->DiscardTableCards();
    drawer->ShowOfflineMark(false);
    for (size_t i = 0; i < m_DrawnRecord.size(); ++i)
        m_DrawnRecord[i] = in.I32(4 * i);
    const int kings = std::clamp(in.I32(kDrawnKingsCountOffset), 0, int(kDrawnKingSlots));
    if (kings == 0) {
        ShowDrawnCard(seat, in.I32(4));
        EnterSeatPhase(PHASE_CLAIM, seat);
        if (!AnyActionFlags(in, 12))
            ShowClock(kQuickClockSeconds);
        else if (!m_IsLookerOn && m_MyChair >= 0 && m_MyChair < 4)
            ShowActionButtons(uint32_t(in.I32(12 + 4 * size_t(m_MyChair))));
        return;
    }
    HideClock();
    const int32_t group = BeginApplyGroup();
    for (int i = 0; i < kings; ++i) {
        const int32_t king = in.I32(kDrawnKingsOffset + 4 * size_t(i));
        NextApplyStep();
        PostDelayed(i == 0 ? 0 : kStepDelay, PCMD_SHOW_KING, MakeMessageData<int32_t>(king), 0, 0);
        NextApplyStep();
        PostDelayed(kStepDelay, PCMD_KING_EXPOSED, MakeMessageData<int32_t>(king), 0, 0);
    }
    NextApplyStep();
    m_TableGate.Lock();
    m_PendingStep.fill(0);
    m_PendingStep[0] = seat;
    m_PendingStep[2] = in.I32(12 + 4 * size_t(seat));
    m_PendingStep[3] = in.I32(kDrawnStatusOffset);
    m_PendingStep[4] = in.I32(kDrawnCurrentSeatOffset);
    m_PendingStep[8] = in.I32(4);
    if (in.I32(4) >= 0) {
        ShowActionEffect(seat, 8);
        PostDelayed(kStepDelay, PCMD_STEAL_ANIMATION, MakeMessageData<int32_t>(0), 0, 0);
        NextApplyStep();
        PostDelayed(kStepDelay, PCMD_REVEAL_STOLEN, MakeMessageData<int32_t>(0), 0, 0);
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
    if (!card || card->m_CardId != cardId)
        return;
    card->m_State = kCardInHand;
    card->m_FaceUp = 1;
    MoveHighlight(AddKingToSeat(*control, *card));
}

// --- claims that bring replacement cards ---

void CPokerCardTable::HandlePengDone(std::vector<uint8_t> record)
{
    const platform::ByteReader in(record);
    const int32_t seat = in.I32(0);
    const std::array<int32_t, 2> handIds{in.I32(12), in.I32(16)};
    CSeatControl* claimer = GetSeat(seat);
    if (!claimer || !IsPokerCardId(handIds[0]) || !IsPokerCardId(handIds[1])) {
        GameLog("peng of seat %d (cards %d, %d) ignored", int(seat), int(handIds[0]), int(handIds[1]));
        return;
    }
    EndClaimWait();
    claimer->ShowOfflineMark(false);
    if (!FindTableCard())
        return;
    MeldFromClaim(seat, handIds, 2);
    QueueClaimReplacements(record, seat, kPengTakenCounts);
}

void CPokerCardTable::HandleGangDone(std::vector<uint8_t> record)
{
    const platform::ByteReader in(record);
    const int32_t seat = in.I32(0);
    const int32_t gangCard = in.I32(8);
    const std::array<int32_t, 3> handIds{in.I32(12), in.I32(16), in.I32(20)};
    CSeatControl* claimer = GetSeat(seat);
    CCardControl* tableCard = FindTableCard();
    if (!claimer || !tableCard || tableCard->m_CardId != gangCard || !IsPokerCardId(gangCard)) {
        GameLog("gang of seat %d on card %d ignored", int(seat), int(gangCard));
        return;
    }
    EndClaimWait();
    claimer->ShowOfflineMark(false);
    MeldFromClaim(seat, handIds, 0x80);
    QueueClaimReplacements(record, seat, kGangTakenCounts);
}

void CPokerCardTable::QueueClaimReplacements(std::span<const uint8_t> record, int32_t seat, int takenCounts)
{
    const platform::ByteReader in(record);
    m_TableGate.Lock();
    m_PendingStep.fill(0);
    m_PendingStep[0] = seat;
    m_PendingStep[2] = in.I32(kClaimActionFlagsOffset);
    m_PendingStep[3] = in.I32(kClaimStatusOffset);
    m_PendingStep[4] = in.I32(kClaimCurrentSeatOffset);
    for (size_t i = 0; i < kClaimTakenSlots; ++i)
        m_PendingStep[8 + i] = in.I32(kClaimTakenOffset + 4 * i);
    HideClock();
    int taken = 0;
    for (int i = 0; i < takenCounts; ++i)
        taken += std::max(0, in.I32(kClaimTakenCountsOffset + 4 * size_t(i)));
    QueueReplacementSequence(std::min(taken, int(kClaimTakenSlots)), true, true);
}

void CPokerCardTable::HandleStealResult(std::vector<uint8_t> record)
{
    m_TableGate.Lock();
    m_PendingStep.fill(0);
    const platform::ByteReader in(record);
    for (size_t i = 0; i < m_PendingStep.size(); ++i)
        m_PendingStep[i] = in.I32(4 * i);
    const int32_t seat = in.I32(0);
    HideActionButtons();
    if (CSeatControl* control = GetSeat(seat)) {
        control->m_HandMode = kHandModeNormal;
        for (CCardControl* card : control->GetChildCards()) {
            card->m_StealOptionCard = 0;
            card->m_StealKing = 0;
            if (card->m_State == kCardInHand)
                card->UpdateLook();  // gives my cards their usual click back
        }
    }
    HideStealMarkers();
    if (!m_IsLookerOn)
        RelayoutSeat(m_MyChair);
    if (in.I32(4) != 0 && GetSeat(seat)) {
        HideClock();
        HandleStealSetsTaken(record);
        int taken = 0;
        for (int i = 0; i < kStealResultTakenCounts; ++i)
            taken += std::max(0, in.I32(kStealResultTakenCountsOffset + 4 * size_t(i)));
        QueueReplacementSequence(std::min(taken, int(kStealResultTakenSlots)), true, false);
        return;
    }
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("过.wav"));
    const uint32_t status = uint32_t(in.I32(12));
    const int32_t next = in.I32(16);
    if (status & STATUS_PLAY) {
        EnterSeatPhase(PHASE_PLAY, next);
        if (IsMyTurn())
            ShowPrompt(PROMPT_PLAY);
        else if (m_PendingStep[53] > 0)
            ShowPrompt(PROMPT_WAIT_BANKER);
    } else if (status & STATUS_STEAL) {
        EnterSeatPhase(PHASE_STEAL, next);
        if (IsMyTurn())
            ShowStealOptions();
        else
            ShowPrompt(PROMPT_WAIT_STEAL);
    } else if ((status & STATUS_CLAIM) && in.I32(8) == 0x10) {
        if (seat == m_MyChair && !m_IsLookerOn)
            SendAutoHuA();
    }
    ReleaseGate();
}

void CPokerCardTable::HandleStealSetsTaken(std::span<const uint8_t> record)
{
    const platform::ByteReader in(record);
    const int32_t seat = in.I32(0);
    CSeatControl* stealer = GetSeat(seat);
    if (!stealer)
        return;
    const int sets = std::clamp(in.I32(kStealResultSetCountOffset), 0, kStealSetSlots);
    int32_t highlight = -1;
    for (int set = 0; set < sets; ++set) {
        const size_t base = kStealResultSetsOffset + size_t(kStealSetStride * set);
        const int count = std::clamp(in.I32(base + 20), 0, 4);
        std::array<CCardControl*, 4> cards{};
        for (int i = 0; i < count; ++i) {
            const int32_t id = in.I32(base + 4 * size_t(i));
            if (!IsPokerCardId(id))
                continue;
            cards[size_t(i)] = TurnIntoMeld(stealer->FindCard(CanSeeHand(seat) ? id : -1, kCardInHand), id);
        }
        if (const int32_t placed = stealer->AddMeld(cards); placed >= 0)
            highlight = placed;
    }
    stealer->CountHandCards();
    ResortSeat(seat);
    stealer->Relayout(0);
    MoveHighlight(highlight);
}
