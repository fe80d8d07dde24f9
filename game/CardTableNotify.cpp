// The card table's notification handlers and the animations they start: the banker flip, the
// action effects and the highlight marker. Every record comes from the server: seats, card ids
// and counts are checked before anything on the table is touched.
#include "game/CardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "game/CardConnection.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/CardModel.h"
#include "game/CardTableCommands.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/NotifyRecords.h"
#include "game/SeatControl.h"
#include "game/SeatLayout.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/GameAppHooks.h"
#include "shell/MessageBoxProvider.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// The fade steps are the change in opacity per animation step, so an effect losing 0.03 a step
// needs about 34 steps to go from full to clear, and the grab sprite and the sort button need 20
// steps at 0.05.
constexpr int32_t kEffectLayer = 4;
constexpr int32_t kEffectGrowth = 36;
constexpr double kEffectFadeStep = 0.03;
constexpr double kGrabFadeStep = 0.05;
constexpr double kSortButtonFadeStep = 0.05;
constexpr double kGrabSpeed = 20.0;
constexpr double kCardSpeed = 50.0;
constexpr int32_t kFlipPixelsPerStep = 3;
constexpr int32_t kPointerOffset = 85;
constexpr int32_t kQuickClockSeconds = 2;

constexpr uint32_t kKingExposedDelay = 800;
constexpr uint32_t kContinueDelay = 1000;
constexpr uint32_t kStealContinueDelay = 500;
constexpr uint32_t kAutoPlayDelay = 2000;
constexpr uint32_t kBankerChosenDelay = 2000;
constexpr uint32_t kAfterDrawDelay = 800;
constexpr uint32_t kBankerCardDelay = 200;

constexpr uint32_t kSystemColour = 0xFF;
constexpr uint32_t kNameColour = 0xFF0000;
constexpr uint32_t kOnlineMarkColour = 0xFF;
constexpr uint32_t kOfflineNameColour = 0x4B967D;
constexpr uint32_t kOfflineMarkColour = 0xFF00;
constexpr uint32_t kReadyPlateColour = 0xFFFF00;

constexpr uint32_t kBaoActions = 0x2004;  // pass and bao
// These values are the keys by which ShowActionEffect finds a picture slot in the layout's
// actionEffects list, and they also choose the voice. A value the layout does not list gives
// neither picture nor voice.
constexpr int32_t kMeldChi = 1;
constexpr int32_t kMeldPeng = 2;
constexpr int32_t kMeldGang = 0x80;
constexpr int32_t kEffectBao = 0x2000;
constexpr int32_t kEffectPiao = 0x1000;
constexpr int32_t kEffectNoPiao = 0x8000;

// Words of the banker flip's parameter block.
enum FlipWord : int
{
    // The flip's own words begin at 4. StartBankerFlip calls InitApplyParams first and fills these
    // afterwards. The stage is 0 while the card narrows and 1 while it widens, and it is the one
    // word BankerFlipStep changes; the others are fixed when the flip starts.
    kFlipStage = 4,
    kFlipFullWidth = 5,
    kFlipStepWord = 6,
    kFlipPicture = 7,
    kFlipLeft = 8,
    kFlipTop = 9,
    kFlipWidth = 10,
    kFlipHeight = 11,
};

// Callers use -1 for "no seat", and seat numbers are cast to size_t for indexing, so a negative
// number has to be turned away here first.
bool IsSeat(int32_t seat) { return seat >= 0 && seat < 4; }

// The colour is written in decimal, not hex: 0x4B967D becomes "<c=4953725>".
std::string ColourTag(uint32_t colour) { return "<c=" + std::to_string(colour) + ">"; }

const std::string& SystemTag() { return GBK_TEXT("[系统]："); }

// The beginning every line about a player has: "<c=255>[系统]：<c=16711680>name<c=0>".
std::string PlayerLineStart(const std::string& name)
{
    // The name is escaped so that markup characters in it are shown as text instead of being read
    // as tags. The closing colour 0 sets the colour for whatever the caller appends.
    return ColourTag(kSystemColour) + SystemTag() + ColourTag(kNameColour) + EscapeChatText(name) + ColourTag(0);
}

// Shrinks the card to a sliver, turns its picture to the face and widens it again.
int BankerFlipStep(CEntity* entity, ApplyParams& params, CScene&, uint32_t)
{
    // The result is 1 when the flip is over, or when there is no entity left to flip, and 0 while
    // more steps are needed.
    if (!entity)
        return 1;
    // Both values are raised to at least 1. A step of 0 would leave the width unchanged, and the
    // flip would never finish.
    const int32_t step = std::max(params[kFlipStepWord], 1);
    const int32_t fullWidth = std::max(params[kFlipFullWidth], 1);
    int32_t width = entity->GetWidth();
    if (params[kFlipStage] == 0) {
        if (width > 1) {
            width = std::max(width - step, 1);
            entity->SetSize(width, entity->GetHeight());
            entity->Refresh();
        }
        // This is tested apart from the narrowing above, so the call that reaches width 1 also
        // changes the picture. With a width of 80 and a step of 3, 26 calls bring the card to 2,
        // and the 27th stops at 1 instead of -1 and shows the face. A card that starts at width 1
        // or less goes straight to the change.
        if (width <= 1) {
            params[kFlipStage] = 1;
            CImageEntity::SetImage(*entity, params[kFlipPicture], params[kFlipLeft], params[kFlipTop],
                                   params[kFlipWidth], params[kFlipHeight], CImageEntity::GetColourKey(*entity));
            entity->MarkForRedraw();
            entity->Refresh();
        }
        return 0;
    }
    // Widening begins on the call after the picture change. The sum is capped at the full width,
    // so the card ends at the size it had before the flip even when the step does not divide it
    // evenly.
    if (width < fullWidth) {
        width = std::min(width + step, fullWidth);
        entity->SetSize(width, entity->GetHeight());
        entity->Refresh();
    }
    return width >= fullWidth ? 1 : 0;
}

// The first card of the seat in that state, or null.
CCardControl* FirstInState(const CSeatControl& seat, int32_t state)
{
    for (CCardControl* card : seat.GetChildCards())
        if (card->m_State == state)
            return card;
    return nullptr;
}

// The seat's card in that state with exactly that id, or null.
CCardControl* FindExact(const CSeatControl& seat, int32_t cardId, int32_t state)
{
    // Unlike HandCardFor, this has no fallback to a card of unknown id. It is used to find a meld
    // that already lies open, where a near match would name the wrong column.
    for (CCardControl* card : seat.GetChildCards())
        if (card->m_State == state && card->m_CardId == cardId)
            return card;
    return nullptr;
}

// The hand card that stands for a card the server names: the one with that id when the hand
// holds it, otherwise (a hidden hand) the last card of the hand whose id is not known here.
CCardControl* HandCardFor(const CSeatControl& seat, int32_t cardId)
{
    return seat.FindCard(cardId, kCardInHand);
}

// True when the record offers any seat an action.
template <typename View>
bool AnyActions(const View& record)
{
    // The question covers all four seats, not just this client's. When another seat alone may act,
    // the result is still true, and the callers then pass this client's own flags, possibly 0, to
    // ShowActionButtons.
    for (int seat = 0; seat < 4; ++seat)
        if (record.ActionFlags(seat) != 0)
            return true;
    return false;
}

}  // namespace

// --- shared operations ---

