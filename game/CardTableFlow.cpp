// The card table's round flow: phases, the turn clock, the command dispatch, the deal and the
// rebuild of a running round.
#include "game/CardTable.h"

#include "game/CardControl.h"
#include "game/SeatControl.h"

void CCardTable::StartGame() {}
void CCardTable::OnTimer(int64_t) {}
int CCardTable::OnCommand(SceneMessage) { return 1; }
int CCardTable::OnButtonCommand(const SceneMessage&) { return 1; }
int CCardTable::OnDealCommand(const SceneMessage&) { return 1; }
int CCardTable::OnFlowCommand(const SceneMessage&) { return 1; }
void CCardTable::OnStartButton() {}
void CCardTable::ResetTable() {}
void CCardTable::ResetIfIdle() {}
void CCardTable::RestoreTable(int) {}
void CCardTable::EnterFirstPhase() {}
void CCardTable::DealHand() {}
void CCardTable::CheckOnline() {}
void CCardTable::BringWindowToFront() {}
void CCardTable::OnBankerChosen(CCardControl*) {}
void CCardTable::OnAfterDraw(std::span<const uint8_t>) {}
void CCardTable::OnBankerCardStep(int32_t) {}
