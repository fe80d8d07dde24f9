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
#include <chrono>
#include <functional>
#include <set>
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

    // The round up to my peng's offer: I steal, play, and seat 0's kings and replacement card
    // hold the gate while its played card offers me the peng. Null (and a failure) when the
    // round goes otherwise.
    CPokerCardTable* PlayUntilPengOffered()
    {
        CCardTable* table = EnterScenario("zemb", "zemb-discard-win");
        auto* poker = dynamic_cast<CPokerCardTable*>(table);
        if (!poker) {
            ADD_FAILURE() << "no poker table: " << session.Transcript();
            return nullptr;
        }
        if (!PressUntil(table->m_StartButton, "await ready") ||
            !RunUntil([&] { return table->IsShown(table->m_StealButton); }) ||
            !ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 2; }) ||
            !PressUntil(table->m_StealButton, "await steal") || !PlayByClick(9, "await play card=9") ||
            !RunUntil([&] { return table->IsShown(table->m_PengButton); })) {
            ADD_FAILURE() << Where();
            return nullptr;
        }
        return poker;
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
    CPokerCardTable* poker = PlayUntilPengOffered();
    ASSERT_NE(poker, nullptr);
    CCardTable* table = poker;

    const int32_t peng = table->GetObject(82);
    ASSERT_NE(peng, 0);
    const PictureInfo* picture = CResourceManager::Instance().GetPicture(peng);
    ASSERT_NE(picture, nullptr);
    const QRgb burst = CommonestColour(*picture);

    // Seat 0's kings and replacement card hold the gate while its played card offers me the
    // peng; my peng's notification comes while they still run.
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

// My peng, held by the gate behind seat 0's running replacement sequence, queues its 碰 effect in
// a group nested in the claim's first step, and my own replacement card's 偷 effect in a group
// nested in a later step of my sequence. The pane presents each burst for a while and then
// nothing of it: each fades away by itself, neither at once nor later than its fade takes, all
// before my turn to play.
TEST_F(PokerClaimEffectFadeTest, NestedApplyGroups_PengAndStealEffectsBehindTheRunningSequenceFadeInThePane)
{
    using Clock = std::chrono::steady_clock;
    CPokerCardTable* poker = PlayUntilPengOffered();
    ASSERT_NE(poker, nullptr);
    CCardTable* table = poker;
    ASSERT_TRUE(poker->GetTableGate().IsHeld()) << "the peng is offered after the gate was let go";

    struct Watched
    {
        const char* name = "";
        int32_t picture = 0;
        QRgb burst = 0;
        std::set<int32_t> before;  // effects of this picture already made before my peng
        int32_t effect = 0;
        QRect area;
        Clock::time_point seen{}, gone{};
    };
    Watched watched[2];
    watched[0].name = "peng";
    watched[0].picture = table->GetObject(82);
    watched[1].name = "steal";
    watched[1].picture = table->GetObject(85);
    for (Watched& w : watched) {
        ASSERT_NE(w.picture, 0) << w.name;
        const PictureInfo* picture = CResourceManager::Instance().GetPicture(w.picture);
        ASSERT_NE(picture, nullptr) << w.name;
        w.burst = CommonestColour(*picture);
        const std::vector<int32_t> showing = ImagesShowing(w.picture);
        w.before.insert(showing.begin(), showing.end());
    }
    CScene& scene = Engine()->Scene();
    watchEachTurn = [&] {
        for (Watched& w : watched) {
            if (w.gone != Clock::time_point{})
                continue;
            if (w.effect == 0) {
                for (int32_t id : ImagesShowing(w.picture))
                    if (!w.before.count(id))
                        w.effect = id;
                if (w.effect == 0)
                    continue;
            }
            CEntity* entity = scene.GetEntity(w.effect);
            if (entity)
                w.area = AreaOf(w.effect).united(w.area);
            const int64_t shown = ShownInColour(w.area, w.burst);
            if (w.seen == Clock::time_point{}) {
                if (shown > 100)
                    w.seen = Clock::now();
            } else if (shown == 0 && (!entity || (entity->GetAlpha() == 0.0 && !scene.IsEntityAnimating(w.effect)))) {
                w.gone = Clock::now();
            }
        }
    };
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(std::begin(watched), std::end(watched),
                           [](const Watched& w) { return w.gone != Clock::time_point{}; });
    })) << Where() << " peng effect seen " << (watched[0].seen != Clock::time_point{}) << ", steal effect seen "
        << (watched[1].seen != Clock::time_point{});
    watchEachTurn = nullptr;
    for (const Watched& w : watched) {
        // A fade of 0.03 a frame shows for about a second; gone at once would be a cut, not a fade.
        const auto shownFor = std::chrono::duration_cast<std::chrono::milliseconds>(w.gone - w.seen).count();
        EXPECT_GE(shownFor, 300) << w.name;
        EXPECT_LE(shownFor, 4000) << w.name;
    }
    // The steal effect of my card comes after the peng's own.
    EXPECT_LT(watched[0].seen, watched[1].seen);
    // Both went by themselves in the round, before my turn.
    EXPECT_NE(table->GetPhase(), PHASE_ROUND_OVER);
    EXPECT_FALSE(StepTaken("await play card=28"));
    ASSERT_TRUE(PlayByClick(28, "await play card=28")) << Where();
    for (const Watched& w : watched)
        EXPECT_EQ(ShownInColour(w.area, w.burst), 0) << w.name;
}

}  // namespace
