// Render layer bookkeeping: view tests, the drawing order, dirty areas and their merging, and the
// selection of the items a frame's dirty rectangles touch.
#include "engine/screen/RenderLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

int32_t HalfUp(int32_t value) { return int32_t((int64_t(value) + 1) / 2); }

int32_t Narrow(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The item's box as the view test sees it: right and bottom one pixel beyond.
EngineRect TestBox(const EntityTransform& transform)
{
    EngineRect box;
    box.left = Narrow(int64_t(transform.screenX) - HalfUp(transform.width));
    box.top = Narrow(int64_t(transform.screenY) - HalfUp(transform.height));
    box.right = Narrow(int64_t(box.left) + transform.width + 1);
    box.bottom = Narrow(int64_t(box.top) + transform.height + 1);
    return box;
}

bool PointInRect(const EngineRect& rectangle, int64_t x, int64_t y)
{
    return x >= rectangle.left && x < rectangle.right && y >= rectangle.top && y < rectangle.bottom;
}

// True when key a sorts after key b: z order (signed), then owner id (unsigned).
bool SortsAfter(int32_t zOrderA, uint32_t ownerA, int32_t zOrderB, uint32_t ownerB)
{
    if (zOrderA != zOrderB)
        return zOrderA > zOrderB;
    return ownerA > ownerB;
}

bool SameTransform(const EntityTransform& a, const EntityTransform& b)
{
    return a.angle == b.angle && a.screenX == b.screenX && a.screenY == b.screenY && a.sceneX == b.sceneX &&
           a.sceneY == b.sceneY && a.zOrder == b.zOrder && a.width == b.width && a.height == b.height &&
           a.radius == b.radius && a.drawFlags == b.drawFlags && a.clip == b.clip;
}

// True when the item's drawable still shows the look kept with it: the same record of the same
// kind telling the same look.
bool KeepsLook(const LayerItem& item)
{
    const CDrawableRecord* record = item.drawable ? item.drawable->data.get() : nullptr;
    DrawnLook look;
    return record && record == item.lookRecord && item.drawable->type == item.lookType && record->GetLook(look) &&
           look == item.look;
}

}  // namespace

void CRenderLayer::KeepLook(LayerItem& item)
{
    const CDrawableRecord* record = item.drawable ? item.drawable->data.get() : nullptr;
    item.lookRecord = record;
    item.lookType = item.drawable ? item.drawable->type : 0;
    item.look = DrawnLook();
    item.lookKnown = record && record->GetLook(item.look);
}

bool CRenderLayer::Unchanged(const LayerItem& item, const EntityTransform* next, int32_t visible, double alpha)
{
    if (!item.lookKnown || item.visible != visible || item.alpha != alpha)
        return false;
    if (next && !SameTransform(item.transform, *next))
        return false;
    return KeepsLook(item);
}

void CRenderLayer::Unforce(LayerItem& item)
{
    // As an update that takes the same place again: the forced redraw is dropped. Drawn where
    // no area is dirty, it would change no pixel that is shown.
    if (!item.forced)
        return;
    const OrderPosition position = FindInOrder(item);
    if (position != m_drawingOrder.end())
        position->forced = 0;
    item.forced = 0;
}

void CRenderLayer::SetInViewBits(EntityTransform& transform, bool inView)
{
    if (inView)
        transform.drawFlags |= kDrawInViewBits;
    else
        transform.drawFlags &= ~kDrawInViewBits;
}

LayerItem* CRenderLayer::Find(uint32_t handle)
{
    return const_cast<LayerItem*>(std::as_const(*this).FindItem(handle));
}

const LayerItem* CRenderLayer::FindItem(uint32_t handle) const
{
    // The screen looks an item up to read it and again to update it.
    FoundItem& slot = m_found[handle % kFoundItems];
    if (slot.item && slot.handle == handle)
        return slot.item;
    auto found = m_items.find(handle);
    if (found == m_items.end())
        return nullptr;
    slot = FoundItem{handle, &found->second};
    return slot.item;
}

