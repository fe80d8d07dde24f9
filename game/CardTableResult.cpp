// The card table's round log, the end-of-round effects, the result box and the hidden effect.
#include "game/CardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/ParticleEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/CardTableCommands.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/RoundResultText.h"
#include "game/SeatControl.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEffectLayer = 4;
constexpr int32_t kEffectZOrder = 10100;
constexpr int32_t kRevealZOrder = 10000;
constexpr int32_t kRevealFramesZOrder = 10010;
constexpr int kMaxRevealedUndealt = 5;
constexpr int kGlowEmitters = 5;
constexpr int32_t kGlowPhaseMs = 20;
constexpr int32_t kGlowSide = 20;
constexpr int32_t kGlowInterval = 10;
constexpr int64_t kGlowParticles = 100;
constexpr int32_t kWinImageStep = 3;
constexpr int32_t kBoxCardWidth = 32;
constexpr int32_t kBoxCardHeight = 126;
constexpr int32_t kBoxMarkSide = 30;
constexpr uint32_t kCompletingCardKey = 0xFFFF;
// The OK button's foot above the box's bottom edge, at the box's full size.
constexpr int32_t kResultOkGap = 40;
// The smallest the result box is shown at on a low table, in hundredths of its size: its
// 14-pixel texts come to 8 or 9 pixels, about the smallest that still reads.
constexpr int32_t kSmallestResultBoxPercent = 60;
constexpr int32_t kResultBoxPercentStep = 2;

// The whole box's canvas averaged down into the record's smaller one, each pixel over the part
// of the whole it stands for; a pixel most of whose part is see-through stays see-through.
void ShrinkCanvasInto(const CPlaneEntity::CanvasCopy& whole, CPlaneRecord& shrunk)
{
    const int32_t width = shrunk.Width();
    const int32_t height = shrunk.Height();
    if (width <= 0 || height <= 0 || whole.width < width || whole.height < height)
        return;
    const uint32_t key = shrunk.KeyPixel();
    const uint32_t seeThrough = shrunk.PixelOf(shrunk.transparentColour);
    const std::span<uint32_t> pixels = shrunk.Pixels();
    for (int32_t y = 0; y < height; ++y) {
        const int32_t top = int32_t(int64_t(y) * whole.height / height);
        const int32_t bottom = std::max(top + 1, int32_t(int64_t(y + 1) * whole.height / height));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t left = int32_t(int64_t(x) * whole.width / width);
            const int32_t right = std::max(left + 1, int32_t(int64_t(x + 1) * whole.width / width));
            uint32_t alpha = 0, high = 0, middle = 0, low = 0, solid = 0, clear = 0;
            for (int32_t row = top; row < bottom; ++row)
                for (int32_t column = left; column < right; ++column) {
                    const uint32_t pixel = whole.pixels[size_t(row) * size_t(whole.width) + size_t(column)];
                    if ((pixel >> 24) == 0 || (pixel & 0xFFFFFFu) == key) {
                        ++clear;
                        continue;
                    }
                    alpha += pixel >> 24;
                    high += (pixel >> 16) & 0xFF;
                    middle += (pixel >> 8) & 0xFF;
                    low += pixel & 0xFF;
                    ++solid;
                }
            uint32_t& out = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (solid == 0 || clear > solid) {
                out = seeThrough;
                continue;
            }
            // The canvas's own byte order, channel by channel.
            uint32_t colour = ((high / solid) << 16) | ((middle / solid) << 8) | (low / solid);
            if (colour == key)
                colour ^= 0x010000;  // a blend that happens to hit the key stays a colour
            out = ((alpha / solid) << 24) | colour;
        }
    }
}

void DrawFrame(CEntity& plane, int32_t x, int32_t y, const PictureFrame& frame, int32_t width, int32_t height,
               double alpha, uint32_t key)
{
    if (frame.pictureId == 0)
        return;
    CPlaneEntity::DrawImage(plane, x, y, frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width,
                            frame.height, width, height, 0.0, alpha, key);
}

}  // namespace

