// The poker-deck program plays whole rounds in one process against the test table server's
// scenarios (tools/tableserver/scenarios/zemb-*.txt): the deal, the steal choice, kings and
// their replacement cards, pengs, gangs and steal results in order behind the handler gate, a
// win on a discard, a self-drawn win, a draw and a rejoined round. The player acts with the mouse on the cards
// and buttons the table shows; the server checks every request, the test what the table shows.
#include "support/ScenarioRoundFixture.h"

#include "engine/screen/ImageEntity.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "game/poker/PokerGameStateStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class PokerRoundsTest : public CScenarioRoundFixture<CPokerCardGameApp>
{
protected:
    int32_t WinnerPoints()
    {
        auto* store = dynamic_cast<CPokerGameStateStore*>(app.GetGameState());
        return store ? store->PokerSeatResult().WinnerPoints() : -1;
    }
    // The cannon picture shows, turning, somewhere on the table.
    bool CannonTurns()
    {
        CCardTable* table = app.GetTableObject();
        const int32_t cannon = table->GetObject(CPokerCardTable::kSlotCannon);
        for (int32_t id = 1; id < 40000; ++id) {
            CEntity* entity = table->GetEntityOf(id);
            if (!entity || entity->GetTypeCode() != CImageEntity::kTypeCode || !entity->IsVisible())
                continue;
            const CImageRecord* image = CImageEntity::Record(*entity);
            if (image && image->pictureId == cannon && entity->GetAngle() > 0.0)
                return true;
        }
        return false;
    }
    bool WonOnADiscard()
    {
        auto* store = dynamic_cast<CPokerGameStateStore*>(app.GetGameState());
        return store && store->IsWinByDiscard();
    }

    CCardTable* StartRound(const std::string& name)
    {
        CCardTable* table = StartScenario("zemb", name);
        if (table) {
            EXPECT_NE(dynamic_cast<CPokerCardTable*>(table), nullptr);
        }
        return table;
    }
};

TEST_F(PokerRoundsTest, PokerRounds_StealKingsPengsUnderTheGateAndWinOnADiscard)
{
    CCardTable* table = StartRound("zemb-discard-win");
    ASSERT_NE(table, nullptr) << session.Transcript();

    // The steal phase offers the three 5s and the king (already chosen); the player adds the
    // three by clicking one of its cards and steals.
    ASSERT_TRUE(Reached("send start")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    ASSERT_TRUE(ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 2; })) << Where();
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal")) << Where();

    // Once the two replacement cards are in, the banker plays its 10.
    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();

    // Seat 0's king and replacement card, then its 2, which the player pengs.
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(PlayByClick(28, "await play card=28")) << Where();

    // Seat 3's peng and its play; the player takes that card to win.
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    // The discarder's cannon turns, then the result box comes.
    EXPECT_TRUE(RunUntil([&] { return CannonTurns(); })) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();

    const std::vector<std::string> requests = {"ready", "steal", "play", "peng", "play", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatText().contains(QString::fromUtf8("【第1局】胡："))) << ChatText().toStdString();
    // My melds: the three 5s, the king and the peng of 2s; seat 0 its king, seat 3 its peng.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 7);
    EXPECT_EQ(CountInState(0, kCardInMeld), 1);
    EXPECT_EQ(CountInState(3, kCardInMeld), 3);
    EXPECT_TRUE(WonOnADiscard());
    EXPECT_EQ(WinnerPoints(), 24);
}

TEST_F(PokerRoundsTest, PokerRounds_TheClockPlaysAndTheRoundEndsInADraw)
{
    CCardTable* table = StartRound("zemb-draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    // Nothing is clicked: the turn clock plays the banker's card.
    ASSERT_TRUE(Reached("await play")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】黄牌！")); }))
        << ChatText().toStdString();
    EXPECT_FALSE(ResultBoxShown());
    EXPECT_TRUE(DrawEffectShown());
    EXPECT_TRUE(RunUntil([table] { return table->IsShown(table->m_StartButton); }));
}

TEST_F(PokerRoundsTest, PokerRounds_ASelfDrawnCardWinsTheRound)
{
    CCardTable* table = StartRound("zemb-self-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(4, "await play card=4")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=1")) << Where();
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "play", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatText().contains(QString::fromUtf8("【第2局】胡："))) << ChatText().toStdString();
    EXPECT_FALSE(WonOnADiscard());
    EXPECT_FALSE(CannonTurns());
    EXPECT_EQ(WinnerPoints(), 36);
}

// The round start offers the banker the win with its dealt cards: the client claims it by
// itself once the deal is done.
TEST_F(PokerRoundsTest, PokerRounds_TheBankersDealtHandClaimsTheWinItself)
{
    CCardTable* table = StartRound("zemb-banker-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_EQ(WinnerPoints(), 60);
    EXPECT_FALSE(WonOnADiscard());
}

// Three steal options (the king chosen already, the 9s added, the 5s left); the steal results
// of three seats come one right after the other and the gate shows them in order before the
// banker's turn.
TEST_F(PokerRoundsTest, PokerRounds_StealResultsOfThreeSeatsRunInOrderBehindTheGate)
{
    CCardTable* table = StartRound("zemb-steal");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    int offered = 0;
    for (int index = 0; index < 4; ++index)
        offered += table->GetStealOptions()[index].count > 0 ? 1 : 0;
    EXPECT_EQ(offered, 3);
    ASSERT_TRUE(ClickCardUntil(8, [&] { return table->GetStealOptionCount() == 2; })) << Where();
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal")) << Where();
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "steal", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // My 9s and king, seat 0's three jacks; my hand: the 5s and the two replacement cards.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 4);
    EXPECT_EQ(CountInState(0, kCardInMeld), 3);
}

// The client comes into a running round: the server answers with the game data of the round
// as it stands, the table is rebuilt from it, and the round goes on to its end with two gangs.
TEST_F(PokerRoundsTest, PokerRounds_RejoinsARunningRoundAndGangsToTheEnd)
{
    CCardTable* table = EnterScenario("zemb", "zemb-rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    // The rebuilt table: my seven cards, my discard and seat 0's, seat 3's card on the table.
    EXPECT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardInHand) == 7; })) << Where();
    EXPECT_EQ(CountInState(kMyChair, kCardDiscarded), 1);
    EXPECT_EQ(CountInState(0, kCardDiscarded), 1);
    EXPECT_EQ(CountInState(3, kCardOnTable), 1);
    EXPECT_FALSE(table->IsShown(table->m_StartButton));

    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang")) << Where();
    ASSERT_TRUE(PlayByClick(3, "await play card=3")) << Where();
    // Seat 2's gang, then its play: the player lets the card pass.
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await pass")) << Where();
    EXPECT_EQ(CountInState(2, kCardInMeld), 4);
    CCardControl* played = CardOf(2, 31);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->m_State, kCardOnTable);
    ASSERT_TRUE(Reached("await claim-timeout")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"play", "gang", "play", "pass", "claim-timeout"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // The first play was the server's own before the client came; the client's requests are
    // the ones after it.
    EXPECT_NE(session.Output(CSessionHarness::Source::Server).find("await play (before the client)"), std::string::npos);
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 4);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第3局】黄牌！")); }))
        << ChatText().toStdString();
}

}  // namespace
