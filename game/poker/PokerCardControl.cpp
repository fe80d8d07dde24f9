// The poker card: picture choice by state and id and the events the deck does not know.
#include "game/poker/PokerCardControl.h"

#include "engine/scene/Scene.h"
#include "game/SeatLayout.h"
#include "game/poker/PokerCardModel.h"
#include "platform/Gbk.h"

namespace {

const std::string& BackPicture() { return GBK_TEXT("牌背面"); }

}  // namespace

CardFace ChoosePokerCardFace(int32_t cardId, int32_t state, bool faceUp)
{
    CardFace face;
    if (state == kCardFree || !faceUp || !IsPokerCardId(cardId)) {
        face.pictureSet = BackPicture();
        return face;
    }
    face.faceShown = true;
    face.frame = cardId % kPokerCardCount;
    face.onTable = state == kCardOnTable;
    face.pictureSet = face.onTable ? GBK_TEXT("大牌面") : GBK_TEXT("Tessit");
    return face;
}

CPokerCardControl::CPokerCardControl()
{
    CardCommandIds ids;
    ids.baoCard = 0;  // the poker deck has no bao choice
    SetCommandIds(ids);
}

PictureFrame CPokerCardControl::GetFrameForCard(int32_t cardId)
{
    PictureFrame frame;
    if (IsPokerCardId(cardId))
        GetPictureFrameByName(frame, GBK_TEXT("Tessit"), cardId % kPokerCardCount);
    else
        GetPictureFrameByName(frame, BackPicture(), 0);
    return frame;
}

CardFace CPokerCardControl::LookFace() const { return ChoosePokerCardFace(m_CardId, m_State, m_FaceUp != 0); }

int CPokerCardControl::OnEvent(const SceneMessage& message)
{
    // Without a bao choice the deck ignores the bao card event like any unknown one.
    if (message.id == kCardEventBaoCard)
        return 1;
    // An id outside the deck shows the back, so it is treated as the unknown card it looks like.
    const bool mouse = message.id == kCardEventEnter || message.id == kCardEventLeave || message.id == kCardEventClick;
    if (mouse && !IsPokerCardId(m_CardId))
        return 1;
    return CCardControl::OnEvent(message);
}