void CCardTable::EndClaimWait()
{
    HideActionButtons();
    WaitingPromptFlag() = 0;
    if (CSeatControl* mine = GetSeat(m_MyChair); mine && mine->m_HandMode == kHandModeChi)
        mine->ClearHandMode();
}

void CCardTable::HideGlowImage()
{
    if (CEntity* glow = GetEntityOf(m_GlowImage)) {
        glow->Hide();
        glow->Refresh();
    }
}

// A null card is passed through, so a failed HandCardFor can be handed in directly and the caller
// tests one result.
CCardControl* CCardTable::TurnIntoMeld(CCardControl* card, int32_t cardId)
{
    if (card) {
        card->MoveToMeld(card->Holder(), FaceChange::Up(cardId));
    }
    return card;
}

// Used after a chi, where the claimer plays a card at once. Peng and gang go through
// WaitForContinue instead. The prompt is held back from a looker-on, whose m_MyChair is the
// watched player's chair and would otherwise match.
void CCardTable::GiveTurnAfterClaim(int seat)
{
    m_Phase = PHASE_PLAY;
    SetCurrentSeat(seat);
    ShowClock();
    if (seat == m_MyChair && !m_IsLookerOn)
        ShowPrompt(PROMPT_PLAY);
}

// The seat and the next seat have different jobs: next goes to the store as the current seat,
// while seat, the one that made the claim, decides whether this client sends the continue.
void CCardTable::WaitForContinue(int seat, uint32_t status, int32_t next)
{
    if (CGameStateStore* store = GetGameState()) {
        store->SetStatus(status);
        store->SetCurrentSeat(next);
    }
    AwaitContinue(seat == m_MyChair && !m_IsLookerOn);
}

// Clients at the table come here for the same event, but the continue command is posted just by
// the one whose own turn it is, so the caller must pass false for a looker-on.
void CCardTable::AwaitContinue(bool mine)
{
    HideClock();
    m_Phase = PHASE_WAIT_CONTINUE;
    if (mine)
        PostDelayed(kContinueDelay, Cmd(CMD_CONTINUE), nullptr, 0, 0);
}

// The steal prompt depends on the layout. A negative slot means this layout has none, and the
// general waiting display takes its place.
void CCardTable::StealOrWait(bool myTurn)
{
    if (myTurn)
        ShowStealOptions();
    else if (Layout().PromptSlot(PROMPT_WAIT_STEAL) >= 0)
        ShowPrompt(PROMPT_WAIT_STEAL);
    else
        ShowWaitForOthers();
}

void CCardTable::BaoOrWait(bool myTurn)
{
    if (myTurn)
        ShowActionButtons(kBaoActions);
    else
        ShowWaitForOthers();
}

// Plays the voice and shows a picture that appears, then grows while it fades away. MeldTableCard
// and HandleGangDone call this with a group of their own open, so the early returns must stay
// ahead of BeginApplyGroup to keep begin and end paired.
void CCardTable::ShowActionEffect(int seat, int32_t meldType)
{
    const auto& effects = Layout().actionEffects;
    const auto found = std::find_if(effects.begin(), effects.end(),
                                    [meldType](const CardTableLayout::ActionEffect& e) { return e.meldType == meldType; });
    if (found == effects.end())
        return;
    const int slot = found->slot;
    CSeatControl* control = GetSeat(seat);
    if (!control) {
        GameLog("action effect for seat %d ignored", seat);
        return;
    }
    // The voice comes before the picture is looked up, so it is heard even when the picture cannot
    // be made.
    control->PlayActionVoice(meldType);
    PictureFrame frame;
    GetPictureFrame(frame, m_Objects[size_t(slot)], 0);
    const EnginePoint at = ActionEffectPos(*control, meldType);
    CEntity* effect = frame.pictureId ? CreateImageEntity(kEffectLayer, at.x, at.y, frame, "", kColourKey) : nullptr;
    if (!effect) {
        GameLog("action effect %d: no picture", meldType);
        return;
    }
    // The id is noted in two places: the transient entities and the list of action effects.
    AddTransientEntity(effect->GetId());
    m_actionEffectIds.push_back(effect->GetId());
    effect->SetAlpha(0.0);
    // The picture is put 10 above the highest entry of its layer, so that cards and marks already
    // there do not cover it.
    if (CScreen* screen = effect->GetScreen())
        if (const CRenderLayer* layer = screen->GetLayer(effect->GetLayer()))
            effect->SetZOrder(layer->MaxZOrder(true) + 10);
    effect->Show();
    effect->Refresh();
    const int32_t width = effect->GetWidth();
    const int32_t height = effect->GetHeight();
    const int32_t group = BeginApplyGroup();
    // A step of 1.0 towards 1.0 makes the picture fully visible at once, as the first stage of the
    // group. The resize and the slow fade share the second stage and run together: a 100 by 60
    // picture grows to 136 by 96 while it vanishes.
    StartFade(effect, 1.0, 1.0, 0, 0, 0, nullptr, false, 0);
    NextApplyStep();
    StartResize(effect, width, height, width + kEffectGrowth, height + kEffectGrowth, 1, 1, 0, 0, 0, nullptr, 0);
    StartFade(effect, -kEffectFadeStep, 0.0, 0, 0, 0, nullptr, false, 0);
    EndApplyGroup();
    TriggerEvent(group);
}

void CCardTable::ShowHighlightMark()
{
    if (m_HighlightCode == -1)
        return;
    // A meld whose notification the gate held up until after the round's end marks nothing:
    // the round's end hid the pointer, and it would stand over the result box.
    if (m_roundEnded)
        return;
    // The code packs seat, column and row as decimal digits: 231 is seat 2, column 3, row 1.
    // Column and row therefore have to stay below 10.
    const int seat = m_HighlightCode / 100;
    const int column = (m_HighlightCode % 100) / 10;
    const int row = m_HighlightCode % 10;
    CSeatControl* control = GetSeat(seat);
    CEntity* pointer = GetEntityOf(m_PointerImage);
    // The sign has to be tested as well as the seat. Division truncates towards zero, so a code
    // such as -5 gives seat 0, which is a real seat.
    if (!control || m_HighlightCode < 0) {
        GameLog("highlight %d names no seat", m_HighlightCode);
        return;
    }
    if (!pointer)
        return;
    pointer->SetAngle(control->m_Side == kSideTop ? 180.0 : control->m_PlateAngle);
    // The pointer starts at the card's own position and is then moved 85 pixels away from the
    // seat's side towards the middle of the table, so that it points at the card without covering
    // it.
    EnginePoint at = MeldCardPosOf(*control, column, row);
    switch (control->m_Side) {
    case kSideBottom: at.y -= kPointerOffset; break;
    case kSideLeft: at.x += kPointerOffset; break;
    case kSideTop: at.y += kPointerOffset; break;
    case kSideRight: at.x -= kPointerOffset; break;
    default: break;
    }
    pointer->MoveTo(at.x, at.y);
    pointer->Show();
    pointer->Refresh();
}

// A negative code means the card or meld was not placed. The earlier mark then stays, which lets
// callers pass the result of AddMeld, AddKing or JoinMeld without testing it. The code is
// remembered before the drawing, so it is kept even when ShowHighlightMark decides to show
// nothing.
void CCardTable::MoveHighlight(int32_t code)
{
    if (code < 0)
        return;
    m_HighlightCode = code;
    ShowHighlightMark();
}

EnginePoint CCardTable::ActionEffectPos(const CSeatControl& seat, int32_t meldType) const
{
    return seat.GetEffectPos(meldType);
}

