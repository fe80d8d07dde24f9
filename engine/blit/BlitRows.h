// Row loops of the unrotated blitters, in a scalar version (the reference) and in SSE2 and AVX2
// versions picked at run time from what the processor has. Every version writes the same bytes.
#pragma once

#include "engine/blit/CopyLoopChoice.h"

#include <cstddef>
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
    // A straight copy of 4-byte pixels; a long run asks for its source and target ahead.
    void (*copy32)(uint8_t* d, const uint8_t* s, int count);
    // The same asking for nothing ahead, leaving it to the processor's own prefetcher.
    void (*copy32Unprefetched)(uint8_t* d, const uint8_t* s, int count);
    // The same with the stores around the caches; BlitStreamingDone() after the last row. Half
    // the source's lines are read through the cache.
    void (*copy32Streaming)(uint8_t* d, const uint8_t* s, int count);
    // The same with the source read around the caches too.
    void (*copy32StreamingAround)(uint8_t* d, const uint8_t* s, int count);
    // The straight copy of several rows of one width, at the given strides in bytes: each row
    // asks for the next one's first lines while its own last ones are copied.
    void (*copy32Rows)(uint8_t* d, size_t targetStride, const uint8_t* s, size_t sourceStride, int count,
                       size_t lines);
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

// The timed choice of the copy loop for the kernels of one path (a pinned path is timed by
// itself).
CCopyLoopChoice& CopyLoopChoiceFor(const BlitRowKernels& kernels);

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

// The stretch to the device size on AVX2 (only after BlitPathAvailable(BlitPath::kAvx2)). Rows
// scaled across are kept with the top bit of every byte flipped, the signed form the byte
// multiply-add reads, and flipped back when the vertical mix writes them out.
//
// The byte shuffles and weights of one group of eight columns: the bytes of columns 0 1 | 4 5,
// then 2 3 | 6 7, channel by channel, the first and the second source pixel side by side
// (offsets into each half's four pixels), and the matching weights, 256 - w and w (w 1..255; a
// column with w 0 is written again after). Groups that sample alike share one: at a whole
// ratio nearly all do, and the rows read one table from the nearest cache, on 32-byte lines.
struct StretchGroupPattern
{
    alignas(32) uint8_t order[2][32] = {};
    uint8_t weights[2][32] = {};
};
// Eight destination columns (a multiple of eight from the row's start), prepared once per size.
// Each mixes its first source pixel and the one after it; both lie inside the source row.
struct StretchColumnGroup
{
    // The first source pixel of columns 0 and 4.
    int32_t first[2] = {};
    // Each half's source pixels lie within the four from its first: one load and two byte
    // shuffles serve all eight columns. Otherwise each pair is read by itself.
    bool direct = false;
    int32_t pairs[8] = {};  // each column's first source pixel
    int32_t pattern = 0;    // its shuffles and weights, in the size's table of patterns
};
// A run [first, end) of destination columns, or of groups of eight of them.
struct StretchRun
{
    int32_t first = 0;
    int32_t end = 0;
};
// Scales each run of groups of one source row across, each group of eight at its destination
// columns. Several runs in one call: the narrow edges of many moving cards.
void StretchScaleRunsAvx2(const uint32_t* line, const StretchColumnGroup* groups,
                          const StretchGroupPattern* patterns, const StretchRun* runs, int count,
                          uint32_t* out);
// out = (upper x (256 - w) + lower x w) >> 8 for each channel of two flipped rows, w 1..255;
// upper alone, flipped back, when w is 0; over each run of columns, the rows held at their
// destination columns. Streaming stores go around the caches.
void StretchMixRunsAvx2(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out,
                        const StretchRun* runs, int count, bool streaming);
