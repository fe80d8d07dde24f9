// The card table's scene: every widget is made with its picture and command, hidden or shown as
// the table starts, and each element stands where the layout puts it for the logical screen.
#include "support/CardTableFixture.h"

#include "engine/controls/NumberWidget.h"
#include "engine/controls/SpriteButton.h"
#include "engine/controls/TextButton.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/ControlRecord.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "game/CardTableCommands.h"
#include "game/SeatControl.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "tests/shell/SessionFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace card_test;

namespace {

// Returns the picture id, which IsPictureRegistered gives back, with 0 standing for a name that is
// not registered. The names are written in UTF-8 here and must be turned into GBK before the
// lookup.
int32_t PictureIdOf(const char* utf8Name)
{
    return CResourceManager::Instance().IsPictureRegistered(platform::Utf8ToGbk(utf8Name));
}

// Gives 0 both for a null entity and for one without an image record. PictureIdOf also gives 0 for
// an unknown name, so comparing the two proves something only when the id is known to be other
// than 0.
int32_t ShownPicture(CEntity* image)
{
    const CImageRecord* record = image ? CImageEntity::Record(*image) : nullptr;
    return record ? record->pictureId : 0;
}

// The scene as the set-up leaves it: the round's start is left out.
class CSetUpOnlyTable : public CCardTable
{
public:
    // With the empty body, hidden buttons and start values stay as set-up made them, so the tests
    // can check them without a running round.
    void StartGame() override {}
};

// MakeTable puts the set-up-only table into the shared fixture, so the tests built on this class
// get it from Launch on. The helpers read through the table, so call them after Launch.
class CardTableSceneTest : public CCardTableFixture
{
protected:
    std::unique_ptr<CCardTable> MakeTable() override { return std::make_unique<CSetUpOnlyTable>(); }
    CEntity* Entity(int32_t entityId) { return table->GetEntityOf(entityId); }
    // A missing entity gives (-1, -1), which matches none of the expected places, so the check
    // fails with a readable value and does not dereference null.
    EnginePoint CentreOf(CEntity* entity) { return entity ? EnginePoint{entity->GetX(), entity->GetY()} : EnginePoint{-1, -1}; }
    // Takes a control id, not an entity id: the control's entity is looked up first. Planes and
    // images kept by entity id go through Entity and CentreOf.
    EnginePoint ControlCentre(int32_t controlId) { return CentreOf(table->GetControlEntity(controlId)); }
};

TEST_F(CardTableSceneTest, CardTable_SpriteButtonsCarryTheirPictureCommandAndLook)
{
    Launch(1);
    const struct
    {
        // A pointer to the member, not its value: the row names the field, and the id is read from
        // the table inside the loop.
        int32_t CCardTable::*member;
        const char* picture;
        int32_t command;
        bool shown;
        int32_t z;
    } buttons[] = {
        {&CCardTable::m_ScreenshotButton, "截图", CMD_SCREENSHOT, true, 11000},
        {&CCardTable::m_SortButton, "排序", CMD_SORT, false, 11000},
        {&CCardTable::m_AutoPlayButton, "托管", CMD_AUTO_PLAY, false, 11000},
        {&CCardTable::m_StealButton, "偷", CMD_CONFIRM_STEAL, false, 11000},
        {&CCardTable::m_PassButton, "过", CMD_PASS, false, 11000},
        {&CCardTable::m_ChiButton, "吃", CMD_CHI, false, 11000},
        {&CCardTable::m_PengButton, "碰", CMD_PENG, false, 11000},
        {&CCardTable::m_GangButton, "杠", CMD_GANG, false, 11000},
        {&CCardTable::m_GangExposedButton, "杠", CMD_GANG_EXPOSED, false, 11000},
        {&CCardTable::m_HuButton, "胡", CMD_HU, false, 11000},
        {&CCardTable::m_PiaoButton, "漂", CMD_PIAO, false, 11000},
        {&CCardTable::m_NoPiaoButton, "不漂", CMD_NO_PIAO, false, 11000},
        {&CCardTable::m_BaoButton, "报", CMD_BAO, false, 11000},
        {&CCardTable::m_StartButton, "开始", CMD_START, false, 100000},
    };
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.picture);
        // Applies the row's member pointer to the live table to get the control id, then looks the
        // button up by it. The assertion below ends the whole test, so the rows after a missing
        // button are not checked.
        CSpriteButton* button = table->GetSpriteButton((*table).*expected.member);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetClickMessage().id, expected.command);
        EXPECT_EQ(button->GetClickMessage().target, 0);
        CEntity* image = button->GetEntity();
        ASSERT_NE(image, nullptr);
        // Keeps the next check honest: if the name were unregistered and the button had no
        // picture, both sides would be 0 and would compare equal.
        EXPECT_NE(PictureIdOf(expected.picture), 0);
        EXPECT_EQ(ShownPicture(image), PictureIdOf(expected.picture));
        EXPECT_EQ(image->IsVisible(), expected.shown);
        EXPECT_EQ(image->GetZOrder(), expected.z);
        // Only this bit is tested; the mask lets the other draw flags have any value.
        EXPECT_EQ(image->Transform().drawFlags & 0x4u, 0x4u);
        // No tip: the hover slots stay empty.
        ControlRecord* record = button->GetControlRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetEventSlot(12), nullptr);
    }
}

