// The card control: picture choice by state and side, mouse events of my hand, and the commands
// a card hands to the card table.
#include "game/CardControl.h"

#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "engine/sound/SoundPlayer.h"
#include "game/CardModel.h"
#include "game/SeatLayout.h"
#include "game/ShownEntity.h"
#include "platform/Gbk.h"

#include <optional>

namespace {

// Keeps a card's sprite in step with its fields. A move first writes state, holder and face
// through SetPlace, then PutLook rebinds the mouse slots and puts the picture ChooseCardFace picks
// on the sprite, and ChangeSprite refreshes the sprite once at the end if something visible
// differs. Laying a card in the pile adds a record of the finished lay, against which the next lay
// compares so that it can skip the work. In the other direction, OnEvent turns mouse and table
// messages into flags, relayout requests to the parent and queued commands.
constexpr int32_t kCardLayer = 4;
// PutLook applies this to the on-table face and leaves the z order alone for other faces, so
// whoever moves the card off the table must set its z order again.
constexpr int32_t kTableCardZOrder = 10000;

const std::string& BackPicture() { return GBK_TEXT("牌背面"); }

}  // namespace

// Empty when the entity has no image record or no drawable block; ChangeSprite then refreshes
// without comparing, and LiesAsLaid fails its comparison. The values are listed in the order of
// SpriteLook's fields, so a field added there must be added here at the same position.
std::optional<CCardControl::SpriteLook> CCardControl::LookOf(const CEntity& sprite)
{
    const CImageRecord* image = CImageEntity::Record(sprite);
    const DrawableBlock* block = sprite.GetDrawable();
    if (!image || !block)
        return std::nullopt;
    return SpriteLook{sprite.IsVisible(), sprite.GetAlpha(), block->resource, block->width,    block->height,
                      block->extra,       image->pictureId,  image->sourceLeft, image->sourceTop, image->width,
                      image->height,      image->colourKey,  image->frame,      image->picture};
}

CardFace ChooseCardFace(int32_t cardId, int32_t state, int32_t side, bool faceUp)
{
    CardFace face;
    // These cases return with frame 0 and both flags false, so a card in the pool shows its back
    // even if it is marked face up.
    if (state == kCardFree || !faceUp || !IsLongCardId(cardId)) {
        face.pictureSet = BackPicture();
        return face;
    }
    face.faceShown = true;
    // Ids that leave the same remainder share a frame; the state and side below choose the picture
    // set, not the frame.
    face.frame = cardId % kLongCardCount;
    switch (state) {
    case kCardOnTable:
        face.onTable = true;
        face.pictureSet = (side == kSideTop || side == kSideBottom) ? GBK_TEXT("大牌面左") : GBK_TEXT("长牌大");
        break;
    case kCardDiscarded:
        // Discards vary for the top and bottom sides, while melds below vary for left and right. A
        // card on the bottom side, for example, shows 长牌右 as a discard but plain 长牌 in a meld.
        face.pictureSet = side == kSideBottom ? GBK_TEXT("长牌右") : side == kSideTop ? GBK_TEXT("长牌左")
                                                                                      : GBK_TEXT("长牌");
        break;
    case kCardInMeld:
        face.pictureSet = side == kSideLeft ? GBK_TEXT("长牌左") : side == kSideRight ? GBK_TEXT("长牌右")
                                                                                      : GBK_TEXT("长牌");
        break;
    // Reached by face-up cards in a hand, drawn, left over at round end, or taken and not yet
    // placed; the side plays no part.
    default: face.pictureSet = GBK_TEXT("长牌"); break;
    }
    return face;
}

void CCardControl::Create()
{
    PictureFrame back;
    GetPictureFrameByName(back, BackPicture(), 0);
    // Created at -100, -100, to be moved when the card is first placed. If creation fails, the
    // control goes on without a sprite: the methods below still update its fields and skip the
    // drawing.
    CEntity* sprite = CreateImageEntity(kCardLayer, -100, -100, back, GBK_TEXT("主牌体"), m_ColourKey);
    if (!sprite) {
        WriteLogText("card control: the sprite could not be created");
        return;
    }
    sprite->SetZOrder(4);
    BindEntity(sprite);
    m_SpriteId = sprite->GetId();
    m_EventId = NextEventId();
}