EnginePoint CCardTable::MeldCardPosOf(const CSeatControl& seat, int column, int row) const
{
    return MeldCardPos(seat.Geometry(), column, row);
}

// Packs all that the flip needs into the parameter words. The width is read now, before the first
// step narrows the card, because BankerFlipStep has no other record of the size to return to.
void CCardTable::StartBankerFlip(CCardControl* card, const PictureFrame& face, int32_t step)
{
    CEntity* entity = card ? card->GetEntity() : nullptr;
    if (!entity)
        return;
    ApplyParams params;
    InitApplyParams(params, GetFrameInterval(), 0, nullptr, 0);
    params[kFlipStage] = 0;
    params[kFlipFullWidth] = entity->GetWidth();
    params[kFlipStepWord] = step;
    params[kFlipPicture] = face.pictureId;
    params[kFlipLeft] = face.sourceLeft;
    params[kFlipTop] = face.sourceTop;
    params[kFlipWidth] = face.width;
    params[kFlipHeight] = face.height;
    AddApply(entity->GetId(), params, &BankerFlipStep, 0, 0, 0, kApplyDefaultLevel);
}

// Gives the place where the grab sprite stops beside the flipped card. The offset turns with the
// side of the table: for a card at 400, 300 the bottom seat gives 480, 450 and the top seat 320,
// 150. Without a card the result is a default point.
EnginePoint CCardTable::GetBankerMarkTarget(int side, CCardControl* card)
{
    CEntity* entity = card ? card->GetEntity() : nullptr;
    if (!entity)
        return {};
    EnginePoint at{entity->GetX(), entity->GetY()};
    switch (side) {
    case kSideBottom: return {at.x + 80, at.y + 150};
    case kSideRight: return {at.x + 100, at.y - 60};
    case kSideTop: return {at.x - 80, at.y - 150};
    case kSideLeft: return {at.x - 100, at.y + 60};
    default: return at;
    }
}

// The order of the list is the priority. With play listed before steal, a status that carries both
// gives play. Bits this layout does not use are masked off first, and 0 means that none of the
// listed bits is set.
uint32_t CCardTable::FirstStatusBit(uint32_t status, std::initializer_list<uint32_t> bits) const
{
    status &= Layout().statusBits;
    for (const uint32_t bit : bits)
        if (status & bit)
            return bit;
    return 0;
}

// Expects a single bit, as FirstStatusBit returns it. A word with several bits matches no case and
// comes out as idle.
int CCardTable::PhaseOfStatusBit(uint32_t bit)
{
    switch (bit) {
    case StatusWord::kPlay: return PHASE_PLAY;
    case StatusWord::kClaim: return PHASE_CLAIM;
    case StatusWord::kSteal: return PHASE_STEAL;
    case StatusWord::kBaoBeforeExtraCard: return PHASE_BAO_BEFORE_EXTRA_CARD;
    case StatusWord::kBaoAfterExtraCard: return PHASE_BAO_AFTER_EXTRA_CARD;
    case StatusWord::kWaitContinue: return PHASE_WAIT_CONTINUE;
    case StatusWord::kDrawnDecision: return PHASE_DRAWN_DECISION;
    default: return PHASE_IDLE;
    }
}

// Moves the table to the phase named by the first listed bit found in the status. The result is
// true when a phase was entered; false tells the caller that it may go on to the win bits or to
// another list. Callers control the priority through the list, and a bit without a case here
// counts as not handled.
bool CCardTable::EnterNextPhase(std::initializer_list<uint32_t> bits, uint32_t status, int32_t next,
                                std::span<const uint8_t> bankerData, int32_t count)
{
    if (!IsSeat(next)) {
        GameLog("next phase for seat %d ignored", int(next));
        return false;
    }
    const bool myTurn = next == m_MyChair && !m_IsLookerOn;
    const uint32_t bit = FirstStatusBit(status, bits);
    switch (bit) {
    case StatusWord::kPlay:
        EnterSeatPhase(PhaseOfStatusBit(bit), next);
        if (myTurn) {
            // A seat that has declared bao plays its drawn card without being asked. The delayed
            // command carries the card's control id rather than a pointer. If no drawn card is
            // found, the player gets the ordinary prompt, so the turn does not stall.
            CSeatControl* mine = GetSeat(m_MyChair);
            CCardControl* drawn = mine && (mine->m_SeatFlags & SeatFlags::kBao) ? FirstInState(*mine, kCardDrawn)
                                                                           : nullptr;
            if (drawn)
                PostDelayed(kAutoPlayDelay, CMD_AUTO_PLAY_CARD, MakeMessageData<int32_t>(drawn->GetControlId()), 0, 0);
            else
                ShowPrompt(PROMPT_PLAY);
        } else if (count > 0) {
            ShowPrompt(PROMPT_WAIT_BANKER);
        }
        return true;
    case StatusWord::kBaoAfterExtraCard:
        EnterSeatPhase(PhaseOfStatusBit(bit), next);
        // The block is kept only when the banker is the next to decide, and it is stored before
        // BaoOrWait offers the choice. HandleStealResult passes an empty block, so nothing is
        // overwritten from there.
        if (next == m_BankerSeat && !bankerData.empty())
            if (CGameStateStore* store = GetGameState())
                store->SetBaoBlock(bankerData);
        BaoOrWait(myTurn);
        return true;
    case StatusWord::kSteal:
        EnterSeatPhase(PhaseOfStatusBit(bit), next);
        StealOrWait(myTurn);
        return true;
    // EnterSeatPhase is not called in this case: AwaitContinue sets the phase itself and hides the
    // clock.
    case StatusWord::kWaitContinue: AwaitContinue(myTurn); return true;
    default: return false;
    }
}

// --- the handlers ---

// A relay's sender is the seated player of the chair it names (a looker-on's client, or one of
// a chair that is nobody's, never relays what that chair's player does).
bool CCardTable::IsSeatedSender(const RelayHeader& header) const
{
    // The chair is checked before it is used for the lookup. The user id must match too, because a
    // message that names a chair may come from somebody who has since left it or never sat there.
    const PlayerInfo* sender = m_App && IsSeat(header.senderChair) ? m_App->GetSeated(header.senderChair) : nullptr;
    return sender && !sender->IsFree() && sender->UserId() == header.senderUserId && sender->LookerOnFlag() == 0;
}

void CCardTable::HandlePlayerReady(int32_t seat)
{
    if (!IsSeat(seat)) {
        GameLog("ready seat %d ignored", int(seat));
        return;
    }
    // The ready flag is recorded even while the result box is open. Just the visible sign is
    // skipped then, so the last round's display is left alone.
    m_ReadySeats[size_t(seat)] = 1;
    CEntity* resultBox = GetEntityOf(m_ResultBox);
    if (resultBox && resultBox->IsVisible())
        return;
    if (CSeatControl* control = GetSeat(seat)) {
        control->m_TextColour = kReadyPlateColour;
        control->UpdateNamePlate();
        control->ShowReadySign();
    }
}

