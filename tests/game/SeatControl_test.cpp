// The seat control in a bare scene: taking cards in, the hand modes, resorting, melds, discards,
// the revealed hand and hostile counts and ids.
#include "game/SeatControl.h"

#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/RenderLayer.h"
#include "engine/screen/Screen.h"
#include "platform/Gbk.h"
#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace {

// Each row puts its marks on one card and asks ChooseHandCardLook for the look in one hand mode. A
// mark counts in its own mode: a bao mark in mode 2, or a chi mark in mode 3, gives the same as no
// mark, which is colour key 0, alpha 0.5 and no click. In mode 0 a raised card turns from 0xFF00FF
// at full alpha to 0xFF0000 at 0.8. Mode 77 shows that an unknown mode dims the card and takes its
// click even when every mark is set.
TEST(HandCardLook, EachModeDecidesLookAndClick)
{
    struct Case
    {
        int32_t mode;
        int32_t raised, stealOption, stealKing, chi, bao;
        uint32_t key;
        double alpha;
        HandCardLook::Click click;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0xFF00FF, 1.0, HandCardLook::kKeepBinding},
        {0, 1, 0, 0, 0, 0, 0xFF0000, 0.8, HandCardLook::kKeepBinding},
        {1, 0, 1, 0, 0, 0, 0xFF00FF, 1.0, HandCardLook::kKeepBinding},
        {1, 0, 0, 1, 0, 0, 0xFFFF, 0.5, HandCardLook::kNoClick},
        {1, 0, 0, 0, 0, 0, 0, 0.5, HandCardLook::kNoClick},
        {2, 0, 0, 0, 1, 0, 0xFF00FF, 1.0, HandCardLook::kClickChi},
        {2, 0, 0, 0, 0, 1, 0, 0.5, HandCardLook::kNoClick},
        {3, 0, 0, 0, 0, 1, 0xFF00FF, 1.0, HandCardLook::kClickBao},
        {3, 0, 0, 0, 1, 0, 0, 0.5, HandCardLook::kNoClick},
        {4, 0, 0, 0, 0, 1, 0, 0.5, HandCardLook::kNoClick},
        {77, 1, 1, 1, 1, 1, 0, 0.5, HandCardLook::kNoClick},
    };
    for (const auto& c : cases) {
        // A new card for each row, so that no mark of the row before reaches the next.
        CCardControl card;
        card.m_Raised = c.raised;
        card.m_StealOptionCard = c.stealOption;
        card.m_StealKing = c.stealKing;
        card.m_ChiMark = c.chi;
        card.m_BaoMark = c.bao;
        const HandCardLook look = ChooseHandCardLook(c.mode, card);
        // Several rows share a mode, so the printed mode narrows a failure down without naming the
        // row.
        EXPECT_EQ(look.colourKey, c.key) << c.mode;
        EXPECT_EQ(look.alpha, c.alpha) << c.mode;
        EXPECT_EQ(look.click, c.click) << c.mode;
    }
}

// Two seats and twelve free cards in a scene without a table around them. The controls are handed
// over as unique_ptr, so the plain pointers kept here own nothing and must not be deleted. Seat 0
// is my seat at the bottom, seat 1 the player on the left.
class SeatControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body, so the tests can
        // use the seats without checking them again.
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        for (auto*& seat : seats) {
            seat = RegisterControlModule(scene, std::make_unique<CSeatControl>());
            ASSERT_NE(seat, nullptr);
        }
        seats[0]->SetSeatPlace(0, kSideBottom, {400, 560}, 24);
        seats[1]->SetSeatPlace(1, kSideLeft, {40, 300}, 24);
        for (int i = 0; i < 12; ++i)
            cards.push_back(RegisterControlModule(scene, std::make_unique<CCardControl>()));
    }

    // Deals cards of the given ids face up into my hand.
    void DealMine(const std::vector<LongCardId>& ids)
    {
        // Filling starts at cards[0] on every call, so a second call in one test would take the
        // same controls again, and more than twelve ids would run past the vector. An id of -1
        // deals a card whose face is not known. Column 0 is passed for each card because the seat
        // numbers hand cards itself.
        for (size_t i = 0; i < ids.size(); ++i) {
            cards[i]->m_CardId = ids[i];
            cards[i]->m_FaceUp = 1;
            seats[0]->TakeCardAt(*cards[i], kCardInHand, 0, 0);
        }
    }

    // Empties the scene's queue; a message with id 0 means that nothing is left. Each call
    // therefore returns what was posted since the one before, and a test that expects silence must
    // first drain what its earlier steps posted.
    std::vector<SceneMessage> Drain()
    {
        std::vector<SceneMessage> out;
        for (SceneMessage m = scene.PopMessage(); m.id != 0; m = scene.PopMessage())
            out.push_back(m);
        return out;
    }

    CScene scene;
    std::array<CSeatControl*, 2> seats{};
    std::vector<CCardControl*> cards;
};

