// The diagnostic overlay: a copy of the logical picture with the frame cost and the outlines of
// the rectangles the screen redrew, presented in its place while a diagnostic switch is on.
#include "engine/system/EngineSystem.h"

#include "engine/resource/ResourceManager.h"
#include "engine/screen/Screen.h"
#include "engine/text/TextRenderer.h"

#include <algorithm>
#include <cstdio>

namespace {

void DrawOutline(EngineFrameBuffer& buffer, const EngineRect& rectangle, uint32_t pixel)
{
    const int32_t left = std::max(rectangle.left, 0);
    const int32_t top = std::max(rectangle.top, 0);
    const int32_t right = std::min(rectangle.right, buffer.width) - 1;
    const int32_t bottom = std::min(rectangle.bottom, buffer.height) - 1;
    if (left > right || top > bottom)
        return;
    uint32_t* pixels = buffer.pixels.data();
    const size_t stride = size_t(buffer.width);
    for (int32_t x = left; x <= right; ++x) {
        pixels[size_t(top) * stride + size_t(x)] = pixel;
        pixels[size_t(bottom) * stride + size_t(x)] = pixel;
    }
    for (int32_t y = top; y <= bottom; ++y) {
        pixels[size_t(y) * stride + size_t(left)] = pixel;
        pixels[size_t(y) * stride + size_t(right)] = pixel;
    }
}

}  // namespace

int CEngineSystem::DrawOverlay()
{
    if (!m_ShowFps && !m_ShowDirtyRects && !m_OverlaySwitch)
        return 0;
    if (m_Logical.Empty() || m_Overlay.width != m_Logical.width || m_Overlay.height != m_Logical.height)
        return 0;
    std::copy(m_Logical.pixels.begin(), m_Logical.pixels.end(), m_Overlay.pixels.begin());
    OnDrawOverlay();
    if (m_ShowFps) {
        char text[32];
        std::snprintf(text, sizeof text, "FCT:%d", int(m_FrameCost));
        CTextRenderer& renderer = CResourceManager::Instance().GetTextRenderer();
        // The shared renderer's state belongs to its other users: it is put back afterwards.
        const FontState saved = renderer.GetState();
        renderer.SetColour(kOverlayTextColour);
        renderer.Draw(m_Overlay.pixels, m_Overlay.width, m_Overlay.height, 0, 0, text);
        renderer.SetState(saved);
    }
    if (m_ShowDirtyRects) {
        const uint32_t pixel = ColourToPixel(kOverlayPenColour);
        for (const EngineRect& rectangle : m_SceneObject.GetScreen().GetDirtyList())
            DrawOutline(m_Overlay, rectangle, pixel);
    }
    return 1;
}
