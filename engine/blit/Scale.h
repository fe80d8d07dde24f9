// Nearest-neighbour resampling of a picture rectangle to a target size (10-bit fixed point).
#pragma once

#include "engine/blit/Blit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// 4-byte pixels; a zeroed buffer of targetWidth x targetHeight pixels, a row copy when the sizes
// are equal, empty for a zero or negative target size or an empty rectangle.
std::vector<uint8_t> ScaleRect32(const BlitSource& source, int targetWidth, int targetHeight);
// Only the rectangle `part` of the 32-bit picture scaled to the target size, as
// ScalePartPalettised does for palettised pictures.
std::vector<uint8_t> ScalePart32(const BlitSource& source, int targetWidth, int targetHeight, const EngineRect& part);
// Palettised pixels: 2 bytes (index, alpha) with the picture's alpha flag, else 1.
std::vector<uint8_t> ScaleRectPalettised(const BlitSource& source, int targetWidth, int targetHeight,
                                         uint32_t pictureFlags);
// Only the rectangle `part` of the palettised picture scaled to the target size (a picture drawn
// cut to a small area needs no more): the same pixels the whole holds there, row by row in a
// buffer of the part's size; empty, as the whole would be, or for a part outside the target.
std::vector<uint8_t> ScalePartPalettised(const BlitSource& source, int targetWidth, int targetHeight,
                                         const EngineRect& part, uint32_t pictureFlags);
// The bytes of the part's pixels, 0 where the functions above give an empty buffer.
size_t ScaledPartBytes(const BlitSource& source, int targetWidth, int targetHeight, const EngineRect& part,
                       int bytesPerPixel);
// The part written into `out`, which must hold exactly the part's pixels (bytesPerPixel 4, or 2
// or 1 as above); every byte of it is written. False, and nothing written, where the functions
// above give an empty buffer or for another size of `out`.
bool ScalePartInto(const BlitSource& source, int targetWidth, int targetHeight, const EngineRect& part,
                   int bytesPerPixel, std::span<uint8_t> out);