// All three cards are taken in with column 0, yet the third ends in column 2: the seat gives a
// hand card its place by the order of arrival. Taking a card also writes the seat's chair and side
// into it.
TEST_F(SeatControlTest, TakingCardsIntoTheHandCountsAndNumbersThem)
{
    DealMine({Card(0, 0), Card(5, 0), Card(9, 1)});
    EXPECT_EQ(seats[0]->m_HandCount, 3);
    EXPECT_EQ(cards[2]->m_Column, 2);
    EXPECT_EQ(cards[2]->m_OwnerSeat, 0);
    EXPECT_EQ(cards[2]->m_Side, kSideBottom);
    EXPECT_EQ(seats[0]->GetChildIds().size(), 3u);
}

// A card belongs to one seat at a time. Seat 1 taking it must also strike it from seat 0's child
// list, or both seats would go on laying out the same card.
TEST_F(SeatControlTest, CardMovingToAnotherSeatLeavesTheFirst)
{
    DealMine({Card(0, 0), Card(5, 0)});
    seats[1]->TakeCardAt(*cards[0], kCardOnTable, 0, 0);
    EXPECT_EQ(seats[0]->GetChildIds().size(), 1u);
    ASSERT_EQ(seats[1]->GetChildIds().size(), 1u);
    EXPECT_EQ(cards[0]->m_Side, kSideLeft);
    EXPECT_EQ(cards[0]->m_Column, 0);
}

// Sorted by kind, three cards of kind 3 would share one column in rows 0 to 2. A hand that may not
// be seen must not give that away, so it gets three columns of one card, and each card stays
// selectable.
TEST_F(SeatControlTest, HiddenHandIsLaidOutOneCardPerColumn)
{
    DealMine({Card(3, 0), Card(3, 1), Card(3, 2)});
    seats[0]->SetCanSeeHand(false);
    seats[0]->SetSortMode(kSortByKind);
    seats[0]->Resort();
    EXPECT_EQ(seats[0]->m_Grid.columnCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards[size_t(i)]->m_Column, i);
        EXPECT_EQ(cards[size_t(i)]->m_Row, 0);
        EXPECT_EQ(cards[size_t(i)]->m_Selectable, 1);
    }
}

// The two cards of kind 3 share column 0 in rows 0 and 1, and kind 7 takes column 1. Resort works
// out columns and rows, Relayout then moves the sprites, so the order of the two calls matters.
TEST_F(SeatControlTest, RelayoutPlacesSortedHandByGrid)
{
    DealMine({Card(3, 0), Card(3, 1), Card(7, 0)});
    seats[0]->SetSortMode(kSortByKind);
    seats[0]->Resort();
    seats[0]->Relayout(0);
    ASSERT_EQ(seats[0]->m_Grid.columnCount, 2);
    const SeatGeometry geometry = seats[0]->Geometry();
    for (size_t i = 0; i < 3; ++i) {
        const EnginePoint expected = HandCardPos(geometry, cards[i]->m_Column, cards[i]->m_Row);
        EXPECT_EQ(cards[i]->GetEntity()->GetX(), expected.x) << i;
        EXPECT_EQ(cards[i]->GetEntity()->GetY(), expected.y) << i;
        // Above the seat's own z-order the three cards get 300, 299 and 304: a card further up its
        // column lies behind the one below it, and a column to the right lies over its left
        // neighbour.
        EXPECT_EQ(cards[i]->GetZOrder(), seats[0]->GetZOrder() + 4 * cards[i]->m_Column - cards[i]->m_Row + 300);
    }
    EXPECT_EQ(cards[1]->m_Row, 1);
}

