// One physical card on the table: an engine control bound to an image entity, with the card's id,
// the seat and screen side that hold it, its state and the marks the hand modes set. The card
// chooses its own picture and answers the mouse; the seat that holds it places it.
#pragma once

#include "engine/controls/Control.h"
#include "engine/core/EntityTransform.h"
#include "engine/scene/EngineModule.h"

#include <cstdint>
#include <optional>
#include <string>

struct PictureInfo;

enum CardState : int32_t
{
    kCardTaken = 0,     // taken from the pool, not yet placed
    kCardFree = 1,      // in the pool, not shown
    kCardInHand = 2,
    kCardDrawn = 3,     // the drawn card, held apart from the hand
    kCardInMeld = 4,    // exposed in a meld or a king group
    kCardDiscarded = 5,
    kCardOnTable = 6,   // the current card on the table
    kCardLeftover = 9,  // shown at round end
};

// Events a card hears and sends.
enum CardEvent : int32_t
{
    kCardEventEnter = 2,
    kCardEventLeave = 3,
    kCardEventSlot7 = 7,
    kCardEventClick = 8,
    kCardEventSlot11 = 11,
    kSeatEventRelayout = 14,
    kCardEventFaceUp = 31,
    kCardEventFaceDown = 32,
    kCardEventRefresh = 33,
    kCardEventChiPartner = 34,
    kCardEventBaoCard = 35,
};

// The card table's commands a card queues; each program numbers them its own way.
struct CardCommandIds
{
    int32_t cardClicked = 210040;
    int32_t chiPartner = 210044;
    int32_t baoCard = 210045;  // 0: the program has no bao choice
};

// The picture a card shows: a picture set of the resource manager and the frame in it.
struct CardFace
{
    std::string pictureSet;  // GBK
    int32_t frame = 0;
    bool faceShown = false;   // false: the back
    bool onTable = false;     // the big face, drawn above everything else
};

// Who holds a card: the seat whose group holds it and the screen side it is seen from.
struct CardHolder
{
    int32_t seat = -1;
    int32_t side = -1;
    bool operator==(const CardHolder&) const = default;
};

// What a move does to a card's face: the id it shows from now on and whether it lies face up;
// what is not given stays as it was.
struct FaceChange
{
    std::optional<int32_t> cardId;
    std::optional<bool> faceUp;

    static FaceChange Keep() { return {}; }
    static FaceChange Up(int32_t cardId) { return {cardId, true}; }
    static FaceChange Up() { return {std::nullopt, true}; }
    static FaceChange Down() { return {std::nullopt, false}; }
    static FaceChange Id(int32_t cardId) { return {cardId, std::nullopt}; }
    // Face up with the id when it is seen, else as it was.
    static FaceChange UpIf(bool seen, int32_t cardId) { return seen ? Up(cardId) : Keep(); }
};

// The picture for a card's state, side and id. A face-down card, an unknown id or an id that is
// no card shows the back.
CardFace ChooseCardFace(int32_t cardId, int32_t state, int32_t side, bool faceUp);

class CCardControl : public CControl
{
public:
    void Create() override;
    int OnEvent(const SceneMessage& message) override;
    void Show() override;
    void Hide() override;
    // Rebinds the mouse events and shows the picture of the current state.
    void UpdateLook();

    // The card's moves between the places of the table. Each sets the state, the holder and the
    // face together and then shows the new look once; the column, the row and the place on the
    // screen are the seat's.
    void MoveToHand(const CardHolder& to, FaceChange face = {}) { MoveToState(kCardInHand, to, face); }
    // Held apart from the hand.
    void MoveToDrawn(const CardHolder& to, FaceChange face = {}) { MoveToState(kCardDrawn, to, face); }
    // Exposed in a meld or a king group.
    void MoveToMeld(const CardHolder& to, FaceChange face = {}) { MoveToState(kCardInMeld, to, face); }
    void MoveToDiscards(const CardHolder& to, FaceChange face = {}) { MoveToState(kCardDiscarded, to, face); }
    // The current card on the table.
    void MoveToTable(const CardHolder& to, FaceChange face = {}) { MoveToState(kCardOnTable, to, face); }
    // Shown at round end.
    void MoveToRoundEnd(const CardHolder& to, FaceChange face = {}) { MoveToState(kCardLeftover, to, face); }
    // The move to the place of a state the caller holds as data.
    void MoveToState(int32_t state, const CardHolder& holder, const FaceChange& face = {});
    // Out of the pool and not yet placed: the card keeps the pile's look until its next move.
    void TakeFromPool();
    // Into the hand, where a card is played from, without a new look: a card about to play
    // itself keeps the look and the mouse slots of where it lay, so that no click or hover
    // takes it first.
    void MoveToHandForPlay(const CardHolder& holder);
    // Turns the face where the card lies.
    void TurnFace(const FaceChange& face);
    CardHolder Holder() const { return {m_OwnerSeat, m_Side}; }