void CCardTable::HandleRelayMessage(std::span<const uint8_t> record)
{
    RelayHeader header;
    std::span<const uint8_t> payload;
    if (!RelayHeader::Decode(record, header, payload)) {
        GameLog("relay of %zu bytes ignored", record.size());
        return;
    }
    const CRelayPayloadView in(payload);
    // The line goes to the engine host when there is one and otherwise to the application, never
    // to both, so it cannot appear twice.
    auto chat = [this](const std::string& line) {
        if (IEngineHost* host = GetHost())
            host->AppendChatText(line);
        else if (m_App)
            m_App->AppendChatText(line);
    };
    auto nameOf = [this](int32_t chair) { return m_App ? m_App->GetPlayerName(chair) : std::string(); };
    // The relays about one chair carry it as their first int.
    auto payloadSeat = [&in, &header](int32_t& seat) {
        if (!in.HasChair() || !IsSeat(in.Chair())) {
            GameLog("relay %d names no seat", int(header.subId));
            return false;
        }
        seat = in.Chair();
        return true;
    };
    int32_t seat = -1;
    switch (header.subId) {
    case RELAY_BACK_IN_GAME:
        if (!payloadSeat(seat))
            return;
        chat(PlayerLineStart(nameOf(seat)) + GBK_TEXT("重新回到了游戏!") + "\r\n");
        if (CSeatControl* control = GetSeat(seat))
            control->ShowOfflineMark(false);
        // The clock is started again only if it is already up, so a returning player does not
        // bring a clock into a phase that has none.
        if (IsShown(TurnClockId()))
            ShowClock();
        return;
    case RELAY_DROPPED:
        if (!payloadSeat(seat))
            return;
        chat(PlayerLineStart(nameOf(seat)) + GBK_TEXT("掉线了!") + "\r\n");
        if (CSeatControl* control = GetSeat(seat))
            control->ShowOfflineMark(true);
        return;
    case RELAY_AUTO_PLAY: {
        // Here the chair comes from the header and not from the payload: a player announces
        // auto-play for himself, so the sender has to be the one seated there.
        if (!IsSeatedSender(header) || !in.HasAutoPlay()) {
            GameLog("auto-play relay from user %d on chair %d ignored", int(header.senderUserId),
                    int(header.senderChair));
            return;
        }
        const bool on = in.AutoPlayOn();
        if (CSeatControl* control = GetSeat(header.senderChair))
            control->ShowAutoPlayMark(on);
        chat(PlayerLineStart(nameOf(header.senderChair)) + (on ? GBK_TEXT("已进入托管状态!") : GBK_TEXT("结束托管!")) +
             "\r\n");
        return;
    }
    case RELAY_NETWORK_LOST: {
        if (!m_App || m_NetworkLostShown)
            return;
        // Any client can send this relay; it ends the table only where it can be true: a
        // seated player's client whose clock has stood at 0 for long, while a round runs and
        // this table's own clock stands too (the silence it reports is everybody's).
        const CGameStateStore* store = GetGameState();
        // A hidden clock is treated as no clock. Its number may be left over from an earlier turn,
        // and a 0 in it would prove nothing.
        const int32_t clockId = TurnClockId();
        const CNumberWidget* clock = IsShown(clockId) ? GetNumber(clockId) : nullptr;
        const char* refusal = nullptr;
        if (!IsSeatedSender(header))
            refusal = "its sender is no seated player";
        else if (!store || !store->IsGameRunning())
            refusal = "no round is running";
        else if (!clock || clock->GetValue() != 0)
            refusal = "this table's clock does not stand";
        if (refusal) {
            GameLog("network-lost relay from user %d on chair %d ignored: %s", int(header.senderUserId),
                    int(header.senderChair), refusal);
            return;
        }
        // Set before the message box opens. The box holds this call until it closes, and a second
        // relay arriving meanwhile would otherwise open another one.
        m_NetworkLostShown = true;
        // The lobby is told before the box, so it does not have to wait for the player to close
        // it. Without a main frame the window handle sent is 0.
        m_App->NotifyLobby(m_App->GetMainFrame() ? m_App->GetMainFrame()->WindowHandle() : 0);
        // Long enough to read; the box ends as OK by itself, and the window goes after it.
        constexpr int kNetworkLostBoxSeconds = 15;
        m_App->ShowGameMessageBox(GBK_TEXT("网络连接中断，请重新登录大厅"), kNetworkLostBoxSeconds, kStyleInformation);
        // Closing the window comes last, and nothing after it reads the table.
        if (ICardGamePanes* panes = m_App->GetCardPanes())
            panes->DestroyMainWindow();
        return;
    }
    case RELAY_PRESENCE_QUERY:
        if (m_App)
            m_App->GetCardConnection().SendRelayAll(RELAY_PRESENCE_ANSWER, {});
        return;
    case RELAY_ONLINE_LIST:
        if (!in.HasOnlineList()) {
            GameLog("online list of %zu bytes ignored", payload.size());
            return;
        }
        chat(ColourTag(kSystemColour) + SystemTag() + "\r\n");
        for (int32_t chair = 0; chair < 4; ++chair) {
            const bool online = in.Online(chair);
            chat("       " + ColourTag(online ? kNameColour : kOfflineNameColour) + EscapeChatText(nameOf(chair)) +
                 ColourTag(online ? kOnlineMarkColour : kOfflineMarkColour) +
                 (online ? GBK_TEXT("[在线]") : GBK_TEXT("[离线]")) + "\r\n");
        }
        return;
    default:
        // Sub-ids the table has no use for (our own bring-back and presence answers among them).
        return;
    }
}

void CCardTable::HandleRoundStart()
{
    // Cleared before anything else, since ShowHighlightMark draws no pointer while this is set.
    m_roundEnded = false;
    CEntity* resultBox = GetEntityOf(m_ResultBox);
    // A table that still shows the last result, or that belongs to a looker-on, is reset before
    // cards are taken for the new round.
    if (m_IsLookerOn || (resultBox && resultBox->IsVisible()))
        ResetIfIdle();
    CGameStateStore* store = GetGameState();
    m_BankerSeat = store ? store->GetBankerSeat() : -1;
    if (CSpriteButton* start = GetSpriteButton(m_StartButton))
        start->Hide();
    LogRoundStart(0);
    Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("开始游戏.wav"));

    const int32_t flipCard = store ? store->Snapshot().BankerFlipCard() : kNoCard;
    int flipSeat = store ? store->Snapshot().BankerFlipSeat() : -1;
    // The banker's seat stands in for a bad flip seat. It can itself be -1 when there is no store;
    // the flipper is then null, and the grab animation is left out while the rest of the start
    // goes on.
    if (!IsSeat(flipSeat)) {
        GameLog("round start: flip seat %d, the banker's seat is used", flipSeat);
        flipSeat = m_BankerSeat;
    }
    CSeatControl* flipper = GetSeat(flipSeat);

    // With the grab sprite present the group has three stages: the card flips while the sprite
    // fades in at the seat, the sprite moves to the card, and then it fades out while the banker
    // command is posted. A NextApplyStep marks each boundary, so moving a call across one changes
    // when it runs.
    const int32_t group = BeginApplyGroup();
    CCardControl* card = TakeFreeCard();
    m_BankerFlipCard = card ? card->GetControlId() : 0;
    m_BankerFlipEndedByDeal = 0;
    if (card) {
        card->MoveToRoundEnd(card->Holder(), FaceChange::Down());
        card->Show();
        StartBankerFlip(card, CCardControl::GetFrameForCard(flipCard), kFlipPixelsPerStep);
    } else {
        GameLog("round start: no card left on the pile to flip");
    }
    CEntity* grab = GetEntityOf(m_GrabSprite);
    if (grab && flipper) {
        grab->SetAngle(flipper->m_Side == kSideTop ? 180.0 : flipper->m_PlateAngle);
        const EnginePoint origin = flipper->Geometry().origin;
        grab->MoveTo(origin.x, origin.y);
        grab->SetAlpha(0.0);
        grab->Show();
        grab->Refresh();
        StartFade(grab, kGrabFadeStep, 1.0, 0, 0, 0, nullptr, false, 0);
        NextApplyStep();
        const EnginePoint target = GetBankerMarkTarget(flipper->m_Side, card);
        StartMoveTo(grab, 0, target.x, target.y, kGrabSpeed, 0, 0, nullptr, 0);
    }
    NextApplyStep();
    if (grab && flipper)
        StartFade(grab, -kGrabFadeStep, 0.0, 0, 0, 0, nullptr, false, 0);
    // Posted even when no card could be taken, with id 0, because the round's next step depends on
    // this command.
    PostDelayed(kBankerChosenDelay, CMD_BANKER_CHOSEN, MakeMessageData<int32_t>(card ? card->GetControlId() : 0), 0,
                0);
    EndApplyGroup();
    TriggerEvent(group);
}

