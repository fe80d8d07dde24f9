// The looks of the poker seat's cards by hand mode and state.
#include "game/poker/PokerSeatLook.h"

#include "game/poker/PokerCardModel.h"

#include <algorithm>

namespace {

// Decides how a seat's card is drawn from its state, its marks and the hand mode. DressPokerCard
// switches on the state and fills in a dress whose defaults mean that the card stays put; for a
// hand card outside a rebuild it takes colour, alpha and click from ChoosePokerHandCardLook. The
// card is only read, so the caller has to apply the returned dress.
constexpr double kQuarterTurn = 90.0;
constexpr double kHalfTurn = 180.0;
// A column or row from a server record stays within a table's reach, so the z arithmetic cannot
// overflow.
constexpr int32_t kReach = 100000;
int32_t Bounded(int32_t value) { return std::clamp(value, -kReach, kReach); }

HandCardLook NormalLook(const CCardControl& card)
{
    if (card.m_Raised)
        return {0xFF0000, 0.8, HandCardLook::kKeepBinding};
    return {kEngineColourKey, 1.0, HandCardLook::kKeepBinding};
}

}  // namespace

HandCardLook ChoosePokerHandCardLook(int32_t handMode, const CCardControl& card)
{
    // The shared answer for cards that cannot be chosen in the steal and chi modes: half
    // transparent and without a click.
    const HandCardLook dimmed{0, 0.5, HandCardLook::kNoClick};
    switch (handMode) {
    case kHandModeNormal: return NormalLook(card);
    case kHandModeSteal:
        // Tested before the king mark, so a card carrying both marks gets the full look and keeps
        // its click.
        if (card.m_StealOptionCard)
            return {kEngineColourKey, 1.0, HandCardLook::kKeepBinding};
        // A king of the offered king set is shown but cannot be picked on its own.
        if (card.m_StealKing)
            return {0xFFFF, 0.5, IsPokerKing(card.m_CardId) ? HandCardLook::kNoClick : HandCardLook::kKeepBinding};
        return dimmed;
    default:
        if (card.m_ChiMark) {
            // Starting from the normal look keeps a raised card visibly raised while only its
            // click changes.
            HandCardLook look = NormalLook(card);
            look.click = HandCardLook::kClickChi;
            return look;
        }
        return dimmed;
    }
}

PokerCardDress DressPokerCard(const CCardControl& card, int32_t seatSide, double plateAngle, int32_t plateZ,
                              int32_t handMode, bool rebuild)
{
    PokerCardDress dress;
    const int32_t column = Bounded(card.m_Column);
    const int32_t row = Bounded(card.m_Row);
    plateZ = Bounded(plateZ);
    switch (card.m_State) {
    case kCardInHand:
        dress.placed = true;
        dress.setAngle = true;
        dress.angle = plateAngle;
        dress.setZOrder = true;
        // A column adds 4 and a row takes 1 away, so rows 0 to 3 stay above the column before.
        // With plateZ 10, column 3 row 3 gets 119 and column 2 row 0 gets 118.
        dress.zOrder = plateZ + 4 * column - row + 100;
        // On a rebuild the hand mode is ignored, and colour, alpha and click keep the defaults of
        // the dress.
        if (!rebuild) {
            const HandCardLook look = ChoosePokerHandCardLook(handMode, card);
            dress.colourKey = look.colourKey;
            dress.alpha = look.alpha;
            dress.click = look.click;
        }
        return dress;
    case kCardDrawn:
        // Returning before placed is set leaves the drawn card where it is during a rebuild.
        if (rebuild)
            return dress;
        dress.placed = true;
        dress.setAngle = true;
        dress.angle = plateAngle;
        return dress;
    case kCardInMeld:
        dress.placed = true;
        dress.setAngle = true;
        dress.setZOrder = true;
        // The top seat's melds face me, so they turn back upright.
        if (seatSide == kSideTop) {
            dress.angle = plateAngle + kHalfTurn;
            // The order is mirrored with the half turn: later columns go beneath earlier ones and
            // higher rows on top. Column 1 row 4 gets plateZ + 49, still under column 0 row 0 at
            // plateZ + 50.
            dress.zOrder = plateZ + row - 5 * column + 50;
        } else {
            dress.angle = plateAngle;
            dress.zOrder = plateZ + 5 * column - row + 50;
        }
        return dress;
    case kCardDiscarded:
        dress.placed = true;
        dress.setAngle = true;
        dress.angle = plateAngle + kQuarterTurn;
        dress.setZOrder = true;
        // The right seat's discards run up the screen, so later ones go beneath earlier ones; at
        // the other sides later ones go on top.
        dress.zOrder = seatSide == kSideRight ? plateZ - column + 50 : plateZ + column + 50;
        dress.colourKey = 0;
        dress.alpha = 0.7;
        return dress;
    case kCardLeftover:
        if (rebuild)
            return dress;
        dress.placed = true;
        // Top and bottom leftovers run from right to left, so z falls by 5 a column and column 0
        // ends on top. The side seats set no z order, so zOrder must not be read for them.
        if (seatSide == kSideTop || seatSide == kSideBottom) {
            dress.setAngle = true;
            dress.angle = plateAngle + kHalfTurn;
            dress.setZOrder = true;
            dress.zOrder = plateZ - 5 * column + 50;
        } else {
            dress.setAngle = true;
            dress.angle = plateAngle;
        }
        return dress;
    default: return dress;
    }
}