TEST_F(CardTableSceneTest, CardTable_ButtonWithTipShowsAndHidesItThroughSystemMessages)
{
    Launch(1);
    const std::string tip = platform::Utf8ToGbk("过牌");
    // The same picture as the pass button but with a tip, which fills the hover slots that the
    // tipless buttons leave empty. The command is an arbitrary number, as this test never clicks.
    const int32_t id = table->CreateSpriteButton(platform::Utf8ToGbk("过"), 4242, tip, 4);
    CSpriteButton* button = table->GetSpriteButton(id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetTipText().GetText(), tip);
    ControlRecord* record = button->GetControlRecord();
    ASSERT_NE(record, nullptr);
    // Slot 12 holds the message that shows the tip and slot 13 the one that hides it. The show
    // message carries the tip text as its data.
    const EventSlot* show = record->GetEventSlot(12);
    const EventSlot* hide = record->GetEventSlot(13);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(show->messageId, 91);
    // The typed lookup gives null when the data is not a string, so it is asserted before the next
    // line dereferences it.
    ASSERT_NE(MessageDataAs<std::string>(show->data), nullptr);
    EXPECT_EQ(*MessageDataAs<std::string>(show->data), tip);
    EXPECT_EQ(hide->messageId, 92);
}

TEST_F(CardTableSceneTest, CardTable_PlanesPromptsAndSpritesStartAsTheTableNeedsThem)
{
    Launch(1);
    // The look-card button wears its picture and asks for the cards.
    CTextButton* lookCard = table->GetTextButton(table->m_LookCardButton);
    ASSERT_NE(lookCard, nullptr);
    EXPECT_EQ(lookCard->GetState().clickMessage.id, CMD_ASK_LOOK_CARD);
    EXPECT_EQ(lookCard->GetState().face, kFacePicture);
    // GetObject reads a numbered slot of the table; slot 108 holds the picture id for this
    // button's face.
    EXPECT_EQ(lookCard->GetState().facePicture.pictureId, table->GetObject(108));
    EXPECT_EQ(lookCard->GetState().pressSound, 29010);
    EXPECT_EQ(lookCard->GetState().hoverSound, 29011);
    EXPECT_FALSE(table->IsShown(table->m_LookCardButton));

    // The prompts: the waiting prompt from its slot, the others by name; all hidden.
    const char* prompts[] = {"请等待其他玩家操作", "请等待庄家出牌", "请选择要偷的牌", "请出牌"};
    for (int i = 0; i < 4; ++i) {
        // The four prompts lie in consecutive slots, so the order of the names above must match
        // the slot order: i = 0 is the waiting prompt and i = 3 the last name.
        CEntity* prompt = Entity(table->GetObject(CCardTable::kFirstPromptSlot + i));
        ASSERT_NE(prompt, nullptr) << i;
        EXPECT_EQ(ShownPicture(prompt), PictureIdOf(prompts[i])) << i;
        EXPECT_FALSE(prompt->IsVisible()) << i;
    }
    EXPECT_EQ(table->GetObject(CCardTable::kWaitingPromptFlagSlot), 0);

    // Only the logo shows of the planes and sprites.
    CEntity* logo = Entity(table->m_LogoPlane);
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->IsVisible());
    EXPECT_EQ(logo->GetWidth(), 440);
    EXPECT_EQ(logo->GetHeight(), 277);
    CEntity* banner = Entity(table->m_AutoPlayBanner);
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->IsVisible());
    EXPECT_EQ(banner->GetWidth(), 280);
    EXPECT_EQ(banner->GetHeight(), 56);
    // Both base planes have the same size, 80 x 25; the number widgets that hang on them are
    // checked in the next test.
    for (int32_t plane : {table->m_BaseScorePlane, table->m_BaseSilverPlane}) {
        ASSERT_NE(Entity(plane), nullptr);
        EXPECT_EQ(Entity(plane)->GetWidth(), 80);
        EXPECT_EQ(Entity(plane)->GetHeight(), 25);
    }
    CEntity* glow = Entity(table->m_GlowImage);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(ShownPicture(glow), PictureIdOf("大光晕"));
    EXPECT_EQ(glow->GetZOrder(), 9990);
    EXPECT_FALSE(glow->IsVisible());
    EXPECT_EQ(ShownPicture(Entity(table->m_GrabSprite)), PictureIdOf("抓牌"));
    EXPECT_FALSE(Entity(table->m_GrabSprite)->IsVisible());
    CEntity* pointer = Entity(table->m_PointerImage);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(ShownPicture(pointer), PictureIdOf("指针"));
    EXPECT_FALSE(pointer->IsVisible());
    // The pointer's frames turn for ever.
    Run(200);
    // Checked after some time has run, so an animation that played through once and stopped within
    // that time would fail here.
    EXPECT_TRUE(table->Scene().IsEntityAnimating(table->m_PointerImage));
    EXPECT_EQ(ShownPicture(Entity(table->m_DrawGameImage)), table->GetObject(120));
    EXPECT_FALSE(Entity(table->m_DrawGameImage)->IsVisible());
}

