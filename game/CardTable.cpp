// The card table's set-up: cursors, the skin's pictures, the object table, every button,
// prompt, banner, number widget, seat and card of the scene, where each is placed for the
// logical screen, the seat mapping and the background music.
#include "game/CardTable.h"

#include "engine/controls/Control.h"
#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/CardTableCommands.h"
#include "game/GameSettings.h"
#include "game/SeatControl.h"
#include "game/SeatLayout.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "script/ScriptValue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <tuple>

namespace {

int Mod4(int value) { return ((value % 4) + 4) % 4; }

// Every object of the table lives on the top layer.
constexpr int32_t kTableLayer = 4;
constexpr int32_t kParkedPos = -100;
// Sound resources of a button press and of the pointer coming over a button.
constexpr int32_t kPressSound = 29010;
constexpr int32_t kHoverSound = 29011;
constexpr int32_t kSpriteButtonZ = 11000;
constexpr int32_t kTopZ = 100000;
constexpr uint32_t kSpriteButtonDrawFlags = 4;
// What a marker, a number widget or the result box's button follows of the entity it hangs on.
constexpr uint32_t kAttachFollowFlags = 0x1C06F;
constexpr uint32_t kResultButtonFollowFlags = 0x1806F;
// Event slots of a control.
constexpr uint32_t kSlotHoverStart = 12;
constexpr uint32_t kSlotHoverEnd = 13;
constexpr uint32_t kSlotLeftDrag = 10;
constexpr uint32_t kSlotKeyDown = 22;
constexpr uint32_t kSlotRightButtonUp = 7;
// System messages that show and hide a button's tip.
constexpr int32_t kShowTipMessage = 91;
constexpr int32_t kHideTipMessage = 92;
constexpr uint32_t kBannerPeriodMs = 100;
constexpr size_t kBannerColoursWaitingMax = 4096;
constexpr int32_t kBannerWidth = 280;
constexpr int32_t kBannerHeight = 56;
constexpr int32_t kBaseNumberPlaneWidth = 80;
constexpr int32_t kBaseNumberPlaneHeight = 25;
constexpr uint32_t kUnitGlyphCode = 16;
constexpr int32_t kLogoWidth = 440;
constexpr int32_t kLogoHeight = 277;
constexpr int32_t kGlowZ = 9990;
constexpr int32_t kHoverDelayMs = 300;
// The pile counter's value until the first round sets it.
constexpr int32_t kPileCounterStart = 29;
constexpr int32_t kParkedFar = -100000;
constexpr int32_t kResultBoxParked = -1000;

// Picture slots of the object table.
constexpr int kPictureDigits1 = 97;
constexpr int kPictureDigits2 = 98;
constexpr int kPictureDigits3 = 99;
constexpr int kPictureDigits4 = 100;
constexpr int kPictureReadySign = 107;
constexpr int kPictureResultBox = 118;
constexpr int kPictureResultOk = 119;
constexpr int kPictureDrawGame = 120;
constexpr int kPictureBankerMark = 125;

// The Apply that recolours the auto-play banner carries the table, which owns the scene the
// Apply runs in and so always outlives it.
int BannerColourApply(CEntity*, ApplyParams& params, CScene&, uint32_t)
{
    CCardTable* const* table = MessageDataAs<CCardTable*>(params.data);
    return table && *table ? (*table)->OverlayColourStep() : 1;
}

bool BannerColourUnseen(const CEntity& banner, const ApplyParams& params, const CScene&)
{
    CCardTable* const* table = MessageDataAs<CCardTable*>(params.data);
    return table && *table && (*table)->IsOverlayColourStepUnseen(banner);
}

void BannerColoursBeforeDraw(CEntity& banner, ApplyParams& params, CScene&)
{
    if (CCardTable* const* table = MessageDataAs<CCardTable*>(params.data); table && *table)
        (*table)->LayWaitingBannerColoursBeforeDraw(banner);
}

// The rectangle holding both; either may be empty.
EngineRect Joined(const EngineRect& a, const EngineRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return EngineRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom)};
}

}  // namespace

const std::vector<CCardTable::TablePicture>& CCardTable::Pictures()
{
    // The load order matters: the background comes first and the particle picture last.
    static const std::vector<TablePicture> pictures = {
        {"桌面.pps", 95},
        {"开始.pps", 96},
        {"Velk数字1.pps", 97},
        {"Velk数字2.pps", 98},
        {"Velk数字3.pps", 99},
        {"Velk数字4.pps", 100},
        {"Velk数字5.pps", 101},
        {"Velk数字6.pps", 102},
        {"Velk数字7.pps", 103},
        {"两.pps", 123},
        {"分.pps", 124},
        {"托管.pps", 104},
        {"托管中.pps", 128},
        {"请等待其他玩家操作.pps", 106},
        {"准备.pps", 107},
        {"请求看牌.pps", 108},
        {"碰效果.pps", 109},
        {"吃效果.pps", 110},
        {"杠效果.pps", 111},
        {"偷效果.pps", 112},
        {"报效果.pps", 113},
        {"漂效果.pps", 114},
        {"不漂效果.pps", 115},
        {"胡.pps", 116},
        {"炮.pps", 117},
        {"基础分.pps", 126},
        {"基础银.pps", 127},
        {"结算框.pps", 118},
        {"结果框确定.pps", 119},
        {"减号2.pps", 121},
        {"加号2.pps", 122},
        {"黄牌.pps", 120},
        {"庄.pps", 125},
        {"glimtar.pps", 129},
        {"partical.png", 130},
    };
    return pictures;
}

int32_t CCardTable::TablePictureId(std::string_view file) const
{
    for (const TablePicture& picture : TablePictures())
        if (file == picture.file && picture.slot >= 0 && picture.slot < Layout().objectSlots)
            return m_Objects[size_t(picture.slot)];
    return 0;
}

