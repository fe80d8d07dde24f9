// A peng that arrives while another seat's replacement cards hold the handler gate: once the
// gate lets it through, its effect shows over my seat and fades away by itself while its own
// replacement card comes, well before my turn to play.
#include "support/TablePictureFixture.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/ImageEntity.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"

#include <QImage>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace card_program_test;

class PokerClaimEffectFadeTest : public CTablePictureFixture<CPokerCardGameApp, 1280, 800>
{
protected:
    // Pixels of the pane's present picture in the area with the colour.
    int64_t ShownInColour(const QRect& area, QRgb colour)
    {
        QWidget* pane = Pane();
        if (!pane)
            return 0;
        const QImage shown = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int64_t count = 0;
        const QRect inside = area.intersected(shown.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                count += SameColour(shown.pixel(x, y), colour) ? 1 : 0;
        return count;
    }

    std::function<void()> watchEachTurn;
    void OnLoopTurn() override
    {
        CTablePictureFixture::OnLoopTurn();
        if (watchEachTurn)
            watchEachTurn();
    }
};

TEST_F(PokerClaimEffectFadeTest, PengHeldByTheGate_ItsEffectFadesByItselfBeforeMyTurn)
{
    CCardTable* table = EnterScenario("zemb", "zemb-discard-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto* poker = dynamic_cast<CPokerCardTable*>(table);
    ASSERT_NE(poker, nullptr);
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    ASSERT_TRUE(ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 2; })) << Where();
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal")) << Where();
    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();

    const int32_t peng = table->GetObject(82);
    ASSERT_NE(peng, 0);
    const PictureInfo* picture = CResourceManager::Instance().GetPicture(peng);
    ASSERT_NE(picture, nullptr);
    const QRgb burst = CommonestColour(*picture);

    // Seat 0's kings and replacement card hold the gate while its played card offers me the
    // peng; my peng's notification comes while they still run.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_PengButton); })) << Where();
    EXPECT_TRUE(poker->GetTableGate().IsHeld()) << "the peng is offered after the gate was let go";
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("send peng seat=1")) << Where();

    // Where my peng's effect showed, and the largest share of its burst the pane presented.
    int32_t effect = 0;
    QRect area;
    int64_t mostShown = 0;
    watchEachTurn = [&] {
        if (effect == 0) {
            const std::vector<int32_t> showing = ImagesShowing(peng);
            if (showing.empty())
                return;
            effect = showing.front();
        }
        if (Engine()->Scene().GetEntity(effect)) {
            area = AreaOf(effect).united(area);
            if (mostShown <= 100)
                mostShown = std::max(mostShown, ShownInColour(area, burst));
        }
    };
    ASSERT_TRUE(RunUntil([&] { return effect != 0 && mostShown > 100; })) << Where() << " the peng effect never showed";
    ASSERT_FALSE(area.isEmpty());

    // Left alone, it fades away: nothing of its burst stays in the pane's picture, the entity
    // has faded out and no Apply of it is left.
    CScene& scene = Engine()->Scene();
    ASSERT_TRUE(RunUntil([&] {
        CEntity* entity = scene.GetEntity(effect);
        return (!entity || (entity->GetAlpha() == 0.0 && !scene.IsEntityAnimating(effect))) &&
               ShownInColour(area, burst) == 0;
    })) << Where() << " the peng effect stands";
    watchEachTurn = nullptr;
    // It went before the round could take it away, and before my turn came.
    EXPECT_NE(table->GetPhase(), PHASE_ROUND_OVER);
    EXPECT_FALSE(StepTaken("await play card=28"));
    ASSERT_TRUE(PlayByClick(28, "await play card=28")) << Where();
    EXPECT_EQ(ShownInColour(area, burst), 0);
}

}  // namespace
