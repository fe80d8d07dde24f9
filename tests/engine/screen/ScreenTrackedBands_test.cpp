// A tracked (stretched) frame drawn band by band on rows of its own and compared there with the
// target: every frame against the same scene drawn whole into the back buffer and compared once,
// and against a redraw of the whole view, on every blit path. Views of odd heights (a last band
// of one row, the dirty area down to the view's bottom edge), items reaching across many bands
// and past the view, cards that overlap and touch, colour, clear and picture backgrounds,
// mattes, and targets of 32 bits with padded rows, 24 and 16 bits.
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenCompare.h"
#include "engine/screen/ScreenPixels.h"
#include "tests/engine/support/BlitPathTest.h"
#include "tests/engine/support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

struct BandCase
{
    const char* name;
    int32_t width, height;
    // 4: one colour, 0: clear, 2: a picture, 3: the same picture kept in the cache.
    int32_t background;
    bool matte;
    int32_t bytesPerPixel;
    int32_t padding;  // bytes after each row
};

// Heights around the band's 32 rows: one row past three bands, one short of four, two bands.
const BandCase kBandCases[] = {
    {"colour 97 rows", 157, 97, 4, false, 4, 0},  {"clear matte 127 rows", 131, 127, 0, true, 4, 12},
    {"colour matte 64 rows", 96, 64, 4, true, 4, 0}, {"picture 161 rows", 140, 161, 2, false, 4, 0},
    {"cached picture 95 rows", 123, 95, 3, true, 4, 4}, {"colour 16-bit 97 rows", 101, 97, 4, false, 2, 2},
    {"clear 24-bit 70 rows", 90, 70, 0, false, 3, 1},
};

// One scene, built the same way for each screen that draws it.
class CBandTable : public CEntityRegistry
{
public:
    explicit CBandTable(const BandCase& c) : m_Screen(&m_Resources), m_Case(c)
    {
        m_Screen.InitBuffers(32, c.width, c.height);
        m_RowBytes = int64_t(c.width) * c.bytesPerPixel + c.padding;
        m_Bytes.assign(size_t(m_RowBytes) * size_t(c.height), 0x5A);
    }
    ~CBandTable() { m_Entities.clear(); }

    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    ScreenTarget Target()
    {
        return ScreenTarget{m_Bytes.data(), m_Case.width, m_Case.height, m_Case.bytesPerPixel, int32_t(m_RowBytes)};
    }

    CEntity& Make(int32_t type, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(type);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("band", x, y, width, height, 0.0, z, true, 1.0);
        return entity;
    }

    int32_t MakePlane(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t z, int32_t layer)
    {
        CEntity& entity = Make(CPlaneEntity::kTypeCode, x, y, width, height, z);
        CPlaneEntity::Create(entity, width, height, 0, colour);
        if (m_Case.matte)
            CPlaneEntity::SetColourKey(entity, 0x102030);
        entity.AttachToScreen(m_Screen, layer);
        return entity.GetId();
    }

    int32_t MakePicture(int32_t picture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z, int32_t layer)
    {
        CEntity& entity = Make(kDrawablePicture, x, y, width, height, z);
        CImageEntity::SetImage(entity, picture, 0, 0, width, height, 0xFF00FF, &m_Resources);
        entity.AttachToScreen(m_Screen, layer);
        return entity.GetId();
    }

    CEntity& Entity(int32_t id) { return m_Entities.at(id); }

    CResourceManager m_Resources;
    CScreen m_Screen;
    BandCase m_Case;
    int64_t m_RowBytes = 0;
    std::vector<uint8_t> m_Bytes;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
};

struct BandScene
{
    std::vector<int32_t> cards, others;

