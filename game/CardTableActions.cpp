// The player's side of the card table: plays, claims, the steal choice, automatic play, the
// look-card request, sorting and screenshots. Every request goes through the game connection;
// the table only moves what the server accepted.
#include "game/CardTable.h"

#include "engine/controls/InputManager.h"
#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/image/JpegWriter.h"
#include "engine/scene/ControlRecord.h"
#include "engine/screen/Entity.h"
#include "engine/sound/SoundPlayer.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/CardModel.h"
#include "game/CardTableCommands.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/ByteView.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"
#include "shell/ReplyCodes.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int32_t kPlaySoundFlags = 5;
constexpr int32_t kButtonPressSound = 29010;
constexpr uint32_t kLookCardButtonPause = 15000;
constexpr uint32_t kSystemColour = 0xFF;
constexpr uint32_t kWatchedNameColour = 0xFF0000;
constexpr int kScreenshotQuality = 75;
// The first seconds of a turn in which automatic play leaves the seat to think.
constexpr int32_t kAutoPlayGraceSeconds = 3;
// 0xC is the steal bit 0x8 together with 0x4 for pass, so dropping the pass bit leaves the value
// of kStealButtonOnly.
constexpr uint32_t kAllActionButtonsForSteal = 0xC;  // pass and steal
constexpr uint32_t kStealButtonOnly = 0x8;
// A steal option card's flag: 1 offered, 2 chosen.
constexpr int32_t kStealCardOffered = 1;
constexpr int32_t kStealCardChosen = 2;

// A GBK text built with snprintf; as long as it needs to be (a program folder may be long).
std::string Format(const std::string& format, auto... values)
{
    // The first call has no buffer and only measures the text. An empty result or a format error
    // gives an empty string, so callers get no partial text.
    const int needed = std::snprintf(nullptr, 0, format.c_str(), values...);
    if (needed <= 0)
        return {};
    // The extra byte holds the terminator that snprintf writes; the resize below cuts it off
    // again, so the string's size is the text's length.
    std::string text(size_t(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), values...);
    text.resize(size_t(needed));
    return text;
}

bool IsButtonEnabled(CSpriteButton* button)
{
    // A missing button or one without a control record counts as disabled, so callers may pass an
    // unchecked lookup result.
    const ControlRecord* record = button ? button->GetControlRecord() : nullptr;
    return record && record->enabled;
}

// The drawn card held apart in a seat (state 3), or null.
CCardControl* DrawnCardOf(CSeatControl* seat)
{
    if (!seat)
        return nullptr;
    for (CCardControl* card : seat->GetChildCards())
        if (card->m_State == kCardDrawn)
            return card;
    return nullptr;
}

// The seat's cards in a state whose kind is the given one, in child order.
std::vector<CCardControl*> CardsOfKind(CSeatControl* seat, int32_t state, int kind, const CCardControl* except)
{
    // A negative kind matches nothing. The id is checked before CardKind is taken from it, and the
    // card given as except is left out, so a caller can count the partners of a card without
    // counting the card itself.
    std::vector<CCardControl*> found;
    if (!seat || kind < 0)
        return found;
    for (CCardControl* card : seat->GetChildCards())
        if (card != except && card->m_State == state && IsLongCardId(card->m_CardId) && CardKind(card->m_CardId) == kind)
            found.push_back(card);
    return found;
}

int CountInState(CSeatControl* seat, int32_t state)
{
    int count = 0;
    if (seat)
        for (CCardControl* card : seat->GetChildCards())
            if (card->m_State == state)
                ++count;
    return count;
}

// rand() mod range >= threshold: the table's way of acting only now and then.
bool RandomChance(int value, int range, int threshold)
{
    // The remainder of a negative value is negative in C++, so range is added and the remainder
    // taken again: -7 with range 100 gives -7, then 93. With range 100 and threshold 90 the rolls
    // 90 to 99 pass, which is ten in a hundred. The range must not be 0.
    const int roll = ((value % range) + range) % range;
    return roll >= threshold;
}

// A chat line of the table's own: the host pane hands it to the application's chat.
void AppendChat(CCardTable& table, const std::string& line)
{
    // The host comes first and the application is only the fallback; with neither, the line is
    // dropped silently.
    if (IEngineHost* host = table.GetHost())
        host->AppendChatText(line);
    else if (CCardGameApp* app = table.GetApp())
        app->AppendChatText(line);
}

// The card is one of the table's 84 card controls (a card from a queued message is checked).
bool IsTableCard(CCardTable& table, const CCardControl* card)
{
    if (!card)
        return false;
    // Only the pointer value is compared, so a card from an old message is never dereferenced
    // here. Callers must run this test before they read any field of such a card.
    for (int slot = 0; slot < table.Layout().cardSlots; ++slot)
        if (table.GetCard(slot) == card)
            return true;
    return false;
}

// The card a control id kept from an earlier call names now; null once it names none. Whether
// it is still one of the table's cards is the caller's check.
CCardControl* CardOfControl(CCardTable& table, int32_t controlId)
{
    if (controlId == 0)
        return nullptr;
    // The id is looked up again at each use and the handler's type is tested, because the control
    // behind a kept id can have gone or be something other than a card. Id 0 means that nothing
    // was kept and is not logged.
    const ControlRecord* record = table.Scene().GetControl(controlId);
    auto* card = record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
    if (!card)
        GameLog("control %d kept for the table is no card any more", int(controlId));
    return card;
}

