// An item whose look changes in place (a ring of frames) draws its next steps over the pixels
// kept beneath it; every frame shows what a screen drawing everything anew shows, whatever
// changes beneath it, above it or beside it in between.
#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;
constexpr int kRingWidth = 40, kRingHeight = 30, kRingFrames = 4;

// How the frame reaches its target: straight, through the back buffer with the changed pixels
// tracked, or through the back buffer into rows wider than the view.
enum class Way { Straight, Tracked, WideRows };

// One screen with its entities. The scene is built and changed the same way in two worlds: one
// draws what is dirty, the other everything at every frame.
struct World : CEntityRegistry
{
    explicit World(CResourceManager& resources) : resources(resources), screen(&resources)
    {
        screen.InitBuffers(32, kWidth, kHeight);
    }

    CEntity* FindEntity(int32_t id) override
    {
        auto found = entities.find(id);
        return found == entities.end() ? nullptr : &found->second;
    }

    CEntity& Make(int32_t type, const char* name, int32_t x, int32_t y, int32_t width, int32_t height, int32_t z)
    {
        const int32_t id = ++nextId;
        CEntity& entity = entities[id];
        entity.Init(type);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform(name, x, y, width, height, 0.0, z, true, 1.0);
        return entity;
    }

    CEntity& Image(int32_t pictureId, int32_t x, int32_t y, int32_t z, int32_t layer)
    {
        const PictureInfo& picture = *resources.GetEntry(pictureId)->picture;
        CEntity& entity = Make(CImageEntity::kTypeCode, "image", x, y, picture.width, picture.height, z);
        CImageEntity::SetImage(entity, pictureId, 0, 0, picture.width, picture.height, 0xFF00FF, &resources);
        entity.AttachToScreen(screen, layer);
        return entity;
    }

    CEntity& Plane(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t z, int32_t layer)
    {
        CEntity& entity = Make(CPlaneEntity::kTypeCode, "plane", x, y, width, height, z);
        CPlaneEntity::Create(entity, width, height, 0, colour);
        entity.AttachToScreen(screen, layer);
        return entity;
    }

    CResourceManager& resources;
    CScreen screen;
    std::map<int32_t, CEntity> entities;
    int32_t nextId = 0;
    CEntity* ring = nullptr;
    CEntity* spinner = nullptr;
    CEntity* above = nullptr;
    std::vector<CEntity*> cards;
    std::vector<CEntity*> planes;
};