int32_t CRenderLayer::GetOwner(uint32_t handle) const
{
    const LayerItem* item = FindItem(handle);
    return item ? item->owner : 0;
}

void CRenderLayer::SetView(const ViewportInfo& viewport)
{
    m_halfWidth = viewport.halfWidth;
    m_halfHeight = viewport.halfHeight;
    m_viewWidth = viewport.width;
    m_viewHeight = viewport.height;
    m_centreX = viewport.centreX;
    m_centreY = viewport.centreY;
    double half = std::hypot(double(m_halfWidth), double(m_halfHeight));
    m_viewRadius = Narrow(int64_t(half + 0.5));
    Recompute();
}

void CRenderLayer::SetViewCentre(const ViewportInfo& viewport)
{
    m_centreX = viewport.centreX;
    m_centreY = viewport.centreY;
    Recompute();
}

namespace {

// The box a turned item's pixels are taken from: the blitters round a turned pixel's source row
// up, so what they draw reaches one row above the box's top edge (in the box's own turned frame).
EngineRect TurnedSourceBox(const EntityTransform& transform)
{
    EngineRect box = TestBox(transform);
    box.top = Narrow(int64_t(box.top) - 1);
    return box;
}

}  // namespace

bool CRenderLayer::RotatedBoxMayTouch(const EntityTransform& transform, const EngineRect& rectangle)
{
    // However it is turned, the box stays within the circle through its farthest corner: a
    // rectangle clear of that circle's square (with a margin for the rounding in
    // RotatedBoxTouches) cannot be touched, and most of the table's cards are far from a small
    // changed area.
    const EngineRect box = TurnedSourceBox(transform);
    const int32_t cx = transform.screenX;
    const int32_t cy = transform.screenY;
    const auto far = [](int64_t a, int64_t b) { return std::max(std::abs(a), std::abs(b)); };
    const double dx = double(far(int64_t(box.left) - cx, int64_t(box.right) - cx));
    const double dy = double(far(int64_t(box.top) - cy, int64_t(box.bottom) - cy));
    const double reach = std::sqrt(dx * dx + dy * dy) + 3.0;
    return !(double(rectangle.right) < cx - reach || double(rectangle.left) > cx + reach ||
             double(rectangle.bottom) < cy - reach || double(rectangle.top) > cy + reach);
}

bool CRenderLayer::RotatedBoxTouches(const EntityTransform& transform, const EngineRect& rectangle) const
{
    const EngineRect box = TurnedSourceBox(transform);
    const int32_t cx = transform.screenX;
    const int32_t cy = transform.screenY;
    if (!RotatedBoxMayTouch(transform, rectangle))
        return false;
    const EnginePointD corners[4] = {
        RotatePointD(box.left, box.top, cx, cy, transform.angle, 1),
        RotatePointD(box.right, box.top, cx, cy, transform.angle, 1),
        RotatePointD(box.right, box.bottom, cx, cy, transform.angle, 1),
        RotatePointD(box.left, box.bottom, cx, cy, transform.angle, 1),
    };
    const EnginePointD edges[4] = {
        {double(rectangle.left), double(rectangle.top)},
        {double(rectangle.right), double(rectangle.top)},
        {double(rectangle.right), double(rectangle.bottom)},
        {double(rectangle.left), double(rectangle.bottom)},
    };
    for (int i = 0; i < 4; ++i) {
        const EnginePointD& a = corners[i];
        const EnginePointD& b = corners[(i + 1) % 4];
        for (int j = 0; j < 4; ++j) {
            const EnginePointD& c = edges[j];
            const EnginePointD& d = edges[(j + 1) % 4];
            if (SegmentIntersect(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, nullptr) != 0)
                return true;
        }
    }
    if (PointInRect(rectangle, cx, cy))
        return true;
    EnginePoint centre{Narrow((int64_t(rectangle.left) + rectangle.right + 1) / 2),
                       Narrow((int64_t(rectangle.top) + rectangle.bottom + 1) / 2)};
    EnginePoint back = RotatePoint(centre, cx, cy, transform.angle, 0);
    return PointInRect(box, back.x, back.y);
}

