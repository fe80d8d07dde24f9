// Entity base: life cycle on the screen, changes and their propagation to following children.
#include "engine/screen/Entity.h"

#include "engine/core/EngineLog.h"
#include "engine/screen/Screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Parent chains are short; a longer walk means the registry itself is damaged.
constexpr int kMaxAncestors = 100000;

// Adding one before halving rounds odd sizes up: 5 gives 3, 4 gives 2. The sum is made in 64 bits
// because INT32_MAX + 1 would overflow.
int32_t HalfUp(int32_t value) { return int32_t((int64_t(value) + 1) / 2); }

// Sums and differences of coordinates are made in 64 bits and brought back here, so an extreme
// value stops at the int32 limit instead of wrapping to the other side.
int32_t Saturate(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Shared by all entities, so that two entities never hold the same stamp.
std::atomic<uint64_t> g_LastChangeStamp{0};

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
int32_t Nearest(double value)
{
    // Clamped while still a double, because converting a double outside the integer's range is
    // undefined.
    return Saturate(int64_t(std::clamp(std::round(value), double(INT32_MIN), double(INT32_MAX))));
}

}  // namespace

bool IsEntityTypeCode(int32_t typeCode)
{
    switch (typeCode) {
    case kDrawableNone:
    case kDrawablePicture:
    case kDrawableKeyframed:
    case kDrawablePointList:
    case kDrawableCallbackList:
    case kDrawableMirror:
    case kDrawablePlane:
    case kDrawableParticles:
        return true;
    default:
        return false;
    }
}

// Even a fresh entity takes a stamp, so two new entities never compare equal on the initial 0.
CEntity::CEntity() { NoteChange(); }

CEntity::~CEntity()
{
    // The layer keeps a pointer to the transform and the drawable: the item goes first.
    DetachFromScreen();
}

// Takes over the other's identity, screen item, drawable and links. Children and parent name this
// entity by id, so they need no update, but the registry must find the id at the new address. An
// item held by the target must be taken off first, as the move assignment does, because its handle
// is overwritten here.
void CEntity::MoveFrom(CEntity& other) noexcept
{
    NoteChange();
    other.NoteChange();
    m_Id = other.m_Id;
    m_ItemHandle = other.m_ItemHandle;
    m_Layer = other.m_Layer;
    m_ControlId = other.m_ControlId;
    m_Drawable = std::move(other.m_Drawable);
    m_ParentId = other.m_ParentId;
    m_Children = std::move(other.m_Children);
    m_Screen = other.m_Screen;
    m_Registry = other.m_Registry;
    m_OwnsDrawable = other.m_OwnsDrawable;
    m_TypeCode = other.m_TypeCode;
    m_Transform = other.m_Transform;
    m_Visible = other.m_Visible;
    m_Alpha = other.m_Alpha;
    m_TransformDirty = other.m_TransformDirty;
    m_HitTestable = other.m_HitTestable;
    // The item was given the address of the transform inside the other object, so it must be given
    // this one. The drawable block lives on the heap and keeps its address.
    if (m_Screen && m_Layer != -1)
        m_Screen->UpdateItem(m_Layer, m_ItemHandle, m_Visible ? 1 : 0, m_Alpha, &m_Transform);
    // With the layer at -1 the other's destructor finds no item to remove; otherwise it would take
    // off the one that now belongs here.
    other.m_ItemHandle = 0;
    other.m_Layer = -1;
    other.m_Screen = nullptr;
    other.m_OwnsDrawable = false;
    other.m_ParentId = 0;
    other.m_Children.clear();
}

CEntity::CEntity(CEntity&& other) noexcept { MoveFrom(other); }

CEntity& CEntity::operator=(CEntity&& other) noexcept
{
    // A self-move would first take the entity's own item off the screen and then clear its links.
    if (this != &other) {
        DetachFromScreen();
        MoveFrom(other);
    }
    return *this;
}

// Makes the object an unlinked, off-screen entity of the given kind. Transform, visibility and
// alpha are left for InitTransform, and the registry stays. The children's own parent ids are not
// touched here; Destroy is the call that unlinks both ends.
void CEntity::Init(int32_t typeCode)
{
    NoteChange();
    // Must come before the handle and layer are reset, since removal needs both, and before the
    // drawable the item points at is freed.
    DetachFromScreen();
    m_Id = 0;
    m_ItemHandle = 0;
    m_Layer = -1;
    m_ControlId = 0;
    m_ParentId = 0;
    m_Children.clear();
    m_Drawable.reset();
    m_OwnsDrawable = false;
    m_HitTestable = false;
    m_TypeCode = typeCode;
}