// The slot of an option of the table's options, -1 for anything else.
int StealOptionIndex(std::span<const StealOption> options, const StealOption* option)
{
    // The option is found by its address, so a pointer from elsewhere yields -1 without being
    // read. OnStealOptionOn and OnStealOptionOff rely on this and test the index before they touch
    // the option.
    for (size_t index = 0; index < options.size(); ++index)
        if (&options[index] == option)
            return int(index);
    return -1;
}

// The option's card in that row while it is still one of my hand cards, else null.
CCardControl* StealOptionCard(CCardTable& table, const StealOption& option, int row)
{
    // A row beyond the array or an empty handle gives null, so callers can walk the rows without
    // checking each one first.
    if (row < 0 || row >= int(option.cards.size()) || option.cards[size_t(row)].handle == 0)
        return nullptr;
    ControlRecord* record = table.Scene().GetControl(int32_t(option.cards[size_t(row)].handle));
    auto* card = record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
    // The hand may have changed since the options were collected, so a card that changed seat or
    // left the hand is no longer treated as part of the option.
    return card && card->m_OwnerSeat == table.GetMyChair() && card->m_State == kCardInHand ? card : nullptr;
}

// The first count cards of the option post the command (data: the option's slot, an int32_t)
// when clicked; a look other than 0 marks them offered (1) or chosen (2).
void BindStealOption(CCardTable& table, std::span<StealOption> options, int index, int32_t commandId, int32_t count,
                     int32_t look = 0)
{
    const StealOption& option = options[size_t(index)];
    // The count is cut to the number of cards an option can hold. The index is not checked here,
    // so the caller must pass a valid slot.
    const int cards = count < int(option.cards.size()) ? count : int(option.cards.size());
    for (int row = 0; row < cards; ++row) {
        CCardControl* card = StealOptionCard(table, option, row);
        if (!card)
            continue;
        if (look != 0)
            card->m_StealOptionCard = look;
        // Each card of the option carries the same slot number, so a click on any bound card acts
        // on the whole option. Binding again replaces the command in the click slot, which is how
        // a card switches between choosing and releasing.
        if (ControlRecord* record = card->GetControlRecord())
            record->SetEventSlot(kCardEventClick, commandId, 0, MakeMessageData<int32_t>(index));
    }
}

void HideStealMarkers(CCardTable& table, std::span<const StealOption> options)
{
    for (const StealOption& option : options)
        if (CEntity* marker = table.GetEntityOf(int32_t(option.sprite)))
            table.ShowEntity(marker, false);
}

// My claim was accepted and waits for the others: the waiting flag, the phase, the prompt.
// "%s_%d_%d%d_%d": short name, user id, year, month * 100 + day, hhmmss of the local time.
std::string ScreenshotName(const CCardGameApp* app)
{
    const platform::LocalTime now = platform::LocalNow();
    const std::string shortName = app ? app->GetShortName() : std::string();
    const int32_t userId = app ? app->GetMyUserId() : 0;
    // The parts are plain numbers without leading zeros: month 3 and day 7 give 307, and 09:05:03
    // gives 90503. Two shots by the same user within one second therefore get the same name.
    return Format(std::string("%s_%d_%d%d_%d"), shortName.c_str(), int(userId), now.year, now.month * 100 + now.day,
                  now.hour * 10000 + now.minute * 100 + now.second);
}

}  // namespace

void CCardTable::PlayCard(CCardControl* card, bool automatic)
{
    // A looker-on sees the watched hand face up but never plays from it.
    if (!card || !m_App || m_IsLookerOn)
        return;
    CGameStateStore* store = GetGameState();
    // The card must lie in the seat whose turn it is, that seat must be mine, and the phase must
    // be play; a late click from an earlier phase ends here without a request.
    if (!store || card->m_OwnerSeat != store->GetCurrentSeat() || card->m_OwnerSeat != m_MyChair ||
        m_Phase != PHASE_PLAY)
        return;
    // By hand, only a card in state kCardInHand can be played. Automatic play may also throw the
    // card that was just drawn and is still held apart.
    const bool playable = card->m_State == kCardInHand || (automatic && card->m_State == kCardDrawn);
    if (!playable || !IsLongCardId(card->m_CardId))
        return;
    // A click during a movement is ignored, because cards may still be on their way to their
    // places. Automatic play is not held back by this.
    if (!automatic && IsAnyCardAnimating())
        return;
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!mine)
        return;

    HideActionButtons();
    std::string text;
    const std::array<LongCardId, 1> cards{card->m_CardId};
    // The request goes out before anything on the table moves. On a refusal the function returns
    // with the card still in its old state and position, so there is no move to undo.
    const int32_t code = m_App->GetCardConnection().PlayCard(text, cards);
    if (code != RC_OK) {
        Log(Format("play of card %d refused with code %d", card->m_CardId, code));
        return;
    }

    // The old table cards are cleared while the played card is still in its hand state; after
    // PlaceCard it would be a table card itself.
    DiscardAllTableCards();
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("打出牌.wav"));
    card->m_Raised = 0;
    mine->PlaceCard(*card, kCardOnTable, SeatCell{0, 0});
    card->SetColourKey(kColourKey);
    card->SetAlpha(1.0);
    // The position is read after PlaceCard because it is asked for the card's new state and cell.
    // The glow below uses the same point, so card and glow end up together.
    const EnginePoint at = mine->GetCardPos(*card);
    card->MoveTo(at.x, at.y);
    if (CEntity* glow = GetEntityOf(m_GlowImage)) {
        glow->SetAngle(mine->m_Side == kSideBottom || mine->m_Side == kSideTop ? 90.0 : 0.0);
        MoveEntityTo(glow, at.x, at.y);
        ShowEntity(glow, true);
    }
    mine->SettleHand();
    // The hundreds of the code name a seat: 205 / 100 is 2, so the mark is shown again only if my
    // chair is 2. A negative code means there is no highlight.
    if (m_HighlightCode >= 0 && m_HighlightCode / 100 == m_MyChair)
        ShowHighlightMark();
    ShowClock();
    SetCurrentSeat(SeatPlus3(m_MyChair));
    // The phase changes last. From here a second PlayCard fails the phase test, so one turn cannot
    // throw two cards.
    m_Phase = PHASE_CLAIM;
}

