// The poker table's handlers: the gate that keeps replacement sequences apart, the replacement
// cards, drawn kings, and the gate's own rules.
#include "support/PokerCardTableFixture.h"

#include "engine/screen/Entity.h"
#include "game/CardConnection.h"
#include "game/CardNotifyHandler.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardTableGate.h"
#include "game/poker/PokerNotifyRecords.h"
#include "game/poker/PokerProtocol.h"
#include "tests/poker/support/PokerNotifyBuilders.h"

#include <string>
#include <vector>

using namespace poker_test;

namespace {

// --- the gate by itself ---

TEST(PokerCardTableGateTest, GatedNotificationWaitsAndTheOnesAfterItKeepTheirOrder)
{
    CPokerCardTableGate gate;
    std::vector<std::string> ran;
    ASSERT_TRUE(gate.Lock());
    EXPECT_FALSE(gate.Lock());
    EXPECT_FALSE(gate.MustWait(false));
    ASSERT_TRUE(gate.MustWait(true));
    gate.Hold(true, 0, [&] {
        ran.push_back("second peng");
        gate.Lock();
    });
    // Once something waits, everything after it waits too.
    ASSERT_TRUE(gate.MustWait(false));
    gate.Hold(false, 10, [&] { ran.push_back("played"); });
    gate.Hold(true, 20, [&] { ran.push_back("third peng"); });
    EXPECT_EQ(gate.RunWaiting(false), 0u);
    gate.Unlock();
    EXPECT_EQ(gate.RunWaiting(false), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"second peng", "played"}));
    EXPECT_TRUE(gate.IsHeld());
    EXPECT_EQ(gate.WaitingCount(), 1u);
}