// --- round log ---

void CCardTable::LogRoundStart(int announceBanker)
{
    CGameStateStore* store = GetGameState();
    if (!m_App || !store)
        return;
    const CGameSnapshotView snapshot = store->Snapshot();
    const int32_t round = store->GetRoundNumber();
    const int32_t baseScore = store->GetBaseScore();
    const int32_t baseSilver = store->GetBaseSilver();
    auto name = [this](int seat) { return EscapeChatText(m_App->GetPlayerName(seat)); };

    m_App->AppendChatText(round_result::ScoreLine(round, baseScore, baseSilver));
    const int flipSeat = snapshot.BankerFlipSeat();
    m_App->AppendChatText(round_result::BankerFlipLine(round, name(flipSeat), CardPoints(snapshot.BankerFlipCard())));

    for (int seat = 0; seat < 4; ++seat) {
        CSeatControl* control = GetSeat(seat);
        if (!control)
            continue;
        control->m_TextColour = round_result::kRoundPlateColour;
        control->UpdateNamePlate();
        control->HideReadySign();
        // The seat's own flags: round starts do not refresh the snapshot's copy, which still
        // holds the marks of the round a rejoin rebuilt.
        const uint32_t flags = uint32_t(control->m_SeatFlags);
        if (flags & SeatFlags::kPiao)
            control->ShowPiaoMark();
        if (flags & SeatFlags::kBao)
            control->ShowBaoMark();
    }

    if (announceBanker) {
        const int banker = store->GetBankerSeat();
        m_App->AppendChatText(round_result::BankerLine(round, name(banker)));
        if (CSeatControl* control = GetSeat(banker))
            control->ShowBankerMark();
    }

    ShowBaseValues(baseScore, baseSilver);
}

void CCardTable::ShowBaseValues(int32_t baseScore, int32_t baseSilver)
{
    const struct
    {
        int32_t plane;
        int picture;
        int32_t number;
        int32_t value;
    } bases[] = {
        {m_BaseScorePlane, Layout().baseScorePicture, m_BaseScoreNumber, baseScore},
        {m_BaseSilverPlane, Layout().baseSilverPicture, m_BaseSilverNumber, baseSilver},
    };
    for (const auto& base : bases) {
        if (CNumberWidget* number = GetNumber(base.number))
            number->SetValue(base.value);
        if (CEntity* plane = GetEntityOf(base.plane); plane && CPlaneEntity::Record(*plane)) {
            CPlaneEntity::Clear(*plane);
            PictureFrame caption{};
            GetPictureFrame(caption, m_Objects[size_t(base.picture)], 0);
            DrawFrame(*plane, 0, 0, caption, 80, 25, 1.0, kColourKey);
            // The plane is made hidden at set-up; from the first round on it stands in its corner
            // with its number (which follows it in and out of sight).
            ShowEntity(plane, true);
            plane->MarkForRedraw();
        }
    }
}

// --- round end ---

void CCardTable::HandleRoundEnd(std::span<const uint8_t>)
{
    ClearTableForRoundEnd();
    CGameStateStore* store = GetGameState();
    if (!m_App || !store)
        return;
    const int32_t round = store->GetRoundNumber();
    std::string text;
    if (store->GetResultFlag()) {
        text = round_result::DrawGameLine(round);
        ShowDrawGameEffect();
    } else {
        const CRoundResultView result = store->RoundResult();
        std::vector<std::string> winners;
        for (int seat = 0; seat < 4; ++seat)
            if (result.SeatWon(seat))
                winners.push_back(EscapeChatText(m_App->GetPlayerName(seat)));
        if (ICardGamePanes* panes = m_App->GetCardPanes())
            for (int seat = 0; seat < 4; ++seat)
                panes->SetSeatScore(seat, result.SilverChange(seat));
        const bool selfDrawn = (store->SeatResult().Flags() & SeatResultFlags::kSelfDrawn) != 0;
        text = round_result::WinLine(round, selfDrawn, round_result::JoinNames(winners));
        ShowHuEffect();
    }
    m_App->AppendChatText(text);
}

