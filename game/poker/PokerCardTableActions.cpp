// The poker table's player actions: playing a hand card, passing, the claims by rank, the
// choice of steal sets with their markers, the default action and automatic play, and the
// three hand sorts.
#include "game/poker/PokerCardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "engine/sound/SoundPlayer.h"
#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/GameSettings.h"
#include "game/GameStateStore.h"
#include "game/poker/PokerClaimOptions.h"
#include "game/poker/PokerHandSort.h"
#include "game/poker/PokerSeatControl.h"
#include "game/poker/PokerSeatLayout.h"
#include "platform/Gbk.h"
#include "shell/ReplyCodes.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kMarkerLayer = 4;
// Bounds each walk over m_StealOptions in this code as well as the index check in StealOptionFrom,
// so the array must hold at least this many entries.
constexpr int kOptionSlots = kPokerStealOptionSlots;

// Snapshot of the cards in hand, in the order of the seat's child list; melded or played cards are
// left out. The handle is the control id, which callers turn back into a card through GetControl.
std::vector<HandCard> HandOf(const CSeatControl& seat)
{
    std::vector<HandCard> hand;
    for (CCardControl* card : seat.GetChildCards())
        if (card->m_State == kCardInHand)
            hand.push_back({uint32_t(card->GetControlId()), card->m_CardId});
    return hand;
}

// Only these sets can be switched on and off by a click. OnStealOptionOn and OnStealOptionOff
// refuse the others.
bool IsSetOption(const StealOption& option)
{
    return option.type == StealType::kTriplet || option.type == StealType::kFour;
}

}  // namespace

// --- sorting ---

void CPokerCardTable::ResortSeat(int seat)
{
    // A missing seat is ignored, and missing settings count as sort mode 0.
    CSeatControl* control = GetSeat(seat);
    if (!control)
        return;
    const GameSettings* settings = GetSettings();
    // The seat places my table card above a sorted hand by the mode, and its own resorts
    // (after a meld) follow what I may see.
    control->SetSortMode(settings ? settings->SortMode : 0);
    control->SetCanSeeHand(CanSeeHand(seat));
    control->Resort();
}

void CPokerCardTable::ArrangeSeatUnsorted(int seat)
{
    if (CSeatControl* control = GetSeat(seat))
        control->ArrangeUnsorted();
}

void CPokerCardTable::RelayoutSeat(int seat)
{
    CSeatControl* control = GetSeat(seat);
    if (!control)
        return;
    control->Relayout(0);
    // The seat's walk gives hand cards their usual click back; the offered and chosen steal sets
    // keep the table's own.
    if (seat != m_MyChair || control->m_HandMode != kHandModeSteal)
        return;
    for (int i = 0; i < kOptionSlots; ++i) {
        const StealOption& option = m_StealOptions[size_t(i)];
        if (!IsSetOption(option))
            continue;
        // The command is the opposite of the present choice, so the next click toggles the set.
        // The slot number travels with it, and StealOptionFrom turns it back into the option. This
        // binding goes stale whenever selected changes, hence the relayout after each toggle.
        const int32_t command = option.selected ? PCMD_STEAL_OPTION_OFF : PCMD_STEAL_OPTION_ON;
        for (const HandCard& held : option.cards)
            if (held.handle != 0)
                if (ControlRecord* record = m_SceneObject.GetControl(int32_t(held.handle)))
                    record->SetEventSlot(kCardEventClick, command, 0, MakeMessageData<int32_t>(i));
    }
}

void CPokerCardTable::ToggleSortMode(int keep)
{
    CSeatControl* mine = GetSeat(m_MyChair);
    // While steal sets are offered the sort must stay put, because their markers were placed by
    // where the cards lay then.
    if (!mine || mine->m_HandMode == kHandModeSteal)
        return;
    GameSettings* settings = GetSettings();
    // The mode cycles 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 gives 0. A nonzero keep sorts
    // again in the present mode.
    if (keep == 0 && settings)
        settings->SortMode = (settings->SortMode + 1) % 3;
    ResortSeat(m_MyChair);
    RelayoutSeat(m_MyChair);
}

