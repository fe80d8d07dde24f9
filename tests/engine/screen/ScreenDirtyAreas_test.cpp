// Frames with several dirty rectangles: the dirty area split into pieces that do not overlap,
// a frame drawn straight into the target with every item cut to those pieces, and the copy out
// that compares rows to find the changed pixels, on every blit path.
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"
#include "tests/engine/support/BlitPathTest.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

TEST(DirtyAreasTest, PiecesCoverTheRectanglesEveryPixelOnce)
{
    std::mt19937 random(2610);
    constexpr int32_t kSide = 61;
    for (int round = 0; round < 400; ++round) {
        std::vector<EngineRect> rectangles;
        const int count = 1 + int(random() % 9);
        for (int i = 0; i < count; ++i) {
            const int32_t left = int32_t(random() % kSide), top = int32_t(random() % kSide);
            // Empty ones, single pixels and a layer's old and new places, two pixels apart.
            rectangles.push_back(EngineRect{left, top, left + int32_t(random() % 30), top + int32_t(random() % 30)});
            if (random() % 3 == 0) {
                EngineRect moved = rectangles.back();
                moved.left += 2, moved.right += 2, moved.top += 1, moved.bottom += 1;
                rectangles.push_back(moved);
            }
        }
        std::vector<EngineRect> pieces;
        SplitIntoDisjointRects(rectangles, pieces);
        for (const EngineRect& piece : pieces)
            ASSERT_FALSE(piece.IsEmpty());
        for (int32_t y = -1; y < 2 * kSide; ++y)
            for (int32_t x = -1; x < 2 * kSide; ++x) {
                const EngineRect pixel{x, y, x + 1, y + 1};
                bool inside = false;
                for (const EngineRect& rectangle : rectangles)
                    inside = inside || rectangle.Contains(pixel);
                int covered = 0;
                for (const EngineRect& piece : pieces)
                    covered += piece.Contains(pixel) ? 1 : 0;
                ASSERT_EQ(covered, inside ? 1 : 0) << "round " << round << " at " << x << "," << y;
            }
    }
    // A row of cards moved by two pixels across and one down: three pieces, not two rectangles.
    std::vector<EngineRect> pieces;
    SplitIntoDisjointRects(std::vector<EngineRect>{{10, 20, 941, 116}, {12, 21, 943, 117}}, pieces);
    EXPECT_EQ(pieces, (std::vector<EngineRect>{{10, 20, 941, 21}, {10, 21, 943, 116}, {12, 116, 943, 117}}));
}

// One table, built the same way twice from one seed.
class CPieceTable : public CEntityRegistry
{
public:
    CPieceTable(int32_t width, int32_t height) : m_Screen(&m_Resources) { m_Screen.InitBuffers(32, width, height); }

    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    CEntity& MakePlane(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t z, int32_t layer,
                       bool matte)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(CPlaneEntity::kTypeCode);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("plane", x, y, width, height, 0.0, z, true, 1.0);
        CPlaneEntity::Create(entity, width, height, 0, colour);
        if (matte)
            CPlaneEntity::SetColourKey(entity, 0x102030);
        entity.AttachToScreen(m_Screen, layer);
        return entity;
    }

    CEntity& Entity(int32_t id) { return m_Entities.at(id); }

    CResourceManager m_Resources;
    CScreen m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
};

struct PieceCase
{
    int32_t width, height;
    int32_t background;  // 4: one colour, 0: clear
    bool matte;
};

const PieceCase kPieceCases[] = {{157, 101, 4, false}, {160, 96, 4, true}, {133, 77, 0, false}, {131, 90, 0, true}};

// Rows of overlapping cards, large planes beneath and above them that reach far past the cards'
// rectangles and off the view, and a few small planes.
struct PieceScene
{
    std::vector<int32_t> cards, others;