CCardTable::CCardTable() : CCardTable(LongCardLayout()) {}

CCardTable::CCardTable(const CardTableLayout& layout) : m_Layout(&layout) {}

CCardTable::~CCardTable() = default;

void CCardTable::OnHostInit()
{
    if (m_SmallScreen)
        SetLogicalSize(kSmallScreenWidth, kSmallScreenHeight, 1);
}

void CCardTable::LoadAnimations()
{
    SetResourceDir(GBK_TEXT("skins\\Common"));
    if (CScreen* screen = GetScreen())
        screen->SetBackgroundColour(kBackgroundColour, 1);
    static const char* const cursors[][2] = {
        {"标准.ani", "标准"}, {"抓牌.ani", "移牌"}, {"出牌.ani", "出牌"},
        {"翻信.ani", "翻信"}, {"看牌.ani", "看废牌"}, {"点击.ani", "点击"},
    };
    for (const auto& cursor : cursors)
        LoadCursorFile(platform::Utf8ToGbk(cursor[0]), platform::Utf8ToGbk(cursor[1]), 1);
    SetCachedCursor(GBK_TEXT("标准"));
}

void CCardTable::LoadResources()
{
    Log(GBK_TEXT("启动资源载入!"));
    SetResourceDir(GBK_TEXT("skins\\Common"));
    LoadPalette("pal.quad", 1);
    for (const TablePicture& picture : TablePictures())
        if (picture.slot >= 0 && picture.slot < Layout().objectSlots)
            m_Objects[size_t(picture.slot)] =
                LoadPicture(platform::Utf8ToGbk(picture.file), true, "", kColourKey, 1);
    PictureFrame background{};
    GetPictureFrame(background, m_Objects[size_t(Layout().firstPictureSlot)], 0);
    SetBackgroundPicture(background);
    LoadPictureFolder(GBK_TEXT("skins\\Common"), false);
    Log(GBK_TEXT("资源载入完毕!"));
}

void CCardTable::InitObjects()
{
    Log(GBK_TEXT("全局初始化开始!"));
    if (m_App) {
        m_MyChair = m_App->GetMyChair();
        m_IsLookerOn = m_App->IsLookerOn() ? 1 : 0;
    }
    if (m_MyChair < 0 || m_MyChair > 3) {
        // Every lookup of my seat then finds none; the table still runs.
        char line[96];
        std::snprintf(line, sizeof line, "my chair %d is not a seat of this table", m_MyChair);
        Log(line);
    }
    OnBeforeCreateObjects();
    SetFullScreenRedraw(false);
    CreateWidgets();
    CreateSeats();
    CreateCards();
    CreateClocks();
    CreateResultBox();
    m_TurnTimerId = GetResourceManager().AllocId();
    // A right-button release anywhere on the table passes.
    SetGlobalEventMessage(kSlotRightButtonUp, Cmd(CMD_PASS), 0);
    ResetTable();
    m_SceneObject.GetSoundPlayer().EnableBass();
    AddSoundFolder("Common");
    if (m_App)
        m_App->ApplySoundSetting();
    LayoutTable();
    Log(GBK_TEXT("全局初始化结束!"));
}

int CCardTable::OnDeviceResize(int32_t width, int32_t height)
{
    CreateDeviceBuffer(width, height);
    const int32_t deviceWidth = m_GameSet.deviceWidth;
    const int32_t deviceHeight = m_GameSet.deviceHeight;
    if (deviceHeight < kMinimumDeviceHeight || deviceWidth <= 0) {
        // A small device keeps a 720-row table with the screen's aspect ratio.
        const int32_t screenHeight = m_ScreenHeight > 0 ? m_ScreenHeight : 1;
        SetLogicalSize(int32_t(int64_t(m_ScreenWidth) * kSmallScreenHeight / screenHeight), kSmallScreenHeight, 1);
    } else if (deviceWidth >= kIdealTableWidth && deviceHeight >= kIdealTableHeight) {
        SetLogicalSize(deviceWidth, deviceHeight, 0);
    } else if (int64_t(kIdealTableWidth) * deviceHeight >= int64_t(kIdealTableHeight) * deviceWidth) {
        // A pane narrower or lower than the table's places need: the table keeps them and is
        // shown shrunk, evenly in both directions.
        SetLogicalSize(kIdealTableWidth, int32_t(int64_t(deviceHeight) * kIdealTableWidth / deviceWidth), 1);
    } else {
        SetLogicalSize(int32_t(int64_t(deviceWidth) * kIdealTableHeight / deviceHeight), kIdealTableHeight, 1);
    }
    return 0;
}

void CCardTable::OnResized()
{
    ViewportInfo viewport;
    GetViewport(viewport);
    ScrollViewTo(viewport.centreX, viewport.centreY);
    LayoutTable();
    InvalidateScreen();
}

int CCardTable::ScreenPosToSeat(int screenPos) const
{
    switch (screenPos) {
    case 0: return SeatPlus1(m_MyChair);
    case 1: return SeatPlus2(m_MyChair);
    case 2: return SeatPlus3(m_MyChair);
    case 3: return m_MyChair;
    default: return -1;
    }
}

int CCardTable::SeatToScreenPos(int seat) const
{
    if (seat == m_MyChair)
        return 3;
    if (seat == SeatPlus1(m_MyChair))
        return 0;
    if (seat == SeatPlus3(m_MyChair))
        return 2;
    if (seat == SeatPlus2(m_MyChair))
        return 1;
    return -1;
}

int CCardTable::SeatPlus3InGame(int seat) const
{
    if (m_PlayerCount == 3 && seat == 2)
        return 0;
    return Mod4(seat + 3);
}

int CCardTable::SeatPlus1InGame(int seat) const
{
    if (m_PlayerCount == 3 && seat == 0)
        return 2;
    return Mod4(seat + 1);
}

