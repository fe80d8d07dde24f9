// One of the screen's render layers: the items of the entities placed on it, which of them are
// in view, their drawing order, the areas that changed since the last frame, the items a set of
// dirty rectangles touches, hit tests and the focus stack of modal items. The layer never draws.
#pragma once

#include "engine/core/EntityTransform.h"
#include "engine/core/Geometry.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

struct PictureInfo;

// The screen's view: eight values in this order. The centre is the world point shown in the
// middle of the view.
struct ViewportInfo
{
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t worldWidth = 0;
    int32_t worldHeight = 0;
};
static_assert(sizeof(ViewportInfo) == 32);

// One entity's entry on a layer. The transform source is the entity's own transform, which the
// layer reads at every view test and writes the screen position and in-view bits into; the
// entity removes its item before it goes away.
struct LayerItem
{
    uint32_t handle = 0;  // from the layer's counter, 1 upward, never reused
    int32_t owner = 0;    // the owning entity's id, returned by hit tests
    EntityTransform transform;  // the copy taken at the last add or update
    EntityTransform* transformSource = nullptr;
    int32_t visible = 0;
    int32_t inView = 0;
    int32_t forced = 0;  // draw at the next frame whatever the dirty rectangles say (as its entry)
    double alpha = 0.0;
    const DrawableBlock* drawable = nullptr;
    // The drawable's look at the last add or update, when its kind can tell it.
    bool lookKnown = false;
    const CDrawableRecord* lookRecord = nullptr;
    int32_t lookType = 0;
    DrawnLook look;
};

class CRenderLayer
{
public:
    CRenderLayer() = default;
    CRenderLayer(const CRenderLayer&) = delete;
    CRenderLayer& operator=(const CRenderLayer&) = delete;

    // View size and centre from the screen's viewport; every item is tested again.
    void SetView(const ViewportInfo& viewport);
    // Only the centre (scrolling); every item is tested again.
    void SetViewCentre(const ViewportInfo& viewport);
    void SetBounds(const EngineRect& bounds) { m_bounds = bounds; }
    const EngineRect& GetBounds() const { return m_bounds; }

    // Items. Visibility 1 shows, 0 hides, any other value keeps the item's current visibility.
    uint32_t AddItem(int32_t owner, EntityTransform* transformSource, double alpha, int32_t visible,
                     const DrawableBlock* drawable);
    // The entity moved or changed: a new view test and a fresh copy of its transform.
    void UpdateItem(uint32_t handle, int32_t zOrder, int32_t visibility, double alpha, EntityTransform* transformSource);
    // Only visibility and alpha changed; the stored copy and view result are kept.
    void UpdateItemState(uint32_t handle, int32_t zOrder, int32_t visibility, double alpha);
    void RemoveItem(uint32_t handle);
    const LayerItem* FindItem(uint32_t handle) const;
    int32_t GetOwner(uint32_t handle) const;
    void ForceRedraw(uint32_t handle);
    // The item's record changed only where the caller marks it: its new look is taken as drawn,
    // so that the next update finds nothing changed.
    void TakeLook(uint32_t handle);
    // True while the item is in the drawing order with a redraw forced for the next frame.
    bool IsMarkedForRedraw(uint32_t handle) const;
    size_t ItemCount() const { return m_items.size(); }

    // Hit tests and focus.
    void SetHitTestable(uint32_t handle, bool on);
    // Makes the item the focus: hit tests then see only items at its z order or above. Handle 0
    // clears the focus and the stack. Returns the focus item's transform source, or null.
    EntityTransform* PushFocus(uint32_t handle);
    void RemoveFocus(uint32_t handle);
    int32_t GetFocusOwner() const;
    uint32_t GetFocusHandle() const { return m_focusHandle; }
    // The owner of the item under the screen point, or 0.
    int32_t HitTest(int32_t screenX, int32_t screenY) const;
    // The largest z order compared as unsigned values, of all items or of the visible ones.
    int32_t MaxZOrder(bool all) const;

    // Dirty areas and the draw list of a frame.
    bool HasDirty() const { return !m_dirty.empty(); }
    void AddDirty(const EntityTransform& transform) { m_dirty.push_back(transform); }
    // The view rectangle an item covers (cut to its clip rectangle when it clips).
    EngineRect ItemArea(EntityTransform& transform) const;
    // Merges this layer's dirty areas into the screen's list and empties the dirty list.
    void MergeDirtyRects(std::vector<EngineRect>& rectangles);
    // Drops the dirty list without merging it (a frame that redraws everything).
    void ClearDirty() { m_dirty.clear(); }
    void CollectForRects(std::span<const EngineRect> rectangles);
    void CollectAll();
    void ClearDrawList() { m_drawList.clear(); }
    const std::vector<LayerItem>& GetDrawList() const { return m_drawList; }
    // The items in drawing order, as copies.
    std::vector<LayerItem> GetDrawingOrder() const;
    // The items drawn after the given one (every item for handle 0), in drawing order; false
    // when the given item is not drawn.
    bool ItemsDrawnAfter(uint32_t handle, std::vector<const LayerItem*>& items) const;
    // The items drawn before the given one (every item for handle 0) whose area meets the
    // rectangle, in drawing order, appended as copies with the layer's index; false when the
    // given item is not drawn, or when one of them is to be drawn again whatever its look says
    // (forced).
    bool CollectBefore(uint32_t handle, const EngineRect& rectangle, int32_t layer,
                       std::vector<std::pair<LayerItem, int32_t>>& items) const;

