// A stretched picture redone only where the logical one changed: each device pixel reads only
// source pixels inside the area its sources map to, several areas at once come out as one at a
// time, and frames of moving, overlapping cards end with the device picture a fresh engine
// stretches whole from the same table, on every row-loop path, larger and smaller.
#include "engine/blit/BlitRows.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineHost.h"
#include "engine/system/EngineSystem.h"
#include "platform/Clock.h"
#include "tests/engine/support/BlitPathTest.h"
#include "tests/engine/support/RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sizes
{
    int32_t sourceWidth, sourceHeight, width, height;
};

constexpr Sizes kSizes[] = {{7, 5, 13, 11},   {33, 9, 17, 20},  {960, 12, 1920, 18}, {101, 7, 300, 8},
                            {64, 48, 37, 29}, {5, 3, 5, 3},     {1, 1, 19, 2},       {40, 30, 41, 31}};

std::vector<uint32_t> Stretched(const std::vector<uint32_t>& source, const Sizes& size)
{
    std::vector<uint32_t> out(size_t(size.width) * size_t(size.height), 0);
    StretchFrame(source.data(), size.sourceWidth, size.sourceHeight, out.data(), size.width, size.height,
                 EngineHostRect{0, 0, size.width, size.height});
    return out;
}

TEST(StretchedAreaTest, EveryDevicePixelThatReadsAChangedSourcePixelLiesInItsArea)
{
    std::mt19937 random(77);
    for (Sizes size : kSizes) {
        // Every source pixel is changed in turn: wide rows are cut to a few vector groups.
        if (size.sourceWidth > 200) {
            size.sourceWidth /= 10;
            size.width /= 10;
        }
        std::vector<uint32_t> source(size_t(size.sourceWidth) * size_t(size.sourceHeight));
        for (uint32_t& pixel : source)
            pixel = random();
        const std::vector<uint32_t> before = Stretched(source, size);
        for (int32_t y = 0; y < size.sourceHeight; ++y)
            for (int32_t x = 0; x < size.sourceWidth; ++x) {
                std::vector<uint32_t> changed = source;
                changed[size_t(y) * size_t(size.sourceWidth) + size_t(x)] ^= 0x80808080u;
                const std::vector<uint32_t> after = Stretched(changed, size);
                const EngineHostRect area = StretchedArea(EngineHostRect{x, y, x + 1, y + 1}, size.sourceWidth,
                                                          size.sourceHeight, size.width, size.height);
                for (int32_t dy = 0; dy < size.height; ++dy)
                    for (int32_t dx = 0; dx < size.width; ++dx) {
                        const size_t at = size_t(dy) * size_t(size.width) + size_t(dx);
                        if (before[at] != after[at]) {
                            ASSERT_TRUE(area.Contains(dx, dy))
                                << size.sourceWidth << "x" << size.sourceHeight << " to " << size.width << "x"
                                << size.height << ": source " << x << "," << y << " reaches " << dx << "," << dy;
                        }
                    }
            }
    }
}

class StretchFrameAreasTest : public CBlitPathTest
{
};