PictureFrame CCardControl::GetFrameForCard(int32_t cardId)
{
    PictureFrame frame;
    if (IsLongCardId(cardId))
        GetPictureFrameByName(frame, GBK_TEXT("长牌"), cardId % kLongCardCount);
    else
        GetPictureFrameByName(frame, BackPicture(), 0);
    return frame;
}

// The picture is not kept in the card's fields, so the next UpdateLook replaces it with the one
// for the card's state.
void CCardControl::SetFrame(const PictureFrame& frame)
{
    CEntity* sprite = GetEntity();
    if (!sprite)
        return;
    PutFrame(*sprite, frame);
    Changed(*sprite, true);
}

void CCardControl::PutFrame(CEntity& sprite, const PictureFrame& frame)
{
    CImageEntity::SetImage(sprite, frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width, frame.height,
                           m_ColourKey);
    sprite.SetSize(frame.width, frame.height);
}

void CCardControl::SetColourKey(uint32_t key)
{
    // Stored before the sprite is looked up, so that without a sprite the key still applies to
    // frames put on later.
    m_ColourKey = key;
    CEntity* sprite = GetEntity();
    if (!sprite)
        return;
    CImageEntity::SetColourKey(*sprite, key);
    sprite->MarkForRedraw();
}

// Runs the changes even without a sprite, passing null, because they also update the card's fields
// and event slots. A callback must therefore test its pointer.
template <typename Changes>
void CCardControl::ChangeSprite(Changes changes)
{
    CEntity* sprite = GetEntity();
    if (!sprite) {
        changes(nullptr);
        return;
    }
    // The shown state and the look must be read before the changes run, since the comparison
    // afterwards needs the old values.
    const bool shown = IsShownAsItIs(*sprite);
    const std::optional<SpriteLook> before = LookOf(*sprite);
    changes(sprite);
    // A card that lies and looks as it did is neither drawn again nor tested for the hover: a
    // reset or a hand's new layout leaves most cards where they were.
    if (shown && before && !sprite->IsTransformDirty() && LookOf(*sprite) == before)
        return;
    Changed(*sprite, true);
}

void CCardControl::Show() { CControl::Show(); }

void CCardControl::Hide() { CControl::Hide(); }

bool CCardControl::IsPlayableInHand() const
{
    // The side is not tested here. Hovering checks it separately in OnEvent, and PutLook binds the
    // click slot just for the bottom hand.
    return m_Selectable != 0 && m_FaceUp != 0 && m_CardId != -1 && m_State == kCardInHand;
}

void CCardControl::ClearLookEvents()
{
    ControlRecord* record = GetControlRecord();
    if (!record)
        return;
    // Nothing to empty when no slot holds a message and the sprite already takes part in hit
    // tests, as emptying a slot leaves it: most cards lie in the pile with none bound.
    if (!record->HasEventSlots()) {
        const CEntity* sprite = GetEntity();
        if (!sprite || sprite->IsActive())
            return;
    }
    // Slots 7 and 11 are emptied too, although PutLook does not bind them. Slots outside this list
    // keep their messages.
    for (uint32_t slot : {kCardEventEnter, kCardEventLeave, kCardEventSlot7, kCardEventClick, kCardEventSlot11})
        record->SetEventSlot(slot, 0, 0, nullptr);
}

CardFace CCardControl::LookFace() const { return ChooseCardFace(m_CardId, m_State, m_Side, m_FaceUp != 0); }

void CCardControl::UpdateLook()
{
    ChangeSprite([this](CEntity* sprite) { PutLook(sprite); });
}

void CCardControl::PutLook(CEntity* sprite, LookMemo* memo)
{
    // Emptying comes before binding, so a card that leaves the bottom hand loses its mouse events.
    // Both happen before the sprite test because the slots belong to the control.
    ClearLookEvents();
    if (m_State == kCardInHand && m_Side == kSideBottom) {
        BindEvent(kCardEventEnter, 0, nullptr);
        BindEvent(kCardEventLeave, 0, nullptr);
        BindEvent(kCardEventClick, 0, nullptr);
    }
    if (!sprite)
        return;
    const CardFace face = LookFace();
    PictureFrame frame;
    // Both the set name and the frame must match. In a pass over 84 cards with the same back, the
    // first card looks the picture up and the other 83 can reuse it.
    if (memo && memo->valid && memo->frame == face.frame && memo->pictureSet == face.pictureSet) {
        frame = memo->found;
    } else {
        GetPictureFrameByName(frame, face.pictureSet, face.frame);
        if (memo)
            *memo = {face.pictureSet, face.frame, frame, true};
    }
    PutFrame(*sprite, frame);
    if (face.onTable)
        sprite->SetZOrder(kTableCardZOrder);
    // By default a card showing its back keeps its angle, which is why PutFreeLook turns the
    // sprite upright itself.
    if (TurnsUpright(face))
        sprite->SetAngle(0.0);
}

