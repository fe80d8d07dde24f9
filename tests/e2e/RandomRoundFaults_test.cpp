// Faults the random rounds found, each on the saved scenario that shows it
// (tools/tableserver/scenarios), played through the program as the player does.
#include "support/ScenarioRoundFixture.h"

#include "game/CardControl.h"
#include "game/poker/PokerCardGameApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class PokerRandomRoundFaultsTest : public CScenarioRoundFixture<CPokerCardGameApp>
{
protected:
    bool LineTaken(int line)
    {
        const std::string prefix = std::to_string(line) + " ";
        for (const std::string& taken : RoundLines())
            if (taken.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    void RunFor(std::chrono::milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }

};

// The end effect reveals every hand a moment after the start button shows again; a player who
// presses it at once is dealt the next round before that moment, and his new table must keep
// the other seats' new hands (seven cards each, face down), none turned into the last round's.
TEST_F(PokerRandomRoundFaultsTest, RandomRounds_QuickNextRound_KeepsTheNewHandsFromTheLastReveal)
{
    CCardTable* table = StartScenario("zemb", "zemb-quick-next-round");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(7, "await play card=7")) << Where();
    ASSERT_TRUE(RunUntil([&] { return LineTaken(26); })) << Where();
    // The start button as soon as it shows, as a quick player presses it.
    ASSERT_TRUE(ClickButton(table->m_StartButton)) << Where();
    ASSERT_TRUE(RunUntil([&] { return LineTaken(39); })) << Where();
    // The deal and well past the moment the last round's reveal was due.
    RunFor(std::chrono::milliseconds(2500));
    for (int seat : {0, 2, 3}) {
        EXPECT_EQ(CountInState(seat, kCardInHand), 7) << "seat " << seat;
        EXPECT_EQ(CountInState(seat, kCardLeftover), 0) << "seat " << seat;
    }
    EXPECT_EQ(CountInState(1, kCardInHand), 8);
    ASSERT_TRUE(PlayByClick(34, "await play card=34")) << Where();
    ExpectCleanEnd();
}

// A server faster than a peng's effect: seat 0 pengs without a replacement card, and its play,
// seat 3's chi of that card and seat 3's play all come while the peng is still being shown.
// From seat 3's play on, and until well after the peng's last step has come (it says so in the
// log), the table shows the claim time on seat 3's card: the seat and phase the peng's record
// named (seat 0 to play) are not laid over the later notifications.
TEST_F(PokerRandomRoundFaultsTest, RandomRounds_FastNotificationsAfterAPeng_KeepTheirTurn)
{
    CCardTable* table = StartScenario("zemb", "zemb-fast-after-peng");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send played seat=3 card=40")) << Where();
    // The peng's last step is due about a second after the peng; look for two seconds more.
    ExpectTurnKeptAt(3, PHASE_CLAIM, 2, std::chrono::milliseconds(2000),
                     "replacement cards' last step: a later notification gave the turn to seat 3");
    EXPECT_EQ(IdsInState(3, kCardOnTable), std::vector<int32_t>{40});
    EXPECT_EQ(IdsInState(0, kCardInMeld), (std::vector<int32_t>{0, 13, 26}));
    EXPECT_EQ(IdsInState(3, kCardInMeld), (std::vector<int32_t>{14, 37}));
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

}  // namespace