int CCardTable::SeatPlus2(int seat) const { return Mod4(seat + 2); }
int CCardTable::SeatPlus3(int seat) const { return Mod4(seat + 3); }
int CCardTable::SeatPlus1(int seat) const { return Mod4(seat + 1); }

void CCardTable::SetMusicName() { m_MusicName = "BkSound" + std::to_string(m_MusicIndex) + ".mid"; }

void CCardTable::CreateSeats()
{
    const std::string soundRoot = platform::ProgramDirGbk() + "sound\\";
    for (int seat = 0; seat < 4; ++seat) {
        const int screenPos = SeatToScreenPos(seat);
        CSeatControl* control = RegisterControlModule(m_SceneObject, std::make_unique<CSeatControl>());
        if (!control) {
            Log("seat control could not be made");
            continue;
        }
        m_Objects[size_t(kFirstSeatSlot + seat)] = control->GetControlId();
        const PlayerInfo* player = m_App ? m_App->GetSeated(seat) : nullptr;
        control->SetNamePlate(seat, screenPos, player ? player->Name() : std::string(), 200, 50);
        // The plate shows before its markers hang on it, so they stay hidden until each is shown.
        ShowEntity(GetEntityOf(control->GetEntityId()), true);

        // The markers hang on the plate; all but the ready sign turn with it.
        PictureFrame frames[6]{};
        GetPictureFrame(frames[0], m_Objects[kPictureReadySign], 0);
        GetPictureFrame(frames[1], m_Objects[kPictureBankerMark], 0);
        GetPictureFrameByName(frames[2], GBK_TEXT("茶杯"), 0);
        GetPictureFrameByName(frames[3], GBK_TEXT("断线"), 0);
        GetPictureFrameByName(frames[4], GBK_TEXT("报标记"), 0);
        GetPictureFrameByName(frames[5], GBK_TEXT("漂标记"), 0);
        HangSeatMarks(*control, frames);
        GiveSeatVoice(*control, player, soundRoot);
    }
    m_SceneObject.GetSoundPlayer().SetSoundDir(soundRoot + "common\\");
}

void CCardTable::HangSeatMarks(CSeatControl& control, std::span<const PictureFrame> frames)
{
    const int32_t plateId = control.GetEntityId();
    std::array<int32_t, 6> marks{};
    for (size_t i = 0; i < frames.size() && i < marks.size(); ++i) {
            CEntity* mark = CreateImageEntity(kTableLayer, kParkedPos, kParkedPos, frames[i], "", kColourKey);
            CEntity* plate = GetEntityOf(plateId);
            if (!mark || !plate) {
                Log("seat marker could not be made");
                continue;
            }
            if (i > 0)
            mark->SetAngle(double(int(control.m_PlateAngle)));
            AttachChildEntity(plate, mark, kAttachFollowFlags);
            mark->Refresh();
            marks[i] = mark->GetId();
        }
    control.SetMarkEntities(marks[0], marks[1], marks[2], marks[3], marks[4], marks[5]);
}

void CCardTable::StartBannerColours(int32_t bannerId)
{
    m_AutoPlayBanner = bannerId;
    m_BannerColour = 0;
    m_BannerColoursWaiting.clear();
    ++m_BannerColoursLaid;
    ApplyParams params;
    InitApplyParams(params, kBannerPeriodMs, 0, {}, 0);
    params.data = MakeMessageData<CCardTable*>(this);
    m_AutoPlayBannerApply = AddApply(m_AutoPlayBanner, params, BannerColourApply, 0, 0, 0, kApplyDefaultLevel);
    m_SceneObject.SetApplyUnseenTest(m_AutoPlayBannerApply, BannerColourUnseen);
    m_SceneObject.SetApplyBeforeDraw(m_AutoPlayBannerApply, BannerColoursBeforeDraw);
}

void CCardTable::GiveSeatVoice(CSeatControl& control, const PlayerInfo* player, const std::string& soundRoot)
{
    control.SetSoundRoot(soundRoot);
        const int32_t voiceFlag = player ? player->VoiceFlag() : 0;
    control.SetVoiceFolder(soundRoot + (voiceFlag != 0 ? "01\\" : "00\\"), voiceFlag);
}

void CCardTable::CreateCards()
{
    for (int slot = 0; slot < Layout().cardSlots; ++slot) {
        CCardControl* card = RegisterControlModule(m_SceneObject, std::make_unique<CCardControl>());
        if (!card) {
            Log("card control could not be made");
            continue;
        }
        card->m_Index = slot;
        m_Objects[size_t(slot)] = card->GetControlId();
    }
}

CSeatControl* CCardTable::GetSeat(int seat)
{
    if (seat < 0 || seat > 3)
        return nullptr;
    ControlRecord* record = m_SceneObject.GetControl(m_Objects[size_t(Layout().firstSeatSlot + seat)]);
    return record ? dynamic_cast<CSeatControl*>(record->handler) : nullptr;
}

CCardControl* CCardTable::GetCard(int slot)
{
    if (slot < 0 || slot >= Layout().cardSlots)
        return nullptr;
    ControlRecord* record = m_SceneObject.GetControl(m_Objects[size_t(slot)]);
    return record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
}

int CCardTable::CountFreeCards()
{
    int count = 0;
    for (int slot = 0; slot < Layout().cardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_State == kCardFree)
            ++count;
    return count;
}

