// The blitter family: pixel loops that composite a source rectangle of a picture onto a 32-bit
// surface (B, G, R, A per pixel, rows top to bottom). Each member clips once and then runs a
// tight integer loop; only rotations use a sine and cosine per call.
#pragma once

#include "engine/core/EntityTransform.h"

#include <cstdint>
#include <span>
#include <vector>

struct BlitTarget
{
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// A rectangle of a picture's pixel buffer (all frames counted). Rectangles reaching outside the
// buffer are cut to it.
struct BlitSource
{
    const uint8_t* pixels = nullptr;
    int rowWidth = 0;       // pixels per buffer row
    int rows = 0;           // rows in the buffer
    int bytesPerPixel = 4;  // 4: B,G,R,A; 2: index, alpha; 1: index
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Per buffer row, nonzero when no pixel of the row is clear (PictureInfo::shownRows), or null.
    const uint32_t* shownRows = nullptr;
};

// The matte colour that means none.
constexpr uint32_t kNoMatte = 0xFF00FF;

// The 8-bit factor of a global alpha: alpha x 255 truncated (255 at 1 or more, 0 at 0 or less).
int AlphaFactor(double alpha);
// Half the side of the square that holds a w x h picture at any angle (integer halves).
int GetPictureRadius(int width, int height);

// Address of source pixel (x, y) of the buffer.
inline const uint8_t* PixelAt(const BlitSource& source, int x, int y)
{
    return source.pixels + (size_t(x) + size_t(y) * size_t(source.rowWidth)) * size_t(source.bytesPerPixel);
}

// The smooth members' composite of one sample (B, G, R, A) at factor a8.
void BlendPixel(uint8_t* destination, const uint8_t* sample, int a8);

// Palettes are 256 entries of R, G, B (kPaletteBytes). Keys are palette indices; 256 or more
// keys nothing. (x, y) is the destination corner: the rectangle's top-left corner for unrotated
// members, the top-left corner of the square of side 2R for rotated ones.
void BlitAlpha(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source, double alpha,
               uint32_t matte);
void BlitAlphaOnOpaque(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                       double alpha, uint32_t matte);
void BlitAlphaRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                      double angle, double alpha, uint32_t matte);
void BlitKeyed(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source, double alpha,
               uint32_t matte);
void BlitRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                 double angle, double alpha, uint32_t matte);
void BlitRotatedSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                       double angle, double alpha);
// Inverts the destination under the visible (alpha nonzero) pixels of a 32-bit source.
void BlitInvert(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                double angle, double alpha);

void BlitPalAlpha(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                  uint32_t key, const uint8_t* palette, double alpha, uint32_t matte);
void BlitPalAlphaOnOpaque(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                          uint32_t key, const uint8_t* palette, double alpha, uint32_t matte);
void BlitPalAlphaRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                         uint32_t key, const uint8_t* palette, double angle, double alpha, uint32_t matte);
void BlitPal(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source, uint32_t key,
             const uint8_t* palette, double alpha, uint32_t matte);
void BlitPalRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                    uint32_t key, const uint8_t* palette, double angle, double alpha, uint32_t matte);
void BlitPalAlphaRotatedSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip,
                               const BlitSource& source, const uint8_t* palette, double angle, double alpha);
void BlitPalRotatedSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                          const uint8_t* palette, double angle, double alpha);
void BlitPalInvert(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                   uint32_t key, double angle, double alpha);

// Copies the clipped rectangle as it stands (4 bytes per pixel, alpha included).
void BlitCopy(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source);

// A coloured point of a point list, in world coordinates.
struct PointListPoint
{
    int32_t x = 0;
    int32_t y = 0;
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
};

// Draws the points that lie in clip (world coordinates) at surface pixel (x - originX,
// y - originY); the destination alpha becomes 255.
void DrawPointList(const BlitTarget& target, int originX, int originY, const EngineRect& clip,
                   std::span<const PointListPoint> points, double alpha);