// --- playing and passing ---

void CPokerCardTable::PlayCard(CCardControl* card, bool automatic)
{
    // A looker-on sees the watched hand face up but never plays from it.
    const CGameStateStore* store = GetGameState();
    if (!card || !store || !m_App || IsLookerOn())
        return;
    // The card must be mine, in hand and with a valid id, and it must be my turn in the play
    // phase. The turn and phase set at the end of this method make a second play fail here.
    if (card->m_OwnerSeat != store->GetCurrentSeat() || card->m_OwnerSeat != m_MyChair || m_Phase != PHASE_PLAY ||
        card->m_State != kCardInHand || !IsPokerCardId(card->m_CardId))
        return;
    // A click waits for running card animations to finish; automatic play does not.
    if (!automatic && IsAnyCardAnimating())
        return;
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!mine)
        return;
    HideActionButtons();
    std::string text;
    const std::array<LongCardId, 1> cards{card->m_CardId};
    // The table changes only after the request succeeds. On failure the card stays in hand and the
    // phase stays PHASE_PLAY.
    if (m_App->GetCardConnection().PlayCard(text, cards) != RC_OK)
        return;
    // Earlier table cards go before this card is moved to the table, so that it is not cleared
    // along with them.
    DiscardAllTableCards();
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("打出牌.wav"));
    card->MoveToTable(card->Holder());
    card->SetColourKey(kColourKey);
    card->SetAlpha(1.0);
    const EnginePoint at = PokerTableCardPos(mine->Geometry());
    card->MoveTo(at.x, at.y);
    if (CEntity* glow = GetEntityOf(m_GlowImage)) {
        glow->SetAngle(0.0);
        glow->MoveTo(at.x, at.y);
        glow->Show();
    }
    // The count and the new sort come after the card has left the hand, so that they cover only
    // what remains.
    mine->CountHandCards();
    ResortSeat(m_MyChair);
    RelayoutSeat(m_MyChair);
    // The hundreds of the code give the seat: 203 / 100 is seat 2. The test for a negative code is
    // needed because -1 / 100 is 0 in C++ and would match seat 0.
    if (m_HighlightCode >= 0 && m_HighlightCode / 100 == m_MyChair)
        ShowHighlightMark();
    ShowClock();
    // The turn and phase move on here at once, without waiting for the server's notification of
    // the play.
    SetCurrentSeat(SeatPlus3(m_MyChair));
    m_Phase = PHASE_CLAIM;
}

void CPokerCardTable::Pass()
{
    // With the steal button showing, passing means stealing nothing, so the answer is an empty
    // steal and no table card is needed.
    if (IsShown(m_StealButton)) {
        HideActionButtons();
        SendEmptySteal();
        return;
    }
    if (m_IsLookerOn || !m_App)
        return;
    // Ends a partner choice that OnChiButton began, before the pass is sent.
    if (CSeatControl* mine = GetSeat(m_MyChair); mine && mine->m_HandMode == kHandModeChi)
        mine->ClearHandMode();
    HideActionButtons();
    CCardControl* table = FindTableCard();
    if (!table) {
        AppendChat(GBK_TEXT("<c=255>[系统]：<c=0>过牌失败,没有可操作牌!\r\n"));
        return;
    }
    std::string text;
    m_App->GetCardConnection().Pass(text, table->m_OwnerSeat, table->m_CardId);
}

// --- claims ---

