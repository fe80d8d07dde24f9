// The long-card program after a round of the test table server's "idle-round", which leaves
// automatic play on with the revealed undealt cards over the banner's letters: the banner's
// colour steps draw no frame that changes nothing on the screen, and the banner still shows.
// In one process with the real window, the frames ticked on a clock the test moves.
#include "support/ScenarioRoundFixture.h"

#include "engine/screen/PlaneEntity.h"
#include "game/CardGameAppQt.h"
#include "platform/Clock.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace card_program_test;

class IdleBannerTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    CEntity* Banner(CCardTable& table)
    {
        CEntity* banner = table.GetEntityOf(table.m_AutoPlayBanner);
        return banner && banner->IsVisible() ? banner : nullptr;
    }
    static std::vector<uint32_t> CanvasOf(const CPlaneRecord& record)
    {
        const std::span<const uint32_t> pixels = record.Pixels();
        return {pixels.begin(), pixels.end()};
    }
    static QImage PictureOf(QWidget& pane)
    {
        return pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The colours differ by no more than the device's depth takes off a channel.
    static bool NearlyEqual(uint32_t a, uint32_t b)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3)
                return false;
        return true;
    }
    // The pane's pixels that show the banner's canvas where its colour stayed (not its letters):
    // each pane pixel is matched with the logical pixel that the stretch takes it from.
    int ShownBannerPixels(const QImage& picture, const CEntity& banner, const std::vector<uint32_t>& first,
                          const std::vector<uint32_t>& last)
    {
        const EngineGameSet& set = Engine()->GameSet();
        const EntityTransform& at = banner.Transform();
        const CPlaneRecord& record = *CPlaneEntity::Record(banner);
        const int32_t left = at.screenX - at.width / 2;
        const int32_t top = at.screenY - at.height / 2;
        int shown = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int32_t column = int32_t(int64_t(x) * set.logicalWidth / set.deviceWidth) - left;
                const int32_t row = int32_t(int64_t(y) * set.logicalHeight / set.deviceHeight) - top;
                if (column < 0 || row < 0 || column >= record.Width() || row >= record.Height())
                    continue;
                const size_t index = size_t(row) * size_t(record.Width()) + size_t(column);
                if ((last[index] >> 24) != 0 && first[index] == last[index] &&
                    NearlyEqual(picture.pixel(x, y), last[index]))
                    ++shown;
            }
        return shown;
    }
};

TEST_F(IdleBannerTest, CoveredRecolour_AfterARoundTheBannersColourStepsDrawNothingAndItStillShows)
{
    CCardTable* table = StartScenario("yorv", "idle-round");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    ASSERT_TRUE(RunUntil([&] { return Banner(*table) != nullptr; })) << "automatic play is not on";
    auto* pane = dynamic_cast<CQZGameTableView*>(Pane());
    ASSERT_NE(pane, nullptr);
    CEntity* banner = Banner(*table);
    ASSERT_NE(CPlaneEntity::Record(*banner), nullptr);
    const CPlaneRecord& canvas = *CPlaneEntity::Record(*banner);

    // Three seconds on the test's clock, ticked every 10 ms as the frame timer would.
    platform::FakeClock clock(platform::TickCount());
    platform::ScopedClock useClock(clock);
    const std::vector<uint32_t> first = CanvasOf(canvas);
    const int64_t drawn = Engine()->GetDrawnFrameCount();
    const int64_t presented = pane->PresentedFrameCount();
    int recolours = 0;
    for (int step = 0; step < 300; ++step) {
        const uint64_t stamp = canvas.WriteStamp();
        clock.Advance(10);
        pane->FrameTick();
        recolours += canvas.WriteStamp() != stamp ? 1 : 0;
    }

    // The colour steps ran and changed the letters, which the cards cover.
    EXPECT_GE(recolours, 25);
    const std::vector<uint32_t> last = CanvasOf(canvas);
    EXPECT_NE(first, last);
    // Frames were drawn (the undealt cards' loop), and each changed what the pane shows.
    EXPECT_GT(pane->PresentedFrameCount(), presented);
    EXPECT_EQ(Engine()->GetDrawnFrameCount() - drawn, pane->PresentedFrameCount() - presented)
        << "frames were drawn that changed nothing on the screen";
    // The banner still shows where the cards leave it uncovered.
    EXPECT_NE(Banner(*table), nullptr);
    EXPECT_GE(ShownBannerPixels(PictureOf(*pane), *banner, first, last), 1000);
}

}  // namespace