void CCardTable::LayoutTable()
{
    // The table's own scene, which exists before the engine binds the module to it.
    const int32_t w = m_SceneObject.GetScreen().GetViewport().width;
    const int32_t h = m_SceneObject.GetScreen().GetViewport().height;
    const CardTableLayout& layout = Layout();
    const int32_t tableRow = h / 3 + layout.tableRowOffset;

    // Seats by screen position: left, top, right, me.
    const EnginePoint plates[4] = {{25, h / 2}, {w / 2, 25}, {w - 25, h / 2}, {w / 2, h - 25}};
    const int32_t plateZ[4] = {200, 1000, 200, 1000};
    for (int seat = 0; seat < 4; ++seat) {
        const int pos = SeatToScreenPos(seat);
        CSeatControl* control = GetSeat(seat);
        if (!control || pos < 0)
            continue;
        control->SetSeatPlace(seat, pos, plates[pos], 50);
        control->SetZOrder(plateZ[pos]);
    }

    if (CTextButton* lookCard = GetTextButton(m_LookCardButton))
        if (CEntity* entity = lookCard->GetEntity())
            lookCard->MoveTo(entity->GetWidth() / 2, h - entity->GetHeight() / 2);
    const struct
    {
        int32_t id;
        EnginePoint at;
    } spriteButtons[] = {
        {m_SortButton, {w - 105, h - 32}},
        {m_AutoPlayButton, {w - 175, h - 32}},
        {m_ScreenshotButton, {w - 35, h - 32}},
        {m_PiaoButton, {w / 2 + 50, h - 160}},
        {m_NoPiaoButton, {w / 2 - 50, h - 160}},
    };
    for (const auto& button : spriteButtons)
        if (CSpriteButton* sprite = GetSpriteButton(button.id))
            sprite->MoveTo(button.at.x, button.at.y);

    // The prompts and the start button stand above my seat's clock.
    if (CSeatControl* mine = GetSeat(m_MyChair)) {
        const EnginePoint clock = mine->GetClockPos();
        for (int prompt = 0; prompt < layout.promptCount; ++prompt)
            if (CEntity* entity = GetEntityOf(m_Objects[size_t(layout.firstPromptSlot + prompt)]))
                MoveEntityTo(entity, clock.x, clock.y - 40);
        if (CSpriteButton* start = GetSpriteButton(m_StartButton))
            start->MoveTo(clock.x, clock.y - 40);
    }
    // What was placed from a seat before the screen took its size (a window gets its size from
    // the desktop some time after it is shown, and a rebuilt round offers its buttons at once)
    // follows the seats to their new places: the offered buttons and the turn clock.
    PlaceShownActionButtons();
    if (const CGameStateStore* store = GetGameState())
        if (CSeatControl* current = GetSeat(store->GetCurrentSeat()))
            if (CNumberWidget* clock = GetNumber(TurnClockId()); clock && IsShown(TurnClockId())) {
                const EnginePoint at = current->GetClockPos();
                clock->MoveTo(at.x, at.y);
            }

    // The free cards close up to the right as the pile shrinks.
    const int taken = layout.cardSlots - CountFreeCards();
    for (int slot = 0; slot < layout.cardSlots; ++slot) {
        CCardControl* card = GetCard(slot);
        if (!card || card->m_State != kCardFree)
            continue;
        if (CEntity* entity = GetEntity(card->GetEntityId()))
            MoveEntityTo(entity, w / 2 + layout.pileLeft + taken - 2 * slot, tableRow);
    }

    const struct
    {
        int32_t id;
        EnginePoint at;
    } entities[] = {
        {m_AutoPlayBanner, {w / 2, h / 2}},
        {m_DrawGameImage, {w / 2, tableRow}},
        {m_LogoPlane, {w / 2, tableRow}},
        {m_BaseScorePlane, {50, 20}},
        {m_BaseSilverPlane, {50, 50}},
    };
    for (const auto& item : entities)
        if (CEntity* entity = GetEntityOf(item.id))
            MoveEntityTo(entity, item.at.x, item.at.y);
    if (CNumberWidget* counter = GetNumber(m_PileCounter))
        counter->MoveTo(w / 2 + 60, tableRow);
    if (CEntity* box = GetEntityOf(m_ResultBox))
        FitResultBox(*box);
    PlaceRoundEndPictures();
}

// --- lookups ---

CEntity* CCardTable::GetControlEntity(int32_t controlId)
{
    ControlRecord* record = controlId ? m_SceneObject.GetControl(controlId) : nullptr;
    return record ? record->GetEntity() : nullptr;
}

CSpriteButton* CCardTable::GetSpriteButton(int32_t controlId)
{
    ControlRecord* record = controlId ? m_SceneObject.GetControl(controlId) : nullptr;
    return record ? dynamic_cast<CSpriteButton*>(record->handler) : nullptr;
}

CTextButton* CCardTable::GetTextButton(int32_t controlId)
{
    ControlRecord* record = controlId ? m_SceneObject.GetControl(controlId) : nullptr;
    return record ? dynamic_cast<CTextButton*>(record->handler) : nullptr;
}

CNumberWidget* CCardTable::GetNumber(int32_t controlId)
{
    ControlRecord* record = controlId ? m_SceneObject.GetControl(controlId) : nullptr;
    return record ? dynamic_cast<CNumberWidget*>(record->handler) : nullptr;
}

bool CCardTable::IsShown(int32_t controlId)
{
    CEntity* entity = GetControlEntity(controlId);
    return entity && entity->IsVisible();
}

CGameStateStore* CCardTable::GetGameState() const { return m_App ? m_App->GetGameState() : nullptr; }

GameSettings* CCardTable::GetSettings() const { return m_App ? &m_App->GetGameSettings() : nullptr; }

void CCardTable::SetSoundMuted(bool muted) { m_SceneObject.GetSoundPlayer().SetMute(muted ? 1 : 0); }


// --- widgets, clocks and the result box ---

namespace {

// Puts the entity above everything its layer holds so far.
void PlaceOnTop(CEntity& entity)
{
    CScreen* screen = entity.GetScreen();
    const CRenderLayer* layer = screen ? screen->GetLayer(entity.GetLayer()) : nullptr;
    if (!layer)
        return;
    entity.SetZOrder(int32_t(uint32_t(layer->MaxZOrder(true)) + 10u));
    entity.Refresh();
}

// A picture into a plane's canvas at its top-left corner, at the picture's own size.
void DrawFrame(CEntity& plane, const PictureFrame& frame)
{
    CPlaneEntity::DrawImage(plane, 0, 0, frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width, frame.height,
                            frame.width, frame.height, 0.0, 1.0, CCardTable::kColourKey);
}

}  // namespace

