// Blitter loops. Every member checks its arguments and clips once; the loops then run over
// precomputed pointers with integer arithmetic only.
#include "engine/blit/Blit.h"
#include "engine/blit/BlitPixel.h"
#include "engine/blit/BlitRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using namespace blitpixel;

constexpr double kPi = 3.14159;  // the drawing code's own value of pi

// The clip rectangle limited to the surface.
EngineRect SurfaceClip(const BlitTarget& target, const EngineRect& clip)
{
    EngineRect r;
    r.left = std::max(clip.left, 0);
    r.top = std::max(clip.top, 0);
    r.right = std::min(clip.right, target.width);
    r.bottom = std::min(clip.bottom, target.height);
    return r;
}

// The source rectangle cut to its buffer; false when nothing of it remains.
bool SaneSource(BlitSource& s)
{
    if (!s.pixels || s.rowWidth <= 0 || s.rows <= 0 || s.width <= 0 || s.height <= 0)
        return false;
    if (s.x < 0) {
        s.width += s.x;
        s.x = 0;
    }
    if (s.y < 0) {
        s.height += s.y;
        s.y = 0;
    }
    s.width = std::min(s.width, s.rowWidth - s.x);
    s.height = std::min(s.height, s.rows - s.y);
    return s.width > 0 && s.height > 0 && s.x < s.rowWidth && s.y < s.rows;
}

bool SaneTarget(const BlitTarget& t) { return t.pixels && t.width > 0 && t.height > 0; }

// Runs row(destination, source, count) over each row of the unrotated rectangle at (x, y),
// clipped.
template <class Row>
void ForEachUnrotatedRow(const BlitTarget& target, int x, int y, const EngineRect& clip, BlitSource source, Row row)
{
    if (!SaneTarget(target) || !SaneSource(source))
        return;
    const EngineRect area = SurfaceClip(target, clip);
    const int64_t left = std::max<int64_t>(x, area.left), top = std::max<int64_t>(y, area.top);
    const int64_t right = std::min<int64_t>(int64_t(x) + source.width, area.right);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + source.height, area.bottom);
    if (left >= right || top >= bottom)
        return;
    const int columns = int(right - left);
    for (int64_t ty = top; ty < bottom; ++ty) {
        const int sourceRow = source.y + int(ty - y);
        uint8_t* d = target.pixels + (size_t(ty) * size_t(target.width) + size_t(left)) * 4;
        const uint8_t* s = PixelAt(source, source.x + int(left - x), sourceRow);
        if constexpr (std::is_invocable_v<Row, uint8_t*, const uint8_t*, int, int>)
            row(d, s, columns, sourceRow);
        else
            row(d, s, columns);
    }
}

BlitRowParams RowParams(double alpha, uint32_t matte, bool onOpaque)
{
    BlitRowParams p;
    p.full = alpha >= 1;
    p.a8 = AlphaFactor(alpha);
    const Matte m = MakeMatte(matte);
    p.matte = m.on;
    p.matteB = uint8_t(m.b);
    p.matteG = uint8_t(m.g);
    p.matteR = uint8_t(m.r);
    p.onOpaque = onOpaque;
    return p;
}