void CPokerCardTable::OnChiButton()
{
    if (m_IsLookerOn || !m_App)
        return;
    CCardControl* table = FindTableCard();
    if (!table) {
        AppendChat(GBK_TEXT("<c=255>[系统]：<c=0>吃牌失败,没有可操作牌!\r\n"));
        return;
    }
    // Kings cannot be claimed this way: ids from kFirstPokerKing up are turned away, as are
    // negative ones.
    if (table->m_CardId < 0 || table->m_CardId >= kFirstPokerKing) {
        Log(GBK_TEXT("吃牌的ID不对！"));
        return;
    }
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!mine)
        return;
    // Nothing is sent here. The method only enters the choosing mode and marks the cards that can
    // go with the table card; the claim follows from the player's choice.
    mine->m_HandMode = kHandModeChi;
    const std::vector<HandCard> hand = HandOf(*mine);
    // The marks run parallel to the hand snapshot, so index i means the same card in both.
    const std::vector<bool> marks = PokerChiPartnerMarks(hand, table->m_CardId);
    for (size_t i = 0; i < hand.size() && i < marks.size(); ++i)
        if (ControlRecord* record = m_SceneObject.GetControl(int32_t(hand[i].handle)))
            if (CCardControl* card = dynamic_cast<CCardControl*>(record->handler); card && marks[i])
                card->m_ChiMark = 1;
    RelayoutSeat(m_MyChair);
}

bool CPokerCardTable::IsSameKind(int32_t cardId, int32_t otherId) const
{
    // Two cards without a rank (rank 0) never match, even though their ranks are equal.
    return IsPokerCardId(cardId) && IsPokerCardId(otherId) && CardRank(cardId) != 0 &&
           CardRank(cardId) == CardRank(otherId);
}

// With four cards of each rank, the three others are all in my hand or my exposed three.
bool CPokerCardTable::CountsForGang(const CCardControl& card, const CCardControl& tableCard) const
{
    // Only state and identity are tested here, not rank. The table card is excluded by its id.
    return (card.m_State == kCardInHand || card.m_State == kCardInMeld) && card.m_CardId != tableCard.m_CardId;
}

// --- the steal choice ---

StealOption* CPokerCardTable::StealOptionFrom(const SceneMessage& message)
{
    // Absent data or an index outside the slots gives null, which both toggle handlers accept.
    // Otherwise the pointer leads into m_StealOptions itself, so changes made through it last.
    const int32_t* index = message.DataAs<int32_t>();
    if (!index || *index < 0 || *index >= kOptionSlots)
        return nullptr;
    return &m_StealOptions[size_t(*index)];
}

void CPokerCardTable::HideStealMarkers()
{
    for (int i = 0; i < kOptionSlots; ++i)
        if (CEntity* marker = GetEntityOf(int32_t(m_StealOptions[size_t(i)].sprite)))
            ShowEntity(marker, false);
}

void CPokerCardTable::SetStealButtonEnabled(bool on)
{
    // The enabled flag and the picture change together, so the button never looks usable while it
    // is off.
    if (CSpriteButton* steal = GetSpriteButton(m_StealButton)) {
        steal->Enable(on);
        steal->SetState(on ? kSpriteNormal : kSpriteDisabled);
    }
}

