// Drawing a number widget's digits into a plane's canvas: the widget's digit entities only lend
// the glyph size, so a result box can paint a score without showing the widget itself.
#include "engine/controls/NumberWidget.h"

#include "engine/resource/ResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"

#include <algorithm>
#include <limits>

namespace {

int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// A picture frame into the canvas with (x, y) the centre of the width x height box (0 means
// the canvas's side): the plane's top-left form shifted by half the box, rounded down, so that
// a box of odd width or height has its middle pixel on (x, y).
void DrawFrameCentred(CEntity& plane, int32_t x, int32_t y, const PictureFrame& frame, int32_t width, int32_t height,
                      CResourceManager& resources)
{
    const CPlaneRecord* record = CPlaneEntity::Record(plane);
    if (!record || frame.pictureId == 0)
        return;
    if (width == 0)
        width = record->Width();
    if (height == 0)
        height = record->Height();
    if (width < 0 || height < 0)
        return;
    const int32_t left = Saturate(int64_t(x) - int64_t(width) / 2);
    const int32_t top = Saturate(int64_t(y) - int64_t(height) / 2);
    CPlaneEntity::DrawImage(plane, left, top, frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width,
                            frame.height, width, height, 0.0, 1.0, kEngineColourKey, &resources);
}

}  // namespace

void CNumberWidget::DrawNumber(CEntity* plane, int32_t x, int32_t y, int32_t value, uint32_t flags)
{
    if (!plane)
        return;
    SetValue(value);
    CResourceManager& resources = m_Scene ? m_Scene->GetScreen().Resources() : CResourceManager::Instance();
    const size_t places = std::min<size_t>(m_DigitCount, kNumberMaxDigits);
    int64_t shown = 0;
    for (size_t place = 0; place < places; ++place)
        if (Lookup(m_DigitIds[place]) && m_Digits[place] >= 0)
            ++shown;
    const int64_t pitch = int64_t(m_DigitWidth) + m_Spacing;

    if (flags & kNumberDrawCentred) {
        const int64_t start = shown % 2 == 0 ? x + (shown / 2 - 1) * pitch + pitch / 2 : x + (shown / 2) * pitch;
        for (int64_t i = 0; i < shown; ++i) {
            const CEntity* part = Lookup(m_DigitIds[size_t(i)]);
            if (!part || m_Digits[size_t(i)] < 0)
                continue;
            DrawFrameCentred(*plane, Saturate(start - i * pitch), y, GetGlyph(m_Digits[size_t(i)]), part->GetWidth(),
                             part->GetHeight(), resources);
        }
        return;
    }
    for (int64_t i = 0; i < shown; ++i) {
        const CEntity* part = Lookup(m_DigitIds[size_t(i)]);
        if (!part || m_Digits[size_t(i)] < 0)
            continue;
        const PictureFrame glyph = GetGlyph(m_Digits[size_t(i)]);
        if (glyph.pictureId == 0)
            continue;
        CPlaneEntity::DrawImage(*plane, Saturate(x + (shown - 1 - i) * pitch), y, glyph.pictureId, glyph.sourceLeft,
                                glyph.sourceTop, glyph.width, glyph.height, part->GetWidth(), part->GetHeight(), 0.0,
                                1.0, kEngineColourKey, &resources);
    }
}