// One button serves several questions, and the visible buttons and the phase decide which one is
// answered: first bao, then steal, then the drawn card, and otherwise the card on the table. The
// order matters, since the bao and steal answers need no table card and return before one is
// looked for.
void CCardTable::Pass()
{
    if (!m_App)
        return;
    CCardConnection& connection = m_App->GetCardConnection();
    if (IsShown(m_BaoButton)) {
        connection.DeclareBao(kNoCard, false);
        return;
    }
    if (IsShown(m_StealButton)) {
        SendEmptySteal();
        return;
    }
    CSeatControl* mine = GetSeat(m_MyChair);
    // A chi choice may have been started by OnChiButton; its hand mode is ended here so that the
    // hand does not go on waiting for a partner card.
    if (mine && mine->m_HandMode == kHandModeChi)
        mine->ClearHandMode();
    HideActionButtons();
    const CGameStateStore* store = GetGameState();
    const bool myTurn = store && store->GetCurrentSeat() == m_MyChair;
    // A drawn card concerns only the seat that drew it, so this pass names my own chair and the
    // drawn card and is sent only in my turn.
    if (m_Phase == PHASE_DRAWN_DECISION) {
        if (!myTurn)
            return;
        CCardControl* drawn = DrawnCardOf(mine);
        if (!drawn) {
            Log("pass of the drawn card: no drawn card in my seat");
            return;
        }
        connection.PassDrawnCard(m_MyChair, drawn->m_CardId);
        return;
    }
    CCardControl* tableCard = FindTableCard();
    if (!tableCard) {
        AppendChat(*this, GBK_TEXT("<c=255>[系统]：<c=0>过牌失败,没有可操作牌!\r\n"));
        return;
    }
    std::string text;
    connection.Pass(text, tableCard->m_OwnerSeat, tableCard->m_CardId);
}

// This sends nothing to the server. It only marks the hand cards that can complete the chi; the
// request follows in ChiWithPartner once a partner is known.
void CCardTable::OnChiButton()
{
    if (m_IsLookerOn)
        return;
    CCardControl* tableCard = FindTableCard();
    if (!tableCard) {
        AppendChat(*this, GBK_TEXT("<c=255>[系统]：<c=0>吃牌失败,没有可操作牌!\r\n"));
        return;
    }
    // King cards cannot be claimed this way, and the id must be a long one before partners are
    // searched for it.
    if (!IsLongCardId(tableCard->m_CardId) || IsKingCard(tableCard->m_CardId)) {
        Log(GBK_TEXT("吃牌的ID不对！"));
        return;
    }
    if (CSeatControl* mine = GetSeat(m_MyChair))
        mine->HighlightChiPartners(tableCard->m_CardId);
}

void CCardTable::ChiWithPartner(CCardControl* partner)
{
    if (!m_App)
        return;
    CCardControl* tableCard = FindTableCard();
    CSeatControl* mine = GetSeat(m_MyChair);
    // The partner may come from a queued message or an earlier claim: it must still be one of
    // my hand cards.
    if (!tableCard || !partner || !IsTableCard(*this, partner) || partner->m_OwnerSeat != m_MyChair ||
        partner->m_State != kCardInHand || !mine || CountInState(mine, kCardInHand) < 2)
        return;
    std::string text;
    int32_t code = 0;
    m_App->GetCardConnection().Chi(text, tableCard->m_OwnerSeat, tableCard->m_CardId, partner->m_CardId, code);
    if (code == RC_CLAIM_WAIT) {
        HideActionButtons();
        EnterClaimWait(PHASE_CHI_SENT);
        // The control id is kept instead of the pointer. DoDefaultAction resolves it again through
        // CardOfControl when the claim has to be repeated, and a card that has gone then becomes
        // null.
        m_ChiPartner = partner->GetControlId();
    } else if (code != RC_OK) {
        HideActionButtons();
    }
}

void CCardTable::OnPengButton()
{
    // The buttons are hidden here and not in Peng, because DoDefaultAction also calls Peng and has
    // already hidden them by then.
    HideActionButtons();
    Peng();
}

bool CCardTable::IsSameKind(int32_t cardId, int32_t otherId) const
{
    // Kinds are compared, not ids, so different copies of one card match. Both ids are tested
    // first, because CardKind is applied only to long ids.
    return IsLongCardId(cardId) && IsLongCardId(otherId) && CardKind(cardId) == CardKind(otherId);
}

bool CCardTable::CountsForGang(const CCardControl& card, const CCardControl&) const
{
    // Only cards in the hand count. Cards that already lie in a meld are handled by
    // GangOntoExposed.
    return card.m_State == kCardInHand;
}

