// The engine's one operation for putting a picture on a 32-bit surface: a source rectangle of
// the picture, centred on the transform's screen point, scaled to its size, rotated by its
// angle, with a global alpha, an optional matte colour, clipping and the draw flags.
#pragma once

#include "engine/blit/Blit.h"
#include "engine/core/EntityTransform.h"
#include "engine/image/PictureInfo.h"

#include <cstdint>

// The area the transform covers on the surface: the box of its size when unrotated, the square
// of its radius when rotated (the radius is computed into the transform when 0 or less).
EngineRect GetDrawRect(EntityTransform& transform);

// The transform's clip rectangle moved from scene to screen coordinates and cut to the surface.
EngineRect GetClipRect(const BlitTarget& surface, const EntityTransform& transform);

// Draws the source rectangle (sourceX, sourceY, sourceWidth, sourceHeight) of the picture's
// pixel buffer (all frames counted) through the transform. matte is a 0x00BBGGRR colour, or
// kNoMatte. Negative or empty rectangles and sizes draw nothing.
void DrawPicture(const BlitTarget& surface, EntityTransform& transform, const PictureInfo& picture, int sourceX,
                 int sourceY, int sourceWidth, int sourceHeight, double alpha, uint32_t matte);
