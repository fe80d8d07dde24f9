// The long-card program after a round of the test table server's "idle-round", which leaves
// automatic play on with the revealed undealt cards over the banner's letters: the banner's
// colour steps neither write its canvas nor wake the pane, no frame is drawn that changes
// nothing on the screen, and the banner still shows. When the start button takes the cards
// away, the first frame shows the letters in the colour of the last step due, as if every step
// had recoloured them on time.
// After a round without automatic play, each step of the ring around the undealt cards shows
// only its border again, and the pane then shows what a whole redraw shows.
// At rest after a round, the pane wakes only for the ring's steps and its longest rest: the
// hidden banner's steps and the parked pointer's frames are made up when it wakes anyway.
// In one process with the real window, the frames ticked on a clock the test moves.
#include "support/PaneWatch.h"
#include "support/ScenarioRoundFixture.h"
#include "support/TablePictureFixture.h"

#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "game/CardGameAppQt.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QRect>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace card_program_test;

class IdleBannerTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    // On a 1280 x 800 desktop the maximised table is drawn at the pane's own size, and the
    // round's undealt cards lie over the banner's letters; on a narrower pane the table is
    // shown shrunk, laid out taller, and the letters stand clear below the cards.
    void SetUp() override
    {
        MakeDesktopApplication(1280, 800);
        CScenarioRoundFixture<CCardGameApp>::SetUp();
    }
    CEntity* Banner(CCardTable& table)
    {
        CEntity* banner = table.GetEntityOf(table.m_AutoPlayBanner);
        return banner && banner->IsVisible() ? banner : nullptr;
    }
    // The round of "idle-round" played out, automatic play left on and its banner shown over the
    // revealed undealt cards.
    void PlayRoundWithAutoPlay(CCardTable*& table, CQZGameTableView*& pane, CEntity*& banner)
    {
        table = StartScenario("yorv", "idle-round");
        ASSERT_NE(table, nullptr) << session.Transcript();
        ASSERT_TRUE(Reached("send end")) << Where();
        ExpectCleanEnd();
        ASSERT_TRUE(RunUntil([&] { return Banner(*table) != nullptr; })) << "automatic play is not on";
        pane = dynamic_cast<CQZGameTableView*>(Pane());
        ASSERT_NE(pane, nullptr);
        banner = Banner(*table);
        ASSERT_NE(CPlaneEntity::Record(*banner), nullptr);
        const EngineGameSet& set = Engine()->GameSet();
        ASSERT_EQ(set.logicalWidth, set.deviceWidth) << "the table is not drawn at the pane's size";
        ASSERT_EQ(set.logicalHeight, set.deviceHeight) << "the table is not drawn at the pane's size";
    }
    // The round of "idle-round-offered-nothing" played out, automatic play left off, and the ring
    // looping around the revealed undealt cards.
    void PlayRoundWithoutAutoPlay(CCardTable*& table, CQZGameTableView*& pane, CEntity*& ring)
    {
        table = StartScenario("yorv", "idle-round-offered-nothing");
        ASSERT_NE(table, nullptr) << session.Transcript();
        ExpectCleanEnd();
        pane = dynamic_cast<CQZGameTableView*>(Pane());
        ASSERT_NE(pane, nullptr);
        ring = FindRing();
        ASSERT_NE(ring, nullptr) << "no ring around the undealt cards";
    }
    static std::vector<uint32_t> CanvasOf(const CPlaneRecord& record)
    {
        const std::span<const uint32_t> pixels = record.Pixels();
        return {pixels.begin(), pixels.end()};
    }
    // The looping ring of frames around the revealed undealt cards.
    CEntity* FindRing()
    {
        CScene& scene = Engine()->Scene();
        for (int32_t id = 1; id < 40000; ++id)
            if (CEntity* entity = scene.GetEntity(id); entity && entity->GetTypeCode() == CImageEntity::kTypeCode &&
                                                        entity->IsVisible() && CImageEntity::GetFrameCount(*entity) > 1 &&
                                                        entity->GetWidth() >= 100 && entity->GetHeight() >= 100)
                return entity;
        return nullptr;
    }
    // The pane's pixels that show the logical rectangle, each taken from a pixel inside it.
    QRect DeviceRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        const EngineGameSet& set = Engine()->GameSet();
        auto across = [&](int32_t x) { return int((int64_t(x) * set.deviceWidth + set.logicalWidth - 1) / set.logicalWidth); };
        auto down = [&](int32_t y) {
            return int((int64_t(y) * set.deviceHeight + set.logicalHeight - 1) / set.logicalHeight);
        };
        return QRect(QPoint(across(left), down(top)), QPoint(across(right) - 1, down(bottom) - 1));
    }
    static int64_t AreaOf(const QRegion& region)
    {
        int64_t area = 0;
        for (const QRect& rect : region)
            area += int64_t(rect.width()) * rect.height();
        return area;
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
    CCardTable* table = nullptr;
    CQZGameTableView* pane = nullptr;
    CEntity* banner = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayRoundWithAutoPlay(table, pane, banner));
    const CPlaneRecord& canvas = *CPlaneEntity::Record(*banner);

    platform::FakeClock clock(platform::TickCount());
    platform::ScopedClock useClock(clock);
    const std::vector<uint32_t> first = CanvasOf(canvas);
    const uint64_t stamp = canvas.WriteStamp();
    const ApplyRecord* colours = Engine()->Scene().FindActiveApply(table->m_AutoPlayBannerApply);
    ASSERT_NE(colours, nullptr);
    const uint32_t firstStep = colours->params.LastTick();

    // Three seconds on the test's clock, each tick when the pane's frame timer would fire: the
    // colour steps never wake it (ten a second); the pictures that loop through frames do.
    std::vector<CEntity*> loops;
    for (int32_t id = 1; id < 40000; ++id)
        if (CEntity* entity = Engine()->Scene().GetEntity(id); entity &&
                                                                entity->GetTypeCode() == CImageEntity::kTypeCode &&
                                                                CImageEntity::GetFrameCount(*entity) > 1)
            loops.push_back(entity);
    const auto frames = [&] {
        std::vector<int32_t> shown;
        for (const CEntity* entity : loops)
            shown.push_back(CImageEntity::GetFrame(*entity));
        return shown;
    };
    pane->FrameTick();
    const uint32_t start = platform::TickCount();
    int loopSteps = 0, otherWakes = 0;
    while (platform::TickCount() - start < 3000) {
        const int wait = pane->NextFrameTickMs();
        ASSERT_GE(wait, 0) << "the frame timer is not armed";
        const std::vector<int32_t> before = frames();
        clock.Advance(uint32_t(std::max(wait, 1)));
        pane->FrameTick();
        (frames() != before ? loopSteps : otherWakes) += 1;
    }
    // Besides, the longest rest (twice a second) and the odd wake of the game's own.
    EXPECT_LE(otherWakes, 10) << "with " << loopSteps << " steps of the pictures' loops";
    // Then three seconds ticked every 10 ms.
    const int64_t drawn = Engine()->GetDrawnFrameCount();
    const int64_t presented = pane->PresentedFrameCount();
    for (int step = 0; step < 300; ++step) {
        clock.Advance(10);
        pane->FrameTick();
    }

    // The colour steps ran, each at its time, and wrote nothing: the cards cover the letters.
    colours = Engine()->Scene().FindActiveApply(table->m_AutoPlayBannerApply);
    ASSERT_NE(colours, nullptr);
    EXPECT_GE(colours->params.LastTick() - firstStep, 55u * colours->params.Period());
    EXPECT_LE(platform::TickCount() - colours->params.LastTick(), colours->params.Period());
    EXPECT_EQ(canvas.WriteStamp(), stamp);
    const std::vector<uint32_t> last = CanvasOf(canvas);
    EXPECT_EQ(first, last);
    // Frames were drawn (the marks' and cards' loops), and each changed what the pane shows.
    EXPECT_GT(pane->PresentedFrameCount(), presented);
    EXPECT_EQ(Engine()->GetDrawnFrameCount() - drawn, pane->PresentedFrameCount() - presented)
        << "frames were drawn that changed nothing on the screen";
    // The banner still shows where the cards leave it uncovered.
    EXPECT_NE(Banner(*table), nullptr);
    EXPECT_GE(ShownBannerPixels(PictureOf(*pane), *banner, first, last), 1000);
}

