// The auto-play banner's colour steps while it is hidden: each draws its colour as always, and
// when the banner shows it looks as if every step had recoloured it on the way.
#include "game/CardTable.h"

#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "support/CardTableFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using BannerColoursTest = card_test::CCardTableFixture;

TEST_F(BannerColoursTest, HiddenBanner_ShowsTheColoursOfEveryStepWhenItShowsAgain)
{
    Launch(1);
    CEntity* banner = table->GetEntityOf(table->m_AutoPlayBanner);
    ASSERT_NE(banner, nullptr);
    ASSERT_FALSE(banner->IsVisible());
    const CPlaneRecord* canvas = CPlaneEntity::Record(*banner);
    ASSERT_NE(canvas, nullptr);
    // Pixels of colours that later steps draw: each is caught when its colour comes round and
    // follows the banner's colour from then on.
    const uint32_t marks[] = {0x000000, 0x010203, 0x040506, 0x0A0B0C, 0x112233};
    for (int i = 0; i < 5; ++i)
        CPlaneEntity::SetPixel(*banner, i, 0, marks[i]);
    std::vector<uint32_t> expected(canvas->Pixels().begin(), canvas->Pixels().end());
    uint32_t shown = 0x000000;
    const auto recolour = [&](uint32_t to) {
        const uint32_t from = canvas->PixelOf(shown), pixel = canvas->PixelOf(to);
        for (uint32_t& p : expected)
            if (p == from)
                p = pixel;
        shown = to;
    };
    std::vector<int> draws;
    table->SetRandom([&draws] {
        const int value = draws.front();
        draws.erase(draws.begin());
        return value;
    });
    const auto step = [&](uint32_t colour) {
        draws = {int(colour >> 16), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
        EXPECT_EQ(table->OverlayColourStep(), 0);
        EXPECT_TRUE(draws.empty()) << "every step draws its three bytes";
        if (colour != 0xFF00FF && colour != 0xFFFFFF)
            recolour(colour);
    };
    const uint32_t hiddenSteps[] = {0x010203, 0x202020, 0xFF00FF, 0x040506, 0x0A0B0C, 0xFFFFFF,
                                    0x303030, 0x112233, 0x010203, 0x404040};
    for (uint32_t colour : hiddenSteps)
        step(colour);

    table->ToggleAutoPlay();
    ASSERT_TRUE(banner->IsVisible());
    EXPECT_EQ(std::vector<uint32_t>(canvas->Pixels().begin(), canvas->Pixels().end()), expected);
    // Shown, each step recolours it at once, from where the hidden ones left it.
    for (uint32_t colour : {0x505050u, 0x0A0B0Cu}) {
        step(colour);
        EXPECT_EQ(std::vector<uint32_t>(canvas->Pixels().begin(), canvas->Pixels().end()), expected);
    }
}

}  // namespace