// Follows the click slot through normal and chi mode. In chi mode the unmarked card loses its
// click, and the marked one gets kCardEventChiPartner in place of the usual message.
TEST_F(SeatControlTest, ChiModeBindsTheMarkedCardsClickToTheChiChoice)
{
    DealMine({Card(3, 0), Card(7, 0)});
    seats[0]->Resort();
    cards[0]->m_ChiMark = 1;
    seats[0]->m_HandMode = kHandModeChi;
    seats[0]->Relayout(0);
    EXPECT_EQ(cards[1]->GetControlRecord()->GetEventSlot(kCardEventClick), nullptr);
    seats[0]->m_HandMode = kHandModeNormal;
    seats[0]->Relayout(0);  // normal play binds every face-up card of my hand again
    ASSERT_NE(cards[1]->GetControlRecord()->GetEventSlot(kCardEventClick), nullptr);
    seats[0]->m_HandMode = kHandModeChi;
    seats[0]->Relayout(0);
    const EventSlot* slot = cards[0]->GetControlRecord()->GetEventSlot(kCardEventClick);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->messageId, kCardEventChiPartner);
    // Delivers by hand what the slot holds, as a click would. The card answers 0 and posts 210044
    // with its own control id as data.
    EXPECT_EQ(cards[0]->OnEvent({kCardEventChiPartner, slot->data, cards[0]->GetControlId()}), 0);
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, 210044);
    EXPECT_EQ(*MessageDataAs<int32_t>(queued[0].data), cards[0]->GetControlId());
}

// DiscardCard leaves a hand card where it is and does not count it. DiscardTableCards takes both
// table cards and numbers them 0 and 1 in the order they came; that column is the index from which
// the discard's place is worked out.
TEST_F(SeatControlTest, OnlyTableCardsAreDiscarded)
{
    DealMine({Card(3, 0)});
    seats[0]->DiscardCard(*cards[0]);
    EXPECT_EQ(cards[0]->m_State, kCardInHand);
    EXPECT_EQ(seats[0]->m_DiscardCount, 0);
    seats[0]->TakeCardAt(*cards[1], kCardOnTable, 0, 0);
    seats[0]->TakeCardAt(*cards[2], kCardOnTable, 0, 0);
    seats[0]->DiscardTableCards();
    EXPECT_EQ(cards[1]->m_State, kCardDiscarded);
    EXPECT_EQ(cards[1]->m_Column, 0);
    EXPECT_EQ(cards[2]->m_Column, 1);
    EXPECT_EQ(seats[0]->m_DiscardCount, 2);
}

// The returned code names the last card laid: its row plus ten for each meld before it, here 3 +
// 0. Four of the five hand cards go, so one is left, and a melded card no longer takes clicks.
TEST_F(SeatControlTest, MeldOfFourLeavesTheHandAndGivesTheHighlightCode)
{
    DealMine({Card(3, 0), Card(3, 1), Card(3, 2), Card(3, 3), Card(8, 0)});
    const int32_t code = seats[0]->AddMeld({cards[0], cards[1], cards[2], cards[3]});
    EXPECT_EQ(code, 3);  // row 3, meld 0, chair 0
    EXPECT_EQ(seats[0]->m_MeldCount, 1);
    EXPECT_EQ(seats[0]->m_MeldSizes[0], 4);
    EXPECT_EQ(seats[0]->m_HandCount, 1);
    EXPECT_EQ(cards[2]->m_State, kCardInMeld);
    EXPECT_EQ(cards[2]->m_Row, 2);
    EXPECT_EQ(cards[3]->GetControlRecord()->GetEventSlot(kCardEventClick), nullptr);
    const EnginePoint pos = MeldCardPos(seats[0]->Geometry(), 0, 3);
    EXPECT_EQ(cards[3]->GetEntity()->GetY(), pos.y);
    // Row 3 lies three steps of 16 above the seat's origin, 3 * 16 = 48.
    EXPECT_EQ(seats[0]->Geometry().origin.y - pos.y, 48);  // 16 pixels a card
}