TEST_F(IdleBannerTest, RingSteps_AfterARoundEachStepOfTheUndealtCardsRingShowsOnlyItsBorder)
{
    CCardTable* table = nullptr;
    CQZGameTableView* pane = nullptr;
    CEntity* ring = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayRoundWithoutAutoPlay(table, pane, ring));
    // Its middle, where the cards show through it, and its whole box, in the view and on the
    // pane.
    constexpr int32_t kBorder = 8;
    const EngineRect viewMiddle{ring->GetLeft() + kBorder, ring->GetTop() + kBorder, ring->GetRight() - kBorder,
                                ring->GetBottom() - kBorder};
    const int64_t viewBox = int64_t(ring->GetRight() - ring->GetLeft()) * (ring->GetBottom() - ring->GetTop());
    const QRect middle = DeviceRect(ring->GetLeft() + kBorder, ring->GetTop() + kBorder, ring->GetRight() - kBorder,
                                    ring->GetBottom() - kBorder);
    const QRect box = DeviceRect(ring->GetLeft(), ring->GetTop(), ring->GetRight(), ring->GetBottom());
    ASSERT_FALSE(middle.isEmpty());

    // Up to five seconds on the test's clock, ticked every 10 ms as the frame timer would, until
    // the ring has taken enough steps; the last tick is one of its steps.
    platform::FakeClock clock(platform::TickCount());
    platform::ScopedClock useClock(clock);
    CPaintWatch watch;
    pane->installEventFilter(&watch);
    constexpr int kSteps = 16;
    int steps = 0;
    int overKept = 0;
    for (int tick = 0; tick < 500 && steps < kSteps; ++tick) {
        const int32_t frame = CImageEntity::GetFrame(*ring);
        const int64_t presented = pane->PresentedFrameCount();
        watch.Reset();
        clock.Advance(10);
        pane->FrameTick();
        if (CImageEntity::GetFrame(*ring) == frame)
            continue;
        ++steps;
        overKept += Engine()->Scene().GetScreen().DrewBeneathFromKept() ? 1 : 0;
        // Each step draws its border again, and nothing of the middle it leaves as it was.
        int64_t redrawn = 0;
        for (const EngineRect& area : Engine()->Scene().GetScreen().GetDirtyList()) {
            EXPECT_FALSE(area.Intersects(viewMiddle)) << "step " << steps << " drew the ring's middle again";
            redrawn += int64_t(area.right - area.left) * (area.bottom - area.top);
        }
        EXPECT_LT(redrawn, viewBox / 2) << "step " << steps;
        // Each step is shown: its border, and nothing of the middle.
        EXPECT_EQ(pane->PresentedFrameCount(), presented + 1) << "step " << steps;
        EXPECT_FALSE(watch.painted.intersects(middle)) << "step " << steps << " painted the ring's middle";
        EXPECT_LT(AreaOf(watch.painted.intersected(box)), AreaOf(QRegion(box)) / 2) << "step " << steps;
    }
    pane->removeEventFilter(&watch);
    ASSERT_EQ(steps, kSteps);
    // From its second step on, the ring alone changes: each step is drawn over the pixels kept
    // beneath it.
    EXPECT_GE(overKept, kSteps - 1);

    // What the pane shows is what the whole view drawn again shows: that frame, drawn well
    // before the ring's next step, changes nothing.
    const QImage shown = PictureOf(*pane);
    const int32_t frame = CImageEntity::GetFrame(*ring);
    const int64_t presented = pane->PresentedFrameCount();
    const int64_t drawn = Engine()->GetDrawnFrameCount();
    Engine()->Scene().GetScreen().InvalidateAll();
    for (int tick = 0; tick < 50 && Engine()->GetDrawnFrameCount() == drawn; ++tick) {
        clock.Advance(1);
        pane->FrameTick();
    }
    ASSERT_GT(Engine()->GetDrawnFrameCount(), drawn);
    ASSERT_EQ(CImageEntity::GetFrame(*ring), frame);
    EXPECT_EQ(pane->PresentedFrameCount(), presented);
    EXPECT_EQ(PictureOf(*pane), shown);
}

