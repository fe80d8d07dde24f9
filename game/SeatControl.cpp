// The seat control: taking cards in, the hand grid, melds, discards and the walk that places
// every child card by its state.
#include "game/SeatControl.h"

#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/ScreenPixels.h"
#include "engine/text/TextMarkup.h"
#include "engine/text/TextRenderer.h"
#include "game/ShownEntity.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kCardFollowFlags = 0x1C06F;
// First argument of SendToControl in CCardGroup::OnEvent: kRouteCurrent goes to the child a
// refresh names, kRouteNext to the child after the current one.
constexpr int32_t kRouteCurrent = 27;
constexpr int32_t kRouteNext = 28;
constexpr size_t kMaxNameBytes = 31;

// Turns a control id back into a card. No scene, an id with no record and a record whose handler
// is not a card all give null, so callers test one result for the three cases.
CCardControl* CardById(CScene* scene, int32_t controlId)
{
    if (!scene)
        return nullptr;
    ControlRecord* record = scene->GetControl(controlId);
    return record ? dynamic_cast<CCardControl*>(record->handler) : nullptr;
}

}  // namespace

// --- the card group ---

std::vector<CCardControl*> CCardGroup::GetChildCards() const
{
    // The result is a snapshot of pointers, so a caller may change m_ChildIds while it loops over
    // it. Ids that no longer lead to a card are skipped but stay in m_ChildIds, so a position in
    // this vector is not always the same position in m_ChildIds.
    std::vector<CCardControl*> cards;
    cards.reserve(m_ChildIds.size());
    for (int32_t id : m_ChildIds)
        if (CCardControl* card = CardById(m_Scene, id))
            cards.push_back(card);
    return cards;
}

// Links the card in the scene and sets its z order, but does not enter it in m_ChildIds; AdoptCard
// does that for a seat.
void CCardGroup::AddChild(CCardControl& card)
{
    if (m_Scene)
        m_Scene->AddChildControl(GetControlRecord(), card.GetControlRecord());
    card.SetZOrder(GetZOrder() + 2);
}

// Takes the card out of the id list and its sprite off the plate. A seat's hand, meld and discard
// counts are not touched, so a seat that loses a card this way keeps its old m_HandCount until
// CountHandCards runs.
void CCardGroup::RemoveChild(CCardControl& card)
{
    const auto found = std::find(m_ChildIds.begin(), m_ChildIds.end(), card.GetControlId());
    // The scene can still name this group as the card's parent after ClearSeat has emptied the
    // list, so a card that is not found is an ordinary case and nothing is done.
    if (found == m_ChildIds.end())
        return;
    m_ChildIds.erase(found);
    // The current index must stay inside the list, since OnEvent uses it as a subscript; past the
    // end it starts again at the first child.
    if (m_CurrentIndex >= m_ChildIds.size())
        m_CurrentIndex = 0;
    CEntity* plate = GetEntity();
    if (plate && card.m_SpriteId != 0)
        plate->RemoveChild(card.m_SpriteId);
}

int CCardGroup::OnEvent(const SceneMessage& message)
{
    // Besides having nobody to route to, an empty group would make the remainder below divide by
    // zero.
    if (m_ChildIds.empty())
        return 1;
    if (message.id == kCardEventRefresh) {
        const int32_t* child = MessageDataAs<int32_t>(message.data);
        // The message carries a child's control id. Missing data and an id that is not in the list
        // both end as "not found", and the current index then stays where it was.
        const auto found = child ? std::find(m_ChildIds.begin(), m_ChildIds.end(), *child) : m_ChildIds.end();
        if (found == m_ChildIds.end())
            return 1;
        m_CurrentIndex = size_t(found - m_ChildIds.begin());
        return SendToControl(kRouteCurrent, message.data, m_ChildIds[m_CurrentIndex], 0);
    }
    if (message.id == kCardEventChiPartner) {
        // Steps to the next child and wraps at the end: with three children, index 2 goes to (2 +
        // 1) % 3 = 0.
        m_CurrentIndex = (m_CurrentIndex + 1) % m_ChildIds.size();
        return SendToControl(kRouteNext, message.data, m_ChildIds[m_CurrentIndex], 0);
    }
    return 1;
}

// --- the hand modes ---

HandCardLook ChooseHandCardLook(int32_t handMode, const CCardControl& card, bool rebuild)
{
    HandCardLook look;
    const HandCardLook dimmed{0, 0.5, HandCardLook::kNoClick};
    switch (handMode) {
    case kHandModeNormal:
        if (card.m_Raised)
            look = {0xFF0000, 0.8, HandCardLook::kKeepBinding};
        return look;
    case kHandModeSteal:
        // 1 offered, 2 chosen; the table binds their clicks itself.
        if (card.m_StealOptionCard == 2)
            return {0xFF0000, 0.8, HandCardLook::kKeepBinding};
        // Tested before the king mark, so a card that carries both marks gets the plain look of an
        // offered card and keeps its click.
        if (card.m_StealOptionCard)
            return look;
        if (card.m_StealKing)
            return {0xFFFF, 0.5, HandCardLook::kNoClick};
        return dimmed;
    case kHandModeChi:
        if (card.m_ChiMark)
            return {kEngineColourKey, 1.0, HandCardLook::kClickChi};
        return dimmed;
    case kHandModeBao:
        // A raised card takes the raised colour and 0.8 alpha only in a rebuild walk; in a plain
        // Relayout it looks like the other marked cards. The click is the bao click either way.
        if (card.m_BaoMark)
            return {rebuild && card.m_Raised ? 0xFF0000u : kEngineColourKey, rebuild && card.m_Raised ? 0.8 : 1.0,
                    HandCardLook::kClickBao};
        return dimmed;
    default: return dimmed;
    }
}

