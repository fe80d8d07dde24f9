// The poker table's set-up: its pictures and object table, buttons, prompts, widgets, seats,
// cards, clocks, the result box, the layout and the lookups over its own slots.
#include "game/poker/PokerCardTable.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/sound/SoundPlayer.h"
#include "game/CardGameApp.h"
#include "game/CardTableCommands.h"
#include "game/GameLog.h"
#include "game/GameStateStore.h"
#include "game/poker/PokerCardControl.h"
#include "game/poker/PokerRecords.h"
#include "game/poker/PokerSeatControl.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <string>

namespace {

// Fits the shared card table to the poker deck. A static layout of slots, pictures, buttons and
// command ids goes to the base constructor, and the Create methods then make the poker seats,
// cards, clocks and result box. Each control is registered with the scene, and its id is kept in
// m_Objects or a member of its own rather than as a pointer. The picture ids must already be in
// m_Objects when seats, clocks and the result box are made, because their frames are read through
// those slots.
constexpr int32_t kWidgetLayer = 4;
constexpr int32_t kOffScreen = -100;
// Follow flags of the result box's button on the box.
constexpr uint32_t kResultOkFollowFlags = 0x1806F;
constexpr int32_t kButtonPressSound = 29010;
constexpr int32_t kButtonHoverSound = 29011;
// The draw-game picture lies over the undealt cards the round's end turns up (10000 + j) and the
// frames behind them (10010), as the long-card table's does, and under the win effects.
constexpr int32_t kDrawGameZOrder = 10020;

// Despite the name, this takes the picture id stored in a slot, not the slot number, so callers
// pass m_Objects[slot]. It fetches frame 0.
PictureFrame FrameOfSlot(int32_t pictureId)
{
    PictureFrame frame{};
    CEngineModule::GetPictureFrame(frame, pictureId, 0);
    return frame;
}

// Picture names are looked up in GBK, so the UTF-8 literal is converted first; passing it
// unconverted would not match a Chinese name.
PictureFrame FrameByName(const char* utf8Name)
{
    PictureFrame frame{};
    CEngineModule::GetPictureFrameByName(frame, platform::Utf8ToGbk(utf8Name), 0);
    return frame;
}

}  // namespace

// Each file is paired with the object slot that holds its picture. Other code here refers to those
// numbers directly, such as 71 to 73 for the clock digits and 82 to 85 for the action effects, so
// a slot changed here must change there too. The list is not in slot order: 93 and 94 come before
// 77.
const std::vector<CCardTable::TablePicture>& CPokerCardTable::PokerPictures()
{
    // The long-card order without the bao and piao effects; the slots are this table's own.
    static const std::vector<TablePicture> pictures = {
        {"桌面.pps", 68},        {"开始.pps", 69},       {"Velk数字1.pps", 70},  {"Velk数字2.pps", 71},
        {"Velk数字3.pps", 72},   {"Velk数字4.pps", 73},  {"Velk数字5.pps", 74},  {"Velk数字6.pps", 75},
        {"Velk数字7.pps", 76},   {"两.pps", 93},         {"分.pps", 94},         {"托管.pps", 77},
        {"托管中.pps", 98},      {"请等待其他玩家操作.pps", 79},                 {"准备.pps", 80},
        {"请求看牌.pps", 81},    {"碰效果.pps", 82},     {"吃效果.pps", 83},     {"杠效果.pps", 84},
        {"偷效果.pps", 85},      {"胡.pps", 86},         {"炮.pps", 87},         {"基础分.pps", 96},
        {"基础银.pps", 97},      {"结算框.pps", 88},     {"结果框确定.pps", 89}, {"减号2.pps", 91},
        {"加号2.pps", 92},       {"黄牌.pps", 90},       {"庄.pps", 95},         {"glimtar.pps", 99},
        {"partical.png", 100},
    };
    return pictures;
}

