// Automatic play (托管) through whole rounds of both programs against the test table server's
// scenarios (tools/tableserver/scenarios/autoplay.txt, zemb-autoplay.txt): the player switches
// it on with the table's button, the table then acts by itself once each turn's first four
// seconds are over (the server hears nothing for three seconds after each turn begins, and
// bounds every such wait well below the turn clock), tells the other seats, and a click
// switches it off again. The random choices of automatic play come
// from the table's random source, which the test fixes so that the server knows the requests.
#include "support/ScenarioRoundFixture.h"

#include "game/CardGameAppQt.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace card_program_test;

template <class TCardApp>
class AutoPlayRoundsTest : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::app;
    using Base::BannerShown;
    using Base::ClickTable;
    using Base::FixRandomChoices;

    // My seat's cup mark, where the screen shows it.
    bool CupShown(CCardTable& table)
    {
        CSeatControl* mine = table.GetSeat(table.GetMyChair());
        CEntity* cup = mine ? table.GetEntityOf(mine->m_AutoPlayMarkId) : nullptr;
        return cup && cup->IsVisible();
    }

    // Clicks until the banner shows (or hides), waiting a moment after each click.
    template <class Click>
    bool ClickUntilBanner(CCardTable& table, bool shown, Click click)
    {
        for (int attempt = 0; attempt < 20 && BannerShown(table) != shown; ++attempt) {
            click();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            Base::RunUntil([&] { return BannerShown(table) == shown || std::chrono::steady_clock::now() >= until; });
        }
        return BannerShown(table) == shown;
    }

    // Switches automatic play on with the table's button and checks what the player sees.
    void SwitchOnByTheButton(CCardTable& table)
    {
        // Each click toggles, so the next one comes only when the last has not taken.
        ASSERT_TRUE(ClickUntilBanner(table, true, [&] { Base::ClickButton(table.m_AutoPlayButton); })) << Base::Where();
        ASSERT_TRUE(Base::Reached("await relay payload=[1]")) << Base::Where();
        EXPECT_TRUE(Base::RunUntil([&] { return CupShown(table); })) << Base::Where();
        EXPECT_TRUE(Base::ChatText().contains(QString::fromUtf8("游戏已进入托管状态! 点击鼠标结束托管!")))
            << Base::ChatText().toStdString();
    }

    // Any click ends it: the banner and the cup go, the chat says so, the others are told.
    void SwitchOffByAClick(CCardTable& table)
    {
        ASSERT_TRUE(ClickUntilBanner(table, false, [&] { ClickTable(); })) << Base::Where();
        ASSERT_TRUE(Base::Reached("await relay payload=[0]")) << Base::Where();
        EXPECT_TRUE(Base::RunUntil([&] { return !CupShown(table); })) << Base::Where();
        EXPECT_TRUE(Base::ChatText().contains(QString::fromUtf8("系统托管终止!"))) << Base::ChatText().toStdString();
    }
};

using LongCardAutoPlayTest = AutoPlayRoundsTest<CCardGameApp>;
using PokerAutoPlayTest = AutoPlayRoundsTest<CPokerCardGameApp>;

// Seat 2's bao wait shows the waiting prompt; the decision that comes to me next is still taken
// by automatic play once four seconds are over, not left to the end of the turn clock.
TEST_F(LongCardAutoPlayTest, AutoPlayRounds_WaitingPromptFlag_BaoStealPlayChiAndPassByThemselves_StrictScenarios)
{
    CCardTable* table = EnterScenario("yorv", "autoplay");
    ASSERT_NE(table, nullptr) << session.Transcript();
    FixRandomChoices(*table);
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();

    // Seat 2 decides bao while I wait; the player switches automatic play on meanwhile.
    ASSERT_TRUE(RunUntil([&] {
        return table->GetPhase() == PHASE_BAO_AFTER_EXTRA_CARD && table->IsShown(table->m_AutoPlayButton);
    })) << Where();
    // The table shows "请等待其他玩家操作", but no claim of mine waits.
    const CEntity* waitPrompt = table->GetEntityOf(table->GetObject(CCardTable::kFirstPromptSlot +
                                                                    CCardTable::PROMPT_WAIT_OTHERS));
    EXPECT_TRUE(waitPrompt && waitPrompt->IsVisible());
    EXPECT_EQ(table->GetObject(CCardTable::kWaitingPromptFlagSlot), 0);
    SwitchOnByTheButton(*table);

    // From here the table acts alone; the player only watches, then clicks once.
    ASSERT_TRUE(Reached("await bao")) << Where();
    ASSERT_TRUE(Reached("await steal")) << Where();
    ASSERT_TRUE(Reached("await chi")) << Where();
    ASSERT_TRUE(RunUntil([&] { return AwaitedRequests().size() >= 9; })) << Where();
    SwitchOffByAClick(*table);

    ASSERT_TRUE(Reached("send end")) << Where();
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "piao", "relay", "bao",  "steal",
                                               "play",  "chi",  "play",  "pass", "relay"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // The chi lies exposed; the chat has the round's end.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 2);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("【第1局】黄牌！")); }))
        << ChatText().toStdString();
}

// The poker table: the same roads without bao and piao; at the end every other seat's hand is
// turned face up, each row laid out for the count of cards the server gives it, also seat 0's,
// whose replacement card after its peng was still being shown when the round ended: it joins
// the hand first, and all six turn up.
TEST_F(PokerAutoPlayTest, AutoPlayRounds_PokerTakeCardCount_StealPlayChiAndPassByThemselves_StrictScenarios)
{
    CCardTable* table = EnterScenario("zemb", "zemb-autoplay");
    ASSERT_NE(table, nullptr) << session.Transcript();
    FixRandomChoices(*table);
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();

    // Seat 0 steals while I wait; the player switches automatic play on meanwhile.
    ASSERT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_STEAL && table->IsShown(table->m_AutoPlayButton); }))
        << Where();
    SwitchOnByTheButton(*table);

    ASSERT_TRUE(Reached("await steal")) << Where();
    ASSERT_TRUE(Reached("await chi")) << Where();
    ASSERT_TRUE(RunUntil([&] { return AwaitedRequests().size() >= 7; })) << Where();
    SwitchOffByAClick(*table);

    ASSERT_TRUE(Reached("send end")) << Where();
    // Seat 0's six hand cards, the replacement card among them, turn up at once.
    ASSERT_TRUE(RunUntil([&] { return CountInState(0, kCardLeftover) == 6; }))
        << Where() << " revealed " << CountInState(0, kCardLeftover);
    EXPECT_EQ(table->GetSeat(0)->m_HandCount, 6);
    EXPECT_EQ(CountInState(0, kCardInHand), 0);
    ExpectCleanEnd();
    const std::vector<std::string> requests = {"ready", "relay", "steal", "play", "chi", "play", "pass", "relay"};
    EXPECT_EQ(AwaitedRequests(), requests);
    // My king and the chi lie exposed.
    EXPECT_EQ(CountInState(kMyChair, kCardInMeld), 3);
    // Every other seat's cards face up in its row (seat 3 has played one), and nothing else of
    // the seat turned.
    for (const auto& [seat, cards] : {std::pair{2, 7}, std::pair{3, 6}}) {
        EXPECT_EQ(CountInState(seat, kCardLeftover), cards) << seat;
        EXPECT_EQ(CountInState(seat, kCardInHand), 0) << seat;
        EXPECT_EQ(table->GetSeat(seat)->m_HandCount, cards) << seat;
    }
}

}  // namespace