int32_t CCardTable::CreateSpriteButton(std::string_view pictureName, int32_t messageId, std::string_view tip,
                                       uint32_t drawFlags)
{
    CSpriteButton* button = RegisterControlModule(m_SceneObject, std::make_unique<CSpriteButton>());
    if (!button || !button->Setup(pictureName, messageId, {}, 0)) {
        Log("sprite button could not be made");
        if (button)
            button->Close();
        return 0;
    }
    button->SetSounds(CScriptValue(kPressSound), CScriptValue(kHoverSound), CScriptValue(int32_t(0)));
    button->SetDrawFlags(drawFlags);
    if (!tip.empty()) {
        button->SetTipText(CScriptValue(tip));
        if (ControlRecord* record = button->GetControlRecord()) {
            record->SetEventSlot(kSlotHoverStart, kShowTipMessage, 0, MakeTextData(std::string(tip)));
            record->SetEventSlot(kSlotHoverEnd, kHideTipMessage, 0, {});
        }
    }
    button->SetZOrder(kSpriteButtonZ);
    return button->GetControlId();
}

void CCardTable::CreateWidgets()
{
    const int32_t w = GetScreenWidth();
    const int32_t h = GetScreenHeight();
    const CardTableLayout::Widgets& widgets = Layout().widgets;

    // 1. Hover delay; a key pressed anywhere reaches the table.
    SetHoverDelay(kHoverDelayMs);
    if (ControlRecord* input = m_SceneObject.GetControl(m_SceneObject.GetInputManagerControl()))
        input->SetEventSlot(kSlotKeyDown, Cmd(CMD_KEY_DOWN), 0, {});

    // 2. The looker-on's request to see my cards.
    PictureFrame lookCard{};
    GetPictureFrame(lookCard, TablePictureId("请求看牌.pps"), 0);
    if (CTextButton* button =
            CreateTextButton(Cmd(CMD_ASK_LOOK_CARD), kParkedPos, kParkedPos, lookCard.width, lookCard.height, false)) {
        button->SetFacePicture(lookCard, 0.0, 1.0, true);
        button->SetSounds(kPressSound, kHoverSound, 0);
        m_LookCardButton = button->GetControlId();
    }

    // 3. The auto-play banner, recoloured every 100 ms.
    if (CEntity* banner = CreateNamedPlane(kTableLayer, kParkedPos, kParkedPos, kBannerWidth, kBannerHeight,
                                           kColourKey, "")) {
        PictureFrame frame{};
        GetPictureFrame(frame, TablePictureId("托管中.pps"), 0);
        DrawFrame(*banner, frame);
        PlaceOnTop(*banner);
        StartBannerColours(banner->GetId());
    }

    // 4. and 5. Base score and base silver: a plane each with its number widget on it.
    if (CEntity* plane = CreateNamedPlane(kTableLayer, kParkedPos, kParkedPos, kBaseNumberPlaneWidth,
                                          kBaseNumberPlaneHeight, kColourKey, ""))
        m_BaseScorePlane = plane->GetId();
    if (CEntity* plane = CreateNamedPlane(kTableLayer, kParkedPos, kParkedPos, kBaseNumberPlaneWidth,
                                          kBaseNumberPlaneHeight, kColourKey, ""))
        m_BaseSilverPlane = plane->GetId();
    PictureFrame baseDigits{};
    GetPictureFrameByName(baseDigits, GBK_TEXT("基础分基础银数字"), 0);
    const struct
    {
        int32_t plane;
        const char* unit;
        int32_t* number;
    } baseNumbers[] = {
        {m_BaseScorePlane, "分.pps", &m_BaseScoreNumber},
        {m_BaseSilverPlane, "两.pps", &m_BaseSilverNumber},
    };
    for (const auto& base : baseNumbers) {
        CNumberWidget* number = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>());
        if (!number)
            continue;
        NumberWidgetParams params;
        params.strip = &baseDigits;
        params.count = 10;
        params.spacing = -5;
        params.flags = kNumberHideLeadingZeros | kNumberRunRight | kNumberUnit;
        number->Build(params);
        PictureFrame unit{};
        GetPictureFrame(unit, TablePictureId(base.unit), 0);
        number->AddGlyph(kUnitGlyphCode, unit);
        number->SetUnitGlyph(kUnitGlyphCode);
        number->SetAffixSizes(-1, -1, 30, 25);
        number->SetAffixGaps(0, 5);
        *base.number = number->GetControlId();
        CEntity* plane = GetEntityOf(base.plane);
        CEntity* anchor = number->GetEntity();
        if (plane && anchor) {
            number->MoveTo(plane->GetX(), plane->GetY());
            AttachChildEntity(plane, anchor, kAttachFollowFlags);
        }
    }

    // 6. The prompts at the screen's centre, in the order of their slots: the first by its
    // loaded picture, the others by name.
    static const char* const promptPictures[] = {
        nullptr,               // PROMPT_WAIT_OTHERS: "请等待其他玩家操作.pps"
        "请等待庄家出牌",      // PROMPT_WAIT_BANKER
        "请选择要偷的牌",      // PROMPT_CHOOSE_STEAL
        "请出牌",              // PROMPT_PLAY
        "请等待其他玩家偷牌",  // a deck's steal-phase wait
    };
    static_assert(std::size(promptPictures) == std::tuple_size_v<decltype(CardTableLayout::promptOffsets)>);
    // Made slot by slot, not prompt by prompt: all stand on one spot, and where two are shown
    // the later slot's stands above (the poker steal wait lies below the play prompt).
    for (int offset = 0; offset < Layout().promptCount; ++offset)
        for (int prompt = 0; prompt < int(std::size(promptPictures)); ++prompt) {
            if (Layout().promptOffsets[size_t(prompt)] != offset)
                continue;
            PictureFrame frame{};
            if (promptPictures[prompt])
                GetPictureFrameByName(frame, platform::Utf8ToGbk(promptPictures[prompt]), 0);
            else
                GetPictureFrame(frame, TablePictureId("请等待其他玩家操作.pps"), 0);
            if (CEntity* image = CreateImageEntity(kTableLayer, w / 2, h / 2, frame, "", kColourKey)) {
                PlaceOnTop(*image);
                m_Objects[size_t(Layout().firstPromptSlot + offset)] = image->GetId();
            }
        }

    // 7. The logo, shown until the first round.
    if (CEntity* logo = CreateNamedPlane(kTableLayer, kParkedPos, kParkedPos, kLogoWidth, kLogoHeight, kColourKey, "")) {
        PictureFrame frame{};
        GetPictureFrameByName(frame, "TessitLOGO", 0);
        DrawFrame(*logo, frame);
        m_LogoPlane = logo->GetId();
        ShowEntity(logo, true);
    }

    // 8. Screenshot, sort and auto-play.
    m_ScreenshotButton = CreateSpriteButton(GBK_TEXT("截图"), Cmd(CMD_SCREENSHOT), "", kSpriteButtonDrawFlags);
    if (CSpriteButton* button = GetSpriteButton(m_ScreenshotButton))
        button->Show();
    m_SortButton = CreateSpriteButton(GBK_TEXT("排序"), Cmd(CMD_SORT), "", kSpriteButtonDrawFlags);
    m_AutoPlayButton = CreateSpriteButton(GBK_TEXT("托管"), Cmd(CMD_AUTO_PLAY), "", kSpriteButtonDrawFlags);

    // 9. The glow under the table card.
    PictureFrame glow{};
    GetPictureFrameByName(glow, GBK_TEXT("大光晕"), 0);
    if (CEntity* image = CreateImageEntity(kTableLayer, kParkedFar, kParkedFar, glow, "", kColourKey)) {
        image->SetZOrder(kGlowZ);
        image->Hide();
        image->Refresh();
        m_GlowImage = image->GetId();
    }

    // 10. The action buttons.
    m_StealButton = CreateSpriteButton(GBK_TEXT("偷"), Cmd(CMD_CONFIRM_STEAL), "", kSpriteButtonDrawFlags);
    m_PassButton = CreateSpriteButton(GBK_TEXT("过"), Cmd(CMD_PASS), "", kSpriteButtonDrawFlags);
    m_ChiButton = CreateSpriteButton(GBK_TEXT("吃"), Cmd(CMD_CHI), "", kSpriteButtonDrawFlags);
    m_PengButton = CreateSpriteButton(GBK_TEXT("碰"), Cmd(CMD_PENG), "", kSpriteButtonDrawFlags);
    m_GangButton = CreateSpriteButton(GBK_TEXT("杠"), Cmd(CMD_GANG), "", kSpriteButtonDrawFlags);
    if (widgets.gangExposedButton)
        m_GangExposedButton =
            CreateSpriteButton(GBK_TEXT("杠"), Cmd(CMD_GANG_EXPOSED), "", kSpriteButtonDrawFlags);
    m_HuButton = CreateSpriteButton(GBK_TEXT("胡"), Cmd(CMD_HU), "", kSpriteButtonDrawFlags);

    // 11. The counter beside the pile.
    if (widgets.pileCounter)
        if (CNumberWidget* counter = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>())) {
            PictureFrame strip{};
            GetPictureFrame(strip, TablePictureId("Velk数字3.pps"), 0);
            NumberWidgetParams params;
            params.strip = &strip;
            params.count = 2;
            counter->Build(params);
            counter->SetZOrder(kTopZ);
            counter->SetValue(kPileCounterStart);
            counter->Hide();
            m_PileCounter = counter->GetControlId();
        }

    // 12. Piao, no piao and bao.
    if (Layout().piaoAndBao) {
        m_PiaoButton = CreateSpriteButton(GBK_TEXT("漂"), Cmd(CMD_PIAO), "", kSpriteButtonDrawFlags);
        m_NoPiaoButton = CreateSpriteButton(GBK_TEXT("不漂"), Cmd(CMD_NO_PIAO), "", kSpriteButtonDrawFlags);
        m_BaoButton = CreateSpriteButton(GBK_TEXT("报"), Cmd(CMD_BAO), "", kSpriteButtonDrawFlags);
    }

    // 13. The grab sprite and the ever-turning pointer; 14. the start button, above everything
    // (one program makes it before the pointer).
    const auto createStart = [this] {
        m_StartButton = CreateSpriteButton(GBK_TEXT("开始"), Cmd(CMD_START), "", kSpriteButtonDrawFlags);
        if (CSpriteButton* button = GetSpriteButton(m_StartButton))
            button->SetZOrder(kTopZ);
    };
    if (widgets.grabSprite) {
        PictureFrame grab{};
        GetPictureFrameByName(grab, GBK_TEXT("抓牌"), 0);
        if (CEntity* image = CreateImageEntity(kTableLayer, kParkedPos, kParkedPos, grab, "", kColourKey)) {
            PlaceOnTop(*image);
            m_GrabSprite = image->GetId();
        }
    }
    if (widgets.startBeforePointer)
        createStart();
    PictureFrame pointer{};
    GetPictureFrameByName(pointer, GBK_TEXT("指针"), 0);
    if (CEntity* image = CreateImageEntity(kTableLayer, kParkedPos, kParkedPos, pointer, "", kColourKey)) {
        PlaceOnTop(*image);
        m_PointerImage = image->GetId();
        StartFrameAnimation(image, 0, -1, 0, 0, 0, {}, 0);
    }
    if (!widgets.startBeforePointer)
        createStart();
}

