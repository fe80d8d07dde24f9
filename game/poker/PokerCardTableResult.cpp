// The poker table's round log, round end, win and draw-game effects, the reveal of all hands
// and the result box with the winner's hand, points, fan count and flag pictures.
#include "game/poker/PokerCardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/scene/RotateToAction.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/system/EngineHost.h"
#include "game/CardGameApp.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/poker/PokerCardControl.h"
#include "game/poker/PokerCardTableResultLayout.h"
#include "game/poker/PokerGameStateStore.h"
#include "game/poker/PokerHandSort.h"
#include "game/poker/PokerRecords.h"
#include "game/poker/PokerSeatControl.h"
#include "game/poker/PokerSeatLayout.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes the table from the start of a round to its result box, with the game state store as the
// source of every figure shown. HandleRoundEnd clears the table, then either shows the draw-game
// effect or logs the winners, fills the score panes and calls ShowHuEffect. That effect ends by
// posting two delayed commands, first the reveal of all hands and then the result. Pictures put on
// the table are registered by entity id, most of them with a function that works out their place
// again from the current layout. DrawResultBox reads the seat result and the round result, and may
// write a corrected fan count back to the store.
constexpr int32_t kEffectLayer = 4;
constexpr int32_t kEffectZOrder = 10100;
constexpr int32_t kWinImageStep = 3;
constexpr int32_t kRevealZOrder = 10000;
constexpr int32_t kRevealFramesZOrder = 10010;
constexpr uint32_t kPlateColour = 0xFFFF00;

// Formats in at most two passes: the first measures the text while filling 512 bytes, the second
// runs only when that was too small. A formatting error gives an empty string.
std::string Format(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vector<char> buffer(512);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (length < 0)
        return {};
    // The length leaves out the closing zero, so 511 characters still fit and 512 need a buffer of
    // 513. The argument list is started again because the first pass has used it up.
    if (size_t(length) >= buffer.size()) {
        buffer.resize(size_t(length) + 1);
        va_start(args, format);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
    }
    return std::string(buffer.data(), size_t(length));
}

void DrawFrame(CEntity& plane, int32_t x, int32_t y, const PictureFrame& frame, int32_t width, int32_t height,
               double alpha, uint32_t key)
{
    // Picture id 0 stands for a frame that was not found, so a missing picture leaves a gap and
    // the rest of the box is still drawn.
    if (frame.pictureId == 0)
        return;
    CPlaneEntity::DrawImage(plane, x, y, frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width, frame.height,
                            width, height, 0.0, alpha, key);
}

}  // namespace

// --- round log ---

void CPokerCardTable::LogRoundStart(int)
{
    CGameStateStore* store = GetGameState();
    if (!m_App || !store)
        return;
    const int32_t round = store->GetRoundNumber();
    const int32_t baseScore = store->GetBaseScore();
    const int32_t baseSilver = store->GetBaseSilver();
    const int banker = store->GetBankerSeat();
    // The name is escaped because it goes into a line that carries colour markup; otherwise a name
    // holding such markup could recolour or break the line.
    const std::string bankerName = EscapeChatText(m_App->GetPlayerName(banker));
    // The round number is passed twice because both halves of the text begin with it. The
    // arguments must keep the order of the placeholders.
    AppendChat(Format(GBK_TEXT("【第%d局】庄：<c=255>%s \r\n<c=0>【第%d局】基础分：<c=255>%d  <c=0>基础银："
                                          "<c=255>%d <c=0>两\r\n").c_str(),
                                 int(round), bankerName.c_str(), int(round), int(baseScore), int(baseSilver)));
    for (int seat = 0; seat < 4; ++seat)
        if (CSeatControl* control = GetSeat(seat)) {
            control->m_TextColour = kPlateColour;
            control->UpdateNamePlate();
            control->HideReadySign();
        }
    if (CSeatControl* control = GetSeat(banker))
        control->ShowBankerMark();
    ShowBaseValues(baseScore, baseSilver);
}

// --- round end ---

void CPokerCardTable::HandleRoundEnd(std::span<const uint8_t>)
{
    // Clearing comes before the check of the app and the store, so the table is emptied even when
    // there is no result to show.
    ClearTableForRoundEnd();
    CGameStateStore* store = GetGameState();
    if (!m_App || !store)
        return;
    const int32_t round = store->GetRoundNumber();
    // A set result flag means the round ended without a winner. The return keeps the winner line,
    // the pane scores and the win effect from running on such a round.
    if (store->GetResultFlag()) {
        AppendChat(Format(GBK_TEXT("【第%d局】黄牌！\r\n").c_str(), int(round)));
        ShowDrawGameEffect();
        return;
    }
    const CRoundResultView result = store->RoundResult();
    std::string names;
    // More than one seat can have won, so the names are joined with commas: winners at seats 0 and
    // 2 give "A,C".
    for (int seat = 0; seat < 4; ++seat)
        if (result.SeatWon(seat)) {
            if (!names.empty())
                names += ",";
            names += EscapeChatText(m_App->GetPlayerName(seat));
        }
    // The panes are optional; without them the chat line and the win effect still follow.
    if (ICardGamePanes* panes = m_App->GetCardPanes())
        for (int seat = 0; seat < 4; ++seat)
            panes->SetSeatScore(seat, result.SilverChange(seat));
    AppendChat(Format(GBK_TEXT("【第%d局】胡：<c=255>%s \r\n").c_str(), int(round), names.c_str()));
    ShowHuEffect();
}