    void Build(CPieceTable& table, const PieceCase& c)
    {
        std::mt19937 random(uint32_t(c.width * 7 + c.background));
        if (c.background == 4)
            table.m_Screen.SetBackgroundColour(0x206020, 0);
        else
            table.m_Screen.SetBackgroundMode(0);
        cards.clear();
        others.clear();
        for (int i = 0; i < 30; ++i)
            cards.push_back(table
                                .MakePlane(12 + (i % 10) * 11, 16 + (i / 10) * 27, 17, 24,
                                           0xF0F0F0 - uint32_t(i) * 0x030201, 100 + i, 2, c.matte)
                                .GetId());
        others.push_back(table.MakePlane(c.width / 2, c.height / 2, c.width - 20, 50, 0x4060A0, 50, 2, c.matte).GetId());
        others.push_back(table.MakePlane(c.width - 10, 30, 70, 90, 0xA04020, 150, 3, c.matte).GetId());
        for (int i = 0; i < 8; ++i)
            others.push_back(table
                                 .MakePlane(int32_t(random() % uint32_t(c.width)), int32_t(random() % uint32_t(c.height)),
                                            5 + int32_t(random() % 40), 3 + int32_t(random() % 40),
                                            uint32_t(random()) & 0xFFFFFF, int32_t(random() % 200),
                                            1 + int32_t(random() % 4), c.matte)
                                 .GetId());
    }

    // The cards move on together; one card or plane is faded, turned, clipped, raised,
    // patterned or moved by itself.
    void Change(CPieceTable& table, const PieceCase& c, int frame, uint32_t pick, uint32_t change, uint32_t value)
    {
        const int32_t direction = (frame / 15) % 2 ? -1 : 1;
        for (int32_t id : cards) {
            table.Entity(id).MoveBy(2 * direction, direction);
            table.Entity(id).Refresh();
        }
        CEntity& some = table.Entity(pick % 2 ? others[pick % others.size()] : cards[pick % cards.size()]);
        switch (change % 9) {
        case 0:
            some.SetAlpha(some.GetAlpha() < 1 ? 1.0 : 0.5);
            break;
        case 1:
            some.RotateBy(some.GetAngle() == 0 ? 30.0 : -some.GetAngle());
            break;
        case 2:
            some.SetClip(EngineRect{int32_t(value % uint32_t(c.width)), 0, c.width, c.height});
            break;
        case 3:
            some.SetZOrder(int32_t(value % 200));
            break;
        case 4:
            CPlaneEntity::SetPixel(some, 3, 3, 0x0000FF);
            break;
        case 5:
            some.MoveBy(int32_t(value % 9) - 4, int32_t(value / 9 % 9) - 4);
            break;
        default:
            break;
        }
        some.Refresh();
    }
};

class DirtyAreas : public CBlitPathTest
{
};

// The same table is drawn into a target of the view's rows (straight into it) and into one with
// longer rows (through the back buffer and its copy out); pixels scribbled into both before a
// frame stay outside its dirty area, so any pixel the direct frame wrote past it shows.
TEST_P(DirtyAreas, ManyDirtyRectsDrawnIntoTheTargetEqualTheCopiedOutFrame)
{
    for (const PieceCase& c : kPieceCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " background " << c.background
                                        << (c.matte ? " matte" : ""));
        CPieceTable direct(c.width, c.height), copied(c.width, c.height);
        PieceScene scene;
        scene.Build(direct, c);
        scene.Build(copied, c);
        const int32_t stride = c.width + 3;
        std::vector<uint32_t> shown(size_t(c.width) * size_t(c.height)), reference(size_t(stride) * size_t(c.height));
        const ScreenTarget intoShown{reinterpret_cast<uint8_t*>(shown.data()), c.width, c.height, 4, 0};
        const ScreenTarget intoReference{reinterpret_cast<uint8_t*>(reference.data()), c.width, c.height, 4,
                                         stride * 4};
        std::mt19937 random(99);
        uint32_t now = 1;
        direct.m_Screen.Render(now, intoShown);
        copied.m_Screen.Render(now++, intoReference);
        for (int frame = 0; frame < 60; ++frame) {
            const uint32_t pick = uint32_t(random()), change = uint32_t(random()), value = uint32_t(random());
            scene.Change(direct, c, frame, pick, change, value);
            scene.Change(copied, c, frame, pick, change, value);
            for (int i = 0; i < 40; ++i) {
                const int32_t x = int32_t(random() % uint32_t(c.width)), y = int32_t(random() % uint32_t(c.height));
                const uint32_t scribble = uint32_t(random());
                shown[size_t(y) * size_t(c.width) + size_t(x)] = scribble;
                reference[size_t(y) * size_t(stride) + size_t(x)] = scribble;
            }
            ASSERT_EQ(direct.m_Screen.Render(now, intoShown), 0);
            ASSERT_EQ(copied.m_Screen.Render(now++, intoReference), 0);
            ASSERT_GT(direct.m_Screen.GetDirtyList().size(), 1u);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    ASSERT_EQ(shown[size_t(y) * size_t(c.width) + size_t(x)],
                              reference[size_t(y) * size_t(stride) + size_t(x)])
                        << "frame " << frame << " at " << x << "," << y;
        }
    }
}