TEST_F(IdleBannerTest, IdleSchedule_AfterARoundThePaneWakesOnlyForTheRingAndItsRest)
{
    CCardTable* table = nullptr;
    CQZGameTableView* pane = nullptr;
    CEntity* ring = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayRoundWithoutAutoPlay(table, pane, ring));
    CScene& scene = Engine()->Scene();
    CEntity* pointer = scene.GetEntity(table->m_PointerImage);
    ASSERT_NE(pointer, nullptr);
    ASSERT_EQ(table->GetEntityOf(table->m_AutoPlayBanner)->IsVisible(), false);

    // Five seconds on the test's clock, each tick when the pane's frame timer would fire.
    platform::FakeClock clock(platform::TickCount());
    platform::ScopedClock useClock(clock);
    pane->FrameTick();
    const uint32_t start = platform::TickCount();
    int ringSteps = 0, otherWakes = 0;
    while (platform::TickCount() - start < 5000) {
        const int wait = pane->NextFrameTickMs();
        ASSERT_GE(wait, 0) << "the frame timer is not armed";
        ASSERT_LE(wait, int(CQZGameTableView::kLongestRestMs));
        const int32_t frame = CImageEntity::GetFrame(*ring);
        clock.Advance(uint32_t(std::max(wait, 1)));
        pane->FrameTick();
        (CImageEntity::GetFrame(*ring) != frame ? ringSteps : otherWakes) += 1;
    }
    // The ring steps every 155 ms or so; besides, the longest rest (twice a second) and the
    // odd wake of the game's own, never the ten a second of the hover and the banner.
    EXPECT_GE(ringSteps, 25);
    EXPECT_LE(otherWakes, 15);

    // The hidden banner and the parked pointer have had every call they were due, each at the
    // time it would have had: after the last wake, none is more than a period behind, and the
    // banner's calls came at whole periods from its start.
    const uint32_t now = platform::TickCount();
    for (int32_t applyId : {table->m_AutoPlayBannerApply}) {
        const ApplyRecord* record = scene.FindActiveApply(applyId);
        ASSERT_NE(record, nullptr);
        EXPECT_LE(now - record->params.LastTick(), record->params.Period());
    }
    // The pointer's frame is the one its time since the start of its loop gives.
    const ApplyRecord* frames = nullptr;
    for (int32_t id = 1; id < 100000 && !frames; ++id)
        if (const ApplyRecord* record = scene.FindActiveApply(id); record && record->entityId == pointer->GetId())
            frames = record;
    ASSERT_NE(frames, nullptr);
    EXPECT_LE(now - frames->params.LastTick(), frames->params.Period());
}

