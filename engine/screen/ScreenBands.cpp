// Drawing a large dirty rectangle a band of rows at a time. A full-screen frame (a fade over
// the table) otherwise paints the whole background, then every item, then the plane over all
// of it, each pass going through memory; band by band, the background, the items and the plane
// meet the same rows while they are still in the processor's caches. Every pixel goes through
// the same steps in the same order, so the frame holds the same bytes. Beneath a plane of one
// colour over the whole area, the composed pixels are kept; while nothing beneath changes, the
// next frame blends the plane over them and draws only what lies above it.
#include "engine/screen/Screen.h"

#include "engine/blit/BlitSolid.h"
#include "engine/image/PictureInfo.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/KeyframeEntity.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows per band: a band of the background cache and of the target at 1000 pixels across stays
// well inside one core's second-level cache.
constexpr int32_t kBandRows = 32;
// Smaller areas gain nothing from bands.
constexpr int64_t kBandedAreaPixels = 128 * 1024;

struct BandedItem
{
    const LayerItem* item = nullptr;
    int32_t layer = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

}  // namespace

bool CScreen::CanDrawInBands(const LayerItem& item) const
{
    // Unturned, unscaled pictures and planes only: each of their pixels depends on nothing but
    // its own place. A scaled picture would be resampled for every band; particles, points and
    // mirrors are left to the one-pass drawing. Kinds the screen does not draw are no obstacle.
    const DrawableBlock* drawable = item.drawable;
    if (!drawable || !drawable->data)
        return true;
    switch (drawable->type) {
    case kDrawablePointList:
    case kDrawableMirror:
    case kDrawableParticles:
        return false;
    default:
        break;
    }
    const EntityTransform& transform = item.transform;
    int32_t width = 0, height = 0;
    return !drawable->data->GetDrawnSize(width, height) ||
           (transform.angle == 0 && !(transform.drawFlags & kDrawInvert) && transform.width == width &&
            transform.height == height);
}

bool CScreen::DrawInBands(const EngineRect& area, const std::function<void(const EngineRect&)>& paintBackground,
                          const ScreenTarget* copyOut)
{
    if (area.IsEmpty() || int64_t(area.bottom - area.top) < 2 * kBandRows ||
        int64_t(area.right - area.left) * (area.bottom - area.top) < kBandedAreaPixels)
        return false;
    // Key-frame pictures advance their playback when drawn: that happens once, before the
    // bands, in drawing order. A record drawn by two items would advance between them, which
    // bands cannot keep, nor a mirror's second drawing.
    std::vector<CKeyframeRecord*> stepped;
    for (int32_t index = 1; index < kLayerCount; ++index)
        for (const LayerItem& item : m_Layers[size_t(index)].GetDrawList()) {
            const DrawableBlock* drawable = item.drawable;
            if (!drawable || !drawable->data)
                continue;
            if (drawable->type == kDrawablePointList || drawable->type == kDrawableMirror ||
                drawable->type == kDrawableParticles)
                return false;
            if (drawable->type != kDrawableKeyframed)
                continue;
            auto* record = const_cast<CKeyframeRecord*>(dynamic_cast<const CKeyframeRecord*>(drawable->data.get()));
            if (!record)
                continue;
            if (std::find(stepped.begin(), stepped.end(), record) != stepped.end())
                return false;
            stepped.push_back(record);
        }
    for (CKeyframeRecord* record : stepped)
        if (record->flags & kKeyframeStepWhenDrawn)
            KeyframeStep(*record, m_FrameTime);

    // Each item's rows within the area, in drawing order; one band of the whole area when an
    // item (a key frame now scaled, say) cannot be cut.
    bool bands = true;
    std::vector<BandedItem> items;
    for (int32_t index = 1; index < kLayerCount; ++index) {
        const CRenderLayer& layer = m_Layers[size_t(index)];
        for (const LayerItem& item : layer.GetDrawList()) {
            bands = bands && CanDrawInBands(item);
            if (!item.drawable || !item.drawable->data)
                continue;
            EntityTransform probe = item.transform;
            const EngineRect reach = layer.ItemArea(probe);
            const int32_t top = std::max(reach.top, area.top);
            const int32_t bottom = std::min(reach.bottom, area.bottom);
            if (top < bottom && std::max(reach.left, area.left) < std::min(reach.right, area.right))
                items.push_back(BandedItem{&item, index, top, bottom});
        }
    }
    const int32_t rows = bands ? kBandRows : area.bottom - area.top;

    // The last plane of one colour over the whole area splits the items: what it covers, whose
    // composed pixels are kept, and itself with what lies above it. The kept pixels serve the
    // next frame when everything beneath is drawn as it was and the plane still covers the
    // area: only the plane (its alpha, its colour) and what lies above it may have changed.
    size_t planeAt = items.size();
    ScreenUnderlayItem plane;
    // The background must be the cache or one colour: the target's own picture and tiles read
    // again every frame could have changed without the screen being told.
    if (bands && (m_BackgroundMode == 4 || (m_BackgroundMode != 1 && UsesCache())))
        for (size_t index = items.size(); index-- > 0;) {
            const BandedItem& entry = items[index];
            EntityTransform probe = entry.item->transform;
            const EngineRect reach = m_Layers[size_t(entry.layer)].ItemArea(probe);
            if (reach.left <= area.left && reach.top <= area.top && reach.right >= area.right &&
                reach.bottom >= area.bottom && DescribeUnderlayPlane(*entry.item, entry.layer, plane)) {
                planeAt = index;
                break;
            }
        }
    std::vector<ScreenUnderlayItem> beneath;
    if (planeAt < items.size()) {
        beneath.resize(planeAt);
        for (size_t index = 0; index < planeAt && planeAt < items.size(); ++index)
            if (!DescribeUnderlayItem(*items[index].item, items[index].layer, beneath[index]))
                planeAt = items.size();
    }
    const bool keep = planeAt < items.size();
    const bool reuse = keep && m_Underlay.valid && m_Underlay.area == area &&
                       m_Underlay.pixels.size() == size_t(m_Width) * size_t(m_Height) &&
                       std::memcmp(&m_Underlay.viewport, &m_Viewport, sizeof m_Viewport) == 0 &&
                       m_Underlay.plane == plane && m_Underlay.beneath == beneath;
    if (keep && !reuse) {
        m_Underlay.pixels.resize(size_t(m_Width) * size_t(m_Height));
        m_Underlay.area = area;
        m_Underlay.viewport = m_Viewport;
        m_Underlay.plane = plane;
        m_Underlay.beneath = std::move(beneath);
    }
    m_Underlay.valid = keep;
    m_DrewFromUnderlay = reuse;

    m_StepKeyframes = false;
    for (int32_t top = area.top; top < area.bottom; top += rows) {
        const EngineRect band{area.left, top, area.right, int32_t(std::min<int64_t>(int64_t(top) + rows, area.bottom))};
        size_t first = 0;
        if (reuse) {
            const BandedItem& entry = items[planeAt];
            if (entry.top < band.bottom && band.top < entry.bottom)
                BlendOverUnderlay(*entry.item, entry.layer, band);
            else
                CopyUnderlayRows(band, false);
            first = planeAt + 1;
        } else {
            paintBackground(band);
        }
        for (size_t index = first; index < items.size(); ++index) {
            if (keep && !reuse && index == planeAt)
                CopyUnderlayRows(band, true);
            const BandedItem& entry = items[index];
            if (entry.top < band.bottom && band.top < entry.bottom)
                DrawItem(*entry.item, entry.layer, band, false);
        }
        if (copyOut)
            CopyOut(band, *copyOut);
    }
    m_StepKeyframes = true;
    return true;
}