    void Build(CBandTable& table)
    {
        const BandCase& c = table.m_Case;
        CScreen& screen = table.m_Screen;
        if (c.background == 4)
            screen.SetBackgroundColour(0x206020, 0);
        else if (c.background == 0)
            screen.SetBackgroundMode(0);
        else {
            const int32_t felt = RegisterTestPicture(table.m_Resources, "felt", c.width, c.height, 1, [](int32_t x, int32_t y) {
                return 0xFF000000u | uint32_t(x * 5 % 256) | uint32_t(y * 3 % 256) << 8 | uint32_t((x ^ y) % 256) << 16;
            });
            screen.SetBackgroundPicture(felt, 0, 0, c.width, c.height, c.background == 3 ? CScreen::kBackgroundCached : 0);
        }
        // Cards with keyed corners and an alpha strip: they never cover what lies beneath whole.
        const int32_t card = RegisterTestPicture(table.m_Resources, "card", 15, 22, 1, [](int32_t x, int32_t y) {
            if (x < 2 && y < 2)
                return 0x00FF00FFu;
            return y == 10 ? 0x80FFFFFFu : 0xFFF0F0E0u - uint32_t(y) * 0x10101u;
        });
        table.m_Resources.GetPicture(card)->flags |= PictureKeyed;
        cards.clear();
        others.clear();
        std::mt19937 random(uint32_t(c.width * 13 + c.height));
        // Rows of overlapping planes, 11 apart (a row of cards in a pile), and of pictures that
        // touch (15 apart, 15 wide); the last row ends on the view's bottom edge.
        for (int i = 0; i < 24; ++i)
            cards.push_back(table.MakePlane(10 + (i % 8) * 11, 14 + (i / 8) * 30, 17, 24, 0xF0F0F0 - uint32_t(i) * 0x030201,
                                            100 + i, 2));
        for (int i = 0; i < 6; ++i)
            cards.push_back(table.MakePicture(card, 20 + i * 15, c.height - 11, 15, 22, 130 + i, 2));
        // Planes beneath and above the cards reaching across many bands and off the view.
        others.push_back(table.MakePlane(c.width / 2, c.height / 2, c.width - 20, c.height - 30, 0x4060A0, 50, 2));
        others.push_back(table.MakePlane(c.width - 10, c.height / 2, 50, c.height + 40, 0xA04020, 150, 3));
        for (int i = 0; i < 6; ++i)
            others.push_back(table.MakePlane(int32_t(random() % uint32_t(c.width)), int32_t(random() % uint32_t(c.height)),
                                             3 + int32_t(random() % 30), 1 + int32_t(random() % 50),
                                             uint32_t(random()) & 0xFFFFFF, int32_t(random() % 200),
                                             1 + int32_t(random() % 4)));
    }

    // The cards move on together; one more item is faded, moved or raised by itself.
    void Change(CBandTable& table, int frame, uint32_t pick, uint32_t change, uint32_t value)
    {
        const BandCase& c = table.m_Case;
        const int32_t direction = (frame / 10) % 2 ? -1 : 1;
        for (int32_t id : cards) {
            table.Entity(id).MoveBy(2 * direction, direction);
            table.Entity(id).Refresh();
        }
        CEntity& some = table.Entity(pick % 2 ? others[pick % others.size()] : cards[pick % cards.size()]);
        switch (change % 5) {
        case 0:
            some.SetAlpha(some.GetAlpha() < 1 ? 1.0 : 0.5);
            break;
        case 1:
            some.MoveBy(int32_t(value % 41) - 20, int32_t(value / 41 % 61) - 30);
            break;
        case 2:
            some.SetZOrder(int32_t(value % 200));
            break;
        case 3:
            some.SetClip(EngineRect{0, int32_t(value % uint32_t(c.height)), c.width, c.height});
            break;
        default:
            break;
        }
        some.Refresh();
    }
};

// Pixel (x, y) of a target as 32 bits (the device format's bytes, unconverted).
uint32_t Pixel(const CBandTable& table, int32_t x, int32_t y)
{
    const uint8_t* at = table.m_Bytes.data() + y * table.m_RowBytes + int64_t(x) * table.m_Case.bytesPerPixel;
    uint32_t pixel = 0;
    for (int32_t i = 0; i < table.m_Case.bytesPerPixel; ++i)
        pixel |= uint32_t(at[i]) << (8 * i);
    return pixel;
}