void CCardTable::CreateClocks()
{
    // The turn clock: 0-9 seconds in one strip, 10 and more in another.
    if (CNumberWidget* clock = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>())) {
        PictureFrame strip{};
        GetPictureFrame(strip, m_Objects[kPictureDigits3], 0);
        NumberWidgetParams params;
        params.strip = &strip;
        params.count = 2;
        clock->Build(params);
        clock->MoveTo(GetScreenWidth() / 2, GetScreenHeight() - 120);
        clock->SetValue(30);
        clock->SetZOrder(kTopZ);
        PictureFrame late{};
        GetPictureFrame(late, m_Objects[kPictureDigits2], 0);
        clock->AddStyle(10, late);
        m_Objects[size_t(Layout().turnClockSlot)] = clock->GetControlId();
    }
    // A three-digit widget whose strip changes every three; nothing shows it.
    if (CNumberWidget* number = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>())) {
        PictureFrame strip{};
        GetPictureFrame(strip, m_Objects[kPictureDigits4], 0);
        NumberWidgetParams params;
        params.strip = &strip;
        params.count = 3;
        params.width = 16;
        params.height = 21;
        params.flags = kNumberHideLeadingZeros;
        number->Build(params);
        const int styleSlots[] = {101, 102, 103, kPictureDigits1};
        for (int i = 0; i < 4; ++i) {
            PictureFrame frame{};
            GetPictureFrame(frame, m_Objects[size_t(styleSlots[i])], 0);
            number->AddStyle(3 * (i + 1), frame);
        }
        m_Objects[kSecondClockSlot] = number->GetControlId();
    }
}