void CScreen::CopyUnderlayRows(const EngineRect& rectangle, bool toUnderlay)
{
    uint32_t* const drawn = reinterpret_cast<uint32_t*>(m_DrawTarget.pixels);
    uint32_t* const kept = m_Underlay.pixels.data();
    for (int32_t y = rectangle.top; y < rectangle.bottom; ++y) {
        const size_t offset = size_t(y) * size_t(m_Width) + size_t(rectangle.left);
        const size_t bytes = size_t(rectangle.right - rectangle.left) * 4;
        if (toUnderlay)
            std::memcpy(kept + offset, drawn + offset, bytes);
        else
            std::memcpy(drawn + offset, kept + offset, bytes);
    }
}

void CScreen::BlendOverUnderlay(const LayerItem& item, int32_t layer, const EngineRect& band)
{
    const CDrawableRecord* record = item.drawable ? item.drawable->data.get() : nullptr;
    DrawnCanvas canvas;
    uint32_t pixel = 0;
    EntityTransform transform = item.transform;
    EngineRect written;
    if (!record || !record->GetCanvas(canvas) || !record->GetSolidPixel(pixel) ||
        !ClipToItemArea(transform, layer, band) ||
        !DrawSolidPicture(m_DrawTarget, transform, *canvas.picture, pixel, item.alpha, canvas.colourKey,
                          reinterpret_cast<const uint8_t*>(m_Underlay.pixels.data()), &written)) {
        CopyUnderlayRows(band, false);
        DrawItem(item, layer, band, false);
        return;
    }
    // Written lies within the band; the rest of the band is the kept pixels as they are.
    if (written.IsEmpty()) {
        CopyUnderlayRows(band, false);
        return;
    }
    CopyUnderlayRows(EngineRect{band.left, band.top, band.right, written.top}, false);
    CopyUnderlayRows(EngineRect{band.left, written.bottom, band.right, band.bottom}, false);
    CopyUnderlayRows(EngineRect{band.left, written.top, written.left, written.bottom}, false);
    CopyUnderlayRows(EngineRect{written.right, written.top, band.right, written.bottom}, false);
}
