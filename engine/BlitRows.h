// Row loops of the unrotated blitters, in a scalar version (the reference) and in SSE2 and AVX2
// versions picked at run time from what the processor has. Every version writes the same bytes.
#pragma once

#include <cstdint>

// How one blit composites: the global alpha's factor, the matte colour and the opaque-only test.
struct BlitRowParams
{
    int a8 = 255;           // the global alpha's 8-bit factor
    bool full = true;       // global alpha 1 or more: coverage is the pixel's own alpha
    bool matte = false;     // composite over the matte colour instead of the destination
    uint8_t matteB = 0, matteG = 0, matteR = 0;
    bool onOpaque = false;  // only destination pixels whose alpha is 255 change
};

// A palette as ready destination pixels (B, G, R, 255 in memory order), 256 entries.
struct BlitColours
{
    uint32_t pixel[256];
};
void MakeBlitColours(const uint8_t* palette, BlitColours& colours);

struct BlitRowKernels
{
    // A straight copy of 4-byte pixels.
    void (*copy32)(uint8_t* d, const uint8_t* s, int count);
    // The same around the caches, for copies far larger than they are; BlitStreamingDone()
    // after the last row.
    void (*copy32Streaming)(uint8_t* d, const uint8_t* s, int count);
    // 32-bit source with an alpha channel: the common rules; alpha-0 pixels are skipped.
    void (*alpha32)(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p);
    // 32-bit source without an alpha channel: visible where the alpha byte is nonzero.
    void (*opaque32)(uint8_t* d, const uint8_t* s, int count, const BlitRowParams& p);
    // Palettised, index and alpha: the index equal to the key is skipped; alpha-0 pixels are
    // skipped unless keepZero (then, with a matte, they take the matte colour).
    void (*palAlpha)(uint8_t* d, const uint8_t* s, int count, const BlitColours& colours, uint32_t key,
                     bool keepZero, const BlitRowParams& p);
    // Palettised, index only: visible where the index differs from the key.
    void (*palOpaque)(uint8_t* d, const uint8_t* s, int count, const BlitColours& colours, uint32_t key,
                      const BlitRowParams& p);
};

enum class BlitPath
{
    kBest,
    kScalar,
    kSse2,
    kAvx2,
};

// Orders the streaming stores before anything that follows.
void BlitStreamingDone();

bool BlitPathAvailable(BlitPath path);
// The kernels of one path (kBest: the fastest this processor runs). An unavailable path gives
// the scalar kernels.
const BlitRowKernels& GetBlitRowKernels(BlitPath path);
// The kernels the blitters use; tests and benchmarks may pin a path.
const BlitRowKernels& ActiveBlitRowKernels();
void SetActiveBlitPath(BlitPath path);

// The vector versions, each in its own translation unit built for its instruction set.
const BlitRowKernels& BlitRowKernelsSse2();
const BlitRowKernels& BlitRowKernelsAvx2();
