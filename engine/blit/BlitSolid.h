// Blending one colour over a rectangle of a 32-bit surface: a picture whose pixels are all the
// same (a plane filled with one colour) drawn without reading its pixels. Every version writes
// the bytes the alpha blitter writes for that picture.
#pragma once

#include "engine/blit/Blit.h"
#include "engine/blit/BlitRows.h"
#include "engine/core/EntityTransform.h"

#include <cstdint>

struct PictureInfo;

// What one row of the blend needs, worked out once per blit from the colour (B, G, R, A),
// the global alpha and the matte.
struct SolidRowParams
{
    int coverage = 0;                       // w: the colour's alpha under the global alpha
    uint8_t b = 0, g = 0, r = 0;            // the colour
    uint32_t overClear = 0;                 // the pixel written over a clear one: B, G, R, w
    bool matte = false;                     // every drawn pixel becomes overMatte
    uint32_t overMatte = 0;
    bool onOpaque = false;                  // only pixels whose alpha is 255 change
};

// A colour (B, G, R, A) blended with the global alpha and matte: false when nothing is drawn.
bool MakeSolidRowParams(uint32_t pixel, double alpha, uint32_t matte, bool onOpaque, SolidRowParams& out);

// Blends count pixels read at s into d; s may be d.
using SolidRowKernel = void (*)(const uint8_t* s, uint8_t* d, int count, const SolidRowParams& p);

// The row kernel of one path (kBest: the fastest this processor runs; an unavailable path gives
// the scalar one). The vector ones are each built in their own file for their instruction set.
SolidRowKernel GetSolidRowKernel(BlitPath path);
SolidRowKernel SolidRowKernelSse2();
SolidRowKernel SolidRowKernelAvx2();

// The alpha blit of a width x height picture of that one pixel at (x, y), clipped; the kernel
// of the path the blitters' row loops are set to. With from (a surface of the target's size),
// the destination pixels are read there instead of in the target. Returns the rectangle
// written, empty when nothing is drawn.
EngineRect BlitSolidAlpha(const BlitTarget& target, int x, int y, int width, int height, const EngineRect& clip,
                          uint32_t pixel, double alpha, uint32_t matte, bool onOpaque, const uint8_t* from = nullptr);

// DrawPicture of the whole of a canvas whose every pixel is the given one, when the drawing is
// an unscaled, unturned alpha blit; false (nothing drawn) when it is not, and DrawPicture must
// be used.
// From and written as for BlitSolidAlpha.
bool DrawSolidPicture(const BlitTarget& surface, EntityTransform& transform, const PictureInfo& canvas,
                      uint32_t pixel, double alpha, uint32_t matte, const uint8_t* from = nullptr,
                      EngineRect* written = nullptr);