// The runs of a span by the rule read plainly: a run of differing pixels goes on while the next
// difference lies fewer than `gap` pixels past its end.
std::vector<std::pair<int32_t, int32_t>> PlainRuns(const std::vector<uint32_t>& drawn,
                                                   const std::vector<uint32_t>& shown, int32_t from, int32_t to,
                                                   int32_t gap)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t x = from; x < to; ++x) {
        if (drawn[size_t(x)] == shown[size_t(x)])
            continue;
        if (!runs.empty() && x - runs.back().second < gap)
            runs.back().second = x + 1;
        else
            runs.emplace_back(x, x + 1);
    }
    return runs;
}

// Every path's runs, and the pixels it copies, are the plain rule's: spans from any column, of
// any length across the 64-pixel words the compare reads, differences alone, in clusters and
// in long runs, at the span's first and last pixel.
TEST(ChangedRunsTest, EveryPathFindsTheRunsOfThePlainRule)
{
    std::vector<const RowCompare*> compares{&RowCompareScalar(), &RowCompareSse2()};
    if (BlitPathAvailable(BlitPath::kAvx2))
        compares.push_back(&RowCompareAvx2());
    std::mt19937 random(26);
    for (int round = 0; round < 3000; ++round) {
        const int32_t width = 1 + int32_t(random() % 300);
        const int32_t from = int32_t(random() % uint32_t(width));
        const int32_t to = from + int32_t(random() % uint32_t(width - from + 1));
        const int32_t gap = round % 3 == 0 ? 8 : 1 + int32_t(random() % 12);
        std::vector<uint32_t> drawn(static_cast<size_t>(width)), shown(drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = shown[i] = uint32_t(random());
        const uint32_t density = 1 + random() % 40;
        for (int32_t x = 0; x < width; ++x) {
            if (random() % density == 0) {
                const int32_t length = random() % 4 == 0 ? int32_t(random() % 90) : 1;
                for (int32_t k = x; k < std::min(width, x + length); ++k)
                    shown[size_t(k)] ^= 1u << (random() % 32);
            }
        }
        if (random() % 4 == 0 && to > from) {
            shown[size_t(from)] ^= 1u;
            shown[size_t(to - 1)] ^= 2u;
        }
        const auto expected = PlainRuns(drawn, shown, from, to, gap);
        for (const RowCompare* compare : compares) {
            std::vector<uint32_t> copied = shown;
            std::vector<std::pair<int32_t, int32_t>> runs;
            compare->copyRuns(drawn.data(), copied.data(), from, to, gap, runs);
            ASSERT_EQ(runs, expected) << "round " << round << ", " << from << " to " << to << ", gap " << gap;
            for (int32_t x = 0; x < width; ++x) {
                const bool inRun = std::any_of(runs.begin(), runs.end(),
                                               [&](const auto& run) { return x >= run.first && x < run.second; });
                ASSERT_EQ(copied[size_t(x)], inRun ? drawn[size_t(x)] : shown[size_t(x)])
                    << "round " << round << " at " << x;
            }
        }
    }
}

class TrackedBands : public CBlitPathTest
{
};

// The banded frame shows and reports what the whole frame drawn in the painter's order and
// compared once shows and reports; it shows what a redraw of the whole view shows; and every
// pixel it changed lies in a rectangle it reported.
TEST_P(TrackedBands, EveryBandDrawnOnItsOwnRowsShowsWhatTheWholeFrameShows)
{
    for (const BandCase& c : kBandCases) {
        SCOPED_TRACE(c.name);
        CBandTable banded(c), plain(c), whole(c);
        BandScene scene;
        scene.Build(banded);
        scene.Build(plain);
        scene.Build(whole);
        banded.m_Screen.SetTrackChanges(true);
        plain.m_Screen.SetTrackChanges(true);
        plain.m_Screen.SetSkipHidden(false);
        whole.m_Screen.SetFullScreenRedraw(true);
        // The first frame shows the whole view on each, whatever its items cover.
        uint32_t now = 1;
        for (CBandTable* table : {&banded, &plain, &whole}) {
            table->m_Screen.SetFullScreenRedraw(true);
            ASSERT_EQ(table->m_Screen.Render(now, table->Target()), 0);
        }
        ++now;
        banded.m_Screen.SetFullScreenRedraw(false);
        plain.m_Screen.SetFullScreenRedraw(false);
        ASSERT_EQ(banded.m_Bytes, whole.m_Bytes);
        std::mt19937 random(5);
        bool manyRectangles = false;
        for (int frame = 0; frame < 40; ++frame) {
            const uint32_t pick = uint32_t(random()), change = uint32_t(random()), value = uint32_t(random());
            for (CBandTable* table : {&banded, &plain, &whole})
                scene.Change(*table, frame, pick, change, value);
            const std::vector<uint8_t> before = banded.m_Bytes;
            ASSERT_EQ(banded.m_Screen.Render(now, banded.Target()), 0);
            ASSERT_EQ(plain.m_Screen.Render(now, plain.Target()), 0);
            ASSERT_EQ(whole.m_Screen.Render(now++, whole.Target()), 0);
            manyRectangles = manyRectangles || banded.m_Screen.GetDirtyList().size() > 1;
            ASSERT_EQ(banded.m_Bytes, plain.m_Bytes) << "frame " << frame;
            ASSERT_EQ(banded.m_Screen.GetChangedList(), plain.m_Screen.GetChangedList()) << "frame " << frame;
            ASSERT_EQ(banded.m_Bytes, whole.m_Bytes) << "frame " << frame;
            const std::vector<EngineRect>& changed = banded.m_Screen.GetChangedList();
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    const size_t at = size_t(y * banded.m_RowBytes + int64_t(x) * c.bytesPerPixel);
                    if (std::equal(before.begin() + ptrdiff_t(at), before.begin() + ptrdiff_t(at) + c.bytesPerPixel,
                                   banded.m_Bytes.begin() + ptrdiff_t(at)))
                        continue;
                    bool reported = false;
                    for (const EngineRect& rectangle : changed)
                        reported = reported || rectangle.Contains(EngineRect{x, y, x + 1, y + 1});
                    ASSERT_TRUE(reported) << "frame " << frame << ": " << x << "," << y << " changed to "
                                          << Pixel(banded, x, y) << " unreported";
                }
        }
        EXPECT_TRUE(manyRectangles) << "the frames went through the banded road";
    }
}

