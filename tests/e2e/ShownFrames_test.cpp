// The long-card program's table pane shows again only pixels that changed: a frame that redraws
// an area into the very same pixels (a recolour to a colour the canvas does not hold, an entity
// refreshed without a change) hands nothing to the window system, while a real change is still
// shown. In one process with the real window, the loop run as the program runs it; the paints
// are watched from outside, by a filter on the pane, and the picture is the pane's own.
#include "support/CardProgramFixture.h"
#include "support/PaneWatch.h"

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

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace card_program_test;

class ShownFramesTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    // Runs the loop until the pane has had no paint for the quiet span; false past the bound.
    bool RunUntilQuiet(std::chrono::milliseconds quiet)
    {
        return card_program_test::RunUntilQuiet(watch, quiet, runBound);
    }
    // Runs the loop until the screen has drawn everything it was asked to; false past the bound.
    bool RunUntilDrawn(IHostedEngine& engine)
    {
        const auto until = std::chrono::steady_clock::now() + runBound;
        while (engine.TimeUntilWork() == 0 && std::chrono::steady_clock::now() < until)
            RunLoopFor(20);
        return engine.TimeUntilWork() != 0;
    }
    CEngineSystem* Engine() { return dynamic_cast<CEngineSystem*>(app.GetTableObject()); }
    std::vector<CEntity*> VisiblePlanes()
    {
        std::vector<CEntity*> planes;
        CScene& scene = Engine()->Scene();
        for (int32_t id = 1; id < 40000; ++id)
            if (CEntity* entity = scene.GetEntity(id);
                entity && entity->GetTypeCode() == CPlaneEntity::kTypeCode && entity->IsVisible())
                planes.push_back(entity);
        return planes;
    }
    static QImage PictureOf(QWidget& pane) { return pane.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    CPaintWatch watch;
};

TEST_F(ShownFramesTest, ShownFrames_AnUnchangedRecolourPresentsNothingAndARealChangeIsShown)
{
    UseTestSkin();
    platform::QtMessagePump pump;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    IHostedEngine* engine = pane->GetEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(Engine(), nullptr);
    pane->installEventFilter(&watch);
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(1000)));
    ASSERT_GT(pane->PresentedFrameCount(), 0);

    // Every plane the table shows (the name plates among them) recoloured from a colour none of
    // them holds, and refreshed as a recolour is: the screen draws them all again.
    const std::vector<CEntity*> planes = VisiblePlanes();
    ASSERT_FALSE(planes.empty());
    const int64_t presented = pane->PresentedFrameCount();
    const QImage before = PictureOf(*pane);
    watch.Reset();
    for (CEntity* plane : planes) {
        EXPECT_FALSE(CPlaneEntity::ReplaceColour(*plane, 0x123457, 0x654321));
        plane->Refresh();
        plane->MarkForRedraw();
    }
    EXPECT_EQ(engine->TimeUntilWork(), 0u) << "the planes were not drawn again";
    ASSERT_TRUE(RunUntilDrawn(*engine));
    RunLoopFor(300);
    EXPECT_EQ(pane->PresentedFrameCount(), presented);
    EXPECT_EQ(watch.paints, 0);
    EXPECT_TRUE(PictureOf(*pane) == before);

    // Seat 2 (user 102) is ready: its name plate changes colour and its ready sign shows; that is
    // presented, and only around what changed.
    watch.Reset();
    ASSERT_TRUE(session.ServerCommand("push 201160 " + HexOfInt32(102) + HexOfInt32(0) + HexOfInt32(kTable) +
                                      HexOfInt32(2) + std::string(32, '0')))
        << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return pane->PresentedFrameCount() > presented; })) << session.Transcript();
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(1000)));
    // The picture is taken by painting the pane, so what the frames painted is taken first.
    const QRegion painted = watch.painted;
    const QImage after = PictureOf(*pane);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    int unpainted = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) == before.pixel(x, y))
                continue;
            ++changed;
            if (!painted.contains(QPoint(x, y)))
                ++unpainted;
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(unpainted, 0);
    EXPECT_LT(painted.boundingRect().width() * int64_t(painted.boundingRect().height()),
              int64_t(pane->width()) * pane->height() / 8);
    pane->removeEventFilter(&watch);
}

}  // namespace