int64_t FloorDiv(int64_t n, int64_t d)  // d > 0
{
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The steps k of [0, count) at which x + step x k lies in [low, high).
struct NearestRun
{
    int64_t first = 0;
    int64_t end = 0;
};
NearestRun RunInside(int64_t x, int64_t step, int64_t low, int64_t high, int64_t count)
{
    NearestRun run;
    if (step == 0) {
        run.end = (x >= low && x < high) ? count : 0;
        return run;
    }
    if (step > 0) {
        run.first = -FloorDiv(x - low, step);  // ceil((low - x) / step)
        run.end = -FloorDiv(x - high, step);
    } else {
        run.first = FloorDiv(x - high, -step) + 1;
        run.end = FloorDiv(x - low, -step) + 1;
    }
    run.first = std::clamp<int64_t>(run.first, 0, count);
    run.end = std::clamp<int64_t>(run.end, 0, count);
    return run;
}

// The part of a turned picture's square (side 2R, R its radius, at x, y) inside the target's
// clip, as square columns [i0, i1) and rows [j0, j1), and where the source's pixels start.
struct TurnedSquare
{
    int64_t radius = 0;
    int64_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    const uint8_t* origin = nullptr;
    size_t bpp = 0;
    size_t sourceStride = 0;
};

// False when nothing of the square is to be drawn. The source is made sane on the way, as the
// callers go on to read it.
bool ClipTurnedSquare(const BlitTarget& target, int x, int y, const EngineRect& clip, BlitSource& source,
                      TurnedSquare& square)
{
    if (!SaneTarget(target) || !SaneSource(source))
        return false;
    const int radius = GetPictureRadius(source.width, source.height);
    if (radius <= 0)
        return false;
    const EngineRect area = SurfaceClip(target, clip);
    const int64_t side = 2 * int64_t(radius);
    square.radius = radius;
    square.i0 = std::max<int64_t>(0, int64_t(area.left) - x);
    square.i1 = std::min<int64_t>(side, int64_t(area.right) - x);
    square.j0 = std::max<int64_t>(0, int64_t(area.top) - y);
    square.j1 = std::min<int64_t>(side, int64_t(area.bottom) - y);
    if (square.i0 >= square.i1 || square.j0 >= square.j1)
        return false;
    square.bpp = size_t(source.bytesPerPixel);
    square.origin = PixelAt(source, source.x, source.y);
    square.sourceStride = size_t(source.rowWidth) * square.bpp;
    return true;
}

// Runs row(destination, source pixels) over the square of side 2R at (x, y) through the
// nearest mapping (sine and cosine times 1024, truncated), once for each row's run of pixels
// inside the source: source(k) is the source pixel of the run's k-th destination pixel, asked for
// in order.
template <class Row>
void ForEachNearestRun(const BlitTarget& target, int x, int y, const EngineRect& clip, BlitSource source,
                       double angle, Row row)
{
    TurnedSquare square;
    if (!ClipTurnedSquare(target, x, y, clip, source, square))
        return;
    const int64_t radius = square.radius, i0 = square.i0, i1 = square.i1, j0 = square.j0, j1 = square.j1;
    const uint8_t* origin = square.origin;
    const size_t bpp = square.bpp, sourceStride = square.sourceStride;
    const double radians = angle * kPi / 180.0;
    const int c = int(std::cos(radians) * 1024);
    const int s = int(std::sin(radians) * 1024);
    const int halfWidth = (source.width + 1) / 2, halfHeight = (source.height + 1) / 2;
    // The source column is halfWidth + floor(u / 1024), inside while u lies in [uLow, uHigh); the
    // row is halfHeight + ceil(v / 1024), inside while v lies in [vLow, vHigh). Along a row u and
    // v grow by c and s a pixel, so the pixels inside form one run, found without testing each.
    const int64_t uLow = -int64_t(halfWidth) * 1024, uHigh = (int64_t(source.width) - halfWidth) * 1024;
    const int64_t vLow = -(int64_t(halfHeight) + 1) * 1024 + 1;
    const int64_t vHigh = (int64_t(source.height) - halfHeight - 1) * 1024 + 1;
    const int64_t count = i1 - i0;
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t dy = j - radius;
        const int64_t dx = i0 - radius;
        const int64_t u0 = c * dx - s * dy;  // floor(u / 1024) is u >> 10
        const int64_t v0 = s * dx + c * dy;  // ceil(v / 1024) is -((-v) >> 10)
        const NearestRun ru = RunInside(u0, c, uLow, uHigh, count);
        const NearestRun rv = RunInside(v0, s, vLow, vHigh, count);
        const int64_t first = std::max(ru.first, rv.first), end = std::min(ru.end, rv.end);
        if (first >= end)
            continue;
        int64_t u = u0 + c * first, v = v0 + s * first;
        uint8_t* d = target.pixels + (size_t(y + j) * size_t(target.width) + size_t(x + i0 + first)) * 4;
        row(d, int(end - first), [&]() {
            const int64_t sx = halfWidth + (u >> 10);
            const int64_t sy = halfHeight - ((-v) >> 10);
            u += c;
            v += s;
            return origin + size_t(sy) * sourceStride + size_t(sx) * bpp;
        });
    }
}

// Runs pixel(destination, source pixel) over the same pixels, one by one.
template <class Pixel>
void ForEachNearest(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                    double angle, Pixel pixel)
{
    ForEachNearestRun(target, x, y, clip, source, angle, [&](uint8_t* d, int count, auto next) {
        for (int k = 0; k < count; ++k, d += 4)
            pixel(d, next());
    });
}

