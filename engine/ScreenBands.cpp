// Drawing a large dirty rectangle a band of rows at a time. A full-screen frame (a fade over
// the table) otherwise paints the whole background, then every item, then the plane over all
// of it, each pass going through memory; band by band, the background, the items and the plane
// meet the same rows while they are still in the processor's caches. Every pixel goes through
// the same steps in the same order, so the frame holds the same bytes.
#include "engine/Screen.h"

#include "engine/ImageEntity.h"
#include "engine/KeyframeEntity.h"
#include "engine/PlaneEntity.h"

#include <algorithm>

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
    const EntityTransform& transform = item.transform;
    auto unscaled = [&](int32_t width, int32_t height) {
        return transform.angle == 0 && !(transform.drawFlags & kDrawInvert) && transform.width == width &&
               transform.height == height;
    };
    switch (drawable->type) {
    case kDrawablePicture: {
        const auto* record = dynamic_cast<const CImageRecord*>(drawable->data.get());
        return !record || !record->picture || unscaled(record->width, record->height);
    }
    case kDrawableKeyframed: {
        const auto* record = dynamic_cast<const CKeyframeRecord*>(drawable->data.get());
        return !record || !record->hasPicture || unscaled(record->width, record->height);
    }
    case kDrawablePlane: {
        const auto* record = dynamic_cast<const CPlaneRecord*>(drawable->data.get());
        return !record || !record->canvas.pixels || unscaled(record->Width(), record->Height());
    }
    case kDrawablePointList:
    case kDrawableMirror:
    case kDrawableParticles:
        return false;
    default:
        return true;
    }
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
    m_StepKeyframes = false;
    for (int32_t top = area.top; top < area.bottom; top += rows) {
        const EngineRect band{area.left, top, area.right, int32_t(std::min<int64_t>(int64_t(top) + rows, area.bottom))};
        paintBackground(band);
        for (const BandedItem& entry : items)
            if (entry.top < band.bottom && band.top < entry.bottom)
                DrawItem(*entry.item, entry.layer, band, false);
        if (copyOut)
            CopyRectToDevice(m_BackBuffer, m_Width, m_Height, band, *copyOut);
    }
    m_StepKeyframes = true;
    return true;
}
