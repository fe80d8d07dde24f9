// The scalar row loops (the reference every vector version must equal byte for byte) and the
// choice of version for this processor.
#include "engine/blit/BlitRows.h"

#include "engine/blit/BlitPixel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <emmintrin.h>

namespace {

using namespace blitpixel;

// The parameters carry the matte already split into channels with its own flag, so the kNoMatte
// comparison made by MakeMatte isn't repeated for each row.
Matte RowMatte(const BlitRowParams& p)
{
    Matte m;
    m.on = p.matte;
    m.b = p.matteB;
    m.g = p.matteG;
    m.r = p.matteR;
    return m;
}

void Alpha32Scalar(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p)
{
    const Matte m = RowMatte(p);
    for (int i = 0; i < count; ++i, d += 4, s += 4) {
        // The pixel's own alpha is tested, before the global factor. Alpha 1 at factor 128 gives
        // coverage (1 x 128) >> 8 = 0 yet still reaches Composite, and a vector version has to
        // match that.
        if (s[3] == 0 || (p.onOpaque && d[3] != 255))
            continue;
        Composite(d, s[0], s[1], s[2], Effective(s[3], p.full, p.a8), m);
    }
}

void Opaque32Scalar(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p)
{
    // At full strength the four source bytes are copied as they stand, so the matte plays no part
    // and the destination takes the source's alpha byte; Fade writes 255 instead.
    if (p.full) {
        for (int i = 0; i < count; ++i, d += 4, s += 4)
            if (s[3])
                std::memcpy(d, s, 4);
        return;
    }
    const Matte m = RowMatte(p);
    for (int i = 0; i < count; ++i, d += 4, s += 4)
        if (s[3])
            Fade(d, s[0], s[1], s[2], p.a8, m);
}

void PalAlphaScalar(uint8_t* d, const uint8_t* s, int count, const BlitColours& colours, uint32_t key,
                    bool keepZero, const BlitRowParams& p)
{
    const Matte m = RowMatte(p);
    // Without a matte, keepZero changes nothing. With one, coverage 0 leaves only the matte term:
    // a channel of 200 becomes (200 x 255) >> 8 = 199, with alpha 255.
    const bool drawZero = keepZero && p.matte;
    for (int i = 0; i < count; ++i, d += 4, s += 2) {
        const uint32_t index = s[0];
        // The index is at most 255, so a key of 256 or more never matches.
        if (index == key || (s[1] == 0 && !drawZero) || (p.onOpaque && d[3] != 255))
            continue;
        const uint32_t c = colours.pixel[index];
        Composite(d, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), Effective(s[1], p.full, p.a8), m);
    }
}

void PalOpaqueScalar(uint8_t* d, const uint8_t* s, int count, const BlitColours& colours, uint32_t key,
                     const BlitRowParams& p)
{
    if (p.full) {
        for (int i = 0; i < count; ++i, d += 4)
            if (s[i] != key)
                std::memcpy(d, &colours.pixel[s[i]], 4);
        return;
    }
    const Matte m = RowMatte(p);
    for (int i = 0; i < count; ++i, d += 4) {
        if (s[i] == key)
            continue;
        const uint32_t c = colours.pixel[s[i]];
        Fade(d, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), p.a8, m);
    }
}

void Copy32Scalar(uint8_t* d, const uint8_t* s, int count) { std::memcpy(d, s, size_t(count) * 4); }

void Copy32RowsScalar(uint8_t* d, size_t targetStride, const uint8_t* s, size_t sourceStride, int count,
                      size_t lines)
{
    // Strides count bytes, while count is in 4-byte pixels.
    for (size_t line = 0; line < lines; ++line)
        std::memcpy(d + line * targetStride, s + line * sourceStride, size_t(count) * 4);
}

// Initialisers follow the member order of BlitRowKernels. The four single-row copies share one
// memcpy loop.
const BlitRowKernels kScalar{Copy32Scalar, Copy32Scalar, Copy32Scalar, Copy32Scalar, Copy32RowsScalar, Alpha32Scalar, Opaque32Scalar, PalAlphaScalar, PalOpaqueScalar};

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

std::atomic<const BlitRowKernels*> g_Active{nullptr};

}  // namespace

void MakeBlitColours(const uint8_t* palette, BlitColours& colours)
{
    // The palette is walked entry by entry rather than read at computed indices: under the
    // sanitizers each of those would be a checked pointer sum of its own.
    for (uint32_t& pixel : colours.pixel) {
        // Entry 10, 20, 30 (R, G, B) becomes 0xFF0A141E, which little-endian memory holds as B, G,
        // R, 255.
        pixel = uint32_t(palette[2]) | uint32_t(palette[1]) << 8 | uint32_t(palette[0]) << 16 | 0xFF000000u;
        palette += 3;
    }
}

void BlitStreamingDone() { _mm_sfence(); }

CCopyLoopChoice& CopyLoopChoiceFor(const BlitRowKernels& kernels)
{
    // One choice per path lives as long as the program. Kernels are told apart by address, so
    // callers must pass the reference GetBlitRowKernels gave, not a copy.
    static CCopyLoopChoice scalar, sse2, avx2;
    if (&kernels == &kScalar)
        return scalar;
    return &kernels == &BlitRowKernelsSse2() ? sse2 : avx2;
}

bool BlitPathAvailable(BlitPath path)
{
    switch (path) {
    case BlitPath::kAvx2:
        return HasAvx2();
    default:
        return true;  // SSE2 is part of every x86-64 processor
    }
}

const BlitRowKernels& GetBlitRowKernels(BlitPath path)
{
    switch (path) {
    case BlitPath::kScalar:
        return kScalar;
    case BlitPath::kSse2:
        return BlitRowKernelsSse2();
    case BlitPath::kAvx2:
        return HasAvx2() ? BlitRowKernelsAvx2() : kScalar;
    case BlitPath::kBest:
        break;
    }
    return HasAvx2() ? BlitRowKernelsAvx2() : BlitRowKernelsSse2();
}

const BlitRowKernels& ActiveBlitRowKernels()
{
    const BlitRowKernels* active = g_Active.load(std::memory_order_relaxed);
    if (!active) {
        // Threads that find null together make the same choice, so relaxed ordering is enough.
        active = &GetBlitRowKernels(BlitPath::kBest);
        g_Active.store(active, std::memory_order_relaxed);
    }
    return *active;
}

// Pinning kBest returns to the processor's own choice.
void SetActiveBlitPath(BlitPath path) { g_Active.store(&GetBlitRowKernels(path), std::memory_order_relaxed); }
