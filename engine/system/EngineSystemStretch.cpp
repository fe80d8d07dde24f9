// The stretch of the logical picture to the device size: bilinear with 8-bit weights, the
// software form of a halftone stretch.
#include "engine/system/EngineSystem.h"

#include "engine/blit/BlitRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct AxisTap
{
    int32_t first = 0;
    int32_t second = 0;
    uint32_t weight = 0;  // of the second sample, 0..256
};

// The sample position of destination pixel d on one axis, pixel centres mapped onto each other:
// fixed point with 8 fraction bits, (d + 0.5) * source / destination - 0.5 inside the source.
int64_t TapPosition(int32_t d, int32_t sourceSize, int32_t destinationSize)
{
    const int64_t position = ((int64_t(d) * 2 + 1) * sourceSize * 256) / (int64_t(destinationSize) * 2) - 128;
    return std::clamp<int64_t>(position, 0, int64_t(sourceSize - 1) * 256);
}

// Sample positions of every destination pixel on one axis.
std::vector<AxisTap> MakeTaps(int32_t sourceSize, int32_t destinationSize)
{
    std::vector<AxisTap> taps;
    taps.reserve(size_t(destinationSize));
    for (int32_t d = 0; d < destinationSize; ++d) {
        const int64_t position = TapPosition(d, sourceSize, destinationSize);
        AxisTap tap;
        tap.first = int32_t(position >> 8);
        tap.weight = uint32_t(position & 0xFF);
        tap.second = std::min(tap.first + 1, sourceSize - 1);
        taps.push_back(tap);
    }
    return taps;
}

void MakeGroup(const AxisTap* columns, int32_t sourceWidth, StretchColumnGroup& group,
               StretchGroupPattern& pattern)
{
    group.first[0] = columns[0].first;
    group.first[1] = columns[4].first;
    group.direct = true;
    for (int half = 0; half < 2; ++half) {
        const int32_t first = group.first[half];
        if (first + 4 > sourceWidth)
            group.direct = false;
        for (int k = 0; k < 4; ++k) {
            const AxisTap& c = columns[half * 4 + k];
            group.pairs[half * 4 + k] = c.first;
            const int32_t offset = c.first - first;
            if (offset + 1 > 3)
                group.direct = false;
            // Columns 0 1 of each half go to the first register, 2 3 to the second.
            uint8_t* order = &pattern.order[k / 2][half * 16 + (k % 2) * 8];
            uint8_t* weights = &pattern.weights[k / 2][half * 16 + (k % 2) * 8];
            for (int channel = 0; channel < 4; ++channel) {
                order[channel * 2] = uint8_t(std::clamp(offset, 0, 3) * 4 + channel);
                order[channel * 2 + 1] = uint8_t(std::clamp(offset + 1, 0, 3) * 4 + channel);
                weights[channel * 2] = uint8_t(256 - c.weight);
                weights[channel * 2 + 1] = uint8_t(c.weight);
            }
        }
    }
}

// Which parts of a scaled row the rows of one slab read. The AVX2 rows scale whole groups of
// eight (runs of groups one group apart or less as one run: the group between costs less than
// starting again), the columns past the last group one by one, and write the single columns
// inside the groups again; the SSE2 rows scale the written runs themselves.
struct ScalePlan
{
    std::vector<StretchRun> groups;
    std::vector<StretchRun> columns;
    std::vector<int32_t> singles;
};