// Rebuilds the offer from scratch: clear old choices, lay out the hand, find the sets, mark and
// frame them, then show the buttons and enter steal mode. The layout must come before the search
// and the markers, since both depend on where the cards lie.
void CPokerCardTable::ShowStealOptions()
{
    if (m_IsLookerOn)
        return;
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!mine)
        return;
    for (StealOption& option : m_StealOptions)
        option = StealOption{};
    m_StealOptionCount = 0;
    // Marks of an earlier choice go: only the sets offered now are marked.
    for (CCardControl* card : mine->GetChildCards()) {
        card->m_StealOptionCard = 0;
        card->m_StealKing = 0;
    }
    const GameSettings* settings = GetSettings();
    const int sortMode = settings ? settings->SortMode : 0;
    // The markers go where the cards lie in the current sort.
    ResortSeat(m_MyChair);
    mine->Relayout(0);
    const std::vector<HandCard> hand = HandOf(*mine);
    int found = 0;
    found = FindPokerStealOptions(mine->m_Grid, hand, sortMode, std::span<StealOption>(m_StealOptions.data(), kOptionSlots),
                                  found);
    // With nothing to offer, the method ends before the buttons, the prompt and steal mode.
    if (found <= 0)
        return;
    for (int i = 0; i < kOptionSlots && i < found; ++i) {
        StealOption& option = m_StealOptions[size_t(i)];
        // The first slot without a count or a first card ends the walk.
        if (option.count <= 0 || option.cards[0].handle == 0)
            break;
        mine->MarkStealOption(option);
        // The kings option is chosen from the start and gets no marker. No set is selected yet at
        // this point, so the count is simply 1.
        if (IsKingsOption(option)) {
            option.selected = 1;
            m_StealOptionCount = 1;
            continue;
        }
        if (!IsSetOption(option))
            continue;
        ControlRecord* firstRecord = m_SceneObject.GetControl(int32_t(option.cards[0].handle));
        CCardControl* first = firstRecord ? dynamic_cast<CCardControl*>(firstRecord->handler) : nullptr;
        CEntity* firstEntity = first ? first->GetEntity() : nullptr;
        if (!firstEntity)
            continue;
        const bool four = option.type == StealType::kFour;
        const int count = option.count;
        int32_t x = firstEntity->GetX();
        int32_t y = firstEntity->GetY();
        const char* frameName = nullptr;
        bool aboveLayer = true;
        if (sortMode == 1 || sortMode == 2) {
            frameName = four ? "71 168" : "71 144";
            // Moves the marker up by 12 for each card after the first: three cards give (24 - 72)
            // / 2 = -24, four give -36.
            y += (24 - 24 * count) / 2;
            aboveLayer = false;
        } else {
            // In the remaining sort mode the set's rightmost column decides the frame, because a
            // set ending in the hand's last column uses a different one.
            int lastColumn = -1;
            for (const HandCard& held : option.cards)
                if (ControlRecord* record = held.handle ? m_SceneObject.GetControl(int32_t(held.handle)) : nullptr)
                    if (CCardControl* card = dynamic_cast<CCardControl*>(record->handler))
                        lastColumn = std::max(lastColumn, card->m_Column);
            if (lastColumn == mine->m_Grid.columnCount - 1) {
                frameName = four ? "143 96" : "119 96";
                // Three cards give 117 / 2 - 34 = 24 with integer division; four give 70 - 34 =
                // 36.
                x += (23 * count + 48) / 2 - 34;
            } else {
                frameName = four ? "96 96" : "72 96";
                // Three cards leave x unchanged (33 - 33 = 0); four move it right by 11.
                x += 11 * count - 33;
            }
        }
        PictureFrame frame{};
        GetPictureFrameByName(frame, platform::Utf8ToGbk(frameName), 0);
        // Created off screen and moved into place only once its drawing order is set.
        CEntity* marker = CreateImageEntity(kMarkerLayer, -100, -100, frame, "", kColourKey);
        if (!marker)
            continue;
        // Here the marker goes above everything in its layer; in the other two sorts it sits just
        // above the set's first card.
        if (aboveLayer) {
            if (CScreen* screen = marker->GetScreen())
                if (const CRenderLayer* layer = screen->GetLayer(marker->GetLayer()))
                    marker->SetZOrder(layer->MaxZOrder(true) + 10);
        } else {
            marker->SetZOrder(firstEntity->GetZOrder() + 1);
        }
        marker->Show();
        marker->MoveTo(x, y);
        StartFrameAnimation(marker, 0, -1, 0, 0, 0, {}, 0);
        // The id kept here lets the toggles hide and show the marker, and HideStealMarkers find
        // it.
        option.sprite = uint32_t(marker->GetId());
        AddTransientEntity(marker->GetId());
    }
    // Without kings nothing is chosen yet, so the steal button starts disabled until a set is
    // switched on. With kings the steal can be confirmed at once.
    if (m_StealOptionCount == 0) {
        ShowActionButtons(0xC);
        SetStealButtonEnabled(false);
    } else {
        ShowActionButtons(0x8);
        SetStealButtonEnabled(true);
    }
    ShowPrompt(PROMPT_CHOOSE_STEAL);
    // Must be set before the relayout, because RelayoutSeat attaches the toggle clicks only in
    // steal mode.
    mine->m_HandMode = kHandModeSteal;
    RelayoutSeat(m_MyChair);
}

