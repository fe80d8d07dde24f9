// Drawing a number widget's digits into a plane: centred and top-left rows, hidden places, the
// widget's own digits left alone, and a missing plane.
#include "engine/controls/NumberWidget.h"
#include "engine/core/EngineLog.h"
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Ten such cells make a strip of 200 x 30 pixels.
constexpr int32_t kCellWidth = 20;
constexpr int32_t kCellHeight = 30;

// Every cell of the strip in a colour of its own.
uint32_t CellColour(int32_t digit) { return 0xFF000000u | uint32_t(digit + 1) * 0x10u; }

class NumberDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        // The virtual sizes are asked for here and not in a constructor, so a derived fixture's
        // cells are already in force.
        m_Strip = RegisterStrip(CellWidth(), CellHeight());
        ASSERT_NE(m_Strip.pictureId, 0);
        widget = RegisterControlModule(scene, std::make_unique<CNumberWidget>());
        ASSERT_NE(widget->GetEntity(), nullptr);
        // Columns 0 to 299 and rows 0 to 99; the expected positions in the tests are all on this
        // canvas.
        plane = widget->CreatePlane(4, 0, 0, 300, 100, kEngineColourKey);
        ASSERT_NE(plane, nullptr);
    }
    void TearDown() override
    {
        // The resource manager is a singleton that outlives the fixture, so the strip must be
        // released here or it would still be there in the next test.
        CResourceManager::Instance().ReleaseAll();
        std::remove(m_BitmapPath.c_str());
        SetEngineLogSink(nullptr);
    }

    virtual int32_t CellWidth() const { return kCellWidth; }
    virtual int32_t CellHeight() const { return kCellHeight; }

    // A picture of ten cells (20 x 30 unless a test says otherwise); the manager loads a tiny
    // bitmap, then the test's own pixels take its place.
    PictureFrame RegisterStrip(int32_t cellWidth, int32_t cellHeight)
    {
        static const uint8_t bytes[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                          0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
        // The process id in the name keeps test processes that run side by side from using the
        // same file.
        m_BitmapPath = ::testing::TempDir() + "numberdraw_" + std::to_string(::getpid()) + ".bmp";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the manager is asked for it.
        std::ofstream(m_BitmapPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        CResourceManager& resources = CResourceManager::Instance();
        const int32_t id = resources.RegisterResource(m_BitmapPath, "digits", ".imge", true, 0);
        ResourceEntry* entry = resources.GetEntry(id);
        // SetUp checks the picture id of the result, so a failed registration stops the test
        // there.
        if (!entry)
            return {};
        auto picture = std::make_unique<PictureInfo>();
        picture->id = id;
        picture->width = uint16_t(cellWidth * 10);
        picture->height = uint16_t(cellHeight);
        picture->frameCount = 1;
        // Four bytes for a pixel: 200 x 30 x 4 = 24000 bytes for the usual strip.
        picture->size = uint32_t(picture->width * picture->height * 4);
        picture->pixels = std::make_unique<uint8_t[]>(picture->size);
        auto* pixels = reinterpret_cast<uint32_t*>(picture->pixels.get());
        for (int32_t row = 0; row < cellHeight; ++row)
            for (int32_t column = 0; column < cellWidth * 10; ++column)
                pixels[row * cellWidth * 10 + column] = CellColour(column / cellWidth);
        // Taken before the picture is moved into the entry. The move hands over ownership but
        // leaves the pixels where they are, so the pointer holds for as long as the entry keeps
        // this picture.
        const uint8_t* bits = picture->pixels.get();
        entry->picture = std::move(picture);
        return PictureFrame{id, 0, 0, cellWidth * 10, cellHeight, bits};
    }

    // A fatal check in a helper returns from the helper alone; the test itself goes on after a
    // failed build.
    void Build(uint32_t count, uint32_t flags, int32_t spacing = 0)
    {
        NumberWidgetParams params;
        // Passed by address, which is why the strip is a member and not a local of SetUp.
        params.strip = &m_Strip;
        params.count = count;
        params.flags = flags;
        params.spacing = spacing;
        ASSERT_TRUE(widget->Build(params));
    }

    // The first and last canvas column of each digit's colour along a row.
    std::map<int32_t, std::pair<int32_t, int32_t>> ColumnsOnRow(int32_t row)
    {
        std::map<int32_t, std::pair<int32_t, int32_t>> found;
        const CPlaneRecord* record = CPlaneEntity::Record(*plane);
        const auto pixels = record->Pixels();
        for (int32_t column = 0; column < record->Width(); ++column)
            for (int32_t digit = 0; digit < 10; ++digit)
                if (pixels[size_t(row) * record->Width() + column] == CellColour(digit)) {
                    // The first pixel of a colour sets both ends, and later ones move the last
                    // column only. A digit drawn twice is therefore one span over both places: two
                    // zeros side by side give 0 to 39.
                    auto [it, fresh] = found.try_emplace(digit, column, column);
                    it->second.second = column;
                }
        return found;
    }
    // The centre column of each digit drawn on the row.
    std::map<int32_t, int32_t> CentresOnRow(int32_t row)
    {
        // The added 1 makes even widths come out on the middle: a digit on columns 60 to 79 gives
        // (60 + 79 + 1) / 2 = 70.
        std::map<int32_t, int32_t> centres;
        for (const auto& [digit, span] : ColumnsOnRow(row))
            centres[digit] = (span.first + span.second + 1) / 2;
        return centres;
    }
    std::map<int32_t, int32_t> LeftsOnRow(int32_t row)
    {
        std::map<int32_t, int32_t> lefts;
        for (const auto& [digit, span] : ColumnsOnRow(row))
            lefts[digit] = span.first;
        return lefts;
    }

    CScene scene;
    CNumberWidget* widget = nullptr;
    CEntity* plane = nullptr;
    PictureFrame m_Strip;
    std::string m_BitmapPath;
};

// Four cells of 20 make 80 columns, 60 to 139 around x = 100. The 1 takes 60 to 79 with its centre
// at 70, and the 4 takes 120 to 139 with its centre at 130.
TEST_F(NumberDrawTest, CentredRowStandsAboutX)
{
    Build(4, 0);
    widget->DrawNumber(plane, 100, 50, 1234, CNumberWidget::kNumberDrawCentred);
    EXPECT_EQ(CentresOnRow(50), (std::map<int32_t, int32_t>{{4, 130}, {3, 110}, {2, 90}, {1, 70}}));
    // y is the row's middle: 30 rows from 35 to 64.
    EXPECT_FALSE(ColumnsOnRow(35).empty());
    EXPECT_FALSE(ColumnsOnRow(64).empty());
    EXPECT_TRUE(ColumnsOnRow(34).empty());
    EXPECT_TRUE(ColumnsOnRow(65).empty());
}

// Without the centring flag, x and y are the row's corner: the 1 starts at column 100 and each
// next digit 20 further on, over rows 10 to 39.
TEST_F(NumberDrawTest, TopLeftRowPutsTheMostSignificantDigitAtX)
{
    Build(4, 0);
    widget->DrawNumber(plane, 100, 10, 1234, 0);
    EXPECT_EQ(LeftsOnRow(10), (std::map<int32_t, int32_t>{{1, 100}, {2, 120}, {3, 140}, {4, 160}}));
    EXPECT_TRUE(ColumnsOnRow(9).empty());
    EXPECT_FALSE(ColumnsOnRow(39).empty());
    EXPECT_TRUE(ColumnsOnRow(40).empty());
}

// Hidden places take no room. For 12 the row is 40 columns, 80 to 119, so the centres are 90 and
// 110; for 123 it is 60 columns, 70 to 129, and the middle digit stands on 100 itself.
TEST_F(NumberDrawTest, HiddenLeadingPlacesAreLeftOutAndTheRestStaysCentred)
{
    struct Case
    {
        int32_t value;
        std::map<int32_t, int32_t> centres;
    };
    const Case cases[] = {
        {12, {{2, 110}, {1, 90}}},           // two shown: even count
        {123, {{3, 120}, {2, 100}, {1, 80}}},  // three shown: odd count
        {7, {{7, 100}}},
    };
    Build(4, kNumberHideLeadingZeros);
    for (const Case& test : cases) {
        // The plane keeps what was drawn before, so the digits of the previous case would
        // otherwise be found too.
        CPlaneEntity::Clear(*plane);
        widget->DrawNumber(plane, 100, 50, test.value, CNumberWidget::kNumberDrawCentred);
        EXPECT_EQ(CentresOnRow(50), test.centres) << test.value;
    }
}

// The pitch is 20 + 4 = 24, so the digits start at 10, 34 and 58.
TEST_F(NumberDrawTest, SpacingWidensThePitch)
{
    Build(3, 0, 4);
    widget->DrawNumber(plane, 10, 10, 456, 0);
    EXPECT_EQ(LeftsOnRow(10), (std::map<int32_t, int32_t>{{4, 10}, {5, 34}, {6, 58}}));
}

TEST_F(NumberDrawTest, LeadingZerosAreDrawnWhenTheWidgetKeepsThem)
{
    Build(3, 0);
    widget->DrawNumber(plane, 0, 0, 5, 0);
    const auto lefts = LeftsOnRow(0);
    ASSERT_EQ(lefts.size(), 2u);  // 0 twice, then 5
    EXPECT_EQ(lefts.at(0), 0);
    EXPECT_EQ(lefts.at(5), 40);
    // Two zeros cover columns 0 to 19 and 20 to 39 and are found as one span, so the last column
    // shows that both were drawn.
    EXPECT_EQ(ColumnsOnRow(0).at(0).second, 39);
}

// At x = 290 only ten columns of the 1 fit before the edge at 300; the others would start at 310,
// 330 and 350.
TEST_F(NumberDrawTest, DigitsOffTheCanvasAreCutAndNothingElseIsTouched)
{
    Build(4, 0);
    widget->DrawNumber(plane, 290, 50, 1234, 0);
    EXPECT_EQ(LeftsOnRow(50), (std::map<int32_t, int32_t>{{1, 290}}));
    // Far off on both sides: neither call may write a pixel or wrap round on to the canvas, so the
    // cut digit from before must be all that is on the row.
    widget->DrawNumber(plane, -100000, -100000, 1234, CNumberWidget::kNumberDrawCentred);
    widget->DrawNumber(plane, INT32_MAX, INT32_MAX, 1234, 0);
    EXPECT_EQ(LeftsOnRow(50), (std::map<int32_t, int32_t>{{1, 290}}));
}

TEST_F(NumberDrawTest, SetsTheValueButLeavesTheDigitEntitiesAlone)
{
    Build(4, 0);
    // Starts from a different value, so that the 1234 found below must come from the drawing call.
    widget->SetValue(0);
    CEntity* lowest = scene.GetEntity(widget->GetDigitEntityId(0));
    ASSERT_NE(lowest, nullptr);
    const int32_t x = lowest->GetX();
    const int32_t y = lowest->GetY();
    widget->DrawNumber(plane, 100, 50, 1234, CNumberWidget::kNumberDrawCentred);
    EXPECT_EQ(widget->GetValue(), 1234);
    // Place 0 is the lowest one, hence the 4 of 1234.
    EXPECT_EQ(widget->GetDigit(0), 4);
    EXPECT_EQ(lowest->GetX(), x);
    EXPECT_EQ(lowest->GetY(), y);
}

TEST_F(NumberDrawTest, NothingWithoutAPlaneOrOnAnEntityThatIsNoPlane)
{
    Build(4, 0);
    widget->DrawNumber(nullptr, 100, 50, 1234, 0);
    // With no plane the call ends before it takes the value, so the 0 from the build stays.
    EXPECT_EQ(widget->GetValue(), 0);
    // The widget's own entity is no plane. Row 0 of the real plane is looked at, since a row drawn
    // at (0, 0) would begin there.
    widget->DrawNumber(widget->GetEntity(), 0, 0, 1234, 0);
    EXPECT_TRUE(ColumnsOnRow(0).empty());
}

// Without a build there is neither a strip nor a count of places, and the call must leave the
// plane as it is.
TEST_F(NumberDrawTest, UnbuiltWidgetDrawsNothing)
{
    widget->DrawNumber(plane, 100, 50, 1234, CNumberWidget::kNumberDrawCentred);
    EXPECT_TRUE(ColumnsOnRow(50).empty());
}

// Digits of odd width and height: the box's middle pixel stands on (x, y), as the poker table's
// result figures are placed by their centres.
class NumberDrawOddCellTest : public NumberDrawTest
{
protected:
    // Makes the strip 210 x 31, since SetUp takes its sizes from these two.
    int32_t CellWidth() const override { return 21; }
    int32_t CellHeight() const override { return 31; }
};

// The middle pixel has 10 columns and 15 rows on each side. Comparing whole spans, and the rows
// just outside, shows a shift of a single pixel at one of the edges.
TEST_F(NumberDrawOddCellTest, PokerTakeCardCount_OddWidthsAreCentredExactly)
{
    Build(1, 0);
    widget->DrawNumber(plane, 100, 50, 7, CNumberWidget::kNumberDrawCentred);
    // 21 columns from 90 to 110 around x = 100, 31 rows from 35 to 65 around y = 50.
    const std::map<int32_t, std::pair<int32_t, int32_t>> expected{{7, {90, 110}}};
    EXPECT_EQ(ColumnsOnRow(50), expected);
    EXPECT_EQ(ColumnsOnRow(35), expected);
    EXPECT_EQ(ColumnsOnRow(65), expected);
    EXPECT_TRUE(ColumnsOnRow(34).empty());
    EXPECT_TRUE(ColumnsOnRow(66).empty());
}

}  // namespace
