// The poker deck's claim options: steal options in either kind of grid, chi partners by rank
// with none for a king, and the places of exposed kings and of a fourth card of an exposed three.
#include "game/poker/PokerClaimOptions.h"
#include "game/poker/PokerHandSort.h"

#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Builds small hands from card ids and checks the steal options, chi partners and exposed-card
// places found for them. The helpers turn rank and suit into an id, so Suited(8, 1) is 13 + 7 =
// 20. A sort function then lays the hand out as a grid, and the option search reads grid and hand
// together, given the mode that made the grid. Options go into a fixed array whose count the
// caller owns, and the summaries reduce them to values that compare easily.
constexpr PokerCardId Suited(int rank, int suit = 0) { return suit * kPokerSuitCards + rank - 1; }
constexpr PokerCardId King(int which = 0) { return kFirstPokerKing + which; }

// Holds the values of an option that the tests compare. The rank comes from the first card and the
// ids are left out, so no test fixes which suit comes first.
struct OptionSummary
{
    int32_t type;
    int32_t count;
    int32_t selected;
    int rank;
    // The defaulted operator compares member by member, which lets EXPECT_EQ compare whole vectors
    // of summaries.
    bool operator==(const OptionSummary&) const = default;
};

// The count must not exceed the span, and each counted option needs a first card, since neither is
// checked here.
std::vector<OptionSummary> Summaries(std::span<const StealOption> options, int count)
{
    std::vector<OptionSummary> out;
    for (int i = 0; i < count; ++i) {
        const StealOption& o = options[size_t(i)];
        out.push_back({o.type, o.count, o.selected, CardRank(o.cards[0].id)});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionSummary.
void PrintTo(const OptionSummary& o, std::ostream* os)
{
    *os << "{type " << o.type << ", count " << o.count << ", selected " << o.selected << ", rank " << o.rank << "}";
}

// Holds three 8s, all four 12s, one king and a lone 5. The order is mixed, so equal ranks are not
// already neighbours in the hand.
const std::vector<PokerCardId> kThreeEightsFourTwelvesAndAKing = {
    Suited(12, 3), Suited(8), King(2), Suited(12), Suited(8, 1), Suited(12, 1), Suited(5), Suited(8, 3), Suited(12, 2),
};

TEST(PokerStealOptions, EverySortModeOffersTheThreeTheFourAndTheKing)
{
    // Options come in rising rank with the kings last. Only the kings start out selected.
    const std::vector<OptionSummary> expected = {
        {StealType::kTriplet, 3, 0, 8}, {StealType::kFour, 4, 0, 12}, {StealType::kKings, 1, 1, 14}};
    std::vector<HandCard> hand = MakeHand(kThreeEightsFourTwelvesAndAKing);
    for (int mode : {kSortByPairs, kSortByKind, kSortByRankGroups}) {
        SCOPED_TRACE(mode);
        std::array<StealOption, kPokerStealOptionSlots> options{};
        int count = 0;
        // The grid is rebuilt for each mode because its shape differs: pairs mode spreads a three
        // over three columns, the other modes stack it in one.
        HandGrid grid = ResortPokerHand(hand, mode, true);
        EXPECT_EQ(FindPokerStealOptions(grid, hand, mode, options, count), 3);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(Summaries(options, count), expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(IsKingsOption(options[size_t(i)]), i == 2);
    }
}

TEST(PokerStealOptions, SortByPairsKeepsEachRunToItsRankAndAllKingsTogether)
{
    // The 4s and 5s become six neighbouring single-card columns, so only the change of rank splits
    // them into two threes. The kings start at opposite ends of the hand and still form one option
    // of two.
    std::vector<HandCard> hand =
        MakeHand({King(0), Suited(4), Suited(4, 1), Suited(4, 2), Suited(5), Suited(5, 1), Suited(5, 2), King(3)});
    std::array<StealOption, kPokerStealOptionSlots> options{};
    int count = 0;
    FindPokerStealOptions(SortPokerByPairs(hand), hand, kSortByPairs, options, count);
    EXPECT_EQ(Summaries(options, count),
              (std::vector<OptionSummary>{{StealType::kTriplet, 3, 0, 4},
                                          {StealType::kTriplet, 3, 0, 5},
                                          {StealType::kKings, 2, 1, 14}}));
}

TEST(PokerStealOptions, KingsAloneFillTheFirstOptionWithNoEmptyOneBefore)
{
    // The single 3 makes no option, so the two kings must land in slot 0.
    std::vector<HandCard> hand = MakeHand({Suited(3), King(1), King(0)});
    std::array<StealOption, kPokerStealOptionSlots> options{};
    int count = 0;
    FindPokerStealOptions(SortPokerByPairs(hand), hand, kSortByPairs, options, count);
    EXPECT_EQ(Summaries(options, count), (std::vector<OptionSummary>{{StealType::kKings, 2, 1, 14}}));
    // Nothing to steal leaves the count as it was.
    hand = MakeHand({Suited(3), Suited(3, 1), Suited(9)});
    // Starting from 1 shows that a search without a find does not write zero, so a caller reusing
    // the variable has to reset it.
    count = 1;
    FindPokerStealOptions(SortPokerByPairs(hand), hand, kSortByPairs, options, count);
    EXPECT_EQ(count, 1);
}

TEST(PokerStealOptions, OptionsBeyondTheFourSlotsAreNotOffered)
{
    CLogCapture log;
    std::vector<PokerCardId> ids;
    // Five threes and a king make six candidates for four slots. Ranks 2, 4, 6 and 9 fill them,
    // while the 11s and the king are dropped and logged.
    for (int rank : {2, 4, 6, 9, 11})
        for (int suit = 0; suit < 3; ++suit)
            ids.push_back(Suited(rank, suit));
    ids.push_back(King());
    std::vector<HandCard> hand = MakeHand(ids);
    for (int mode : {kSortByPairs, kSortByKind}) {
        SCOPED_TRACE(mode);
        std::array<StealOption, kPokerStealOptionSlots> options{};
        int count = 0;
        FindPokerStealOptions(ResortPokerHand(hand, mode, true), hand, mode, options, count);
        EXPECT_EQ(count, 4);
        // The last slot still holds the 9s, so later candidates do not overwrite an option already
        // stored.
        EXPECT_EQ(options[3].count, 3);
        EXPECT_EQ(CardRank(options[3].cards[0].id), 9);
    }
    EXPECT_TRUE(log.Contains("not offered"));
}

TEST(PokerClaimOptions, CountRankInHandCountsEverySuitOfTheRank)
{
    std::vector<HandCard> hand = MakeHand({Suited(8), Suited(8, 3), King(), Suited(9), Suited(8, 2)});
    // The card asked about is not in the hand itself. The 8s of suits 0, 2 and 3 are what make
    // three.
    EXPECT_EQ(CountRankInHand(hand, Suited(8, 1)), 3);
    // King(0) is counted for King(3), because all kings share rank 14.
    EXPECT_EQ(CountRankInHand(hand, King(3)), 1);
    EXPECT_EQ(CountRankInHand(hand, Suited(1)), 0);
    // Ids run from 0 to 55, so -1 and 56 lie just outside and count as no card.
    EXPECT_EQ(CountRankInHand(hand, -1), 0);
    EXPECT_EQ(CountRankInHand(hand, 56), 0);
}

TEST(PokerClaimOptions, ChiPartnersCompleteFourteenByRankAndAKingHasNone)
{
    std::vector<HandCard> hand = MakeHand({Suited(5), Suited(11, 2), King(), Suited(11), Suited(7)});
    // A 3 needs 14 - 3 = 11. The result is an index into the hand, here the first of the two 11s,
    // while the marks below flag both.
    EXPECT_EQ(FindPokerChiPartner(hand, Suited(3, 1)), 1);
    EXPECT_EQ(PokerChiPartnerMarks(hand, Suited(3, 1)), (std::vector<bool>{false, true, false, true, false}));
    // A 7 is its own partner rank, since 14 - 7 = 7.
    EXPECT_EQ(FindPokerChiPartner(hand, Suited(7, 3)), 4);
    // A king would need rank 14 - 14 = 0, which no card has. The marks still hold one entry per
    // hand card.
    EXPECT_EQ(FindPokerChiPartner(hand, King(1)), -1);
    EXPECT_EQ(PokerChiPartnerMarks(hand, King(1)), std::vector<bool>(5, false));
    EXPECT_EQ(FindPokerChiPartner(hand, Suited(12)), -1);
}

TEST(PokerExposedCards, KingsOfAnyIdsFormOneGroup)
{
    std::vector<ExposedCard> exposed = {{Suited(6), 0}, {Suited(6, 1), 0}, {Suited(6, 2), 0}};
    ExposedPlacement first = PlacePokerExposedCard(exposed, King(3));
    EXPECT_TRUE(first.startsNewMeld);

    // The placement only reports a place and does not add the card, so the test enters the king
    // itself before asking for the next one.
    exposed.push_back({King(3), 1});
    ExposedPlacement second = PlacePokerExposedCard(exposed, King(0));
    EXPECT_FALSE(second.startsNewMeld);
    EXPECT_EQ(second.meld, 1);
    EXPECT_EQ(second.row, 1);
    EXPECT_EQ(second.meldSize, 2);
    // The three arguments become decimal digits: 2 * 100 + 1 * 10 + 1 = 211.
    EXPECT_EQ(HighlightCode(2, second.meld, second.row), 211);

    // A fourth card of an exposed three joins it at row 3.
    ExposedPlacement fourth = PlacePokerExposedCard(exposed, Suited(6, 3));
    EXPECT_EQ(fourth.meld, 0);
    EXPECT_EQ(fourth.row, 3);
    EXPECT_EQ(fourth.meldSize, 4);
}

TEST(PokerExposedCards, AFifthKingIsReportedAndPlacedAsTheFourth)
{
    CLogCapture log;
    // The four kings fill rows 0 to 3 of meld 2, so a fifth has no row of its own. It is given row
    // 3 and the size stays 4, which keeps the place inside the meld. The number 2 comes from the
    // cards, as no melds 0 and 1 are listed.
    std::vector<ExposedCard> exposed = {{King(0), 2}, {King(1), 2}, {King(2), 2}, {King(3), 2}};
    ExposedPlacement placement = PlacePokerExposedCard(exposed, King(1));
    EXPECT_TRUE(placement.overflow);
    EXPECT_EQ(placement.meld, 2);
    EXPECT_EQ(placement.row, 3);
    EXPECT_EQ(placement.meldSize, 4);
    EXPECT_TRUE(log.Contains("Error : Over 4 kings!"));
}

}  // namespace