void CEntity::InitTransform(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t height, double angle,
                            int32_t zOrder, bool visible, double alpha)
{
    NoteChange();
    (void)name;
    // Starting from a default transform also drops an earlier clip and draw flags, which the
    // parameters do not cover.
    m_Transform = EntityTransform();
    m_Transform.sceneX = x;
    m_Transform.sceneY = y;
    m_Transform.width = width;
    m_Transform.height = height;
    m_Transform.angle = angle;
    m_Transform.zOrder = zOrder;
    m_Transform.radius = TransformRadius(width, height);
    m_Visible = visible;
    m_Alpha = alpha;
    // This also takes an attached entity off the screen, so it has to be attached again after its
    // drawable is set up.
    FreeDrawable();
}

// Attaching again replaces the present item. The checks come before the detach, so a bad layer or
// an absent drawable leaves that item in place; if the screen itself refuses the new item, the
// entity ends up off the screen.
uint32_t CEntity::AttachToScreen(CScreen& screen, int32_t layer)
{
    NoteChange();
    // A plain entity may go on the screen with a null drawable; every other kind needs its block
    // first.
    if (m_TypeCode != kDrawableNone && (!m_OwnsDrawable || !m_Drawable))
        return 0;
    if (layer < 0 || layer >= CScreen::kLayerCount)
        return 0;
    DetachFromScreen();
    const uint32_t handle =
        screen.AddItem(layer, m_Id, &m_Transform, m_Alpha, m_Visible ? 1 : 0, m_Drawable.get());
    if (handle == 0)
        return 0;
    m_Screen = &screen;
    m_ItemHandle = handle;
    m_Layer = layer;
    // AddItem is not told about hit testing, so a setting made while the entity was off the screen
    // is passed on here.
    if (m_HitTestable)
        screen.SetItemHitTestable(layer, handle, true);
    return handle;
}

// Layer -1 is the mark for being off the screen, which makes a second call harmless. The screen
// pointer is kept, so code that uses it for the item tests the layer as well.
void CEntity::DetachFromScreen()
{
    NoteChange();
    if (m_Layer != -1 && m_Screen)
        m_Screen->RemoveItem(m_Layer, m_ItemHandle);
    m_Layer = -1;
    m_ItemHandle = 0;
}

// Links go first and the drawable last, because freeing it may run callbacks, which then find the
// entity already unlinked. The id and registry are kept, as the links are resolved through them on
// the way.
void CEntity::Destroy()
{
    NoteChange();
    for (const ChildLink& link : m_Children)
        if (CEntity* child = Resolve(link.childId); child && child->m_ParentId == m_Id) {
            // Children are only unlinked here, whatever their flags; kFollowDestroy is not acted
            // on.
            child->m_ParentId = 0;
            child->NoteChange();
        }
    m_Children.clear();
    m_Children.shrink_to_fit();
    if (CEntity* parent = GetParent())
        parent->RemoveChild(m_Id);
    // RemoveChild normally clears this already; the line covers a parent that the registry no
    // longer finds.
    m_ParentId = 0;
    DetachFromScreen();
    FreeDrawable();
}

void CEntity::SetDrawable(std::unique_ptr<DrawableBlock> drawable)
{
    NoteChange();
    if (!drawable) {
        FreeDrawable();
        return;
    }
    // The screen item points at the block: a kind set up again refills the same block, so the
    // item (and its handle, which links and controls may name) stays as it is.
    if (m_Drawable && m_Drawable.get() != drawable.get()) {
        // Held aside so that the assignment below does not free the old record while the block is
        // half replaced.
        std::unique_ptr<CDrawableRecord> replaced = std::move(m_Drawable->data);
        *m_Drawable = std::move(*drawable);
        m_OwnsDrawable = true;
        // Last: freeing the old record may run callbacks.
        replaced.reset();
        return;
    }
    m_Drawable = std::move(drawable);
    m_OwnsDrawable = true;
}