void CCardTable::CreateResultBox()
{
    PictureFrame boxFrame{};
    GetPictureFrame(boxFrame, m_Objects[kPictureResultBox], 0);
    if (CEntity* box = CreateNamedPlane(kTableLayer, kResultBoxParked, kResultBoxParked, boxFrame.width,
                                        boxFrame.height, kColourKey, "")) {
        PlaceOnTop(*box);
        m_ResultBox = box->GetId();
        // The box can be dragged about.
        if (ControlRecord* record = CreateControlForEntity(m_ResultBox, kControlBindDefault))
            record->SetEventSlot(kSlotLeftDrag, CMD_RESULT_BOX_DRAG, 0, {});
    }
    if (CEntity* box = GetEntityOf(m_ResultBox)) {
        PictureFrame okFrame{};
        GetPictureFrame(okFrame, m_Objects[kPictureResultOk], 0);
        const int32_t boxZ = box->GetZOrder();
        const int32_t x = box->GetX();
        const int32_t y = box->GetBottom() - 40 - okFrame.height / 2;
        if (CTextButton* ok = CreateTextButton(CMD_HIDE_RESULT, x, y, okFrame.width, okFrame.height, false)) {
            ok->SetFacePicture(okFrame, 0.0, 1.0, true);
            ok->SetColourKey(kColourKey);
            ok->SetSounds(kPressSound, kHoverSound, 0);
            ok->SetZOrder(boxZ + 1);
            m_ResultOkButton = ok->GetControlId();
            box = GetEntityOf(m_ResultBox);
            if (CEntity* plane = ok->GetEntity(); plane && box)
                AttachChildEntity(box, plane, kResultButtonFollowFlags);
        }
    }
    PictureFrame drawGame{};
    GetPictureFrame(drawGame, m_Objects[kPictureDrawGame], 0);
    if (CEntity* image = CreateImageEntity(kTableLayer, kParkedPos, kParkedPos, drawGame, "", kColourKey)) {
        PlaceOnTop(*image);
        m_DrawGameImage = image->GetId();
    }
}

void CCardTable::AddSoundFolder(std::string_view name)
{
    m_SceneObject.GetSoundPlayer().SetSoundDir(platform::ProgramDirGbk() + "sound\\" + std::string(name) + "\\");
}

int CCardTable::OverlayColourStep()
{
    const auto randomByte = [this] { return uint32_t(((Random() % 256) + 256) % 256); };
    const uint32_t red = randomByte();
    const uint32_t green = randomByte();
    const uint32_t blue = randomByte();
    const uint32_t colour = (red << 16) | (green << 8) | blue;
    // Never the colour key, which would punch holes into the banner, and never white.
    if (colour == kColourKey || colour == 0xFFFFFF)
        return 0;
    if (CEntity* banner = GetEntityOf(m_AutoPlayBanner)) {
        if (!banner->IsVisible() || IsBannerColourAreaCovered(*banner)) {
            // Hidden, or covered wherever it would recolour, a recolour shows nowhere: the colour
            // is drawn as always (the random sequence and the banner's look when it shows again
            // stay what they were), and the canvas is recoloured once, when it can show.
            KeepBannerColourWaiting(colour);
            // Hidden for hours, the list is laid on now and then rather than growing.
            if (m_BannerColoursWaiting.size() >= kBannerColoursWaitingMax)
                LayWaitingBannerColours(*banner);
            return 0;
        }
        LayWaitingBannerColours(*banner);
        // A colour that took no pixel (the one it already had) leaves the banner as it looked:
        // nothing to draw or show again. Otherwise only the letters' area is drawn again.
        EngineRect letters;
        const bool recoloured = CPlaneEntity::ReplaceColour(*banner, m_BannerColour, colour, &letters);
        m_BannerColour = colour;
        if (recoloured)
            banner->MarkPartForRedraw(letters);
    }
    return 0;
}