// A refused meld returns -1 and changes nothing: with the seat full the card stays free, and a
// list of four nulls opens no meld. Taking a card into meld 99 does not raise the count either.
// The log check asks for at least one line from all these calls together, not for one from each.
TEST_F(SeatControlTest, MeldsPastTheSeatsRoomAreRefused)
{
    CLogCapture log;
    // The count is set directly, to reach the limit without laying that many melds.
    seats[0]->m_MeldCount = kMaxSeatMelds;
    EXPECT_EQ(seats[0]->AddMeld({cards[0], nullptr, nullptr, nullptr}), -1);
    EXPECT_EQ(cards[0]->m_State, kCardFree);
    seats[0]->m_MeldCount = 0;
    EXPECT_EQ(seats[0]->AddMeld({nullptr, nullptr, nullptr, nullptr}), -1);
    EXPECT_EQ(seats[0]->m_MeldCount, 0);
    seats[0]->TakeCardAt(*cards[1], kCardInMeld, 99, 0);
    EXPECT_EQ(seats[0]->m_MeldCount, 0);
    seats[0]->Relayout(0);  // a meld number outside the seat still places safely
    EXPECT_FALSE(log.lines.empty());
}

// Two hand cards and one drawn card meet three ids. The hand takes the first two in order, and the
// one left over goes to the drawn card, which is turned face up as well.
TEST_F(SeatControlTest, LoadingOneIdMoreGivesTheLastToTheDrawnCard)
{
    DealMine({-1, -1});
    seats[0]->TakeCardAt(*cards[2], kCardDrawn, 0, 0);
    const int32_t ids[] = {Card(1, 0), Card(2, 0), Card(4, 0)};
    seats[0]->LoadHandCards(ids);
    EXPECT_EQ(cards[0]->m_CardId, Card(1, 0));
    EXPECT_EQ(cards[1]->m_CardId, Card(2, 0));
    EXPECT_EQ(cards[2]->m_CardId, Card(4, 0));
    EXPECT_EQ(cards[2]->m_FaceUp, 1);
}

// Of the four ids the count of 3 keeps 9, 2 and 5. They are sorted to 2, 5, 9 and written to the
// cards in order, which become leftover cards.
TEST_F(SeatControlTest, RevealedHandIsSortedAndShownAtRoundEnd)
{
    for (size_t i = 0; i < 3; ++i)
        seats[1]->TakeCardAt(*cards[i], kCardInHand, 0, 0);
    const int32_t ids[] = {Card(9, 0), Card(2, 0), Card(5, 0), Card(20, 0)};
    seats[1]->ShowLeftover(ids, 3);  // the count cuts the list
    EXPECT_EQ(seats[1]->m_HandCount, 3);
    EXPECT_EQ(cards[0]->m_CardId, Card(2, 0));
    EXPECT_EQ(cards[1]->m_CardId, Card(5, 0));
    EXPECT_EQ(cards[2]->m_CardId, Card(9, 0));
    EXPECT_EQ(cards[2]->m_State, kCardLeftover);
    EXPECT_EQ(cards[2]->m_Column, 2);
    seats[1]->ShowLeftover(ids, 500);  // a count beyond the list takes what is there
    // The seat holds three cards, but the count becomes 4: it follows the number of ids taken, not
    // the cards at hand. A negative count is taken as 0.
    EXPECT_EQ(seats[1]->m_HandCount, 4);
    seats[1]->ShowLeftover(ids, -3);
    EXPECT_EQ(seats[1]->m_HandCount, 0);
}

// The search goes by id first and falls back to the last card whose id is -1, here cards[1], since
// cards[2] shows its face. FindLastHandCard likewise means the last unknown card, not the last one
// in the row.
TEST_F(SeatControlTest, FindCardFallsBackToTheLastUnknownCard)
{
    DealMine({-1, -1, Card(6, 0)});
    EXPECT_EQ(seats[0]->FindCard(Card(6, 0), kCardInHand), cards[2]);
    // A card that shows its id is never taken for another: the last unknown one stands in.
    EXPECT_EQ(seats[0]->FindCard(Card(11, 0), kCardInHand), cards[1]);
    EXPECT_EQ(seats[0]->FindLastHandCard(), cards[1]);
    // The state limits both steps: no card lies in a meld, so neither the card of that id nor an
    // unknown hand card is returned.
    EXPECT_EQ(seats[0]->FindCard(Card(6, 0), kCardInMeld), nullptr);
}

