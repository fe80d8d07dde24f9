// Hit tests of a render layer: the item under a point, highest z order first, restricted to the
// items at or above the focus item while one is set, with pixel-accurate tests where asked.
#include "engine/screen/RenderLayer.h"

#include "engine/image/PictureInfo.h"

#include <algorithm>

namespace {

// The sum is taken in 64 bits so that INT32_MAX does not overflow. An odd size rounds up: 5 gives
// 3, while 4 gives 2.
int32_t HalfUp(int32_t value) { return int32_t((int64_t(value) + 1) / 2); }

}  // namespace

// Switching on copies the item's owner into m_hitMap, which is the map HitTest walks. An unknown
// handle is ignored, and a handle already in the map keeps its entry.
void CRenderLayer::SetHitTestable(uint32_t handle, bool on)
{
    if (on) {
        const LayerItem* item = FindItem(handle);
        if (item)
            m_hitMap.emplace(handle, item->owner);
        return;
    }
    m_hitMap.erase(handle);
    if (handle != 0 && handle == m_focusHandle) {
        // An item that no longer takes part in hit tests cannot hold the focus; it leaves the
        // stack too, so that it never comes back as the focus.
        m_focusStack.erase(std::remove(m_focusStack.begin(), m_focusStack.end(), handle), m_focusStack.end());
        m_focusHandle = 0;
        m_focusThreshold = 0;
    }
}

// An unknown handle returns null and leaves the current focus alone. Pushing the item that already
// holds the focus only returns its transform source; the threshold is not taken again from its z
// order.
EntityTransform* CRenderLayer::PushFocus(uint32_t handle)
{
    if (handle == 0) {
        m_focusHandle = 0;
        m_focusThreshold = 0;
        m_focusStack.clear();
        return nullptr;
    }
    LayerItem* item = Find(handle);
    if (!item)
        return nullptr;
    if (handle == m_focusHandle)
        return item->transformSource;
    // The handle is taken out of its old place first, so it stands on the stack once and
    // RemoveFocus, which erases one entry, removes it completely.
    m_focusStack.erase(std::remove(m_focusStack.begin(), m_focusStack.end(), handle), m_focusStack.end());
    m_focusStack.push_back(handle);
    m_focusHandle = handle;
    // HitTest wants a z order strictly above the threshold, so one less lets the focus item itself
    // through: at z order 10 the threshold is 9, and items at 10 or more can be hit.
    m_focusThreshold = item->transform.zOrder - 1;
    return item->transformSource;
}

// Removing an item below the top only shortens the stack. Removing the top hands the focus to the
// item beneath it, with a threshold taken from that item's stored transform, or clears the focus
// when the stack is empty.
void CRenderLayer::RemoveFocus(uint32_t handle)
{
    auto found = std::find(m_focusStack.begin(), m_focusStack.end(), handle);
    if (found == m_focusStack.end())
        return;
    bool wasTop = found + 1 == m_focusStack.end();
    m_focusStack.erase(found);
    if (!wasTop)
        return;
    m_focusHandle = 0;
    m_focusThreshold = 0;
    if (!m_focusStack.empty()) {
        const LayerItem* next = FindItem(m_focusStack.back());
        m_focusHandle = m_focusStack.back();
        m_focusThreshold = next ? next->transform.zOrder - 1 : 0;
    }
}

int32_t CRenderLayer::GetFocusOwner() const { return m_focusHandle ? GetOwner(m_focusHandle) : 0; }

