// Planes of one opaque colour cover what lies beneath them: a frame that leaves out the
// background and the items beneath them shows what the plain painter's order shows.
#include "engine/resource/ResourceManager.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

struct CoverCase
{
    const char* name;
    bool matte;       // the planes blend over a matte colour
    bool colourFill;  // the background is one colour (otherwise left clear)
};

class SolidCovers : public ::testing::TestWithParam<CoverCase>, public CEntityRegistry
{
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 96;

    SolidCovers() : m_Screen(&m_Resources) { m_Screen.InitBuffers(32, kWidth, kHeight); }

    CEntity* FindEntity(int32_t id) override
    {
        auto found = m_Entities.find(id);
        return found == m_Entities.end() ? nullptr : &found->second;
    }

    CEntity& MakePlane(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t z, int32_t layer)
    {
        const int32_t id = ++m_NextId;
        CEntity& entity = m_Entities[id];
        entity.Init(CPlaneEntity::kTypeCode);
        entity.SetId(id);
        entity.SetRegistry(this);
        entity.InitTransform("card", x, y, width, height, 0.0, z, true, 1.0);
        CPlaneEntity::Create(entity, width, height, 0, colour);
        if (GetParam().matte)
            CPlaneEntity::SetColourKey(entity, 0x102030);
        entity.AttachToScreen(m_Screen, layer);
        return entity;
    }

    CResourceManager m_Resources;
    CScreen m_Screen;
    std::map<int32_t, CEntity> m_Entities;
    int32_t m_NextId = 0;
};

// Rows of overlapping cards moving together, now and then one faded, turned, clipped, raised
// or recoloured, over a few other planes: every frame drawn from its dirty rectangles equals a
// full redraw in the painter's order.
TEST_P(SolidCovers, MovingPilesOfOneColourPlanesEqualThePaintersOrder)
{
    std::mt19937 random(GetParam().matte ? 11 : 23);
    if (GetParam().colourFill)
        m_Screen.SetBackgroundColour(0x206020, 0);
    else
        m_Screen.SetBackgroundMode(0);
    std::vector<CEntity*> cards;
    for (int i = 0; i < 40; ++i)
        cards.push_back(&MakePlane(12 + (i % 10) * 11, 16 + (i / 10) * 20, 17, 24, 0xF0F0F0 - uint32_t(i) * 0x030201,
                                   100 + i, 2));
    for (int i = 0; i < 6; ++i)
        MakePlane(int32_t(random() % kWidth), int32_t(random() % kHeight), 8 + int32_t(random() % 30),
                  8 + int32_t(random() % 30), uint32_t(random()) & 0xFFFFFF, int32_t(random() % 200),
                  1 + int32_t(random() % 4));
    std::vector<uint8_t> shown(size_t(kWidth) * kHeight * 4), painted(shown.size());
    const ScreenTarget a{shown.data(), kWidth, kHeight, 4, 0};
    const ScreenTarget b{painted.data(), kWidth, kHeight, 4, 0};
    uint32_t now = 1;
    m_Screen.Render(now++, a);
    for (int frame = 0; frame < 120; ++frame) {
        const int32_t direction = (frame / 20) % 2 ? -1 : 1;
        for (CEntity* card : cards) {
            card->MoveBy(2 * direction, direction);
            card->Refresh();
        }
        CEntity& some = *cards[random() % cards.size()];
        switch (random() % 8) {
        case 0:
            some.SetAlpha(some.GetAlpha() < 1 ? 1.0 : 0.5);
            break;
        case 1:
            some.RotateBy(some.GetAngle() == 0 ? 30.0 : -some.GetAngle());
            break;
        case 2:
            some.SetClip(EngineRect{int32_t(random() % kWidth), 0, kWidth, kHeight});
            break;
        case 3:
            some.SetZOrder(int32_t(random() % 200));
            break;
        case 4:
            CPlaneEntity::SetPixel(some, 3, 3, 0x0000FF);
            break;
        case 5:
            CPlaneEntity::SetBackgroundColour(some, uint32_t(random()) & 0xFFFFFF);
            break;
        default:
            break;
        }
        some.Refresh();
        m_Screen.SetSkipHidden(true);
        m_Screen.Render(now++, a);
        m_Screen.InvalidateAll();
        m_Screen.SetSkipHidden(false);
        m_Screen.Render(now++, b);
        m_Screen.SetSkipHidden(true);
        // Both targets now show the same frame; the next one is drawn from its dirty rectangles
        // into the first.
        ASSERT_EQ(shown, painted) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Screen, SolidCovers,
                         ::testing::Values(CoverCase{"ColourBackground", false, true},
                                           CoverCase{"ColourBackgroundWithMatte", true, true},
                                           CoverCase{"ClearBackground", false, false},
                                           CoverCase{"ClearBackgroundWithMatte", true, false}),
                         [](const ::testing::TestParamInfo<CoverCase>& info) { return info.param.name; });

}  // namespace