// With no unknown card to stand in, a missing id gives null, and so does FindLastHandCard although
// three cards are held. Callers must be ready for that.
TEST_F(SeatControlTest, FindCardInAHandOfKnownIdsFindsOnlyTheCardNamed)
{
    DealMine({Card(3, 0), Card(4, 0), Card(6, 0)});
    EXPECT_EQ(seats[0]->FindCard(Card(4, 0), kCardInHand), cards[1]);
    EXPECT_EQ(seats[0]->FindCard(Card(11, 0), kCardInHand), nullptr);
    EXPECT_EQ(seats[0]->FindLastHandCard(), nullptr);
}

// One card is melded and one stays in the hand, so that both kinds are there to be cleared. The
// grid's column count and the size of meld 0 must go back to 0 too, because the layout reads them
// for the next round.
TEST_F(SeatControlTest, ClearSeatEmptiesEverything)
{
    DealMine({Card(3, 0), Card(4, 0)});
    seats[0]->AddMeld({cards[0], nullptr, nullptr, nullptr});
    seats[0]->ClearSeat();
    EXPECT_TRUE(seats[0]->GetChildIds().empty());
    EXPECT_EQ(seats[0]->m_MeldCount, 0);
    EXPECT_EQ(seats[0]->m_HandCount, 0);
    EXPECT_EQ(seats[0]->m_Grid.columnCount, 0);
    EXPECT_EQ(seats[0]->m_MeldSizes[0], 0);
}

// Closing a card does not need the seat's help: GetChildCards and CountHandCards pass over a child
// that no longer exists.
TEST_F(SeatControlTest, ChildrenThatAreGoneAreSkippedAndStrayEventsIgnored)
{
    DealMine({Card(3, 0), Card(4, 0)});
    cards[0]->Close();
    EXPECT_EQ(seats[0]->GetChildCards().size(), 1u);
    EXPECT_EQ(seats[0]->CountHandCards(), 1);
    seats[0]->Relayout(1);
    // The qualified name calls the base class version directly. An event naming a control that the
    // seat does not hold returns 1, as does the relayout event without data below.
    EXPECT_EQ(seats[0]->CCardGroup::OnEvent({kCardEventRefresh, MakeMessageData<int32_t>(12345), 0}), 1);
    EXPECT_EQ(seats[0]->OnEvent({kSeatEventRelayout, nullptr, 0}), 1);
}

// The codes show the arithmetic: the second king gives 1 (meld 0, row 1), and the triplet gives 10
// + 2 = 12. Card(6, 3) is no king here but completes the three of kind 6, so AddKing puts it in
// meld 1 at row 3 instead of meld 0.
TEST_F(SeatControlTest, KingsGatherInOneGroupAndFourthCardJoinsItsTriplet)
{
    DealMine({Card(1, 0), Card(1, 1), Card(6, 0), Card(6, 1), Card(6, 2), Card(6, 3)});
    seats[0]->TakeCardAt(*cards[6], kCardDrawn, 0, 0);
    EXPECT_EQ(seats[0]->AddKing(*cards[0]), 0);  // a first king opens meld 0
    EXPECT_EQ(seats[0]->m_MeldCount, 1);
    EXPECT_EQ(seats[0]->AddKing(*cards[1]), 1);  // the second joins it at row 1
    EXPECT_EQ(cards[1]->m_Column, 0);
    EXPECT_EQ(seats[0]->m_MeldSizes[0], 2);
    EXPECT_EQ(seats[0]->AddMeld({cards[2], cards[3], cards[4], nullptr}), 12);
    EXPECT_EQ(seats[0]->AddKing(*cards[5]), 13);  // meld 1, row 3
    EXPECT_EQ(seats[0]->m_MeldSizes[1], 4);
    // Six cards were dealt and six are melded. The drawn card is in no meld, and the hand count
    // leaves it out.
    EXPECT_EQ(seats[0]->m_HandCount, 0);
}