    // The picture the current state shows.
    virtual CardFace LookFace() const;
    // The moves back into the pool: the card becomes free, face down, without id, holder, place
    // or marks, and upright with the colour key given, as UpdateLook after SetAngle and
    // SetColourKey would leave it; LayInPile also puts it opaque and shown at its place in the
    // pile. Each of the three refreshes the sprite and tests the hover once, not after every
    // change, and not at all when the card lies and looks as it did: a reset lays out every card
    // of the pile.
    // A memo given to LayInPile keeps the picture last found by name for the cards after it: a
    // reset lays all 84 cards of the pile with the same back. It holds for one pass over the
    // pile only, as pictures may be loaded again between passes.
    struct LookMemo
    {
        std::string pictureSet;
        int32_t frame = 0;
        PictureFrame found;
        bool valid = false;
    };
    void TurnDownInPile(uint32_t colourKey);
    // With a memo, a card that still lies and looks as the last lay left it, on the same spot
    // with the same back, is not laid again: between two rounds most of the pile is never dealt.
    void LayInPile(uint32_t colourKey, int32_t x, int32_t y, int32_t zOrder, LookMemo* memo = nullptr);
    // Empties the event slots UpdateLook binds.
    void ClearLookEvents();

    // The picture of a face-up card; the back for ids outside the deck.
    static PictureFrame GetFrameForCard(int32_t cardId);
    // The frame with its size, keyed with the card's current colour key.
    void SetFrame(const PictureFrame& frame);
    void SetColourKey(uint32_t key);
    void SetCommandIds(const CardCommandIds& ids) { m_CommandIds = ids; }

    bool IsInHand() const { return m_State == kCardInHand; }
    // Selectable, face up, with a known id, in a hand.
    bool IsPlayableInHand() const;

    int32_t m_CardId = -1;
    int32_t m_OwnerSeat = -1;
    int32_t m_Side = -1;
    int32_t m_State = kCardFree;
    int32_t m_FaceUp = 0;
    int32_t m_Raised = 0;
    int32_t m_Selectable = 0;
    int32_t m_Column = -1;
    int32_t m_Row = -1;
    int32_t m_Index = 0;
    int32_t m_StealOptionCard = 0;
    int32_t m_StealKing = 0;
    int32_t m_ChiMark = 0;
    int32_t m_BaoMark = 0;
    uint32_t m_ColourKey = kEngineColourKey;
    int32_t m_SpriteId = 0;  // the image entity, looked up when used
    int32_t m_EventId = 0;

protected:
    // Whether a face turns the card upright.
    virtual bool TurnsUpright(const CardFace& face) const { return face.faceShown; }

private:
    void QueueCommand(int32_t commandId, MessageDataPtr data);
    // The events of the current state, and its picture on the sprite when there is one, not yet
    // refreshed.
    void PutLook(CEntity* sprite, LookMemo* memo = nullptr);
    void PutFrame(CEntity& sprite, const PictureFrame& frame);
    // Back in the pool, upright, keyed and showing the pool's look, not yet refreshed.
    void PutFreeLook(CEntity* sprite, uint32_t colourKey, LookMemo* memo = nullptr);
    void SetPlace(int32_t state, const CardHolder& holder, const FaceChange& face);
    // Runs the changes on the sprite (null without one) and refreshes it once after them.
    template <typename Changes>
    void ChangeSprite(Changes changes);

    // What the sprite shows besides its transform, whose changes mark it for refresh themselves.
    struct SpriteLook
    {
        bool visible = false;
        double alpha = 0.0;
        uint32_t resource = 0;
        int32_t blockWidth = 0;
        int32_t blockHeight = 0;
        uint32_t blockKey = 0;
        int32_t pictureId = 0;
        int32_t sourceLeft = 0;
        int32_t sourceTop = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t colourKey = 0;
        int32_t frame = 0;
        const PictureInfo* picture = nullptr;
        bool operator==(const SpriteLook&) const = default;
    };
    static std::optional<SpriteLook> LookOf(const CEntity& sprite);
    // The card and its sprite as the last lay in the pile left them.
    struct PileLay
    {
        uint32_t colourKey = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t zOrder = 0;
        PictureFrame back;
        SpriteLook look;
        EntityTransform transform;
        // The sprite's change stamp when it last passed the test (0: never).
        uint64_t passedStamp = 0;
    };
    bool LiesAsLaid(const CEntity& sprite, uint32_t colourKey, int32_t x, int32_t y, int32_t zOrder,
                    LookMemo& memo);
    std::optional<PileLay> m_LastLay;

    CardCommandIds m_CommandIds;
};