TEST(PokerCardTableGateTest, WaitRunsOutAfterThirtySeconds)
{
    CPokerCardTableGate gate;
    gate.Lock();
    int ran = 0;
    gate.Hold(true, 1000, [&] { ++ran; });
    EXPECT_FALSE(gate.OldestHasWaitedTooLong(1000 + 29999));
    EXPECT_TRUE(gate.OldestHasWaitedTooLong(1000 + 30000));
    EXPECT_EQ(gate.RunWaiting(true), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(PokerCardTableGateTest, UnlockingAFreeGateChangesNothing)
{
    CPokerCardTableGate gate;
    gate.Unlock();
    EXPECT_FALSE(gate.IsHeld());
    EXPECT_TRUE(gate.Lock());
}

// --- the table ---

class PokerCardTableNotifyTest : public CPokerCardTableFixture
{
protected:
    // NTF_PENG: seat, two hand cards, counts, the cards taken, status, flags, next seat.
    std::vector<uint8_t> PengRecord(int seat, int32_t first, int32_t second, std::vector<int32_t> taken,
                                    uint32_t status, int32_t next)
    {
        CPokerClaimNotify record;
        record.Seat(seat).HandCard(0, first).HandCard(1, second).TakenCount(0, int32_t(taken.size()));
        for (size_t i = 0; i < taken.size(); ++i)
            record.Taken(int(i), taken[i]);
        record.Status(int32_t(status)).ActionFlags(0).CurrentSeat(next);
        return record.bytes;
    }
    int MeldCards(int seat)
    {
        int count = 0;
        for (CCardControl* card : table->GetSeat(seat)->GetChildCards())
            if (card->m_State == kCardInMeld)
                ++count;
        return count;
    }
};

TEST_F(PokerCardTableNotifyTest, SecondPengWaitsForTheFirstSequencesLastStep)
{
    LaunchPoker(1);
    // Seat 0 holds two 5s (ids 4 and 17), seat 2 two 9s (ids 8 and 21); 5 of another suit lies out.
    const int32_t seat0[] = {4, 17, 30};
    const int32_t seat2[] = {8, 21, 40};
    GiveHand(0, seat0);
    GiveHand(2, seat2);
    PutTableCard(3, 43);
    table->OnPengDone(PengRecord(0, 4, 17, {1, 2}, 0x100, 0));
    EXPECT_TRUE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(MeldCards(0), 3);
    // The second peng arrives while the first sequence runs: nothing of it shows yet.
    PutTableCard(1, 34);
    table->OnPengDone(PengRecord(2, 8, 21, {}, 0x100, 2));
    EXPECT_EQ(MeldCards(2), 0);
    EXPECT_EQ(Poker().GetTableGate().WaitingCount(), 1u);
    Run(1500);
    EXPECT_EQ(MeldCards(2), 0);
    // Wait, effect, two cards (1000 + 1000 ms each), then the last step.
    Run(6000);
    EXPECT_EQ(MeldCards(2), 3);
    EXPECT_EQ(Poker().GetTableGate().WaitingCount(), 0u);
    Run(1000);
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(pokerApp.GetGameState()->GetCurrentSeat(), 2);
}

TEST_F(PokerCardTableNotifyTest, StealResultWithoutSetsReleasesTheGateAtOnce)
{
    LaunchPoker(1);
    CPokerStealResultNotify record;
    record.Seat(0).HasSets(0).Status(int32_t(0x100)).CurrentSeat(1);
    table->OnStealResult(record.bytes);
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(pokerApp.GetGameState()->GetCurrentSeat(), 1);
}

TEST_F(PokerCardTableNotifyTest, StealResultPassingTheStealToAnotherSeatShowsTheStealWaitPrompt)
{
    LaunchPoker(1);
    // The poker deck's own prompt, past the long-card ones; its picture sits in the third slot.
    const int32_t prompt = table->GetObject(CPokerCardTable::kPokerFirstPromptSlot + 2);
    ASSERT_NE(table->GetEntityOf(prompt), nullptr);
    EXPECT_FALSE(table->GetEntityOf(prompt)->IsVisible());
    CPokerStealResultNotify record;
    record.Seat(0).HasSets(0).Status(int32_t(StatusWord::kSteal)).CurrentSeat(2);
    table->OnStealResult(record.bytes);
    EXPECT_EQ(table->GetPhase(), PHASE_STEAL);
    EXPECT_TRUE(table->GetEntityOf(prompt)->IsVisible());
}

TEST_F(PokerCardTableNotifyTest, NotificationAfterAWaitingOneWaitsBehindIt)
{
    LaunchPoker(1);
    const int32_t seat0[] = {4, 17, 30};
    GiveHand(0, seat0);
    PutTableCard(3, 43);
    table->OnPengDone(PengRecord(0, 4, 17, {}, 0x100, 0));
    CPokerStealResultNotify steal;
    steal.Seat(0).Status(int32_t(0x10000000)).CurrentSeat(3);
    table->OnStealResult(steal.bytes);
    // A plain notification behind the waiting one waits as well.
    table->OnPlayerReady(3);
    EXPECT_EQ(Poker().GetTableGate().WaitingCount(), 2u);
    Run(1000);
    EXPECT_EQ(Poker().GetTableGate().WaitingCount(), 0u);
    EXPECT_EQ(table->GetPhase(), PHASE_STEAL);
}

TEST_F(PokerCardTableNotifyTest, DrawnKingsWithoutReplacementShowTheKingsAndEnterTheNextPhase)
{
    LaunchPoker(1);
    CPokerCardDrawnNotify drawn;
    drawn.Seat(2).Card(-1).King(0, 52).King(1, 55).KingCount(2).Status(int32_t(0x100)).CurrentSeat(2);
    table->OnCardDrawn(drawn.bytes);
    EXPECT_TRUE(Poker().GetTableGate().IsHeld());
    Run(5000);
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(MeldCards(2), 2);
    EXPECT_EQ(table->CountFreeCards(), 54);
    EXPECT_EQ(table->GetPhase(), PHASE_PLAY);
    EXPECT_EQ(pokerApp.GetGameState()->GetCurrentSeat(), 2);
}

// Seat 2 draws a king and its replacement card 8, and plays that card before the reveal is over,
// at each moment of it: before the king shows, while it lies as the table card, once it is in
// its group, while the replacement card is held apart, after it joined the hand. Whenever the
// play comes, the king ends in seat 2's group, the played card on the table, seat 2 holds its
// two cards, nothing lies in its discards or apart, and no later step adds a card.
TEST_F(PokerCardTableNotifyTest, APlayDuringAKingsRevealFindsTheRevealsCardsSettled)
{
    for (const uint32_t playAfter : {0u, 500u, 1500u, 2500u, 3500u}) {
        SCOPED_TRACE(playAfter);
        LaunchPoker(1);
        const int32_t hand[] = {30, 31};
        GiveHand(2, hand);
        CPokerCardDrawnNotify drawn;
        drawn.Seat(2).Card(8).King(0, 53).KingCount(1).Status(int32_t(0x100)).CurrentSeat(2);
        table->OnCardDrawn(drawn.bytes);
        Run(playAfter);
        CCardPlayedNotify played;
        played.Seat(2).Card(8);
        table->OnCardPlayed(played.bytes);
        EXPECT_TRUE(Poker().GetUnsettledCardSteps().empty());
        for (const uint32_t later : {0u, 5000u}) {
            Run(later);
            CSeatControl* seat = table->GetSeat(2);
            CCardControl* king = seat->FindCard(53, kCardInMeld);
            EXPECT_TRUE(king && king->m_FaceUp == 1);
            CCardControl* tableCard = table->FindTableCard();
            EXPECT_TRUE(tableCard && tableCard->m_CardId == 8);
            EXPECT_EQ(HandCount(2), 2);
            int apart = 0;
            for (CCardControl* card : seat->GetChildCards())
                apart += card->m_State == kCardDiscarded || card->m_State == kCardDrawn ? 1 : 0;
            EXPECT_EQ(apart, 0);
            EXPECT_EQ(table->CountFreeCards(), 56 - 4);
        }
        table->ResetTable();
    }
}

TEST_F(PokerCardTableNotifyTest, DrawnCardWithoutKingsBecomesTheTableCardWithoutTheGate)
{
    LaunchPoker(1);
    CPokerCardDrawnNotify drawn;
    drawn.Seat(3).Card(20).ActionFlags(1, 0x6).Status(int32_t(0x400)).CurrentSeat(3);
    table->OnCardDrawn(drawn.bytes);
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    CCardControl* tableCard = table->FindTableCard();
    ASSERT_NE(tableCard, nullptr);
    EXPECT_EQ(tableCard->m_CardId, 20);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
    EXPECT_TRUE(table->IsShown(table->m_PassButton));
    EXPECT_TRUE(table->IsShown(table->m_PengButton));
}

TEST_F(PokerCardTableNotifyTest, StoredValueOfMarkPlusTenIsRevealedAsCardTenIntoTheKingGroup)
{
    LaunchPoker(1);
    CPokerStealResultNotify steal;
    // Seat 1 (mine) took sets and one replacement card 1010.
    steal.Seat(1)
        .HasSets(1)
        .Status(int32_t(0x100))
        .CurrentSeat(1)
        .TakenCount(0, 1)
        .Taken(0, 1010)
        .SetCount(0);
    table->OnStealResult(steal.bytes);
    Run(3000);
    CCardControl* found = table->GetSeat(1)->FindCard(10, kCardInMeld);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_CardId, 10);
    EXPECT_EQ(found->m_FaceUp, 1);
}

TEST_F(PokerCardTableNotifyTest, StealAnimationOutsideTheTwentyCardsDoesNothing)
{
    LaunchPoker(1);
    for (int index : {-1, 20, 1000}) {
        Command(PCMD_STEAL_ANIMATION, MakeMessageData<int32_t>(index));
        Command(PCMD_REVEAL_STOLEN, MakeMessageData<int32_t>(index));
    }
    Command(PCMD_STEAL_ANIMATION);  // no data at all
    EXPECT_EQ(table->CountFreeCards(), 56);
}

TEST_F(PokerCardTableNotifyTest, GangOnAnotherCardThanTheTableCardDoesNothing)
{
    LaunchPoker(1);
    const int32_t hand[] = {2, 15, 28};
    GiveHand(0, hand);
    PutTableCard(3, 41);
    CPokerClaimNotify gang;
    gang.Seat(0).ClaimedCard(40).HandCard(0, 2).HandCard(1, 15).HandCard(2, 28);
    table->OnGangDone(gang.bytes);
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(MeldCards(0), 0);
    gang.ClaimedCard(41);
    table->OnGangDone(gang.bytes);
    EXPECT_TRUE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(MeldCards(0), 4);
}

TEST_F(PokerCardTableNotifyTest, ResetReleasesTheGate)
{
    LaunchPoker(1);
    CPokerCardDrawnNotify drawn;
    drawn.Seat(2).Card(-1).King(0, 53).KingCount(1).Status(int32_t(0x100)).CurrentSeat(2);
    table->OnCardDrawn(drawn.bytes);
    ASSERT_TRUE(Poker().GetTableGate().IsHeld());
    table->ResetTable();
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(Poker().GetPendingStep()[0], 0);
}

}  // namespace