TEST_F(CardTableSceneTest, CardTable_NumberWidgetsStartWithTheirValuesAndStrips)
{
    Launch(1);
    CNumberWidget* counter = table->GetNumber(table->m_PileCounter);
    ASSERT_NE(counter, nullptr);
    // The counter's start value is 29, which fills its two digits. It is hidden at first, so the
    // value can be read before anything is drawn.
    EXPECT_EQ(counter->GetValue(), 29);
    EXPECT_EQ(counter->GetDigitCount(), 2u);
    EXPECT_EQ(counter->GetStrip().pictureId, table->GetObject(99));
    EXPECT_FALSE(counter->IsVisible());
    EXPECT_EQ(counter->GetZOrder(), 100000);

    // The turn clock: the second strip from 10 seconds on.
    CNumberWidget* clock = table->GetNumber(table->GetObject(CCardTable::kTurnClockSlot));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetValue(), 30);
    EXPECT_EQ(clock->GetDigitCount(), 2u);
    EXPECT_EQ(clock->GetZOrder(), 100000);
    EXPECT_EQ(clock->GetStyleCount(), 2u);
    EXPECT_EQ(clock->GetStrip().pictureId, table->GetObject(98));
    // Tries both sides of the border: 30 shows the strip of slot 98, 9 changes to slot 99, and 10
    // goes back to slot 98. The change works both ways, so counting down does not fix the strip
    // for good.
    clock->SetValue(9);
    EXPECT_EQ(clock->GetStrip().pictureId, table->GetObject(99));
    clock->SetValue(10);
    EXPECT_EQ(clock->GetStrip().pictureId, table->GetObject(98));
    EXPECT_FALSE(clock->IsVisible());

    // Also reached through a slot, but with three digits and five styles where the turn clock has
    // two of each.
    CNumberWidget* second = table->GetNumber(table->GetObject(CCardTable::kSecondClockSlot));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetDigitCount(), 3u);
    EXPECT_EQ(second->GetDigitWidth(), 16);
    EXPECT_EQ(second->GetDigitHeight(), 21);
    EXPECT_EQ(second->GetStyleCount(), 5u);

    // Base score and base silver hang on their planes, each with its unit glyph.
    const struct
    {
        // Pairs each number's control id with the entity id of the plane it must hang on. The two
        // kinds of id need different lookups, GetNumber and Entity.
        int32_t number, plane;
        int unitSlot;
    } bases[] = {
        {table->m_BaseScoreNumber, table->m_BaseScorePlane, 124},
        {table->m_BaseSilverNumber, table->m_BaseSilverPlane, 123},
    };
    for (const auto& base : bases) {
        CNumberWidget* number = table->GetNumber(base.number);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->GetDigitCount(), 10u);
        EXPECT_EQ(number->GetSpacing(), -5);
        EXPECT_EQ(number->GetFlags(), 0x111u);
        EXPECT_EQ(number->GetStrip().pictureId, PictureIdOf("基础分基础银数字"));
        // Glyph 16 is the unit sign. Both numbers share one digit strip, so this glyph is what
        // tells score (slot 124) from silver (slot 123).
        EXPECT_EQ(number->GetGlyph(16).pictureId, table->GetObject(base.unitSlot));
        CEntity* unit = Entity(number->GetUnitEntityId());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(ShownPicture(unit), table->GetObject(base.unitSlot));
        EXPECT_EQ(unit->GetWidth(), 30);
        EXPECT_EQ(unit->GetHeight(), 25);
        CEntity* anchor = number->GetEntity();
        ASSERT_NE(anchor, nullptr);
        // The plane must be the parent and also share its centre. The parent alone would not prove
        // where the number stands, nor the place alone that it hangs on the plane.
        EXPECT_EQ(anchor->GetParentId(), base.plane);
        EXPECT_EQ(CentreOf(anchor), CentreOf(Entity(base.plane)));
    }
}