// --- the seat ---

void CSeatControl::Create()
{
    // The plate starts as a single pixel off the screen. SetNamePlate gives it its size and
    // SetSeatPlace its position; both check for the plate, so a seat whose plate failed here still
    // keeps its chair, side and name.
    CEntity* plate = CreateNamedPlane(4, -100, -100, 1, 1, kEngineColourKey, GBK_TEXT("姓名板"));
    if (!plate) {
        WriteLogText("seat control: the name plate could not be created");
        return;
    }
    plate->SetZOrder(4);
    BindEntity(plate);
}

// Replaces the group's handler without calling it, so the child routing in CCardGroup::OnEvent
// does not run for a seat.
int CSeatControl::OnEvent(const SceneMessage& message)
{
    if (message.id == kSeatEventRelayout)
        Relayout(0);
    return 1;
}

// The values are stored even without a plate, because Geometry derives the seat's origin, and from
// it the card positions, from them. Cards already lying at the seat move only at the next
// Relayout.
void CSeatControl::SetSeatPlace(int32_t chair, int32_t side, EnginePoint plateCentre, int32_t plateHeight)
{
    m_Chair = chair;
    m_Side = side;
    m_PlateAngle = PlateAngleForSide(side);
    m_PlateCentre = plateCentre;
    m_PlateHeight = plateHeight;
    if (CEntity* plate = GetEntity()) {
        plate->MoveTo(plateCentre.x, plateCentre.y);
        plate->Refresh();
    }
}

void CSeatControl::SetNamePlate(int32_t chair, int32_t side, std::string_view name, int32_t width, int32_t height)
{
    m_Chair = chair;
    m_Side = side;
    m_PlateAngle = PlateAngleForSide(side);
    // The name field holds 31 bytes and its end; a cut never leaves half a character.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    // Walks whole characters, two bytes after a GBK lead byte and one otherwise. Sixteen two-byte
    // characters make 32 bytes: at keep = 30 the next step would reach 32, past 31, so 15
    // characters remain. A lead byte with nothing after it is dropped by the same test.
    size_t keep = 0;
    while (keep < name.size() && keep < kMaxNameBytes) {
        const size_t step = platform::IsGbkLeadByte(static_cast<unsigned char>(name[keep])) ? 2 : 1;
        if (keep + step > name.size() || keep + step > kMaxNameBytes)
            break;
        keep += step;
    }
    m_Name.assign(name.substr(0, keep));
    CEntity* plate = GetEntity();
    CPlaneRecord* record = plate ? CPlaneEntity::Record(*plate) : nullptr;
    if (!record)
        return;
    // A refused size leaves the canvas and m_PlateHeight as they were; the name is still laid out,
    // in the old canvas. An accepted height also changes the seat's geometry, since the origin is
    // worked out from it.
    if (width > 0 && height > 0 && width <= CPlaneEntity::kMaxSide && height <= CPlaneEntity::kMaxSide) {
        CPlaneEntity::ResizeCanvas(*plate, width, height);
        plate->SetSize(width, height);
        m_PlateHeight = height;
    } else {
        WriteLog("seat %d: name plate size %d x %d refused", chair, width, height);
    }
    plate->SetAngle(m_PlateAngle);
    std::string caption = m_Name;
    // Runs after the resize so that the text is fitted to the new width and height. m_Name takes
    // back whatever the fitting left in the caption, so GetName and the drawing use the same text.
    const EnginePoint at = FitTextInBox(record->Width(), record->Height(), caption, record->font, 0, 0, 20);
    m_Name = caption;
    m_TextX = at.x;
    m_TextY = at.y;
    UpdateNamePlate();
}

