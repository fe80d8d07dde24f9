// Many small changes across one row of the long-card program's table in one frame, on a window
// whose table is stretched to the pane: each is shown again by itself, none brings the ground
// between it and the next along, and every pixel that changed was painted. In one process with
// the real window and the loop run as the program runs it; paints are watched by a filter on the
// pane, and the picture is the pane's own.
#include "support/CardProgramFixture.h"
#include "support/PaneWatch.h"

#include "engine/screen/PlaneEntity.h"
#include "engine/system/EngineSystem.h"
#include "game/CardGameAppQt.h"
#include "platform/qt/QtMessagePump.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace {

using namespace card_program_test;

class ShownManyPartsTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    bool RunUntilQuiet(std::chrono::milliseconds quiet)
    {
        return card_program_test::RunUntilQuiet(watch, quiet, runBound);
    }
    CEngineSystem* Engine() { return dynamic_cast<CEngineSystem*>(app.GetTableObject()); }
    static QImage PictureOf(QWidget& pane) { return pane.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    CPaintWatch watch;
};

struct Mark
{
    CEntity* plane;
    int32_t x;  // logical column of the changed pixel
};

TEST_F(ShownManyPartsTest, ShownParts_ManyChangesAlongOneRowOfAStretchedTableAreShownEachByItself)
{
    UseTestSkin();
    platform::QtMessagePump pump;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    CEngineSystem* engine = Engine();
    ASSERT_NE(engine, nullptr);
    pane->installEventFilter(&watch);
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(1000)));
    const EngineGameSet& set = engine->GameSet();
    ASSERT_TRUE(set.deviceWidth != set.logicalWidth || set.deviceHeight != set.logicalHeight)
        << "the table is not stretched to the pane";

    // The logical row most planes of the table cross, and on it a column of each of them, the
    // columns well apart.
    std::vector<CEntity*> planes;
    CScene& scene = engine->Scene();
    for (int32_t id = 1; id < 40000; ++id)
        if (CEntity* entity = scene.GetEntity(id); entity && entity->GetTypeCode() == CPlaneEntity::kTypeCode &&
                                                    entity->IsVisible() && entity->GetWidth() > 4 &&
                                                    entity->GetHeight() > 4)
            planes.push_back(entity);
    std::map<int32_t, int> crossing;
    for (CEntity* plane : planes)
        for (int32_t y = plane->GetTop() + 1; y + 1 < plane->GetBottom(); ++y)
            ++crossing[y];
    ASSERT_FALSE(crossing.empty());
    const int32_t row =
        std::max_element(crossing.begin(), crossing.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    std::vector<Mark> marks;
    for (CEntity* plane : planes)
        if (plane->GetTop() < row && row + 1 < plane->GetBottom())
            for (int32_t x = plane->GetLeft() + 1; x + 1 < plane->GetRight(); x += 2)
                marks.push_back(Mark{plane, x});
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
    std::vector<Mark> apart;
    for (const Mark& mark : marks)
        if (mark.x >= 0 && mark.x < set.logicalWidth && (apart.empty() || mark.x - apart.back().x >= 24))
            apart.push_back(mark);
    ASSERT_GE(apart.size(), 12u) << "too few columns along row " << row;

    // One pixel at each, in one frame: a colour none of the table shows.
    const QImage before = PictureOf(*pane);
    watch.Reset();
    const int64_t presented = pane->PresentedFrameCount();
    for (const Mark& mark : apart) {
        CPlaneEntity::SetPixel(*mark.plane, mark.x - mark.plane->GetLeft(), row - mark.plane->GetTop(), 0x10E070);
        mark.plane->Refresh();
        mark.plane->MarkForRedraw();
    }
    ASSERT_TRUE(RunUntil([&] { return pane->PresentedFrameCount() > presented; }));
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(500)));
    EXPECT_EQ(pane->PresentedFrameCount(), presented + 1) << "the changes were not shown in one frame";
    const QRegion painted = watch.painted;
    const QImage after = PictureOf(*pane);
    ASSERT_EQ(after.size(), before.size());

    // Every changed pixel was painted, and the changes are where the marks are.
    std::vector<int> changedColumns;
    int changedRowsTop = after.height(), changedRowsBottom = -1;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                EXPECT_TRUE(painted.contains(QPoint(x, y))) << x << "," << y << " changed and was not painted";
                changedColumns.push_back(x);
                changedRowsTop = std::min(changedRowsTop, y);
                changedRowsBottom = std::max(changedRowsBottom, y);
            }
    ASSERT_FALSE(changedColumns.empty());
    // Between two neighbouring marks, on the changed rows, nothing was painted.
    const auto deviceX = [&](int32_t x) { return int(int64_t(x) * set.deviceWidth / set.logicalWidth); };
    int gaps = 0;
    for (size_t i = 0; i + 1 < apart.size(); ++i) {
        const int between = (deviceX(apart[i].x) + deviceX(apart[i + 1].x + 1)) / 2;
        for (int y = changedRowsTop; y <= changedRowsBottom; ++y)
            EXPECT_FALSE(painted.contains(QPoint(between, y)))
                << "painted across from mark " << i << " to " << i + 1 << " at " << between << "," << y;
        ++gaps;
    }
    EXPECT_GE(gaps, 11);
    pane->removeEventFilter(&watch);
}

}  // namespace