// The same for 32-bit sources through a row kernel: each run's source pixels are gathered into
// one row first, so that they are composited as an unturned row is.
template <class Kernel>
void ForEachNearestGathered(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                            double angle, Kernel kernel)
{
    std::vector<uint32_t> gathered;
    ForEachNearestRun(target, x, y, clip, source, angle, [&](uint8_t* d, int count, auto next) {
        if (gathered.size() < size_t(count))
            gathered.resize(size_t(count));
        for (uint32_t& pixel : std::span<uint32_t>(gathered.data(), size_t(count)))
            std::memcpy(&pixel, next(), 4);
        kernel(d, reinterpret_cast<const uint8_t*>(gathered.data()), count);
    });
}

using RowKernel = void (*BlitRowKernels::*)(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p);

// A turned 32-bit picture, nearest pixel, through one of the row kernels of the common rules.
void BlitTurned32(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                  double angle, double alpha, uint32_t matte, RowKernel kernel)
{
    if (source.bytesPerPixel != 4 || alpha <= 0)
        return;
    const BlitRowParams p = RowParams(alpha, matte, false);
    const auto& rows = ActiveBlitRowKernels();
    ForEachNearestGathered(target, x, y, clip, source, angle,
                           [&](uint8_t* d, const uint8_t* s, int count) { (rows.*kernel)(d, s, count, p); });
}

// Runs blend(destination, sample B,G,R,A) over the square of side 2R at (x, y) through the
// smooth mapping (16-bit fixed point, bilinear inside the rectangle, nearest on its border).
// toColour(source pixel, out B,G,R,A) turns one source pixel into a colour.
template <class ToColour>
void ForEachSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip, BlitSource source, double angle,
                   int a8, ToColour toColour)
{
    TurnedSquare square;
    if (!ClipTurnedSquare(target, x, y, clip, source, square))
        return;
    const int64_t radius = square.radius, i0 = square.i0, i1 = square.i1, j0 = square.j0, j1 = square.j1;
    const uint8_t* origin = square.origin;
    const size_t bpp = square.bpp, sourceStride = square.sourceStride;
    const double radians = angle * kPi / 180.0;
    const int64_t c = int64_t(std::cos(radians) * 65536);
    const int64_t s = int64_t(std::sin(radians) * 65536);
    const int64_t w = source.width, h = source.height;
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t dy = j - radius;
        const int64_t dx0 = i0 - radius;
        int64_t u = (w + 1) * 32768 + c * dx0 - s * dy;
        int64_t v = (h + 1) * 32768 + s * dx0 + c * dy;
        uint8_t* d = target.pixels + (size_t(y + j) * size_t(target.width) + size_t(x + i0)) * 4;
        for (int64_t i = i0; i < i1; ++i, d += 4, u += c, v += s) {
            if (u < 0 || v < 0)
                continue;
            const int64_t px = u >> 16, py = v >> 16;
            if (px >= w || py >= h)
                continue;
            const uint8_t* p00 = origin + size_t(py) * sourceStride + size_t(px) * bpp;
            uint8_t sample[4];
            if (px == 0 || py == 0 || px == w - 1 || py == h - 1) {
                toColour(p00, sample);
            } else {
                const int fx = int((u >> 8) & 255), fy = int((v >> 8) & 255);
                const int hh = (fx * fy) >> 8;
                const int w00 = 256 - (fx - hh) - (fy - hh) - hh, w10 = fx - hh, w01 = fy - hh, w11 = hh;
                uint8_t c00[4], c10[4], c01[4], c11[4];
                toColour(p00, c00);
                toColour(p00 + bpp, c10);
                toColour(p00 + sourceStride, c01);
                toColour(p00 + sourceStride + bpp, c11);
                for (int k = 0; k < 4; ++k)
                    sample[k] = uint8_t((c00[k] * w00 + c10[k] * w10 + c01[k] * w01 + c11[k] * w11) >> 8);
            }
            BlendPixel(d, sample, a8);
        }
    }
}

// Palettised sources with an alpha byte. keepZeroWithMatte: with a matte, alpha-0 pixels take
// the matte colour instead of being skipped.
template <class Walk>
void PalAlpha(uint32_t key, const uint8_t* palette, double alpha, uint32_t matte, bool onOpaque,
              bool keepZeroWithMatte, Walk walk)
{
    if (alpha <= 0 || !palette)
        return;
    const bool full = alpha >= 1;
    const int a8 = AlphaFactor(alpha);
    const Matte m = MakeMatte(matte);
    const bool keepZero = keepZeroWithMatte && m.on;
    walk([&](uint8_t* d, const uint8_t* s) {
        const uint32_t index = s[0];
        if (index == key || (s[1] == 0 && !keepZero) || (onOpaque && d[3] != 255))
            return;
        const uint8_t* rgb = palette + index * 3;
        Composite(d, rgb[2], rgb[1], rgb[0], Effective(s[1], full, a8), m);
    });
}

