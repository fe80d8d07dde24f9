// What a looker-on sees once the watched hand is sent to it, in both programs: it asks to see
// the cards, is allowed, and the hand refresh shows the faces; the look-card button, which a
// question hides for 15 seconds, stays away for good, and the sort button fades in.
#include "support/ScenarioRoundFixture.h"

#include "engine/screen/Entity.h"
#include "game/CardGameApp.h"
#include "game/poker/PokerCardGameApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

struct WatchedRound
{
    const char* program;
    const char* scenario;
    int handCards;
    // The watched player's requests before the looker-on came, then its own question.
    std::vector<std::string> requests;
};

template <class TCardApp>
class CLookerOnRefreshFixture : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::app;
    using Base::session;

    int FaceUpInHand(int seat)
    {
        int count = 0;
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
            const CCardControl* card = table->GetCard(slot);
            count += card && card->m_OwnerSeat == seat && card->m_State == kCardInHand && card->m_FaceUp ? 1 : 0;
        }
        return count;
    }

    void WatchAskAndWait(const WatchedRound& round)
    {
        CCardTable* table = this->WatchScenario(round.program, round.scenario);
        ASSERT_NE(table, nullptr) << session.Transcript();
        ASSERT_TRUE(this->Reached("join")) << this->Where();
        ASSERT_TRUE(this->RunUntil([&] { return table->IsShown(table->m_LookCardButton); })) << this->Where();
        EXPECT_FALSE(table->IsShown(table->m_SortButton));
        EXPECT_EQ(FaceUpInHand(kMyChair), 0);

        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(this->PressUntil(table->m_LookCardButton, "await look-card")) << this->Where();
        // The refresh shows the faces; the sort button comes up to full strength.
        ASSERT_TRUE(this->RunUntil([&] { return FaceUpInHand(kMyChair) == round.handCards; })) << this->Where();
        CEntity* sort = table->GetControlEntity(table->m_SortButton);
        ASSERT_NE(sort, nullptr);
        EXPECT_TRUE(this->RunUntil([&] { return sort->IsVisible() && sort->GetAlpha() >= 1.0; })) << this->Where();
        EXPECT_FALSE(table->IsShown(table->m_LookCardButton));

        // Past the 15 seconds the question hid the button for, it is still away.
        this->RunUntil([&] { return std::chrono::steady_clock::now() >= asked + std::chrono::seconds(16); });
        EXPECT_FALSE(this->StepTaken("send end")) << "the round ended before the button's time was up";
        EXPECT_FALSE(table->IsShown(table->m_LookCardButton));
        EXPECT_TRUE(table->IsShown(table->m_SortButton));
        EXPECT_EQ(FaceUpInHand(kMyChair), round.handCards);

        ASSERT_TRUE(this->Reached("send end")) << this->Where();
        this->ExpectCleanEnd();
        EXPECT_EQ(this->AwaitedRequests(), round.requests);
    }
};

using PokerLookerOnRefreshTest = CLookerOnRefreshFixture<CPokerCardGameApp>;
using LongCardLookerOnRefreshTest = CLookerOnRefreshFixture<CCardGameApp>;

TEST_F(PokerLookerOnRefreshTest, LookerOnRefreshFlag_TheLookButtonStaysAwayAndTheSortButtonFadesIn)
{
    WatchAskAndWait({"zemb", "zemb-watch-refresh", 7, {"play", "look-card"}});
}

TEST_F(LongCardLookerOnRefreshTest, LookerOnRefreshFlag_TheLookButtonStaysAwayAndTheSortButtonFadesIn)
{
    WatchAskAndWait({"yorv", "watch-refresh", 12, {"piao", "look-card"}});
}

// A refresh of the watched hand that names no card (the ids blanked for a looker-on without the
// permission) is dropped: the hand keeps its backs and the sort button stays away.
TEST_F(LongCardLookerOnRefreshTest, LookerOnRefreshFlag_ARefreshThatNamesNoCardLeavesTheBacks)
{
    CCardTable* table = WatchScenario("yorv", "watch-blank-refresh");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_LookCardButton); })) << Where();
    ASSERT_TRUE(PressUntil(table->m_LookCardButton, "await look-card")) << Where();
    ASSERT_TRUE(Reached("send hand-refresh seat=1")) << Where();
    ASSERT_TRUE(RunUntil([&] { return LogCount("names no card; dropped") == 1; })) << LogText();
    EXPECT_EQ(CountInState(kMyChair, kCardInHand), 12);
    EXPECT_EQ(FaceUpInHand(kMyChair), 0);
    // And still when the round goes on: nothing turned later either.
    ASSERT_TRUE(Reached("send played seat=1")) << Where();
    EXPECT_EQ(FaceUpInHand(kMyChair), 0);
    EXPECT_FALSE(table->IsShown(table->m_SortButton));
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
}

}  // namespace