// The threshold starts at the focus threshold and rises to the z order of each hit, so one pass
// finds the highest item. Among equal z orders the lowest handle wins, because the map runs in
// handle order and later items must be strictly higher.
int32_t CRenderLayer::HitTest(int32_t screenX, int32_t screenY) const
{
    const EnginePoint scene = ScreenToScene(screenX, screenY);
    uint32_t threshold = uint32_t(m_focusThreshold);
    int32_t result = 0;
    for (const auto& [handle, owner] : m_hitMap) {
        const LayerItem* item = FindItem(handle);
        if (!item || !item->visible || !item->inView)
            continue;
        // The entity's live transform is preferred to the copy from the last add or update.
        const EntityTransform& current = item->transformSource ? *item->transformSource : item->transform;
        // Z orders compare as unsigned values, so -1 ranks above every non-negative one, and 0
        // never passes.
        if (uint32_t(current.zOrder) <= threshold)
            continue;
        double x = scene.x;
        double y = scene.y;
        // The point is rotated about the item's centre instead of the box, so that the test below
        // can stay axis-aligned.
        if (current.angle != 0.0) {
            EnginePointD back = RotatePointD(scene.x, scene.y, current.sceneX, current.sceneY, current.angle, 0);
            x = back.x;
            y = back.y;
        }
        const double halfWidth = HalfUp(current.width);
        const double halfHeight = HalfUp(current.height);
        if (!(current.sceneX - halfWidth < x && x < current.sceneX + halfWidth && current.sceneY - halfHeight < y &&
              y < current.sceneY + halfHeight))
            continue;
        // An item that asks for a pixel test but has no drawable data, or is of another kind, is
        // not hit at all; it does not fall back on its box.
        if (current.drawFlags & kDrawPixelHitTest) {
            const DrawableBlock* drawable = item->drawable;
            if (!drawable || !drawable->data ||
                (drawable->type != kDrawablePicture && drawable->type != kDrawablePlane))
                continue;
            EnginePoint back = RotatePoint(scene, current.sceneX, current.sceneY, current.angle, 0);
            // The column counts from the box's left edge, which lies the rounded-up half width
            // before the centre: with width 5 and centre 100 the edge is 97, so x 99 is column 2.
            // The sums are 64-bit and are checked before they are narrowed.
            int64_t column = int64_t(back.x) + HalfUp(current.width) - current.sceneX;
            int64_t row = int64_t(back.y) + HalfUp(current.height) - current.sceneY;
            if (column < INT32_MIN || column > INT32_MAX || row < INT32_MIN || row > INT32_MAX ||
                !drawable->data->IsPixelHit(int32_t(column), int32_t(row)))
                continue;
        }
        threshold = uint32_t(current.zOrder);
        result = owner;
    }
    return result;
}

bool PicturePixelHit(const PictureInfo& picture, int32_t frame, int32_t column, int32_t row)
{
    if (!picture.pixels || column < 0 || row < 0 || column >= picture.width || row >= picture.height || frame < 0)
        return false;
    const int64_t frames = picture.frameCount > 1 ? picture.frameCount : 1;
    if (frame >= frames)
        return false;
    const int64_t bytesPerPixel = picture.BytesPerPixel();
    // Frames lie one below another, each picture.height rows tall. In a picture 4 wide and 3 high,
    // frame 2, column 1, row 1 is pixel (2 * 3 + 1) * 4 + 1 = 29.
    const int64_t offset = ((int64_t(frame) * picture.height + row) * picture.width + column) * bytesPerPixel;
    // The whole pixel must lie within the stored bytes, whatever the picture's dimensions claim.
    if (offset + bytesPerPixel > int64_t(picture.size))
        return false;
    const uint8_t* pixel = picture.pixels.get() + offset;
    if (!picture.IsPalettised())
        return pixel[3] != 0;
    if (pixel[0] == picture.key)
        return false;
    return !(picture.flags & PictureAlpha) || pixel[1] != 0;
}

bool CanvasPixelHit(std::span<const uint32_t> pixels, int32_t width, int32_t height, int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= width || row >= height)
        return false;
    // The casts come after the check for negative values. The index is still compared with the
    // span, which may hold fewer pixels than width times height.
    size_t index = size_t(row) * size_t(width) + size_t(column);
    return index < pixels.size() && (pixels[index] >> 24) != 0;
}