// The single card of kind 1 gives one option and the three of kind 6 the other. They carry
// different marks, m_StealKing and m_StealOptionCard, and the card of kind 9 has neither.
TEST_F(SeatControlTest, StealOptionsMarkTheirCards)
{
    DealMine({Card(1, 0), Card(6, 0), Card(6, 1), Card(6, 2), Card(9, 0)});
    seats[0]->SetSortMode(kSortByKind);
    seats[0]->Resort();
    std::array<StealOption, kLongStealOptionSlots> options{};
    int count = 0;
    seats[0]->FindStealOptions(options, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(cards[0]->m_StealKing, 1);
    EXPECT_EQ(cards[1]->m_StealOptionCard, 1);
    EXPECT_EQ(cards[4]->m_StealOptionCard + cards[4]->m_StealKing, 0);
}

// Kind 20 goes with kind 0, kind 5 does not. SelectChiPartner posts the first fitting card,
// cards[1], with the same message as a click on a marked card. HighlightChiPartners marks the
// fitting cards and leaves the choice to the player.
TEST_F(SeatControlTest, ChiPartnersAreMarkedChosenAndCleared)
{
    DealMine({Card(5, 0), Card(20, 0), Card(20, 1)});
    seats[0]->SelectChiPartner(Card(0, 0));
    auto queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, 210044);
    EXPECT_EQ(*MessageDataAs<int32_t>(queued[0].data), cards[1]->GetControlId());
    seats[0]->SelectChiPartner(Card(3, 0));  // nobody completes 14 with it: nothing
    seats[0]->SelectChiPartner(500);         // no card at all
    EXPECT_TRUE(Drain().empty());

    seats[0]->HighlightChiPartners(Card(0, 0));
    EXPECT_EQ(seats[0]->m_HandMode, kHandModeChi);
    EXPECT_EQ(cards[0]->m_ChiMark, 0);
    EXPECT_EQ(cards[2]->m_ChiMark, 1);
    // Leaving the mode takes off the marks and also lays the hand out again, which the slot check
    // proves: the click is back to its normal message.
    seats[0]->ClearHandMode();
    EXPECT_EQ(cards[2]->m_ChiMark, 0);
    const EventSlot* slot = cards[2]->GetControlRecord()->GetEventSlot(kCardEventClick);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->messageId, kCardEventClick);
}

// The list holds kinds, not card ids. Raising the marked card changes its colour key to 0xFF0000,
// while the unmarked one keeps the dimmed look with key 0.
TEST_F(SeatControlTest, BaoChoiceMarksTheListedKinds)
{
    DealMine({Card(5, 0), Card(8, 0)});
    const int kinds[] = {8};
    seats[0]->StartBaoSelection(kinds);
    EXPECT_EQ(seats[0]->m_HandMode, kHandModeBao);
    EXPECT_EQ(cards[0]->m_BaoMark, 0);
    EXPECT_EQ(cards[1]->m_BaoMark, 1);
    cards[1]->m_Raised = 1;
    seats[0]->RelayoutAll();
    EXPECT_EQ(cards[1]->m_ColourKey, 0xFF0000u);
    EXPECT_EQ(cards[0]->m_ColourKey, 0u);
}

// The source always gives 3, which makes the pick predictable. Before Resort there is no column,
// and the pick must stop there, since 3 mod 0 is undefined.
TEST_F(SeatControlTest, RandomPickPlaysTheFirstCardOfAColumn)
{
    seats[0]->SetRandomSource([] { return 3u; });
    seats[0]->PickRandomCard();  // no grid column: nothing
    EXPECT_TRUE(Drain().empty());
    DealMine({Card(2, 0), Card(4, 0)});
    seats[0]->SetSortMode(kSortByKind);
    seats[0]->Resort();
    seats[0]->PickRandomCard();  // 3 mod 2 = column 1
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].id, 210041);
    EXPECT_EQ(*MessageDataAs<int32_t>(queued[0].data), cards[1]->GetControlId());
}

// GetCardPos works from the current sort mode, so the place changes without a relayout: 166 pixels
// above the origin when sorted by kind, 143 when sorted by pairs.
TEST_F(SeatControlTest, MyTableCardHeightFollowsTheSortMode)
{
    seats[0]->TakeCardAt(*cards[0], kCardOnTable, 0, 0);
    const EnginePoint origin = seats[0]->Geometry().origin;
    seats[0]->SetSortMode(kSortByKind);
    EXPECT_EQ(seats[0]->GetCardPos(*cards[0]).y, origin.y - 166);
    seats[0]->SetSortMode(kSortByPairs);
    EXPECT_EQ(seats[0]->GetCardPos(*cards[0]).y, origin.y - 143);
}

