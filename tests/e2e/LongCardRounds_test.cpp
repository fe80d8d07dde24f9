// The long-card program plays whole rounds in one process against the test table server's
// scenarios (tools/tableserver/scenarios): claims of every kind ending in a win on a claimed
// card with the result box, a self-drawn win, the steal phase, bao, a looker-on, an exit
// request and a rejoined round. The player acts with the mouse on the cards and buttons the
// table shows; the server checks every request, the test what the table shows at the end.
#include "support/ScenarioRoundFixture.h"

#include "game/CardGameAppQt.h"
#include "game/ClaimOptions.h"
#include "game/ExitRequestDlg.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class LongCardRoundsTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    enum class Piao { Take, Refuse, RightClick };

    // The table entered, start pressed and the piao buttons answered as the player chooses.
    CCardTable* StartRound(const std::string& name, Piao piao)
    {
        CCardTable* table = EnterScenario("yorv", name);
        if (!table)
            return nullptr;
        bool answered = false;
        if (PressUntil(table->m_StartButton, "await ready")) {
            if (piao == Piao::RightClick)
                answered = RunUntil([&] { return table->IsShown(table->m_NoPiaoButton); }) &&
                           ClickUntil([&] { RightClickTable(); }, "await piao");
            else
                answered = PressUntil(piao == Piao::Take ? table->m_PiaoButton : table->m_NoPiaoButton, "await piao");
        }
        if (!answered) {
            ADD_FAILURE() << Where();
            return nullptr;
        }
        return table;
    }
};

TEST_F(LongCardRoundsTest, LongCardRounds_ChiPengGangAndGangOntoATripletThenWinOnAClaimedCard)
{
    CCardTable* table = StartRound("claims", Piao::Take);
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

TEST_F(LongCardRoundsTest, LongCardRounds_TheCardDrawnForAPengWinsByItself)
{
    CCardTable* table = StartRound("self-win", Piao::RightClick);
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    // The drawn-card decision: the player takes the win.
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play", "peng", "continue", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    const QString chat = ChatText();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("选择不漂"))) << chat.toStdString();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("【第2局】自摸："))) << chat.toStdString();
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 3);
}

TEST_F(LongCardRoundsTest, LongCardRounds_AFourOfAKindIsStolenAsThree)
{
    CCardTable* table = StartRound("steal", Piao::Refuse);
    ASSERT_NE(table, nullptr) << session.Transcript();
    // The steal phase offers the four 4s and the three 5s: a click on the four chooses all of
    // it, a second click gives its last card back, and the steal button sends three.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    const auto fourOption = [&]() -> StealOption* {
        for (int index = 0; index < 5; ++index)
            if (table->GetStealOptions()[index].count == 4)
                return &table->GetStealOptions()[index];
        return nullptr;
    };
    ASSERT_NE(fourOption(), nullptr) << Where();
    ASSERT_TRUE(ClickCardUntil(3, [&] { return table->GetStealOptionCount() == 1; })) << Where();
    EXPECT_EQ(fourOption()->type, StealType::kFour);
    ASSERT_TRUE(ClickCardUntil(3, [&] { return fourOption()->type == StealType::kFourAsTriplet; })) << Where();
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "steal", "continue", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(DrawEffectShown());
    // Three of the 4s lie exposed, the fourth stays in the hand with the three 5s.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 3);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】黄牌！")); }))
        << ChatText().toStdString();
}

TEST_F(LongCardRoundsTest, LongCardRounds_BaoRefusedBeforeTheExtraCardAndDeclaredAfterIt)
{
    CCardTable* table = StartRound("bao", Piao::Refuse);
    ASSERT_NE(table, nullptr) << session.Transcript();
    // Before the extra card: pass and bao show; the player passes.
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_BaoButton); })) << Where();
    ASSERT_TRUE(PressUntil(table->m_PassButton, "await bao bao=0")) << Where();
    // After it (once the extra card is in): bao, then the card to report.
    ASSERT_TRUE(RunUntil([&] {
        return table->GetPhase() == PHASE_BAO_AFTER_EXTRA_CARD && table->IsShown(table->m_BaoButton);
    })) << Where();
    ASSERT_TRUE(ClickButton(table->m_BaoButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(13); }, "await bao bao=1")) << Where();
    // The reported card is played for the player by itself.
    ASSERT_TRUE(Reached("await play card=13")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "bao", "bao", "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】黄牌！")); }))
        << ChatText().toStdString();
}

// The server's status asks this client to claim the win by itself, right after the deal (the
// banker's own hand) or after a continue that names its seat; the player clicks nothing for it.
TEST_F(LongCardRoundsTest, LongCardRounds_TheBankersDealtHandClaimsTheWinItself)
{
    CCardTable* table = StartRound("banker-win", Piao::Refuse);
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(ChatText().contains(QString::fromUtf8("【第1局】胡："))) << ChatText().toStdString();
}

