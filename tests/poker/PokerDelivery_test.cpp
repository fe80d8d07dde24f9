// The poker table's one door for notifications: every kind the table handles waits behind a
// held gate, and the shared claim handlers run on this deck's card ids.
#include "support/PokerCardTableFixture.h"

#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "game/poker/PokerCardTableGate.h"
#include "game/poker/PokerNotifyRecords.h"
#include "game/poker/PokerProtocol.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace poker_test;

namespace {

// Calls the table's notification methods directly with hand-built records and checks what waits at
// the gate and what a chi changes. A test launches the table, deals a hand and puts down a table
// card before it delivers anything, because the handlers work on those cards. Once a peng holds
// the gate, later notifications are queued in order of arrival and leave the cards alone. The chi
// tests watch melds, phase and current seat instead.
class PokerDeliveryTest : public CPokerCardTableFixture
{
protected:
    // Counts by card state rather than by position, so it sees a meld as soon as the handler has
    // marked the cards.
    int MeldCards(int seat)
    {
        int count = 0;
        for (CCardControl* card : table->GetSeat(seat)->GetChildCards())
            if (card->m_State == kCardInMeld)
                ++count;
        return count;
    }
    // NTF_CHI: +12 seat, +24 the hand card.
    static std::vector<uint8_t> ChiRecord(int seat, int32_t handId)
    {
        CIntRecord record(48);
        record.Put(12, seat).Put(24, handId);
        return record.bytes;
    }
};

TEST_F(PokerDeliveryTest, DeliveryHook_EveryNotificationWaitsBehindARunningReplacementSequence)
{
    LaunchPoker(1);
    const int32_t seat0[] = {4, 17, 30};
    GiveHand(0, seat0);
    PutTableCard(3, 43);
    CIntRecord peng(PokerClaimRecord::kSize);
    // Cards 4, 17 and 43 are all 5s, as each leaves 4 when divided by 13, so two hand cards and
    // the table card form the peng.
    peng.Put(0, 0).Put(12, 4).Put(16, 17).Put(24, 1).Put(36, 9).Put(60, 0x100).Put(68, 0);
    table->OnPengDone(peng.bytes);
    // The rest of the test means something only while the gate is held, so it stops here
    // otherwise.
    ASSERT_TRUE(Poker().GetTableGate().IsHeld());
    CIntRecord steal(PokerStealResultRecord::kSize);
    // The steal names seat 2, whose melds are checked at the end.
    steal.Put(0, 2).Put(12, int32_t(StatusWord::kPlay)).Put(16, 2);
    table->OnStealResult(steal.bytes);
    ASSERT_EQ(Poker().GetTableGate().WaitingCount(), 1u);

    // Whatever arrives behind the waiting steal result waits too, in its turn.
    const std::vector<uint8_t> record(PokerClaimRecord::kSize, 0);
    // The lambdas capture table and record by reference and run within this scope, so both outlive
    // them.
    const struct
    {
        const char* name;
        std::function<void()> deliver;
    } cases[] = {
        {"ready", [&] { table->OnPlayerReady(3); }},
        {"round start", [&] { table->OnRoundStart(); }},
        {"round end", [&] { table->OnRoundEnd(record); }},
        {"played", [&] { table->OnCardPlayed(record); }},
        {"hand refresh", [&] { table->OnHandRefresh(record); }},
        {"drawn", [&] { table->OnCardDrawn(record); }},
        {"passed", [&] { table->OnPassed(); }},
        {"peng", [&] { table->OnPengDone(record); }},
        {"chi", [&] { table->OnChiDone(record); }},
        {"gang", [&] { table->OnGangDone(record); }},
        {"relay", [&] { table->OnRelayMessage(record); }},
        {"steal", [&] { table->OnStealResult(record); }},
    };
    // Starts at 1 for the steal result already queued. Each delivery must add exactly one, so the
    // twelve cases end at 13.
    size_t waiting = 1;
    for (const auto& each : cases) {
        each.deliver();
        EXPECT_EQ(Poker().GetTableGate().WaitingCount(), ++waiting) << each.name;
    }
    // Seat 2 has melded nothing, so its steal result was held back and not merely counted.
    EXPECT_EQ(MeldCards(2), 0);
}

// One chi with or without a table card, and the melded cards, phase and current seat expected
// after it.
struct ChiCase
{
    const char* name;
    bool tableCard;
    int melded;
    int phase;
    int currentSeat;
};

void PrintTo(const ChiCase& each, std::ostream* out) { *out << each.name; }

// Joining the fixture with WithParamInterface gives the test body both the record helpers and
// GetParam.
class PokerChiDoneTest : public PokerDeliveryTest, public ::testing::WithParamInterface<ChiCase>
{
};

// Card 4 is a 5 and table card 8 is a 9, which together make the fourteen a chi needs.
TEST_P(PokerChiDoneTest, ChiDone_MeldsThePokerCardAndGivesTheTurnOnlyWithATableCard)
{
    const ChiCase& each = GetParam();
    LaunchPoker(1);
    const int32_t seat0[] = {4, 17, 30};
    GiveHand(0, seat0);
    if (each.tableCard)
        PutTableCard(3, 8);
    table->SetPhase(PHASE_CLAIM);
    // Seat 3 is set beforehand so that a turn passing to seat 0 can be told from one that stayed.
    pokerApp.GetGameState()->SetCurrentSeat(3);
    table->OnChiDone(ChiRecord(0, 4));
    // The two melded cards are the one from the hand and the one from the table.
    EXPECT_EQ(MeldCards(0), each.melded);
    EXPECT_EQ(table->GetPhase(), each.phase);
    EXPECT_EQ(pokerApp.GetGameState()->GetCurrentSeat(), each.currentSeat);
}

// The last argument builds the test names, which GoogleTest requires to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(TableCard, PokerChiDoneTest,
                         ::testing::Values(ChiCase{"WithTableCard", true, 2, PHASE_PLAY, 0},
                                           // Nothing to meld: the buttons go, the turn stays where it was.
                                           ChiCase{"WithoutTableCard", false, 0, PHASE_CLAIM, 3}),
                         [](const ::testing::TestParamInfo<ChiCase>& info) { return std::string(info.param.name); });

}  // namespace