// --- win effect ---

void CPokerCardTable::ShowHuEffect()
{
    CGameStateStore* store = GetGameState();
    const int winner = store ? store->GetResultWord() : -1;
    // Without a store an empty view stands in, so the variable can be passed on below, and the
    // store test in the next line keeps it from being examined.
    const CRoundResultView result = store ? store->RoundResult() : CRoundResultView({});
    const bool byDiscard = store && IsWinByDiscard(result);
    CSeatControl* seat = GetSeat(winner);
    if (!seat) {
        GameLog("win effect: no winner seat");
    } else {
        // A win by discard plays a table sound in place of the winner's voice, so one of the two
        // is heard, not both.
        if (byDiscard)
            m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("点炮.wav"));
        else
            seat->PlayVoice(GBK_TEXT("胡.wav"));
        const EnginePoint at = PokerEffectPos(seat->Geometry(), 16);
        // Looks the seat up by number on each call instead of holding the pointer, so it follows
        // the seat's current geometry and gives the origin if the seat is gone. It is shared by
        // the win picture and the glow.
        const auto place = [this, winner] {
            CSeatControl* control = GetSeat(winner);
            return control ? PokerEffectPos(control->Geometry(), 16) : EnginePoint{};
        };
        PictureFrame picture{};
        GetPictureFrameByName(picture, GBK_TEXT("胡效果"), 0);
        // A missing picture or a failed creation gives null and skips just this image; the
        // discarder's picture and the glow do not depend on it.
        if (CEntity* image = picture.pictureId ? CreateImageEntity(kEffectLayer, at.x, at.y, picture, "", kColourKey)
                                               : nullptr) {
            image->SetZOrder(kEffectZOrder);
            image->SetAlpha(1.0);
            ShowEntity(image, true);
            AddTransientEntity(image->GetId());
            KeepRoundEndPicture(image->GetId(), place, kKeptInViewWhole);
            // The resize runs from 1 x 1 to the frame's own size, so the picture grows out of a
            // point with the same step for width and height.
            StartResize(image, 1, 1, picture.width, picture.height, kWinImageStep, kWinImageStep, 0, 0, 0, nullptr, 0);
        }
        if (byDiscard)
            if (CSeatControl* discarder = GetSeat(DiscardSeat(result))) {
                // The seat number is copied because the placing function below outlives this call,
                // and the local result view must not be captured by it.
                const int discardSeat = DiscardSeat(result);
                const EnginePoint from = PokerEffectPos(discarder->Geometry(), 1);
                PictureFrame cannon{};
                GetPictureFrame(cannon, m_Objects[kSlotCannon], 0);
                if (CEntity* image = cannon.pictureId
                                         ? CreateImageEntity(kEffectLayer, from.x, from.y, cannon, "", kColourKey)
                                         : nullptr) {
                    image->SetZOrder(kEffectZOrder);
                    ShowEntity(image, true);
                    AddTransientEntity(image->GetId());
                    KeepRoundEndPicture(
                        image->GetId(),
                        [this, discardSeat] {
                            CSeatControl* control = GetSeat(discardSeat);
                            return control ? PokerEffectPos(control->Geometry(), 1) : EnginePoint{};
                        },
                        kKeptInViewNearlyWhole);
                    StartRotateTo(*this, image, 5.0, 1.0, 360.0, 0, 0, 0, nullptr, 0);
                }
            }
        StartWinGlow(at, place);
    }
    // Both commands are posted outside the winner branch, so the hands and the result still come
    // up when no winner seat was found. The delays of 1 and 1000 put the reveal ahead of the
    // result.
    PostDelayed(1, PCMD_SHOW_ALL_HANDS, nullptr, 0, 0);
    PostDelayed(1000, PCMD_SHOW_RESULT, nullptr, 0, 0);
}

// --- reveal of all hands ---

void CPokerCardTable::ShowSeatLeftover(CSeatControl& seat, const std::vector<int32_t>& ids, int count)
{
    // The ids come from the round's record and are sorted for this seat's side, so the cards
    // turned up below need not have shown these faces before.
    const std::vector<PokerCardId> sorted = OrderPokerLeftover(ids, count, seat.m_Side);
    size_t next = 0;
    for (CCardControl* card : seat.GetChildCards()) {
        if (next >= sorted.size())
            break;
        // A card still held apart (one being drawn or replaced) stays as it is.
        if (card->m_State != kCardInHand)
            continue;
        // The cell follows the number of cards placed, not the child's position, so a skipped card
        // leaves no hole. With three ids and children in hand, apart, in hand, the first and third
        // child take cells 0 and 1, and the count below is still 3.
        seat.PlaceCard(*card, kCardLeftover, SeatCell{int32_t(next), 0}, FaceChange::Up(sorted[next]));
        ++next;
    }
    // The row's count, also when fewer hand cards are left to show it.
    seat.m_HandCount = int32_t(sorted.size());
}