// Packs what the plate's picture depends on into a flat list of words, so that UpdateNamePlate can
// compare two states with one vector comparison. Without a plate record the list stays empty,
// which the caller takes as nothing to compare. A new property that affects the drawing must be
// added here, or a change to it would not cause a redraw.
void CSeatControl::GatherPlateInputs(std::vector<uint64_t>& inputs) const
{
    inputs.clear();
    const CEntity* plate = GetEntity();
    const CPlaneRecord* record = plate ? CPlaneEntity::Record(*plate) : nullptr;
    if (!record)
        return;
    const FontState& font = record->font;
    // Each value in a word of its own, then the face and the name eight bytes to a word, in
    // storage of the final size: no test per value of whether the storage is full.
    constexpr size_t kValueCount = 34;
    constexpr size_t kFaceWords = (sizeof font.face + 7) / 8;
    const size_t nameWords = (m_Name.size() + 7) / 8;
    inputs.resize(kValueCount + kFaceWords + nameWords);
    uint64_t* out = inputs.data();
    auto word = [](auto value) {
        // Starting from zero gives the unused bytes of a narrow value a fixed content; otherwise
        // equal values could compare as different.
        uint64_t result = 0;
        static_assert(sizeof value <= sizeof result);
        std::memcpy(&result, &value, sizeof value);
        return result;
    };
    // The fold over the comma operator runs left to right, so each value has the same word in
    // every gathering. The writes are not bounds checked: kValueCount must match the number of
    // values put.
    auto put = [&](auto... values) { ((*out++ = word(values)), ...); };
    put(plate->GetId(), record->Width(), record->Height(), m_PlatePicture.pictureId, m_PlatePicture.sourceLeft,
        m_PlatePicture.sourceTop, m_PlatePicture.width, m_PlatePicture.height, m_TextX, m_TextY);
    put(m_TextColour, m_BackgroundColour, m_BorderColour, record->backgroundColour, record->transparentColour,
        record->drawColourKey, record->SolidPixel());
    // Canvas, picture and renderer are compared by address. A write to the canvas at the same
    // address is noticed through the write stamp instead.
    put(record, record->canvas.pixels.get(), m_PlatePicture.pixels, record->textRenderer, record->IsSolid());
    put(int32_t(font.colour), font.size, font.fullWidth, font.weight, font.pitch, font.rowSpace, font.leftMargin,
        font.rightMargin, font.wrap, font.underline, font.italic);
    put(m_Name.size());
    // Adds up the five put calls above. Whoever adds a value changes the term of its call and
    // kValueCount together.
    static_assert(10 + 7 + 5 + 11 + 1 == kValueCount);
    // The copied bytes may not fill the last word, and the storage is reused, so that word is
    // cleared first. The name below gets the same treatment: five bytes take (5 + 7) / 8 = 1 word
    // and leave three bytes that could otherwise hold remains of an earlier name.
    out[kFaceWords - 1] = 0;
    std::memcpy(out, font.face, sizeof font.face);
    out += kFaceWords;
    if (nameWords != 0) {
        out[nameWords - 1] = 0;
        std::memcpy(out, m_Name.data(), m_Name.size());
    }
}

// Redraws the plate only if its inputs or its canvas differ from the last drawing. Both ways end
// in HidePlateMarks, so a banker, bao or piao mark that is to be seen must be shown after this
// call, and after SetNamePlate, which ends here.
void CSeatControl::UpdateNamePlate()
{
    CEntity* plate = GetEntity();
    CPlaneRecord* record = plate ? CPlaneEntity::Record(*plate) : nullptr;
    // The plate is drawn from scratch each time: the same inputs over the pixels it was left with
    // (nothing has written to the canvas since) give the same plate again, so only the refresh
    // below is left to do, and not even that when the screen shows the plate and its children as
    // they stand (a reset finds most plates so).
    GatherPlateInputs(m_PlateInputs);
    // Equal inputs are not enough: the write stamp must also be the one the last drawing left, or
    // something else has drawn on the canvas. Before the first drawing there is no stamp, so the
    // plate is drawn.
    if (record && !m_PlateInputs.empty() && m_PlateInputs == m_DrawnPlateInputs && m_DrawnPlateStamp &&
        *m_DrawnPlateStamp == record->WriteStamp()) {
        if (!IsShownAsItIs(*plate))
            plate->Refresh();
    } else if (record) {
        CPlaneEntity::Clear(*plate);
        CPlaneEntity::SetTextColour(*plate, m_TextColour);
        // A picture takes precedence over the fill colour. For fill and border, kEngineColourKey
        // means that none is drawn.
        if (m_PlatePicture.pictureId != 0) {
            CPlaneEntity::DrawImage(*plate, 0, 0, m_PlatePicture.pictureId, m_PlatePicture.sourceLeft,
                                    m_PlatePicture.sourceTop, m_PlatePicture.width, m_PlatePicture.height,
                                    m_PlatePicture.width, m_PlatePicture.height, 0.0, 1.0, kEngineColourKey);
        } else if (m_BackgroundColour != kEngineColourKey) {
            std::span<uint32_t> pixels = record->Pixels();
            FillPixels(pixels, record->PixelOf(m_BackgroundColour));
        }
        if (m_BorderColour != kEngineColourKey)
            CPlaneEntity::DrawBorder(*plate, m_BorderColour);
        // The name is escaped so that characters with a meaning in the engine's text markup are
        // drawn as part of the name.
        if (!m_Name.empty())
            CPlaneEntity::DrawText(*plate, m_TextX, m_TextY, EscapeEngineText(m_Name));
        plate->Refresh();
        // Gathered again after the drawing, not copied from m_PlateInputs, because the drawing
        // calls work on the very record these values are read from. The next call will see the
        // record in this state. The stamp is likewise taken after the last write.
        GatherPlateInputs(m_DrawnPlateInputs);
        m_DrawnPlateStamp = record->WriteStamp();
    }
    HidePlateMarks();
}

// Builds a snapshot for the layout functions. A later change to the plate, the grid, the counts or
// the banker flag does not reach a snapshot already taken, so these must be up to date before
// positions are asked for.
SeatGeometry CSeatControl::Geometry() const
{
    SeatGeometry seat;
    seat.side = m_Side;
    seat.plateCentre = m_PlateCentre;
    seat.plateHeight = m_PlateHeight;
    seat.origin = SeatOriginFromPlate(m_Side, m_PlateCentre, m_PlateHeight);
    seat.columnCount = m_Grid.columnCount;
    seat.handCount = m_HandCount;
    seat.meldCount = m_MeldCount;
    seat.meldSizes = m_MeldSizes;
    seat.sortMode = m_SortMode;
    seat.bankerMarkShown = m_BankerMarkShown;
    seat.screenWidth = GetScreenWidth();
    seat.screenHeight = GetScreenHeight();
    return seat;
}