TEST_F(LongCardRoundsTest, LongCardRounds_AContinueNamingMySeatClaimsTheWinItself)
{
    CCardTable* table = StartRound("named-win", Piao::Refuse);
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    EXPECT_TRUE(RunUntil([&] { return ResultBoxShown(); })) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "play", "peng", "continue", "hu"};
    EXPECT_EQ(AwaitedRequests(), requests);
}

// The client comes into a running round: the table is rebuilt from the game data the server
// answers with, a seated player's exit request and a looker-on's look-card request are
// answered in their popups, and the round goes on to its end.
TEST_F(LongCardRoundsTest, LongCardRounds_RejoinsARunningRoundAnswersExitAndLookCardRequestsAndPlaysOn)
{
    CCardTable* table = EnterScenario("yorv", "rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    // The looker-on who will ask has come through the lobby.
    LookerOnComes(kLookerOnUser, "watcher");
    // The rebuilt table: my eleven cards, my discard, seat 0's card on the table, my piao mark.
    EXPECT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardInHand) == 11; })) << Where();
    EXPECT_EQ(CountInState(kMyChair, kCardDiscarded), 1);
    EXPECT_EQ(CountInState(0, kCardOnTable), 1);
    EXPECT_FALSE(table->IsShown(table->m_StartButton));

    // Seat 0 asks to leave: the popup rises and the player agrees with the mouse.
    CExitAnswerPopup* exitPopup = FindPopup<CExitAnswerPopup>();
    ASSERT_NE(exitPopup, nullptr) << Where();
    EXPECT_EQ(exitPopup->AskerUserId(), 100);
    EXPECT_EQ(platform::GbkToUtf8(exitPopup->Reason()), "家里有事");
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(exitPopup->AgreeLabel()); }, "await exit-answer")) << Where();

    // A looker-on asks to see my cards: the question rises and the player allows it.
    CLookCardAskDlg* lookPopup = FindPopup<CLookCardAskDlg>();
    ASSERT_NE(lookPopup, nullptr) << Where();
    EXPECT_EQ(lookPopup->AskerUserId(), 900);
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(lookPopup->AllowLabel()); }, "await look-answer")) << Where();

    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"piao", "play", "exit-answer", "look-answer", "peng", "continue",
                                               "play"};
    EXPECT_EQ(AwaitedRequests(), requests);
    const QString chat = ChatText();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("请求退出"))) << chat.toStdString();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("答应"))) << chat.toStdString();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("拒绝"))) << chat.toStdString();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("允许"))) << chat.toStdString();
    EXPECT_TRUE(chat.contains(QString::fromUtf8("【第4局】黄牌！"))) << chat.toStdString();
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 3);
}

// A looker-on comes to a running round and asks to see the watched hand: until the player allows
// it the hand comes blanked and shows its backs; the permission brings the hand's cards face up,
// takes the button away and gives the sort button; then the round goes on to its end before the
// looker-on's eyes, and the looker-on never acts in it.
TEST_F(LongCardRoundsTest, LongCardRounds_ALookerOnAsksToSeeTheHandAndWatchesTheRound_StrictScenarios)
{
    CCardTable* table = WatchScenario("yorv", "watch");
    ASSERT_NE(table, nullptr) << session.Transcript();
    EXPECT_TRUE(table->IsLookerOn());
    ASSERT_TRUE(Reached("join")) << Where();
    ASSERT_TRUE(RunUntil([&] { return CountInState(kMyChair, kCardInHand) == 12; })) << Where();
    // The rebuilt hand: twelve cards, none known, none face up.
    EXPECT_EQ(IdsInState(kMyChair, kCardInHand), std::vector<int32_t>(12, -1));
    EXPECT_EQ(FaceUpInState(kMyChair, kCardInHand), 0);
    // Until the player allows it the looker-on has the button to ask and no sort button.
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_LookCardButton); })) << Where();
    EXPECT_FALSE(table->IsShown(table->m_SortButton));
    EXPECT_FALSE(table->IsShown(table->m_StartButton));

    // The looker-on's button asks; the permission and the hand come back.
    ASSERT_TRUE(PressUntil(table->m_LookCardButton, "await look-card")) << Where();
    EXPECT_TRUE(RunUntil([&] { return !table->IsShown(table->m_LookCardButton); })) << Where();
    EXPECT_TRUE(RunUntil([&] { return table->IsShown(table->m_SortButton); })) << Where();
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("允许watcher看牌")); })) << ChatText().toStdString();
    // The refreshed hand shows the watched player's cards.
    std::vector<int32_t> watched = {2, 4, 25, 6, 27, 48, 8, 9, 10, 11, 12, 13};
    std::sort(watched.begin(), watched.end());
    EXPECT_TRUE(RunUntil([&] {
        return IdsInState(kMyChair, kCardInHand) == watched && FaceUpInState(kMyChair, kCardInHand) == 12;
    })) << ::testing::PrintToString(IdsInState(kMyChair, kCardInHand));

    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"piao", "look-card"};
    EXPECT_EQ(AwaitedRequests(), requests);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】黄牌！")); }))
        << ChatText().toStdString();
    // A looker-on gets no start button after the round.
    EXPECT_FALSE(table->IsShown(table->m_StartButton));
}

}  // namespace
