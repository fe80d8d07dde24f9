// The composed pixels beneath an item whose look changes in place. An animation that changes
// its picture at every step (the ring of frames round the revealed cards after a round) marks
// only the parts where its frames differ; each step would otherwise draw the background and
// every item beneath it in those parts again, over rows that have left the processor's caches
// since the step before. Once the item has changed alone in two frames running, the screen draws
// what lies beneath it within its area once and keeps it; the next steps copy those pixels and
// draw only the item and what lies above it. Anything that changes beneath it within that area
// ends the kept pixels: a change marked there by hand or by another item's parts at once, an
// item moved, shown, hidden, turned, written or replaced at the next frame, which finds it
// described otherwise.
#include "engine/screen/Screen.h"

#include <cstring>

namespace {

// The most pixels kept: four times the ring's area of a large table.
constexpr int64_t kMaxKeptPixels = 512 * 1024;

}  // namespace

void CScreen::NotePartMarker(int32_t layer, uint32_t handle)
{
    if (m_MarkerHandle == 0 && !m_OtherMarks) {
        m_MarkerLayer = layer;
        m_MarkerHandle = handle;
    } else if (m_MarkerLayer != layer || m_MarkerHandle != handle) {
        m_OtherMarks = true;
    }
}

bool CScreen::DescribeBeneath(int32_t layer, uint32_t handle, const EngineRect& box)
{
    m_BeneathItems.clear();
    for (int32_t index = 1; index <= layer; ++index)
        if (!m_Layers[size_t(index)].CollectBefore(index == layer ? handle : 0, box, index, m_BeneathItems))
            return false;
    m_BeneathNow.resize(m_BeneathItems.size());
    for (size_t at = 0; at < m_BeneathItems.size(); ++at)
        if (!DescribeUnderlayItem(m_BeneathItems[at].first, m_BeneathItems[at].second, m_BeneathNow[at], true))
            return false;
    return true;
}

bool CScreen::BeneathStands(const EngineRect& bounds, const std::function<void(const EngineRect&)>& paintBackground,
                            size_t& from)
{
    // The background must be the cache or one colour: the target's own picture and tiles read
    // again every frame could have changed without the screen being told.
    if (!(m_BackgroundMode == 4 || (m_BackgroundMode != 1 && UsesCache()))) {
        m_Beneath.valid = false;
        return false;
    }
    const int32_t layer = m_Beneath.valid ? m_Beneath.layer : m_CandidateLayer;
    const uint32_t handle = m_Beneath.valid ? m_Beneath.handle : m_CandidateHandle;
    if (handle == 0 || layer < 1 || layer >= kLayerCount)
        return false;
    const std::vector<ShownEntry>& entries = m_ShownEntries;
    size_t at = 0;
    while (at < entries.size() && (entries[at].layer != layer || entries[at].item->handle != handle))
        ++at;
    if (at == entries.size())
        return false;
    const LayerItem& item = *entries[at].item;
    if (!item.drawable || (item.drawable->type != kDrawablePicture && item.drawable->type != kDrawablePlane))
        return false;
    EntityTransform probe = item.transform;
    const EngineRect box = m_Layers[size_t(layer)].ItemArea(probe).Intersection(EngineRect{0, 0, m_Width, m_Height});
    // Only a frame that could use the kept pixels asks whether they still stand: what lies beneath
    // is compared with what was kept whenever they are used, and described once a frame.
    if (box.IsEmpty() || !box.Contains(bounds))
        return false;
    bool described = false;
    if (m_Beneath.valid) {
        described = m_Beneath.box == box && std::memcmp(&m_Beneath.viewport, &m_Viewport, sizeof m_Viewport) == 0 &&
                    DescribeBeneath(layer, handle, box);
        if (!described || m_BeneathNow != m_Beneath.beneath)
            m_Beneath.valid = false;
    }
    if (!m_Beneath.valid) {
        // Kept only for the item that changed alone now and in the frame before.
        if (handle != m_CandidateHandle || layer != m_CandidateLayer ||
            int64_t(box.right - box.left) * (box.bottom - box.top) > kMaxKeptPixels ||
            !(described || DescribeBeneath(layer, handle, box)))
            return false;
        // Drawn in the back buffer, whose pixels outside the frame's dirty area are never shown
        // and which the frame, drawn there, paints over wherever it is dirty.
        const BlitTarget drawTarget = m_DrawTarget;
        m_DrawTarget = BlitTarget{reinterpret_cast<uint8_t*>(m_BackBuffer.data()), m_Width, m_Height};
        paintBackground(box);
        for (const auto& [beneath, index] : m_BeneathItems)
            DrawItem(beneath, index, box, false);
        const size_t width = size_t(box.right - box.left);
        m_Beneath.pixels.resize(width * size_t(box.bottom - box.top));
        for (int32_t y = box.top; y < box.bottom; ++y)
            std::memcpy(m_Beneath.pixels.data() + size_t(y - box.top) * width,
                        m_BackBuffer.data() + size_t(y) * size_t(m_Width) + size_t(box.left), width * 4);
        m_DrawTarget = drawTarget;
        m_Beneath.valid = true;
        m_Beneath.layer = layer;
        m_Beneath.handle = handle;
        m_Beneath.box = box;
        m_Beneath.viewport = m_Viewport;
        m_Beneath.beneath.swap(m_BeneathNow);
    }
    from = at;
    return true;
}

void CScreen::CopyKeptBeneath(const EngineRect& rectangle)
{
    const EngineRect& box = m_Beneath.box;
    const EngineRect part = rectangle.Intersection(box);
    if (part.IsEmpty())
        return;
    uint32_t* const drawn = reinterpret_cast<uint32_t*>(m_DrawTarget.pixels);
    const size_t width = size_t(box.right - box.left);
    for (int32_t y = part.top; y < part.bottom; ++y)
        std::memcpy(drawn + size_t(y) * size_t(m_Width) + size_t(part.left),
                    m_Beneath.pixels.data() + size_t(y - box.top) * width + size_t(part.left - box.left),
                    size_t(part.right - part.left) * 4);
}
