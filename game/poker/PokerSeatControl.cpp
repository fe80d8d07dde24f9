// The poker seat: the long-card seat's walk over its cards with the poker positions and looks.
#include "game/poker/PokerSeatControl.h"

#include "engine/screen/Entity.h"
#include "game/poker/PokerHandSort.h"
#include "game/poker/PokerSeatLayout.h"
#include "game/poker/PokerSeatLook.h"

// Places and dresses the seat's cards by the poker rules on top of the shared seat control. Resort
// assigns hand cards to grid columns, while Relayout and RelayoutAll run Walk, which sets each
// placed card's look and then moves it. GetPlacePos gives the position for each card state,
// measured from the poker origin that Geometry puts in. The plate angle is shared state: the two
// setters store it for the seat's side and Walk passes it on to the dressing.
int CPokerSeatControl::OnEvent(const SceneMessage& message)
{
    if (message.id == kSeatEventRelayout) {
        Relayout(0);
        return 1;
    }
    return CSeatControl::OnEvent(message);
}

void CPokerSeatControl::SetSeatPlace(int32_t chair, int32_t side, EnginePoint plateCentre, int32_t plateHeight)
{
    // The shared version runs first, so the poker angle set after it is the one that stays.
    CSeatControl::SetSeatPlace(chair, side, plateCentre, plateHeight);
    m_PlateAngle = PokerPlateAngleForSide(side);
}

void CPokerSeatControl::SetNamePlate(int32_t chair, int32_t side, std::string_view name, int32_t width, int32_t height)
{
    CSeatControl::SetNamePlate(chair, side, name, width, height);
    m_PlateAngle = PokerPlateAngleForSide(side);
    // The plate's entity takes its angle from a separate function, and only if the entity exists.
    if (CEntity* plate = GetEntity())
        plate->SetAngle(PokerPlateEntityAngle(side));
}

void CPokerSeatControl::DiscardCard(CCardControl& card)
{
    // A card in another state is ignored, so the discard count does not advance for it.
    if (card.m_State != kCardOnTable)
        return;
    // The column is the count before the increment: with five discards lying there, the card gets
    // column 5. It must be set before the relayout, as discard positions depend on it.
    card.m_Column = m_DiscardCount++;
    card.MoveToDiscards(card.Holder());
    Relayout(0);
}

SeatGeometry CPokerSeatControl::Geometry() const
{
    SeatGeometry seat = CSeatControl::Geometry();
    // Only the origin is replaced; the rest of the shared geometry is kept.
    seat.origin = PokerSeatOriginFromPlate(m_Side, m_PlateCentre, m_PlateHeight);
    return seat;
}

EnginePoint CPokerSeatControl::GetPlacePos(int32_t state, SeatCell cell) const
{
    const SeatGeometry seat = Geometry();
    switch (state) {
    case kCardInHand: return PokerHandCardPos(seat, cell.column, cell.row);
    case kCardDrawn: return PokerDrawnCardPos(seat);
    case kCardInMeld: return PokerMeldCardPos(seat, cell.column, cell.row);
    case kCardDiscarded: return PokerDiscardCardPos(seat, cell.column);
    case kCardOnTable: return PokerTableCardPos(seat);
    case kCardLeftover: return PokerLeftoverCardPos(seat, cell.column);
    default: return seat.origin;
    }
}

void CPokerSeatControl::Resort() { PlaceHandGrid(ResortPokerHand(HandCards(), SortMode(), CanSeeHand())); }

void CPokerSeatControl::Relayout(int32_t mode) { Walk(mode, false); }

void CPokerSeatControl::RelayoutAll()
{
    CountHandCards();
    Walk(0, true);
}

// A rebuild leaves click bindings alone; mode 1 affects only the melds of seats other than the
// bottom one.
void CPokerSeatControl::Walk(int32_t mode, bool rebuild)
{
    const SeatGeometry seat = Geometry();
    const int32_t plateZ = GetZOrder();
    for (CCardControl* card : GetChildCards()) {
        const PokerCardDress dress = DressPokerCard(*card, m_Side, m_PlateAngle, plateZ, m_HandMode, rebuild);
        // A card that is not placed is skipped whole, keeping its position, look and click
        // binding.
        if (!dress.placed)
            continue;
        if (dress.setAngle)
            card->SetAngle(dress.angle);
        if (dress.setZOrder)
            card->SetZOrder(dress.zOrder);
        card->SetColourKey(dress.colourKey);
        card->SetAlpha(dress.alpha);
        if (card->m_State == kCardInHand && !rebuild) {
            if (dress.click == HandCardLook::kKeepBinding && m_Side == kSideBottom && card->m_FaceUp)
                card->BindEvent(kCardEventClick, 0, nullptr);  // back from a choosing mode
            else if (dress.click == HandCardLook::kNoClick) {
                // The slot is cleared directly in the control record, and nothing happens if the
                // card has none.
                if (ControlRecord* record = card->GetControlRecord())
                    record->SetEventSlot(kCardEventClick, 0, 0, nullptr);
            } else if (dress.click == HandCardLook::kClickChi)
                card->BindEvent(kCardEventClick, kCardEventChiPartner, MakeMessageData<int32_t>(card->GetControlId()));
        }
        EnginePoint pos = GetCardPos(*card);
        // Replaces the position just found; the bottom seat's melds keep theirs in mode 1 too.
        if (card->m_State == kCardInMeld && mode == 1 && m_Side != kSideBottom)
            pos = PokerMeldCardPosAlt(seat, card->m_Column, card->m_Row);
        card->MoveTo(pos.x, pos.y);
    }
}