// Moves the card from the group that held it to this seat, at the end of the child order. If this
// seat is already its parent, the card is removed and appended again and loses its place, which is
// why PlaceCard calls this only for cards the seat does not hold.
void CSeatControl::AdoptCard(CCardControl& card)
{
    // The old parent is read from the card's record, so this has to happen before AddChild hands
    // the card to the new one.
    if (ControlRecord* record = card.GetControlRecord(); record && record->parentId != 0 && m_Scene) {
        if (ControlRecord* holder = m_Scene->GetControl(record->parentId))
            if (auto* group = dynamic_cast<CCardGroup*>(holder->handler))
                group->RemoveChild(card);
    }
    AddChild(card);
    if (!Holds(card))
        m_ChildIds.push_back(card.GetControlId());
    CEntity* plate = GetEntity();
    CEntity* sprite = card.GetEntity();
    if (plate && sprite)
        plate->AddChild(sprite, kCardFollowFlags);
}

// CountsTakenCard goes by the card's state, so the state must be set before the call. AddMeld and
// JoinMeld move the card into the meld first, and here it then does not count as a hand card.
void CSeatControl::TakeCard(CCardControl& card)
{
    AdoptCard(card);
    if (CountsTakenCard(card))
        ++m_HandCount;
}

bool CSeatControl::Holds(const CCardControl& card) const
{
    return std::find(m_ChildIds.begin(), m_ChildIds.end(), card.GetControlId()) != m_ChildIds.end();
}

void CSeatControl::PlaceCard(CCardControl& card, int32_t state, std::optional<SeatCell> cell, const FaceChange& face)
{
    // Taken before the move, so that a card laid on the table keeps the table's z order; counted
    // by the state it moves into.
    const bool joins = !Holds(card);
    if (joins)
        AdoptCard(card);
    if (cell) {
        card.m_Column = cell->column;
        card.m_Row = cell->row;
    }
    // The cell is written before the move, so the card already has its new column and row when its
    // state changes.
    card.MoveToState(state, Holder(), face);
    // Only a joining card is counted. A card the seat already held may enter or leave the hand
    // here without any change to m_HandCount; CountHandCards puts the count right.
    if (joins && CountsTakenCard(card))
        ++m_HandCount;
}

bool CSeatControl::CountsTakenCard(const CCardControl& card) const
{
    return card.m_State == kCardInHand;
}

void CSeatControl::TakeCardAt(CCardControl& card, int32_t state, int32_t column, int32_t row,
                              const FaceChange& face)
{
    // The state picks the cell: the next hand column, the meld's cell given, the next discard
    // place, the table's one place; other states leave the card where it lay.
    std::optional<SeatCell> cell;
    switch (state) {
    // The card itself is left out of the count, so taking a card that is already in the hand does
    // not push it one column too far. With five other hand cards it gets column 5, the sixth
    // place.
    case kCardInHand: cell = SeatCell{HandCardsBesides(card), card.m_Row}; break;
    case kCardInMeld:
        cell = SeatCell{column, row};
        // The count follows the last meld named, so melds are to be given in rising order: a card
        // for meld 2 makes it 3, and a later one for meld 0 would make it 1. The meld's size is
        // not recorded here. A column outside the range is logged and the card is still placed
        // with it.
        if (column >= 0 && column < kMaxSeatMelds)
            m_MeldCount = column + 1;
        else
            WriteLog("seat %d: meld %d is outside the seat's melds", m_Chair, column);
        break;
    // The old count is the column and the count then goes up: the first discard lies at 0, the
    // second at 1.
    case kCardDiscarded: cell = SeatCell{m_DiscardCount++, card.m_Row}; break;
    case kCardOnTable: cell = SeatCell{0, card.m_Row}; break;
    default: break;
    }
    PlaceCard(card, state, cell, face);
    // A card taken into the hand counts the hand afresh: the poker seat's count also holds the
    // cards it took in other states.
    if (state == kCardInHand)
        CountHandCards();
}

// Cards revealed at the round end count as hand cards too, as in CountHandCards.
int32_t CSeatControl::HandCardsBesides(const CCardControl& card) const
{
    int32_t count = 0;
    for (CCardControl* other : GetChildCards())
        if (other != &card && (other->m_State == kCardInHand || other->m_State == kCardLeftover))
            ++count;
    return count;
}

// The order matters: Relayout works from the hand count and the column count of the grid, so both
// must be fresh before it runs.
void CSeatControl::SettleHand()
{
    CountHandCards();
    Resort();
    Relayout(0);
}

void CSeatControl::Resort()
{
    PlaceHandGrid(ResortHand(HandCards(), m_SortMode, m_CanSeeHand));
}

void CSeatControl::ArrangeUnsorted()
{
    // The leading :: picks the free function that builds the grid; without it the name would mean
    // this method.
    PlaceHandGrid(::ArrangeUnsorted(HandCards()));
}

void CSeatControl::PlaceHandGrid(const HandGrid& grid)
{
    m_Grid = grid;
    for (CCardControl* card : GetChildCards()) {
        if (card->m_State != kCardInHand)
            continue;
        int column = -1;
        int row = -1;
        // Grid handles are control ids, which is how a card finds its own cell even when several
        // cards show the same face. A card the grid does not contain keeps its former cell and its
        // m_Selectable value.
        if (m_Grid.Locate(uint32_t(card->GetControlId()), column, row)) {
            card->m_Column = column;
            card->m_Row = row;
            card->m_Selectable = 1;
        }
    }
}