// A null result means that there is no usable table card or no seat, and the list is then empty. A
// card can also come back with an empty list, so callers must check the size themselves.
CCardControl* CCardTable::TableCardAndMyCardsOfItsKind(std::vector<CCardControl*>& same, bool forGang)
{
    same.clear();
    CCardControl* tableCard = FindTableCard();
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!tableCard || !mine || !IsCardId(tableCard->m_CardId))
        return nullptr;
    for (CCardControl* card : mine->GetChildCards())
        if (card != tableCard && (forGang ? CountsForGang(*card, *tableCard) : card->m_State == kCardInHand) &&
            IsSameKind(card->m_CardId, tableCard->m_CardId))
            same.push_back(card);
    return tableCard;
}

void CCardTable::Peng()
{
    std::vector<CCardControl*> same;
    CCardControl* tableCard = m_App ? TableCardAndMyCardsOfItsKind(same, false) : nullptr;
    // Two matching cards are enough. With three in the hand the first two in child order are sent
    // and the third stays.
    if (!tableCard || same.size() < 2)
        return;
    std::string text;
    int32_t code = 0;
    m_App->GetCardConnection().Peng(text, code, tableCard->m_OwnerSeat, tableCard->m_CardId, same[0]->m_CardId,
                                    same[1]->m_CardId);
    // The wait code moves the phase on so that DoDefaultAction can repeat the claim. Any other
    // code goes through the shared refusal handling, which ignores success.
    if (code == RC_CLAIM_WAIT)
        EnterClaimWait(PHASE_PENG_SENT);
    else
        OfferAgainAfterRefusal(code);
}

void CCardTable::OfferAgainAfterRefusal(int32_t code)
{
    // The button press hid the buttons before the request went out; without them the player
    // could neither claim again nor pass, and the clock would decide for him.
    if (code == RC_OK || code == RC_CLAIM_WAIT || code == RC_SEND_FAILED || m_IsLookerOn || m_OfferedActions == 0)
        return;
    // Buttons return only while the decision is still open. A claim repeated from one of the
    // waiting phases therefore never brings them back.
    if (m_Phase != PHASE_CLAIM && m_Phase != PHASE_DRAWN_DECISION)
        return;
    Log(Format("claim refused with code %d: the buttons are offered again", code));
    ShowActionButtons(m_OfferedActions);
}

void CCardTable::Gang()
{
    std::vector<CCardControl*> same;
    CCardControl* tableCard = m_App ? TableCardAndMyCardsOfItsKind(same, true) : nullptr;
    // Exactly three matching hand cards are needed to make four with the table card. This also
    // meets the precondition of SendGang, which reads three entries.
    if (!tableCard || same.size() != 3)
        return;
    SendGang(REQ_GANG, tableCard->m_OwnerSeat, tableCard->m_CardId, same, PHASE_GANG_SENT);
}

void CCardTable::GangOntoExposed()
{
    if (!m_App)
        return;
    CSeatControl* mine = GetSeat(m_MyChair);
    // The fourth card is either my own drawn card or the one on the table, depending on the phase.
    // The seat sent with it follows the same choice: mine for a drawn card, the owner's for a
    // table card.
    CCardControl* card = m_Phase == PHASE_DRAWN_DECISION ? DrawnCardOf(mine) : FindTableCard();
    if (!card || !IsLongCardId(card->m_CardId))
        return;
    const int32_t seat = m_Phase == PHASE_DRAWN_DECISION ? m_MyChair : card->m_OwnerSeat;
    // The three partners must already lie in a meld. The card itself is excluded, so it cannot
    // count as one of them.
    const std::vector<CCardControl*> exposed = CardsOfKind(mine, kCardInMeld, CardKind(card->m_CardId), card);
    if (exposed.size() != 3)
        return;
    SendGang(REQ_GANG_EXPOSED, seat, card->m_CardId, exposed, PHASE_GANG_EXPOSED_SENT);
}

void CCardTable::SendGang(int32_t request, int32_t seat, int32_t cardId, const std::vector<CCardControl*>& others,
                          int waitPhase)
{
    std::string text;
    int32_t code = 0;
    // The list is read at 0, 1 and 2 without a check, so it must hold at least three cards. Gang
    // and GangOntoExposed each test for exactly three before they call this.
    const std::array<LongCardId, 3> ids{others[0]->m_CardId, others[1]->m_CardId, others[2]->m_CardId};
    m_App->GetCardConnection().Gang(text, request, seat, cardId, ids, code);
    if (code == RC_CLAIM_WAIT)
        EnterClaimWait(waitPhase);
    else
        OfferAgainAfterRefusal(code);
}

void CCardTable::DeclareHu()
{
    if (!m_App)
        return;
    int32_t seat = m_MyChair;
    LongCardId card = kNoCard;
    if (m_Phase != PHASE_DRAWN_DECISION) {
        CCardControl* tableCard = FindTableCard();
        if (!tableCard)
            return;
        seat = tableCard->m_OwnerSeat;
        card = tableCard->m_CardId;
    }
    HideActionButtons();
    std::string text;
    OfferAgainAfterRefusal(m_App->GetCardConnection().DeclareHu(text, seat, card, kHuFromButton));
}