// An id of 0 means that the seat has no such mark, and 987654 is an id unknown to the scene;
// showing either does nothing. The ready sign stands 160 above the bottom of the 600 pixel screen,
// and the offline mark 80 further out than the banker mark.
TEST_F(SeatControlTest, MarkersGoBesideThePlateAndMissingOnesAreSkipped)
{
    auto plane = [this] {
        CEntity* entity = scene.CreateEntity(CPlaneEntity::kTypeCode, "", 0, 0, 10, 10, 0.0, 1, false, 1.0);
        CPlaneEntity::Create(*entity, 10, 10, 0, 0x808080);
        return entity;
    };
    CEntity* ready = plane();
    CEntity* banker = plane();
    CEntity* offline = plane();
    seats[0]->SetMarkEntities(ready->GetId(), banker->GetId(), 0, offline->GetId(), 0, 987654);
    seats[0]->ShowReadySign();
    EXPECT_EQ(ready->GetX(), 400);
    EXPECT_EQ(ready->GetY(), 440);
    seats[0]->ShowBankerMark();
    EXPECT_EQ(banker->GetX(), 400 - 125);
    // The banker mark is placed fully transparent but already counts as shown. DealCardPos reads
    // that flag to shift my dealt cards, so HidePlateMarks has to clear it.
    EXPECT_EQ(banker->GetAlpha(), 0.0);
    EXPECT_TRUE(seats[0]->Geometry().bankerMarkShown);
    seats[0]->ShowOfflineMark(true);
    EXPECT_EQ(offline->GetX(), 400 - 125 - 80);
    seats[0]->ShowAutoPlayMark(true);  // no entity: nothing
    seats[0]->ShowPiaoMark();          // an id the scene does not hold: nothing
    seats[0]->HidePlateMarks();
    EXPECT_FALSE(seats[0]->Geometry().bankerMarkShown);
}

TEST_F(SeatControlTest, VoicesComeFromTheSeatsFolder)
{
    seats[0]->SetVoiceFolder("sound\\01\\", 1);
    EXPECT_EQ(seats[0]->GetVoiceFolder(), "sound\\01\\");
    // The player is muted before anything is played. The calls that follow have no expectation:
    // action 77 and an empty name just have to return.
    scene.GetSoundPlayer().SetMute(1);
    seats[0]->PlayActionVoice(2);
    seats[0]->PlayActionVoice(77);
    seats[0]->PlayVoice("");
}

// Twenty characters of two bytes make 40 bytes, and the name may hold 31. A cut at byte 31 would
// split the sixteenth character, so the loop steps from lead byte to lead byte and fails if the
// last one lacks its second half.
TEST_F(SeatControlTest, NamePlateKeepsWholeCharactersAndRefusesHostileSizes)
{
    std::string longName;
    for (int i = 0; i < 20; ++i)
        longName += platform::Utf8ToGbk("长");
    seats[1]->SetNamePlate(1, kSideLeft, longName, 120, 24);
    EXPECT_LE(seats[1]->GetName().size(), 31u);
    for (size_t i = 0; i < seats[1]->GetName().size();) {
        const bool lead = platform::IsGbkLeadByte(static_cast<unsigned char>(seats[1]->GetName()[i]));
        ASSERT_LE(i + (lead ? 2 : 1), seats[1]->GetName().size());
        i += lead ? 2 : 1;
    }
    EXPECT_EQ(seats[1]->m_PlateAngle, 270.0);
    EXPECT_EQ(seats[1]->GetEntity()->GetWidth(), 120);
    EXPECT_EQ(seats[1]->m_PlateHeight, 24);

    CLogCapture log;
    // The sizes are refused and logged, and the old width stays, but the new side is still taken
    // over: the angle goes from 270 to 90.
    seats[1]->SetNamePlate(1, kSideRight, "ab", -5, 1 << 30);
    EXPECT_EQ(seats[1]->GetEntity()->GetWidth(), 120);
    EXPECT_EQ(seats[1]->m_PlateAngle, 90.0);
    EXPECT_FALSE(log.lines.empty());
}