// The taps of the last two sizes stretched between, and the rows kept between the two passes:
// a frame stretches several areas between the same sizes, and the sizes change only with the
// window.
struct StretchScratch
{
    int32_t sourceWidth = 0, destinationWidth = 0, sourceHeight = 0, destinationHeight = 0;
    std::vector<AxisTap> columns, rows;
    // For the AVX2 rows: the columns in groups of eight, as far as every column of a group has
    // two source pixels.
    std::vector<StretchColumnGroup> groups;
    // The groups' shuffles and weights, each told once.
    std::vector<StretchGroupPattern> patterns;
    // The columns up to here have two source pixels; the rest (the right edge) repeat the last.
    int32_t pairedColumns = 0;
    // Columns that fall on one source pixel (weight 0, which the byte weights cannot hold): the
    // vector rows get them wrong and they are written again.
    std::vector<int32_t> singleColumns;
    // For the SSE2 rows: each column's weight and its complement, four 16-bit copies.
    std::vector<int16_t> sse2Weights, sse2Inverses;
    // The two scaled rows, each from the first cache line boundary in its storage: the scale's
    // 32-byte stores and the mix's loads then never straddle two lines, whatever the allocator
    // gave.
    std::vector<uint32_t> upper, lower;
    static uint32_t* LineStart(std::vector<uint32_t>& row)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(row.data());
        return row.data() + (kRowAlignment - at % kRowAlignment) % kRowAlignment / sizeof(uint32_t);
    }
    static constexpr uintptr_t kRowAlignment = 64;
    // One call's areas, its slabs' edges, the areas of the slab, the runs its rows write and
    // what its scaled rows hold: kept so that a frame allocates nothing.
    std::vector<EngineHostRect> areas, active;
    std::vector<int32_t> edges;
    // The runs of a slab's rows, and of them those stored plainly and those streamed.
    std::vector<StretchRun> written, plainRuns, streamedRuns;
    ScalePlan plan, scaledPlan;

    void Prepare(int32_t newSourceWidth, int32_t newSourceHeight, int32_t newDestinationWidth,
                 int32_t newDestinationHeight)
    {
        if (newSourceWidth != sourceWidth || newDestinationWidth != destinationWidth) {
            sourceWidth = newSourceWidth;
            destinationWidth = newDestinationWidth;
            columns = MakeTaps(sourceWidth, destinationWidth);
            pairedColumns = 0;
            singleColumns.clear();
            for (size_t i = 0; i < columns.size(); ++i)
                if (columns[i].first + 1 < sourceWidth)
                    pairedColumns = int32_t(i) + 1;
            groups.assign(size_t(pairedColumns / 8), StretchColumnGroup{});
            patterns.clear();
            std::map<std::array<uint8_t, sizeof(StretchGroupPattern)>, int32_t> patternIndex;
            for (size_t g = 0; g < groups.size(); ++g) {
                StretchGroupPattern pattern;
                MakeGroup(&columns[g * 8], sourceWidth, groups[g], pattern);
                std::array<uint8_t, sizeof(StretchGroupPattern)> key;
                std::memcpy(key.data(), &pattern, key.size());
                const auto [at, added] = patternIndex.emplace(key, int32_t(patterns.size()));
                if (added)
                    patterns.push_back(pattern);
                groups[g].pattern = at->second;
            }
            sse2Weights.resize(columns.size() * 4);
            sse2Inverses.resize(columns.size() * 4);
            for (size_t i = 0; i < columns.size(); ++i)
                for (size_t k = 0; k < 4; ++k) {
                    sse2Weights[i * 4 + k] = int16_t(columns[i].weight);
                    sse2Inverses[i * 4 + k] = int16_t(256 - columns[i].weight);
                }
            for (int32_t i = 0; i < pairedColumns; ++i)
                if (columns[size_t(i)].weight == 0)
                    singleColumns.push_back(i);
        }
        if (newSourceHeight != sourceHeight || newDestinationHeight != destinationHeight) {
            sourceHeight = newSourceHeight;
            destinationHeight = newDestinationHeight;
            rows = MakeTaps(sourceHeight, destinationHeight);
        }
    }
};

StretchScratch& Scratch()
{
    thread_local StretchScratch scratch;
    return scratch;
}

inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight)
{
    // Two channels at a time: bytes 0 and 2, then bytes 1 and 3.
    const uint32_t inverse = 256 - weight;
    const uint32_t evenChannels = (((a & 0x00FF00FFu) * inverse + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const uint32_t oddChannels = ((((a >> 8) & 0x00FF00FFu) * inverse + ((b >> 8) & 0x00FF00FFu) * weight)) & 0xFF00FF00u;
    return evenChannels | oddChannels;
}

#if defined(__SSE2__)
// Four pixels of first x inverse + second x weight, each channel, over 256: the weights as 16-bit
// lanes, those of the first two pixels in the low registers and of the last two in the high ones.
inline __m128i MixFour(__m128i first, __m128i second, __m128i inverseLow, __m128i weightLow, __m128i inverseHigh,
                       __m128i weightHigh)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), inverseLow),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), weightLow)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), inverseHigh),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), weightHigh)),
                                        8);
    return _mm_packus_epi16(low, high);
}
#endif