bool CRenderLayer::ViewTest(EntityTransform& transform) const
{
    transform.screenX = Narrow(int64_t(transform.sceneX) - m_centreX + m_halfWidth);
    transform.screenY = Narrow(int64_t(transform.sceneY) - m_centreY + m_halfHeight);
    const bool rotated = transform.angle != 0.0;
    if (rotated) {
        if (transform.radius <= 0)
            transform.radius = TransformRadius(transform.width, transform.height);
        int64_t dx = int64_t(transform.sceneX) - m_centreX;
        int64_t dy = int64_t(transform.sceneY) - m_centreY;
        int64_t reach = int64_t(m_viewRadius) + transform.radius;
        if (double(dx) * double(dx) + double(dy) * double(dy) >= double(reach) * double(reach))
            return false;
    } else {
        int64_t halfW = HalfUp(transform.width);
        int64_t halfH = HalfUp(transform.height);
        if (int64_t(transform.screenX) + halfW < 0 || int64_t(transform.screenX) - halfW >= m_viewWidth ||
            int64_t(transform.screenY) + halfH < 0 || int64_t(transform.screenY) - halfH >= m_viewHeight)
            return false;
    }
    if (!(transform.drawFlags & kDrawClip))
        return true;
    if (!rotated)
        return TestBox(transform).Intersects(transform.clip);
    return RotatedBoxTouches(transform, transform.clip);
}

size_t CRenderLayer::OrderIndex(const LayerItem& item) const
{
    // An item in the order holds its place under the key it has now: its transform is only
    // written after its place was looked up.
    const int32_t zOrder = item.transform.zOrder;
    const uint32_t owner = uint32_t(item.owner);
    auto at = std::partition_point(m_drawingOrder.begin(), m_drawingOrder.end(), [&](const OrderEntry& entry) {
        return SortsAfter(zOrder, owner, entry.zOrder, entry.owner);
    });
    for (; at != m_drawingOrder.end() && !SortsAfter(at->zOrder, at->owner, zOrder, owner); ++at)
        if (at->item == &item)
            return size_t(at - m_drawingOrder.begin());
    return m_drawingOrder.size();
}

void CRenderLayer::EnterDrawingOrder(LayerItem& item)
{
    item.forced = 0;
    if (!Drawable(item))
        return;
    const int32_t zOrder = item.transform.zOrder;
    const uint32_t owner = uint32_t(item.owner);
    auto position = std::partition_point(m_drawingOrder.begin(), m_drawingOrder.end(), [&](const OrderEntry& entry) {
        return !SortsAfter(entry.zOrder, entry.owner, zOrder, owner);
    });
    m_drawingOrder.insert(position, OrderEntry{zOrder, owner, &item, 0});
}

void CRenderLayer::ReenterDrawingOrder(OrderPosition position, LayerItem& item, bool draws)
{
    const bool enters = draws && Drawable(item);
    if (position == m_drawingOrder.end()) {
        if (enters)
            EnterDrawingOrder(item);
        return;
    }
    if (!enters) {
        m_drawingOrder.erase(position);
        return;
    }
    // Leaving and entering again puts the item after every other item that does not sort after
    // it: that is its own place when its neighbours still frame its key.
    const int32_t zOrder = item.transform.zOrder;
    const uint32_t owner = uint32_t(item.owner);
    const bool afterPrevious =
        position == m_drawingOrder.begin() || !SortsAfter((position - 1)->zOrder, (position - 1)->owner, zOrder, owner);
    const bool beforeNext = position + 1 == m_drawingOrder.end() ||
                            SortsAfter((position + 1)->zOrder, (position + 1)->owner, zOrder, owner);
    if (afterPrevious && beforeNext) {
        *position = OrderEntry{zOrder, owner, &item, 0};
        item.forced = 0;
        return;
    }
    m_drawingOrder.erase(position);
    EnterDrawingOrder(item);
}