// Gives the ids to the hand cards in child order and, if AssignLoadedIds says so, one to the drawn
// card. Only faces change: the grid still reflects the old ids until the hand is sorted again, for
// example by SettleHand.
void CSeatControl::LoadHandCards(std::span<const int32_t> ids)
{
    std::vector<CCardControl*> hand;
    CCardControl* drawn = nullptr;
    for (CCardControl* card : GetChildCards()) {
        if (card->m_State == kCardInHand)
            hand.push_back(card);
        else if (card->m_State == kCardDrawn)
            drawn = card;
    }
    const LoadedHandIds loaded = AssignLoadedIds(int(hand.size()), drawn != nullptr, ids);
    for (size_t i = 0; i < loaded.handIds.size() && i < hand.size(); ++i) {
        hand[i]->TurnFace(FaceChange::Up(loaded.handIds[i]));
    }
    if (drawn && loaded.drawnGetsId) {
        drawn->TurnFace(FaceChange::Up(loaded.drawnId));
    }
}

// The sorted ids are dealt out to the hand and drawn cards in child order, so a card may end up
// showing another id than before. The column is the position in the sorted row. If there are more
// cards than ids, the rest keep their state; nothing is laid out here.
void CSeatControl::ShowLeftover(std::span<const int32_t> ids, int32_t count)
{
    const std::vector<LongCardId> sorted = OrderLeftover(ids, count, m_Side);
    m_HandCount = int32_t(sorted.size());
    size_t next = 0;
    for (CCardControl* card : GetChildCards()) {
        if (next >= sorted.size())
            break;
        if (card->m_State != kCardInHand && card->m_State != kCardDrawn)
            continue;
        card->m_Column = int32_t(next);
        card->m_Row = 0;
        card->MoveToRoundEnd(card->Holder(), FaceChange::Up(sorted[next]));
        ++next;
    }
}

int32_t CSeatControl::AddMeld(std::array<CCardControl*, 4> cards)
{
    // This test also keeps the write to m_MeldSizes below inside the array.
    if (m_MeldCount < 0 || m_MeldCount >= kMaxSeatMelds) {
        WriteLog("seat %d: no room for another meld", m_Chair);
        return -1;
    }
    int32_t size = 0;
    int32_t highlight = -1;
    for (int32_t row = 0; row < 4; ++row) {
        CCardControl* card = cards[size_t(row)];
        // An empty slot keeps its row free: cards in slots 0 and 2 lie in rows 0 and 2, and the
        // meld's size is 2.
        if (!card)
            continue;
        card->m_Column = m_MeldCount;
        card->m_Row = row;
        // The move's look also empties the mouse slots.
        card->MoveToMeld({m_Chair, card->m_Side});
        if (std::find(m_ChildIds.begin(), m_ChildIds.end(), card->GetControlId()) == m_ChildIds.end())
            TakeCard(*card);
        ++size;
        // Each card overwrites the code, so the last one present remains. Row 3 of meld 1 at chair
        // 2 gives 3 + 10 + 200 = 213.
        highlight = row + 10 * m_MeldCount + 100 * m_Chair;
    }
    if (size == 0)
        return -1;
    m_MeldSizes[size_t(m_MeldCount)] = size;
    // Raised only after the loop, because the cards use the old count as their column, and not at
    // all when every slot was empty.
    ++m_MeldCount;
    SettleHand();
    return highlight;
}

void CSeatControl::DiscardCard(CCardControl& card)
{
    // Only a card lying on the table can be discarded; in other states the call changes nothing
    // and uses up no discard place.
    if (card.m_State != kCardOnTable)
        return;
    card.m_Column = m_DiscardCount++;
    // The holder named is the card's owner seat, not this seat's chair, with this seat's side.
    card.MoveToDiscards({card.m_OwnerSeat, m_Side});
    Relayout(0);
}

void CSeatControl::DiscardTableCards()
{
    for (CCardControl* card : GetChildCards())
        if (card->m_State == kCardOnTable)
            DiscardCard(*card);
}

void CSeatControl::ClearSeat()
{
    m_MeldCount = 0;
    m_DiscardCount = 0;
    m_HandCount = 0;
    m_Grid = HandGrid{};
    m_MeldSizes.fill(0);
    CEntity* plate = GetEntity();
    // The sprites come off the plate before the ids are cleared, since GetChildCards finds the
    // cards through those ids. The card controls are not destroyed here, and the hand mode and
    // marks stay as they are.
    for (CCardControl* card : GetChildCards())
        if (plate && card->m_SpriteId != 0)
            plate->RemoveChild(card->m_SpriteId);
    m_ChildIds.clear();
    m_CurrentIndex = 0;
}

// Besides returning the number, this stores it in m_HandCount, which Geometry passes to the
// layout.
int32_t CSeatControl::CountHandCards()
{
    int32_t count = 0;
    for (CCardControl* card : GetChildCards())
        if (card->m_State == kCardInHand || card->m_State == kCardLeftover)
            ++count;
    m_HandCount = count;
    return count;
}

int32_t CSeatControl::CountDrawnCards() const
{
    int32_t count = 0;
    for (CCardControl* card : GetChildCards())
        if (card->m_State == kCardDrawn)
            ++count;
    return count;
}