// out = a + (b - a) x weight / 256 over whole rows, four pixels at a time where SSE2 is there.
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t count, uint32_t weight)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi16(int16_t(weight));
    const __m128i inverse = _mm_set1_epi16(int16_t(256 - weight));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         MixFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), inverse, w, inverse, w));
#endif
    for (; i < count; ++i)
        out[i] = Blend(a[i], b[i], weight);
}

void PlanScale(const StretchScratch& scratch, bool avx2, const std::vector<StretchRun>& written, ScalePlan& plan)
{
    plan.groups.clear();
    plan.columns.clear();
    plan.singles.clear();
    if (!avx2) {
        plan.columns.assign(written.begin(), written.end());
        return;
    }
    const int32_t groupCount = int32_t(scratch.groups.size());
    const int32_t vectorColumns = groupCount * 8;
    for (const StretchRun& run : written) {
        const int32_t first = run.first / 8;
        const int32_t end = std::min((run.end + 7) / 8, groupCount);
        if (first < end) {
            if (!plan.groups.empty() && first <= plan.groups.back().end + 1)
                plan.groups.back().end = std::max(plan.groups.back().end, end);
            else
                plan.groups.push_back(StretchRun{first, end});
        }
        const int32_t scalarFrom = std::max(run.first, vectorColumns);
        if (scalarFrom < run.end) {
            if (!plan.columns.empty() && scalarFrom <= plan.columns.back().end)
                plan.columns.back().end = std::max(plan.columns.back().end, run.end);
            else
                plan.columns.push_back(StretchRun{scalarFrom, run.end});
        }
    }
    for (const StretchRun& group : plan.groups) {
        const auto from = std::lower_bound(scratch.singleColumns.begin(), scratch.singleColumns.end(), group.first * 8);
        const auto to = std::lower_bound(from, scratch.singleColumns.end(), group.end * 8);
        plan.singles.insert(plan.singles.end(), from, to);
    }
}

// Whether each run of inner lies within a run of outer (both in order, apart from each other).
bool Covers(const std::vector<StretchRun>& outer, const std::vector<StretchRun>& inner)
{
    size_t o = 0;
    for (const StretchRun& run : inner) {
        while (o < outer.size() && outer[o].end < run.end)
            ++o;
        if (o == outer.size() || outer[o].first > run.first)
            return false;
    }
    return true;
}

// Slabs of a quarter of a megabyte or more (half a core's second-level cache) are streamed.
constexpr int64_t kStreamedPixels = int64_t(1) << 16;
// Runs narrower than this are stored plainly even in a large slab: a streaming store that fills
// only part of a line costs more than it saves.
constexpr int32_t kStreamedRun = 256;
// A cache line, and the pixels it holds.
constexpr size_t kLineBytes = 64;
constexpr int32_t kLinePixels = int32_t(kLineBytes / sizeof(uint32_t));
// Narrow runs down many rows read and write a line or two of each row, which the processor does
// not fetch ahead by itself: asked for this many rows ahead.
constexpr int32_t kPrefetchRows = 4;

void ScaleRunSse2(const StretchScratch& scratch, const uint32_t* line, const StretchRun& run, uint32_t* out)
{
    const AxisTap* columns = scratch.columns.data();
    int32_t x = run.first;
#if defined(__SSE2__)
    // Each column's weights, four 16-bit copies for its four channels, so that two columns'
    // weights are one load.
    const int16_t* weights = scratch.sse2Weights.data();
    const int16_t* inverses = scratch.sse2Inverses.data();
    for (; x + 4 <= run.end; x += 4) {
        const AxisTap* c = &columns[x];
        const size_t at = size_t(x) * 4;
        const __m128i first = _mm_set_epi32(int(line[c[3].first]), int(line[c[2].first]), int(line[c[1].first]),
                                            int(line[c[0].first]));
        const __m128i second = _mm_set_epi32(int(line[c[3].second]), int(line[c[2].second]), int(line[c[1].second]),
                                             int(line[c[0].second]));
        const __m128i wLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[at]));
        const __m128i wHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[at + 8]));
        const __m128i iLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&inverses[at]));
        const __m128i iHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&inverses[at + 8]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), MixFour(first, second, iLow, wLow, iHigh, wHigh));
    }
#endif
    for (; x < run.end; ++x)
        out[x] = Blend(line[columns[x].first], line[columns[x].second], columns[x].weight);
}

