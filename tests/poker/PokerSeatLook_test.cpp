// The poker seat's hand modes and the dress of each card state when the seat is laid out.
#include "game/poker/PokerSeatLook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

// Checks how a poker card is dressed, on bare CCardControl objects without a scene or a seat.
// MakeHandCard gives the tests a common start, a face-up hand card on the bottom side, and each
// test then changes the state, marks or grid place it is about. ChoosePokerHandCardLook turns a
// hand mode and the card's marks into colour key, opacity and click handling. DressPokerCard also
// takes cards in other states and adds angle and z order, with flags that tell which of its
// results apply.
void MakeHandCard(CCardControl& card, int32_t id)
{
    card.m_CardId = id;
    card.m_State = kCardInHand;
    card.m_Side = kSideBottom;
    card.m_FaceUp = 1;
}

// One set of marks to put on a card and the look it must get; what is the text printed when a row
// fails.
struct LookCase
{
    const char* what;
    int32_t mode;
    int32_t id;
    int32_t raised, stealOption, stealKing, chi;
    uint32_t key;
    double alpha;
    HandCardLook::Click click;
};

// Mode 1 puts the option mark before the king mark: card 53 carries both and still looks plain.
// With the king mark alone a card gets 0xFFFF at half opacity, and its id decides the click: 10
// keeps its binding, 52 gets none. Modes 2, 3, 4 and -5 all follow the chi rules, so a new mode
// needs a branch of its own ahead of them.
const LookCase kLooks[] = {
    {"normal", 0, 10, 0, 0, 0, 0, 0xFF00FF, 1.0, HandCardLook::kKeepBinding},
    {"normal raised", 0, 10, 1, 0, 0, 0, 0xFF0000, 0.8, HandCardLook::kKeepBinding},
    {"steal option", 1, 10, 0, 1, 0, 0, 0xFF00FF, 1.0, HandCardLook::kKeepBinding},
    {"steal option king", 1, 53, 0, 1, 1, 0, 0xFF00FF, 1.0, HandCardLook::kKeepBinding},
    {"steal set card", 1, 10, 0, 0, 1, 0, 0xFFFF, 0.5, HandCardLook::kKeepBinding},
    {"steal set king", 1, 52, 0, 0, 1, 0, 0xFFFF, 0.5, HandCardLook::kNoClick},
    {"steal other", 1, 10, 0, 0, 0, 0, 0, 0.5, HandCardLook::kNoClick},
    {"chi partner", 2, 10, 0, 0, 0, 1, 0xFF00FF, 1.0, HandCardLook::kClickChi},
    {"chi partner raised", 2, 10, 1, 0, 0, 1, 0xFF0000, 0.8, HandCardLook::kClickChi},
    {"chi other", 2, 10, 0, 0, 0, 0, 0, 0.5, HandCardLook::kNoClick},
    {"mode 3 is chi", 3, 10, 0, 0, 0, 1, 0xFF00FF, 1.0, HandCardLook::kClickChi},
    {"mode 4 is chi", 4, 10, 0, 0, 0, 0, 0, 0.5, HandCardLook::kNoClick},
    {"negative mode is chi", -5, 10, 0, 0, 0, 1, 0xFF00FF, 1.0, HandCardLook::kClickChi},
};

}  // namespace

TEST(PokerSeatLook, HandModesDressTheHand)
{
    for (const LookCase& c : kLooks) {
        CCardControl card;
        MakeHandCard(card, c.id);
        card.m_Raised = c.raised;
        card.m_StealOptionCard = c.stealOption;
        card.m_StealKing = c.stealKing;
        card.m_ChiMark = c.chi;
        const HandCardLook look = ChoosePokerHandCardLook(c.mode, card);
        EXPECT_EQ(look.colourKey, c.key) << c.what;
        EXPECT_EQ(look.alpha, c.alpha) << c.what;
        EXPECT_EQ(look.click, c.click) << c.what;
    }
}

TEST(PokerSeatLook, TopSeatAnglesPerState)
{
    // The top seat keeps 180 for its cards: hand and drawn cards lie at 180, melds and revealed
    // cards turn upright, discards lie across.
    struct Case
    {
        int32_t state;
        double angle;
    };
    // Each state adds its own turn to the seat's 180: nothing for hand and drawn cards, 180 for
    // melds and leftovers, 90 for discards. The sum is not reduced, so upright is 360.0 here and a
    // comparison with 0.0 would fail.
    const Case cases[] = {{kCardInHand, 180.0}, {kCardDrawn, 180.0}, {kCardInMeld, 360.0},
                          {kCardLeftover, 360.0}, {kCardDiscarded, 270.0}};
    for (const Case& c : cases) {
        CCardControl card;
        MakeHandCard(card, 4);
        card.m_State = c.state;
        const PokerCardDress dress = DressPokerCard(card, kSideTop, 180.0, 10, 0, false);
        EXPECT_TRUE(dress.placed) << c.state;
        EXPECT_TRUE(dress.setAngle) << c.state;
        EXPECT_EQ(dress.angle, c.angle) << c.state;
    }
}