std::vector<LayerItem> CRenderLayer::GetDrawingOrder() const
{
    std::vector<LayerItem> items;
    items.reserve(m_drawingOrder.size());
    for (const OrderEntry& entry : m_drawingOrder) {
        items.push_back(*entry.item);
        items.back().forced = entry.forced;
    }
    return items;
}

bool CRenderLayer::ItemsDrawnAfter(uint32_t handle, std::vector<const LayerItem*>& items) const
{
    items.clear();
    size_t first = 0;
    if (handle != 0) {
        const LayerItem* item = FindItem(handle);
        if (!item)
            return false;
        first = OrderIndex(*item);
        if (first >= m_drawingOrder.size())
            return false;
        ++first;
    }
    for (size_t index = first; index < m_drawingOrder.size(); ++index)
        items.push_back(m_drawingOrder[index].item);
    return true;
}

bool CRenderLayer::CollectBefore(uint32_t handle, const EngineRect& rectangle, int32_t layer,
                                 std::vector<std::pair<LayerItem, int32_t>>& items) const
{
    size_t end = m_drawingOrder.size();
    if (handle != 0) {
        const LayerItem* item = FindItem(handle);
        if (!item)
            return false;
        end = OrderIndex(*item);
        if (end >= m_drawingOrder.size())
            return false;
    }
    for (size_t index = 0; index < end; ++index) {
        const OrderEntry& entry = m_drawingOrder[index];
        EntityTransform probe = entry.item->transform;
        if (!ItemArea(probe).Intersects(rectangle))
            continue;
        if (entry.forced)
            return false;
        items.emplace_back(*entry.item, layer);
    }
    return true;
}

uint32_t CRenderLayer::AddItem(int32_t owner, EntityTransform* transformSource, double alpha, int32_t visible,
                               const DrawableBlock* drawable)
{
    if (!transformSource)
        return 0;
    LayerItem item;
    item.handle = m_handleCounter++;
    item.owner = owner;
    item.alpha = alpha;
    item.visible = visible != 0 ? 1 : 0;
    item.drawable = drawable;
    item.transformSource = transformSource;
    bool inView = ViewTest(*transformSource);
    item.inView = inView ? 1 : 0;
    SetInViewBits(*transformSource, inView);
    item.transform = *transformSource;
    KeepLook(item);
    auto [position, added] = m_items.emplace(item.handle, item);
    (void)added;
    if (item.inView && item.visible) {
        EnterDrawingOrder(position->second);
        m_dirty.push_back(item.transform);
    }
    return item.handle;
}

void CRenderLayer::UpdateItem(uint32_t handle, int32_t zOrder, int32_t visibility, double alpha,
                              EntityTransform* transformSource)
{
    LayerItem* item = Find(handle);
    if (!item)
        return;
    if (transformSource)
        item->transformSource = transformSource;
    EntityTransform& source = *item->transformSource;
    bool inView = ViewTest(source);
    int32_t visible = visibility == 1 ? 1 : visibility == 0 ? 0 : item->visible;
    EntityTransform next = source;
    SetInViewBits(next, inView);
    if (!Unchanged(*item, &next, visible, alpha)) {
        if (item->inView && item->visible)
            m_dirty.push_back(item->transform);
        if (inView && visible)
            m_dirty.push_back(source);
        const OrderPosition position = FindInOrder(*item);
        item->visible = visible;
        item->inView = inView ? 1 : 0;
        item->transform = next;
        item->alpha = alpha;
        KeepLook(*item);
        ReenterDrawingOrder(position, *item, inView && visible);
    } else {
        Unforce(*item);
    }
    SetInViewBits(source, inView);
    if (handle == m_focusHandle) {
        m_focusThreshold = zOrder - 1;
        if (visibility == 0)
            RemoveFocus(handle);
    }
}

