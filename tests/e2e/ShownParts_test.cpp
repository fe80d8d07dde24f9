// Two small changes far apart in one frame of the long-card program's table: the pane shows each
// again by itself, without the pixels between them, and the picture is what the frame holds,
// whether the table is drawn at the pane's size or larger and shown shrunk.
// In one process with the real window, the loop run as the program runs it; the paints are
// watched from outside, by a filter on the pane, and the picture is the pane's own.
#include "support/CardProgramFixture.h"
#include "support/PaneWatch.h"
#include "support/TablePictureFixture.h"

#include "engine/screen/PlaneEntity.h"
#include "engine/system/EngineSystem.h"
#include "game/CardGameAppQt.h"
#include "platform/qt/QtMessagePump.h"

#include <QEventLoop>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace card_program_test;

// The window maximised on a 1280 x 800 desktop, where the table is drawn at the pane's own size,
// or a smaller window, where it is drawn larger and shown shrunk.
struct ShownPartsWindow
{
    const char* name;
    int width = 0;  // 0: maximised
    int height = 0;
    bool shrunk = false;
};

class ShownPartsTest : public CCardProgramFixture<CCardGameApp>, public ::testing::WithParamInterface<ShownPartsWindow>
{
protected:
    void SetUp() override
    {
        MakeDesktopApplication(1280, 800);
        CCardProgramFixture<CCardGameApp>::SetUp();
    }
    // Runs the loop until the pane has had no paint for the quiet span; false past the bound.
    bool RunUntilQuiet(std::chrono::milliseconds quiet)
    {
        return card_program_test::RunUntilQuiet(watch, quiet, runBound);
    }
    CEngineSystem* Engine() { return dynamic_cast<CEngineSystem*>(app.GetTableObject()); }
    // Two visible planes of one layer whose rows overlap, the farthest apart side by side; not
    // level with each other, which the screen redraws as one band.
    bool FindPlanesSideBySide(CEntity*& left, CEntity*& right)
    {
        std::vector<CEntity*> planes;
        CScene& scene = Engine()->Scene();
        for (int32_t id = 1; id < 40000; ++id)
            if (CEntity* entity = scene.GetEntity(id); entity && entity->GetTypeCode() == CPlaneEntity::kTypeCode &&
                                                        entity->IsVisible() && entity->GetWidth() > 2 &&
                                                        entity->GetHeight() > 2)
                planes.push_back(entity);
        int32_t widest = 0;
        for (CEntity* a : planes)
            for (CEntity* b : planes) {
                if (a->GetLayer() != b->GetLayer() || a->GetBottom() <= b->GetTop() || b->GetBottom() <= a->GetTop() ||
                    a->GetTop() == b->GetTop() || a->GetBottom() == b->GetBottom())
                    continue;
                if (const int32_t gap = b->GetLeft() - a->GetRight(); gap > widest) {
                    widest = gap;
                    left = a;
                    right = b;
                }
            }
        return widest >= 100;
    }
    static QImage PictureOf(QWidget& pane) { return pane.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    CPaintWatch watch;
};

TEST_P(ShownPartsTest, ShownParts_TwoChangesFarApartInOneFrameAreShownWithoutTheSpaceBetween)
{
    UseTestSkin();
    platform::QtMessagePump pump;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(Engine(), nullptr);
    if (GetParam().width > 0) {
        frame->showNormal();
        frame->setGeometry(40, 40, GetParam().width, GetParam().height);
    }
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(500)));
    const EngineGameSet& set = Engine()->GameSet();
    ASSERT_EQ(set.deviceWidth, pane->width());
    ASSERT_EQ(set.logicalWidth > set.deviceWidth, GetParam().shrunk)
        << "logical " << set.logicalWidth << " on a pane " << set.deviceWidth << " wide";
    pane->installEventFilter(&watch);
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(1000)));
    CEntity* left = nullptr;
    CEntity* right = nullptr;
    ASSERT_TRUE(FindPlanesSideBySide(left, right)) << "no two planes side by side on the table";

    // One pixel of each, on a row both planes hold, changed before the next frame: the screen
    // redraws both planes in that frame.
    const int32_t row = std::max(left->GetTop(), right->GetTop()) + 1;
    const QImage before = PictureOf(*pane);
    watch.Reset();
    const int64_t presented = pane->PresentedFrameCount();
    for (CEntity* plane : {left, right}) {
        CPlaneEntity::SetPixel(*plane, plane->GetWidth() / 2, row - plane->GetTop(), 0x10E070);
        plane->Refresh();
        plane->MarkForRedraw();
    }
    ASSERT_TRUE(RunUntil([&] { return pane->PresentedFrameCount() > presented; }));
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(500)));
    EXPECT_EQ(pane->PresentedFrameCount(), presented + 1) << "both changes were not shown in one frame";
    const QRegion painted = watch.painted;
    const QImage after = PictureOf(*pane);
    ASSERT_EQ(after.size(), before.size());
    std::vector<QPoint> changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y))
                changed.push_back(QPoint(x, y));
    ASSERT_FALSE(changed.empty());
    // The changes lie about the two planes' middles; between them, on their rows, nothing was
    // painted.
    // The middle in the pane's pixels (of the table shown shrunk, too).
    ASSERT_GT(set.logicalWidth, 0);
    const int32_t middle =
        int32_t(int64_t(left->GetRight() + right->GetLeft()) / 2 * set.deviceWidth / set.logicalWidth);
    int32_t leftEdge = INT32_MIN, rightEdge = INT32_MAX;
    for (const QPoint& point : changed) {
        EXPECT_TRUE(painted.contains(point)) << point.x() << "," << point.y();
        if (point.x() < middle)
            leftEdge = std::max(leftEdge, point.x());
        else
            rightEdge = std::min(rightEdge, point.x());
    }
    ASSERT_NE(leftEdge, INT32_MIN);
    ASSERT_NE(rightEdge, INT32_MAX);
    ASSERT_GT(rightEdge - leftEdge, 50);
    for (const QPoint& point : changed) {
        const QPoint between((leftEdge + rightEdge) / 2, point.y());
        EXPECT_FALSE(painted.contains(between)) << "painted across to " << between.x() << "," << between.y();
    }
    pane->removeEventFilter(&watch);
}

INSTANTIATE_TEST_SUITE_P(Windows, ShownPartsTest,
                         ::testing::Values(ShownPartsWindow{"Maximised"}, ShownPartsWindow{"Shrunk", 900, 680, true}),
                         [](const ::testing::TestParamInfo<ShownPartsWindow>& info) { return info.param.name; });

}  // namespace