// For column 3 a discard gets 63 on the left and 57 on the right, three either side of 60, so the
// two sides stack in opposite order. Melds differ in the same way, 74 at the bottom against 46 at
// the top.
TEST(PokerSeatLook, ZOrderAndKeyPerStateAndSide)
{
    struct Case
    {
        int32_t state, side;
        // False where the dress carries no z order, as for a drawn card; the z in that row is then
        // only a filler and is not compared.
        bool setZ;
        int32_t z;
        uint32_t key;
        double alpha;
    };
    // Plate z 10, column 3, row 1.
    const Case cases[] = {
        {kCardInHand, kSideBottom, true, 121, 0xFF00FF, 1.0},  {kCardDrawn, kSideBottom, false, 0, 0xFF00FF, 1.0},
        {kCardInMeld, kSideBottom, true, 74, 0xFF00FF, 1.0},   {kCardInMeld, kSideTop, true, 46, 0xFF00FF, 1.0},
        {kCardDiscarded, kSideLeft, true, 63, 0, 0.7},         {kCardDiscarded, kSideRight, true, 57, 0, 0.7},
        {kCardLeftover, kSideBottom, true, 45, 0xFF00FF, 1.0}, {kCardLeftover, kSideLeft, false, 0, 0xFF00FF, 1.0},
    };
    for (const Case& c : cases) {
        CCardControl card;
        MakeHandCard(card, 4);
        card.m_State = c.state;
        card.m_Column = 3;
        card.m_Row = 1;
        const PokerCardDress dress = DressPokerCard(card, c.side, 0.0, 10, 0, false);
        EXPECT_EQ(dress.setZOrder, c.setZ) << c.state << ' ' << c.side;
        if (c.setZ) {
            EXPECT_EQ(dress.zOrder, c.z) << c.state << ' ' << c.side;
        }
        EXPECT_EQ(dress.colourKey, c.key) << c.state << ' ' << c.side;
        EXPECT_EQ(dress.alpha, c.alpha) << c.state << ' ' << c.side;
    }
}

// A rebuild skips drawn and leftover cards, though an ordinary pass places both. This is the rule
// that lets RelayoutAll leave a drawn card where it is. The values 7 and -1 must come back
// unplaced as well.
TEST(PokerSeatLook, RebuildPlacesOnlyHandMeldAndDiscards)
{
    for (int32_t state : std::initializer_list<int32_t>{kCardTaken, kCardFree, kCardInHand, kCardDrawn, kCardInMeld, kCardDiscarded, kCardOnTable,
                          kCardLeftover, 7, -1}) {
        CCardControl card;
        MakeHandCard(card, 4);
        card.m_State = state;
        card.m_Raised = 1;  // a rebuild shows every hand card plain
        const PokerCardDress dress = DressPokerCard(card, kSideBottom, 0.0, 0, 1, true);
        const bool expected = state == kCardInHand || state == kCardInMeld || state == kCardDiscarded;
        EXPECT_EQ(dress.placed, expected) << state;
        if (state == kCardInHand) {
            // In an ordinary pass the raised mark would give 0xFF0000 at 0.8, as the "normal
            // raised" row of kLooks shows.
            EXPECT_EQ(dress.colourKey, 0xFF00FFu);
            EXPECT_EQ(dress.alpha, 1.0);
        }
    }
}

// The last argument is false, so this covers the ordinary pass; the rebuild test above covers the
// table card with true.
TEST(PokerSeatLook, TableCardIsNeverPlacedByTheSeat)
{
    CCardControl card;
        MakeHandCard(card, 4);
    card.m_State = kCardOnTable;
    EXPECT_FALSE(DressPokerCard(card, kSideBottom, 0.0, 0, 0, false).placed);
}

// Column and row both go to the ends of the 32-bit range, in each state that can carry a z order.
// The test pins only that the card is still placed, not which z it gets.
TEST(PokerSeatLook, HostileColumnsDoNotOverflowTheZOrder)
{
    for (int32_t state : std::initializer_list<int32_t>{kCardInHand, kCardInMeld, kCardDiscarded, kCardLeftover}) {
        for (int32_t bad : {INT32_MAX, INT32_MIN}) {
            CCardControl card;
            MakeHandCard(card, 4);
            card.m_State = state;
            card.m_Column = bad;
            card.m_Row = bad;
            const PokerCardDress dress = DressPokerCard(card, kSideTop, 180.0, 10, 0, false);
            EXPECT_TRUE(dress.placed) << state;
        }
    }
}