void CCardTable::SendAutoHuA()
{
    if (m_IsLookerOn || !m_App)
        return;
    std::string text;
    // The reply code is dropped, so unlike DeclareHu a refusal here does not bring the buttons
    // back.
    m_App->GetCardConnection().DeclareHu(text, m_MyChair, kNoCard, kHuOwnHand);
}

void CCardTable::SendAutoHuB()
{
    if (m_IsLookerOn || !m_App)
        return;
    std::string text;
    m_App->GetCardConnection().DeclareHu(text, 0, 0, kHuNamedSeat);
}

void CCardTable::SendClaimTimeout()
{
    if (!m_App)
        return;
    std::string text;
    m_App->GetCardConnection().SendClaimTimeout(text);
}

// --- the steal choice ---

void CCardTable::ShowStealOptions()
{
    if (m_IsLookerOn)
        return;
    // Old options are cleared first, because markers and click data are tied to their slots and
    // must not mix with those of a new choice.
    m_StealOptions = {};
    m_StealOptionCount = 0;
    CSeatControl* mine = GetSeat(m_MyChair);
    if (!mine)
        return;
    int found = 0;
    mine->FindStealOptions(m_StealOptions, found);
    // With no option, or with a number that reaches the array size, the function ends before it
    // changes a button, the prompt or the hand mode.
    if (found <= 0 || found >= int(m_StealOptions.size()))
        return;
    for (int index = 0; index < found; ++index) {
        StealOption& option = m_StealOptions[size_t(index)];
        if (option.count <= 0)
            continue;
        if (option.type == StealType::kTriplet || option.type == StealType::kFour)
            BindStealOption(*this, m_StealOptions, index, CMD_STEAL_OPTION_ON, option.count);
        // A kings option counts as chosen from the start and gets no marker. This is what can make
        // the count positive before the player has clicked anything.
        if (IsKingsOption(option)) {
            ++m_StealOptionCount;
            continue;
        }
        CCardControl* first = StealOptionCard(*this, option, 0);
        CEntity* firstSprite = first ? first->GetEntity() : nullptr;
        if (!firstSprite)
            continue;
        PictureFrame frame{};
        GetPictureFrameByName(frame, option.type == StealType::kFour ? "192 32" : "174 32", 0);
        // The marker moves up by half the height of the rows beyond the first, at 24 per row:
        // three cards give (24 - 72) / 2 = -24 and four give -36.
        CEntity* marker = CreateImageEntity(4, firstSprite->GetX(), firstSprite->GetY() + (24 - 24 * option.count) / 2,
                                            frame, "", kColourKey);
        if (!marker) {
            Log("steal choice: the marker could not be made");
            continue;
        }
        marker->SetZOrder(firstSprite->GetZOrder() + 1);
        ShowEntity(marker, true);
        StartFrameAnimation(marker, 0, -1, 0, 0, 0, nullptr, 0);
        AddTransientEntity(marker->GetId());
        // The sprite id is kept in the option so that choosing can hide the marker, releasing can
        // show it again and sending can hide them all.
        option.sprite = uint32_t(marker->GetId());
    }
    const bool anyChosen = m_StealOptionCount > 0;
    // With a kings option already chosen there is no pass button, only an enabled steal button.
    // Otherwise both show and steal stays disabled until something is chosen. DoDefaultAction and
    // AutoPlayStep read these button states to decide between an empty answer and the chosen sets.
    ShowActionButtons(anyChosen ? kStealButtonOnly : kAllActionButtonsForSteal);
    if (CSpriteButton* steal = GetSpriteButton(m_StealButton))
        steal->Enable(anyChosen);
    ShowPrompt(PROMPT_CHOOSE_STEAL);
    // The mode is set before Relayout so that the hand is laid out for the choice. While it lasts,
    // ToggleSortMode refuses to reorder the cards.
    mine->m_HandMode = kHandModeSteal;
    mine->Relayout(0);
}

void CCardTable::OnStealOptionOn(StealOption* option)
{
    const int index = StealOptionIndex(m_StealOptions, option);
    // The index is tested first, since the pointer may be read only once it is known to be a slot
    // of m_StealOptions. The selected test keeps a repeated click from counting the option twice.
    if (index < 0 || option->selected || option->count <= 0)
        return;
    // The cards now post the release command, so the next click on them lands in OnStealOptionOff.
    if (!IsKingsOption(*option))
        BindStealOption(*this, m_StealOptions, index, CMD_STEAL_OPTION_OFF, option->count, kStealCardChosen);
    option->selected = 1;
    if (CEntity* marker = GetEntityOf(int32_t(option->sprite)))
        ShowEntity(marker, false);
    ++m_StealOptionCount;
    if (CSeatControl* mine = GetSeat(m_MyChair))
        mine->Relayout(0);
    if (CSpriteButton* steal = GetSpriteButton(m_StealButton))
        steal->Enable(true);
}