CCardControl* CSeatControl::FindCard(int32_t cardId, int32_t state) const
{
    const std::vector<CCardControl*> cards = GetChildCards();
    if (cardId != kNoCard)
        for (CCardControl* card : cards)
            if (card->m_State == state && card->m_CardId == cardId)
                return card;
    // Only a card whose id this client was never sent may stand for the one named: a card that
    // shows its id here is that card and no other, and taking it would give it a second id.
    // Among those, the last one placed past the earlier ones, else (cards held apart have no
    // place among the others) the last one.
    CCardControl* chosen = nullptr;
    CCardControl* last = nullptr;
    int32_t earlier = 0;
    for (CCardControl* card : cards) {
        if (card->m_State != state || card->m_CardId != kNoCard)
            continue;
        // Picks the card whose column is at least the number of candidates before it. Columns 2,
        // 0, 1 in child order: 2 >= 0 is chosen, 0 >= 1 and 1 >= 2 are not, so the card in column
        // 2 wins. If all columns are -1, none is chosen and the last candidate is returned.
        if (card->m_Column >= earlier)
            chosen = card;
        last = card;
        ++earlier;
    }
    return chosen ? chosen : last;
}

CCardControl* CSeatControl::FindLastHandCard() const { return FindCard(-1, kCardInHand); }

// Works from a fresh snapshot of the seat at every call. Discards and leftover cards use the
// column alone, the drawn and table cards neither column nor row, and an unknown state gives the
// seat's origin.
EnginePoint CSeatControl::GetPlacePos(int32_t state, SeatCell cell) const
{
    const SeatGeometry seat = Geometry();
    switch (state) {
    case kCardInHand: return HandCardPos(seat, cell.column, cell.row);
    case kCardDrawn: return DrawnCardPos(seat);
    case kCardInMeld: return MeldCardPos(seat, cell.column, cell.row);
    case kCardDiscarded: return DiscardCardPos(seat, cell.column);
    case kCardOnTable: return TableCardPos(seat);
    case kCardLeftover: return LeftoverCardPos(seat, cell.column);
    default: return seat.origin;
    }
}

void CSeatControl::Relayout(int32_t mode) { Walk(mode, false); }

void CSeatControl::RelayoutAll() { Walk(0, true); }

// Gives every child the angle, colour, alpha, z order and place of its state. Positions come
// through GetCardPos and so through the virtual GetPlacePos, which lets a derived seat use its own
// places with this same walk.
void CSeatControl::Walk(int32_t mode, bool rebuild)
{
    const SeatGeometry seat = Geometry();
    const int32_t plateZ = GetZOrder();
    for (CCardControl* card : GetChildCards()) {
        EnginePoint pos = GetCardPos(*card);
        switch (card->m_State) {
        case kCardInHand: {
            card->SetAngle(m_PlateAngle);
            const HandCardLook look = ChooseHandCardLook(m_HandMode, *card, rebuild);
            card->SetColourKey(look.colourKey);
            card->SetAlpha(look.alpha);
            // In normal mode only the face-up cards of the bottom seat get their own click back.
            // In steal mode a kept binding matches none of these branches, and the click stays
            // untouched.
            if (look.click == HandCardLook::kKeepBinding && m_HandMode == kHandModeNormal && m_Side == kSideBottom &&
                card->m_FaceUp)
                card->BindEvent(kCardEventClick, 0, nullptr);  // back from a choosing mode
            else if (look.click == HandCardLook::kNoClick)
                card->GetControlRecord()->SetEventSlot(kCardEventClick, 0, 0, nullptr);
            else if (look.click == HandCardLook::kClickChi)
                card->BindEvent(kCardEventClick, kCardEventChiPartner, MakeMessageData<int32_t>(card->GetControlId()));
            else if (look.click == HandCardLook::kClickBao)
                card->BindEvent(kCardEventClick, kCardEventBaoCard, MakeMessageData<int32_t>(card->GetControlId()));
            // Columns are four steps apart, so for rows 0 to 3 no two cards share a z order:
            // column 0 row 0 gets 300 and column 1 row 3 gets 301 above the plate. Within a
            // column, a higher row lies further down.
            card->SetZOrder(plateZ + 4 * card->m_Column - card->m_Row + 300);
            break;
        }
        case kCardDrawn:
            card->SetAngle(m_PlateAngle);
            card->SetAlpha(1.0);
            card->SetColourKey(kEngineColourKey);
            card->SetZOrder(plateZ + 300);
            break;
        case kCardInMeld:
            // Mode 1 puts the melds at the alternative positions, except at the bottom seat.
            if (mode == 1 && m_Side != kSideBottom)
                pos = MeldCardPosAlt(seat, card->m_Column, card->m_Row);
            card->SetColourKey(kEngineColourKey);
            card->SetAlpha(1.0);
            card->SetZOrder(plateZ + 5 * card->m_Column - card->m_Row + 300);
            break;
        case kCardDiscarded:
            card->SetColourKey(0);
            card->SetAlpha(0.7);
            // At the right side each later discard goes under the earlier ones, elsewhere over
            // them. The base of 50 keeps the first discards well below the hand and the melds,
            // which start from 300.
            card->SetZOrder(m_Side == kSideRight ? plateZ - card->m_Column + 50 : plateZ + card->m_Column + 50);
            break;
        case kCardLeftover:
            card->SetAngle(m_PlateAngle);
            card->SetAlpha(1.0);
            card->SetColourKey(kEngineColourKey);
            break;
        default: break;
        }
        // A card on the table stays where it was put; the walk changes neither its place nor its
        // look.
        if (card->m_State != kCardOnTable)
            card->MoveTo(pos.x, pos.y);
    }
}