TEST_F(CardTableSceneTest, CardTable_ResultBoxIsDraggableWithItsOkButtonNearItsFoot)
{
    Launch(1);
    CEntity* box = Entity(table->m_ResultBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetWidth(), 400);
    EXPECT_EQ(box->GetHeight(), 580);
    EXPECT_FALSE(box->IsVisible());
    ControlRecord* record = table->Scene().GetControl(box->GetControlId());
    ASSERT_NE(record, nullptr);
    // Slot 10 carries the drag message; a box without it could not report drags to the table.
    const EventSlot* drag = record->GetEventSlot(10);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->messageId, CMD_RESULT_BOX_DRAG);

    CTextButton* ok = table->GetTextButton(table->m_ResultOkButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetState().clickMessage.id, CMD_HIDE_RESULT);
    EXPECT_EQ(ok->GetState().facePicture.pictureId, table->GetObject(119));
    EXPECT_EQ(ok->GetState().colourKey, 0xFF00FFu);
    CEntity* plane = ok->GetEntity();
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetParentId(), table->m_ResultBox);
    // Exactly one step above the box, so the button is drawn over it.
    EXPECT_EQ(plane->GetZOrder(), box->GetZOrder() + 1);
    // Centred on the box, its centre 40 pixels and half its height above the box's foot.
    EXPECT_EQ(plane->GetX(), box->GetX());
    // The button's lower edge lies 40 pixels above the box's foot. With the box centred at y 353
    // and 580 high, the foot is at 643 and the button's lower edge at 603, whatever the button's
    // height.
    EXPECT_EQ(plane->GetY(), box->GetBottom() - 40 - plane->GetHeight() / 2);
    EXPECT_FALSE(ok->IsShown());
    // The box lies above everything made before it.
    EXPECT_GT(box->GetZOrder(), table->GetNumber(table->m_PileCounter)->GetZOrder());
}