void CCardTable::HandleCardDrawn(std::span<const uint8_t> record)
{
    const CCardDrawnView in(record);
    const int32_t seat = in.Seat();
    const int32_t cardId = in.Card();
    CSeatControl* drawer = GetSeat(seat);
    // The seat is taken from the record unchecked, and a null from GetSeat is what rejects it.
    // Nothing on the table has been changed at this point.
    if (!drawer || !IsLongCardId(cardId)) {
        GameLog("card drawn by seat %d (card %d) ignored", int(seat), int(cardId));
        return;
    }
    CGameStateStore* store = GetGameState();
    if (store) {
        store->SetStatus(in.Status());
        store->SetCurrentSeat(in.CurrentSeat());
    }
    HideActionButtons();
    if (CSeatControl* mine = GetSeat(m_MyChair); mine && mine->m_HandMode == kHandModeChi)
        mine->ClearHandMode();
    Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("抓牌.wav"));
    WaitingPromptFlag() = 0;
    // Earlier table cards are put away before the new one is laid down. Done later, this would
    // sweep up the new card too, and FindTableCard could find the wrong one.
    DiscardAllTableCards();
    drawer->ShowOfflineMark(false);

    const bool king = in.IsKing();
    const EnginePoint place = TableCardPos(drawer->Geometry());
    const int32_t group = BeginApplyGroup();
    CEntity* glow = GetEntityOf(m_GlowImage);
    // The glow is placed and turned while hidden, at the spot where the card will land. The second
    // stage of the group shows it, so it does not light up before the card has arrived.
    if (glow) {
        glow->MoveTo(place.x, place.y);
        glow->Hide();
        glow->SetAngle(drawer->m_Side == kSideBottom || drawer->m_Side == kSideTop ? 90.0 : 0.0);
        glow->Refresh();
    }
    if (CCardControl* card = TakeFreeCard()) {
        drawer->TakeCardAt(*card, kCardOnTable, 0, 0, FaceChange::Up(cardId));
        StartMoveTo(card->GetEntity(), 0, place.x, place.y, kCardSpeed, 0, 0, nullptr, 0);
    } else {
        GameLog("card drawn by seat %d: the pile is empty", int(seat));
    }
    NextApplyStep();
    if (glow)
        StartShowHide(glow, true, 0, 0, 0, nullptr, false);
    // A king is not offered for claims. It lies on the table until the delayed command runs
    // OnKingExposed, and the function returns below before the claim phase is entered.
    if (king) {
        NextApplyStep();
        PostDelayed(kKingExposedDelay, CMD_KING_EXPOSED, nullptr, 0, 0);
    }
    EndApplyGroup();
    TriggerEvent(group);

    if (king) {
        Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("王.wav"));
        HideClock();
        return;
    }
    EnterSeatPhase(PHASE_CLAIM, seat);
    // Counted after TakeFreeCard, so the number shown leaves out the card just drawn.
    if (CNumberWidget* counter = GetNumber(m_PileCounter))
        counter->SetValue(CountFreeCards());
    // When no seat may act the clock gets 2 seconds. Otherwise the buttons are offered to a seated
    // player, and a looker-on just watches.
    if (!AnyActions(in))
        ShowClock(kQuickClockSeconds);
    else if (!m_IsLookerOn && IsSeat(m_MyChair))
        ShowActionButtons(in.ActionFlags(m_MyChair));
}

// Finishes the draw of a king begun in HandleCardDrawn. The card moves from the table to its
// owner's exposed cards, and the wait for the continue begins even if the card is no longer found,
// so the round goes on.
void CCardTable::OnKingExposed()
{
    HideGlowImage();
    if (CCardControl* card = FindTableCard()) {
        if (CSeatControl* drawer = GetSeat(card->m_OwnerSeat)) {
            MoveHighlight(drawer->AddKing(*card));
        } else {
            GameLog("exposed king of seat %d has no seat", int(card->m_OwnerSeat));
        }
    }
    HideClock();
    m_Phase = PHASE_WAIT_CONTINUE;
    const CGameStateStore* store = GetGameState();
    // Who sends the continue depends on the current seat in the store, which HandleCardDrawn wrote
    // from the record. That seat need not be the owner of the king.
    if (store && store->GetCurrentSeat() == m_MyChair && !m_IsLookerOn)
        PostDelayed(kContinueDelay, CMD_CONTINUE, nullptr, 0, 0);
}

void CCardTable::HandleCardPlayed(std::span<const uint8_t> record)
{
    const CCardPlayedView in(record);
    const int32_t seat = in.Seat();
    const int32_t cardId = in.Card();
    CSeatControl* player = GetSeat(seat);
    if (!player || !IsLongCardId(cardId)) {
        GameLog("card played by seat %d (card %d) ignored", int(seat), int(cardId));
        return;
    }
    // This has to come before the card is chosen and laid down, because it discards whatever lies
    // on the table.
    ClearTableForPlayedCard(*player);

    // A bao seat plays the card it has just drawn, so that one is taken first. For other seats, or
    // when there is no drawn card, the hand is searched by id.
    CCardControl* card = (player->m_SeatFlags & SeatFlags::kBao) ? FirstInState(*player, kCardDrawn) : nullptr;
    if (!card)
        card = HandCardFor(*player, cardId);
    if (card) {
        LayCardOnTable(*card, *player, SeatCell{0, 0}, cardId, TableCardPos(player->Geometry()),
                       player->m_Side == kSideBottom || player->m_Side == kSideTop ? 90.0 : 0.0);
    } else {
        GameLog("card played by seat %d: the seat holds no card", int(seat));
    }
    player->SettleHand();
    // Settling the hand can shift the seat's cards, so a mark on this seat is placed again. The
    // test for a negative code is needed because -1 / 100 is 0 and would pass for seat 0.
    if (m_HighlightCode >= 0 && m_HighlightCode / 100 == seat)
        ShowHighlightMark();

    // Claims open even if the seat had no card to lay down, which keeps this client in the same
    // phase as the game.
    OpenClaimsOnPlayedCard(in);
}

void CCardTable::DiscardAllTableCards()
{
    for (int seat = 0; seat < 4; ++seat)
        if (CSeatControl* control = GetSeat(seat))
            control->DiscardTableCards();
}

void CCardTable::ClearTableForPlayedCard(CSeatControl& player)
{
    HideActionButtons();
    WaitingPromptFlag() = 0;
    DiscardAllTableCards();
    player.ShowOfflineMark(false);
    Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("打出牌.wav"));
}

