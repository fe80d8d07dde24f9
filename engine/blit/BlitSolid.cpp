// The one-colour blend: the scalar row (the reference, the alpha blitter's own pixel rule), the
// choice of row kernel and the drawing of a one-colour canvas.
#include "engine/blit/BlitSolid.h"

#include "engine/blit/BlitPixel.h"
#include "engine/blit/DrawPicture.h"
#include "engine/image/PictureInfo.h"

#include <algorithm>

namespace {

// Copying s into d first lets both loops test and blend in place. The d[3] tests therefore see the
// alpha read from s, and pixels that onOpaque skips still end up holding the bytes of s.
void SolidRowScalar(const uint8_t* s, uint8_t* d, int count, const SolidRowParams& p)
{
    if (s != d)
        std::copy_n(s, size_t(count) * 4, d);
    blitpixel::Matte m;
    if (p.matte) {
        // The matte composite depends on nothing of the destination: its result is ready.
        for (int i = 0; i < count; ++i, d += 4)
            if (!p.onOpaque || d[3] == 255)
                std::copy_n(reinterpret_cast<const uint8_t*>(&p.overMatte), 4, d);
        return;
    }
    for (int i = 0; i < count; ++i, d += 4)
        if (!p.onOpaque || d[3] == 255)
            blitpixel::Composite(d, p.b, p.g, p.r, p.coverage, m);
}

// The path the blitters' row loops are set to (tests and benchmarks pin it).
BlitPath ActivePath()
{
    // Kernel tables are compared by address, so a path is recognised only if both calls return the
    // same table object.
    const BlitRowKernels* active = &ActiveBlitRowKernels();
    if (active == &GetBlitRowKernels(BlitPath::kScalar))
        return BlitPath::kScalar;
    if (active == &GetBlitRowKernels(BlitPath::kSse2))
        return BlitPath::kSse2;
    // Any other table, AVX2 included, gives kBest, which GetSolidRowKernel resolves by the
    // processor check.
    return BlitPath::kBest;
}

}  // namespace

bool MakeSolidRowParams(uint32_t pixel, double alpha, uint32_t matte, bool onOpaque, SolidRowParams& out)
{
    const int sourceAlpha = int(pixel >> 24);
    // Written as a negation so that a NaN alpha is refused too; out is left untouched on this
    // return.
    if (!(alpha > 0) || sourceAlpha == 0)
        return false;
    out = SolidRowParams();
    // Blue is the lowest byte: 0x80FF4020 gives b 0x20, g 0x40, r 0xFF and a source alpha of 128.
    out.b = uint8_t(pixel);
    out.g = uint8_t(pixel >> 8);
    out.r = uint8_t(pixel >> 16);
    out.coverage = blitpixel::Effective(sourceAlpha, alpha >= 1, AlphaFactor(alpha));
    // The colour keeps its low 24 bits and the coverage replaces its alpha: 0xFF102030 with
    // coverage 128 becomes 0x80102030.
    out.overClear = (pixel & 0x00FFFFFFu) | uint32_t(out.coverage) << 24;
    const blitpixel::Matte m = blitpixel::MakeMatte(matte);
    out.matte = m.on;
    if (m.on) {
        // Any starting pixel would do, as the matte result ignores the destination. Running
        // Composite itself once keeps overMatte equal to what the per-pixel rule would write.
        uint8_t made[4] = {0, 0, 0, 0};
        blitpixel::Composite(made, out.b, out.g, out.r, out.coverage, m);
        out.overMatte = uint32_t(made[0]) | uint32_t(made[1]) << 8 | uint32_t(made[2]) << 16 | uint32_t(made[3]) << 24;
    }
    out.onOpaque = onOpaque;
    return true;
}

SolidRowKernel GetSolidRowKernel(BlitPath path)
{
    // The AVX2 row only where the blitters' own processor check allows it.
    const bool avx2 = BlitPathAvailable(BlitPath::kAvx2);
    // An AVX2 request on a processor without it falls to the scalar row, not to SSE2; only kBest
    // steps down to SSE2, at the last line.
    if (path == BlitPath::kScalar || (path == BlitPath::kAvx2 && !avx2))
        return SolidRowScalar;
    if (path == BlitPath::kSse2)
        return SolidRowKernelSse2();
    return avx2 ? SolidRowKernelAvx2() : SolidRowKernelSse2();
}

EngineRect BlitSolidAlpha(const BlitTarget& target, int x, int y, int width, int height, const EngineRect& clip,
                          uint32_t pixel, double alpha, uint32_t matte, bool onOpaque, const uint8_t* from)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || width <= 0 || height <= 0)
        return EngineRect();
    SolidRowParams p;
    if (!MakeSolidRowParams(pixel, alpha, matte, onOpaque, p))
        return EngineRect();
    // The edges are 64-bit because x + width can pass the int range: 2147483000 + 1000 would
    // overflow. Clipping to the target also makes the narrowing casts below lossless.
    const int64_t left = std::max<int64_t>({x, clip.left, 0});
    const int64_t top = std::max<int64_t>({y, clip.top, 0});
    const int64_t right = std::min<int64_t>({int64_t(x) + width, clip.right, target.width});
    const int64_t bottom = std::min<int64_t>({int64_t(y) + height, clip.bottom, target.height});
    if (left >= right || top >= bottom)
        return EngineRect();
    const SolidRowKernel row = GetSolidRowKernel(ActivePath());
    const uint8_t* source = from ? from : target.pixels;
    for (int64_t ty = top; ty < bottom; ++ty) {
        // One byte offset serves both surfaces, so from must share the target's width and row
        // layout. In a target 100 wide, row 2 and column 5 give (200 + 5) * 4 = 820.
        const size_t offset = (size_t(ty) * size_t(target.width) + size_t(left)) * 4;
        row(source + offset, target.pixels + offset, int(right - left), p);
    }
    return EngineRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

bool DrawSolidPicture(const BlitTarget& surface, EntityTransform& transform, const PictureInfo& canvas,
                      uint32_t pixel, double alpha, uint32_t matte, const uint8_t* from, EngineRect* written)
{
    // Only the road DrawPicture takes for a whole 32-bit alpha picture at its own size, unturned.
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0 || !canvas.pixels ||
        canvas.flags != PictureAlpha || canvas.frameCount != 1 || transform.angle != 0 ||
        transform.width != canvas.width || transform.height != canvas.height ||
        uint64_t(canvas.width) * canvas.height * 4 > canvas.size)
        return false;
    const EngineRect clip = (transform.drawFlags & kDrawClip) ? GetClipRect(surface, transform)
                                                             : EngineRect{0, 0, surface.width, surface.height};
    // The halves round up exactly as in DrawPicture, or the two roads would land a pixel apart for
    // odd sizes: width 5 at screenX 10 covers columns 7 to 11.
    const int x = transform.screenX - (transform.width + 1) / 2;
    const int y = transform.screenY - (transform.height + 1) / 2;
    const EngineRect drawn = BlitSolidAlpha(surface, x, y, transform.width, transform.height, clip, pixel, alpha,
                                            matte, (transform.drawFlags & kDrawOnOpaqueOnly) != 0, from);
    if (written)
        *written = drawn;
    // True means the draw was handled, even if clipping or a zero alpha left the rectangle empty,
    // so the caller need not fall back to DrawPicture. On false, written is not set.
    return true;
}