namespace {

// Pairs an action bit with the slot of its effect picture. The bits are those of kPokerButtons, so
// 2 is both the peng button and picture 82. Pass (4) and hu (0x10) have no entry here.
constexpr CardTableLayout::ActionEffect kPokerEffects[] = {
    {1, 83},    // 吃效果
    {2, 82},    // 碰效果
    {0x80, 84}, // 杠效果
    {8, 85},    // 偷效果
};

// Each action has a single bit of its own, so one mask can offer several buttons: pass, steal and
// chi together are 0x4 + 0x8 + 0x1 = 0xD.
constexpr CardTableLayout::ActionButton kPokerButtons[] = {
    {0x4, BUTTON_PASS}, {0x8, BUTTON_STEAL}, {0x1, BUTTON_CHI}, {0x2, BUTTON_PENG}, {0x80, BUTTON_GANG}, {0x10, BUTTON_HU},
};

// The long-card commands this program has, with its own ids.
constexpr CardTableLayout::CommandId kPokerCommands[] = {
    {CMD_START, PCMD_START},
    {CMD_ASK_LOOK_CARD, PCMD_ASK_LOOK_CARD},
    {CMD_PASS, PCMD_PASS},
    {CMD_CHI, PCMD_CHI},
    {CMD_PENG, PCMD_PENG},
    {CMD_GANG, PCMD_GANG},
    {CMD_CONFIRM_STEAL, PCMD_CONFIRM_STEAL},
    {CMD_HU, PCMD_HU},
    {CMD_SORT, PCMD_SORT},
    {CMD_RANDOM_MUSIC, PCMD_RANDOM_MUSIC},
    {CMD_AUTO_PLAY, PCMD_AUTO_PLAY},
    {CMD_KEY_DOWN, PCMD_KEY_DOWN},
    {CMD_SCREENSHOT, PCMD_SCREENSHOT},
    {CMD_DEAL_STEP, PCMD_DEAL_STEP_FIRST},
    {CMD_DEAL_STEP_LAST, PCMD_DEAL_STEP_LAST},
    {CMD_UPDATE_CURSOR, PCMD_UPDATE_CURSOR},
    {CMD_RESULT_BOX_DRAG, PCMD_RESULT_BOX_DRAG},
    {CMD_KING_EXPOSED, PCMD_KING_EXPOSED},
    {CMD_MUSIC, PCMD_MUSIC},
    {CMD_DEAL_DONE, PCMD_DEAL_DONE},
    {CMD_AFTER_DRAW, PCMD_AFTER_DRAW},
    {CMD_CARD_CLICKED, PCMD_CARD_CLICKED},
    {CMD_AUTO_PLAY_CARD, PCMD_AUTO_PLAY_CARD},
    {CMD_DEFAULT_ACTION, PCMD_DEFAULT_ACTION},
    {CMD_CLAIM_TIMEOUT, PCMD_CLAIM_TIMEOUT},
    {CMD_CHI_PARTNER, PCMD_CHI_PARTNER},
    {CMD_GANG_ALT, PCMD_GANG_ALT},
    {CMD_STEAL_OPTION_ON, PCMD_STEAL_OPTION_ON},
    {CMD_STEAL_OPTION_OFF, PCMD_STEAL_OPTION_OFF},
    {CMD_SHOW_RESULT, PCMD_SHOW_RESULT},
    {CMD_START_DELAYED, PCMD_START_DELAYED},
    {CMD_PRESENCE_CHECK, PCMD_PRESENCE_CHECK},
    {CMD_ONLINE_LIST, PCMD_ONLINE_LIST},
    {CMD_BRING_TO_FRONT, PCMD_BRING_TO_FRONT},
    {CMD_SHOW_ALL_HANDS, PCMD_SHOW_ALL_HANDS},
    {CMD_HIDE_RESULT, PCMD_HIDE_RESULT},
};

} // namespace

// Built on the first call and kept at one address from then on. The constructor calls it before
// the base class exists, so it must not depend on the state of a table.
const CardTableLayout& CPokerCardTable::PokerLayout()
{
    // Designated initialisers must follow the order in which CardTableLayout declares its fields.
    // In promptOffsets the position is the prompt's meaning and the value its distance from the
    // first prompt slot: the third prompt sits at offset 3, because offset 2 belongs to the steal
    // phase, listed last.
    static const CardTableLayout layout{
        .objectSlots = kPokerObjectSlots,
        .cardSlots = kPokerCardSlots,
        .firstSeatSlot = kPokerFirstSeatSlot,
        .turnClockSlot = kPokerTurnClockSlot,
        .secondClockSlot = kPokerSecondClockSlot,
        .firstPromptSlot = kPokerFirstPromptSlot,
        .promptCount = kPokerPromptCount,
        // The long-card prompts keep their meaning; the steal-phase prompt comes in between.
        .promptOffsets = {0, 1, 3, 4, 2},
        .waitingPromptFlagSlot = kPokerWaitingPromptFlagSlot,
        .firstPictureSlot = kPokerFirstPictureSlot,
        .actionEffects = kPokerEffects,
        .resultBoxPicture = kSlotResultBox,
        .baseScorePicture = 96,
        .baseSilverPicture = 97,
        .hiddenEffectPicture = 99,
        .glowPicture = 100,
        .resultBoxTopMargin = 48,
        .piaoAndBao = false,
        .widgets = {.pileCounter = false, .gangExposedButton = false, .grabSprite = false, .startBeforePointer = true},
        .actionRowOffset = 96,
        .tableRowOffset = 96,
        .pileLeft = 66,
        .actionButtons = kPokerButtons,
        .commands = kPokerCommands,
        .statusBits = kPokerStatusBits,
    };
    return layout;
}

