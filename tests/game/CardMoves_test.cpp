// A card's moves between the places of the table, on a launched table with its skin: each move
// leaves the state, the holder and the face it names, and the card shows the picture, the mouse
// bindings, the angle and the height of its new place at once.
#include "support/CardTableFixture.h"

#include "engine/scene/ControlRecord.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "game/CardControl.h"
#include "game/SeatLayout.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace card_test;

namespace {

// Each row of the main test holds a move as a function together with everything the card must show
// afterwards, so covering another move takes only another row. The test launches the table, takes
// a card from the pile, tilts and lowers it, runs the move and compares fields, picture, mouse
// slots, angle and height. Two further tests cover the ends of a card's way: just taken from the
// pool, and put back into it. Expected pictures are looked up by name and frame in the engine, so
// no picture ids are written here.
constexpr int32_t kTableCardHeight = 10000;
// Differs from the table card's height, so a card still at 77 after a move was not raised.
constexpr int32_t kStartHeight = 77;

// The move may be a sequence of calls; the expected values describe the card after the last one. A
// card id of -1 means the card has no known id.
struct MoveCase
{
    const char* name;
    std::function<void(CCardControl&)> move;
    int32_t state;
    CardHolder holder;
    int32_t cardId;
    int32_t faceUp;
    const char* picture; // UTF-8; frame card id mod 84, the back frame 0
    bool listensToMouse;
    bool upright; // a shown face turns the card upright; the back keeps its angle
    bool onTop;   // the table card lies above everything else
};

// gtest finds this by argument lookup and prints the row's name in a failure instead of its raw
// bytes.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class CardMovesTest : public CCardTableFixture, public testing::WithParamInterface<MoveCase>
{
protected:
    // A card out of the pile, turned and lowered, so that what a move shows can be told apart
    // from what the card showed before.
    CCardControl& CardFromThePile()
    {
        CCardControl* card = table->TakeFreeCard();
        EXPECT_NE(card, nullptr);
        card->SetAngle(30.0);
        card->SetZOrder(kStartHeight);
        return *card;
    }

    // Returns void because gtest's ASSERT macros need it. A failed ASSERT leaves only this helper,
    // and the calling test runs on.
    static void ExpectShows(const CCardControl& card, const std::string& pictureSet, int32_t frame,
                            const std::string& what)
    {
        PictureFrame expected;
        CEngineModule::GetPictureFrameByName(expected, pictureSet, frame);
        // A name the skin does not know must fail here; otherwise a card without a picture could
        // match an empty expectation.
        ASSERT_NE(expected.pictureId, 0) << what;
        const CImageRecord* image = CImageEntity::Record(*card.GetEntity());
        ASSERT_NE(image, nullptr) << what;
        EXPECT_EQ(image->pictureId, expected.pictureId) << what;
        // The source corner is compared along with the picture id, so a wrong frame shows as well
        // as a wrong set.
        EXPECT_EQ(image->sourceLeft, expected.sourceLeft) << what;
        EXPECT_EQ(image->sourceTop, expected.sourceTop) << what;
    }

    // True only when all three slots are bound; false means that at least one is missing, not that
    // all of them are empty.
    static bool Listens(const CCardControl& card)
    {
        const ControlRecord* record = card.GetControlRecord();
        return record->GetEventSlot(kCardEventEnter) && record->GetEventSlot(kCardEventLeave) &&
               record->GetEventSlot(kCardEventClick);
    }
};

TEST_P(CardMovesTest, CardMoves_EachMoveSetsItsPlaceHolderAndFaceAndShowsThem)
{
    const MoveCase& c = GetParam();
    Launch();
    CCardControl& card = CardFromThePile();

    c.move(card);

    EXPECT_EQ(card.m_State, c.state);
    EXPECT_EQ(card.Holder(), c.holder);
    EXPECT_EQ(card.m_CardId, c.cardId);
    EXPECT_EQ(card.m_FaceUp, c.faceUp);
    const std::string picture = platform::Utf8ToGbk(c.picture);
    // A shown card uses its id as the frame, for instance 10 % 84 = 10. The back uses frame 0 even
    // when the id is known, as in the drawn row that holds 11 face down.
    ExpectShows(card, picture, picture == GBK_TEXT("牌背面") ? 0 : c.cardId % 84, c.name);
    EXPECT_EQ(Listens(card), c.listensToMouse);
    // The card started at 30 degrees, so 0 proves that the move turned it upright and 30 that it
    // left the angle alone.
    EXPECT_DOUBLE_EQ(card.GetEntity()->GetAngle(), c.upright ? 0.0 : 30.0);
    EXPECT_EQ(card.GetZOrder(), c.onTop ? kTableCardHeight : kStartHeight);
}

// The four holders differ in both values, so a move that kept the wrong number or the wrong side
// fails the comparison.
const CardHolder kMine{1, kSideBottom};
const CardHolder kLeft{2, kSideLeft};
const CardHolder kTop{3, kSideTop};
const CardHolder kRight{0, kSideRight};

// Rows that pass no FaceChange keep the id -1 and the back the card had in the pile;
// FaceChange::Id sets the id and leaves the card face down. Test names are built from the index
// because gtest does not accept the spaces and commas of the row names.
INSTANTIATE_TEST_SUITE_P(
    Places, CardMovesTest,
    testing::Values(
        MoveCase{"my hand", [](CCardControl& c) { c.MoveToHand(kMine, FaceChange::Up(10)); }, kCardInHand,
                 kMine, 10, 1, "长牌", true, true, false},
        MoveCase{"another hand, face down", [](CCardControl& c) { c.MoveToHand(kLeft); }, kCardInHand, kLeft,
                 -1, 0, "牌背面", false, false, false},
        MoveCase{"drawn", [](CCardControl& c) { c.MoveToDrawn(kMine, FaceChange::Up(11)); }, kCardDrawn,
                 kMine, 11, 1, "长牌", false, true, false},
        MoveCase{"drawn, the id known but face down",
                 [](CCardControl& c) { c.MoveToDrawn(kTop, FaceChange::Id(11)); }, kCardDrawn, kTop, 11, 0,
                 "牌背面", false, false, false},
        MoveCase{"a meld on the left", [](CCardControl& c) { c.MoveToMeld(kLeft, FaceChange::Up(12)); },
                 kCardInMeld, kLeft, 12, 1, "长牌左", false, true, false},
        MoveCase{"a king group on the right",
                 [](CCardControl& c) { c.MoveToMeld(kRight, FaceChange::Up(5)); }, kCardInMeld, kRight, 5, 1,
                 "长牌右", false, true, false},
        MoveCase{"my discards", [](CCardControl& c) { c.MoveToDiscards(kMine, FaceChange::Up(13)); },
                 kCardDiscarded, kMine, 13, 1, "长牌右", false, true, false},
        MoveCase{"the discards at the top",
                 [](CCardControl& c) { c.MoveToDiscards(kTop, FaceChange::Up(13)); }, kCardDiscarded, kTop,
                 13, 1, "长牌左", false, true, false},
        MoveCase{"my table card", [](CCardControl& c) { c.MoveToTable(kMine, FaceChange::Up(14)); },
                 kCardOnTable, kMine, 14, 1, "大牌面左", false, true, true},
        MoveCase{"the table card on the left",
                 [](CCardControl& c) { c.MoveToTable(kLeft, FaceChange::Up(14)); }, kCardOnTable, kLeft, 14,
                 1, "长牌大", false, true, true},
        MoveCase{"the flipped card, face down",
                 [](CCardControl& c) { c.MoveToRoundEnd({}, FaceChange::Down()); }, kCardLeftover,
                 CardHolder{}, -1, 0, "牌背面", false, false, false},
        MoveCase{"a revealed hand", [](CCardControl& c) { c.MoveToRoundEnd(kTop, FaceChange::Up(20)); },
                 kCardLeftover, kTop, 20, 1, "长牌", false, true, false},
        MoveCase{"a state held as data",
                 [](CCardControl& c) { c.MoveToState(kCardInHand, kMine, FaceChange::Up(3)); }, kCardInHand,
                 kMine, 3, 1, "长牌", true, true, false},
        MoveCase{"into the hand to play itself, looking as it did",
                 [](CCardControl& c) {
                     // After MoveToHandForPlay the card is in my hand by state and holder, yet it
                     // has no mouse bindings, unlike the card of the first row, which came by
                     // MoveToHand.
                     c.MoveToDrawn(kMine, FaceChange::Up(11));
                     c.MoveToHandForPlay(kMine);
                 },
                 kCardInHand, kMine, 11, 1, "长牌", false, true, false},
        MoveCase{"the face turned where it lies",
                 [](CCardControl& c) {
                     // State and holder come from the first call; the second only takes the id
                     // from -1 to 30 and turns the face up.
                     c.MoveToHand(kMine);
                     c.TurnFace(FaceChange::Up(30));
                 },
                 kCardInHand, kMine, 30, 1, "长牌", true, true, false},
        MoveCase{"the face turned down again",
                 [](CCardControl& c) {
                     c.MoveToMeld(kTop, FaceChange::Up(30));
                     // Showing the face in the meld set the angle to 0, so the card is tilted
                     // again to prove that turning it down keeps the angle. The id 30 also
                     // survives the turn.
                     c.SetAngle(30.0);
                     c.TurnFace(FaceChange::Down());
                 },
                 kCardInMeld, kTop, 30, 0, "牌背面", false, false, false}),
    [](const testing::TestParamInfo<MoveCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(CardMovesTest, CardMoves_TakenFromThePoolTheCardKeepsThePilesLookUntilItIsPlaced)
{
    Launch();
    CCardControl& card = *table->TakeFreeCard();
    // Taken is a state of its own, neither free nor placed, and the card has no holder yet.
    EXPECT_EQ(card.m_State, kCardTaken);
    EXPECT_EQ(card.Holder(), CardHolder{});
    ExpectShows(card, GBK_TEXT("牌背面"), 0, "taken");
    // The next free card is another one.
    EXPECT_NE(table->TakeFreeCard(), &card);
}

TEST_F(CardMovesTest, CardMoves_BackInThePoolEverythingTheTablePutOnTheCardGoes)
{
    Launch();
    // Both ways back into the pool have to clear the same things, so each pass dresses up a card
    // and returns it by one of them.
    for (bool laidInPile : {false, true}) {
        CCardControl& card = *table->TakeFreeCard();
        card.MoveToHand(kMine, FaceChange::Up(40));
        // Every field gets a value other than the one it is reset to, so a field that is not
        // cleared fails its check below.
        card.m_Selectable = 1;
        card.m_Raised = 1;
        card.m_Column = 2;
        card.m_Row = 1;
        card.m_ChiMark = 1;
        card.m_BaoMark = 1;
        card.m_StealKing = 1;
        card.m_StealOptionCard = 1;
        card.SetAngle(30.0);
        // Without bindings at this point, the check for their absence after the return would prove
        // nothing.
        ASSERT_TRUE(Listens(card));

        if (laidInPile)
            card.LayInPile(CCardTable::kColourKey, 300, 200, 5);
        else
            card.TurnDownInPile(CCardTable::kColourKey);

        EXPECT_EQ(card.m_State, kCardFree) << laidInPile;
        EXPECT_EQ(card.Holder(), CardHolder{});
        EXPECT_EQ(card.m_CardId, -1);
        EXPECT_EQ(card.m_FaceUp, 0);
        for (int32_t field : {card.m_Selectable, card.m_Raised, card.m_ChiMark, card.m_BaoMark,
                              card.m_StealKing, card.m_StealOptionCard})
            EXPECT_EQ(field, 0) << laidInPile;
        // Column and row go back to -1, while the marks above go back to 0.
        EXPECT_EQ(card.m_Column, -1);
        EXPECT_EQ(card.m_Row, -1);
        ExpectShows(card, GBK_TEXT("牌背面"), 0, laidInPile ? "laid in the pile" : "turned down");
        EXPECT_FALSE(Listens(card));
        // The pool straightens the card, whereas a card turned face down in play keeps its angle.
        EXPECT_DOUBLE_EQ(card.GetEntity()->GetAngle(), 0.0);
    }
}

} // namespace