void CCardTable::ClearTableForRoundEnd()
{
    HideActionButtons();
    m_Phase = PHASE_ROUND_OVER;
    m_roundEnded = true;
    // No notification after the end carries a status word, so the last one's running bit would
    // stand until the next round's start: the relay and look checks and the silence count ask
    // the store whether a round runs.
    if (CGameStateStore* store = GetGameState())
        store->SetStatus(store->GetStatus() & ~StatusWord::kRunning);
    for (int32_t id : {m_SortButton, m_AutoPlayButton})
        if (CSpriteButton* button = GetSpriteButton(id))
            button->Hide();
    if (IEngineHost* host = GetHost())
        host->StopTimer(m_TurnTimerId);
    if (CNumberWidget* clock = GetNumber(TurnClockId())) {
        const CGameStateStore* store = GetGameState();
        clock->SetValue(store ? store->GetTurnSeconds() : 0);
    }
    HideClock();
    // A claim's effect still growing (one the gate held up, or the last claim just before the
    // end) would stand over the draw picture, the reveal and the result box.
    for (int32_t id : m_actionEffectIds)
        if (CEntity* effect = GetEntityOf(id)) {
            CancelEntityApplies(id, kApplyDestroyLevel, kCancelDropMessage);
            ShowEntity(effect, false);
        }
    m_actionEffectIds.clear();
    if (CEntity* pointer = GetEntityOf(m_PointerImage))
        ShowEntity(pointer, false);
    if (m_IsLookerOn)
        if (CTextButton* button = GetTextButton(m_LookCardButton))
            button->Hide();
    m_ReadySeats.fill(0);
}

void CCardTable::ShowDrawGameEffect()
{
    StopTurnClock();
    if (m_App)
        m_App->RefreshPlayerView();
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("荒牌.wav"));
    if (CEntity* image = GetEntityOf(m_DrawGameImage)) {
        image->SetAlpha(0.0);
        ShowEntity(image, true);
        const int32_t group = BeginApplyGroup();
        StartResize(image, 480, 300, 160, 100, -16, -10, 0, 0, 0, nullptr, 0);
        StartFade(image, 0.35, 1.0, 0, 0, 0, nullptr, false, 0);
        NextApplyStep();
        PostDelayed(100, Cmd(CMD_SHOW_ALL_HANDS), nullptr, 0, 0);
        EndApplyGroup();
        TriggerEvent(group);
    } else {
        // The hands are still shown without the picture.
        GameLog("draw-game picture missing");
        PostDelayed(100, Cmd(CMD_SHOW_ALL_HANDS), nullptr, 0, 0);
    }
    if (!m_IsLookerOn)
        if (CSpriteButton* start = GetSpriteButton(m_StartButton))
            start->Show();
}

void CCardTable::ShowHuEffect()
{
    const CGameStateStore* store = GetGameState();
    const int winner = store ? store->GetResultWord() : -1;
    const bool selfDrawn = store && (store->SeatResult().Flags() & SeatResultFlags::kSelfDrawn) != 0;
    if (CSeatControl* seat = GetSeat(winner)) {
        seat->PlayVoice(selfDrawn ? GBK_TEXT("自摸.wav") : GBK_TEXT("胡.wav"));
        const EnginePoint at = seat->GetEffectPos(16);
        const auto place = [this, winner] {
            CSeatControl* control = GetSeat(winner);
            return control ? control->GetEffectPos(16) : EnginePoint{};
        };

        PictureFrame picture{};
        GetPictureFrameByName(picture, selfDrawn ? GBK_TEXT("自摸") : GBK_TEXT("胡效果"), 0);
        if (CEntity* image = picture.pictureId ? CreateImageEntity(kEffectLayer, at.x, at.y, picture, "", kColourKey)
                                               : nullptr) {
            image->SetZOrder(kEffectZOrder);
            image->SetAlpha(1.0);
            ShowEntity(image, true);
            AddTransientEntity(image->GetId());
            KeepRoundEndPicture(image->GetId(), place, kKeptInViewWhole);
            StartResize(image, 1, 1, picture.width, picture.height, kWinImageStep, kWinImageStep, 0, 0, 0, nullptr,
                        0);
        }

        StartWinGlow(at, place);
    } else {
        GameLog("win effect: no winner seat");
    }
    PostDelayed(1, Cmd(CMD_SHOW_ALL_HANDS), nullptr, 0, 0);
    PostDelayed(1000, Cmd(CMD_SHOW_RESULT), nullptr, 0, 0);
}