// Separable: each source row is scaled across once for all the areas its destination rows
// reach, and each destination row blends the two scaled rows above and below it (the lower one
// only when its weight is not 0). The areas are cut into slabs of rows between their tops and
// bottoms, inside which every row is written in the same runs; the rows are taken top to
// bottom, each across all its runs, so each row's memory is visited once.
void StretchAreas(StretchScratch& scratch, const uint32_t* source, uint32_t* destination, bool changedAreas)
{
    const bool avx2 =
        BlitPathAvailable(BlitPath::kAvx2) && &ActiveBlitRowKernels() == &GetBlitRowKernels(BlitPath::kAvx2);
    // The changed areas of a frame read source rows that the frame's compare has just read, so
    // they are still in the caches: asking for them ahead only costs instructions and fill buffers.
    const bool sourceInCaches = changedAreas;
    // The changed areas may be written in whole lines (what lies beside a change holds the values
    // written again): only where every row starts on one, and only with streaming stores to write
    // them, as plain stores read each line in before they write it either way.
    const bool wholeLines = changedAreas && avx2 && (reinterpret_cast<uintptr_t>(destination) % kLineBytes) == 0 &&
                 (size_t(scratch.destinationWidth) * sizeof(uint32_t)) % kLineBytes == 0;
    std::vector<EngineHostRect>& areas = scratch.areas;
    std::sort(areas.begin(), areas.end(),
              [](const EngineHostRect& a, const EngineHostRect& b) { return a.top < b.top; });
    scratch.edges.clear();
    for (const EngineHostRect& area : areas) {
        scratch.edges.push_back(area.top);
        scratch.edges.push_back(area.bottom);
    }
    std::sort(scratch.edges.begin(), scratch.edges.end());
    scratch.edges.erase(std::unique(scratch.edges.begin(), scratch.edges.end()), scratch.edges.end());

    const size_t sourceWidth = size_t(scratch.sourceWidth);
    const size_t destinationWidth = size_t(scratch.destinationWidth);
    // Both scaled rows hold at least the parts the scaled plan names: a slab whose parts lie
    // inside the last one's keeps them.
    uint32_t* upper = StretchScratch::LineStart(scratch.upper);
    uint32_t* lower = StretchScratch::LineStart(scratch.lower);
    int32_t upperRow = -1;
    int32_t lowerRow = -1;
    std::vector<StretchRun>& written = scratch.written;
    ScalePlan& scaled = scratch.scaledPlan;
    scaled.groups.clear();
    scaled.columns.clear();
    scaled.singles.clear();
    auto scaleRow = [&](int32_t sourceRow, uint32_t* out) {
        const uint32_t* line = source + size_t(sourceRow) * sourceWidth;
        if (!sourceInCaches && sourceRow + kPrefetchRows < scratch.sourceHeight) {
            const uint32_t* ahead = line + kPrefetchRows * sourceWidth;
            for (const StretchRun& run : written) {
                __builtin_prefetch(ahead + scratch.columns[size_t(run.first)].first);
                __builtin_prefetch(ahead + scratch.columns[size_t(run.end - 1)].second);
            }
        }
        if (!avx2) {
            for (const StretchRun& run : scaled.columns)
                ScaleRunSse2(scratch, line, run, out);
            return;
        }
        // The AVX2 rows are kept flipped.
        StretchScaleRunsAvx2(line, scratch.groups.data(), scratch.patterns.data(), scaled.groups.data(),
                             int(scaled.groups.size()), out);
        for (const StretchRun& run : scaled.columns)
            for (int32_t x = run.first; x < run.end; ++x) {
                const AxisTap& c = scratch.columns[size_t(x)];
                out[x] = Blend(line[c.first], line[c.second], c.weight) ^ 0x80808080u;
            }
        for (const int32_t x : scaled.singles)
            out[x] = line[scratch.columns[size_t(x)].first] ^ 0x80808080u;
    };

    bool streamed = false;
    size_t next = 0;
    for (size_t edge = 0; edge + 1 < scratch.edges.size(); ++edge) {
        const int32_t top = scratch.edges[edge];
        const int32_t bottom = scratch.edges[edge + 1];
        // The areas that end here leave, those that start here come in; kept in order of left.
        std::erase_if(scratch.active, [top](const EngineHostRect& area) { return area.bottom <= top; });
        for (; next < areas.size() && areas[next].top <= top; ++next)
            scratch.active.insert(std::upper_bound(scratch.active.begin(), scratch.active.end(), areas[next].left,
                                                   [](int32_t left, const EngineHostRect& area) {
                                                       return left < area.left;
                                                   }),
                                  areas[next]);
        if (scratch.active.empty())
            continue;
        written.clear();
        for (const EngineHostRect& area : scratch.active) {
            if (!written.empty() && area.left <= written.back().end)
                written.back().end = std::max(written.back().end, area.right);
            else
                written.push_back(StretchRun{area.left, area.right});
        }
        if (wholeLines) {
            size_t kept = 0;
            for (const StretchRun& run : written) {
                const StretchRun line{run.first / kLinePixels * kLinePixels,
                                      std::min(scratch.destinationWidth,
                                               (run.end + kLinePixels - 1) / kLinePixels * kLinePixels)};
                if (kept > 0 && line.first <= written[kept - 1].end)
                    written[kept - 1].end = std::max(written[kept - 1].end, line.end);
                else
                    written[kept++] = line;
            }
            written.resize(kept);
        }
        int64_t slabPixels = 0;
        for (const StretchRun& run : written)
            slabPixels += run.end - run.first;
        slabPixels *= bottom - top;
        // Large slabs and whole lines are written around the caches: they would only push out
        // what the next frame draws with, and nothing but the host's paint reads the device
        // picture again.
        const bool streaming = avx2 && (wholeLines || slabPixels >= kStreamedPixels);
        scratch.plainRuns.clear();
        scratch.streamedRuns.clear();
        for (const StretchRun& run : written)
            (streaming && (wholeLines || run.end - run.first >= kStreamedRun) ? scratch.streamedRuns
                                                                               : scratch.plainRuns)
                .push_back(run);
        streamed = streamed || !scratch.streamedRuns.empty();

        PlanScale(scratch, avx2, written, scratch.plan);
        if (!Covers(scaled.groups, scratch.plan.groups) || !Covers(scaled.columns, scratch.plan.columns)) {
            upperRow = -1;
            lowerRow = -1;
        }
        std::swap(scaled, scratch.plan);

        for (int32_t y = top; y < bottom; ++y) {
            const AxisTap& row = scratch.rows[size_t(y)];
            if (row.first != upperRow) {
                if (row.first == lowerRow) {
                    std::swap(upper, lower);
                    std::swap(upperRow, lowerRow);
                } else {
                    scaleRow(row.first, upper);
                    upperRow = row.first;
                }
            }
            if (row.weight != 0 && row.second != lowerRow) {
                scaleRow(row.second, lower);
                lowerRow = row.second;
            }
            uint32_t* line = destination + size_t(y) * destinationWidth;
            if (y + kPrefetchRows < bottom) {
                uint32_t* ahead = line + kPrefetchRows * destinationWidth;
                // Not the streamed runs: those lines are not to come into the caches.
                for (const StretchRun& run : avx2 ? scratch.plainRuns : written) {
                    __builtin_prefetch(ahead + run.first, 1);
                    __builtin_prefetch(ahead + run.end - 1, 1);
                }
            }
            if (avx2) {
                StretchMixRunsAvx2(upper, lower, row.weight, line, scratch.plainRuns.data(),
                                   int(scratch.plainRuns.size()), false);
                StretchMixRunsAvx2(upper, lower, row.weight, line, scratch.streamedRuns.data(),
                                   int(scratch.streamedRuns.size()), true);
                continue;
            }
            for (const StretchRun& run : written) {
                const int32_t count = run.end - run.first;
                if (row.weight == 0)
                    std::copy_n(upper + run.first, count, line + run.first);
                else
                    BlendRows(upper + run.first, lower + run.first, line + run.first, size_t(count), row.weight);
            }
        }
    }
    scratch.active.clear();
    if (streamed)
        BlitStreamingDone();
}