// Palettised sources of indices only: visible where the index differs from the key.
template <class Walk>
void PalOpaque(uint32_t key, const uint8_t* palette, double alpha, uint32_t matte, Walk walk)
{
    if (alpha <= 0 || !palette)
        return;
    if (alpha >= 1) {
        // The palette as ready destination pixels, so each drawn pixel is one 4-byte store.
        BlitColours colours;
        MakeBlitColours(palette, colours);
        walk([&](uint8_t* d, const uint8_t* s) {
            const uint32_t index = s[0];
            if (index != key)
                std::memcpy(d, &colours.pixel[index], 4);
        });
        return;
    }
    const int a8 = AlphaFactor(alpha);
    const Matte m = MakeMatte(matte);
    walk([&](uint8_t* d, const uint8_t* s) {
        const uint32_t index = s[0];
        if (index == key)
            return;
        const uint8_t* rgb = palette + index * 3;
        Fade(d, rgb[2], rgb[1], rgb[0], a8, m);
    });
}

inline void Invert(uint8_t* d)
{
    d[0] = uint8_t(255 - d[0]);
    d[1] = uint8_t(255 - d[1]);
    d[2] = uint8_t(255 - d[2]);
    d[3] = 255;
}

}  // namespace

int AlphaFactor(double alpha)
{
    if (alpha >= 1)
        return 255;
    if (alpha <= 0)
        return 0;
    return int(alpha * 255);
}

int GetPictureRadius(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double halfWidth = double((int64_t(width) + 1) / 2), halfHeight = double((int64_t(height) + 1) / 2);
    return int(std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight) + 0.5);
}

void BlendPixel(uint8_t* d, const uint8_t* sample, int a8)
{
    const int b = (sample[3] * a8) >> 8;
    if (d[3]) {
        d[0] = uint8_t((d[0] * (255 - b) + sample[0] * b) >> 8);
        d[1] = uint8_t((d[1] * (255 - b) + sample[1] * b) >> 8);
        d[2] = uint8_t((d[2] * (255 - b) + sample[2] * b) >> 8);
        d[3] = uint8_t(std::max(b, 255 - b));
    } else {
        d[0] = sample[0];
        d[1] = sample[1];
        d[2] = sample[2];
        d[3] = uint8_t(b);
    }
}

namespace {

// The unrotated palettised members with an alpha byte: alpha-0 pixels take the matte colour.
void PalAlphaRows(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                  uint32_t key, const uint8_t* palette, double alpha, uint32_t matte, bool onOpaque)
{
    if (source.bytesPerPixel != 2 || alpha <= 0 || !palette)
        return;
    BlitColours colours;
    MakeBlitColours(palette, colours);
    const BlitRowParams p = RowParams(alpha, matte, onOpaque);
    const auto& rows = ActiveBlitRowKernels();
    ForEachUnrotatedRow(target, x, y, clip, source, [&](uint8_t* d, const uint8_t* s, int count) {
        rows.palAlpha(d, s, count, colours, key, true, p);
    });
}

}  // namespace

#define NEAREST(pixel) ForEachNearest(target, x, y, clip, source, angle, pixel)

void BlitAlpha(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source, double alpha,
               uint32_t matte)
{
    if (source.bytesPerPixel == 4 && alpha > 0) {
        const BlitRowParams p = RowParams(alpha, matte, false);
        const auto& rows = ActiveBlitRowKernels();
        ForEachUnrotatedRow(target, x, y, clip, source,
                            [&](uint8_t* d, const uint8_t* s, int count) { rows.alpha32(d, s, count, p); });
    }
}

void BlitAlphaOnOpaque(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                       double alpha, uint32_t matte)
{
    if (source.bytesPerPixel == 4 && alpha > 0) {
        const BlitRowParams p = RowParams(alpha, matte, true);
        const auto& rows = ActiveBlitRowKernels();
        ForEachUnrotatedRow(target, x, y, clip, source,
                            [&](uint8_t* d, const uint8_t* s, int count) { rows.alpha32(d, s, count, p); });
    }
}

void BlitAlphaRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                      double angle, double alpha, uint32_t matte)
{
    BlitTurned32(target, x, y, clip, source, angle, alpha, matte, &BlitRowKernels::alpha32);
}

void BlitKeyed(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source, double alpha,
               uint32_t matte)
{
    if (source.bytesPerPixel == 4 && alpha > 0) {
        const BlitRowParams p = RowParams(alpha, matte, false);
        const auto& rows = ActiveBlitRowKernels();
        // At full strength a row without a clear pixel is copied as it stands.
        const uint32_t* shown = p.full ? source.shownRows : nullptr;
        ForEachUnrotatedRow(target, x, y, clip, source, [&](uint8_t* d, const uint8_t* s, int count, int row) {
            if (shown && shown[row])
                rows.copy32(d, s, count);
            else
                rows.opaque32(d, s, count, p);
        });
    }
}

void BlitRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                 double angle, double alpha, uint32_t matte)
{
    BlitTurned32(target, x, y, clip, source, angle, alpha, matte, &BlitRowKernels::opaque32);
}

void BlitRotatedSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                       double angle, double alpha)
{
    if (alpha <= 0 || source.bytesPerPixel != 4)
        return;
    ForEachSmooth(target, x, y, clip, source, angle, AlphaFactor(alpha),
                  [](const uint8_t* s, uint8_t* out) { std::memcpy(out, s, 4); });
}

void BlitInvert(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                double angle, double alpha)
{
    if (alpha <= 0 || source.bytesPerPixel != 4)
        return;
    NEAREST([](uint8_t* d, const uint8_t* s) {
        if (s[3])
            Invert(d);
    });
}

void BlitPalAlpha(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                  uint32_t key, const uint8_t* palette, double alpha, uint32_t matte)
{
    PalAlphaRows(target, x, y, clip, source, key, palette, alpha, matte, false);
}

void BlitPalAlphaOnOpaque(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                          uint32_t key, const uint8_t* palette, double alpha, uint32_t matte)
{
    PalAlphaRows(target, x, y, clip, source, key, palette, alpha, matte, true);
}

void BlitPalAlphaRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                         uint32_t key, const uint8_t* palette, double angle, double alpha, uint32_t matte)
{
    if (source.bytesPerPixel == 2)
        PalAlpha(key, palette, alpha, matte, false, false, [&](auto pixel) { NEAREST(pixel); });
}

void BlitPal(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source, uint32_t key,
             const uint8_t* palette, double alpha, uint32_t matte)
{
    if (source.bytesPerPixel != 1 || alpha <= 0 || !palette)
        return;
    BlitColours colours;
    MakeBlitColours(palette, colours);
    const BlitRowParams p = RowParams(alpha, matte, false);
    const auto& rows = ActiveBlitRowKernels();
    ForEachUnrotatedRow(target, x, y, clip, source,
                        [&](uint8_t* d, const uint8_t* s, int count) { rows.palOpaque(d, s, count, colours, key, p); });
}

void BlitPalRotated(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                    uint32_t key, const uint8_t* palette, double angle, double alpha, uint32_t matte)
{
    if (source.bytesPerPixel == 1)
        PalOpaque(key, palette, alpha, matte, [&](auto pixel) { NEAREST(pixel); });
}

void BlitPalAlphaRotatedSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip,
                               const BlitSource& source, const uint8_t* palette, double angle, double alpha)
{
    if (alpha <= 0 || !palette || source.bytesPerPixel != 2)
        return;
    ForEachSmooth(target, x, y, clip, source, angle, AlphaFactor(alpha), [palette](const uint8_t* s, uint8_t* out) {
        const uint8_t* rgb = palette + size_t(s[0]) * 3;
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        out[3] = s[1];
    });
}

void BlitPalRotatedSmooth(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                          const uint8_t* palette, double angle, double alpha)
{
    if (alpha <= 0 || !palette || source.bytesPerPixel != 1)
        return;
    ForEachSmooth(target, x, y, clip, source, angle, AlphaFactor(alpha), [palette](const uint8_t* s, uint8_t* out) {
        const uint8_t* rgb = palette + size_t(s[0]) * 3;
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        out[3] = 255;
    });
}