void CCardTable::ShowAllHands()
{
    // The reveal follows the end effect by a moment, and the start button shows with that same
    // step: once the player has pressed it (or the next round is dealt) the reveal would turn
    // the new round's hands into the last round's.
    if (m_Phase != PHASE_IDLE && m_Phase != PHASE_ROUND_OVER)
        return;
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("翻牌.wav"));
    const CGameStateStore* store = GetGameState();
    if (!store)
        return;
    const CRoundResultView result = store->RoundResult();
    for (int seat = 0; seat < 4; ++seat) {
        if (CanSeeHand(seat))
            continue;
        CSeatControl* control = GetSeat(seat);
        if (!control)
            continue;
        const int count = result.RowCount(seat);
        std::vector<int32_t> ids;
        for (int slot = 0; slot < count; ++slot)
            ids.push_back(result.RowCard(seat, slot));
        ShowSeatLeftover(*control, ids, count);
        control->Relayout(1);
    }
    ShowUndealtCards(result);
}

void CCardTable::ShowSeatLeftover(CSeatControl& seat, const std::vector<int32_t>& ids, int count)
{
    seat.ShowLeftover(ids, count);
}

void CCardTable::ShowUndealtCards(const CRoundResultView& result)
{
    const int undealt = std::min(result.UndealtCount(), kMaxRevealedUndealt);
    if (undealt < 1)
        return;
    const int32_t w = GetScreenWidth();
    const int32_t h = GetScreenHeight();
    for (int j = 0; j < undealt; ++j) {
        const LongCardId id = result.UndealtCard(j);
        if (!IsLongCardId(id))
            continue;
        CCardControl* card = TakeFreeCard();
        if (!card) {
            GameLog("no free card left to show the undealt cards");
            break;
        }
        card->MoveToRoundEnd(card->Holder(), FaceChange::Up(id));
        const auto place = [this, j, undealt] {
            return EnginePoint{GetScreenWidth() / 2 + 32 * j - 16 * undealt + 25, GetScreenHeight() / 3 + 126};
        };
        const EnginePoint at = place();
        card->MoveTo(at.x, at.y);
        card->SetZOrder(kRevealZOrder + j);
        card->Show();
        KeepRoundEndPicture(card->GetEntityId(), place);
    }

    static const char* const frames[kMaxRevealedUndealt] = {"32 126", "64 126", "96 126", "148 126", "180 126"};
    PictureFrame frame{};
    GetPictureFrameByName(frame, frames[undealt - 1], 0);
    if (!frame.pictureId)
        return;
    if (CEntity* behind = CreateImageEntity(kEffectLayer, w / 2 + 8, h / 3 + 126, frame, "", kColourKey)) {
        behind->SetZOrder(kRevealFramesZOrder);
        ShowEntity(behind, true);
        AddTransientEntity(behind->GetId());
        KeepRoundEndPicture(behind->GetId(),
                            [this] { return EnginePoint{GetScreenWidth() / 2 + 8, GetScreenHeight() / 3 + 126}; });
        StartFrameAnimation(behind, 0, -1, 0, 0, 0, nullptr, 0);
    }
}

void CCardTable::KeepRoundEndPicture(int32_t entityId, std::function<EnginePoint()> place, int32_t keptInViewDownTo)
{
    if (entityId && place)
        m_roundEndPictures.push_back({entityId, std::move(place), keptInViewDownTo});
}