// Changes fields only; the caller decides whether to show the new look. The holder is replaced as
// a whole, whereas a face value that is absent stays as it was: faceUp set to false turns the card
// down, an empty faceUp does not.
void CCardControl::SetPlace(int32_t state, const CardHolder& holder, const FaceChange& face)
{
    m_State = state;
    m_OwnerSeat = holder.seat;
    m_Side = holder.side;
    if (face.cardId)
        m_CardId = *face.cardId;
    if (face.faceUp)
        m_FaceUp = *face.faceUp ? 1 : 0;
}

void CCardControl::MoveToState(int32_t state, const CardHolder& holder, const FaceChange& face)
{
    SetPlace(state, holder, face);
    UpdateLook();
}

void CCardControl::TakeFromPool() { m_State = kCardTaken; }

void CCardControl::MoveToHandForPlay(const CardHolder& holder) { SetPlace(kCardInHand, holder, {}); }

void CCardControl::TurnFace(const FaceChange& face)
{
    SetPlace(m_State, Holder(), face);
    UpdateLook();
}

void CCardControl::PutFreeLook(CEntity* sprite, uint32_t colourKey, LookMemo* memo)
{
    // The fields, including the colour key, are set before PutLook, which chooses the face from
    // them and keys the picture with m_ColourKey.
    SetPlace(kCardFree, CardHolder{}, FaceChange{kNoCard, false});
    m_Raised = 0;
    m_Selectable = 0;
    m_Column = -1;
    m_Row = -1;
    m_StealOptionCard = 0;
    m_StealKing = 0;
    m_ChiMark = 0;
    m_BaoMark = 0;
    m_ColourKey = colourKey;
    if (sprite) {
        sprite->SetAngle(0.0);
        // Without a mark for redrawing: a changed key changes the look, which is refreshed.
        CImageEntity::SetColourKey(*sprite, colourKey);
    }
    PutLook(sprite, memo);
}

void CCardControl::TurnDownInPile(uint32_t colourKey)
{
    ChangeSprite([this, colourKey](CEntity* sprite) { PutFreeLook(sprite, colourKey); });
}

// Runs from cheap tests to costly ones, and a false result merely means a full lay. It has two
// side effects: it may fill the memo, and it records the change stamp when the full comparison
// passes.
bool CCardControl::LiesAsLaid(const CEntity& sprite, uint32_t colourKey, int32_t x, int32_t y, int32_t zOrder,
                             LookMemo& memo)
{
    if (!m_LastLay || m_LastLay->colourKey != colourKey || m_LastLay->x != x || m_LastLay->y != y ||
        m_LastLay->zOrder != zOrder)
        return false;
    // The fields a lay sets hold their pool values, so the card would choose the pool's face,
    // the face the memo of this pass holds once any card has looked it up.
    if (m_State != kCardFree || m_OwnerSeat != -1 || m_Side != -1 || m_CardId != kNoCard || m_FaceUp != 0 ||
        m_Raised != 0 || m_Selectable != 0 || m_Column != -1 || m_Row != -1 || m_StealOptionCard != 0 ||
        m_StealKing != 0 || m_ChiMark != 0 || m_BaoMark != 0 || m_ColourKey != colourKey)
        return false;
    // Looking the back up again on each pass reveals pictures that were reloaded since the last
    // lay; a frame that differs from the recorded one forces a new lay.
    if (!memo.valid) {
        const CardFace face = LookFace();
        GetPictureFrameByName(memo.found, face.pictureSet, face.frame);
        memo.pictureSet = face.pictureSet;
        memo.frame = face.frame;
        memo.valid = true;
    }
    const PictureFrame& back = m_LastLay->back;
    if (memo.found.pictureId != back.pictureId || memo.found.sourceLeft != back.sourceLeft ||
        memo.found.sourceTop != back.sourceTop || memo.found.width != back.width ||
        memo.found.height != back.height || memo.found.pixels != back.pixels)
        return false;
    // The event slots belong to the control, not to the sprite.
    const ControlRecord* record = GetControlRecord();
    if (!record || record->HasEventSlots())
        return false;
    // A sprite whose stamp is the one it had when it last passed below is as it was then, and so
    // is its item on the screen, which only the entity's own operations change.
    if (sprite.GetChangeStamp() == m_LastLay->passedStamp)
        return true;
    // A lay passes its changes on to the sprite's children; a sprite with none is left alone only
    // when nothing of it has moved, changed or gone unshown since.
    if (sprite.GetChildCount() != 0 || sprite.IsTransformDirty() || !sprite.IsActive())
        return false;
    const EntityTransform& now = sprite.Transform();
    const EntityTransform& laid = m_LastLay->transform;
    if (now.angle != laid.angle || now.sceneX != laid.sceneX || now.sceneY != laid.sceneY ||
        now.zOrder != laid.zOrder || now.width != laid.width || now.height != laid.height)
        return false;
    if (LookOf(sprite) != m_LastLay->look || !IsShownAsItIs(sprite))
        return false;
    // Lets the next pass stop at the stamp test. For example, a lay stores 0, the following pass
    // compares everything and stores stamp 57, and a later pass that still finds 57 returns at
    // once.
    m_LastLay->passedStamp = sprite.GetChangeStamp();
    return true;
}