// Pixels scribbled on the target beside the dirty area stay, and those inside it are drawn over
// and reported: the band's own rows are compared with the target, not the back buffer's.
TEST_P(TrackedBands, ScribblesOnTheTargetAreFoundByTheBandsCompare)
{
    for (const BandCase& c : kBandCases) {
        if (c.bytesPerPixel != 4)
            continue;
        SCOPED_TRACE(c.name);
        CBandTable banded(c), plain(c);
        BandScene scene;
        scene.Build(banded);
        scene.Build(plain);
        banded.m_Screen.SetTrackChanges(true);
        plain.m_Screen.SetTrackChanges(true);
        plain.m_Screen.SetSkipHidden(false);
        uint32_t now = 1;
        banded.m_Screen.Render(now, banded.Target());
        plain.m_Screen.Render(now++, plain.Target());
        std::mt19937 random(11);
        for (int frame = 0; frame < 30; ++frame) {
            const uint32_t pick = uint32_t(random()), change = uint32_t(random()), value = uint32_t(random());
            scene.Change(banded, frame, pick, change, value);
            scene.Change(plain, frame, pick, change, value);
            for (int i = 0; i < 60; ++i) {
                const size_t at = random() % banded.m_Bytes.size();
                banded.m_Bytes[at] = plain.m_Bytes[at] = uint8_t(random());
            }
            ASSERT_EQ(banded.m_Screen.Render(now, banded.Target()), 0);
            ASSERT_EQ(plain.m_Screen.Render(now++, plain.Target()), 0);
            ASSERT_EQ(banded.m_Bytes, plain.m_Bytes) << "frame " << frame;
            ASSERT_EQ(banded.m_Screen.GetChangedList(), plain.m_Screen.GetChangedList()) << "frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, TrackedBands,
                         ::testing::Values(BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2, BlitPath::kBest),
                         BlitPathName);

}  // namespace
