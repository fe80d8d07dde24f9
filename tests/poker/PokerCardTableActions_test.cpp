// The poker table's player actions: plays, claims by rank, the steal choice and its markers,
// the default action.
#include "support/PokerCardTableFixture.h"

#include "engine/screen/Entity.h"
#include "game/CardConnection.h"
#include "game/GameSettings.h"
#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "game/poker/PokerProtocol.h"
#include "game/poker/PokerSeatLayout.h"

#include <vector>

using namespace poker_test;

namespace {

// Offsets into the sent steal request. A set starts at 24 with four card ids of 4 bytes each, at
// 24, 28, 32 and 36, followed by its type at 40 and its number of cards at 44.
constexpr size_t kStealPresent = 20;
constexpr size_t kFirstSet = 24;

// Adds the steal choice and its markers to the table fixture. Tests call TakeRequests after their
// setup, so that what they check afterwards was sent by the action alone.
class PokerCardTableActionsTest : public CPokerCardTableFixture
{
protected:
    // Brings the table to the point where seat 1 chooses what to steal. The hand, phase and
    // current seat are set before the options are shown, and the requests of the setup are
    // dropped.
    void ChooseSteal(int sortMode, std::span<const int32_t> hand)
    {
        LaunchPoker(1);
        pokerApp.GetGameSettings().SortMode = sortMode;
        GiveHand(1, hand);
        table->SetPhase(PHASE_STEAL);
        table->SetCurrentSeat(1);
        table->ShowStealOptions();
        TakeRequests();
    }
    // Looks up the marker through the sprite handle that the option stores, so it is valid once
    // ShowStealOptions has run.
    CEntity* Marker(int option) { return table->GetEntityOf(int32_t(table->GetStealOptions()[option].sprite)); }
    CEntity* FirstCardOf(int option)
    {
        const uint32_t handle = table->GetStealOptions()[option].cards[0].handle;
        return table->GetControlEntity(int32_t(handle));
    }
    // Takes everything sent so far and expects exactly one request. It uses EXPECT because ASSERT
    // can't be used in a function that returns a value; with nothing sent it returns an empty
    // request, so the caller's own checks fail without a crash.
    card_test::SentRequest OnlyRequest()
    {
        std::vector<card_test::SentRequest> sent = TakeRequests();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? card_test::SentRequest{} : sent.front();
    }
};

TEST_F(PokerCardTableActionsTest, DrawnCardCannotBePlayedEvenAutomatically)
{
    LaunchPoker(1);
    const int32_t hand[] = {3};
    GiveHand(1, hand);
    CCardControl* card = table->GetSeat(1)->GetChildCards().front();
    card->m_State = kCardDrawn;
    table->SetPhase(PHASE_PLAY);
    table->SetCurrentSeat(1);
    TakeRequests();
    table->PlayCard(card, false);
    // The second argument makes no difference to a card that is still in the drawn state. Once the
    // state is back to kCardInHand the same call goes through, which shows that the state was the
    // only obstacle.
    table->PlayCard(card, true);
    EXPECT_TRUE(TakeRequests().empty());
    card->m_State = kCardInHand;
    table->PlayCard(card, true);
    EXPECT_EQ(OnlyRequest().id, REQ_PLAY_CARD);
    // The card and the phase change within the call itself; no answer has been delivered to the
    // table yet.
    EXPECT_EQ(card->m_State, kCardOnTable);
    EXPECT_EQ(table->GetPhase(), PHASE_CLAIM);
}

TEST_F(PokerCardTableActionsTest, OnlyMyOwnHandIsPlayedAndNeverByALookerOn)
{
    // The second argument seats the player as a looker-on. The turn, the phase and the card would
    // all allow the play, so that role is what stops it.
    LaunchPoker(1, true);
    const int32_t hand[] = {3};
    GiveHand(1, hand);
    CCardControl* watched = table->GetSeat(1)->GetChildCards().front();
    table->SetPhase(PHASE_PLAY);
    table->SetCurrentSeat(1);
    TakeRequests();
    table->PlayCard(watched, true);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(watched->m_State, kCardInHand);
}

TEST_F(PokerCardTableActionsTest, ACardOfAnotherSeatOrWithoutAnIdIsNotPlayed)
{
    LaunchPoker(1);
    const int32_t theirs[] = {7};
    GiveHand(2, theirs);
    const int32_t mine[] = {3};
    GiveHand(1, mine);
    CCardControl* other = table->GetSeat(2)->GetChildCards().front();
    CCardControl* own = table->GetSeat(1)->GetChildCards().front();
    table->SetPhase(PHASE_PLAY);
    // It is seat 2's turn here, so the play is refused because the card is not mine and not
    // because of the turn.
    table->SetCurrentSeat(2);
    TakeRequests();
    table->PlayCard(other, true);
    EXPECT_TRUE(TakeRequests().empty());
    table->SetCurrentSeat(1);
    // 77 lies outside the deck. Turn, seat and state are right, so the id alone stops the play.
    own->m_CardId = 77;
    table->PlayCard(own, true);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(PokerCardTableActionsTest, ChiSendsMyHandPartnerAndRefusesACardOutOfMyHand)
{
    LaunchPoker(1);
    const int32_t hand[] = {3, 4};
    GiveHand(1, hand);
    const int32_t theirs[] = {9};
    GiveHand(2, theirs);
    CCardControl* tableCard = PutTableCard(0, 5);
    ASSERT_NE(tableCard, nullptr);
    CCardControl* partner = table->GetSeat(1)->GetChildCards().front();
    CCardControl* other = table->GetSeat(2)->GetChildCards().front();
    TakeRequests();

    // A partner card from another seat's hand is dropped without a request, though a table card is
    // waiting to be claimed.
    table->ChiWithPartner(other);
    EXPECT_TRUE(TakeRequests().empty());

    table->ChiWithPartner(partner);
    const card_test::SentRequest sent = OnlyRequest();
    EXPECT_EQ(sent.id, REQ_CHI);
    // The request names the table card first and my partner card after it.
    EXPECT_EQ(sent.Int(20), 5);
    EXPECT_EQ(sent.Int(24), partner->m_CardId);
}

TEST_F(PokerCardTableActionsTest, GangSendsMyExposedThreeOfTheTableCardsRank)
{
    LaunchPoker(1);
    const int32_t hand[] = {6, 19, 32, 1};
    GiveHand(1, hand);
    CSeatControl* mine = table->GetSeat(1);
    // A meld has four slots and three are filled here, so the last one stays null and the loop
    // below has to skip it.
    std::array<CCardControl*, 4> meld{};
    int next = 0;
    // Card 1 has rank 2 and stays in the hand. The other three, 6, 19 and 32, are all rank 7.
    for (CCardControl* card : mine->GetChildCards())
        if (card->m_CardId != 1)
            meld[size_t(next++)] = card;
    for (CCardControl* card : meld)
        if (card)
            card->m_State = kCardInMeld;
    mine->AddMeld(meld);
    PutTableCard(0, 45);  // rank 7 like 6, 19 and 32
    TakeRequests();
    table->Gang();
    const card_test::SentRequest sent = OnlyRequest();
    EXPECT_EQ(sent.id, REQ_GANG);
}

TEST_F(PokerCardTableActionsTest, GangWithTwoCardsOfTheRankSendsNothing)
{
    LaunchPoker(1);
    const int32_t hand[] = {6, 19, 1};
    GiveHand(1, hand);
    // The table card makes three of rank 7 in all, one short of the four a gang needs.
    PutTableCard(0, 45);
    TakeRequests();
    table->Gang();
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(PokerCardTableActionsTest, PengComparesRanks)
{
    LaunchPoker(1);
    const int32_t hand[] = {0, 13, 26};  // three aces
    GiveHand(1, hand);
    // Ids 0, 13, 26 and 39 are 13 apart: the same rank in four suits. Comparing ids would find no
    // match.
    PutTableCard(0, 39);
    TakeRequests();
    table->Peng();
    const card_test::SentRequest sent = OnlyRequest();
    EXPECT_EQ(sent.id, REQ_PENG);
}

TEST_F(PokerCardTableActionsTest, FourOfAKindIsChosenAndGivenUpWholeAndSentWithAllFourCards)
{
    const int32_t hand[] = {0, 1, 12, 25, 38, 51};
    // Ids 12, 25, 38 and 51 are the four cards of rank 13, and 0 and 1 belong to no set.
    ChooseSteal(0, hand);
    ASSERT_EQ(table->GetStealOptions()[0].type, 0x80);
    EXPECT_TRUE(table->IsShown(table->m_PassButton));
    EXPECT_TRUE(table->IsShown(table->m_StealButton));
    Command(PCMD_STEAL_OPTION_ON, MakeMessageData<int32_t>(0));
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    Command(PCMD_STEAL_OPTION_OFF, MakeMessageData<int32_t>(0));
    // The count covers chosen options, not offered ones. Giving the set up clears the count and
    // the selected mark but keeps the type, so the same option can be chosen again.
    EXPECT_EQ(table->GetStealOptionCount(), 0);
    EXPECT_EQ(table->GetStealOptions()[0].selected, 0);
    EXPECT_EQ(table->GetStealOptions()[0].type, 0x80);
    Command(PCMD_STEAL_OPTION_ON, MakeMessageData<int32_t>(0));
    Command(PCMD_CONFIRM_STEAL);
    const card_test::SentRequest sent = OnlyRequest();
    EXPECT_EQ(sent.id, REQ_STEAL);
    EXPECT_EQ(sent.Int(kStealPresent), 1);
    EXPECT_EQ(sent.Int(kPokerStealCountOffset), 1);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < 4; ++i)
        ids.push_back(sent.Int(kFirstSet + 4 * i));
    EXPECT_EQ(ids, (std::vector<int32_t>{12, 25, 38, 51}));
    EXPECT_EQ(sent.Int(kFirstSet + 16), 0x80);
    EXPECT_EQ(sent.Int(kFirstSet + 20), 4);
}

TEST_F(PokerCardTableActionsTest, KingsOnlyOptionSendsOneSet)
{
    const int32_t hand[] = {0, 1, 52, 53};
    ChooseSteal(0, hand);
    // The option counts as chosen without any command and there is no pass button, so confirming
    // is the one step left.
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    EXPECT_FALSE(table->IsShown(table->m_PassButton));
    EXPECT_TRUE(table->IsShown(table->m_StealButton));
    Command(PCMD_CONFIRM_STEAL);
    const card_test::SentRequest sent = OnlyRequest();
    EXPECT_EQ(sent.Int(kStealPresent), 1);
    EXPECT_EQ(sent.Int(kPokerStealCountOffset), 1);
    EXPECT_EQ(sent.Int(kFirstSet + 16), 0x400);
    // Two kings make up this set, 52 and 53, so two of the four id slots hold real cards.
    EXPECT_EQ(sent.Int(kFirstSet + 20), 2);
}

TEST_F(PokerCardTableActionsTest, PassWhileChoosingSendsAnEmptySteal)
{
    // Three cards of rank 5 are on offer, but none is chosen. Passing in this phase still sends a
    // steal request, with the present field at 0, and not a request of another kind.
    const int32_t hand[] = {0, 4, 17, 30};
    ChooseSteal(0, hand);
    Command(PCMD_PASS);
    const card_test::SentRequest sent = OnlyRequest();
    EXPECT_EQ(sent.id, REQ_STEAL);
    EXPECT_EQ(sent.Int(kStealPresent), 0);
}

// One marker layout: the hand and sort mode that produce it, the size of the marker, and its
// offset from the first card of the set. A negative dy lies higher on the screen.
struct MarkerCase
{
    int sortMode;
    std::vector<int32_t> hand;
    int width;
    int height;
    int dx;
    int dy;
};

class PokerStealMarkerTest : public PokerCardTableActionsTest, public ::testing::WithParamInterface<MarkerCase>
{
};

// The offsets follow the size beyond 72 by 96, by about half of it: (143 - 72) / 2 is 35.5 against
// a dx of 36, (119 - 72) / 2 is 23.5 against 24, and (168 - 96) / 2 is 36, taken upwards. A change
// to a marker picture therefore needs a new offset too.
TEST_P(PokerStealMarkerTest, MarkerTakesTheFrameAndPlaceOfItsSortMode)
{
    const MarkerCase& c = GetParam();
    ChooseSteal(c.sortMode, c.hand);
    CEntity* marker = Marker(0);
    CEntity* first = FirstCardOf(0);
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(marker->GetWidth(), c.width);
    EXPECT_EQ(marker->GetHeight(), c.height);
    EXPECT_EQ(marker->GetX() - first->GetX(), c.dx);
    EXPECT_EQ(marker->GetY() - first->GetY(), c.dy);
}

INSTANTIATE_TEST_SUITE_P(
    SortModes, PokerStealMarkerTest,
    ::testing::Values(MarkerCase{0, {4, 17, 30, 12}, 72, 96, 0, 0},           // a three inside the hand
                      MarkerCase{0, {0, 1, 12, 25, 38, 51}, 143, 96, 36, 0},  // a four at the end
                      MarkerCase{0, {0, 1, 12, 25, 38}, 119, 96, 24, 0},      // a three at the end
                      MarkerCase{1, {0, 12, 25, 38, 51}, 71, 168, 0, -36}));  // SortMode 1, a four

// The sort button's command cycles the sort mode, and my seat places my table card by it: 128
// pixels above the seat over the hand in pairs, 171 over a hand sorted by kind or by groups.
TEST_F(PokerCardTableActionsTest, SortButtonLiftsMyTableCardOverASortedHand)
{
    LaunchPoker(1);
    const int32_t hand[] = {0, 14, 28, 3, 16, 29, 7, 20};
    GiveHand(1, hand);
    CSeatControl* mine = table->GetSeat(1);
    ASSERT_NE(mine, nullptr);
    // The starting mode is read, not assumed. Three presses then pass through all three modes, and
    // the last one returns to the start.
    const int before = pokerApp.GetGameSettings().SortMode;
    for (int press = 1; press <= 3; ++press) {
        Command(PCMD_SORT);
        const int sortMode = (before + press) % 3;
        ASSERT_EQ(pokerApp.GetGameSettings().SortMode, sortMode);
        // Read again after each press, so that it reflects the new sort mode.
        const SeatGeometry seat = mine->Geometry();
        EXPECT_EQ(PokerTableCardPos(seat).y, seat.origin.y - (sortMode == 0 ? 128 : 171)) << sortMode;
    }
}

TEST_F(PokerCardTableActionsTest, DefaultActionInTheStealPhaseOutOfTurnSendsNothing)
{
    LaunchPoker(1);
    table->SetPhase(PHASE_STEAL);
    // The phase is right but the turn belongs to seat 2, so even the default action must stay
    // silent.
    table->SetCurrentSeat(2);
    TakeRequests();
    table->DoDefaultAction();
    EXPECT_TRUE(TakeRequests().empty());
    table->SetCurrentSeat(1);
    table->ShowActionButtons(0xC);
    table->DoDefaultAction();
    EXPECT_EQ(OnlyRequest().id, REQ_STEAL);
}

TEST_F(PokerCardTableActionsTest, ChiOnAKingOnlyTraces)
{
    LaunchPoker(1);
    const int32_t hand[] = {0, 12};
    GiveHand(1, hand);
    // Card 53 has rank 14, and since no card has rank 0, nothing in the hand can bring it to 14.
    // The hand therefore stays in its normal mode.
    PutTableCard(0, 53);
    table->OnChiButton();
    EXPECT_EQ(table->GetSeat(1)->m_HandMode, kHandModeNormal);
    table->FindTableCard()->m_CardId = 13;  // an ace: my king completes 14 with it
    table->OnChiButton();
    EXPECT_EQ(table->GetSeat(1)->m_HandMode, kHandModeChi);
}

}  // namespace

namespace {

TEST_F(PokerCardTableActionsTest, ClickOnAnOfferedSetChoosesItAndAgainGivesItUp)
{
    const int32_t hand[] = {0, 4, 17, 30};
    ChooseSteal(0, hand);
    ASSERT_EQ(table->GetStealOptions()[0].type, 2);
    CEntity* card = FirstCardOf(0);
    ASSERT_NE(card, nullptr);
    // The position is read once and used for both clicks, so the set must still lie under that
    // point after it has been chosen.
    const int32_t x = card->GetX();
    const int32_t y = card->GetY();
    host->MouseMove(x, y);
    host->LButtonDown(x, y);
    host->LButtonUp(x, y);
    // Lets the table run so that the click's queued command is handled before the option is
    // checked.
    Run(100);
    EXPECT_EQ(table->GetStealOptions()[0].selected, 1);
    EXPECT_EQ(table->GetStealOptionCount(), 1);
    host->LButtonDown(x, y);
    host->LButtonUp(x, y);
    Run(100);
    EXPECT_EQ(table->GetStealOptions()[0].selected, 0);
    // Choosing and giving up stay local; a request goes out on confirm or pass.
    EXPECT_TRUE(TakeRequests().empty());
}

}  // namespace