// Puts the card down at once, without the movement a drawn card gets. PlaceCard sets state and
// face first, and MoveTo then gives the final position, so the two must keep this order.
void CCardTable::LayCardOnTable(CCardControl& card, CSeatControl& player, std::optional<SeatCell> cell,
                                int32_t cardId, EnginePoint at, double glowAngle)
{
    player.PlaceCard(card, kCardOnTable, cell, FaceChange::Up(cardId));
    card.MoveTo(at.x, at.y);
    if (CEntity* glow = GetEntityOf(m_GlowImage)) {
        glow->SetAngle(glowAngle);
        glow->MoveTo(at.x, at.y);
        glow->Show();
        glow->Refresh();
    }
}

void CCardTable::OpenClaimsOnPlayedCard(const CCardPlayedView& in)
{
    // The clock starts with its usual time. When no seat has an action, the second call below cuts
    // it to 2 seconds.
    ShowClock();
    m_Phase = PHASE_CLAIM;
    if (!AnyActions(in))
        ShowClock(kQuickClockSeconds);
    else if (!m_IsLookerOn && IsSeat(m_MyChair))
        ShowActionButtons(in.ActionFlags(m_MyChair));
}

void CCardTable::HandleHandRefresh(std::span<const uint8_t> record)
{
    const CHandRefreshView in(record);
    const int32_t seat = in.Seat();
    const int32_t count = in.Count();
    CSeatControl* mine = GetSeat(m_MyChair);
    if (seat != m_MyChair || !mine)
        return;
    // The list has to match the cards held here, drawn card included: with 20 in the hand and 1
    // drawn, just a count of 21 is accepted. This check also comes before the count is used as a
    // vector size, where a negative number would become huge.
    if (!in.HoldsCards(count) || count != mine->CountHandCards() + mine->CountDrawnCards()) {
        GameLog("hand refresh with %d cards ignored", int(count));
        return;
    }
    std::vector<int32_t> ids(static_cast<size_t>(count));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = in.Card(i);
    // The mode is set before the cards are loaded, so that a bao hand is laid out as one from the
    // start.
    if (mine->m_SeatFlags & SeatFlags::kBao)
        mine->m_HandMode = kHandModeBao;
    mine->LoadHandCards(ids);
    ToggleSortMode(1);
    if (m_IsLookerOn)
        ShowWatchedHandButtons();
}

void CCardTable::ShowWatchedHandButtons()
{
    // The look-card button would come back when the pause after the question ends; that return
    // is called off with its message: the hand is shown now.
    if (CEntity* look = GetControlEntity(m_LookCardButton))
        CancelEntityApplies(look->GetId(), kApplyDestroyLevel, kCancelDropMessage);
    if (CTextButton* look = GetTextButton(m_LookCardButton))
        look->Hide();
    if (CSpriteButton* sort = GetSpriteButton(m_SortButton)) {
        // Made clear before it is shown, so the button fades in over 20 steps instead of flashing
        // up at full strength first.
        sort->SetAlpha(0.0);
        sort->Show();
        if (CEntity* entity = sort->GetEntity())
            StartFade(entity, kSortButtonFadeStep, 1.0, 0, 0, 0, nullptr, false, 0);
    }
}

// There is no record, so the pass is this client's own. A looker-on has no choice to close and
// ignores it.
void CCardTable::HandlePassed()
{
    if (m_IsLookerOn)
        return;
    Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("过.wav"));
    DoDefaultAction();
}

void CCardTable::HandleChiDone(std::span<const uint8_t> record)
{
    const CChiView in(record);
    const int32_t seat = in.Seat();
    const int32_t handId = in.HandCard();
    CSeatControl* claimer = GetSeat(seat);
    if (!claimer || !IsCardId(handId)) {
        GameLog("chi of seat %d (card %d) ignored", int(seat), int(handId));
        return;
    }
    // The buttons go even if no table card is found below, because the claim has been decided
    // either way.
    EndClaimWait();
    claimer->ShowOfflineMark(false);
    CCardControl* tableCard = FindTableCard();
    if (!tableCard)
        return;
    MeldTableCard(seat, *claimer, *tableCard, std::span<const int32_t>(&handId, 1), kMeldChi);
    GiveTurnAfterClaim(seat);
}

// Builds a chi or peng from the claimed table card and the named hand cards, behind the action
// effect. The table card must be the one FindTableCard returned, and the caller sets the phase
// afterwards.
void CCardTable::MeldTableCard(int seat, CSeatControl& claimer, CCardControl& tableCard,
                               std::span<const int32_t> handIds, int32_t meldType)
{
    HideGlowImage();
    const int32_t group = BeginApplyGroup();
    ShowActionEffect(seat, meldType);
    NextApplyStep();
    tableCard.MoveToMeld(claimer.Holder());
    std::array<CCardControl*, 4> meld{};
    size_t next = 0;
    for (int32_t id : handIds) {
        // One place is kept for the table card, so at most three hand cards are taken.
        if (next + 1 >= meld.size())
            break;
        CCardControl* card = IsCardId(id) ? TurnIntoMeld(HandCardFor(claimer, id), id) : nullptr;
        if (card)
            meld[next++] = card;
        else
            GameLog("claim of seat %d: no hand card for %d", seat, int(id));
    }
    // The index moves on only for cards that were found, so the claimed card follows them without
    // a gap. A peng with one missing hand card gives that card, the table card and two nulls.
    meld[next] = &tableCard;
    MoveHighlight(claimer.AddMeld(meld));
    EndApplyGroup();
    TriggerEvent(group);
}

void CCardTable::HandlePengDone(std::span<const uint8_t> record)
{
    const CClaimView in(record);
    const int32_t seat = in.Seat();
    const std::array<int32_t, 2> handIds{in.HandCard(0), in.HandCard(1)};
    CSeatControl* claimer = GetSeat(seat);
    if (!claimer || !IsCardId(handIds[0]) || !IsCardId(handIds[1])) {
        GameLog("peng of seat %d (cards %d, %d) ignored", int(seat), int(handIds[0]), int(handIds[1]));
        return;
    }
    EndClaimWait();
    claimer->ShowOfflineMark(false);
    CCardControl* tableCard = FindTableCard();
    if (!tableCard)
        return;
    MeldTableCard(seat, *claimer, *tableCard, handIds, kMeldPeng);
    AfterPengMeld(seat, in, record);
}

// A peng does not give the turn right away as a chi does. The claimer's client sends a continue
// first.
void CCardTable::AfterPengMeld(int seat, const CClaimView& in, std::span<const uint8_t>)
{
    WaitForContinue(seat, in.Status(), in.CurrentSeat());
}

