// What the player reads on a 1600 x 1000 desktop: the base score's and silver's digits stand
// apart, each from its neighbours and from the unit, with their captions whole below the table's
// border, and the player list's realistic rows show whole.
#include "support/PlayerListPicture.h"
#include "support/TablePictureFixture.h"

#include "game/CardGameAppQt.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class ReadableWideLongCardTest : public CTablePictureFixture<CCardGameApp, 1600, 1000>
{
protected:
    // The runs of columns of the area in which the two pictures differ: what a step drew there,
    // piece by piece from the left.
    static std::vector<std::pair<int, int>> DrawnRuns(const QImage& before, const QImage& after,
                                                      const QRect& area)
    {
        std::vector<std::pair<int, int>> runs;
        const QRect inside = area.intersected(before.rect()).intersected(after.rect());
        bool inRun = false;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            bool drawn = false;
            for (int y = inside.top(); y <= inside.bottom() && !drawn; ++y)
                drawn = !SameColour(before.pixel(x, y), after.pixel(x, y));
            if (drawn && !inRun)
                runs.push_back({x, x});
            if (drawn)
                runs.back().second = x;
            inRun = drawn;
        }
        return runs;
    }
    // The last row of the table's gold border line along the top, where nothing stands on it
    // (three quarters across, right of the top seat's plate).
    static int BorderBottom(const QImage& shown)
    {
        const int x = shown.width() * 7 / 8;
        int bottom = -1;
        for (int y = 0; y < std::min(60, shown.height()); ++y) {
            const QRgb pixel = shown.pixel(x, y);
            if (qRed(pixel) > 150 && qGreen(pixel) > 100 && qRed(pixel) - qBlue(pixel) > 80)
                bottom = y;
        }
        return bottom;
    }
};

using ReadablePlayerListWideTest = CPlayerListPictureFixture<CCardGameApp, 1600, 1000>;

// The round of base score 10 and base silver 100: right of each caption the number's digits,
// then its unit, every one a piece of its own with the table between; the captions' top rows
// stand below the table's border, as in the caption pictures.
TEST_F(ReadableWideLongCardTest, BaseDigitsApart_EachDigitAndTheUnitStandAlone)
{
    QImage before, started;
    ASSERT_TRUE(StartLongCardRound("bao", before, started)) << Where() << session.Transcript();
    CCardTable* table = app.GetTableObject();
    Save(started, "wide_base_values");
    const struct
    {
        int32_t plane;
        int digits;
        int captionSlot;
    } numbers[] = {{table->m_BaseScorePlane, 2, 126}, {table->m_BaseSilverPlane, 3, 127}};
    for (const auto& number : numbers) {
        SCOPED_TRACE(number.digits);
        const QRect plane = AreaOf(number.plane);
        ASSERT_FALSE(plane.isEmpty());
        // The number runs right from the plane's middle, past the caption.
        const QRect row(plane.right() + 1, plane.top(), 220, plane.height());
        const std::vector<std::pair<int, int>> runs = DrawnRuns(before, started, row);
        EXPECT_EQ(int(runs.size()), number.digits + 1) << "the digits and the unit run together";

        // The caption: its first shown row in the picture is where the caption picture has its
        // first row of letters, not lower (the border does not cover it).
        const PictureInfo* caption =
            CResourceManager::Instance().GetPicture(table->GetObject(number.captionSlot));
        ASSERT_NE(caption, nullptr);
        ASSERT_EQ(caption->BytesPerPixel(), 4);
        int firstPictureRow = -1;
        for (int y = 0; y < caption->height && firstPictureRow < 0; ++y)
            for (int x = 0; x < caption->width; ++x) {
                const uint8_t* pixel = caption->pixels.get() + (size_t(y) * caption->width + size_t(x)) * 4;
                if (pixel[3] == 255 && !(pixel[2] == 0xFF && pixel[1] == 0 && pixel[0] == 0xFF)) {
                    firstPictureRow = y;
                    break;
                }
            }
        ASSERT_GE(firstPictureRow, 0);
        const QRect captionArea(plane.left(), plane.top(), caption->width, caption->height);
        int firstShownRow = -1;
        for (int y = captionArea.top(); y <= captionArea.bottom() && firstShownRow < 0; ++y)
            for (int x = captionArea.left(); x <= captionArea.right(); ++x)
                if (!SameColour(before.pixel(x, y), started.pixel(x, y))) {
                    firstShownRow = y - captionArea.top();
                    break;
                }
        EXPECT_EQ(firstShownRow, firstPictureRow);
        // And the caption's top stands clear below the table's border: the border's bright line
        // lies above the caption's first row with a row of felt at least between.
        EXPECT_GE(captionArea.top() + firstPictureRow, BorderBottom(started) + 2);
    }
}

// About 390 pixels: every column with texts.
TEST_F(ReadablePlayerListWideTest, PlayerListReadable_NamesLevelsAndSilverWholeAt1600)
{
    ExpectPlayerListReadable("1600", {"用户名", "级别", "积分", "银子", "旁观对象"});
}

} // namespace