TEST_F(IdleBannerTest, CoveredRecolour_WhenTheStartButtonTakesTheCardsAwayTheLettersShowTheLastStepsColour)
{
    CCardTable* table = nullptr;
    CQZGameTableView* pane = nullptr;
    CEntity* banner = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayRoundWithAutoPlay(table, pane, banner));
    const CPlaneRecord& canvas = *CPlaneEntity::Record(*banner);

    // From here on the table's random source is the test's: each step's three bytes are known.
    std::vector<int> draws;
    uint32_t seed = 20261220;
    table->SetRandom([&] {
        seed = seed * 1103515245u + 12345u;
        draws.push_back(int((seed >> 16) & 0x7FFF));
        return draws.back();
    });
    // The colour the last whole step drew (the key and white are never taken).
    const auto lastColour = [&](uint32_t& colour) {
        bool found = false;
        for (size_t at = 0; at + 3 <= draws.size(); at += 3) {
            const uint32_t drawn = uint32_t(draws[at] & 0xFF) << 16 | uint32_t(draws[at + 1] & 0xFF) << 8 |
                                   uint32_t(draws[at + 2] & 0xFF);
            if (drawn != 0xFF00FF && drawn != 0xFFFFFF) {
                colour = drawn;
                found = true;
            }
        }
        return found;
    };

    // Two seconds covered, ticked every 10 ms as the frame timer would: nothing is written.
    platform::FakeClock clock(platform::TickCount());
    platform::ScopedClock useClock(clock);
    const std::vector<uint32_t> first = CanvasOf(canvas);
    for (int step = 0; step < 200; ++step) {
        clock.Advance(10);
        pane->FrameTick();
    }
    ASSERT_EQ(CanvasOf(canvas), first);
    ASSERT_GE(draws.size(), 3u * 15);

    // Space presses the start button, which takes the round's cards away; each frame from then
    // on shows the letters in the colour of the last step due, whatever steps were kept back.
    const QString text = QStringLiteral(" ");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, text);
    QCoreApplication::sendEvent(pane, &press);
    QCoreApplication::sendEvent(pane, &release);
    const int64_t drawn = Engine()->GetDrawnFrameCount();
    int firstShown = -1;
    for (int tick = 0; tick < 30; ++tick) {
        clock.Advance(10);
        pane->FrameTick();
        if (Engine()->GetDrawnFrameCount() == drawn)
            continue;
        uint32_t colour = 0;
        ASSERT_TRUE(lastColour(colour));
        const uint32_t pixel = canvas.PixelOf(colour);
        // The canvas: every pixel the steps changed has the last colour.
        const std::vector<uint32_t> now = CanvasOf(canvas);
        int letters = 0;
        for (size_t at = 0; at < now.size(); ++at)
            if (now[at] != first[at]) {
                ++letters;
                ASSERT_EQ(now[at], pixel) << "tick " << tick << " pixel " << at;
            }
        // The pane: a letter shows the last colour or what lies over it, never an earlier one.
        const QImage picture = PictureOf(*pane);
        const EngineGameSet& set = Engine()->GameSet();
        const EntityTransform& at = banner->Transform();
        const int32_t left = at.screenX - at.width / 2, top = at.screenY - at.height / 2;
        int shown = 0, stale = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int32_t column = int32_t(int64_t(x) * set.logicalWidth / set.deviceWidth) - left;
                const int32_t row = int32_t(int64_t(y) * set.logicalHeight / set.deviceHeight) - top;
                if (column < 0 || row < 0 || column >= canvas.Width() || row >= canvas.Height())
                    continue;
                const size_t index = size_t(row) * size_t(canvas.Width()) + size_t(column);
                if (now[index] == first[index])
                    continue;
                if (NearlyEqual(picture.pixel(x, y), pixel))
                    ++shown;
                else if (NearlyEqual(picture.pixel(x, y), first[index]))
                    ++stale;
            }
        EXPECT_EQ(stale, 0) << "tick " << tick;
        if (letters > 0 && shown >= 200 && firstShown < 0)
            firstShown = tick;
    }
    // The letters showed in the first frame drawn after the key.
    EXPECT_GE(firstShown, 0) << "the letters never showed";
    EXPECT_LE(firstShown, 1);
}

}  // namespace