void CEntity::FreeDrawable()
{
    NoteChange();
    if (m_Layer != -1) {
        // Never leave the layer pointing at freed kind data.
        DetachFromScreen();
    }
    // Freeing a kind's data may run callbacks (a callback list) that reach back into the scene:
    // the entity is left consistent first and not touched afterwards.
    std::unique_ptr<DrawableBlock> freed = std::move(m_Drawable);
    // AttachToScreen refuses a non-plain kind from here on, until SetDrawable hands over a new
    // block.
    m_OwnsDrawable = false;
    freed.reset();
}

// Off the screen nothing is sent, the dirty flag stays set for a later refresh, and the followers
// are not refreshed either. The result counts all links, not the children that were refreshed.
int CEntity::Refresh()
{
    NoteChange();
    if (m_Layer == -1 || !m_Screen)
        return 0;
    if (m_TransformDirty) {
        // The size operations leave the radius alone; it is brought up to date once here, before
        // the transform is sent.
        m_Transform.radius = TransformRadius(m_Transform.width, m_Transform.height);
        m_Screen->UpdateItem(m_Layer, m_ItemHandle, m_Visible ? 1 : 0, m_Alpha, &m_Transform);
    } else {
        // Visibility and alpha go out each time; a null transform stands for no change in it.
        m_Screen->UpdateItem(m_Layer, m_ItemHandle, m_Visible ? 1 : 0, m_Alpha, nullptr);
    }
    m_TransformDirty = false;
    ForFollowers(kFollowRefresh, [](CEntity& child) { child.Refresh(); });
    return int(m_Children.size());
}

void CEntity::MarkForRedraw()
{
    if (m_Layer != -1 && m_Screen)
        m_Screen->ForceRedraw(m_Layer, m_ItemHandle);
}

// Callers must have checked the layer and screen first. An entity with children gets null, so its
// caller takes the path through Refresh, which also reaches them.
const LayerItem* CEntity::ItemAsRefreshed(int32_t& width, int32_t& height) const
{
    const LayerItem* item = m_Screen->FindItem(m_Layer, m_ItemHandle);
    // The order matters: the drawable is tested before it is used, and GetDrawnSize fills width
    // and height before they are compared. A picture of 100 by 50 shown at 200 by 50 fails the
    // last comparisons as scaled.
    if (m_TransformDirty || !m_Children.empty() || !item || !item->drawable || !item->drawable->data ||
        !item->drawable->data->GetDrawnSize(width, height) || item->visible != (m_Visible ? 1 : 0) ||
        item->alpha != m_Alpha || item->transform.angle != 0 || (item->transform.drawFlags & kDrawInvert) ||
        item->transform.width != width || item->transform.height != height)
        return nullptr;
    return item;
}

// The part is cut to the picture and moved to its place on the screen. For a 51 by 40 picture
// centred at (100, 100), the corner is (100 - 26, 100 - 20) = (74, 80), and a part with left 10,
// top 5, right 200, bottom 20 becomes 84, 85, 125, 100.
EngineRect CEntity::PlacedPart(const LayerItem& item, int32_t width, int32_t height, const EngineRect& part)
{
    // Placed as the screen places an unturned picture: half its side, rounded up, before the
    // centre.
    const int64_t left = int64_t(item.transform.screenX) - HalfUp(width);
    const int64_t top = int64_t(item.transform.screenY) - HalfUp(height);
    return EngineRect{Saturate(left + std::max(part.left, 0)), Saturate(top + std::max(part.top, 0)),
                      Saturate(left + std::min(part.right, width)), Saturate(top + std::min(part.bottom, height))};
}

void CEntity::MarkPlacedPart(const LayerItem& item, int32_t width, int32_t height, const EngineRect& part)
{
    m_Screen->MarkItemPartDirty(m_Layer, m_ItemHandle, PlacedPart(item, width, height, part));
}

bool CEntity::IsPartCovered(const EngineRect& part) const
{
    if (m_Layer == -1 || !m_Screen || part.IsEmpty())
        return false;
    int32_t width = 0, height = 0;
    const LayerItem* item = ItemAsRefreshed(width, height);
    if (!item || !item->visible || !item->inView)
        return false;
    return m_Screen->IsItemPartCovered(m_Layer, m_ItemHandle, PlacedPart(*item, width, height, part));
}

