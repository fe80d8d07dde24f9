// The poker seat in a bare scene: where its walk puts the cards, the angles of the top seat,
// the discard rule and what a whole-table rebuild leaves alone.
#include "game/poker/PokerSeatControl.h"

#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "game/poker/PokerCardControl.h"
#include "game/poker/PokerSeatLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Exercises a real CPokerSeatControl and six cards registered in a scene, with no table around
// them. The tests take cards into the seat with TakeCardAt, trigger a layout pass or an event, and
// compare each card's entity with what the PokerSeatLayout functions return, so the pixel values
// themselves are pinned in the layout tests. The scene takes the controls over as unique pointers;
// seat and cards are borrowed pointers that are valid only while scene lives.
class PokerSeatControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so the tests
        // can use seat and cards without null checks.
        ASSERT_TRUE(scene.GetScreen().InitBuffers(32, 800, 600));
        scene.GetSoundPlayer().SetMute(1);
        seat = RegisterControlModule(scene, std::make_unique<CPokerSeatControl>());
        ASSERT_NE(seat, nullptr);
        for (int i = 0; i < 6; ++i) {
            cards.push_back(RegisterControlModule(scene, std::make_unique<CPokerCardControl>()));
            ASSERT_NE(cards.back(), nullptr);
            cards.back()->m_CardId = i;
            cards.back()->m_FaceUp = 1;
        }
    }

    EnginePoint At(const CCardControl& card) const { return {card.GetEntity()->GetX(), card.GetEntity()->GetY()}; }

    CScene scene;
    CPokerSeatControl* seat = nullptr;
    std::vector<CPokerCardControl*> cards;
};

TEST_F(PokerSeatControlTest, HandCardsGoWhereThePokerLayoutSays)
{
    for (int32_t side : {kSideBottom, kSideLeft, kSideTop, kSideRight}) {
        seat->SetSeatPlace(side, side, {400, 300}, 40);
        for (int i = 0; i < 3; ++i)
            seat->TakeCardAt(*cards[static_cast<size_t>(i)], kCardInHand, 0, 0);
        seat->Resort();
        seat->Relayout(0);
        const SeatGeometry geometry = seat->Geometry();
        EXPECT_EQ(geometry.origin, PokerSeatOriginFromPlate(side, {400, 300}, 40));
        for (int i = 0; i < 3; ++i) {
            const CCardControl& card = *cards[static_cast<size_t>(i)];
            // The expected spot is computed from m_Column and m_Row as the seat left them, so this
            // checks that grid and position agree, not a particular sort order.
            EXPECT_EQ(At(card), PokerHandCardPos(geometry, card.m_Column, card.m_Row)) << side << ' ' << i;
            EXPECT_EQ(card.GetEntity()->GetAngle(), PokerPlateAngleForSide(side)) << side;
        }
        // The same three cards serve all four sides, so the seat must be emptied before they are
        // taken again.
        seat->ClearSeat();
    }
}

TEST_F(PokerSeatControlTest, DiscardTakesOnlyTheTableCardAndKeepsItsSide)
{
    seat->SetSeatPlace(1, kSideLeft, {40, 300}, 40);
    CCardControl& table = *cards[0];
    seat->TakeCardAt(table, kCardOnTable, 0, 0);
    table.m_Side = kSideBottom;
    CCardControl& hand = *cards[1];
    seat->TakeCardAt(hand, kCardInHand, 0, 0);

    seat->DiscardCard(hand);
    EXPECT_EQ(hand.m_State, kCardInHand);
    // The accepted card gets the next discard index as its column, here 0, and the count grows to
    // 1. Its angle is the left seat's 270 plus a quarter turn, kept as 360 and not folded back to
    // 0.
    seat->DiscardCard(table);
    EXPECT_EQ(table.m_State, kCardDiscarded);
    EXPECT_EQ(table.m_Column, 0);
    EXPECT_EQ(table.m_Side, kSideBottom);
    EXPECT_EQ(seat->m_DiscardCount, 1);
    EXPECT_EQ(At(table), PokerDiscardCardPos(seat->Geometry(), 0));
    EXPECT_EQ(table.GetEntity()->GetAngle(), 270.0 + 90.0);
}

TEST_F(PokerSeatControlTest, RebuildLeavesTheDrawnCardWhereItIs)
{
    seat->SetSeatPlace(0, kSideBottom, {400, 560}, 40);
    CCardControl& drawn = *cards[0];
    seat->TakeCardAt(drawn, kCardDrawn, 0, 0);
    drawn.MoveTo(7, 9);
    // RelayoutAll passes over a card in kCardDrawn, so the arbitrary spot (7, 9) survives, while
    // Relayout(0) moves the same card to the drawn position.
    seat->RelayoutAll();
    EXPECT_EQ(At(drawn), (EnginePoint{7, 9}));
    seat->Relayout(0);
    EXPECT_EQ(At(drawn), PokerDrawnCardPos(seat->Geometry()));
}

TEST_F(PokerSeatControlTest, TopSeatCardsLieAt180)
{
    seat->SetSeatPlace(2, kSideTop, {400, 40}, 40);
    EXPECT_EQ(seat->m_PlateAngle, 180.0);
    seat->TakeCardAt(*cards[0], kCardInHand, 0, 0);
    seat->Relayout(0);
    EXPECT_EQ(cards[0]->GetEntity()->GetAngle(), 180.0);
}

TEST_F(PokerSeatControlTest, CardHoverRelaysOutWithThePokerRules)
{
    seat->SetSeatPlace(0, kSideBottom, {400, 560}, 40);
    seat->TakeCardAt(*cards[0], kCardInHand, 0, 0);
    cards[0]->m_Raised = 1;
    // The event names the card by its control id. Raising changes the colour key but not the
    // place: the card is still expected on its plain grid spot.
    seat->OnEvent(SceneMessage{kSeatEventRelayout, nullptr, cards[0]->GetControlId()});
    EXPECT_EQ(cards[0]->m_ColourKey, 0xFF0000u);
    EXPECT_EQ(At(*cards[0]), PokerHandCardPos(seat->Geometry(), cards[0]->m_Column, cards[0]->m_Row));
}

}  // namespace

namespace {

TEST_F(PokerSeatControlTest, TopPlateReadsUprightWhileItsCardsTurn)
{
    struct Case
    {
        int32_t side;
        double cards, plate;
    };
    // Both angles change from each case to the next, so a value left over from the previous side
    // would show up.
    const Case cases[] = {{kSideLeft, 270.0, 270.0}, {kSideTop, 180.0, 0.0}, {kSideRight, 90.0, 90.0},
                          {kSideBottom, 0.0, 0.0}};
    for (const Case& c : cases) {
        seat->SetNamePlate(c.side, c.side, "name", 120, 24);
        EXPECT_EQ(seat->m_PlateAngle, c.cards) << c.side;
        ASSERT_NE(seat->GetEntity(), nullptr);
        EXPECT_EQ(seat->GetEntity()->GetAngle(), c.plate) << c.side;
    }
}

}  // namespace
