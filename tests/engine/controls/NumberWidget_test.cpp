// The number widget in a real scene: places, hidden leading zeros, steps, styles, glyphs and the
// layout of the row, also when the anchor is turned.
#include "engine/controls/NumberWidget.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten 20 x 30 cells side by side.
const PictureFrame kStripA{77, 0, 0, 200, 30, nullptr};
// Lies one cell height lower than kStripA and has another picture id, so a test can tell by the id
// alone which strip is in use.
const PictureFrame kStripB{78, 0, 30, 200, 30, nullptr};

// Each test gets a fresh scene with a widget that is registered but not yet built. A test calls
// Build itself, so it can also check the state before it.
class NumberWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Swallows log lines during the test. The sink is global, so TearDown has to put the
        // default back.
        SetEngineLogSink([](std::string_view) {});
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        widget = RegisterControlModule(scene, std::make_unique<CNumberWidget>());
        ASSERT_NE(widget->GetEntity(), nullptr);
    }

    // A failed ASSERT here leaves only this helper; the calling test runs on.
    void Build(uint32_t count, uint32_t flags, const PictureFrame& strip = kStripA)
    {
        NumberWidgetParams params;
        params.strip = &strip;
        params.count = count;
        params.flags = flags;
        ASSERT_TRUE(widget->Build(params));
    }

    // Place 0 is the lowest digit. The entity is looked up by id on each call and may be null.
    CEntity* Place(size_t place) { return scene.GetEntity(widget->GetDigitEntityId(place)); }

    // The shown places, most significant first, as the cells they show.
    std::vector<int32_t> Shown()
    {
        std::vector<int32_t> out;
        // Testing before the decrement lets the unsigned index end at 0 without wrapping. Hidden
        // places are skipped, so a fully hidden widget gives an empty list.
        for (size_t place = widget->GetDigitCount(); place-- > 0;) {
            CEntity* part = Place(place);
            if (part && part->IsVisible())
                out.push_back(CImageEntity::Record(*part)->sourceLeft / 20);
        }
        return out;
    }

    void TearDown() override { SetEngineLogSink(nullptr); }

    CScene scene;
    // Does not own the widget: the unique_ptr went to RegisterControlModule.
    CNumberWidget* widget = nullptr;
};

TEST_F(NumberWidgetTest, AnchorIsHiddenAndBound)
{
    CEntity* anchor = widget->GetEntity();
    EXPECT_FALSE(anchor->IsVisible());
    EXPECT_EQ(anchor->GetX(), -100);
    EXPECT_EQ(anchor->GetLayer(), 4);
    EXPECT_NE(widget->GetEventId(), 0);
}

TEST_F(NumberWidgetTest, CountAboveThirtyBuildsThirtyPlaces)
{
    Build(35, 0);
    EXPECT_EQ(widget->GetDigitCount(), 30u);
    for (size_t place = 0; place < 30; ++place)
        EXPECT_NE(Place(place), nullptr) << place;
    // The strip is 200 wide and holds ten digits, so a cell is 200 / 10 = 20 wide; its height is
    // the strip's.
    EXPECT_EQ(widget->GetDigitWidth(), 20);
    EXPECT_EQ(widget->GetDigitHeight(), 30);
}

struct ShownCase
{
    int32_t value;
    uint32_t flags;
    std::vector<int32_t> shown;
};

class NumberWidgetShownTest : public NumberWidgetTest, public ::testing::WithParamInterface<ShownCase>
{
};

TEST_P(NumberWidgetShownTest, ShowsThePlacesTheFlagsKeep)
{
    Build(3, GetParam().flags);
    widget->Show();
    widget->SetValue(GetParam().value);
    EXPECT_EQ(Shown(), GetParam().shown);
}

// Only zeros above the highest nonzero digit are leading: 105 keeps its middle 0. A value of 0
// still shows its lowest place unless kNumberHideZero is set too.
INSTANTIATE_TEST_SUITE_P(Values, NumberWidgetShownTest,
                         ::testing::Values(ShownCase{7, kNumberHideLeadingZeros, {7}},
                                           ShownCase{7, 0, {0, 0, 7}},
                                           ShownCase{0, kNumberHideLeadingZeros, {0}},
                                           ShownCase{0, kNumberHideLeadingZeros | kNumberHideZero, {}},
                                           ShownCase{105, kNumberHideLeadingZeros, {1, 0, 5}},
                                           ShownCase{42, kNumberHideLeadingZeros, {4, 2}}));