class KeptBeneath : public ::testing::TestWithParam<Way>
{
protected:
    int32_t Register(const std::string& name, int32_t width, int32_t height, int32_t frames)
    {
        // Registered from a tiny bitmap, then given the picture made here.
        static const uint8_t bitmap[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                           0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
        const std::string path = ::testing::TempDir() + "kept_beneath_" + name + std::to_string(::getpid()) + ".bmp";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bitmap), sizeof bitmap);
        const int32_t id = m_Resources.RegisterResource(path, "kept_beneath_" + name, ".imge", true, 0);
        ::unlink(path.c_str());
        ResourceEntry* entry = m_Resources.GetEntry(id);
        auto picture = std::make_unique<PictureInfo>();
        picture->id = id;
        picture->width = width;
        picture->height = height;
        picture->frameCount = frames;
        picture->flags = PictureKeyed;
        picture->key = 0xFF00FF;
        picture->size = uint32_t(width * height * frames * 4);
        picture->pixels = std::make_unique<uint8_t[]>(picture->size);
        entry->picture = std::move(picture);
        return id;
    }

    uint32_t* Pixels(int32_t id) { return reinterpret_cast<uint32_t*>(m_Resources.GetEntry(id)->picture->pixels.get()); }

    void SetUp() override
    {
        // A card opaque but for its corners; a ring three pixels wide whose frames move it a
        // pixel in and out; a small two-frame spinner elsewhere.
        m_Card = Register("card", 12, 20, 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 12; ++x)
                Pixels(m_Card)[y * 12 + x] = (y < 2 || y >= 18) && (x < 2 || x >= 10)
                                                 ? 0x00FF00FFu
                                                 : 0xFF000000u | uint32_t(x * 20 + y * 7 + 40);
        NoteShownRows(*m_Resources.GetEntry(m_Card)->picture);
        m_Ring = Register("ring", kRingWidth, kRingHeight, kRingFrames);
        for (int frame = 0; frame < kRingFrames; ++frame) {
            const int inset = frame % 2;
            const uint32_t colour = (frame == 1 || frame == 2) ? 0xFFFFE060u : 0xFFC0A020u;
            for (int y = 0; y < kRingHeight; ++y)
                for (int x = 0; x < kRingWidth; ++x) {
                    const int edge =
                        std::min({x - inset, y - inset, kRingWidth - 1 - inset - x, kRingHeight - 1 - inset - y});
                    Pixels(m_Ring)[(frame * kRingHeight + y) * kRingWidth + x] =
                        edge >= 0 && edge < 3 ? colour : 0x00FF00FFu;
                }
        }
        PictureInfo& ring = *m_Resources.GetEntry(m_Ring)->picture;
        ring.height = kRingHeight;
        NoteShownRows(ring);
        m_Spinner = Register("spinner", 6, 6, 2);
        for (int i = 0; i < 72; ++i)
            Pixels(m_Spinner)[i] = i % 7 == 0 ? 0x00FF00FFu : 0xFF102030u + uint32_t(i);
        PictureInfo& spinner = *m_Resources.GetEntry(m_Spinner)->picture;
        spinner.height = 6;
        NoteShownRows(spinner);
    }

    void Build(World& world, bool ringAlpha)
    {
        world.screen.SetBackgroundColour(0x304050, 0);
        world.screen.SetTrackChanges(GetParam() == Way::Tracked);
        for (int i = 0; i < 4; ++i) {
            CEntity& plane = world.Plane(40 + 14 * i, 38 + 3 * i, 30, 24, 0x205020u + uint32_t(i), 1 + i, 1 + i % 2);
            for (int32_t x = 1; x < 29; x += 4)
                CPlaneEntity::SetPixel(plane, x, 5, 0x000001);
            plane.Refresh();
            world.planes.push_back(&plane);
        }
        for (int i = 0; i < 6; ++i) {
            CEntity& card = world.Image(m_Card, 42 + 7 * i, 40 + (i % 2) * 3, 10 + i, 3);
            card.Refresh();
            world.cards.push_back(&card);
        }
        world.ring = &world.Image(m_Ring, 60, 40, 50, 3);
        if (ringAlpha)
            world.ring->SetAlpha(0.5);
        world.ring->Refresh();
        world.above = &world.Image(m_Card, 44, 30, 90, 4);
        world.above->Refresh();
        world.spinner = &world.Image(m_Spinner, 12, 10, 5, 4);
        world.spinner->Refresh();
    }

    // A change made in both worlds alike.
    static void Change(World& world, int kind, int32_t a, int32_t b)
    {
        switch (kind) {
        case 0:  // a card beneath the ring moves within its area
            world.cards[size_t(a) % world.cards.size()]->MoveBy(b % 5 - 2, b % 3 - 1);
            world.cards[size_t(a) % world.cards.size()]->Refresh();
            break;
        case 1: {  // a plane beneath it is written, and the part marked
            CEntity& plane = *world.planes[size_t(a) % world.planes.size()];
            EngineRect part;
            const uint32_t next = (uint32_t(b) * 2654435761u & 0xFFFFFE) | 1;
            if (CPlaneEntity::ReplaceColour(plane, 0x000001, next, &part))
                plane.MarkPartForRedraw(part);
            CPlaneEntity::ReplaceColour(plane, next, 0x000001);
            break;
        }
        case 2: {  // a plane beneath it is written without its part marked, then refreshed
            CEntity& plane = *world.planes[size_t(a) % world.planes.size()];
            CPlaneEntity::SetPixel(plane, b % 30, b % 24, 0x0000FF + uint32_t(b));
            plane.Refresh();
            break;
        }
        case 3:  // the card above the ring moves
            world.above->MoveBy(b % 7 - 3, 0);
            world.above->Refresh();
            break;
        case 4:  // a card beneath it hides or shows again
            if (b % 2 == 0)
                world.cards[size_t(a) % world.cards.size()]->Show();
            else
                world.cards[size_t(a) % world.cards.size()]->Hide();
            world.cards[size_t(a) % world.cards.size()]->Refresh();
            break;
        case 5:  // the background's colour
            world.screen.SetBackgroundColour(0x304050 + uint32_t(b % 3), 0);
            break;
        case 6:  // the ring itself moves
            world.ring->MoveBy(b % 3 - 1, 0);
            world.ring->Refresh();
            break;
        case 7:  // an area marked by hand
            world.screen.SetDirtyRect(50 + b % 20, 35, 58 + b % 20, 45);
            break;
        case 8:  // a card beneath it goes to the top
            world.cards[size_t(a) % world.cards.size()]->SetZOrder(95 + b % 3);
            world.cards[size_t(a) % world.cards.size()]->Refresh();
            break;
        default:
            break;
        }
    }

    CResourceManager m_Resources;
    int32_t m_Card = 0;
    int32_t m_Ring = 0;
    int32_t m_Spinner = 0;
};