void CRenderLayer::UpdateItemState(uint32_t handle, int32_t zOrder, int32_t visibility, double alpha)
{
    LayerItem* item = Find(handle);
    if (!item)
        return;
    int32_t visible = visibility == 1 ? 1 : visibility == 0 ? 0 : item->visible;
    if (!Unchanged(*item, nullptr, visible, alpha)) {
        if (item->inView && (item->visible || visible))
            m_dirty.push_back(item->transform);
        const OrderPosition position = FindInOrder(*item);
        item->visible = visible;
        item->alpha = alpha;
        KeepLook(*item);
        ReenterDrawingOrder(position, *item, item->inView && visible);
    } else {
        Unforce(*item);
    }
    if (handle == m_focusHandle) {
        m_focusThreshold = zOrder - 1;
        if (visibility == 0)
            RemoveFocus(handle);
    }
}

void CRenderLayer::RemoveItem(uint32_t handle)
{
    auto found = m_items.find(handle);
    if (found == m_items.end())
        return;
    LayerItem& item = found->second;
    if (item.inView && item.visible) {
        // What the screen shows is the copy taken at the last update; the entity may have moved
        // since without refreshing, so that area is cleared as well.
        m_dirty.push_back(item.transform);
        if (item.transformSource) {
            EntityTransform drawn = item.transform;
            EntityTransform current = *item.transformSource;
            if (ItemArea(current) != ItemArea(drawn))
                m_dirty.push_back(current);
        }
    }
    const OrderPosition position = FindInOrder(item);
    if (position != m_drawingOrder.end())
        m_drawingOrder.erase(position);
    if (FoundItem& slot = m_found[handle % kFoundItems]; slot.item == &item)
        slot = FoundItem();
    m_items.erase(found);
    m_hitMap.erase(handle);
    RemoveFocus(handle);
}

void CRenderLayer::ForceRedraw(uint32_t handle)
{
    LayerItem* item = Find(handle);
    if (!item)
        return;
    const OrderPosition position = FindInOrder(*item);
    if (position != m_drawingOrder.end())
        position->forced = item->forced = 1;
}

void CRenderLayer::TakeLook(uint32_t handle)
{
    if (LayerItem* item = Find(handle))
        KeepLook(*item);
}

bool CRenderLayer::IsMarkedForRedraw(uint32_t handle) const
{
    const LayerItem* item = FindItem(handle);
    if (!item)
        return false;
    const size_t index = OrderIndex(*item);
    return index < m_drawingOrder.size() && m_drawingOrder[index].forced != 0;
}

void CRenderLayer::Recompute()
{
    m_drawingOrder.clear();
    m_dirty.clear();
    for (auto& [handle, item] : m_items) {
        item.forced = 0;
        if (!item.transformSource)
            continue;
        EntityTransform& source = *item.transformSource;
        bool inView = ViewTest(source);
        item.inView = inView ? 1 : 0;
        SetInViewBits(source, inView);
        if (!inView)
            continue;
        item.transform = source;
        if (item.visible) {
            EnterDrawingOrder(item);
            m_dirty.push_back(item.transform);
        }
    }
}

int32_t CRenderLayer::MaxZOrder(bool all) const
{
    uint32_t highest = 0;
    for (const auto& [handle, item] : m_items)
        if (all || item.visible)
            highest = std::max(highest, uint32_t(item.transform.zOrder));
    return int32_t(highest);
}