void CCardTable::PlaceRoundEndPictures()
{
    for (const RoundEndPicture& picture : m_roundEndPictures)
        if (CEntity* entity = GetEntityOf(picture.entityId)) {
            const EnginePoint at = picture.place();
            MoveEntityTo(entity, at.x, at.y);
        }
}

void CCardTable::StartWinGlow(EnginePoint at, std::function<EnginePoint()> place)
{
    PictureFrame glow{};
    GetPictureFrame(glow, m_Objects[size_t(Layout().glowPicture)], 0);
    glow.width = kGlowSide;
    glow.height = kGlowSide;
    for (int k = 0; glow.pictureId && k < kGlowEmitters; ++k) {
        CEntity* emitter = CreateParticleEntity(kEffectLayer, at.x, at.y, glow, NewRandomParticle, StepParticle, "");
        if (!emitter)
            continue;
        CParticleEntity::SetEmission(*emitter, kGlowParticles, kGlowInterval,
                                     std::make_unique<CRandomParticleParams>());
        emitter->SetZOrder(kEffectZOrder);
        ShowEntity(emitter, true);
        AddTransientEntity(emitter->GetId());
        KeepRoundEndPicture(emitter->GetId(), place);
        // Each emitter starts a little after the one before, so the glow swells.
        uint32_t waitKey = 0;
        if (k > 0) {
            waitKey = uint32_t(NextEventId());
            PostDelayed(uint32_t(kGlowPhaseMs * k), 0, nullptr, 0, waitKey);
        }
        StartParticles(emitter, waitKey, 0, nullptr, 0);
    }
}

// --- result box ---

void CCardTable::ShowRoundResult()
{
    StopTurnClock();
    if (m_App)
        m_App->RefreshPlayerView();
    SetCachedCursor(GBK_TEXT("标准"));
    m_SceneObject.GetSoundPlayer().PlayEffect(GBK_TEXT("结果框.wav"));
    CEntity* box = GetEntityOf(m_ResultBox);
    CGameStateStore* store = GetGameState();
    if (!box || !CPlaneEntity::Record(*box) || !store || !m_App) {
        GameLog("result box cannot be shown");
        return;
    }

    PictureFrame boxPicture{};
    GetPictureFrame(boxPicture, m_Objects[size_t(Layout().resultBoxPicture)], 0);
    // A box shown shrunk last time is drawn at its whole size again.
    if (m_resultBoxShrunk) {
        CPlaneEntity::ResizeCanvas(*box, m_resultBoxWhole.width, m_resultBoxWhole.height);
        box->SetSize(m_resultBoxWhole.width, m_resultBoxWhole.height);
        m_resultBoxShrunk = false;
    }
    DrawResultBoxBackground(*box, boxPicture);

    DrawResultBox(*box, *store);
    if (!CPlaneEntity::CopyCanvas(*box, m_resultBoxWhole))
        m_resultBoxWhole = {};
    FitResultBox(*box);
    box->SetAlpha(0.0);
    const int32_t group = BeginApplyGroup();
    StartShowHide(box, true, 0, 0, 0, nullptr, false);
    StartFade(box, 0.03, 1.0, 0, 0, 0, nullptr, false, 0);
    EndApplyGroup();
    TriggerEvent(group);
    if (!m_IsLookerOn)
        if (CSpriteButton* start = GetSpriteButton(m_StartButton))
            start->Show();
}

