// A card of the poker deck: the long-card card control with the 56-card pictures, one picture
// set for every side, and no bao choice.
#pragma once

#include "game/CardControl.h"

#include <cstdint>

// The picture for a card's state and id. A face-down card, a free card or an id that is no
// card of the deck shows the back.
CardFace ChoosePokerCardFace(int32_t cardId, int32_t state, bool faceUp);

class CPokerCardControl : public CCardControl
{
public:
    CPokerCardControl();

    int OnEvent(const SceneMessage& message) override;
    CardFace LookFace() const override;

    // The picture of a face-up card; the back for ids outside the deck.
    static PictureFrame GetFrameForCard(int32_t cardId);

protected:
    // A face keeps the angle its seat gave it, except the table card, which lies upright above
    // everything else.
    bool TurnsUpright(const CardFace& face) const override { return face.onTable; }
};