// The first update brings the screen level with the plate and its child. With the dirty marks
// cleared, a second update must leave both layers clean, and after that a change to either entity
// must be noticed.
TEST_F(SeatControlTest, UnchangedNamePlateIsRefreshedOnlyWhenTheScreenIsBehindItOrAChild)
{
    seats[1]->SetNamePlate(1, kSideLeft, "ab", 120, 24);
    CEntity* plate = seats[1]->GetEntity();
    CEntity* child = scene.CreateEntity(CPlaneEntity::kTypeCode, "", 40, 300, 10, 10, 0.0, 1, true, 1.0);
    CPlaneEntity::Create(*child, 10, 10, 0, 0x808080);
    ASSERT_NE(child->AttachToScreen(scene.GetScreen(), plate->GetLayer()), 0u);
    ASSERT_GT(plate->AddChild(child, kFollowRefresh), 0);
    plate->Show();
    seats[1]->UpdateNamePlate();
    CRenderLayer* layer = scene.GetScreen().GetLayer(plate->GetLayer());
    const CRenderLayer* childLayer = scene.GetScreen().GetLayer(child->GetLayer());
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(childLayer, nullptr);
    auto item = [this](const CEntity* entity) {
        return scene.GetScreen().FindItem(entity->GetLayer(), entity->GetItemHandle());
    };
    scene.GetScreen().GetLayer(child->GetLayer())->ClearDirty();
    layer->ClearDirty();
    seats[1]->UpdateNamePlate();
    EXPECT_FALSE(layer->HasDirty());
    EXPECT_FALSE(childLayer->HasDirty());

    // Moved without a refresh: the screen still shows the plate where it was.
    plate->MoveBy(5, 0);
    seats[1]->UpdateNamePlate();
    EXPECT_EQ(item(plate)->transform.sceneX, plate->GetX());
    // A child hidden without a refresh.
    child->Hide();
    seats[1]->UpdateNamePlate();
    EXPECT_EQ(item(child)->visible, 0);
}

// The plate must be redrawn when a colour changes and also when its pixels no longer match what
// was drawn last.
TEST_F(SeatControlTest, NamePlateRedrawFollowsItsColoursAndRepairsPixelsWrittenFromOutside)
{
    seats[1]->SetNamePlate(1, kSideLeft, "ab", 120, 24);
    CEntity* plate = seats[1]->GetEntity();
    CPlaneRecord* record = CPlaneEntity::Record(*plate);
    ASSERT_NE(record, nullptr);
    auto pixels = [&] {
        // Reads through the const overload and returns a copy, so that later redraws do not change
        // the pictures kept for comparison.
        const std::span<const uint32_t> shown = std::as_const(*record).Pixels();
        return std::vector<uint32_t>(shown.begin(), shown.end());
    };
    seats[1]->m_BackgroundColour = 0x0000FF;
    seats[1]->UpdateNamePlate();
    const std::vector<uint32_t> red = pixels();
    seats[1]->m_BackgroundColour = 0x00FF00;
    seats[1]->m_BorderColour = 0xFFFFFF;
    seats[1]->UpdateNamePlate();
    const std::vector<uint32_t> green = pixels();
    EXPECT_NE(green, red);
    EXPECT_EQ(green[size_t(record->Width()) * 10 + 10], record->PixelOf(0x00FF00));

    // Overwrites the pixel at (10, 10), inside the border, with no colour field changed. The next
    // update must find and repair it, and the one after that must leave the picture alone.
    record->Pixels()[size_t(record->Width()) * 10 + 10] = record->PixelOf(0x123456);
    seats[1]->UpdateNamePlate();
    EXPECT_EQ(pixels(), green);
    seats[1]->UpdateNamePlate();
    EXPECT_EQ(pixels(), green);

    seats[1]->m_BackgroundColour = 0x0000FF;
    // With the colour key as border the plate matches the first picture again, which was taken
    // before any border colour was set.
    seats[1]->m_BorderColour = kEngineColourKey;
    seats[1]->UpdateNamePlate();
    EXPECT_EQ(pixels(), red);
}

}  // namespace