CCardTable::ResultBoxFit CCardTable::ResultBoxPlace(int32_t wholeWidth, int32_t wholeHeight)
{
    const int32_t w = GetScreenWidth();
    const int32_t h = GetScreenHeight();
    const int32_t margin = Layout().resultBoxTopMargin;
    // The hands (revealed, in melds, my own), the base values and the start button are what the
    // player reads beside the box; the discards in the table's middle lie under it.
    std::vector<EngineRect> needed;
    const auto add = [&](const CEntity* entity, bool shownOrNot) {
        if (!entity || (!shownOrNot && !entity->IsVisible()))
            return;
        const EntityTransform& at = entity->Transform();
        // A side seat's cards lie turned across.
        const double turned = std::fmod(std::abs(at.angle), 180.0);
        const bool across = turned > 45.0 && turned < 135.0;
        const int32_t width = across ? at.height : at.width;
        const int32_t height = across ? at.width : at.height;
        needed.push_back({at.screenX - (width + 1) / 2, at.screenY - (height + 1) / 2, at.screenX + width / 2,
                          at.screenY + height / 2});
    };
    for (int slot = 0; slot < Layout().cardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_OwnerSeat >= 0 &&
                                                (card->m_State == kCardInHand || card->m_State == kCardDrawn ||
                                                 card->m_State == kCardInMeld || card->m_State == kCardLeftover))
            add(GetEntity(card->GetEntityId()), false);
    add(GetEntityOf(m_BaseScorePlane), false);
    add(GetEntityOf(m_BaseSilverPlane), false);
    add(GetControlEntity(m_StartButton), true);  // it shows with the box
    const size_t cardsAndValues = needed.size();
    // The win's and the cannon's pictures (the seats that won and that gave the winning card),
    // those the box keeps in view down to the smaller sizes first; the cannon has made its turn
    // by the time the box shows.
    size_t nearlyWhole = cardsAndValues;
    for (const int32_t downTo : {kKeptInViewNearlyWhole, kKeptInViewWhole}) {
        for (const RoundEndPicture& picture : m_roundEndPictures)
            if (picture.keptInViewDownTo == downTo)
                add(GetEntityOf(picture.entityId), false);
        if (downTo == kKeptInViewNearlyWhole)
            nearlyWhole = needed.size();
    }
    const auto covers = [&](EnginePoint centre, int32_t boxWidth, int32_t boxHeight, size_t count) {
        const int32_t left = centre.x - boxWidth / 2;
        const int32_t top = centre.y - boxHeight / 2;
        return std::any_of(needed.begin(), needed.begin() + std::ptrdiff_t(count), [&](const EngineRect& r) {
            return std::min(r.right, left + boxWidth) > std::max(r.left, left) &&
                   std::min(r.bottom, top + boxHeight) > std::max(r.top, top);
        });
    };
    // The box stands at its place under the top seat unless it would cover a hand there (the
    // top seat's hand revealed at the round's end, a table lower than the one the places were
    // drawn for): then it gives way down the table to the first place where it covers nothing.
    // A table too low for any such place shows the box shrunk, evenly, as little as lets it
    // stand clear, down to a size whose texts still read; below that it keeps its place and
    // size (the player can drag it).
    // The pictures count as well while the box keeps the size each is kept in view down to.
    const struct
    {
        size_t count;
        int32_t smallestPercent;
    } passes[] = {{needed.size(), kKeptInViewWhole},
                  {nearlyWhole, kKeptInViewNearlyWhole},
                  {cardsAndValues, kSmallestResultBoxPercent}};
    for (const auto& pass : passes)
        for (int32_t percent = 100; percent >= pass.smallestPercent; percent -= kResultBoxPercentStep) {
            const int32_t boxWidth = int32_t(int64_t(wholeWidth) * percent / 100);
            const int32_t boxHeight = int32_t(int64_t(wholeHeight) * percent / 100);
            for (int32_t y = boxHeight / 2 + margin; y + (boxHeight + 1) / 2 <= h; y += 2)
                if (!covers({w / 2, y}, boxWidth, boxHeight, pass.count))
                    return {{w / 2, y}, boxWidth, boxHeight};
        }
    return {{w / 2, wholeHeight / 2 + margin}, wholeWidth, wholeHeight};
}