// The scratch prepared for these sizes, or null when there is nothing to stretch.
StretchScratch* PreparedScratch(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight,
                                uint32_t* destination, int32_t destinationWidth, int32_t destinationHeight)
{
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return nullptr;
    StretchScratch& scratch = Scratch();
    scratch.Prepare(sourceWidth, sourceHeight, destinationWidth, destinationHeight);
    // Room for the rows to start on a line.
    const size_t rowPixels = size_t(destinationWidth) + StretchScratch::kRowAlignment / sizeof(uint32_t);
    if (scratch.upper.size() < rowPixels) {
        scratch.upper.resize(rowPixels);
        scratch.lower.resize(rowPixels);
    }
    scratch.areas.clear();
    return &scratch;
}

void AddClippedArea(StretchScratch& scratch, const EngineHostRect& area)
{
    const EngineHostRect clipped{std::clamp(area.left, 0, scratch.destinationWidth),
                                 std::clamp(area.top, 0, scratch.destinationHeight),
                                 std::clamp(area.right, 0, scratch.destinationWidth),
                                 std::clamp(area.bottom, 0, scratch.destinationHeight)};
    if (clipped.left < clipped.right && clipped.top < clipped.bottom)
        scratch.areas.push_back(clipped);
}

}  // namespace

void StretchFrame(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                  int32_t destinationWidth, int32_t destinationHeight, const EngineHostRect& destinationArea)
{
    StretchScratch* scratch =
        PreparedScratch(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight);
    if (!scratch)
        return;
    AddClippedArea(*scratch, destinationArea);
    StretchAreas(*scratch, source, destination, false);
}

