// The card table's notification handlers and the animations they start: the banker flip, the
// action effects and the highlight marker.
#include "game/CardTable.h"

#include "game/CardControl.h"
#include "game/SeatControl.h"

void CCardTable::OnPlayerReady(int32_t) {}
void CCardTable::OnRoundStart() {}
void CCardTable::OnCardPlayed(std::span<const uint8_t>) {}
void CCardTable::OnHandRefresh(std::span<const uint8_t>) {}
void CCardTable::OnCardDrawn(std::span<const uint8_t>) {}
void CCardTable::OnPassed() {}
void CCardTable::OnPengDone(std::span<const uint8_t>) {}
void CCardTable::OnChiDone(std::span<const uint8_t>) {}
void CCardTable::OnGangDone(std::span<const uint8_t>) {}
void CCardTable::OnRelayMessage(std::span<const uint8_t>) {}
void CCardTable::OnStealResult(std::span<const uint8_t>) {}
void CCardTable::OnPiaoChosen(std::span<const uint8_t>) {}
void CCardTable::OnBaoResult(std::span<const uint8_t>) {}
void CCardTable::OnContinue(std::span<const uint8_t>) {}
void CCardTable::OnDrawnCardPassed(std::span<const uint8_t>) {}
void CCardTable::OnKingExposed() {}
bool CCardTable::EnterNextPhase(std::initializer_list<NextPhaseCase>, uint32_t, int32_t, std::span<const uint8_t>, int32_t)
{
    return false;
}
void CCardTable::ShowActionEffect(int, int32_t) {}
void CCardTable::ShowHighlightMark() {}
void CCardTable::StartBankerFlip(CCardControl*, const PictureFrame&, int32_t) {}
EnginePoint CCardTable::GetBankerMarkTarget(int, CCardControl*) { return {}; }
