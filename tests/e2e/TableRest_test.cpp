// The long-card program at rest, in one process with its real window and the test table server,
// the loop run as the program runs it: the table pane paints nothing while the table rests;
// a notice from the server that changes one seat brings paints over that seat's area only, and
// then the pane is quiet again. The paints are watched from outside, by a filter on the pane.
#include "support/CardProgramFixture.h"
#include "support/PaneWatch.h"

#include "game/CardGameAppQt.h"
#include "platform/qt/QtMessagePump.h"

#include <QEventLoop>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace card_program_test;

std::vector<uint8_t> CopyOf(const ScreenTarget& frame)
{
    if (!frame.IsUsable())
        return {};
    return std::vector<uint8_t>(frame.pixels, frame.pixels + int64_t(frame.height) * frame.RowBytes());
}

class TableRestTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    // Runs the loop until the pane has had no paint for the quiet span; false past the bound.
    bool RunUntilQuiet(std::chrono::milliseconds quiet)
    {
        return card_program_test::RunUntilQuiet(watch, quiet, runBound);
    }
    bool RunUntilPainted()
    {
        const auto until = std::chrono::steady_clock::now() + runBound;
        while (watch.paints == 0 && std::chrono::steady_clock::now() < until)
            RunLoopFor(20);
        return watch.paints > 0;
    }

    CPaintWatch watch;
};

TEST_F(TableRestTest, TableRest_PaintsNothingAtRestAndOnlyTheChangedSeatAfterANotice)
{
    UseTestSkin();
    platform::QtMessagePump pump;
    CQZGameTableView* pane = EnterTable();
    ASSERT_NE(pane, nullptr);
    IHostedEngine* engine = pane->GetEngine();
    ASSERT_NE(engine, nullptr);
    pane->installEventFilter(&watch);

    // The table is drawn (its first frame may have been painted while the table was entered),
    // then settles.
    ASSERT_TRUE(RunUntil([&] { return pane->PresentedFrameCount() > 0 || watch.paints > 0; }));
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(1000)));

    // At rest (the auto-play banner's colours change on, hidden): not one paint.
    watch.Reset();
    RunLoopFor(2000);
    EXPECT_EQ(watch.paints, 0);
    EXPECT_TRUE(watch.painted.isEmpty());

    // Seat 2 (user 102) is ready: its name plate changes colour and its ready sign shows.
    const std::vector<uint8_t> before = CopyOf(engine->PresentedFrame());
    ASSERT_FALSE(before.empty());
    watch.Reset();
    ASSERT_TRUE(session.ServerCommand("push 201160 " + HexOfInt32(102) + HexOfInt32(0) + HexOfInt32(kTable) +
                                      HexOfInt32(2) + std::string(32, '0')))
        << session.Transcript();
    ASSERT_TRUE(RunUntilPainted()) << session.Transcript();
    ASSERT_TRUE(RunUntilQuiet(std::chrono::milliseconds(1000)));

    const ScreenTarget frame = engine->PresentedFrame();
    const std::vector<uint8_t> after = CopyOf(frame);
    ASSERT_EQ(after.size(), before.size());
    // Every pixel that changed was painted again, and nothing much besides.
    int changed = 0;
    int unpainted = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const size_t at = size_t(y) * size_t(frame.RowBytes()) + size_t(x) * size_t(frame.bytesPerPixel);
            bool same = true;
            for (int32_t byte = 0; byte < frame.bytesPerPixel; ++byte)
                same = same && before[at + size_t(byte)] == after[at + size_t(byte)];
            if (same)
                continue;
            ++changed;
            if (!watch.painted.contains(QPoint(x, y)))
                ++unpainted;
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(unpainted, 0);
    int64_t paintedArea = 0;
    for (const QRect& rect : watch.painted)
        paintedArea += int64_t(rect.width()) * rect.height();
    EXPECT_GT(paintedArea, 0);
    EXPECT_LT(paintedArea, int64_t(pane->width()) * pane->height() / 8)
        << "painted " << watch.painted.boundingRect().width() << "x" << watch.painted.boundingRect().height();

    // And then the table rests again.
    watch.Reset();
    RunLoopFor(1500);
    EXPECT_EQ(watch.paints, 0);
    pane->removeEventFilter(&watch);
}

}  // namespace