TEST_F(NumberWidgetTest, HiddenAnchorMarksPlacesToComeOutWithIt)
{
    Build(3, kNumberHideLeadingZeros);
    widget->SetValue(42);
    EXPECT_TRUE(Shown().empty());
    widget->Show();
    // The hidden leading place stays hidden; the others come out with the anchor.
    EXPECT_EQ(Shown(), (std::vector<int32_t>{4, 2}));
}

TEST_F(NumberWidgetTest, StepsDownToZeroAndStops)
{
    Build(3, kNumberHideLeadingZeros);
    // No step is set, so this runs on the default one: 1 goes to 0, and the next step leaves 0
    // alone.
    widget->SetValue(1);
    widget->Step();
    EXPECT_EQ(widget->GetValue(), 0);
    widget->Step();
    EXPECT_EQ(widget->GetValue(), 0);
}

TEST_F(NumberWidgetTest, StepBelowZeroIsSplitAsUnsigned)
{
    Build(3, 0);
    widget->SetValue(1);
    widget->SetStep(-2);
    widget->Step();
    EXPECT_EQ(widget->GetValue(), -1);
    // -1 read as unsigned is 4294967295, listed here from the lowest digit up. All ten digits are
    // kept although only three places were built, and the eleventh reads 0.
    const int32_t expected[] = {5, 9, 2, 7, 6, 9, 4, 9, 2, 4, 0};
    for (size_t place = 0; place < std::size(expected); ++place)
        EXPECT_EQ(widget->GetDigit(place), expected[place]) << place;
}

TEST_F(NumberWidgetTest, StylesFollowTheThresholds)
{
    Build(2, 0);
    EXPECT_EQ(widget->AddStyle(10, kStripB), 1);  // appended: picked again
    // A threshold belongs to its own style: 9 still takes the base strip, 10 already takes the new
    // one. Going back to 0 returns to the base strip.
    struct
    {
        int32_t value;
        int32_t pictureId;
    } const cases[] = {{9, 77}, {10, 78}, {30, 78}, {0, 77}};
    for (const auto& c : cases) {
        widget->SetValue(c.value);
        EXPECT_EQ(widget->GetStrip().pictureId, c.pictureId) << c.value;
    }
    // Equal threshold replaces; a smaller one is inserted.
    EXPECT_EQ(widget->AddStyle(10, kStripA), 10);
    // The result tells the cases apart: 1 for appended, 10 for replaced, 3 for inserted. Replacing
    // adds no style, so the count is the base plus thresholds 5 and 10.
    EXPECT_EQ(widget->AddStyle(5, kStripB), 3);
    EXPECT_EQ(widget->GetStyleCount(), 3u);
}

TEST_F(NumberWidgetTest, AddStyleNeedsABuiltWidget)
{
    EXPECT_EQ(widget->AddStyle(10, kStripB), 0);
    Build(2, 0);
    // Having been built once is not enough: after ResetBuilt a style is refused with 0 again.
    widget->ResetBuilt();
    EXPECT_EQ(widget->AddStyle(10, kStripB), 0);
}

struct LayoutCase
{
    uint32_t count;
    uint32_t flags;
    std::vector<int32_t> xs;  // place 0 upward
};

class NumberWidgetLayoutTest : public NumberWidgetTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(NumberWidgetLayoutTest, PlacesStandAboutTheAnchor)
{
    Build(GetParam().count, GetParam().flags);
    widget->MoveTo(100, 100);
    widget->SetValue(1234);
    // Only as many places as xs lists are checked, and they are used without a null test, so xs
    // must not be longer than count.
    for (size_t place = 0; place < GetParam().xs.size(); ++place) {
        EXPECT_EQ(Place(place)->GetX(), GetParam().xs[place]) << place;
        EXPECT_EQ(Place(place)->GetY(), 100) << place;
    }
}