TEST_P(StretchFrameAreasTest, ManyAreasGiveTheBytesOfEachStretchedAlone)
{
    std::mt19937 random(5);
    for (const Sizes& size : kSizes) {
        std::vector<uint32_t> source(size_t(size.sourceWidth) * size_t(size.sourceHeight));
        for (uint32_t& pixel : source)
            pixel = random();
        // Narrow, tall, overlapping and touching areas, more than a band of rows high.
        std::vector<EngineHostRect> areas;
        for (int i = 0; i < 40; ++i) {
            const int32_t left = int32_t(random() % uint32_t(size.width));
            const int32_t top = int32_t(random() % uint32_t(size.height));
            areas.push_back(EngineHostRect{left, top, left + 1 + int32_t(random() % uint32_t(size.width - left)),
                                           top + 1 + int32_t(random() % uint32_t(size.height - top))});
        }
        std::vector<uint32_t> together(size_t(size.width) * size_t(size.height), 0x12345678u);
        std::vector<uint32_t> alone = together;
        for (const EngineHostRect& area : areas)
            StretchFrame(source.data(), size.sourceWidth, size.sourceHeight, alone.data(), size.width, size.height,
                         area);
        StretchFrameAreas(source.data(), size.sourceWidth, size.sourceHeight, together.data(), size.width,
                          size.height, areas);
        ASSERT_EQ(together, alone) << size.sourceWidth << "x" << size.sourceHeight << " to " << size.width << "x"
                                   << size.height;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, StretchFrameAreasTest,
                         testing::Values(BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2),
                         BlitPathName);

struct CardPlace
{
    int32_t x, y;
};

// An engine showing a logical table on a device of another size: a row of overlapping cards of
// near colours, a half-transparent plate over some of them, and plain plates above.
struct StretchedTable
{
    StretchedTable(platform::FakeClock& sharedClock, const Sizes& size, const std::vector<CardPlace>& places)
        : host(size.width, size.height), clock(sharedClock)
    {
        engine.SetHost(&host);
        engine.ResetSettings();
        engine.SetLogicalSize(size.sourceWidth, size.sourceHeight, 1);
        engine.Init();
        engine.InitScreen(size.width, size.height);
        engine.Scene().GetScreen().SetBackgroundColour(0x206020, 0);
        for (size_t i = 0; i < places.size(); ++i)
            if (CEntity* card = engine.CreateNamedPlane(2, places[i].x, places[i].y, 30, 42,
                                                        0xF0F0F0 - uint32_t(i) * 0x010203u, "")) {
                // Each its own place in the drawing order, which moves do not change.
                card->SetZOrder(int32_t(i) + 1);
                card->Show();
                card->Refresh();
                cards.push_back(card->GetId());
            }
        if (CEntity* plate = engine.CreateNamedPlane(3, 60, 40, 50, 20, 0x303080, "")) {
            plate->Show();
            plate->Refresh();
        }
        if (CEntity* plate = engine.CreateNamedPlane(3, 20, 90, 24, 11, 0x803030, "")) {
            plate->Show();
            plate->Refresh();
        }
        Frame();
    }
    ~StretchedTable() { engine.Cleanup(); }

    void Frame()
    {
        clock.Advance(CEngineSystem::kDefaultFrameInterval);
        engine.RunFrameTimerTick();
    }

    std::vector<uint32_t> Shown() { return ShownPixels(engine); }

    CPaintRecordingHost host;
    platform::FakeClock& clock;
    CEngineSystem engine;
    std::vector<int32_t> cards;
};

class StretchedChangesTest : public CBlitPathTest
{
protected:
    // One clock for every table of a test: each frame step finds its frame due.
    platform::FakeClock m_Clock;
    platform::ScopedClock m_Scope{m_Clock};
};

TEST_P(StretchedChangesTest, MovedCardsShowTheWholeStretchOfTheSameTableUnstretched)
{
    const Sizes sizes[] = {{160, 120, 333, 251}, {161, 119, 100, 77}, {160, 120, 320, 180}};
    for (const Sizes& size : sizes) {
        std::vector<CardPlace> places;
        for (int i = 0; i < 9; ++i)
            places.push_back(CardPlace{30 + i * 13, 40 + (i % 3)});
        StretchedTable stretched(m_Clock, size, places);
        StretchedTable plain(m_Clock, Sizes{size.sourceWidth, size.sourceHeight, size.sourceWidth, size.sourceHeight}, places);
        std::mt19937 random(uint32_t(size.width));
        for (int step = 0; step < 16; ++step) {
            for (size_t i = 0; i < places.size(); ++i) {
                if (random() % 3 == 0)
                    continue;
                const int32_t dx = std::clamp(places[i].x + int32_t(random() % 7) - 3, 25, 130) - places[i].x;
                const int32_t dy = std::clamp(places[i].y + int32_t(random() % 5) - 2, 30, 85) - places[i].y;
                places[i].x += dx;
                places[i].y += dy;
                for (StretchedTable* table : {&stretched, &plain}) {
                    CEntity* card = table->engine.GetEntity(table->cards[i]);
                    ASSERT_NE(card, nullptr);
                    card->MoveBy(dx, dy);
                    card->Refresh();
                }
            }
            stretched.Frame();
            plain.Frame();
            ASSERT_EQ(stretched.Shown(), Stretched(plain.Shown(), size))
                << size.sourceWidth << "x" << size.sourceHeight << " to " << size.width << "x" << size.height
                << " after step " << step;
        }
    }
}

TEST_P(StretchedChangesTest, ARedrawThatChangesNoPixelAsksForNoPaintAndAMoveOnlyForItsEdges)
{
    const Sizes size{160, 120, 320, 240};
    std::vector<CardPlace> places{{80, 60}};
    StretchedTable table(m_Clock, size, places);
    table.Frame();
    table.host.invalidated.clear();
    CEntity* card = table.engine.GetEntity(table.cards[0]);
    ASSERT_NE(card, nullptr);
    // Drawn again where it stands: the screen redraws it, the picture stays as it was.
    card->Refresh();
    table.Frame();
    EXPECT_TRUE(table.host.invalidated.empty());
    // One pixel to the right: only a column at each side edge changes, and only those are
    // stretched again.
    card->MoveBy(1, 0);
    card->Refresh();
    table.Frame();
    ASSERT_EQ(table.host.invalidated.size(), 1u);
    int64_t changedPixels = 0;
    for (const EngineRect& r : table.engine.Scene().GetScreen().GetChangedList()) {
        EXPECT_EQ(r.right - r.left, 1);
        changedPixels += int64_t(r.right - r.left) * (r.bottom - r.top);
    }
    EXPECT_GE(changedPixels, 42);
    EXPECT_LE(changedPixels, 2 * 42);
    StretchedTable fresh(m_Clock, size, std::vector<CardPlace>{{81, 60}});
    EXPECT_EQ(table.Shown(), fresh.Shown());
}

INSTANTIATE_TEST_SUITE_P(Paths, StretchedChangesTest,
                         testing::Values(BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2),
                         BlitPathName);

}  // namespace
