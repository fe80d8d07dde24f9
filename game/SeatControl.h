// A player's seat: a control that holds its cards as children (the card group), keeps the
// counts and the sorted grid of the hand, and places every child by its state with the seat
// layout arithmetic. Cards are kept by control id and looked up when used.
#pragma once

#include "engine/controls/Control.h"
#include "game/CardControl.h"
#include "game/ClaimOptions.h"
#include "game/HandSort.h"
#include "game/SeatLayout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A control that owns cards as children, in the order they joined.
class CCardGroup : public CControl
{
public:
    int OnEvent(const SceneMessage& message) override;
    // Makes the card a child of this control, z order just above this control's.
    virtual void AddChild(CCardControl& card);
    void RemoveChild(CCardControl& card);
    const std::vector<int32_t>& GetChildIds() const { return m_ChildIds; }
    // The children that still exist, in child order.
    std::vector<CCardControl*> GetChildCards() const;

protected:
    std::vector<int32_t> m_ChildIds;
    size_t m_CurrentIndex = 0;
};

enum HandMode : int32_t
{
    kHandModeNormal = 0,
    kHandModeSteal = 1,
    kHandModeChi = 2,
    kHandModeBao = 3,
    kHandModeBaoDeclared = 4,
};

// How a hand card looks and what its click does in a hand mode.
struct HandCardLook
{
    uint32_t colourKey = kEngineColourKey;
    double alpha = 1.0;
    enum Click { kKeepBinding, kNoClick, kClickChi, kClickBao } click = kKeepBinding;
};
// A whole-table rebuild also shows a raised bao card raised.
HandCardLook ChooseHandCardLook(int32_t handMode, const CCardControl& card, bool rebuild = false);

// Where a card lies among a seat's cards: the column and row of the hand grid or a meld, the
// place in the discards or in the round-end row.
struct SeatCell
{
    int32_t column = 0;
    int32_t row = 0;
};

// The card table's commands a seat queues; each program numbers them its own way.
struct SeatCommandIds
{
    int32_t chiPartner = 210044;
    int32_t autoPlayCard = 210041;
};

class CSeatControl : public CCardGroup
{
public:
    void Create() override;
    // Event 14 from a card: lay the seat out again.
    int OnEvent(const SceneMessage& message) override;

    // Where the seat sits: its chair, its screen side and the name plate's centre and height;
    // the plate moves there.
    virtual void SetSeatPlace(int32_t chair, int32_t side, EnginePoint plateCentre, int32_t plateHeight);
    // The plate of a player: chair, side and angle, canvas size and the name laid out in it.
    virtual void SetNamePlate(int32_t chair, int32_t side, std::string_view name, int32_t width, int32_t height);
    // Redraws the plate (picture or fill, border, name) and hides the banker, bao and piao marks.
    void UpdateNamePlate();
    const std::string& GetName() const { return m_Name; }
    // What the resort reads from the settings and the table.
    void SetSortMode(int32_t sortMode) { m_SortMode = sortMode; }
    void SetCanSeeHand(bool canSee) { m_CanSeeHand = canSee; }

    void SetCommandIds(const SeatCommandIds& ids) { m_CommandIds = ids; }
    // The random numbers of the automatic play; by default the C generator seeded with the tick
    // count at each pick.
    void SetRandomSource(std::function<uint32_t()> random) { m_Random = std::move(random); }

    // The card becomes this seat's (a card the seat holds keeps its place among the seat's
    // cards), moves into the state, held by this seat, with the face given, and lies at the cell
    // given (where it lay without one): its membership, cell, holder and look change together.
    void PlaceCard(CCardControl& card, int32_t state, std::optional<SeatCell> cell, const FaceChange& face = {});
    // Places the card at the cell its state gives (the column and row name a meld's cell); see
    // PlaceCard.
    void TakeCardAt(CCardControl& card, int32_t state, int32_t column, int32_t row,
                    const FaceChange& face = {});
    // Sorts the hand grid by the sort mode (one card a column in child order while the hand may
    // not be seen); a deck sorts by its own rules.
    virtual void Resort();
    // After the hand has changed: counts it, sorts it and lays it out again.
    void SettleHand();
    // One hand card a column in the order the seat took them, whatever may be seen of them.
    void ArrangeUnsorted();
    void LoadHandCards(std::span<const int32_t> ids);
    void ShowLeftover(std::span<const int32_t> ids, int32_t count);
    // Exposes up to four cards (null ones skipped) as the next meld; returns the highlight code
    // of the last card (row + 10 meld + 100 chair), -1 when nothing was exposed.
    int32_t AddMeld(std::array<CCardControl*, 4> cards);
    // A drawn king, or a fourth card joining an exposed triplet; returns the highlight code of
    // its place, -1 when nothing was placed.
    int32_t AddKing(CCardControl& card);
    // The card joins this seat's meld at the row given (a fourth card onto an exposed three): it
    // becomes this seat's, exposed with the face given, the meld holds that many cards, and the
    // hand is sorted and laid out again. Returns the highlight code of its place, -1 when the
    // meld or row is none of the seat's.
    int32_t JoinMeld(CCardControl& card, int32_t meld, int32_t row, int32_t meldSize, const FaceChange& face = {});
    // Appends the stealable sets of the grid (sorted by kind) and marks their cards.
    void FindStealOptions(std::span<StealOption> options, int& count);
    // The option's cards are marked as offered: the kings' option with the king mark.
    void MarkStealOption(const StealOption& option) const;
    // Queues the chi with the partner; false when the hand holds none.
    bool SelectChiPartner(int32_t tableCardId);
    void HighlightChiPartners(int32_t tableCardId);
    void ClearHandMode();
    void StartBaoSelection(std::span<const int> baoKinds);
    // Queues the automatic play of the first card of a random grid column.
    void PickRandomCard();
    virtual void DiscardCard(CCardControl& card);
    void DiscardTableCards();
    void ClearSeat();
    int32_t CountHandCards();
    int32_t CountDrawnCards() const;
    CCardControl* FindCard(int32_t cardId, int32_t state) const;
    CCardControl* FindLastHandCard() const;