TEST_F(CardTableSceneTest, CardTable_SeatsWearTheSeatedNamesMarkersAndVoices)
{
    // The hand-over and the table data must both be in the app before Launch, because the seats
    // take their names and voices from them while the scene is set up.
    ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|22382"));
    session_test::TableDataBuilder builder;
    builder.seated.push_back(session_test::MakePlayer(44, 0, 0, "bob"));
    builder.seated.push_back(session_test::MakePlayer(55, 1, 0, platform::Utf8ToGbk("我")));
    PlayerInfo other = session_test::MakePlayer(66, 2, 0, "carol");
    // Field 68 is set for this player alone. It decides the voice: seat 2 must get folder 01 and
    // flag 1, while the others, the empty seat too, get folder 00 and flag 0.
    other.SetInt(68, 1);
    builder.seated.push_back(other);
    ASSERT_TRUE(app.SetTableData(builder.Build()));
    Launch(1);

    const std::string root = platform::ProgramDirGbk() + "sound\\";
    // Indexed by seat. Only three players are seated, so the fourth seat must have an empty name,
    // yet its plate is still shown.
    const char* names[] = {"bob", "我", "carol", ""};
    for (int seat = 0; seat < 4; ++seat) {
        SCOPED_TRACE(seat);
        CSeatControl* control = table->GetSeat(seat);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetName(), platform::Utf8ToGbk(names[seat]));
        EXPECT_EQ(control->m_Side, table->SeatToScreenPos(seat));
        EXPECT_EQ(control->GetVoiceFolder(), root + (seat == 2 ? "01\\" : "00\\"));
        EXPECT_EQ(control->m_VoiceFlag, seat == 2 ? 1 : 0);
        ASSERT_NE(control->GetEntity(), nullptr);
        EXPECT_TRUE(control->GetEntity()->IsVisible());
        // Runs parallel to the pictures array below: entry i of one belongs to entry i of the
        // other. The ready sign must stay at index 0, as the angle check treats that index apart.
        const int32_t marks[] = {control->m_ReadySignId, control->m_BankerMarkId, control->m_AutoPlayMarkId,
                                 control->m_OfflineMarkId, control->m_BaoMarkId, control->m_PiaoMarkId};
        const int32_t pictures[] = {table->GetObject(107), table->GetObject(125), PictureIdOf("茶杯"),
                                    PictureIdOf("断线"), PictureIdOf("报标记"), PictureIdOf("漂标记")};
        for (int i = 0; i < 6; ++i) {
            CEntity* mark = Entity(marks[i]);
            ASSERT_NE(mark, nullptr) << i;
            EXPECT_EQ(ShownPicture(mark), pictures[i]) << i;
            // Each mark is a child of the seat's own plate, not of the table, so it belongs to
            // that seat wherever the plate is laid out.
            EXPECT_EQ(mark->GetParentId(), control->GetEntityId()) << i;
            EXPECT_FALSE(mark->IsVisible()) << i;
            // The ready sign stays upright; the others turn with the plate.
            EXPECT_EQ(mark->GetAngle(), i == 0 ? 0.0 : double(int(control->m_PlateAngle))) << i;
        }
    }
    // Sounds not tied to a seat come from the Common folder, whichever voices the seats use.
    EXPECT_EQ(table->Scene().GetSoundPlayer().GetSoundDir(), root + "Common\\");
}

// Which element a layout case looks at.
enum class Placed
{
    MyPlate,
    TopPlate,
    LeftPlate,
    RightPlate,
    LookCard,
    Sort,
    AutoPlay,
    Screenshot,
    Piao,
    NoPiao,
    Banner,
    DrawGame,
    Logo,
    BaseScore,
    BaseSilver,
    PileCounter,
    ResultBox,
};

// One row of the layout table: a logical screen size, the element looked at and the centre it must
// have there.
struct LayoutCase
{
    int32_t width, height;
    Placed what;
    EnginePoint at;
};

// Joins the scene fixture with the parameter interface, so each case launches a table of its own
// and no layout carries over from the case before.
class CardTableLayoutTest : public CardTableSceneTest, public ::testing::WithParamInterface<LayoutCase>
{
protected:
    // Turns the enum into a centre. Seats, controls and plain entities are found in different
    // ways, and this keeps the cases free of that.
    EnginePoint Where(Placed what)
    {
        const int chair = table->GetMyChair();
        // Goes from screen position to seat, since which seat stands left (0), top (1) or right
        // (2) depends on the player's own chair. The player's own plate is found by chair
        // directly.
        auto plate = [&](int screenPos) { return CentreOf(table->GetSeat(table->ScreenPosToSeat(screenPos))->GetEntity()); };
        switch (what) {
        case Placed::MyPlate: return CentreOf(table->GetSeat(chair)->GetEntity());
        case Placed::TopPlate: return plate(1);
        case Placed::LeftPlate: return plate(0);
        case Placed::RightPlate: return plate(2);
        case Placed::LookCard: return ControlCentre(table->m_LookCardButton);
        case Placed::Sort: return ControlCentre(table->m_SortButton);
        case Placed::AutoPlay: return ControlCentre(table->m_AutoPlayButton);
        case Placed::Screenshot: return ControlCentre(table->m_ScreenshotButton);
        case Placed::Piao: return ControlCentre(table->m_PiaoButton);
        case Placed::NoPiao: return ControlCentre(table->m_NoPiaoButton);
        case Placed::Banner: return CentreOf(Entity(table->m_AutoPlayBanner));
        case Placed::DrawGame: return CentreOf(Entity(table->m_DrawGameImage));
        case Placed::Logo: return CentreOf(Entity(table->m_LogoPlane));
        case Placed::BaseScore: return CentreOf(Entity(table->m_BaseScorePlane));
        case Placed::BaseSilver: return CentreOf(Entity(table->m_BaseSilverPlane));
        case Placed::PileCounter: return ControlCentre(table->m_PileCounter);
        case Placed::ResultBox: return CentreOf(Entity(table->m_ResultBox));
        }
        // Every enumerator returns above, so this is reached only with a value outside the enum.
        return {};
    }
};

