// The card table's round log, the end-of-round effects, the result box and the hidden effect.
#include "game/CardTable.h"

#include "game/CardControl.h"
#include "game/SeatControl.h"

void CCardTable::LogRoundStart(int) {}
void CCardTable::OnRoundEnd(std::span<const uint8_t>) {}
void CCardTable::ShowDrawGameEffect() {}
void CCardTable::ShowHuEffect() {}
void CCardTable::ShowAllHands() {}
void CCardTable::ShowRoundResult() {}
void CCardTable::PlayHiddenEffect() {}
