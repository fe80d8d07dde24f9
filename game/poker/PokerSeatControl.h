// A seat of the poker deck: the long-card seat with the poker placement, the three hand modes,
// the seat angles that keep the top plate upright and the poker discard rule.
#pragma once

#include "game/SeatControl.h"

#include <cstdint>
#include <string_view>

class CPokerSeatControl : public CSeatControl
{
public:
    // Event 14 from a card lays the seat out with the poker rules.
    int OnEvent(const SceneMessage& message) override;

    // As the long-card seat, with the poker seat origin and card angle of the side.
    void SetSeatPlace(int32_t chair, int32_t side, EnginePoint plateCentre, int32_t plateHeight) override;
    // As the long-card plate, with the poker angles: the cards keep the side's angle while the
    // top plate itself stays upright.
    void SetNamePlate(int32_t chair, int32_t side, std::string_view name, int32_t width, int32_t height) override;
    // Only the table card is discarded; it keeps the screen side it has.
    void DiscardCard(CCardControl& card) override;

    // By rank: the poker deck's three sorts.
    void Resort() override;
    void Relayout(int32_t mode) override;
    void RelayoutAll() override;
    EnginePoint GetPlacePos(int32_t state, SeatCell cell) const override;
    SeatGeometry Geometry() const override;

protected:
    // Every card taken counts, whatever its state: the layout recounts the hand before it
    // places cards by it.
    bool CountsTakenCard(const CCardControl&) const override { return true; }

private:
    void Walk(int32_t mode, bool rebuild);
};