void CEntity::MarkPartForRedraw(const EngineRect& part)
{
    if (m_Layer == -1 || !m_Screen || part.IsEmpty())
        return;
    int32_t width = 0, height = 0;
    const LayerItem* item = ItemAsRefreshed(width, height);
    if (!item) {
        Refresh();
        MarkForRedraw();
        return;
    }
    if (!item->visible || !item->inView)
        return;
    MarkPlacedPart(*item, width, height, part);
}

bool CEntity::MarkNewLookParts(const DrawnLook& before, std::span<const EngineRect> parts)
{
    if (m_Layer == -1 || !m_Screen)
        return false;
    int32_t width = 0, height = 0;
    const LayerItem* item = ItemAsRefreshed(width, height);
    // What the screen shows of the item must be the look the change started from.
    DrawnLook now;
    // Record, type and look must all match what the screen last noted for the item, otherwise
    // repainting some parts would leave older content in the rest. GetLook only has to succeed;
    // its value is not used further.
    if (!item || !item->visible || !item->inView || !item->lookKnown ||
        item->lookRecord != item->drawable->data.get() || item->lookType != item->drawable->type ||
        item->look != before || !item->drawable->data->GetLook(now))
        return false;
    // Copied, so that the placement of the parts does not depend on what TakeItemLook does to the
    // item.
    const LayerItem placed = *item;
    NoteChange();
    m_Screen->TakeItemLook(m_Layer, m_ItemHandle);
    for (const EngineRect& part : parts)
        if (!part.IsEmpty())
            MarkPlacedPart(placed, width, height, part);
    return true;
}

