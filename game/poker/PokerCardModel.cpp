// Suits and ranks of the poker deck, in the forms the shared claim code calls.
#include "game/poker/PokerCardModel.h"

bool IsPokerKingCard(LongCardId id) { return IsPokerKing(id); }

int PokerCardRank(LongCardId id) { return CardRank(id); }
