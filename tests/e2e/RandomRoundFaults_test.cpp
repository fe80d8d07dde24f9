// Faults the random rounds found, each on the saved scenario that shows it
// (tools/tableserver/scenarios), played through the program as the player does.
#include "support/ScenarioRoundFixture.h"

#include "game/CardControl.h"
#include "game/CardGameApp.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardGameApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

template <class TCardApp>
class CRandomRoundFaultsFixture : public CScenarioRoundFixture<TCardApp>
{
protected:
    bool LineTaken(int line)
    {
        const std::string prefix = std::to_string(line) + " ";
        for (const std::string& taken : this->RoundLines())
            if (taken.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    void RunFor(std::chrono::milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        this->RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
};

using PokerRandomRoundFaultsTest = CRandomRoundFaultsFixture<CPokerCardGameApp>;
using LongCardRandomRoundFaultsTest = CRandomRoundFaultsFixture<CCardGameApp>;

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

// An auto-play relay counts only from the seated player of the chair it names: a looker-on's
// client that relays the end of seat 3's automatic play, and seat 3's player relaying it for
// chair 2, change no mark; seat 0's own relay after them shows its mark.
TEST_F(PokerRandomRoundFaultsTest, RandomRounds_ForgedAutoPlayRelay_NoMarkChanges)
{
    CCardTable* table = StartScenario("zemb", "zemb-auto-play-relay-forged");
    ASSERT_NE(table, nullptr) << session.Transcript();
    const auto shows = [&](int seat) {
        CSeatControl* control = table->GetSeat(seat);
        CEntity* mark = control ? table->GetEntityOf(control->m_AutoPlayMarkId) : nullptr;
        return mark && mark->IsVisible();
    };
    ASSERT_TRUE(RunUntil([&] { return shows(3); })) << Where();
    // Seat 0's relay comes after the forged ones: once its mark shows, they have been handled.
    ASSERT_TRUE(RunUntil([&] { return shows(0); })) << Where();
    EXPECT_TRUE(shows(3));
    EXPECT_FALSE(shows(2));
    EXPECT_FALSE(shows(1));
    EXPECT_EQ(LogCount("auto-play relay from user 900 on chair 3 ignored"), 1) << LogText();
    EXPECT_EQ(LogCount("auto-play relay from user 103 on chair 2 ignored"), 1) << LogText();
    ExpectCleanEnd();
}

// A looker-on that was allowed to see the watched hand and is forbidden it again, in both
// programs (the random rounds' looker-on whose watched player withdrew the permission).
struct WithdrawnRound
{
    const char* program;
    const char* scenario;
    int handCards;
    const char* stepAfter;  // the first notification after the withdrawal
    std::vector<std::string> requests;
};

template <class TCardApp>
class CWithdrawnPermissionFixture : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::session;

    bool HandHidden(int cards)
    {
        return this->FaceUpInState(kMyChair, kCardInHand) == 0 &&
               this->IdsInState(kMyChair, kCardInHand) == std::vector<int32_t>(size_t(cards), -1);
    }

    void WatchAllowedThenWithdrawn(const WithdrawnRound& round)
    {
        CCardTable* table = this->WatchScenario(round.program, round.scenario);
        ASSERT_NE(table, nullptr) << session.Transcript();
        ASSERT_TRUE(this->Reached("join")) << this->Where();
        ASSERT_TRUE(this->RunUntil([&] { return table->IsShown(table->m_LookCardButton); })) << this->Where();
        ASSERT_TRUE(this->PressUntil(table->m_LookCardButton, "await look-card")) << this->Where();
        ASSERT_TRUE(this->RunUntil([&] { return this->FaceUpInState(kMyChair, kCardInHand) == round.handCards; }))
            << this->Where();
        EXPECT_FALSE(this->IsShownSoon(table, table->m_LookCardButton));

        // Forbidden: the backs show again before anything else comes, the cards unknown.
        ASSERT_TRUE(this->Reached("send look-permission player=55 user=900 allow=0")) << this->Where();
        ASSERT_TRUE(this->RunUntil([&] { return HandHidden(round.handCards); }))
            << ::testing::PrintToString(this->IdsInState(kMyChair, kCardInHand)) << " face up "
            << this->FaceUpInState(kMyChair, kCardInHand);
        EXPECT_FALSE(this->StepTaken(round.stepAfter)) << "the hand was hidden only by a later notification";
        EXPECT_TRUE(table->IsShown(table->m_LookCardButton));
        EXPECT_FALSE(table->IsShown(table->m_SortButton));

        // And it stays hidden while the round goes on.
        ASSERT_TRUE(this->Reached(round.stepAfter)) << this->Where();
        ASSERT_TRUE(this->Reached("send end")) << this->Where();
        EXPECT_EQ(this->FaceUpInState(kMyChair, kCardInHand) + this->FaceUpInState(kMyChair, kCardDrawn), 0);
        this->ExpectCleanEnd();
        EXPECT_EQ(this->AwaitedRequests(), round.requests);
    }

    bool IsShownSoon(CCardTable* table, int32_t control)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        return this->RunUntil([&] { return table->IsShown(control) || std::chrono::steady_clock::now() >= until; }) &&
               table->IsShown(control);
    }
};

using LongCardWithdrawnPermissionTest = CWithdrawnPermissionFixture<CCardGameApp>;
using PokerWithdrawnPermissionTest = CWithdrawnPermissionFixture<CPokerCardGameApp>;

TEST_F(LongCardWithdrawnPermissionTest, RandomRounds_LookerOnWithdrawn_TheWatchedHandTurnsItsBacksAtOnce)
{
    WatchAllowedThenWithdrawn({"yorv", "watch-withdrawn", 12, "send played seat=1", {"piao", "look-card"}});
}

TEST_F(PokerWithdrawnPermissionTest, RandomRounds_LookerOnWithdrawn_TheWatchedHandTurnsItsBacksAtOnce)
{
    WatchAllowedThenWithdrawn({"zemb", "zemb-watch-withdrawn", 7, "send drawn seat=3", {"play", "look-card"}});
}

// Every piao decision comes before the table's banker flip has ended (a looker-on's table in the
// campaign, seeds 71609 and 100070): the deal must not take the flipped card into a hand only for
// the flip's end to put it back on the pile, nor leave the banker unnamed; the flip ends first,
// once.
TEST_F(LongCardRandomRoundFaultsTest, RandomRounds_PiaoBeforeTheFlipEnds_TheDealKeepsEveryCard)
{
    CCardTable* table = StartScenario("yorv", "piao-before-flip");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("send piao-chosen seat=2 piao=0 all=1")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_PLAY; })) << Where() << " phase " << table->GetPhase();
    // Well past the moment the flip would have ended by itself.
    RunFor(std::chrono::milliseconds(3000));
    EXPECT_EQ(CountInState(0, kCardInHand) + CountInState(0, kCardDrawn), 12);
    for (int seat : {1, 2, 3})
        EXPECT_EQ(CountInState(seat, kCardInHand), 11) << "seat " << seat;
    for (int seat = -1; seat < 4; ++seat)
        EXPECT_EQ(CountInState(seat, kCardLeftover), 0) << "seat " << seat;
    EXPECT_EQ(table->CountFreeCards(), 84 - 45);
    EXPECT_EQ(IdsInState(1, kCardInHand), (std::vector<int32_t>{2, 4, 6, 8, 9, 10, 11, 12, 25, 27, 48}));
    EXPECT_FALSE(table->IsShown(table->m_PiaoButton));
    EXPECT_FALSE(table->IsShown(table->m_NoPiaoButton));
    // The banker is named once, in the chat and by his mark.
    EXPECT_EQ(ChatText().count(QString::fromUtf8("【第3局】庄：")), 1) << ChatText().toStdString();
    for (int seat = 0; seat < 4; ++seat) {
        CEntity* mark = table->GetEntityOf(table->GetSeat(seat)->m_BankerMarkId);
        EXPECT_EQ(mark && mark->IsVisible(), seat == 0) << "seat " << seat;
    }
    ASSERT_TRUE(Reached("send end")) << Where();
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