TEST_P(CardTableLayoutTest, CardTable_PlacesEachElementForTheLogicalScreen)
{
    const LayoutCase& c = GetParam();
    Launch(2, false, false, c.width, c.height);
    // Most places are offsets from an edge or the middle. The sort button is 105 from the right
    // and 32 from the foot: 1024 - 105 = 919 and 768 - 32 = 736, or 695 and 568 on 800 x 600. The
    // logo's row is a third of the height plus 126: 768 / 3 + 126 = 382 and 600 / 3 + 126 = 326.
    EXPECT_EQ(Where(c.what), c.at);
}

// The look-card button's picture is 40 x 30 in the test skin, the result box 400 x 580.
INSTANTIATE_TEST_SUITE_P(Screens, CardTableLayoutTest,
                         ::testing::Values(LayoutCase{1024, 768, Placed::MyPlate, {512, 743}},
                                           LayoutCase{1024, 768, Placed::TopPlate, {512, 25}},
                                           LayoutCase{1024, 768, Placed::LeftPlate, {25, 384}},
                                           LayoutCase{1024, 768, Placed::RightPlate, {999, 384}},
                                           LayoutCase{1024, 768, Placed::LookCard, {20, 753}},
                                           LayoutCase{1024, 768, Placed::Sort, {919, 736}},
                                           LayoutCase{1024, 768, Placed::AutoPlay, {849, 736}},
                                           LayoutCase{1024, 768, Placed::Screenshot, {989, 736}},
                                           LayoutCase{1024, 768, Placed::Piao, {562, 608}},
                                           LayoutCase{1024, 768, Placed::NoPiao, {462, 608}},
                                           LayoutCase{1024, 768, Placed::Banner, {512, 384}},
                                           LayoutCase{1024, 768, Placed::DrawGame, {512, 382}},
                                           LayoutCase{1024, 768, Placed::Logo, {512, 382}},
                                           LayoutCase{1024, 768, Placed::BaseScore, {50, 20}},
                                           LayoutCase{1024, 768, Placed::BaseSilver, {50, 50}},
                                           LayoutCase{1024, 768, Placed::PileCounter, {572, 382}},
                                           LayoutCase{1024, 768, Placed::ResultBox, {512, 353}},
                                           LayoutCase{800, 600, Placed::MyPlate, {400, 575}},
                                           LayoutCase{800, 600, Placed::RightPlate, {775, 300}},
                                           LayoutCase{800, 600, Placed::LookCard, {20, 585}},
                                           LayoutCase{800, 600, Placed::Sort, {695, 568}},
                                           LayoutCase{800, 600, Placed::Piao, {450, 440}},
                                           LayoutCase{800, 600, Placed::Logo, {400, 326}},
                                           LayoutCase{800, 600, Placed::PileCounter, {460, 326}},
                                           // The whole box (580 rows) would run off a table 600
                                           // rows high: it shows shrunk, clear of the start button.
                                           LayoutCase{800, 600, Placed::ResultBox, {400, 329}}));

TEST_F(CardTableSceneTest, CardTable_PromptsAndStartStandAboveMyClockAndPlatesStackBySide)
{
    // The player sits at chair 3, so seat 3 is the plate at the bottom.
    Launch(3);
    CSeatControl* mine = table->GetSeat(3);
    ASSERT_NE(mine, nullptr);
    const EnginePoint clock = mine->GetClockPos();
    // The expected place is derived from the seat's own clock position, so the test holds for the
    // default screen size without fixed coordinates.
    const EnginePoint above{clock.x, clock.y - 40};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CentreOf(Entity(table->GetObject(CCardTable::kFirstPromptSlot + i))), above) << i;
    // The start button shares this one spot with all four prompts.
    EXPECT_EQ(ControlCentre(table->m_StartButton), above);
    // Plates at the top and bottom lie above those at the sides.
    EXPECT_EQ(mine->GetZOrder(), 1000);
    // Positions are turned into seats first: 1 is the top, 0 and 2 are the sides. Where plates
    // overlap, 1000 is drawn over 200.
    EXPECT_EQ(table->GetSeat(table->ScreenPosToSeat(1))->GetZOrder(), 1000);
    EXPECT_EQ(table->GetSeat(table->ScreenPosToSeat(0))->GetZOrder(), 200);
    EXPECT_EQ(table->GetSeat(table->ScreenPosToSeat(2))->GetZOrder(), 200);
}