// A triplet is released by one click, a group of four by two. For a four, the first click turns it
// into kFourAsTriplet, still selected and still counted; the second restores kFour, clears the
// selection and lowers the count. After that a click chooses all four again.
void CCardTable::OnStealOptionOff(StealOption* option)
{
    const int index = StealOptionIndex(m_StealOptions, option);
    if (index < 0 || !option->selected || option->count <= 0)
        return;
    bool released = false;
    switch (option->type) {
    case StealType::kTriplet:
        BindStealOption(*this, m_StealOptions, index, CMD_STEAL_OPTION_ON, option->count, kStealCardOffered);
        released = true;
        break;
    case StealType::kFour:
        // The first click keeps three of the four: the last card goes back to the offer and
        // no longer answers clicks.
        option->type = StealType::kFourAsTriplet;
        // The last card sits in row count - 1, which is row 3 for a count of 4.
        if (CCardControl* last = StealOptionCard(*this, *option, option->count - 1)) {
            last->m_StealOptionCard = kStealCardOffered;
            if (ControlRecord* record = last->GetControlRecord())
                record->SetEventSlot(kCardEventClick, 0, 0, nullptr);
        }
        break;
    case StealType::kFourAsTriplet:
        option->type = StealType::kFour;
        // All cards of the group are bound again, including the last one, which lost its click
        // command when the group was cut to three.
        BindStealOption(*this, m_StealOptions, index, CMD_STEAL_OPTION_ON, option->count, kStealCardOffered);
        released = true;
        break;
    // Other types cannot be released here and stay chosen, so the count and the layout are left
    // alone.
    default: return;
    }
    if (released) {
        option->selected = 0;
        if (m_StealOptionCount > 0)
            --m_StealOptionCount;
        if (CEntity* marker = GetEntityOf(int32_t(option->sprite)))
            ShowEntity(marker, true);
    }
    if (CSeatControl* mine = GetSeat(m_MyChair))
        mine->Relayout(0);
    // Releasing the last chosen option disables the button again, which makes AutoPlayStep pass
    // instead of confirm.
    if (CSpriteButton* steal = GetSpriteButton(m_StealButton))
        steal->Enable(m_StealOptionCount > 0);
}

void CCardTable::ConfirmSteal()
{
    // At least one option must be chosen. The answer without a set goes through SendEmptySteal
    // instead.
    if (m_IsLookerOn || !m_App || m_StealOptionCount <= 0)
        return;
    HideStealMarkers(*this, m_StealOptions);
    const std::vector<StealSet> sets = SelectedStealSets(m_StealOptions, m_StealOptions.size());
    std::string text;
    m_App->GetCardConnection().Steal(text, sets);
}

void CCardTable::SendEmptySteal()
{
    if (!m_App)
        return;
    HideStealMarkers(*this, m_StealOptions);
    std::string text;
    // An empty list is the player's no to the steal question. Pass sends it on a click and
    // DoDefaultAction when the choice was left open.
    m_App->GetCardConnection().Steal(text, {});
}

// --- bao and piao ---

void CCardTable::OnBaoButton()
{
    if (m_IsLookerOn || !m_App)
        return;
    const CGameStateStore* store = GetGameState();
    // The table's own banker seat is used when it is known; otherwise the stored state is asked,
    // and without a store the result is -1.
    const int banker = m_BankerSeat >= 0 ? m_BankerSeat : (store ? store->GetBankerSeat() : -1);
    // The banker first picks a card from his hand, so only the selection starts here and no
    // request is sent yet, unless the status bit is set. Everyone else declares at once without
    // naming a card.
    if (store && banker == m_MyChair && (store->GetStatus() & StatusWord::kBaoBeforeExtraCard) == 0) {
        if (CSeatControl* mine = GetSeat(m_MyChair))
            mine->StartBaoSelection(store->Snapshot().BaoKinds());
        return;
    }
    m_App->GetCardConnection().DeclareBao(kNoCard, true);
}

void CCardTable::ShowPiaoButtons(bool show)
{
    for (int32_t id : {m_PiaoButton, m_NoPiaoButton})
        if (CSpriteButton* button = GetSpriteButton(id)) {
            if (show)
                button->Show();
            else
                button->Hide();
        }
}

// --- the default action and automatic play ---

void CCardTable::DoDefaultAction()
{
    if (m_IsLookerOn || !m_App)
        return;
    CCardConnection& connection = m_App->GetCardConnection();
    const CGameStateStore* store = GetGameState();
    const int current = store ? store->GetCurrentSeat() : -1;
    const bool myTurn = current == m_MyChair;
    const bool waiting = WaitingPromptFlag() == 1;
    switch (m_Phase) {
    case PHASE_PIAO:
        // The refusal is sent only while the button shows, so a choice that has already been made
        // is not answered twice.
        if (IsShown(m_NoPiaoButton))
            connection.ChoosePiao(false);
        return;
    case PHASE_BAO_AFTER_EXTRA_CARD:
    case PHASE_BAO_BEFORE_EXTRA_CARD:
        if (myTurn)
            connection.DeclareBao(kNoCard, false);
        return;
    case PHASE_STEAL:
        if (myTurn) {
            // A visible pass button means that the player could still decline, so the empty answer
            // goes out. Without it, the sets that are already chosen are sent.
            if (IsShown(m_PassButton))
                SendEmptySteal();
            else
                ConfirmSteal();
        }
        return;
    default: break;
    }
    HideActionButtons();
    switch (m_Phase) {
    case PHASE_DRAWN_DECISION:
        if (myTurn) {
            if (CCardControl* drawn = DrawnCardOf(GetSeat(m_MyChair)))
                connection.PassDrawnCard(m_MyChair, drawn->m_CardId);
        }
        break;
    case PHASE_PLAY:
        if (myTurn)
            if (CSeatControl* mine = GetSeat(m_MyChair))
                mine->PickRandomCard();
        break;
    case PHASE_CLAIM:
        if (current >= 0 && SeatPlus3(current) == m_MyChair)
            SendClaimTimeout();
        break;
    case PHASE_PENG_SENT:
        // The claim is sent again only while the waiting prompt is up. Peng collects its cards
        // afresh, so it does nothing if they no longer match.
        if (waiting)
            Peng();
        break;
    case PHASE_CHI_SENT:
        // The kept id may name no card any more; ChiWithPartner accepts null and then does
        // nothing.
        if (waiting)
            ChiWithPartner(CardOfControl(*this, m_ChiPartner));
        break;
    case PHASE_GANG_SENT: Gang(); break;
    case PHASE_GANG_EXPOSED_SENT: GangOntoExposed(); break;
    default: break;
    }
}