namespace {

TEST_F(PokerCardTableNotifyTest, WaitingNotificationRunsThirtySecondsAfterItArrivedWhenTheGateStaysHeld)
{
    LaunchPoker(1);
    // A steal with twenty replacement cards holds the gate for about forty seconds.
    CPokerStealResultNotify steal;
    steal.Seat(3).HasSets(1).Status(int32_t(0x100)).CurrentSeat(3).TakenCount(0, 20);
    for (size_t i = 0; i < 20; ++i)
        steal.Taken(i, 1000 + int32_t(i));
    table->OnStealResult(steal.bytes);
    ASSERT_TRUE(Poker().GetTableGate().IsHeld());
    CCardPlayedNotify played;
    played.Seat(2).Card(30);
    const int32_t hand[] = {30};
    GiveHand(2, hand);
    table->OnPengDone(PengRecord(2, 8, 21, {}, 0x100, 2));
    table->OnCardPlayed(played.bytes);
    Run(29000);
    EXPECT_EQ(Poker().GetTableGate().WaitingCount(), 2u);
    Run(2000);
    EXPECT_EQ(Poker().GetTableGate().WaitingCount(), 0u);
    EXPECT_EQ(table->FindTableCard()->m_CardId, 30);
}

}  // namespace

namespace {

TEST_F(PokerCardTableNotifyTest, ServerNotificationsReachTheTableThroughThePokerDispatcher)
{
    LaunchPoker(1);
    CPokerCardDrawnNotify drawn;
    // Nine kings claimed: the dispatcher keeps the four slots the record has.
    drawn.Seat(2).Card(-1).King(0, 52).King(1, 53).King(2, 54).King(3, 55).KingCount(9);
    drawn.Status(int32_t(0x100)).CurrentSeat(2);
    ASSERT_TRUE(pokerApp.GetNotifyHandler()->Dispatch(NTF_CARD_DRAWN, drawn.bytes));
    EXPECT_TRUE(Poker().GetTableGate().IsHeld());
    Run(9000);
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(MeldCards(2), 4);
    CPokerStealResultNotify steal(PokerStealResultRecord::kSize);
    steal.Seat(1).Status(int32_t(0x100)).CurrentSeat(1);
    ASSERT_TRUE(pokerApp.GetNotifyHandler()->Dispatch(NTF_STEAL_RESULT, steal.bytes));
    EXPECT_FALSE(Poker().GetTableGate().IsHeld());
    EXPECT_EQ(pokerApp.GetGameState()->GetCurrentSeat(), 1);
}

}  // namespace