// With changes tracked (a stretched screen), a frame drawn and compared band by band shows and
// reports what the plain painter's order compared once shows and reports, scribbles included.
TEST_P(DirtyAreas, TrackedFramesComparedBandByBandReportWhatOneCompareReports)
{
    for (const PieceCase& c : kPieceCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " background " << c.background
                                        << (c.matte ? " matte" : ""));
        // Taller than one band, so that rectangles go on across the bands' edges.
        const int32_t height = c.height * 2;
        CPieceTable banded(c.width, height), plain(c.width, height);
        PieceScene scene;
        scene.Build(banded, c);
        scene.Build(plain, c);
        banded.m_Screen.SetTrackChanges(true);
        plain.m_Screen.SetTrackChanges(true);
        plain.m_Screen.SetSkipHidden(false);
        std::vector<uint32_t> shown(size_t(c.width) * size_t(height)), reference(shown.size());
        const ScreenTarget intoShown{reinterpret_cast<uint8_t*>(shown.data()), c.width, height, 4, 0};
        const ScreenTarget intoReference{reinterpret_cast<uint8_t*>(reference.data()), c.width, height, 4, 0};
        std::mt19937 random(7);
        uint32_t now = 1;
        banded.m_Screen.Render(now, intoShown);
        plain.m_Screen.Render(now++, intoReference);
        for (int frame = 0; frame < 60; ++frame) {
            const uint32_t pick = uint32_t(random()), change = uint32_t(random()), value = uint32_t(random());
            scene.Change(banded, c, frame, pick, change, value);
            scene.Change(plain, c, frame, pick, change, value);
            for (int i = 0; i < 40; ++i) {
                const size_t at = random() % shown.size();
                shown[at] = reference[at] = uint32_t(random());
            }
            ASSERT_EQ(banded.m_Screen.Render(now, intoShown), 0);
            ASSERT_EQ(plain.m_Screen.Render(now++, intoReference), 0);
            ASSERT_EQ(shown, reference) << "frame " << frame;
            ASSERT_EQ(banded.m_Screen.GetChangedList(), plain.m_Screen.GetChangedList()) << "frame " << frame;
            ASSERT_FALSE(banded.m_Screen.GetChangedList().empty()) << "frame " << frame;
        }
    }
}

// The copy out that finds the changed pixels copies and reports the same on every path, for
// overlapping rectangles of odd widths over rows that differ in short runs and long ones.
TEST_P(DirtyAreas, ChangedCopyOfOverlappingRectsIsTheSameOnEveryPath)
{
    std::mt19937 random(41);
    for (int round = 0; round < 60; ++round) {
        const int32_t width = 9 + int32_t(random() % 90), height = 3 + int32_t(random() % 40);
        std::vector<uint32_t> buffer(size_t(width) * size_t(height));
        for (uint32_t& pixel : buffer)
            pixel = uint32_t(random() % 3);
        std::vector<uint32_t> before = buffer;
        for (uint32_t& pixel : before)
            if (random() % 4 == 0)
                pixel = uint32_t(random() % 3);
        std::vector<EngineRect> rectangles;
        for (int i = 1 + int(random() % 6); i > 0; --i) {
            const int32_t left = int32_t(random() % uint32_t(width)), top = int32_t(random() % uint32_t(height));
            rectangles.push_back(EngineRect{left, top, left + 1 + int32_t(random() % uint32_t(width)),
                                            top + 1 + int32_t(random() % uint32_t(height))});
        }
        std::vector<uint32_t> shown = before, plain = before;
        std::vector<EngineRect> changed, plainChanged;
        CopyChangedRectsToDevice(buffer, width, height, rectangles,
                                 ScreenTarget{reinterpret_cast<uint8_t*>(shown.data()), width, height, 4, 0}, changed);
        SetActiveBlitPath(BlitPath::kScalar);
        CopyChangedRectsToDevice(buffer, width, height, rectangles,
                                 ScreenTarget{reinterpret_cast<uint8_t*>(plain.data()), width, height, 4, 0},
                                 plainChanged);
        SetActiveBlitPath(GetParam());
        ASSERT_EQ(shown, plain) << "round " << round;
        ASSERT_EQ(changed, plainChanged) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DirtyAreas,
                         ::testing::Values(BlitPath::kScalar, BlitPath::kSse2, BlitPath::kAvx2, BlitPath::kBest),
                         BlitPathName);

}  // namespace