void CCardTable::ToggleAutoPlay()
{
    if (m_IsLookerOn)
        return;
    CEntity* banner = GetEntityOf(m_AutoPlayBanner);
    if (!banner) {
        Log("automatic play: the banner is missing");
        return;
    }
    // The banner's visibility is itself the on/off state; no separate flag is kept. Code that
    // shows or hides the banner elsewhere would also switch the next toggle.
    const bool on = !banner->IsVisible();
    // The click that ends automatic play also reaches the button under it, whose own click
    // would start it again at once: a start in the same tick as the end is that same click.
    const uint32_t now = platform::TickCount();
    if (on && m_AutoPlayEndedValid && now == m_AutoPlayEndedTick)
        return;
    // The tick counts only after an end, so the flag is cleared on a start. For example, an end at
    // tick 5000 blocks a start at 5000, while one at 5016 goes through.
    m_AutoPlayEndedValid = !on;
    m_AutoPlayEndedTick = now;
    ControlRecord* global = nullptr;
    if (CInputManager* input = GetInputManager())
        global = m_SceneObject.GetControl(input->GetGlobalControl());
    if (on) {
        // The banner's animation runs only while it is visible: it is resumed here and paused in
        // the other branch.
        if (m_AutoPlayBannerApply)
            m_SceneObject.ResumeApply(m_AutoPlayBannerApply);
        LayWaitingBannerColours(*banner);
        ShowEntity(banner, true);
        // Any click ends automatic play.
        if (global) {
            global->SetEventSlot(kEventLeftUp, Cmd(CMD_AUTO_PLAY), 0, nullptr);
            global->SetEventSlot(kEventRightDown, Cmd(CMD_AUTO_PLAY), 0, nullptr);
        }
        AppendChat(*this, Format(GBK_TEXT("<c=%d>[系统]：<c=0>游戏已进入托管状态! 点击鼠标结束托管!\r\n"), int(kSystemColour)));
    } else {
        if (m_AutoPlayBannerApply)
            m_SceneObject.PauseApply(m_AutoPlayBannerApply, 0);
        ShowEntity(banner, false);
        if (global) {
            // Both mouse slots are emptied again; otherwise the next click anywhere would toggle
            // automatic play back on.
            global->SetEventSlot(kEventLeftUp, 0, 0, nullptr);
            global->SetEventSlot(kEventRightDown, 0, 0, nullptr);
        }
        AppendChat(*this, Format(GBK_TEXT("<c=%d>[系统]：<c=0>系统托管终止!\r\n"), int(kSystemColour)));
    }
    if (CSeatControl* mine = GetSeat(m_MyChair))
        mine->ShowAutoPlayMark(on);
    if (m_App) {
        // The other players are told through a relay message with a four-byte payload, 1 for on
        // and 0 for off.
        std::array<uint8_t, 4> payload{};
        platform::ByteWriter(payload.data(), payload.size()).PutI32(0, on ? 1 : 0);
        m_App->GetCardConnection().SendRelay(kRelayTargetOthers, RELAY_AUTO_PLAY, payload);
    }
}

void CCardTable::AutoPlayTick()
{
    if (m_IsLookerOn)
        return;
    const CGameStateStore* store = GetGameState();
    CNumberWidget* clock = GetNumber(TurnClockId());
    if (!store || !clock)
        return;
    const int32_t turnSeconds = store->GetTurnSeconds();
    const int32_t value = clock->GetValue();
    // With a turn of 15 seconds the clock values 15 to 12 are left alone and automatic play acts
    // from 11 down. A value above the turn length is not held back.
    if (value <= turnSeconds && value >= turnSeconds - kAutoPlayGraceSeconds)
        return;
    const bool myTurn = store->GetCurrentSeat() == m_MyChair;
    if (m_Phase == PHASE_PLAY && !myTurn)
        return;
    // In a claim with neither button visible there is nothing for this player to decide, so no
    // step is taken.
    if (m_Phase == PHASE_CLAIM && !IsShown(m_PassButton) && !IsShown(m_StealButton))
        return;
    if (m_Phase == PHASE_DRAWN_DECISION && !IsShown(m_PassButton))
        return;
    AutoPlayStep();
}