namespace {

// The first destination pixel of one axis whose first source pixel is at or past source pixel
// t: the taps' position (2d + 1) x source x 256 / (2 x destination) - 128 grows with d, and
// reaches t x 256 once 2d + 1 reaches (t x 256 + 128) x 2 x destination / (source x 256).
int32_t FirstReaching(int32_t t, int32_t sourceSize, int32_t destinationSize)
{
    if (t <= 0)
        return 0;
    if (t > sourceSize - 1)
        return destinationSize;
    const int64_t divisor = int64_t(sourceSize) * 256;
    const int64_t doubledCentre = ((int64_t(t) * 256 + 128) * 2 * destinationSize + divisor - 1) / divisor;
    return int32_t(std::min<int64_t>(doubledCentre / 2, destinationSize));
}

// The destination pixels [first, end) of one axis that sample any of the source pixels
// [from, to): from the first whose second pixel is at or past from, up to the first whose
// first pixel is past the last.
std::pair<int32_t, int32_t> ReachedSpan(int32_t from, int32_t to, int32_t sourceSize, int32_t destinationSize)
{
    from = std::clamp(from, 0, sourceSize);
    to = std::clamp(to, 0, sourceSize);
    if (from >= to)
        return {0, 0};
    // A pixel whose second source pixel is at or past from has its first at or past from - 1.
    const int32_t first = FirstReaching(from - 1, sourceSize, destinationSize);
    const int32_t end = FirstReaching(to, sourceSize, destinationSize);
    return first < end ? std::pair{first, end} : std::pair{0, 0};
}

}  // namespace

EngineHostRect StretchedArea(const EngineHostRect& sourceArea, int32_t sourceWidth, int32_t sourceHeight,
                             int32_t destinationWidth, int32_t destinationHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return EngineHostRect{};
    const auto [left, right] = ReachedSpan(sourceArea.left, sourceArea.right, sourceWidth, destinationWidth);
    const auto [top, bottom] = ReachedSpan(sourceArea.top, sourceArea.bottom, sourceHeight, destinationHeight);
    if (left >= right || top >= bottom)
        return EngineHostRect{};
    return EngineHostRect{left, top, right, bottom};
}

namespace {

void StretchListedAreas(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                        int32_t destinationWidth, int32_t destinationHeight, std::span<const EngineHostRect> areas,
                        bool changedAreas)
{
    StretchScratch* scratch =
        PreparedScratch(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight);
    if (!scratch)
        return;
    for (const EngineHostRect& area : areas)
        AddClippedArea(*scratch, area);
    StretchAreas(*scratch, source, destination, changedAreas);
}

}  // namespace

void StretchFrameAreas(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                       int32_t destinationWidth, int32_t destinationHeight, std::span<const EngineHostRect> areas)
{
    StretchListedAreas(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight, areas,
                       false);
}

void StretchChangedAreas(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                         int32_t destinationWidth, int32_t destinationHeight, std::span<const EngineHostRect> areas)
{
    StretchListedAreas(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight, areas,
                       true);
}