    // Coordinates.
    EnginePoint ScreenToScene(int32_t x, int32_t y) const;
    EnginePoint SceneToScreen(int32_t x, int32_t y) const;
    // False when the scene rectangle lies wholly outside the view; otherwise it is moved into
    // view coordinates and cut to the view.
    bool SceneRectToScreen(EngineRect& rectangle) const;

private:
    // Writes the screen position into the transform and says whether it is in view.
    bool ViewTest(EntityTransform& transform) const;
    bool RotatedBoxTouches(const EntityTransform& transform, const EngineRect& rectangle) const;
    // False when the rectangle lies clear of the square round the circle that holds the turned
    // box however it is turned: then RotatedBoxTouches is false for it and for every rectangle
    // inside it.
    static bool RotatedBoxMayTouch(const EntityTransform& transform, const EngineRect& rectangle);
    // One place in the drawing order: the item's sort key as it was when it took the place,
    // and the item itself in m_items, whose nodes never move.
    struct OrderEntry
    {
        int32_t zOrder = 0;
        uint32_t owner = 0;
        LayerItem* item = nullptr;
        int32_t forced = 0;
    };
    using OrderPosition = std::vector<OrderEntry>::iterator;
    static bool Drawable(const LayerItem& item) { return item.drawable && item.alpha > 0.0; }
    // Where the item stands in the drawing order, or the order's size when it is not in it.
    size_t OrderIndex(const LayerItem& item) const;
    OrderPosition FindInOrder(const LayerItem& item) { return m_drawingOrder.begin() + ptrdiff_t(OrderIndex(item)); }
    // The item takes the place the order gives its key, after the items of an equal key.
    void EnterDrawingOrder(LayerItem& item);
    // Puts the item, whose fields may have changed since it took position, where leaving and
    // entering again would put it; in place when that is the same place. end() and an item that
    // no longer draws only enter or leave.
    void ReenterDrawingOrder(OrderPosition position, LayerItem& item, bool draws);
    void Recompute();
    // Takes the drawable's look into the item.
    static void KeepLook(LayerItem& item);
    // True when an update would leave the item as it stands: the same transform (with the view
    // test's results), visibility, alpha and look. Such an update draws the same pixels in the
    // same place of the order, so it marks nothing and moves nothing.
    static bool Unchanged(const LayerItem& item, const EntityTransform* next, int32_t visible, double alpha);
    void Unforce(LayerItem& item);
    void TakeIntoDrawList(LayerItem& item);
    static void SetInViewBits(EntityTransform& transform, bool inView);
    LayerItem* Find(uint32_t handle);

    std::vector<LayerItem> m_drawList;
    int32_t m_halfWidth = 0;
    int32_t m_halfHeight = 0;
    int32_t m_viewWidth = 0;
    int32_t m_viewHeight = 0;
    int32_t m_centreX = 0;
    int32_t m_centreY = 0;
    int32_t m_viewRadius = 0;
    EngineRect m_bounds;
    uint32_t m_handleCounter = 1;
    uint32_t m_focusHandle = 0;
    int32_t m_focusThreshold = 0;
    std::map<uint32_t, LayerItem> m_items;
    // Items found lately, by the low bits of their handles, with each handle beside its item (map
    // nodes stay where they are until erased): a frame asks for the same few items again and
    // again, and the tree's nodes have left the processor's caches since the frame before.
    struct FoundItem
    {
        uint32_t handle = 0;
        const LayerItem* item = nullptr;
    };
    static constexpr size_t kFoundItems = 32;
    mutable std::array<FoundItem, kFoundItems> m_found{};
    std::vector<OrderEntry> m_drawingOrder;
    std::vector<EntityTransform> m_dirty;
    std::map<uint32_t, int32_t> m_hitMap;
    std::vector<uint32_t> m_focusStack;
};

// Pixel-accurate hit tests of the drawable kinds that have one, for their records'
// IsPixelHit: (column, row) from the top-left corner of the picture's frame or of the canvas.
// 32-bit pictures hit where the alpha byte is nonzero, palettised ones where the index differs
// from the key and, with an alpha channel, the alpha is nonzero. Points outside count as no hit.
bool PicturePixelHit(const PictureInfo& picture, int32_t frame, int32_t column, int32_t row);
// A plane's 32-bit canvas (bytes B, G, R, A): hit where the alpha byte is nonzero.
bool CanvasPixelHit(std::span<const uint32_t> pixels, int32_t width, int32_t height, int32_t column, int32_t row);