TEST_F(CardTableSceneTest, CardTable_ResizeLaysTheTableOutForTheNewSize)
{
    Launch(1, false, false, 1024, 768);
    host->Resize(1280, 1024);
    // Gives the table time to take in the new size before anything is measured.
    Run(50);
    EXPECT_EQ(table->GameSet().logicalWidth, 1280);
    // The same offsets from the corner as at launch: 1280 - 35 = 1245 and 1024 - 32 = 992.
    EXPECT_EQ(ControlCentre(table->m_ScreenshotButton), (EnginePoint{1245, 992}));
    EXPECT_EQ(CentreOf(table->GetSeat(1)->GetEntity()), (EnginePoint{640, 999}));
    // Integer division drops the remainder: 1024 / 3 is 341, and with 126 the row is 467.
    EXPECT_EQ(CentreOf(Entity(table->m_LogoPlane)), (EnginePoint{640, 1024 / 3 + 126}));
    // The pile follows too.
    CEntity* card = Entity(table->GetCard(0)->GetEntityId());
    ASSERT_NE(card, nullptr);
    // The first card stands on the logo's row, 467, at x = 640 - 84 + 178 = 734. It proves that
    // cards already on the table are moved as well as the widgets.
    EXPECT_EQ(CentreOf(card), (EnginePoint{640 - 84 + 178, 1024 / 3 + 126}));
}

TEST_F(CardTableSceneTest, CardTable_SmallDeviceLaysTheTableOutOnSevenHundredTwentyRows)
{
    Launch(1, false, false, 1024, 768);
    // 500 rows on a 1920 x 1080 screen: the table keeps 720 rows with the screen's aspect.
    host->Resize(800, 500);
    // The width follows from the fixed rows and the screen's aspect: 720 x 1920 / 1080 = 1280. The
    // window's own 800 x 500 does not set it.
    EXPECT_EQ(table->GameSet().logicalWidth, 1280);
    EXPECT_EQ(table->GameSet().logicalHeight, 720);
    // Places are reckoned in logical rows, not window rows: 720 - 25 = 695, which lies beyond the
    // window's 500.
    EXPECT_EQ(CentreOf(table->GetSeat(1)->GetEntity()), (EnginePoint{640, 695}));
    EXPECT_EQ(ControlCentre(table->m_ScreenshotButton), (EnginePoint{1245, 688}));
    // The same height as on 768 rows: a box of 580 centred at 353 ends at 643, within the 720
    // rows, so it need not move up as it does on 600.
    EXPECT_EQ(CentreOf(Entity(table->m_ResultBox)), (EnginePoint{640, 353}));
}

}  // namespace

namespace {

// A hand-over chair this four-seat table does not have leaves that seat's controls unplaced
// but breaks nothing: the table starts, draws and lays out again.
using CardTableHandOverTest = CCardTableFixture;

// This fixture does not use the set-up-only table, so the start of the round is not cut out here.
TEST_F(CardTableHandOverTest, CardTable_ChairOutsideTheTableStartsWithoutCrashing)
{
    // One chair past the last seat and one below zero, so both ends of the range are tried.
    for (int chair : {9, -3}) {
        SCOPED_TRACE(chair);
        // Takes down the previous launch in order: the host goes first, then the app's pointer to
        // the table is cleared, and only then is the table replaced. Otherwise the host or app
        // could still point to a destroyed table.
        if (host)
            host->Destroy();
        host.reset();
        app.SetCardTable(nullptr);
        table = MakeTable();
        Launch(chair);
        // The chair is kept just as handed over, neither clamped nor replaced, so code that uses
        // it as a seat index has to cope with such values.
        EXPECT_EQ(table->GetMyChair(), chair);
        Run(200);
        host->Resize(800, 600);
        Run(100);
        // The second layout has run by now; frames drawn show that the table really started and
        // did not merely avoid crashing.
        EXPECT_GT(host->FramesDrawn(), 0);
    }
}

}  // namespace