void CCardTable::HandleGangDone(std::span<const uint8_t> record)
{
    const CClaimView in(record);
    const int32_t seat = in.Seat();
    const int32_t gangId = in.ClaimedCard();
    const std::array<int32_t, 3> handIds{in.HandCard(0), in.HandCard(1), in.HandCard(2)};
    const bool fromHand = in.IsGangFromHand();
    CSeatControl* claimer = GetSeat(seat);
    // The second and third hand ids are checked only for a gang from the hand. When a card is
    // added to an exposed triplet, just the first id is read, to find that triplet.
    if (!claimer || !IsLongCardId(gangId) || !IsLongCardId(handIds[0]) ||
        (fromHand && (!IsLongCardId(handIds[1]) || !IsLongCardId(handIds[2])))) {
        GameLog("gang of seat %d (card %d) ignored", int(seat), int(gangId));
        return;
    }
    EndClaimWait();

    CCardControl* gangCard = nullptr;
    // The phase tells where the fourth card comes from: the claimer's own drawn card while he
    // decides about it, otherwise the card on the table.
    if (m_Phase == PHASE_DRAWN_DECISION) {
        gangCard = FirstInState(*claimer, kCardDrawn);
        if (!gangCard) {
            GameLog("gang of seat %d: no drawn card", int(seat));
            return;
        }
    } else {
        gangCard = FindTableCard();
        // A gang of a card that is not the one on the table is none of ours.
        if (!gangCard || gangCard->m_CardId != gangId)
            return;
    }
    claimer->ShowOfflineMark(false);
    HideGlowImage();
    const int32_t group = BeginApplyGroup();
    ShowActionEffect(seat, kMeldGang);
    NextApplyStep();
    // The face is set from the record because another player's drawn card may still be face down
    // here.
    gangCard->MoveToMeld({seat, claimer->m_Side}, FaceChange::Up(gangId));
    if (fromHand) {
        std::array<CCardControl*, 4> meld{};
        // Here a missing hand card leaves its place null, and the gang card keeps the last place.
        // MeldTableCard, in contrast, closes such gaps.
        for (size_t i = 0; i < handIds.size(); ++i)
            meld[i] = TurnIntoMeld(HandCardFor(*claimer, handIds[i]), handIds[i]);
        meld[3] = gangCard;
        MoveHighlight(claimer->AddMeld(meld));
    } else if (!JoinExposedThree(*claimer, *gangCard, gangId, handIds[0])) {
        // The triplet is not on this table: the card goes where an exposed card of its kind belongs.
        GameLog("gang of seat %d: no exposed card %d, placed by kind", int(seat), int(handIds[0]));
        MoveHighlight(claimer->AddKing(*gangCard));
    }
    NextApplyStep();
    EndApplyGroup();
    TriggerEvent(group);

    WaitForContinue(seat, in.Status(), in.CurrentSeat());
}

// Adds the fourth card to the last row of the column where the exposed card lies. False means that
// no such card was found or that the join failed, and the caller then has to place the card
// itself.
bool CCardTable::JoinExposedThree(CSeatControl& claimer, CCardControl& gangCard, int32_t gangId, int32_t exposedId)
{
    const CCardControl* exposed = IsCardId(exposedId) ? FindExact(claimer, exposedId, kCardInMeld) : nullptr;
    if (!exposed)
        return false;
    const int32_t code = claimer.JoinMeld(gangCard, exposed->m_Column, kCardsPerColumn - 1, kCardsPerColumn,
                                          FaceChange::Up(gangId));
    MoveHighlight(code);
    return code >= 0;
}

bool CCardTable::GangOntoExposedThree(int seat, CSeatControl& claimer, CCardControl& gangCard, int32_t exposedId)
{
    // The triplet is looked up before the effect starts, so a refused gang leaves no voice or
    // picture behind. JoinExposedThree repeats the lookup because it needs the column.
    if (!IsCardId(exposedId) || !FindExact(claimer, exposedId, kCardInMeld))
        return false;
    HideGlowImage();
    const int32_t group = BeginApplyGroup();
    ShowActionEffect(seat, kMeldGang);
    NextApplyStep();
    const bool joined = JoinExposedThree(claimer, gangCard, gangCard.m_CardId, exposedId);
    EndApplyGroup();
    TriggerEvent(group);
    return joined;
}

void CCardTable::HandleStealResult(std::span<const uint8_t> record)
{
    // The layout of the record depends on the protocol. Without an application the long-card form
    // is assumed.
    const CardProtocol& protocol = m_App ? m_App->GetCardConnection().Protocol() : LongCardProtocol();
    const CStealResultView in(record, protocol);
    const int32_t seat = in.Seat();
    CSeatControl* stealer = GetSeat(seat);
    if (!stealer) {
        GameLog("steal result of seat %d ignored", int(seat));
        return;
    }
    const uint32_t status = in.Status();
    const int32_t next = in.CurrentSeat();
    CGameStateStore* store = GetGameState();
    if (store) {
        store->SetStatus(status);
        store->SetCurrentSeat(next);
    }
    HideActionButtons();
    // The mode goes back to normal before the layout is redone. The hand laid out again is this
    // client's own, even when another seat stole.
    stealer->m_HandMode = kHandModeNormal;
    if (!m_IsLookerOn)
        if (CSeatControl* mine = GetSeat(m_MyChair))
            mine->Relayout(0);
    const bool mine = seat == m_MyChair && !m_IsLookerOn;

    // A result without sets means that the seat passed. The next phase is tried first, and the win
    // bits are looked at only when none was entered, with the own-hand win ahead of the named-seat
    // win.
    if (!in.HasSets()) {
        Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("过.wav"));
        if (EnterNextPhase({StatusWord::kPlay, StatusWord::kBaoAfterExtraCard, StatusWord::kSteal}, status, next, {}, in.WaitCount()))
            return;
        if ((status & StatusWord::kOwnHandWin) && mine)
            SendAutoHuA();
        else if ((status & StatusWord::kNamedSeatWin) && mine)
            SendAutoHuB();
        return;
    }

    // Both counts are held within what the record and the meld array can carry: a set that claims
    // 7 cards is read as 4, and a negative count gives an empty loop.
    const int32_t sets = std::clamp(in.SetCount(), int32_t(0), int32_t(protocol.stealResultSetSlots));
    for (int32_t set = 0; set < sets; ++set) {
        const int32_t cards = std::clamp(in.SetCardCount(set), int32_t(0), int32_t(4));
        std::array<CCardControl*, 4> meld{};
        for (int32_t i = 0; i < cards; ++i) {
            const int32_t cardId = in.SetCard(set, i);
            if (!IsLongCardId(cardId)) {
                GameLog("steal result of seat %d: card %d left out", int(seat), int(cardId));
                continue;
            }
            CCardControl* card = HandCardFor(*stealer, cardId);
            if (!card) {
                GameLog("steal result of seat %d: no hand card for %d", int(seat), int(cardId));
                continue;
            }
            card->MoveToMeld(card->Holder(), FaceChange::Up(cardId));
            // The card keeps its index within the set, so one that was left out stays null between
            // its neighbours.
            meld[size_t(i)] = card;
        }
        MoveHighlight(stealer->AddMeld(meld));
    }
    m_Phase = PHASE_WAIT_CONTINUE;
    if (store) {
        store->SetStatus(status);
        store->SetCurrentSeat(next);
    }
    HideClock();
    if (mine)
        PostDelayed(kStealContinueDelay, CMD_CONTINUE, nullptr, 0, 0);
}