// The handle is the control id, so results of the sorting and claim functions can be led back to
// the card with CardById. Mark lists made from this vector share its indices.
std::vector<HandCard> CSeatControl::HandCards() const
{
    std::vector<HandCard> hand;
    for (CCardControl* card : GetChildCards())
        if (card->m_State == kCardInHand)
            hand.push_back({uint32_t(card->GetControlId()), card->m_CardId});
    return hand;
}

int32_t CSeatControl::AddKing(CCardControl& card)
{
    std::vector<ExposedCard> exposed;
    // The card itself is left out, so that it cannot be taken for part of a meld it is about to
    // join.
    for (CCardControl* child : GetChildCards())
        if (child->m_State == kCardInMeld && child != &card)
            exposed.push_back({child->m_CardId, child->m_Column});
    const ExposedPlacement place = PlaceExposedCard(exposed, card.m_CardId);
    card.MoveToMeld({m_Chair, card.m_Side});
    if (place.startsNewMeld)
        return AddMeld({&card, nullptr, nullptr, nullptr});
    return JoinMeld(card, place.meld, place.row, place.meldSize);
}

int32_t CSeatControl::JoinMeld(CCardControl& card, int32_t meld, int32_t row, int32_t meldSize, const FaceChange& face)
{
    // Everything is checked before the first change, so a refusal here leaves the card's cell and
    // the seat's melds alone. The size must cover the row: a card for row 3 needs a meldSize of at
    // least 4.
    if (meld < 0 || meld >= m_MeldCount || meld >= kMaxSeatMelds || row < 0 || row >= kCardsPerColumn ||
        meldSize <= row || meldSize > kCardsPerColumn) {
        WriteLog("seat %d: no place for a card in meld %d row %d", m_Chair, meld, row);
        return -1;
    }
    card.m_Column = meld;
    card.m_Row = row;
    card.MoveToMeld(Holder(), face);
    if (!Holds(card))
        TakeCard(card);
    m_MeldSizes[size_t(meld)] = meldSize;
    SettleHand();
    return HighlightCode(m_Chair, meld, row);
}

void CSeatControl::FindStealOptions(std::span<StealOption> options, int& count)
{
    // Options already in the list belong to an earlier call, so only those from the old count
    // onwards are marked. The loop also stops at the end of the span, should the count exceed it.
    const int before = count < 0 ? 0 : count;
    ::FindStealOptions(m_Grid, options, count);
    for (int i = before; i < count && i < int(options.size()); ++i)
        MarkStealOption(options[size_t(i)]);
}

void CSeatControl::MarkStealOption(const StealOption& option) const
{
        for (const HandCard& held : option.cards) {
            // A handle of 0 is an empty place in the option. The marks only become visible when a
            // walk runs in steal mode.
            if (held.handle == 0)
                continue;
            CCardControl* card = CardById(m_Scene, int32_t(held.handle));
            if (!card)
                continue;
            if (IsKingsOption(option))
                card->m_StealKing = 1;
            else
                card->m_StealOptionCard = 1;
        }
}

bool CSeatControl::SelectChiPartner(int32_t tableCardId)
{
    const std::vector<HandCard> hand = HandCards();
    const int found = FindChiPartner(hand, tableCardId);
    // A command id of 0 means the program has no such command, and nothing is queued. The message
    // carries the partner's control id, not its card id.
    if (found < 0 || size_t(found) >= hand.size() || !m_Scene || m_CommandIds.chiPartner == 0)
        return false;
    m_Scene->QueueMessage(m_CommandIds.chiPartner, MakeMessageData<int32_t>(int32_t(hand[size_t(found)].handle)));
    return true;
}

// The mode and the marks are set before Relayout, which reads both to dim the other cards and give
// the marked ones the chi click. Marks are only added here; ClearHandMode takes them away.
void CSeatControl::HighlightChiPartners(int32_t tableCardId)
{
    m_HandMode = kHandModeChi;
    const std::vector<HandCard> hand = HandCards();
    const std::vector<bool> marks = ChiPartnerMarks(hand, tableCardId);
    for (size_t i = 0; i < hand.size() && i < marks.size(); ++i)
        if (CCardControl* card = CardById(m_Scene, int32_t(hand[i].handle)); card && marks[i])
            card->m_ChiMark = 1;
    Relayout(0);
}

void CSeatControl::ClearHandMode()
{
    // Set before the layout, as the walk chooses looks and clicks by the mode. The steal and bao
    // marks are not touched here; the normal look does not read them.
    m_HandMode = kHandModeNormal;
    for (CCardControl* card : GetChildCards())
        if (card->m_State == kCardInHand) {
            card->m_ChiMark = 0;
            card->UpdateLook();  // gives my cards their usual click back
        }
    Relayout(0);
}

void CSeatControl::StartBaoSelection(std::span<const int> baoKinds)
{
    m_HandMode = kHandModeBao;
    const std::vector<HandCard> hand = HandCards();
    const std::vector<bool> marks = BaoMarks(hand, baoKinds);
    for (size_t i = 0; i < hand.size() && i < marks.size(); ++i)
        if (CCardControl* card = CardById(m_Scene, int32_t(hand[i].handle)); card && marks[i])
            card->m_BaoMark = 1;
    Relayout(0);
}

