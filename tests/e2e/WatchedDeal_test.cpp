// A looker-on allowed to see the watched hand before the deal: the dealt cards and the banker's
// extra card stay in the watched hand in the order the server dealt them, one a column from
// left to right, as the screen shows them (tools/tableserver/scenarios/watch-deal.txt).
#include "support/ScenarioRoundFixture.h"

#include "game/CardGameAppQt.h"
#include "game/SeatControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class WatchedDealTest : public CScenarioRoundFixture<CCardGameApp>
{
};

TEST_F(WatchedDealTest, LongCardRounds_LookerOnUnsortedHand_TheDealKeepsItsOrder)
{
    CCardTable* table = WatchScenario("yorv", "watch-deal");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(PressUntil(table->m_LookCardButton, "await look-card")) << Where();
    ASSERT_TRUE(Reached("send look-permission")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->CanSeeHand(kMyChair); })) << Where();

    // The deal, the banker's extra card and the first phase: twelve cards in the watched hand.
    ASSERT_TRUE(RunUntil([&] {
        return table->GetPhase() == PHASE_PLAY && CountInState(kMyChair, kCardInHand) == 12 &&
               !table->IsAnyCardAnimating();
    })) << Where();

    // The deal gives the banker the first card of every round (slots 0, 4, ..., 40) and then
    // the extra card, the first one left in the pile: in slot order they are the dealt order.
    std::vector<CCardControl*> dealt;
    for (int slot = 0; slot < 84; ++slot)
        if (CCardControl* card = table->GetCard(slot); card && card->m_OwnerSeat == kMyChair && card->IsInHand())
            dealt.push_back(card);
    ASSERT_EQ(dealt.size(), 12u);
    CEngineSystem* engine = Engine();
    ASSERT_NE(engine, nullptr);
    const auto screenOf = [&](const CCardControl& card) {
        CEntity* sprite = engine->Scene().GetEntity(card.m_SpriteId);
        return sprite ? std::make_pair(sprite->Transform().screenX, sprite->Transform().screenY)
                      : std::make_pair(-1, -1);
    };
    for (size_t i = 0; i < dealt.size(); ++i) {
        EXPECT_EQ(dealt[i]->m_Column, int32_t(i)) << i;
        EXPECT_EQ(dealt[i]->m_Row, 0) << i;
        CEntity* sprite = engine->Scene().GetEntity(dealt[i]->m_SpriteId);
        ASSERT_NE(sprite, nullptr);
        EXPECT_TRUE(sprite->IsVisible()) << i;
        if (i > 0) {
            // On the screen: one row, each card right of the one dealt before it.
            EXPECT_GT(screenOf(*dealt[i]).first, screenOf(*dealt[i - 1]).first) << i;
            EXPECT_EQ(screenOf(*dealt[i]).second, screenOf(*dealt[0]).second) << i;
        }
    }

    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"look-card"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

}  // namespace
