// Steal options from the kind grid, the sets a steal sends, chi partners, bao candidates and the
// places of exposed kings and fourth cards.
#include "game/ClaimOptions.h"
#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the claim rules on small hands built in place, mostly without any table or server. Cards
// are written as kind and copy, and MakeHand numbers them with handles from 1. A hand is first
// sorted into the kind grid, the grid yields steal options, and the selected options become the
// sets to send. The chi, bao and exposed-card checks stand apart from that path and call their
// functions directly. Where input breaks a rule of the deck, a log capture must be alive before
// the call so that the line can be checked.
std::vector<HandCard> HandOf(const std::vector<LongCardId>& ids) { return MakeHand(ids); }

TEST(StealOptions, KingsTripletsAndFoursOfTheKindGridInColumnOrder)
{
    // Three of kind 8, four of kind 12, a king, a pair of kind 5 and a 14-point pair.
    std::vector<HandCard> hand = HandOf({Card(8, 0), Card(12, 0), Card(1, 2), Card(8, 1), Card(12, 1), Card(5, 0),
                                         Card(12, 2), Card(8, 2), Card(12, 3), Card(5, 1), Card(0), Card(20)});
    // The pair of kind 5 and the two single cards match no steal form, so three options remain
    // from twelve cards.
    HandGrid grid = SortByKind(hand);
    std::array<StealOption, kLongStealOptionSlots> options{};
    int count = 0;
    EXPECT_EQ(FindStealOptions(grid, options, count), 3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(options[0].type, StealType::kKings);
    // A kings option starts out selected, while the triplet below starts unselected and waits for
    // a choice.
    EXPECT_EQ(options[0].selected, 1);
    EXPECT_EQ(options[0].count, 1);
    // The king is the third card of the hand, so its handle is 3.
    EXPECT_EQ(options[0].cards[0].handle, 3u);
    EXPECT_TRUE(IsKingsOption(options[0]));
    EXPECT_EQ(options[1].type, StealType::kTriplet);
    EXPECT_EQ(options[1].count, 3);
    EXPECT_EQ(options[1].selected, 0);
    // A triplet leaves the fourth slot empty, and handle 0 marks it.
    EXPECT_EQ(options[1].cards[3].handle, 0u);
    EXPECT_EQ(options[2].type, StealType::kFour);
    EXPECT_EQ(options[2].count, 4);
    EXPECT_EQ(CardKind(options[2].cards[3].id), 12);
}

TEST(StealOptions, AtMostTheTablesSlotsAreFilledAfterTheGivenCount)
{
    std::vector<LongCardId> ids;
    // Kind 1 is left out because it is a king. The seven triplets are more than the five slots can
    // hold.
    for (int kind : {0, 2, 3, 4, 5, 6, 7})
        for (int copy = 0; copy < 3; ++copy)
            ids.push_back(Card(kind, copy));
    HandGrid grid = SortByKind(HandOf(ids));
    std::array<StealOption, kLongStealOptionSlots> options{};
    int count = 0;
    EXPECT_EQ(FindStealOptions(grid, options, count), 5);
    // The slots take kinds 0, 2, 3, 4 and 5 in order, and the triplets of 6 and 7 are dropped.
    EXPECT_EQ(CardKind(options[4].cards[0].id), 5);

    // The count is read as well as written: filling starts at slot 3, so just two options fit, and
    // the result is the total of 5, not the 2 added.
    int from = 3;
    std::array<StealOption, kLongStealOptionSlots> more{};
    EXPECT_EQ(FindStealOptions(grid, more, from), 5);
    // Slots below the given count are left as they were.
    EXPECT_EQ(more[0].type, 0);
    EXPECT_EQ(CardKind(more[3].cards[0].id), 0);
}

TEST(StealOptions, SelectedSetsGoOutAndAFourTakenAsTripletLosesItsLastCard)
{
    std::array<StealOption, 4> options{};
    options[0].type = StealType::kFourAsTriplet;
    options[0].count = 4;
    options[0].selected = 1;
    for (int i = 0; i < 4; ++i)
        options[0].cards[size_t(i)] = {uint32_t(i + 1), Card(7, i)};
    options[1].type = StealType::kTriplet;
    options[1].count = 3;
    options[1].selected = 0;
    options[2].type = StealType::kKings;
    options[2].count = 2;
    options[2].selected = 1;
    options[2].cards[0] = {9, Card(1)};
    options[2].cards[1] = {10, Card(19)};
    // The count of 5 is larger than the array of 4, so the walk has to end with the array.
    std::vector<StealSet> sets = SelectedStealSets(options, 5);
    ASSERT_EQ(sets.size(), 2u);
    // A four taken as a triplet changes its type on the way out, and the freed fourth id becomes
    // -1.
    EXPECT_EQ(sets[0].type, StealType::kTriplet);
    EXPECT_EQ(sets[0].count, 3);
    EXPECT_EQ(sets[0].ids[2], Card(7, 2));
    EXPECT_EQ(sets[0].ids[3], -1);
    EXPECT_EQ(sets[1].type, StealType::kKings);
    EXPECT_EQ(sets[1].ids[1], Card(19));
    CLogCapture log;
    EXPECT_EQ(SelectedStealSets(options, 1).size(), 1u);
}

TEST(ChiPartners, PointsCompleteFourteenAndKingsNeverTakePart)
{
    std::vector<HandCard> hand = HandOf({Card(5), Card(20, 1), Card(19), Card(20, 2)});
    struct Case
    {
        LongCardId table;
        // Index in the hand, not a card id. When several cards fit, the first is taken, so a
        // 2-point card gets index 1 although index 3 fits too.
        int partner;
        std::vector<bool> marks;
    };
    const Case cases[] = {
        {Card(0), 1, {false, true, false, true}},     // 2 points: the 12-point cards
        {Card(15), 0, {true, false, false, false}},   // 9 points: the 5
        {Card(1), -1, {false, false, false, false}},  // a king on the table
        {-1, -1, {false, false, false, false}},
        {84, -1, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindChiPartner(hand, c.table), c.partner) << c.table;
        EXPECT_EQ(ChiPartnerMarks(hand, c.table), c.marks) << c.table;
    }
}

TEST(BaoCards, KindsOfTheListAreMarked)
{
    const std::vector<int> baoKinds = {3, 20};
    EXPECT_TRUE(IsBaoKind(Card(3, 2), baoKinds));
    EXPECT_TRUE(IsBaoKind(Card(20), baoKinds));
    EXPECT_FALSE(IsBaoKind(Card(4), baoKinds));
    // With an empty list no card is bao.
    EXPECT_FALSE(IsBaoKind(Card(3), {}));
    EXPECT_EQ(BaoMarks(HandOf({Card(4), Card(3, 1), Card(20, 3)}), baoKinds), (std::vector<bool>{false, true, true}));
}

TEST(ExposedCards, KingsGatherInTheirKindsGroup)
{
    struct Case
    {
        const char* name;
        std::vector<ExposedCard> exposed;
        LongCardId card;
        bool startsNewMeld;
        // The meld is -1 when a new one starts, the row counts from 0, and meldSize includes the
        // placed card.
        int meld, row, meldSize;
    };
    // In the first case the exposed king of kind 19 does not attract one of kind 1. In the third,
    // the new king goes to meld 3, where the last of its kind lies, but its row is 3 because all
    // three exposed kings of that kind are counted across both melds.
    const Case cases[] = {
        {"first king of its kind", {{Card(5), 0}, {Card(19), 1}}, Card(1), true, -1, 0, 1},
        {"second king joins the first", {{Card(1), 2}}, Card(1, 1), false, 2, 1, 2},
        {"last group counts", {{Card(1), 1}, {Card(1, 1), 1}, {Card(1, 2), 3}}, Card(1, 3), false, 3, 3, 4},
        {"fourth card joins its triplet", {{Card(1), 0}, {Card(6), 1}, {Card(6, 1), 1}, {Card(6, 2), 1}}, Card(6, 3),
         false, 1, 3, 4},
    };
    for (const Case& c : cases) {
        ExposedPlacement placement = PlaceExposedCard(c.exposed, c.card);
        EXPECT_EQ(placement.startsNewMeld, c.startsNewMeld) << c.name;
        EXPECT_EQ(placement.meld, c.meld) << c.name;
        EXPECT_EQ(placement.row, c.row) << c.name;
        EXPECT_EQ(placement.meldSize, c.meldSize) << c.name;
        EXPECT_FALSE(placement.overflow) << c.name;
    }
}

TEST(ExposedCards, AFifthKingIsPlacedAsTheFourthWithALogLine)
{
    CLogCapture log;
    // Four copies of kind 19 are already out, so the row would be 4. It is held at 3, the last
    // place of a meld of four.
    std::vector<ExposedCard> exposed = {{Card(19, 0), 4}, {Card(19, 1), 4}, {Card(19, 2), 4}, {Card(19, 3), 4}};
    ExposedPlacement placement = PlaceExposedCard(exposed, Card(19, 3));
    EXPECT_TRUE(placement.overflow);
    EXPECT_EQ(placement.meld, 4);
    EXPECT_EQ(placement.row, 3);
    EXPECT_EQ(placement.meldSize, 4);
    EXPECT_TRUE(log.Contains("Error : Over 4 kings!"));
}

TEST(ExposedCards, AFourthCardWithoutItsTripletStartsAMeld)
{
    CLogCapture log;
    ExposedPlacement placement = PlaceExposedCard(std::vector<ExposedCard>{{Card(2), 0}}, Card(6));
    EXPECT_TRUE(placement.startsNewMeld);
    EXPECT_TRUE(log.Contains("no exposed triplet"));
}

// The three numbers become decimal digits, here 2, 3 and 1.
TEST(ExposedCards, HighlightCodeNamesChairMeldAndRow) { EXPECT_EQ(HighlightCode(2, 3, 1), 231); }

}  // namespace