struct Frame
{
    explicit Frame(Way way)
        : rowBytes(way == Way::WideRows ? kWidth * 4 + 24 : kWidth * 4), pixels(size_t(rowBytes) * kHeight),
          target{pixels.data(), kWidth, kHeight, 4, way == Way::WideRows ? rowBytes : 0}
    {
    }
    int32_t rowBytes;
    std::vector<uint8_t> pixels;
    ScreenTarget target;
};

TEST_P(KeptBeneath, RingStepsOverKeptPixelsEqualAFullRedraw)
{
    for (const bool ringAlpha : {false, true}) {
        World kept(m_Resources), anew(m_Resources);
        Build(kept, ringAlpha);
        Build(anew, ringAlpha);
        Frame a(GetParam()), b(GetParam());
        uint32_t now = 1;
        kept.screen.Render(now, a.target);
        anew.screen.Render(now++, b.target);
        std::mt19937 random(ringAlpha ? 5 : 17);
        int fromKept = 0;
        for (int step = 0; step < 400; ++step) {
            // Mostly the ring alone; now and then the spinner beside it, or a change.
            const uint32_t roll = random() % 12;
            const int32_t x = int32_t(random() % 64), y = int32_t(random() % 64);
            for (World* world : {&kept, &anew}) {
                if (roll < 9 || roll == 11)
                    CImageEntity::NextFrame(*world->ring);
                if (roll == 9 || roll == 11)
                    CImageEntity::NextFrame(*world->spinner);
                if (roll == 10)
                    Change(*world, x % 10, x, y);
            }
            kept.screen.Render(now, a.target);
            fromKept += kept.screen.DrewBeneathFromKept() ? 1 : 0;
            anew.screen.InvalidateAll();
            anew.screen.Render(now++, b.target);
            ASSERT_EQ(a.pixels, b.pixels) << "step " << step << " alpha " << ringAlpha;
        }
        // Most of the ring's steps were drawn over the kept pixels.
        EXPECT_GT(fromKept, 150) << "alpha " << ringAlpha;
    }
}

// The spinner's steps beside the ring leave the pixels kept beneath the ring; a change beneath
// the ring ends them, and they are kept again once the ring has stepped alone twice.
TEST_P(KeptBeneath, KeptPixelsOutlastStepsBesideAndEndWithAChangeBeneath)
{
    World world(m_Resources);
    Build(world, false);
    Frame frame(GetParam());
    uint32_t now = 1;
    world.screen.Render(now++, frame.target);
    auto step = [&](CEntity& entity) {
        CImageEntity::NextFrame(entity);
        EXPECT_EQ(world.screen.Render(now++, frame.target), 0);
        return world.screen.DrewBeneathFromKept();
    };
    EXPECT_FALSE(step(*world.ring));
    EXPECT_TRUE(step(*world.ring));
    EXPECT_FALSE(step(*world.spinner));
    EXPECT_TRUE(step(*world.ring));
    Change(world, 0, 1, 4);
    EXPECT_FALSE(step(*world.ring));
    EXPECT_FALSE(step(*world.ring));
    EXPECT_TRUE(step(*world.ring));
    Change(world, 2, 2, 7);
    EXPECT_FALSE(step(*world.ring));
}

INSTANTIATE_TEST_SUITE_P(Screen, KeptBeneath, ::testing::Values(Way::Straight, Way::Tracked, Way::WideRows),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Straight  ? std::string("Straight")
                                    : info.param == Way::Tracked ? std::string("Tracked")
                                                                 : std::string("WideRows");
                         });

}  // namespace