void BlitPalInvert(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source,
                   uint32_t key, double angle, double alpha)
{
    if (alpha <= 0 || (source.bytesPerPixel != 1 && source.bytesPerPixel != 2))
        return;
    if (source.bytesPerPixel == 2) {
        NEAREST([key](uint8_t* d, const uint8_t* s) {
            if (s[0] != key && s[1] != 0)
                Invert(d);
        });
    } else {
        NEAREST([key](uint8_t* d, const uint8_t* s) {
            if (s[0] != key)
                Invert(d);
        });
    }
}

void BlitCopy(const BlitTarget& target, int x, int y, const EngineRect& clip, const BlitSource& source)
{
    if (source.bytesPerPixel != 4)
        return;
    BlitSource s = source;
    if (!SaneTarget(target) || !SaneSource(s))
        return;
    const EngineRect area = SurfaceClip(target, clip);
    const int64_t left = std::max<int64_t>(x, area.left), top = std::max<int64_t>(y, area.top);
    const int64_t right = std::min<int64_t>(int64_t(x) + s.width, area.right);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + s.height, area.bottom);
    if (left >= right || top >= bottom)
        return;
    const auto& rows = ActiveBlitRowKernels();
    const size_t columns = size_t(right - left), lines = size_t(bottom - top);
    // Which loop a large copy runs is timed on this processor: its first copies of each size run
    // every candidate in turn, and the fastest runs from then on.
    const size_t bytes = columns * lines * 4;
    CCopyLoopChoice& choice = CopyLoopChoiceFor(rows);
    const CCopyLoopChoice::Turn turn = choice.Begin(bytes);
    const bool streaming = turn.loop == CopyLoop::kStreaming || turn.loop == CopyLoop::kStreamingAround;
    const auto copy = turn.loop == CopyLoop::kPlain               ? rows.copy32
                      : turn.loop == CopyLoop::kPlainUnprefetched ? rows.copy32Unprefetched
                      : turn.loop == CopyLoop::kStreaming         ? rows.copy32Streaming
                                                                  : rows.copy32StreamingAround;
    uint8_t* to = target.pixels + (size_t(top) * size_t(target.width) + size_t(left)) * 4;
    const uint8_t* from = PixelAt(s, s.x + int(left - x), s.y + int(top - y));
    if (columns == size_t(target.width) && columns == size_t(s.rowWidth)) {
        // Whole rows of both buffers: one run, with one unaligned head and tail instead of one
        // a row.
        constexpr size_t kRun = size_t(1) << 24;  // pixels a call, well inside its count
        for (size_t remaining = columns * lines; remaining > 0;) {
            const size_t run = std::min(remaining, kRun);
            copy(to, from, int(run));
            to += run * 4;
            from += run * 4;
            remaining -= run;
        }
    } else {
        const size_t targetStride = size_t(target.width) * 4, sourceStride = size_t(s.rowWidth) * 4;
        if (!streaming) {
            // Rows apart always ask ahead within a row and for the next row's first lines: no
            // prefetcher follows the jump, and without asking the copy of a part of the table
            // fell behind memcpy of its rows on the EPYC of family 25 too.
            rows.copy32Rows(to, targetStride, from, sourceStride, int(columns), lines);
        } else {
            for (size_t line = 0; line < lines; ++line)
                copy(to + line * targetStride, from + line * sourceStride, int(columns));
        }
    }
    if (streaming)
        BlitStreamingDone();
    choice.End(turn);
}

#undef NEAREST

void DrawPointList(const BlitTarget& target, int originX, int originY, const EngineRect& clip,
                   std::span<const PointListPoint> points, double alpha)
{
    if (!SaneTarget(target) || alpha <= 0)
        return;
    const int a8 = AlphaFactor(alpha);
    for (const PointListPoint& p : points) {
        if (p.x < clip.left || p.x >= clip.right || p.y < clip.top || p.y >= clip.bottom)
            continue;
        const int64_t tx = int64_t(p.x) - originX, ty = int64_t(p.y) - originY;
        if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height)
            continue;
        uint8_t* d = target.pixels + (size_t(ty) * size_t(target.width) + size_t(tx)) * 4;
        if (a8 == 255 && p.a == 255) {
            d[0] = p.b;
            d[1] = p.g;
            d[2] = p.r;
        } else {
            const int w = a8 == 255 ? p.a : (p.a * a8) >> 8;
            d[0] = uint8_t((p.b * w + d[0] * (255 - w)) >> 8);
            d[1] = uint8_t((p.g * w + d[1] * (255 - w)) >> 8);
            d[2] = uint8_t((p.r * w + d[2] * (255 - w)) >> 8);
        }
        d[3] = 255;
    }
}