void CSeatControl::PickRandomCard()
{
    // The limit keeps the index inside the column array, and the test below keeps the remainder
    // from dividing by zero. With 7 columns and a value of 23, column 23 % 7 = 2 is picked.
    const int columns = std::min(m_Grid.columnCount, kHandGridColumns);
    if (columns <= 0 || !m_Scene || m_CommandIds.autoPlayCard == 0)
        return;
    uint32_t value = 0;
    if (m_Random) {
        value = m_Random();
    } else {
        std::srand(platform::TickCount());
        value = uint32_t(std::rand());
    }
    const HandColumn& column = m_Grid.columns[size_t(value % uint32_t(columns))];
    // An empty column or a first card without a handle queues nothing; no other column is tried.
    if (column.count <= 0 || column.cards[0].handle == 0)
        return;
    m_Scene->QueueMessage(m_CommandIds.autoPlayCard, MakeMessageData<int32_t>(int32_t(column.cards[0].handle)));
}

CEntity* CSeatControl::Mark(int32_t entityId) const
{
    return (m_Scene && entityId != 0) ? m_Scene->GetEntity(entityId) : nullptr;
}

void CSeatControl::SetMarkEntities(int32_t readySign, int32_t bankerMark, int32_t autoPlayMark, int32_t offlineMark,
                                   int32_t baoMark, int32_t piaoMark)
{
    m_ReadySignId = readySign;
    m_BankerMarkId = bankerMark;
    m_AutoPlayMarkId = autoPlayMark;
    m_OfflineMarkId = offlineMark;
    m_BaoMarkId = baoMark;
    m_PiaoMarkId = piaoMark;
}

void CSeatControl::PlaceMark(int32_t entityId, EnginePoint at)
{
    CEntity* mark = Mark(entityId);
    if (!mark)
        return;
    mark->MoveTo(at.x, at.y);
    mark->Show();
    // The screen takes a change of place or visibility only at a refresh; without it the mark
    // would wait for the next full redraw.
    mark->Refresh();
}

void CSeatControl::HideMark(int32_t entityId)
{
    if (CEntity* mark = Mark(entityId)) {
        mark->Hide();
        mark->Refresh();
    }
}

void CSeatControl::ShowReadySign() { PlaceMark(m_ReadySignId, ReadySignPos(Geometry())); }

void CSeatControl::HideReadySign() { HideMark(m_ReadySignId); }

void CSeatControl::ShowBankerMark()
{
    CEntity* mark = Mark(m_BankerMarkId);
    if (!mark)
        return;
    // Clear before it is placed: the fade-in starts from nothing, never from the last alpha.
    mark->SetAlpha(0.0);
    PlaceMark(m_BankerMarkId, GetMarkerPos());
    StartFade(mark, 0.02, 1.0, 0, 0, 0, nullptr, false, 0);
    // Set after GetMarkerPos, so the mark's own position is worked out with the flag as it was
    // before. Later geometry reports the mark as shown.
    m_BankerMarkShown = true;
}

void CSeatControl::ShowLoopingMark(int32_t entityId, bool on, SeatMark which)
{
    CEntity* mark = Mark(entityId);
    if (!mark)
        return;
    if (!on) {
        HideMark(entityId);
        return;
    }
    PlaceMark(entityId, SeatMarkPos(Geometry(), which));
    StartFrameAnimation(mark, 0, -1, 0, 0, 0, nullptr, 0);
}

void CSeatControl::ShowOfflineMark(bool on) { ShowLoopingMark(m_OfflineMarkId, on, SeatMark::kOffline); }

void CSeatControl::ShowAutoPlayMark(bool on) { ShowLoopingMark(m_AutoPlayMarkId, on, SeatMark::kAutoPlay); }

void CSeatControl::ShowPiaoMark() { PlaceMark(m_PiaoMarkId, SeatMarkPos(Geometry(), SeatMark::kPiao)); }

void CSeatControl::ShowBaoMark() { PlaceMark(m_BaoMarkId, SeatMarkPos(Geometry(), SeatMark::kBao)); }

// The ready, autoplay and offline marks stay. Clearing the flag is part of hiding the banker mark,
// since Geometry hands it to the layout.
void CSeatControl::HidePlateMarks()
{
    for (int32_t id : {m_BankerMarkId, m_BaoMarkId, m_PiaoMarkId})
        HideMark(id);
    m_BankerMarkShown = false;
}

void CSeatControl::SetVoiceFolder(std::string_view folder, int32_t flag)
{
    m_VoiceFolder.assign(folder);
    m_VoiceFlag = flag;
}

void CSeatControl::PlayVoice(std::string_view fileName)
{
    if (!m_Scene || fileName.empty())
        return;
    // Folder and file name are joined with nothing between them, so the folder must end with its
    // own separator.
    m_Scene->GetSoundPlayer().PlayEffectFile(m_VoiceFolder + std::string(fileName));
}

void CSeatControl::PlayActionVoice(int32_t meldType)
{
    switch (meldType) {
    case 1: PlayVoice(GBK_TEXT("吃.wav")); break;
    case 2: PlayVoice(GBK_TEXT("碰.wav")); break;
    case 128: PlayVoice(GBK_TEXT("杠.wav")); break;
    default: break;
    }
}