void CCardControl::LayInPile(uint32_t colourKey, int32_t x, int32_t y, int32_t zOrder, LookMemo* memo)
{
    if (memo) {
        const CEntity* sprite = GetEntity();
        if (sprite && LiesAsLaid(*sprite, colourKey, x, y, zOrder, *memo))
            return;
    }
    // Dropped before the changes, so a lay that cannot be recorded leaves no outdated record
    // behind and the next one is done in full.
    m_LastLay.reset();
    ChangeSprite([&](CEntity* sprite) {
        PutFreeLook(sprite, colourKey, memo);
        if (!sprite)
            return;
        sprite->SetZOrder(zOrder);
        sprite->SetAlpha(1.0);
        sprite->Show();
        sprite->MoveTo(x, y);
    });
    // Read after ChangeSprite has finished its refresh, so the record holds the final look and
    // transform. Without a valid memo there is no back picture to compare with later, and nothing
    // is recorded.
    const CEntity* sprite = GetEntity();
    const std::optional<SpriteLook> look = sprite ? LookOf(*sprite) : std::nullopt;
    if (memo && memo->valid && look)
        m_LastLay = PileLay{colourKey, x, y, zOrder, memo->found, *look, sprite->Transform(), 0};
}

void CCardControl::QueueCommand(int32_t commandId, MessageDataPtr data)
{
    // A command id of 0 means the program does not have that command, as with baoCard, and the
    // message is dropped.
    if (commandId == 0 || !m_Scene)
        return;
    m_Scene->QueueMessage(commandId, std::move(data));
}

int CCardControl::OnEvent(const SceneMessage& message)
{
    switch (message.id) {
    case kCardEventEnter:
    case kCardEventLeave:
        if (!IsPlayableInHand() || m_Side != kSideBottom)
            return 1;
        // Just a flag: the card does not move itself, and the relayout sent to the parent lets the
        // seat place it raised or lowered.
        m_Raised = message.id == kCardEventEnter ? 1 : 0;
        if (m_Raised && m_Scene)
            m_Scene->GetSoundPlayer().PlayEffect(GBK_TEXT("接触到牌.wav"));
        SendToParent(kSeatEventRelayout, nullptr);
        return 1;
    case kCardEventClick:
        // The command carries the control's id, not the card id.
        if (IsPlayableInHand())
            QueueCommand(m_CommandIds.cardClicked, MakeMessageData<int32_t>(GetControlId()));
        return 1;
    case kCardEventFaceUp:
    case kCardEventFaceDown:
    case kCardEventRefresh:
        if (message.id == kCardEventRefresh)
            UpdateLook();
        else
            TurnFace({std::nullopt, message.id == kCardEventFaceUp});
        SendToParent(kSeatEventRelayout, nullptr);
        return 1;
    case kCardEventChiPartner:
    case kCardEventBaoCard:
        // Being in a hand is enough here; unlike a click, these choices do not need the card to be
        // selectable or face up. The message's data is passed on unchanged.
        if (IsInHand())
            QueueCommand(message.id == kCardEventChiPartner ? m_CommandIds.chiPartner : m_CommandIds.baoCard,
                         message.data);
        return 0;
    default: return 1;
    }
}