// Cells are 20 wide and the anchor is at 100. A centred row of four puts place 0 at 100 + 3 * 20 /
// 2 = 130, and each higher place 20 further left. Running left, place 0 stands on the anchor
// itself. Running right, the highest place stands half a cell past it, at 110.
INSTANTIATE_TEST_SUITE_P(Rows, NumberWidgetLayoutTest,
                         ::testing::Values(LayoutCase{4, 0, {130, 110, 90, 70}}, LayoutCase{3, 0, {120, 100, 80}},
                                           LayoutCase{1, 0, {100}}, LayoutCase{3, kNumberRunLeft, {100, 80, 60}},
                                           LayoutCase{3, kNumberRunRight, {150, 130, 110}}));

TEST_F(NumberWidgetTest, TurnedWidgetLaysDigitsAlongTheTurnedLine)
{
    Build(3, 0);
    widget->MoveTo(100, 100);
    widget->SetAngle(30.0);
    widget->SetValue(456);
    // Unturned, place 0 would be 20 to the right. At 30 degrees that becomes 20 * cos = 17.3
    // across and 20 * sin = 10 up, as y grows downward. Place 2 mirrors it, and place 1 stays on
    // the anchor.
    EXPECT_EQ(Place(0)->GetX(), 117);
    EXPECT_EQ(Place(0)->GetY(), 90);
    EXPECT_EQ(Place(1)->GetX(), 100);
    EXPECT_EQ(Place(1)->GetY(), 100);
    EXPECT_EQ(Place(2)->GetX(), 83);
    EXPECT_EQ(Place(2)->GetY(), 110);
    EXPECT_DOUBLE_EQ(Place(0)->GetAngle(), 30.0);
    EXPECT_DOUBLE_EQ(widget->GetEntity()->GetAngle(), 30.0);
}

TEST_F(NumberWidgetTest, UnitGlyphStandsAfterTheLowestPlace)
{
    Build(2, 0);
    widget->MoveTo(100, 100);
    widget->Show();
    widget->SetUnitGlyph(0xB7D6);  // no glyph yet: nothing
    EXPECT_EQ(widget->GetUnitEntityId(), 0);
    widget->AddGlyph(0xB7D6, PictureFrame{90, 0, 0, 16, 16, nullptr});
    widget->SetUnitGlyph(0xB7D6);
    CEntity* unit = scene.GetEntity(widget->GetUnitEntityId());
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsVisible());
    EXPECT_EQ(unit->GetWidth(), 16);
    // Place 0 at 110; the gap is the spacing (0); (16 + 20) / 2 = 18.
    EXPECT_EQ(unit->GetX(), 128);
    // Build got no flags, so it was SetUnitGlyph that set this one.
    EXPECT_NE(widget->GetFlags() & kNumberUnit, 0u);
}

TEST_F(NumberWidgetTest, GlyphOfDigitIsItsCell)
{
    Build(2, 0);
    const PictureFrame seven = widget->GetGlyph(7);
    EXPECT_EQ(seven.pictureId, 77);
    EXPECT_EQ(seven.sourceLeft, 140);
    EXPECT_EQ(seven.width, 20);
    EXPECT_EQ(seven.height, 30);
    // No glyph was added for this code, so the frame comes back with picture id 0.
    EXPECT_EQ(widget->GetGlyph('%').pictureId, 0);
}

TEST_F(NumberWidgetTest, PartsGoWithTheAnchor)
{
    Build(3, kNumberUnit | kNumberSign);
    // The ids are read before Close, because the checks after it go through the scene alone.
    const int32_t digit = widget->GetDigitEntityId(2);
    const int32_t sign = widget->GetSignEntityId();
    const int before = scene.GetModuleCount();
    widget->Close();
    EXPECT_EQ(scene.GetEntity(digit), nullptr);
    EXPECT_EQ(scene.GetEntity(sign), nullptr);
    // Digits and sign are entities, not modules, so the count falls by one only.
    EXPECT_EQ(scene.GetModuleCount(), before - 1);
}

}  // namespace