CPokerCardTable::CPokerCardTable() : CCardTable(PokerLayout()) {}

// The body runs before the members and the base class are torn down, so the gate is cleared while
// the rest of the table still stands.
CPokerCardTable::~CPokerCardTable()
{
    // The gate goes before the long-card table.
    m_TableGate.Clear();
}

// The timer id is taken first, so it is in place before any of the shared set-up runs.
void CPokerCardTable::InitObjects()
{
    // The gate's watch runs on a timer of its own besides the turn clock's.
    m_GateTimerId = GetResourceManager().AllocId();
    CCardTable::InitObjects();
}

// Makes the four seats in seat order. A seat that cannot be made is logged and skipped, which
// leaves its slot as it was and still lets the others be built, so code that looks up a seat has
// to allow for a missing one.
void CPokerCardTable::CreateSeats()
{
    const std::string soundRoot = platform::ProgramDirGbk() + "sound\\";
    // The order counts, as HangSeatMarks receives a plain array: ready sign, banker mark, cup,
    // offline. The first two come from the table's slots, the others by name.
    PictureFrame frames[4]{};
    frames[0] = FrameOfSlot(m_Objects[kSlotReadySign]);
    frames[1] = FrameOfSlot(m_Objects[kSlotBankerMark]);
    frames[2] = FrameByName("茶杯");
    frames[3] = FrameByName("断线");
    for (int seat = 0; seat < 4; ++seat) {
        CPokerSeatControl* control = RegisterControlModule(m_SceneObject, std::make_unique<CPokerSeatControl>());
        if (!control) {
            Log("seat control could not be made");
            continue;
        }
        m_Objects[size_t(kPokerFirstSeatSlot + seat)] = control->GetControlId();
        SeatCommandIds ids;
        ids.chiPartner = PCMD_CHI_PARTNER;
        ids.autoPlayCard = PCMD_AUTO_PLAY_CARD;
        control->SetCommandIds(ids);
        // The seat draws from the table's own random source when there is one. The lambda holds
        // the table's address, so it may be called only while the table lives.
        if (m_Random)
            control->SetRandomSource([this] { return uint32_t(Random()); });
        // Null without an application or for an empty seat. The plate is then still made, with an
        // empty name, so that the marks have something to hang on.
        const PlayerInfo* player = m_App ? m_App->GetSeated(seat) : nullptr;
        control->SetNamePlate(seat, SeatToScreenPos(seat), player ? player->Name() : std::string(), 200, 50);
        // The plate shows before its markers hang on it, so they stay hidden until each is shown.
        ShowEntity(GetEntityOf(control->GetEntityId()), true);
        // No bao or piao marks on this table: the ready sign, the banker mark, the cup, offline.
        HangSeatMarks(*control, frames);
        GiveSeatVoice(*control, player, soundRoot);
    }
    m_SceneObject.GetSoundPlayer().SetSoundDir(soundRoot + "common\\");
}

// Cards take the object slots from 0 up, one control for each card slot of the layout. Their
// m_Index is that same slot number, which leads from a card back to its entry in m_Objects.
void CPokerCardTable::CreateCards()
{
    for (int slot = 0; slot < Layout().cardSlots; ++slot) {
        CPokerCardControl* card = RegisterControlModule(m_SceneObject, std::make_unique<CPokerCardControl>());
        if (!card) {
            Log("card control could not be made");
            continue;
        }
        CardCommandIds ids;
        ids.cardClicked = PCMD_CARD_CLICKED;
        ids.chiPartner = PCMD_CHI_PARTNER;
        // The command ids are handed over as a whole, so the zero that the card's constructor set
        // for bao has to be repeated here.
        ids.baoCard = 0;
        card->SetCommandIds(ids);
        card->m_Index = slot;
        m_Objects[size_t(slot)] = card->GetControlId();
    }
}