EngineRect CRenderLayer::ItemArea(EntityTransform& transform) const
{
    EngineRect area;
    if (transform.angle == 0.0) {
        area.left = Narrow(int64_t(transform.screenX) - HalfUp(transform.width));
        area.top = Narrow(int64_t(transform.screenY) - HalfUp(transform.height));
        area.right = Narrow(int64_t(area.left) + transform.width);
        area.bottom = Narrow(int64_t(area.top) + transform.height);
    } else {
        if (transform.radius <= 0)
            transform.radius = TransformRadius(transform.width, transform.height);
        area.left = Narrow(int64_t(transform.screenX) - transform.radius);
        area.top = Narrow(int64_t(transform.screenY) - transform.radius);
        area.right = Narrow(int64_t(transform.screenX) + transform.radius);
        area.bottom = Narrow(int64_t(transform.screenY) + transform.radius);
    }
    if (transform.drawFlags & kDrawClip) {
        // Clip rectangles are relative to the bounds' top-left corner.
        EngineRect clip{Narrow(int64_t(transform.clip.left) + m_bounds.left), Narrow(int64_t(transform.clip.top) + m_bounds.top),
                        Narrow(int64_t(transform.clip.right) + m_bounds.left),
                        Narrow(int64_t(transform.clip.bottom) + m_bounds.top)};
        area = area.Intersection(clip);
    }
    return area;
}

void CRenderLayer::MergeDirtyRects(std::vector<EngineRect>& rectangles)
{
    for (EntityTransform& transform : m_dirty) {
        EngineRect area = ItemArea(transform);
        // An empty area (a zero-sized or wholly clipped item) needs no redraw.
        if (area.IsEmpty())
            continue;
        bool merged = false;
        for (EngineRect& existing : rectangles) {
            if (area.Contains(existing)) {
                existing = area;
                merged = true;
            } else if (existing.Contains(area)) {
                merged = true;
            } else if ((area.left == existing.left && area.right == existing.right && area.top <= existing.bottom &&
                        existing.top <= area.bottom) ||
                       (area.top == existing.top && area.bottom == existing.bottom && area.left <= existing.right &&
                        existing.left <= area.right)) {
                // Joined only where they meet or overlap: two strips far apart (the sides of a
                // frame around a picture) would bring everything between them along.
                existing = EngineRect{std::min(area.left, existing.left), std::min(area.top, existing.top),
                                      std::max(area.right, existing.right), std::max(area.bottom, existing.bottom)};
                merged = true;
            }
            if (merged)
                break;
        }
        if (!merged)
            rectangles.push_back(area);
    }
    m_dirty.clear();
}

void CRenderLayer::TakeIntoDrawList(LayerItem& item)
{
    // A record changed without an update shows its new look wherever a frame draws it: an
    // update that brings back the kept look must mark the item again.
    if (item.lookKnown)
        item.lookKnown = KeepsLook(item);
    m_drawList.push_back(item);
}