// fetch_add returns the old value, so the first stamp is 1 and 0 is never handed out. Relaxed
// order is enough: the stamps need only be unique and order no other data.
void CEntity::NoteChange() { m_ChangeStamp = g_LastChangeStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

// Id 0 means no entity. A found pointer is for use at once and is not stored, since links are kept
// by id.
CEntity* CEntity::Resolve(int32_t id) const
{
    if (id == 0 || !m_Registry)
        return nullptr;
    return m_Registry->FindEntity(id);
}

CEntity* CEntity::GetParent() const { return Resolve(m_ParentId); }

// A verified link compares the handle noted when the link was made with its present owner on this
// entity's layer. A child that moved to another layer or got another handle therefore stops
// following, though its link stays in the list.
bool CEntity::LinkStillValid(const ChildLink& link) const
{
    if (!(link.flags & kFollowVerified))
        return true;
    return m_Screen && m_Layer != -1 && m_Screen->GetItemOwner(m_Layer, link.childHandle) == link.childId;
}

// Each operation calls itself on the child, which passes it on to its own followers, so a change
// runs down the whole tree. The recursion ends because AddChild refuses a link that would close a
// circle.
template <typename Operation>
void CEntity::ForFollowers(uint32_t flag, Operation op)
{
    // By index and by id: a child's own operation may not touch this list, but it must not be
    // able to leave us holding a stale reference if it does.
    for (size_t i = 0; i < m_Children.size(); ++i) {
        const ChildLink link = m_Children[i];
        if (!(link.flags & flag) || !LinkStillValid(link))
            continue;
        CEntity* child = Resolve(link.childId);
        // A link whose child is gone or now names another parent is passed over, not removed.
        if (!child || child == this || child->m_ParentId != m_Id)
            continue;
        op(*child);
    }
}

// Followers get the same offset, even a zero one, which moves nothing but still renews their
// stamps.
void CEntity::MoveBy(int32_t dx, int32_t dy)
{
    NoteChange();
    if (dx != 0 || dy != 0) {
        m_Transform.sceneX = Saturate(int64_t(m_Transform.sceneX) + dx);
        m_Transform.sceneY = Saturate(int64_t(m_Transform.sceneY) + dy);
        m_TransformDirty = true;
    }
    ForFollowers(kFollowMove, [&](CEntity& child) { child.MoveBy(dx, dy); });
}

// Works by difference, so followers keep their distance: going from (10, 20) to (15, 18) moves
// them by (5, -2).
void CEntity::MoveTo(int32_t x, int32_t y)
{
    MoveBy(Saturate(int64_t(x) - m_Transform.sceneX), Saturate(int64_t(y) - m_Transform.sceneY));
}

// The angle is summed without being brought back into one turn: 350 plus 20 is kept as 370.
void CEntity::RotateBy(double degrees)
{
    NoteChange();
    if (degrees != 0.0) {
        m_Transform.angle += degrees;
        m_TransformDirty = true;
    }
    const int32_t px = m_Transform.sceneX, py = m_Transform.sceneY;
    ForFollowers(kFollowRotation, [&](CEntity& child) { child.RotateAround(px, py, degrees); });
}

// Followers turn by the difference: from 30 to 90 they turn by 60 about this centre. The own angle
// is assigned, not added to, so it is exactly the one asked for.
void CEntity::SetAngle(double degrees)
{
    NoteChange();
    const double difference = degrees - m_Transform.angle;
    if (difference != 0.0) {
        m_Transform.angle = degrees;
        m_TransformDirty = true;
    }
    const int32_t px = m_Transform.sceneX, py = m_Transform.sceneY;
    ForFollowers(kFollowRotation, [&](CEntity& child) { child.RotateAround(px, py, difference); });
}

// Positive angles turn counter-clockwise on the screen, as y grows downwards: a centre 10 to the
// right of the pivot, turned by 90, lands 10 above it. The result is rounded to whole pixels, so
// many small turns can drift from one large one.
void CEntity::RotateAround(int32_t px, int32_t py, double degrees)
{
    if (degrees == 0.0)
        return;
    const double a = degrees * 3.14159 / 180.0;
    const double dx = double(m_Transform.sceneX) - px;
    const double dy = double(m_Transform.sceneY) - py;
    const int32_t x = Saturate(int64_t(px) + Nearest(std::cos(a) * dx + std::sin(a) * dy));
    const int32_t y = Saturate(int64_t(py) + Nearest(std::cos(a) * dy - std::sin(a) * dx));
    MoveTo(x, y);
    // After the move, so that the entity's own followers turn about its new centre.
    RotateBy(degrees);
}

void CEntity::ShiftZOrder(int32_t dz)
{
    NoteChange();
    if (dz != 0) {
        // Added as unsigned, because signed overflow is undefined; past the limit the order wraps
        // instead of saturating as coordinates do.
        m_Transform.zOrder = int32_t(uint32_t(m_Transform.zOrder) + uint32_t(dz));
        m_TransformDirty = true;
    }
    ForFollowers(kFollowZOrder, [&](CEntity& child) { child.ShiftZOrder(dz); });
}

// Difference and sum wrap alike, so the wanted value is reached exactly even where the difference
// does not fit an int32.
void CEntity::SetZOrder(int32_t z) { ShiftZOrder(int32_t(uint32_t(z) - uint32_t(m_Transform.zOrder))); }

// The handle must be on this entity's own layer, otherwise nothing happens. An item at 40 puts
// this entity at 50, and its z-order followers shift by the same difference.
void CEntity::PlaceAbove(uint32_t otherHandle)
{
    if (m_Layer == -1 || !m_Screen || !m_Screen->FindItem(m_Layer, otherHandle))
        return;
    SetZOrder(int32_t(uint32_t(m_Screen->GetItemZOrder(m_Layer, otherHandle)) + 10u));
}

// Followers grow by the same number of pixels, not in proportion: a parent going from 100 to 120
// takes a child from 30 to 50. Scale is the proportional one.
void CEntity::ResizeBy(int32_t dw, int32_t dh)
{
    NoteChange();
    if (dw != 0 || dh != 0) {
        m_Transform.width = Saturate(int64_t(m_Transform.width) + dw);
        m_Transform.height = Saturate(int64_t(m_Transform.height) + dh);
        m_TransformDirty = true;
    }
    ForFollowers(kFollowSize, [&](CEntity& child) { child.ResizeBy(dw, dh); });
}

// Followers get the difference, not the size itself, so they do not become as large as the parent.
void CEntity::SetSize(int32_t width, int32_t height)
{
    ResizeBy(Saturate(int64_t(width) - m_Transform.width), Saturate(int64_t(height) - m_Transform.height));
}

// Each follower's own size is multiplied, while its position stays. Results are cut towards zero,
// so 25 times 1.5 gives 37 and repeated scaling loses fractions.
void CEntity::Scale(double sx, double sy)
{
    NoteChange();
    if (sx != 1.0 || sy != 1.0) {
        auto scaled = [](int32_t value, double factor) {
            const double result = double(value) * factor;
            if (!(result == result))  // NaN
                return value;
            // Clamped before the conversion, since a large factor may exceed the int32 range.
            return int32_t(std::clamp(result, double(INT32_MIN), double(INT32_MAX)));
        };
        m_Transform.width = scaled(m_Transform.width, sx);
        m_Transform.height = scaled(m_Transform.height, sy);
        m_TransformDirty = true;
    }
    ForFollowers(kFollowSize, [&](CEntity& child) { child.Scale(sx, sy); });
}

// Shows the visibility followers and the children that Hide marked. A hide-only child that was
// already hidden when the parent hid carries no mark and stays hidden.
void CEntity::Show()
{
    NoteChange();
    m_Visible = true;
    for (size_t i = 0; i < m_Children.size(); ++i) {
        ChildLink& link = m_Children[i];
        const bool follows = (link.flags & kFollowVisibility) != 0;
        const bool marked = (link.flags & kFollowHiddenMark) != 0;
        if ((!follows && !marked) || !LinkStillValid(link))
            continue;
        // The mark serves for one showing only. It is cleared, and the id copied, before the child
        // runs, since the reference into the list is not to be used after that.
        link.flags &= ~kFollowHiddenMark;
        const int32_t childId = link.childId;
        CEntity* child = Resolve(childId);
        if (child && child != this && child->m_ParentId == m_Id)
            child->Show();
    }
}

// Of two hide-only children, one shown and one hidden, just the shown one is marked, so the next
// Show brings back that one alone. Hiding twice keeps the mark, as the child is then no longer
// visible.
void CEntity::Hide()
{
    NoteChange();
    m_Visible = false;
    for (size_t i = 0; i < m_Children.size(); ++i) {
        const ChildLink link = m_Children[i];
        if (!(link.flags & (kFollowVisibility | kFollowHideOnly)) || !LinkStillValid(link))
            continue;
        CEntity* child = Resolve(link.childId);
        if (!child || child == this || child->m_ParentId != m_Id)
            continue;
        if (link.flags & kFollowVisibility) {
            child->Hide();
        } else if (child->m_Visible) {
            // Written through the index because the link above is a copy.
            m_Children[i].flags |= kFollowHiddenMark;
            child->Hide();
        }
    }
}

// Followers take the same value; it is not multiplied with their own. The transform is not marked
// dirty, since Refresh sends alpha in any case.
void CEntity::SetAlpha(double alpha)
{
    NoteChange();
    m_Alpha = alpha;
    ForFollowers(kFollowAlpha, [&](CEntity& child) { child.SetAlpha(alpha); });
}

// Unlike the other setters this one reaches the screen item at once, without Refresh. Off the
// screen the value is kept for AttachToScreen.
void CEntity::SetActive(bool on)
{
    NoteChange();
    m_HitTestable = on;
    if (m_Layer != -1 && m_Screen)
        m_Screen->SetItemHitTestable(m_Layer, m_ItemHandle, on);
    ForFollowers(kFollowActive, [&](CEntity& child) { child.SetActive(on); });
}

// Followers get the very same rectangle, not one shifted to their position.
void CEntity::SetClip(const EngineRect& clip)
{
    NoteChange();
    m_Transform.clip = clip;
    m_Transform.drawFlags |= kDrawClip;
    m_TransformDirty = true;
    ForFollowers(kFollowClip, [&](CEntity& child) { child.SetClip(clip); });
}

// Replaces the whole set, including the clip and in-view bits, so a caller that wants to add a
// flag must pass the present ones too. Children are not affected.
void CEntity::SetDrawFlags(uint32_t flags)
{
    NoteChange();
    m_Transform.drawFlags = flags;
    m_TransformDirty = true;
}

bool CEntity::IsSelfOrAncestor(int32_t id) const
{
    if (id == m_Id)
        return true;
    int32_t ancestor = m_ParentId;
    for (int steps = 0; ancestor != 0 && steps < kMaxAncestors; ++steps) {
        if (ancestor == id)
            return true;
        const CEntity* parent = Resolve(ancestor);
        // A parent that is no longer found ends the chain, so nothing above it can be an ancestor.
        if (!parent)
            return false;
        ancestor = parent->m_ParentId;
    }
    // A chain that does not end is treated as a cycle.
    return ancestor != 0;
}

// A child has one parent, so it is taken from its present one first. Adding a child this entity
// already has moves its link to the end with the new flags. Checks come before any link changes,
// so a refusal leaves the old parent in place.
int CEntity::AddChild(CEntity* child, uint32_t flags)
{
    NoteChange();
    if (!child)
        return 0;
    if (child->m_Id == 0 || m_Id == 0 || !m_Registry) {
        WriteLog("entity %d: child %d refused, not stored by id", m_Id, child->m_Id);
        return 0;
    }
    if (child == this || IsSelfOrAncestor(child->m_Id)) {
        WriteLog("entity %d: child %d refused, it would be its own ancestor", m_Id, child->m_Id);
        return 0;
    }
    // The handle is looked up on this entity's layer, so both must be on the screen in the same
    // layer.
    if ((flags & kFollowVerified) &&
        (!m_Screen || m_Layer == -1 || m_Screen->GetItemOwner(m_Layer, child->m_ItemHandle) != child->m_Id))
        return 0;
    if (child->m_ParentId != 0) {
        if (CEntity* parent = child->GetParent())
            parent->RemoveChild(child->m_Id);
        // Needed when the old parent is no longer found and RemoveChild could not clear the id.
        child->m_ParentId = 0;
    }
    if (m_Children.size() == m_Children.capacity())
        m_Children.reserve(m_Children.size() + 10);
    child->m_ParentId = m_Id;
    child->NoteChange();
    // The child's handle is noted as it is now, and stays so if the child is attached again later.
    m_Children.push_back(ChildLink{child->m_Id, child->m_ItemHandle, flags});
    return int(m_Children.size());
}

// The result is the number of links left, so 0 means either that the last one was removed or that
// there was no such child. The child itself stays as it is on the screen.
int CEntity::RemoveChild(int32_t childId)
{
    NoteChange();
    auto found = std::find_if(m_Children.begin(), m_Children.end(),
                              [&](const ChildLink& link) { return link.childId == childId; });
    if (found == m_Children.end())
        return 0;
    if (CEntity* child = Resolve(childId); child && child->m_ParentId == m_Id) {
        child->m_ParentId = 0;
        child->NoteChange();
    }
    m_Children.erase(found);
    return int(m_Children.size());
}

// Adds to the link's flags and returns the resulting set, with 0 for an unknown child. The noted
// handle is not renewed, so a kFollowVerified added here is checked against the one from AddChild.
uint32_t CEntity::SetChildFlags(int32_t childId, uint32_t flags)
{
    NoteChange();
    for (ChildLink& link : m_Children)
        if (link.childId == childId)
            return link.flags |= flags;
    return 0;
}

// A result of 0 means either no such child or no flags left.
uint32_t CEntity::ClearChildFlags(int32_t childId, uint32_t flags)
{
    NoteChange();
    for (ChildLink& link : m_Children)
        if (link.childId == childId)
            return link.flags &= ~flags;
    return 0;
}

// Null also stands for a link whose child is gone or has another parent, so a loop up to
// GetChildCount must test each result.
CEntity* CEntity::GetChild(size_t index) const
{
    if (index >= m_Children.size())
        return nullptr;
    CEntity* child = Resolve(m_Children[index].childId);
    return child && child->m_ParentId == m_Id ? child : nullptr;
}

// Both sides use the rounded-up half, so an odd size spans one pixel more than it says: width 5 at
// x 10 gives left 7 and right 13.
int32_t CEntity::GetLeft() const { return Saturate(int64_t(m_Transform.sceneX) - HalfUp(m_Transform.width)); }
int32_t CEntity::GetRight() const { return Saturate(int64_t(m_Transform.sceneX) + HalfUp(m_Transform.width)); }
int32_t CEntity::GetTop() const { return Saturate(int64_t(m_Transform.sceneY) - HalfUp(m_Transform.height)); }
int32_t CEntity::GetBottom() const { return Saturate(int64_t(m_Transform.sceneY) + HalfUp(m_Transform.height)); }

EnginePoint CEntity::ViewToWorld(EnginePoint viewPoint) const
{
    // Off the screen there is no layer to convert by, so the point comes back unchanged.
    if (m_Layer == -1 || !m_Screen)
        return viewPoint;
    return m_Screen->ViewToWorld(m_Layer, viewPoint.x, viewPoint.y);
}
