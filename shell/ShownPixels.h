// What the table pane last handed to the window system, kept so that a frame which redrew an
// area into the very same pixels (a recolour to the colour it already had, an animation frame
// that looks like the one before, an entity refreshed without a change) costs no repaint and
// no flush: only the part of the area whose pixels really differ is shown again.
#pragma once

#include "engine/screen/ScreenPixels.h"
#include "engine/system/EngineHost.h"
#include "platform/LargePages.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CShownPixels
{
public:
    // The parts of `area` (clipped to the frame) holding every pixel that differs from what was
    // shown, as bands of rows each narrowed to its changed columns; those pixels are taken as
    // shown. Empty: the area looks as it did. Until the frame's first pixels are kept (and after
    // its size or depth changed, or after Forget) nothing can be compared: the area is given back
    // whole and the frame is kept.
    std::vector<EngineHostRect> TakeChanged(const ScreenTarget& frame, const EngineHostRect& area);
    // The same for a change made of separate areas, each compared by itself (the rows between
    // two far-apart areas are not read); with nothing to compare against, every area whole.
    std::vector<EngineHostRect> TakeChanged(const ScreenTarget& frame, std::span<const EngineHostRect> areas);
    // What was kept no longer tells what the window shows (it was painted from elsewhere).
    void Forget() { m_Kept = false; }
    bool IsKept() const { return m_Kept; }

private:
    void KeepWhole(const ScreenTarget& frame);
    // The changed bands of one area of a frame of the kept shape, added to bands.
    void CompareArea(const ScreenTarget& frame, const EngineHostRect& area, std::vector<EngineHostRect>& bands);
    template <size_t Bpp>
    void CompareRows(const ScreenTarget& frame, const EngineHostRect& clipped, std::vector<EngineHostRect>& bands);

    // As the frame it copies, on large pages: a change of a few columns a row, compared against
    // it, would otherwise need a page translation of its own for nearly every row.
    std::vector<uint8_t, platform::LargePageAllocator<uint8_t>> m_Pixels;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BytesPerPixel = 0;
    bool m_Kept = false;
};