void CRenderLayer::CollectForRects(std::span<const EngineRect> rectangles)
{
    m_drawList.clear();
    // An unturned box clear of the rectangles' bounds touches none of them: most of a layer's
    // items lie far from a frame's few small changes, and each is then tested once.
    // (The bounds are taken edge by edge from every rectangle, a thin one too: whatever a box
    // meets, it meets them.)
    EngineRect bounds = rectangles.empty() ? EngineRect{} : rectangles.front();
    for (const EngineRect& rectangle : rectangles)
        bounds = EngineRect{std::min(bounds.left, rectangle.left), std::min(bounds.top, rectangle.top),
                            std::max(bounds.right, rectangle.right), std::max(bounds.bottom, rectangle.bottom)};
    // Each item and its entity's transform lie apart in memory, cold after the idle time
    // between two frames: both are asked for a few items ahead, so that their loads overlap
    // rather than follow one another.
    constexpr size_t kItemsAhead = 8, kTransformsAhead = 4;
    const size_t count = m_drawingOrder.size();
    for (size_t at = 0; at < std::min(count, kItemsAhead); ++at)
        __builtin_prefetch(&m_drawingOrder[at].item->transformSource);
    for (size_t at = 0; at < std::min(count, kTransformsAhead); ++at)
        if (const EntityTransform* source = m_drawingOrder[at].item->transformSource)
            __builtin_prefetch(source);
    for (size_t at = 0; at < count; ++at) {
        if (at + kItemsAhead < count)
            __builtin_prefetch(&m_drawingOrder[at + kItemsAhead].item->transformSource);
        if (at + kTransformsAhead < count)
            if (const EntityTransform* source = m_drawingOrder[at + kTransformsAhead].item->transformSource)
                __builtin_prefetch(source);
        OrderEntry& entry = m_drawingOrder[at];
        LayerItem& item = *entry.item;
        if (entry.forced) {
            entry.forced = item.forced = 0;
            TakeIntoDrawList(item);
            continue;
        }
        const EntityTransform& current = item.transformSource ? *item.transformSource : item.transform;
        const bool rotated = current.angle != 0.0;
        // A turned picture of another size than the item is drawn at its own size from the
        // corner of the item's square, so its pixels may lie anywhere in the square the screen
        // cuts it to, not only in the item's turned box.
        int32_t width = 0, height = 0;
        const bool ownSize = rotated && item.drawable && item.drawable->data &&
                             item.drawable->data->GetDrawnSize(width, height) &&
                             (width != current.width || height != current.height);
        EntityTransform probe = current;
        const EngineRect box = ownSize ? ItemArea(probe) : TestBox(current);
        if ((!rotated || ownSize) && !box.Intersects(bounds))
            continue;
        // A turned box clear of the bounds' square is clear of every rectangle: tested once,
        // not once a rectangle.
        if (rotated && !ownSize && !RotatedBoxMayTouch(current, bounds))
            continue;
        for (const EngineRect& rectangle : rectangles) {
            bool touches =
                rotated && !ownSize ? RotatedBoxTouches(current, rectangle) : box.Intersects(rectangle);
            if (touches) {
                TakeIntoDrawList(item);
                break;
            }
        }
    }
}

void CRenderLayer::CollectAll()
{
    m_drawList.clear();
    for (OrderEntry& entry : m_drawingOrder) {
        entry.forced = entry.item->forced = 0;
        TakeIntoDrawList(*entry.item);
    }
}

EnginePoint CRenderLayer::ScreenToScene(int32_t x, int32_t y) const
{
    return EnginePoint{Narrow(int64_t(x) - m_halfWidth + m_centreX), Narrow(int64_t(y) - m_halfHeight + m_centreY)};
}

EnginePoint CRenderLayer::SceneToScreen(int32_t x, int32_t y) const
{
    return EnginePoint{Narrow(int64_t(x) + m_halfWidth - m_centreX), Narrow(int64_t(y) + m_halfHeight - m_centreY)};
}

bool CRenderLayer::SceneRectToScreen(EngineRect& rectangle) const
{
    if (int64_t(rectangle.right) < int64_t(m_centreX) - m_halfWidth ||
        int64_t(rectangle.left) > int64_t(m_centreX) + m_halfWidth ||
        int64_t(rectangle.top) > int64_t(m_centreY) + m_halfHeight ||
        int64_t(rectangle.bottom) < int64_t(m_centreY) - m_halfHeight)
        return false;
    int64_t dx = int64_t(m_halfWidth) - m_centreX;
    int64_t dy = int64_t(m_halfHeight) - m_centreY;
    rectangle.left = Narrow(std::clamp<int64_t>(rectangle.left + dx, 0, m_viewWidth));
    rectangle.top = Narrow(std::clamp<int64_t>(rectangle.top + dy, 0, m_viewHeight));
    rectangle.right = Narrow(std::clamp<int64_t>(rectangle.right + dx, 0, m_viewWidth));
    rectangle.bottom = Narrow(std::clamp<int64_t>(rectangle.bottom + dy, 0, m_viewHeight));
    return true;
}