// Builds three number widgets, each hidden at first: the turn clock, the second clock and the
// result box's number. Each is independent, so if one cannot be made the others still are. The
// parameters point at frames local to this method, so Build has to run while those are in scope.
void CPokerCardTable::CreateClocks()
{
    const int32_t w = GetScreenWidth();
    const int32_t h = GetScreenHeight();
    const PictureFrame strip3 = FrameOfSlot(m_Objects[72]);
    const PictureFrame strip2 = FrameOfSlot(m_Objects[71]);
    if (CNumberWidget* clock = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>())) {
        NumberWidgetParams params;
        params.strip = &strip3;
        params.count = 2;
        clock->Build(params);
        // A second digit strip is tied to the threshold 10, while the clock itself starts at 30.
        clock->AddStyle(10, strip2);
        clock->MoveTo(w / 2, h - 120);
        clock->SetValue(30);
        clock->SetZOrder(100000);
        clock->Hide();
        m_Objects[size_t(Layout().turnClockSlot)] = clock->GetControlId();
    }
    const PictureFrame strip4 = FrameOfSlot(m_Objects[73]);
    if (CNumberWidget* second = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>())) {
        NumberWidgetParams params;
        params.strip = &strip4;
        params.count = 3;
        params.width = 16;
        params.height = 21;
        params.flags = kNumberHideLeadingZeros;
        second->Build(params);
        // Each threshold gets the strip the clock was built with, so crossing one does not change
        // the digits.
        for (int32_t threshold : {3, 6, 9, 12})
            second->AddStyle(threshold, strip4);
        second->Hide();
        m_Objects[kPokerSecondClockSlot] = second->GetControlId();
    }
    // The result box's two-digit number, only ever drawn into the box.
    const PictureFrame resultDigits = FrameByName("结算数字");
    if (CNumberWidget* result = RegisterControlModule(m_SceneObject, std::make_unique<CNumberWidget>())) {
        NumberWidgetParams params;
        params.strip = &resultDigits;
        params.count = 2;
        params.width = 22;
        params.height = 25;
        params.spacing = -5;
        params.flags = kNumberHideLeadingZeros;
        result->Build(params);
        result->Hide();
        // This id is kept in a member of its own, not in an object slot like the two clocks.
        m_ResultNumber = result->GetControlId();
    }
}

// Builds the box, its button and the draw-game picture, all outside the visible screen until they
// are placed. Without the box the method stops at once, so neither the button nor the draw-game
// picture is made.
void CPokerCardTable::CreateResultBox()
{
    const PictureFrame box = FrameOfSlot(m_Objects[kSlotResultBox]);
    CEntity* plane = CreateNamedPlane(kWidgetLayer, -1000, -1000, box.width, box.height, kColourKey, "");
    if (!plane)
        return;
    plane->SetZOrder(20000);
    m_ResultBox = plane->GetId();
    if (ControlRecord* record = CreateControlForEntity(m_ResultBox, 0x90))
        record->SetEventSlot(10, PCMD_RESULT_BOX_DRAG, 0, nullptr);
    const PictureFrame ok = FrameOfSlot(m_Objects[kSlotResultOk]);
    const int32_t okX = plane->GetX();
    // Positions are centres, so half of each height comes in, and the button's lower edge ends 25
    // above that of the box. With a box 400 high at y -1000 and a button 40 high, this is -1000 +
    // 200 - 25 - 20 = -845.
    const int32_t okY = plane->GetY() + box.height / 2 - 25 - ok.height / 2;
    if (CTextButton* button = CreateTextButton(PCMD_HIDE_RESULT, okX, okY, ok.width, ok.height, true)) {
        button->SetFacePicture(ok, 0.0, 1.0, true);
        button->SetColourKey(kColourKey);
        button->SetSounds(kButtonPressSound, kButtonHoverSound, 0);
        // One above the box, at 20001, so the box does not cover its own button.
        button->SetZOrder(plane->GetZOrder() + 1);
        // The button is attached only after it has been placed against the box, so it keeps this
        // offset when the box moves.
        if (CEntity* okEntity = button->GetEntity())
            AttachChildEntity(plane, okEntity, kResultOkFollowFlags);
        m_ResultOkButton = button->GetControlId();
    }
    // The picture is not attached to the box and has an order of its own, 10020 against 20000, so
    // the result box covers it where they overlap.
    if (CEntity* draw = CreateImageEntity(kWidgetLayer, kOffScreen, kOffScreen, FrameOfSlot(m_Objects[kSlotDrawGame]),
                                          "", kColourKey)) {
        draw->SetZOrder(kDrawGameZOrder);
        m_DrawGameImage = draw->GetId();
    }
}

// --- lookups ---

CPokerSeatControl* CPokerCardTable::GetPokerSeat(int seat) { return dynamic_cast<CPokerSeatControl*>(GetSeat(seat)); }