void CCardTable::AutoPlayStep()
{
    const bool pass = IsShown(m_PassButton);
    const bool steal = IsShown(m_StealButton);
    // A visible but disabled steal button means that no option is chosen, so the enabled state is
    // kept apart from the visibility.
    const bool stealEnabled = steal && IsButtonEnabled(GetSpriteButton(m_StealButton));
    // About one time in ten the offer is passed even when a claim is possible.
    if (pass && RandomChance(Random(), 100, 90)) {
        Pass();
        return;
    }
    // Bao is always declined. A steal choice with nothing selected is passed too, and Pass turns
    // that into an empty steal because the steal button shows.
    if (IsShown(m_BaoButton) || (pass && steal && !stealEnabled)) {
        Pass();
        return;
    }
    // The first claim whose button shows, the best first.
    const struct
    {
        int32_t button;
        void (CCardTable::*claim)();
    } claims[] = {
        {m_HuButton, &CCardTable::DeclareHu},
        {m_GangButton, &CCardTable::Gang},
        {m_PengButton, &CCardTable::OnPengButton},
        {m_GangExposedButton, &CCardTable::GangOntoExposed},
    };
    // At most one claim is made per step. The table's order is the priority, so a visible hu
    // button wins over gang and peng.
    for (const auto& entry : claims)
        if (IsShown(entry.button)) {
            (this->*entry.claim)();
            return;
        }
    if (IsShown(m_ChiButton)) {
        // A chi offered on a card that no card of my hand completes would be chosen again at
        // every tick and the turn would stand until the server gives up: pass it instead.
        if (!AutoPlayChi() && pass)
            Pass();
        return;
    }
    if (stealEnabled)
        ConfirmSteal();
    // The piao choice is an even draw: rolls 50 to 99 of 100 say yes.
    if (IsShown(m_PiaoButton) && m_App)
        m_App->GetCardConnection().ChoosePiao(RandomChance(Random(), 100, 50));
    const CGameStateStore* store = GetGameState();
    if (m_Phase == PHASE_PLAY && store && store->GetCurrentSeat() == m_MyChair)
        if (CSeatControl* mine = GetSeat(m_MyChair))
            mine->PickRandomCard();
}

bool CCardTable::AutoPlayChi()
{
    CCardControl* tableCard = FindTableCard();
    CSeatControl* mine = GetSeat(m_MyChair);
    // False when there is no table card, no seat of mine or no partner selected; the caller then
    // passes if it can.
    return tableCard && mine && mine->SelectChiPartner(tableCard->m_CardId);
}

// --- looking, sorting, screenshots ---

void CCardTable::AskToLookCards()
{
    const CGameStateStore* store = GetGameState();
    // Only a looker-on of a running game can ask. For him m_MyChair is the watched seat, which is
    // why the name below is taken from it.
    if (!m_IsLookerOn || !m_App || !store || !store->IsGameRunning())
        return;
    m_App->PlaySoundEffect(kButtonPressSound, kPlaySoundFlags);
    if (CEntity* button = GetControlEntity(m_LookCardButton)) {
        // The button disappears and is shown again only after the pause, so the request cannot be
        // repeated in quick succession.
        ShowEntity(button, false);
        StartShowHide(button, true, 0, int32_t(kLookCardButtonPause), 0, nullptr, false);
    }
    m_App->GetCardConnection().AskLookCard();
    // The name is escaped before it enters the line, so that characters in it are not read as chat
    // markup.
    const std::string name = EscapeChatText(m_App->GetPlayerDisplayName(m_MyChair));
    AppendChat(*this, Format(GBK_TEXT("<c=255>[系统]：<c=0>请求<c=%d>%s<c=0>给我看牌\r\n"), int(kWatchedNameColour),
                      name.c_str()));
}

// With keep at 0 the mode is switched and stored; any other value only applies the stored mode
// again. Either way the hand is sorted and laid out anew.
void CCardTable::ToggleSortMode(int keep)
{
    CSeatControl* mine = GetSeat(m_MyChair);
    GameSettings* settings = GetSettings();
    if (!mine || !settings || mine->m_HandMode == kHandModeSteal)
        return;
    if (keep == 0) {
        // A looker-on sorts only a hand it has been allowed to see.
        if (m_IsLookerOn && !CanSeeHand(m_MyChair))
            return;
        // The result is 0 or 1 even if the stored value is out of range: 0 becomes 1, 1 becomes 0,
        // and -2 gives -1, then 1.
        settings->SortMode = ((settings->SortMode + 1) % 2 + 2) % 2;
    }
    // When the mode is only applied again, the stored value has not been normalised, so anything
    // other than 1 is taken as 0.
    mine->SetSortMode(settings->SortMode == 1 ? 1 : 0);
    mine->SetCanSeeHand(CanSeeHand(m_MyChair));
    mine->Resort();
    mine->Relayout(0);
}

void CCardTable::SaveScreenshot()
{
    const std::string folder = platform::ProgramDirGbk() + "temp/";
    const std::string path = folder + ScreenshotName(m_App) + ".jpg";
    // A fresh install may lack the folder; the shot goes there all the same.
    std::error_code error;
    std::filesystem::create_directories(platform::NativePath(folder), error);
    // An older file of the same name is removed first, so that the existence test below speaks for
    // this shot. Errors from both file calls are ignored here, because a failed write shows up in
    // that test.
    std::filesystem::remove(platform::NativePath(path), error);
    SaveScreenshotJpeg(path, kScreenshotQuality);
    if (!platform::FileExists(path)) {
        Log("screenshot could not be written: " + path);
        return;
    }
    AppendChat(*this, Format(GBK_TEXT("<c=255>[系统]：<c=0>游戏截图已保存到 %s。\r\n"), path.c_str()));
}

// Cards without a sprite are skipped. PlayCard uses this to refuse clicks until every card has
// come to rest.
bool CCardTable::IsAnyCardAnimating()
{
    for (int slot = 0; slot < Layout().cardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_SpriteId != 0 &&
                                                m_SceneObject.IsEntityAnimating(card->m_SpriteId))
            return true;
    return false;
}
