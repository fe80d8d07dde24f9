// The card table's set-up: cursors, the skin's pictures, the object table and the seat mapping.
#include "game/CardTable.h"

#include "engine/Control.h"
#include "engine/Entity.h"
#include "engine/NumberWidget.h"
#include "engine/SpriteButton.h"
#include "engine/TextButton.h"
#include "game/CardGameApp.h"
#include "engine/ResourceManager.h"
#include "engine/Screen.h"
#include "game/CardControl.h"
#include "game/CardTableCommands.h"
#include "game/SeatControl.h"
#include "game/SeatLayout.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <string>

namespace {

int Mod4(int value) { return ((value % 4) + 4) % 4; }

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

CCardTable::CCardTable() = default;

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
    for (const TablePicture& picture : Pictures())
        m_Objects[size_t(picture.slot)] = LoadPicture(platform::Utf8ToGbk(picture.file), true, "", kColourKey, 1);
    PictureFrame background{};
    GetPictureFrame(background, m_Objects[kFirstPictureSlot], 0);
    SetBackgroundPicture(background);
    LoadPictureFolder(GBK_TEXT("skins\\Common"), false);
    Log(GBK_TEXT("资源载入完毕!"));
}

void CCardTable::InitObjects()
{
    Log(GBK_TEXT("全局初始化开始!"));
    OnBeforeCreateObjects();
    SetFullScreenRedraw(false);
    CreateWidgets();
    CreateSeats();
    CreateCards();
    CreateClocks();
    CreateResultBox();
    m_TurnTimerId = GetResourceManager().AllocId();
    // A right-button release anywhere on the table passes.
    SetGlobalEventMessage(7, CMD_PASS, 0);
    ResetTable();
    LayoutTable();
    Log(GBK_TEXT("全局初始化结束!"));
}

int CCardTable::OnDeviceResize(int32_t width, int32_t height)
{
    CreateDeviceBuffer(width, height);
    if (m_GameSet.deviceHeight >= kMinimumDeviceHeight) {
        SetLogicalSize(m_GameSet.deviceWidth, m_GameSet.deviceHeight, 0);
    } else {
        // A small device keeps a 720-row table with the screen's aspect ratio.
        const int32_t screenHeight = m_ScreenHeight > 0 ? m_ScreenHeight : 1;
        SetLogicalSize(int32_t(int64_t(m_ScreenWidth) * kSmallScreenHeight / screenHeight), kSmallScreenHeight, 1);
    }
    return 0;
}

void CCardTable::OnResized()
{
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

std::vector<int> CCardTable::ActionButtonPlaces(uint32_t flags)
{
    std::vector<int> places;
    if (flags == 0)
        return places;
    int next = 1;
    for (uint32_t flag : kActionOrder)
        places.push_back((flags & flag) ? next++ : 0);
    return places;
}

void CCardTable::SetMusicName() { m_MusicName = "BkSound" + std::to_string(m_MusicIndex) + ".mid"; }

void CCardTable::CreateSeats()
{
    const std::string soundRoot = platform::ProgramDirGbk() + "sound\\";
    for (int seat = 0; seat < 4; ++seat) {
        CSeatControl* control = RegisterControlModule(m_SceneObject, std::make_unique<CSeatControl>());
        if (!control) {
            Log("seat control could not be made");
            continue;
        }
        m_Objects[size_t(kFirstSeatSlot + seat)] = control->GetControlId();
        control->SetNamePlate(seat, SeatToScreenPos(seat), "", 200, 50);
        control->SetSoundRoot(soundRoot);
        control->SetVoiceFolder(soundRoot + "00\\", 0);
    }
}

void CCardTable::CreateCards()
{
    for (int slot = 0; slot < kCardSlots; ++slot) {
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
    ControlRecord* record = m_SceneObject.GetControl(m_Objects[size_t(kFirstSeatSlot + seat)]);
    return record ? dynamic_cast<CSeatControl*>(record->handler) : nullptr;
}

CCardControl* CCardTable::GetCard(int slot)
{
    if (slot < 0 || slot >= kCardSlots)
        return nullptr;
    ControlRecord* record = m_SceneObject.GetControl(m_Objects[size_t(slot)]);
    return record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
}

int CCardTable::CountFreeCards()
{
    int count = 0;
    for (int slot = 0; slot < kCardSlots; ++slot)
        if (CCardControl* card = GetCard(slot); card && card->m_State == kCardFree)
            ++count;
    return count;
}

void CCardTable::LayoutTable()
{
    // The table's own scene, which exists before the engine binds the module to it.
    const int32_t w = m_SceneObject.GetScreen().GetViewport().width;
    const int32_t h = m_SceneObject.GetScreen().GetViewport().height;
    const EnginePoint plates[4] = {{25, h / 2}, {w / 2, 25}, {w - 25, h / 2}, {w / 2, h - 25}};
    for (int seat = 0; seat < 4; ++seat) {
        const int pos = SeatToScreenPos(seat);
        CSeatControl* control = GetSeat(seat);
        if (control && pos >= 0)
            control->SetSeatPlace(seat, pos, plates[pos], 50);
    }
    const int free = CountFreeCards();
    for (int slot = 0; slot < kCardSlots; ++slot) {
        CCardControl* card = GetCard(slot);
        if (!card || card->m_State != kCardFree)
            continue;
        if (CEntity* entity = GetEntity(card->GetEntityId()))
            MoveEntityTo(entity, w / 2 - free - 2 * slot + 178, h / 3 + 126);
    }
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

// --- set-up still to come ---

void CCardTable::CreateWidgets() {}
void CCardTable::CreateClocks() {}
void CCardTable::CreateResultBox() {}
int32_t CCardTable::CreateSpriteButton(std::string_view, int32_t, std::string_view, uint32_t) { return 0; }
void CCardTable::AddSoundFolder(std::string_view) {}
int CCardTable::OverlayColourStep() { return 0; }
void CCardTable::PickRandomMusic() {}
void CCardTable::PlayMusic() {}