void CCardTable::FitResultBox(CEntity& box)
{
    CPlaneRecord* record = CPlaneEntity::Record(box);
    const CPlaneEntity::CanvasCopy& whole = m_resultBoxWhole;
    const bool drawn = record && whole.width > 0 && whole.height > 0 &&
                       whole.pixels.size() == size_t(whole.width) * size_t(whole.height);
    const int32_t wholeWidth = drawn ? whole.width : box.GetWidth();
    const int32_t wholeHeight = drawn ? whole.height : box.GetHeight();
    const ResultBoxFit fit = ResultBoxPlace(wholeWidth, wholeHeight);
    CTextButton* ok = GetTextButton(m_ResultOkButton);
    CEntity* okPlane = ok ? ok->GetEntity() : nullptr;
    if (okPlane && m_resultOkWholeSize.x == 0 && !m_resultBoxShrunk)
        m_resultOkWholeSize = {okPlane->GetWidth(), okPlane->GetHeight()};
    if (drawn && (record->Width() != fit.width || record->Height() != fit.height)) {
        CPlaneEntity::ResizeCanvas(box, fit.width, fit.height);
        box.SetSize(fit.width, fit.height);
        // The button shrinks with the box, in the same measure (the box's size change would
        // take the same pixels off both).
        if (okPlane && m_resultOkWholeSize.x > 0)
            okPlane->SetSize(int32_t(int64_t(m_resultOkWholeSize.x) * fit.width / whole.width),
                             int32_t(int64_t(m_resultOkWholeSize.y) * fit.height / whole.height));
        m_resultBoxShrunk = fit.width != whole.width || fit.height != whole.height;
        if (m_resultBoxShrunk)
            ShrinkCanvasInto(whole, *record);
        else
            CPlaneEntity::PutBackCanvas(box, whole);
    }
    box.Refresh();
    box.MarkForRedraw();
    MoveEntityTo(&box, fit.at.x, fit.at.y);
    // The OK button keeps its place at the box's foot, nearer to it as the box shrinks.
    if (okPlane) {
        const int32_t gap = wholeHeight > 0 ? int32_t(int64_t(kResultOkGap) * fit.height / wholeHeight) : 0;
        ok->MoveTo(box.GetX(), box.GetBottom() - gap - okPlane->GetHeight() / 2);
    }
}

void CCardTable::DrawResultBoxBackground(CEntity& box, const PictureFrame& picture)
{
    const CPlaneRecord* record = CPlaneEntity::Record(box);
    if (!record)
        return;
    // Everything the clear and the drawing read: the canvas's size and colours, the frame, and
    // the picture's own fields and bytes (a picture can be keyed again in place).
    const PictureInfo* source =
        picture.pictureId ? CResourceManager::Instance().GetPicture(picture.pictureId) : nullptr;
    const auto word = [](auto value) {
        uint64_t result = 0;
        static_assert(sizeof value <= sizeof result);
        std::memcpy(&result, &value, sizeof value);
        return result;
    };
    std::vector<uint64_t> inputs{word(record->Width()),     word(record->Height()),
                                 word(record->backgroundColour), word(record->transparentColour),
                                 word(box.OwnsDrawable()),  word(picture.pictureId),
                                 word(picture.sourceLeft),  word(picture.sourceTop),
                                 word(picture.width),       word(picture.height),
                                 word(picture.pixels),      word(source)};
    const uint8_t* palette = nullptr;
    if (source) {
        inputs.insert(inputs.end(), {word(source->id), word(source->width), word(source->height),
                                     word(source->size), word(source->key), word(source->frameCount),
                                     word(source->flags), word(source->paletteCount), word(source->pixels.get())});
        palette = source->IsPalettised() ? source->Palette() : nullptr;
        inputs.push_back(word(palette != nullptr));
    }
    ResultBoxBackground& kept = m_ResultBoxBackground;
    const auto sameBytes = [](const std::vector<uint8_t>& kept, const uint8_t* bytes, size_t count) {
        return kept.size() == count && (count == 0 || std::memcmp(kept.data(), bytes, count) == 0);
    };
    const uint8_t* sourcePixels = source ? source->pixels.get() : nullptr;
    const size_t sourceBytes = sourcePixels ? source->size : 0;
    const bool same = kept.valid && kept.inputs == inputs && sameBytes(kept.picturePixels, sourcePixels, sourceBytes) &&
                      sameBytes(kept.palette, palette, palette ? kPaletteBytes : 0) &&
                      (!source || kept.shownRows == source->shownRows);
    if (same && CPlaneEntity::PutBackCanvas(box, kept.canvas))
        return;

    CPlaneEntity::Clear(box);
    DrawFrame(box, 0, 0, picture, picture.width, picture.height, 1.0, kColourKey);

    kept.valid = CPlaneEntity::CopyCanvas(box, kept.canvas);
    if (!kept.valid)
        return;
    kept.inputs = std::move(inputs);
    kept.picturePixels.assign(sourcePixels, sourcePixels + sourceBytes);
    kept.palette.assign(palette, palette ? palette + kPaletteBytes : palette);
    if (source)
        kept.shownRows = source->shownRows;
    else
        kept.shownRows.clear();
}