    // Markers; each does nothing while its entity is missing.
    void SetMarkEntities(int32_t readySign, int32_t bankerMark, int32_t autoPlayMark, int32_t offlineMark,
                         int32_t baoMark, int32_t piaoMark);
    void ShowReadySign();
    void HideReadySign();
    // Fades the banker mark in at the marker position.
    void ShowBankerMark();
    void ShowOfflineMark(bool on);
    void ShowAutoPlayMark(bool on);
    void ShowPiaoMark();
    void ShowBaoMark();
    // What a redraw of the plate does to the markers: the banker, bao and piao marks go.
    void HidePlateMarks();

    // Voices: the folder is the sound root followed by the player's voice folder.
    void SetVoiceFolder(std::string_view folder, int32_t flag);
    void SetSoundRoot(std::string_view folder) { m_SoundRoot.assign(folder); }
    void PlayVoice(std::string_view fileName);
    // Meld type 1 chi, 2 peng, 128 gang; other types say nothing.
    void PlayActionVoice(int32_t meldType);
    const std::string& GetVoiceFolder() const { return m_VoiceFolder; }

    virtual void Relayout(int32_t mode);
    // The same walk when the whole table is rebuilt.
    virtual void RelayoutAll();
    EnginePoint GetClockPos() const { return ClockPos(Geometry()); }
    EnginePoint GetEffectPos(int32_t meldType) const { return EffectPos(Geometry(), meldType); }
    EnginePoint GetMarkerPos() const { return MarkerPos(Geometry()); }
    EnginePoint GetDealCardPos(int32_t dealt) const { return DealCardPos(Geometry(), dealt); }
    EnginePoint GetCardPos(const CCardControl& card) const
    {
        return GetPlacePos(card.m_State, {card.m_Column, card.m_Row});
    }
    // Where a card in the state would lie at the cell given; a deck places by its own rules.
    virtual EnginePoint GetPlacePos(int32_t state, SeatCell cell) const;
    // Virtual so a variant's seat lays out every position by its own rules.
    virtual SeatGeometry Geometry() const;
    // What the seat's cards are held by: this chair, seen from this side.
    CardHolder Holder() const { return {m_Chair, m_Side}; }

    int32_t m_Chair = -1;
    int32_t m_Side = -1;
    double m_PlateAngle = 0.0;
    EnginePoint m_PlateCentre{};
    int32_t m_PlateHeight = 0;
    int32_t m_MeldCount = 0;
    int32_t m_DiscardCount = 0;
    int32_t m_HandCount = 0;
    int32_t m_SeatFlags = 0;
    HandGrid m_Grid;
    int32_t m_HandMode = kHandModeNormal;
    std::array<int32_t, kMaxSeatMelds> m_MeldSizes{};
    int32_t m_VoiceFlag = 0;
    int32_t m_TextX = 0;
    int32_t m_TextY = 0;
    uint32_t m_TextColour = 0;
    uint32_t m_BackgroundColour = kEngineColourKey;
    uint32_t m_BorderColour = kEngineColourKey;
    PictureFrame m_PlatePicture{};
    int32_t m_ReadySignId = 0;
    int32_t m_BankerMarkId = 0;
    int32_t m_AutoPlayMarkId = 0;
    int32_t m_OfflineMarkId = 0;
    int32_t m_BaoMarkId = 0;
    int32_t m_PiaoMarkId = 0;

protected:
    // Whether a card the seat takes counts into its hand count (the long-card seat counts only
    // hand cards).
    virtual bool CountsTakenCard(const CCardControl& card) const;
    // The hand cards in child order, for the sorts.
    std::vector<HandCard> HandCards() const;
    // The hand cards take their columns and rows from the grid.
    void PlaceHandGrid(const HandGrid& grid);
    int32_t SortMode() const { return m_SortMode; }
    bool CanSeeHand() const { return m_CanSeeHand; }

private:
    // The card becomes a child of this seat, followed by its plate, and counts as the seat says.
    void TakeCard(CCardControl& card);
    // Whether the card is one of this seat's children.
    bool Holds(const CCardControl& card) const;
    // How many of the seat's cards other than this one are in the hand (or revealed from it).
    int32_t HandCardsBesides(const CCardControl& card) const;
    void AdoptCard(CCardControl& card);
    CEntity* Mark(int32_t entityId) const;
    void PlaceMark(int32_t entityId, EnginePoint at);
    void HideMark(int32_t entityId);
    void ShowLoopingMark(int32_t entityId, bool on, SeatMark mark);

    // What UpdateNamePlate last drew from, and the canvas's write stamp it left: the same over
    // an untouched canvas would draw the same plate again.
    // The inputs are gathered into storage kept for the next plate: a reset asks for them twice a
    // plate.
    void GatherPlateInputs(std::vector<uint64_t>& inputs) const;
    std::vector<uint64_t> m_DrawnPlateInputs;
    std::vector<uint64_t> m_PlateInputs;
    std::optional<uint64_t> m_DrawnPlateStamp;

    std::string m_Name;
    std::string m_VoiceFolder;
    std::string m_SoundRoot;
    void Walk(int32_t mode, bool rebuild);

    SeatCommandIds m_CommandIds;
    std::function<uint32_t()> m_Random;
    int32_t m_SortMode = kSortByPairs;
    bool m_CanSeeHand = true;
    bool m_BankerMarkShown = false;
};
