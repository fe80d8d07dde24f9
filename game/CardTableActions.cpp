// The player's side of the card table: plays, claims, the steal choice, automatic play, the
// look-card request, sorting and screenshots.
#include "game/CardTable.h"

#include "game/CardControl.h"
#include "game/SeatControl.h"

void CCardTable::PlayCard(CCardControl*, bool) {}
void CCardTable::Pass() {}
void CCardTable::OnChiButton() {}
void CCardTable::ChiWithPartner(CCardControl*) {}
void CCardTable::OnPengButton() {}
void CCardTable::Peng() {}
void CCardTable::Gang() {}
void CCardTable::GangOntoExposed() {}
void CCardTable::DeclareHu() {}
void CCardTable::SendAutoHuA() {}
void CCardTable::SendAutoHuB() {}
void CCardTable::SendClaimTimeout() {}
void CCardTable::ShowStealOptions() {}
void CCardTable::ConfirmSteal() {}
void CCardTable::SendEmptySteal() {}
void CCardTable::OnStealOptionOn(StealOption*) {}
void CCardTable::OnStealOptionOff(StealOption*) {}
void CCardTable::OnBaoButton() {}
void CCardTable::ShowPiaoButtons(bool) {}
void CCardTable::DoDefaultAction() {}
void CCardTable::ToggleAutoPlay() {}
void CCardTable::AutoPlayTick() {}
void CCardTable::AutoPlayStep() {}
void CCardTable::AskToLookCards() {}
void CCardTable::ToggleSortMode(int) {}
void CCardTable::SaveScreenshot() {}
bool CCardTable::IsAnyCardAnimating() { return false; }