void CCardTable::HandlePiaoChosen(std::span<const uint8_t> record)
{
    const CPiaoChosenView in(record);
    const int32_t seat = in.Seat();
    CSeatControl* chooser = GetSeat(seat);
    if (!chooser) {
        GameLog("piao choice of seat %d ignored", int(seat));
        return;
    }
    if (seat == m_MyChair && !m_IsLookerOn)
        ShowPiaoButtons(false);
    const bool piao = in.Piao();
    const std::string line = ColourTag(kSystemColour) + SystemTag() + ColourTag(0) + GBK_TEXT("玩家") +
                             ColourTag(kNameColour) + EscapeChatText(m_App ? m_App->GetPlayerName(seat) : "") +
                             ColourTag(0) + (piao ? GBK_TEXT("选择漂。") : GBK_TEXT("选择不漂。")) + "\r\n";
    if (piao) {
        ShowActionEffect(seat, kEffectPiao);
        // The flag is set along with the mark because other steps read the flags, not what is
        // drawn.
        chooser->m_SeatFlags |= SeatFlags::kPiao;
        chooser->ShowPiaoMark();
    } else {
        ShowActionEffect(seat, kEffectNoPiao);
    }
    if (IEngineHost* host = GetHost())
        host->AppendChatText(line);
    else if (m_App)
        m_App->AppendChatText(line);
    // Choices arrive one seat at a time. Until the record says that the last one is in, there is
    // nothing further to do; after that the store is updated before the hand is dealt.
    if (!in.AllChosen())
        return;
    HideClock();
    if (CGameStateStore* store = GetGameState()) {
        store->SetStatus(in.Status());
        store->SetCurrentSeat(in.CurrentSeat());
    }
    DealHand();
}

void CCardTable::HandleBaoResult(std::span<const uint8_t> record)
{
    const CBaoResultView in(record);
    const int32_t seat = in.Seat();
    CSeatControl* declarer = GetSeat(seat);
    if (!declarer) {
        GameLog("bao result of seat %d ignored", int(seat));
        return;
    }
    const bool bao = in.Bao();
    const int32_t baoCard = in.BaoCard();
    const uint32_t status = in.Status();
    const int32_t next = in.CurrentSeat();
    const std::span<const uint8_t> bankerData = in.BaoBlock();

    // A negative card id means the declaration names no card. A named one is moved from the hand
    // to the drawn place, where EnterNextPhase and HandleCardPlayed look for the card a bao seat
    // plays.
    if (bao && baoCard >= 0) {
        if (!IsLongCardId(baoCard)) {
            GameLog("bao result of seat %d: card %d is none", int(seat), int(baoCard));
        } else if (CCardControl* card = HandCardFor(*declarer, baoCard)) {
            card->MoveToDrawn(card->Holder(), FaceChange::Id(baoCard));
            declarer->SettleHand();
        }
    }
    HideActionButtons();
    if (seat == m_MyChair && !m_IsLookerOn) {
        declarer->m_HandMode = bao ? kHandModeBaoDeclared : kHandModeNormal;
        declarer->Relayout(0);
    }
    if (!bao) {
        Scene().GetSoundPlayer().PlayEffect(GBK_TEXT("过.wav"));
    } else {
        ShowActionEffect(seat, kEffectBao);
        // This has to be set before EnterNextPhase below, which reads it to decide between
        // automatic play and the prompt.
        declarer->m_SeatFlags |= SeatFlags::kBao;
        declarer->ShowBaoMark();
    }

    CGameStateStore* store = GetGameState();
    // Before the extra card, no phase is entered here. The store gets the new state, with the bao
    // block if the banker decides next, and the delayed banker-card command carries the game on.
    if (m_Phase == PHASE_BAO_BEFORE_EXTRA_CARD) {
        HideClock();
        if (store) {
            store->SetStatus(status);
            store->SetCurrentSeat(next);
            if ((status & StatusWord::kBaoAfterExtraCard) && next == m_BankerSeat && !bankerData.empty())
                store->SetBaoBlock(bankerData);
        }
        PostDelayed(kBankerCardDelay, CMD_BANKER_CARD_STEP, nullptr, 0, 0);
        return;
    }
    const int32_t count = in.WaitCount();
    // Split into two calls to fit the own-hand win between them: a play status goes first, then
    // the win, and bao or steal are considered only if neither applied.
    if (EnterNextPhase({StatusWord::kPlay}, status, next, bankerData, count))
        return;
    if ((status & StatusWord::kOwnHandWin) && seat == m_MyChair && !m_IsLookerOn) {
        SendAutoHuA();
        return;
    }
    EnterNextPhase({StatusWord::kBaoAfterExtraCard, StatusWord::kSteal}, status, next, bankerData, count);
}

void CCardTable::HandleContinue(std::span<const uint8_t> record)
{
    const CContinueView in(record);
    const int32_t seat = in.Seat();
    const int32_t cardId = in.Card();
    CSeatControl* drawer = GetSeat(seat);
    const bool visible = CanSeeHand(seat);
    const uint32_t status = in.Status();
    // A continue that names the seat for the win draws no card, so its card field is not
    // looked at.
    const bool namedForWin = (status & StatusWord::kNamedSeatWin) != 0;
    // For a hand that is hidden here the card id is not checked, since the card is drawn face down
    // and its id is not needed.
    if (!drawer || (!namedForWin && visible && !IsLongCardId(cardId))) {
        GameLog("continue for seat %d (card %d) ignored", int(seat), int(cardId));
        return;
    }
    if (CGameStateStore* store = GetGameState()) {
        store->SetStatus(status);
        store->SetCurrentSeat(in.CurrentSeat());
    }
    if (namedForWin) {
        if (seat == m_MyChair && !m_IsLookerOn)
            SendAutoHuB();
        return;
    }
    const int32_t group = BeginApplyGroup();
    if (CCardControl* card = TakeFreeCard()) {
        card->SetAngle(drawer->m_PlateAngle);
        // The card becomes the seat's drawn card before it travels, so a lookup by state finds it
        // while it is still moving.
        drawer->PlaceCard(*card, kCardDrawn, std::nullopt, FaceChange::UpIf(visible, cardId));
        const EnginePoint place = DrawnCardPos(drawer->Geometry());
        StartMoveTo(card->GetEntity(), 0, place.x, place.y, kCardSpeed, 0, 0, nullptr, 0);
    } else {
        GameLog("continue for seat %d: the pile is empty", int(seat));
    }
    NextApplyStep();
    // The record is copied because the span belongs to the caller and may be gone when the message
    // arrives. The number of turns given so far travels with it. Posting from the second stage
    // makes the delay count from the end of the card's movement.
    PostDelayed(kAfterDrawDelay, CMD_AFTER_DRAW,
                MakeMessageData(AfterDrawStep{std::vector<uint8_t>(record.begin(), record.end()), TurnsGiven()}), 0, 0);
    EndApplyGroup();
    TriggerEvent(group);
}

void CCardTable::HandleDrawnCardPassed(std::span<const uint8_t> record)
{
    const CDrawnPassedView in(record);
    const int32_t seat = in.Seat();
    CSeatControl* passer = GetSeat(seat);
    if (!passer) {
        GameLog("drawn card passed by seat %d ignored", int(seat));
        return;
    }
    const uint32_t status = in.Status();
    const int32_t next = in.CurrentSeat();
    if (CGameStateStore* store = GetGameState()) {
        store->SetStatus(status);
        store->SetCurrentSeat(next);
    }
    // A seat without bao takes the card into its hand. A bao seat keeps it in the drawn place,
    // since that is the card it will play.
    if (!(passer->m_SeatFlags & SeatFlags::kBao))
        if (CCardControl* drawn = FirstInState(*passer, kCardDrawn)) {
            drawn->MoveToHand(drawn->Holder());
            passer->SettleHand();
            if (m_HighlightCode >= 0 && m_HighlightCode / 100 == seat)
                ShowHighlightMark();
        }
    // The list puts play first, then bao, the wait for a continue, and steal. The result is not
    // used, because there is nothing else to try when no bit matches.
    EnterNextPhase({StatusWord::kPlay, StatusWord::kBaoAfterExtraCard, StatusWord::kWaitContinue, StatusWord::kSteal}, status,
                   next, in.BaoBlock(), in.WaitCount());
}