void CPokerCardTable::ShowUndealtCards(const CRoundResultView& result)
{
    // At most five cards are revealed; a count of zero or less shows neither cards nor frame.
    const int undealt = std::min(result.UndealtCount(), kPokerRevealedUndealt);
    if (undealt < 1)
        return;
    const int32_t w = GetScreenWidth();
    const int32_t h = GetScreenHeight();
    for (int j = 0; j < undealt; ++j) {
        // An id outside the deck is skipped but j still moves on, so its place in the row stays
        // empty and the other cards do not shift.
        const PokerCardId id = result.UndealtCard(j);
        if (!IsPokerCardId(id))
            continue;
        // When no free card control is left the row ends early, yet the frame for the full count
        // is still shown.
        CCardControl* card = TakeFreeCard();
        if (!card)
            break;
        card->MoveToRoundEnd(card->Holder(), FaceChange::Up(id));
        const EnginePoint at = PokerUndealtCardPos(w, h, j, undealt);
        card->MoveTo(at.x, at.y);
        // The z-order rises with j, so five cards take 10000 to 10004 and overlap in a fixed
        // order.
        card->SetZOrder(kRevealZOrder + j);
        card->Show();
        // The index and the count are copied while the screen size is read at the time of the
        // call, so the row keeps its centring when the screen size changes.
        KeepRoundEndPicture(card->GetEntityId(), [this, j, undealt] {
            return PokerUndealtCardPos(GetScreenWidth(), GetScreenHeight(), j, undealt);
        });
    }
    PictureFrame frame{};
    // The frame is chosen by the number of undealt cards, not by how many were really placed
    // above.
    GetPictureFrameByName(frame, platform::Utf8ToGbk(PokerUndealtFrameName(undealt)), 0);
    if (!frame.pictureId)
        return;
    if (CEntity* behind = CreateImageEntity(kEffectLayer, w / 2 + 16, h / 3 + 96, frame, "", kColourKey)) {
        behind->SetZOrder(kRevealFramesZOrder);
        ShowEntity(behind, true);
        AddTransientEntity(behind->GetId());
        KeepRoundEndPicture(behind->GetId(),
                            [this] { return EnginePoint{GetScreenWidth() / 2 + 16, GetScreenHeight() / 3 + 96}; });
        StartFrameAnimation(behind, 0, -1, 0, 0, 0, nullptr, 0);
    }
}

// --- result box ---

void CPokerCardTable::DrawResultBox(CEntity& box, CGameStateStore& store)
{
    if (!m_App)
        return;
    const CPokerSeatResultView seatResult(store.GetSeatResult());
    // The cards are drawn in the order of the list, which decides what overlaps what. The
    // completing card stands out by half opacity and a different colour key.
    for (const PokerBoxCard& card : PokerWinningHandCards(seatResult))
        DrawFrame(box, card.x, card.y, CPokerCardControl::GetFrameForCard(card.id), 71, 96, card.completing ? 0.5 : 1.0,
                  card.completing ? 0xFFFF : kColourKey);

    // The number widget may be missing, so both uses test it and the cards, pictures and rows are
    // drawn regardless.
    CNumberWidget* number = GetNumber(m_ResultNumber);
    if (number)
        number->DrawNumber(&box, 277, 155, seatResult.WinnerPoints(), CNumberWidget::kNumberDrawCentred);
    // A negative fan count is shown as 0 and also stored as 0, so later readers of the store agree
    // with the box.
    int32_t fans = seatResult.FanCount();
    if (fans < 0) {
        // The store keeps what the box showed.
        fans = 0;
        PutSeatResultFanCount(store, 0);
    }
    // The cap applies to the printed number alone. The full count goes to the flag pictures, since
    // a count cut down to the cap could never bring up the cap's picture.
    const int32_t shown = std::min(fans, int32_t(kPokerFanCap));
    if (number)
        number->DrawNumber(&box, 277, 208, shown, CNumberWidget::kNumberDrawCentred);
    for (const PokerBoxMark& mark : PokerResultFlagPictures(fans, seatResult.ResultFlags())) {
        PictureFrame picture{};
        GetPictureFrameByName(picture, platform::Utf8ToGbk(mark.picture), 0);
        DrawFrame(box, mark.x, mark.y, picture, 80, 80, 1.0, kColourKey);
    }
    // The font is set once for all four rows, while the colour is set before each text because it
    // differs within a row.
    CPlaneEntity::SetFont(box, 14, 400, GBK_TEXT("黑体"));
    const CRoundResultView result = store.RoundResult();
    for (int seat = 0; seat < 4; ++seat) {
        const std::string name = EscapeChatText(m_App->GetPlayerName(seat));
        for (const PokerBoxText& text : PokerSeatRowTexts(seat, name, result.ScoreChange(seat), result.SilverChange(seat))) {
            CPlaneEntity::SetTextColour(box, text.colour);
            CPlaneEntity::DrawText(box, text.x, text.y, text.text);
        }
    }
}