void CPokerCardTable::OnStealOptionOn(StealOption* option)
{
    // A set that is already chosen is refused, so a repeated command cannot count it twice.
    if (!option || option->selected || !IsSetOption(*option))
        return;
    for (const HandCard& held : option->cards)
        if (ControlRecord* record = held.handle ? m_SceneObject.GetControl(int32_t(held.handle)) : nullptr)
            if (CCardControl* card = dynamic_cast<CCardControl*>(record->handler)) {
                // The chosen look: the offered mark off, the chosen mark on.
                card->m_StealOptionCard = 0;
                card->m_StealKing = 1;
            }
    // Set before RelayoutSeat below, which reads it to give the cards the off command.
    option->selected = 1;
    if (CEntity* marker = GetEntityOf(int32_t(option->sprite)))
        ShowEntity(marker, false);
    ++m_StealOptionCount;
    RelayoutSeat(m_MyChair);
    SetStealButtonEnabled(m_StealOptionCount != 0);
}

void CPokerCardTable::OnStealOptionOff(StealOption* option)
{
    // A four of a kind is given up as a whole, like every other set.
    if (!option || !option->selected || !IsSetOption(*option))
        return;
    for (const HandCard& held : option->cards)
        if (ControlRecord* record = held.handle ? m_SceneObject.GetControl(int32_t(held.handle)) : nullptr)
            if (CCardControl* card = dynamic_cast<CCardControl*>(record->handler)) {
                card->m_StealOptionCard = 1;
                card->m_StealKing = 0;
            }
    if (CEntity* marker = GetEntityOf(int32_t(option->sprite)))
        ShowEntity(marker, true);
    option->selected = 0;
    // Giving up one of two sets leaves 1 and the button enabled; giving up the last leaves 0 and
    // disables it.
    m_StealOptionCount = std::max(0, m_StealOptionCount - 1);
    RelayoutSeat(m_MyChair);
    SetStealButtonEnabled(m_StealOptionCount != 0);
}

void CPokerCardTable::ConfirmSteal()
{
    // At least one option must be chosen; stealing nothing goes through SendEmptySteal instead.
    if (m_StealOptionCount <= 0 || m_IsLookerOn || !m_App)
        return;
    HideStealMarkers();
    std::vector<StealSet> sets;
    for (int i = 0; i < kOptionSlots; ++i) {
        const StealOption& option = m_StealOptions[size_t(i)];
        if (!option.selected || option.count <= 0)
            continue;
        StealSet set;
        set.type = option.type;
        // The count is capped at one column's worth of cards before the ids are copied, which
        // bounds the loop below.
        set.count = std::min(option.count, int32_t(kCardsPerColumn));
        for (int card = 0; card < set.count; ++card)
            set.ids[size_t(card)] = option.cards[size_t(card)].id;
        sets.push_back(set);
    }
    std::string text;
    m_App->GetCardConnection().Steal(text, sets);
}

// An empty list of sets tells the server that nothing is stolen, whatever options are still
// selected.
void CPokerCardTable::SendEmptySteal()
{
    if (m_IsLookerOn || !m_App)
        return;
    HideStealMarkers();
    std::string text;
    m_App->GetCardConnection().Steal(text, {});
}

// --- default action and automatic play ---

bool CPokerCardTable::AutoPlayChi()
{
    CCardControl* table = FindTableCard();
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!table || !mine)
        return false;
    const std::vector<HandCard> hand = HandOf(*mine);
    // The result is an index into the hand snapshot, not a card id; a negative one means no
    // partner.
    const int found = FindPokerChiPartner(hand, table->m_CardId);
    if (found < 0 || size_t(found) >= hand.size())
        return false;
    // The claim is queued as if the partner had been picked, with the card's handle as data. True
    // therefore means the choice was queued, not that the server accepted it.
    m_SceneObject.QueueMessage(PCMD_CHI_PARTNER, MakeMessageData<int32_t>(int32_t(hand[size_t(found)].handle)));
    return true;
}