void CCardTable::DrawResultBox(CEntity& box, CGameStateStore& store)
{
    if (!m_App)
        return;
    const CSeatResultView seatResult = store.SeatResult();
    for (const round_result::BoxCard& card : round_result::WinningHandCards(seatResult))
        DrawFrame(box, card.x, card.y, CCardControl::GetFrameForCard(card.id), kBoxCardWidth, kBoxCardHeight,
                  card.completing ? 0.5 : 1.0, card.completing ? kCompletingCardKey : kColourKey);

    CPlaneEntity::SetFont(box, 14, 400, GBK_TEXT("黑体"));
    std::vector<round_result::BoxText> texts = round_result::FanItemTexts(seatResult);
    int winner = seatResult.WinnerSeat();
    if (winner < 0)
        winner = store.GetResultWord();
    texts.push_back(round_result::FanTotalText(seatResult, winner));
    std::vector<round_result::BoxMark> marks;
    const CRoundResultView result = store.RoundResult();
    for (int seat = 0; seat < 4; ++seat) {
        // The name is drawn as written: no tag of the text markup can hide in it.
        const std::string name = EscapeChatText(m_App->GetPlayerName(seat));
        for (round_result::BoxText& text :
             round_result::SeatRowTexts(seat, name, result.ScoreChange(seat), result.SilverChange(seat)))
            texts.push_back(std::move(text));
        for (round_result::BoxMark& mark : round_result::SeatRowMarks(seat, seatResult.EndSeatFlags(seat)))
            marks.push_back(std::move(mark));
    }
    for (const round_result::BoxText& text : texts) {
        CPlaneEntity::SetTextColour(box, text.colour);
        CPlaneEntity::DrawText(box, text.x, text.y, text.text);
    }
    for (const round_result::BoxMark& mark : marks) {
        PictureFrame picture{};
        GetPictureFrameByName(picture, mark.picture, 0);
        DrawFrame(box, mark.x, mark.y, picture, kBoxMarkSide, kBoxMarkSide, 1.0, kColourKey);
    }
}

// --- hidden effect ---

void CCardTable::PlayHiddenEffect()
{
    m_SceneObject.GetSoundPlayer().PlayEffect("glimtar.mp3");
    PictureFrame picture{};
    GetPictureFrame(picture, m_Objects[size_t(Layout().hiddenEffectPicture)], 0);
    if (!picture.pictureId)
        return;
    const int32_t x = GetScreenWidth() / 2;
    const int32_t y = GetScreenHeight() / 2;
    CEntity* image = CreateImageEntity(kEffectLayer, x, y, picture, "", kColourKey);
    if (!image)
        return;
    CEntity* plane = CreatePlane(kEffectLayer, x, y, picture.width, picture.height, kColourKey);
    image->SetAlpha(0.0);
    ShowEntity(image, true);
    const int32_t group = BeginApplyGroup();
    StartFade(image, 0.01, 1.3, 0, 0, 0, nullptr, false, 0);
    NextApplyStep();
    StartFade(image, -0.01, 0.0, 0, 0, 0, nullptr, true, 0);
    // The plane goes after the picture, so a repeated command leaves nothing behind.
    if (plane) {
        NextApplyStep();
        DestroyEntityLater(plane, 0, 0, 0, nullptr);
    }
    EndApplyGroup();
    TriggerEvent(group);
}
