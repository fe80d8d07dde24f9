// The long-card program plays whole rounds in one process against the test table server's
// scenarios (tools/tableserver/scenarios): claims of every kind ending in a win on a claimed
// card with the result box, a self-drawn win, the steal phase, bao, a looker-on, an exit
// request and a rejoined round. The player acts with the mouse on the cards and buttons the
// table shows; the server checks every request, the test what the table shows at the end.
#include "support/ScenarioRoundFixture.h"

#include "game/CardGameAppQt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class LongCardRoundsTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    // The table entered, start pressed and the piao buttons answered with the one named.
    CCardTable* StartRound(const std::string& name, bool piao)
    {
        CCardTable* table = EnterScenario("yorv", name);
        if (!table)
            return nullptr;
        if (!PressUntil(table->m_StartButton, "await ready") ||
            !PressUntil(piao ? table->m_PiaoButton : table->m_NoPiaoButton, "await piao")) {
            ADD_FAILURE() << Where();
            return nullptr;
        }
        return table;
    }
};

TEST_F(LongCardRoundsTest, LongCardRounds_ChiPengGangAndGangOntoATripletThenWinOnAClaimedCard)
{
    CCardTable* table = StartRound("claims", true);
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();

    // The chi: the button, then the partner when the table asks for one.
    ASSERT_TRUE(ClickButton(table->m_ChiButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(2); }, "await chi")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();

    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();

    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang ")) << Where();
    ASSERT_TRUE(PlayByClick(10, "await play card=10")) << Where();

    ASSERT_TRUE(PressUntil(table->m_GangExposedButton, "await gang-exposed")) << Where();
    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();

    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();

    const std::vector<std::string> requests = {"ready", "piao", "play", "chi", "play", "peng", "continue", "play",
                                               "gang", "continue", "play", "gang-exposed", "continue", "play", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    const QString chat = ChatText();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("选择漂"))) << chat.toStdString();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("【第1局】胡："))) << chat.toStdString();
    // My melds: the chi (2), the 5s with the fourth on them (4) and the gang of 6s (4).
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 10);
}

}  // namespace
