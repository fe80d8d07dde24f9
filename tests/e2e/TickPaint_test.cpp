// The long-card program's table, in one process with its real window: a frame's change is on
// the window when the frame tick that drew it returns (painted in that tick, not on a later turn
// of the loop), in one paint, and nothing is painted for it afterwards. What the window holds is
// read from its backing store, the picture the window system is given.
#include "support/CardProgramFixture.h"
#include "support/PaneWatch.h"

#include "engine/screen/PlaneEntity.h"
#include "engine/system/EngineSystem.h"
#include "game/CardGameAppQt.h"
#include "platform/qt/QtMessagePump.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace card_program_test;

class TickPaintTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    CEngineSystem* Engine() { return dynamic_cast<CEngineSystem*>(app.GetTableObject()); }
    // The table's visible planes, the largest first.
    std::vector<CEntity*> Planes()
    {
        std::vector<CEntity*> planes;
        CScene& scene = Engine()->Scene();
        for (int32_t id = 1; id < 40000; ++id)
            if (CEntity* entity = scene.GetEntity(id); entity && entity->GetTypeCode() == CPlaneEntity::kTypeCode &&
                                                        entity->IsVisible() && entity->GetWidth() > 4 &&
                                                        entity->GetHeight() > 4)
                planes.push_back(entity);
        std::stable_sort(planes.begin(), planes.end(), [](const CEntity* a, const CEntity* b) {
            return int64_t(a->GetWidth()) * a->GetHeight() > int64_t(b->GetWidth()) * b->GetHeight();
        });
        return planes;
    }
    // The pane's part of the window's backing store, as it stands.
    static QImage WindowPicture(QWidget& pane)
    {
        QBackingStore* store = pane.window()->backingStore();
        if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
            return {};
        const QImage& whole = *static_cast<QImage*>(store->paintDevice());
        const QPoint origin = pane.mapTo(pane.window(), QPoint(0, 0));
        return whole.copy(QRect(origin, pane.size())).convertToFormat(QImage::Format_RGB32);
    }
    static std::vector<QPoint> Differences(const QImage& a, const QImage& b)
    {
        std::vector<QPoint> points;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    points.push_back(QPoint(x, y));
        return points;
    }

    CPaintWatch watch;
};

TEST_F(TickPaintTest, TickPaint_AFramesChangeIsOnTheWindowWhenItsTickReturns)
{
    UseTestSkin();
    platform::QtMessagePump pump;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(Engine(), nullptr);
    pane->installEventFilter(&watch);
    ASSERT_TRUE(RunUntilQuiet(watch, std::chrono::milliseconds(1000), runBound));
    const QImage before = WindowPicture(*pane);
    ASSERT_FALSE(before.isNull()) << "the window's backing store is not a picture";
    ASSERT_EQ(before, pane->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // A few pixels of a plane change (one another item does not cover); the next tick is due
    // (the frame interval has passed, the loop did not run in between).
    const int64_t presented = pane->PresentedFrameCount();
    for (CEntity* plane : Planes()) {
        for (int32_t x = 1; x < 4; ++x)
            CPlaneEntity::SetPixel(*plane, plane->GetWidth() / 2 + x, plane->GetHeight() / 2, 0x10E070);
        plane->Refresh();
        plane->MarkForRedraw();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        watch.Reset();
        pane->FrameTick();
        if (pane->PresentedFrameCount() != presented)
            break;
    }

    // On return: shown, in one paint, and the window holds what the pane presents.
    EXPECT_EQ(pane->PresentedFrameCount(), presented + 1);
    EXPECT_EQ(watch.paints, 1);
    const QImage after = WindowPicture(*pane);
    const std::vector<QPoint> changed = Differences(before, after);
    EXPECT_FALSE(changed.empty()) << "the change was not on the window when the tick returned";
    for (const QPoint& point : changed)
        EXPECT_TRUE(watch.painted.contains(point)) << point.x() << "," << point.y();
    EXPECT_EQ(after, pane->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // The loop runs on: no second paint for the same change, and the window stays as it is.
    watch.Reset();
    RunLoopFor(300);
    EXPECT_EQ(watch.paints, 0);
    EXPECT_EQ(WindowPicture(*pane), after);
    pane->removeEventFilter(&watch);
}

}  // namespace