void CCardTable::KeepBannerColourWaiting(uint32_t colour)
{
    if (std::find(m_BannerColoursWaiting.begin(), m_BannerColoursWaiting.end(), m_BannerColour) ==
        m_BannerColoursWaiting.end())
        m_BannerColoursWaiting.push_back(m_BannerColour);
    m_BannerColour = colour;
}

bool CCardTable::IsOverlayColourStepUnseen(const CEntity& banner) const
{
    // Hidden or covered, the step only draws its colour and keeps it waiting.
    return !banner.IsVisible() || IsBannerColourAreaCovered(banner);
}

EngineRect CCardTable::BannerColourArea(const CEntity& banner) const
{
    const CPlaneRecord* record = CPlaneEntity::Record(banner);
    if (!record)
        return EngineRect{};
    const uint64_t stamp = record->WriteStamp();
    const size_t waiting = m_BannerColoursWaiting.size();
    if (stamp == m_BannerColourAreaStamp && m_BannerColoursLaid == m_BannerColourAreaLaid &&
        waiting == m_BannerColourAreaWaiting && m_BannerColour == m_BannerColourAreaOf)
        return m_BannerColourArea;
    if (waiting == 0) {
        m_BannerColourArea = CPlaneEntity::ColourArea(banner, m_BannerColour);
    } else {
        if (m_BannerCanvasColoursStamp != stamp) {
            m_BannerCanvasColours.clear();
            const std::span<const uint32_t> pixels = record->Pixels();
            const int32_t width = record->Width();
            for (int32_t row = 0; width > 0 && size_t(row + 1) * size_t(width) <= pixels.size(); ++row) {
                const uint32_t* const line = pixels.data() + size_t(row) * size_t(width);
                for (int32_t column = 0; column < width;) {
                    int32_t end = column + 1;
                    while (end < width && line[end] == line[column])
                        ++end;
                    EngineRect& area = m_BannerCanvasColours[line[column]];
                    area = Joined(area, EngineRect{column, row, end, row + 1});
                    column = end;
                }
            }
            m_BannerCanvasColoursStamp = stamp;
        }
        const auto areaOf = [&](uint32_t colour) {
            const auto found = m_BannerCanvasColours.find(record->PixelOf(colour));
            return found == m_BannerCanvasColours.end() ? EngineRect{} : found->second;
        };
        // Colours are only added while they wait: the area of the ones before stands.
        size_t from = 0;
        EngineRect area;
        if (stamp == m_BannerColourAreaStamp && m_BannerColoursLaid == m_BannerColourAreaLaid &&
            waiting >= m_BannerColourAreaWaiting) {
            from = m_BannerColourAreaWaiting;
            area = m_BannerColourArea;
        }
        for (size_t at = from; at < waiting; ++at)
            area = Joined(area, areaOf(m_BannerColoursWaiting[at]));
        m_BannerColourArea = Joined(area, areaOf(m_BannerColour));
    }
    m_BannerColourAreaStamp = stamp;
    m_BannerColourAreaLaid = m_BannerColoursLaid;
    m_BannerColourAreaWaiting = waiting;
    m_BannerColourAreaOf = m_BannerColour;
    return m_BannerColourArea;
}

bool CCardTable::IsBannerColourAreaCovered(const CEntity& banner) const
{
    const EngineRect area = BannerColourArea(banner);
    if (area.IsEmpty())
        return true;
    // What covers the banner changes only with a frame drawn (a change leaves the screen dirty,
    // and the host draws it before it rests again): asked again between frames, the answer stands.
    if (m_BannerCoverKnownAt != GetDrawnFrameCount() || m_BannerCoverKnownFor != area) {
        m_BannerCovered = banner.IsPartCovered(area);
        m_BannerCoverKnownAt = GetDrawnFrameCount();
        m_BannerCoverKnownFor = area;
    }
    return m_BannerCovered;
}

void CCardTable::LayWaitingBannerColours(CEntity& banner)
{
    if (m_BannerColoursWaiting.empty())
        return;
    if (ReplaceWaitingBannerColours(banner)) {
        banner.Refresh();
        banner.MarkForRedraw();
    }
}

void CCardTable::LayWaitingBannerColoursBeforeDraw(CEntity& banner)
{
    // Whatever changed since the last frame is about to be drawn: what was known of the cover
    // goes, and what is found now holds for the frame once drawn.
    m_BannerCoverKnownAt = -1;
    if (m_BannerColoursWaiting.empty() || !banner.IsVisible())
        return;
    // While pictures still cover every pixel the colours recolour, this frame shows none of them.
    const EngineRect area = BannerColourArea(banner);
    if (area.IsEmpty())
        return;
    m_BannerCovered = banner.IsPartCovered(area);
    m_BannerCoverKnownAt = GetDrawnFrameCount() + 1;
    m_BannerCoverKnownFor = area;
    if (m_BannerCovered)
        return;
    // Every pixel they recolour lies in that area.
    if (ReplaceWaitingBannerColours(banner))
        banner.MarkPartForRedraw(area);
}

bool CCardTable::ReplaceWaitingBannerColours(CEntity& banner)
{
    const bool recoloured = CPlaneEntity::ReplaceColours(banner, m_BannerColoursWaiting, m_BannerColour);
    m_BannerColoursWaiting.clear();
    ++m_BannerColoursLaid;
    return recoloured;
}

void CCardTable::PickRandomMusic()
{
    if (!m_Random)
        std::srand(platform::TickCount());
    GameSettings* settings = GetSettings();
    if (!settings || settings->MusicCount == 0)
        return;
    m_MusicIndex = int(int64_t(Random()) % int64_t(settings->MusicCount));
    SetMusicName();
    PlayMusic();
}

void CCardTable::PlayMusic()
{
    CSoundPlayer& player = m_SceneObject.GetSoundPlayer();
    player.CloseMusic();
    player.OpenMusic(m_MusicName);
    player.PlayMusic();
    if (GameSettings* settings = GetSettings())
        settings->Music = 1;
}
