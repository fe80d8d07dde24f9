// The stretch of the logical picture to the device size: bilinear with 8-bit weights, the
// software form of a halftone stretch.
#include "engine/system/EngineSystem.h"

#include "engine/blit/BlitRows.h"

#include <algorithm>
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

// Sample positions of every destination pixel on one axis, pixel centres mapped onto each other.
std::vector<AxisTap> MakeTaps(int32_t sourceSize, int32_t destinationSize)
{
    std::vector<AxisTap> taps;
    taps.reserve(size_t(destinationSize));
    for (int32_t d = 0; d < destinationSize; ++d) {
        // Fixed point with 8 fraction bits: (d + 0.5) * source / destination - 0.5.
        int64_t position = ((int64_t(d) * 2 + 1) * sourceSize * 256) / (int64_t(destinationSize) * 2) - 128;
        position = std::clamp<int64_t>(position, 0, int64_t(sourceSize - 1) * 256);
        AxisTap tap;
        tap.first = int32_t(position >> 8);
        tap.weight = uint32_t(position & 0xFF);
        tap.second = std::min(tap.first + 1, sourceSize - 1);
        taps.push_back(tap);
    }
    return taps;
}

void MakeGroup(const AxisTap* columns, int32_t sourceWidth, StretchColumnGroup& group)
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
            uint8_t* order = &group.order[k / 2][half * 16 + (k % 2) * 8];
            uint8_t* weights = &group.weights[k / 2][half * 16 + (k % 2) * 8];
            for (int channel = 0; channel < 4; ++channel) {
                order[channel * 2] = uint8_t(std::clamp(offset, 0, 3) * 4 + channel);
                order[channel * 2 + 1] = uint8_t(std::clamp(offset + 1, 0, 3) * 4 + channel);
                weights[channel * 2] = uint8_t(256 - c.weight);
                weights[channel * 2 + 1] = uint8_t(c.weight);
            }
        }
    }
}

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
    // The columns up to here have two source pixels; the rest (the right edge) repeat the last.
    int32_t pairedColumns = 0;
    // Columns that fall on one source pixel (weight 0, which the byte weights cannot hold): the
    // vector rows get them wrong and they are written again.
    std::vector<int32_t> singleColumns;
    // For the SSE2 rows: each column's weight and its complement, four 16-bit copies.
    std::vector<int16_t> sse2Weights, sse2Inverses;
    std::vector<uint32_t> upper, lower;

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
            for (size_t g = 0; g < groups.size(); ++g)
                MakeGroup(&columns[g * 8], sourceWidth, groups[g]);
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

// out = a + (b - a) x weight / 256 over whole rows, four pixels at a time where SSE2 is there.
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t count, uint32_t weight)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(int16_t(weight));
    const __m128i inverse = _mm_set1_epi16(int16_t(256 - weight));
    for (; i + 4 <= count; i += 4) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), inverse),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), w)),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), inverse),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), w)),
                                            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i)
        out[i] = Blend(a[i], b[i], weight);
}

}  // namespace

namespace {

// Separable: each source row an area needs is scaled across once, and destination rows blend the
// two scaled rows above and below them (the lower one only when its weight is not 0).
struct ScaledRows
{
    explicit ScaledRows(StretchScratch& scratch) : m_Scratch(scratch) {}

    template <class Scale>
    void Prepare(const AxisTap& row, Scale& scale)
    {
        if (row.first != m_UpperRow) {
            if (row.first == m_LowerRow) {
                m_Scratch.upper.swap(m_Scratch.lower);
                std::swap(m_UpperRow, m_LowerRow);
            } else {
                scale(row.first, m_Scratch.upper);
                m_UpperRow = row.first;
            }
        }
        if (row.weight != 0 && row.second != m_LowerRow) {
            scale(row.second, m_Scratch.lower);
            m_LowerRow = row.second;
        }
    }

private:
    StretchScratch& m_Scratch;
    int32_t m_UpperRow = -1;
    int32_t m_LowerRow = -1;
};

// A quarter of a megabyte, half a core's second-level cache: a band of moving cards is more.
constexpr size_t kStreamedPixels = size_t(1) << 16;

// Both passes on AVX2, the scaled rows in the flipped form.
void StretchAreaAvx2(StretchScratch& scratch, const uint32_t* source, uint32_t* destination, int32_t left,
                     int32_t right, int32_t top, int32_t bottom)
{
    const int32_t span = right - left;
    // The scaled rows hold whole groups of eight columns, by destination column: groups from
    // the one holding left up to the right or to the last group, the columns past it one by one.
    const int32_t firstGroup = left / 8;
    const int32_t endGroup = std::max(firstGroup, std::min((right + 7) / 8, int32_t(scratch.groups.size())));
    const int32_t vectorEnd = std::min(right, endGroup * 8);
    const int32_t scalarFrom = std::max(left, vectorEnd);
    // Single columns inside the vector part, found once for all its rows.
    const auto singleFrom = std::lower_bound(scratch.singleColumns.begin(), scratch.singleColumns.end(), left);
    const auto singleTo = std::lower_bound(singleFrom, scratch.singleColumns.end(), vectorEnd);
    auto scaleRow = [&](int32_t sourceRow, std::vector<uint32_t>& into) {
        const uint32_t* line = source + size_t(sourceRow) * size_t(scratch.sourceWidth);
        uint32_t* out = into.data();
        StretchScaleRowAvx2(line, scratch.groups.data() + firstGroup, endGroup - firstGroup, out + firstGroup * 8);
        for (int32_t x = scalarFrom; x < right; ++x) {
            const AxisTap& c = scratch.columns[size_t(x)];
            out[x] = Blend(line[c.first], line[c.second], c.weight) ^ 0x80808080u;
        }
        for (auto column = singleFrom; column != singleTo; ++column)
            out[*column] = line[scratch.columns[size_t(*column)].first] ^ 0x80808080u;
    };
    // Large areas are written around the caches: they would only push out what the next frame
    // draws with, and nothing but the host's paint reads the device picture again.
    const bool streaming = size_t(span) * size_t(bottom - top) >= kStreamedPixels;
    ScaledRows scaled(scratch);
    for (int32_t y = top; y < bottom; ++y) {
        const AxisTap& row = scratch.rows[size_t(y)];
        scaled.Prepare(row, scaleRow);
        StretchMixRowsAvx2(scratch.upper.data() + left, scratch.lower.data() + left, row.weight,
                           destination + size_t(y) * size_t(scratch.destinationWidth) + size_t(left), span, streaming);
    }
    if (streaming)
        BlitStreamingDone();
}

}  // namespace

void StretchFrame(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                  int32_t destinationWidth, int32_t destinationHeight, const EngineHostRect& destinationArea)
{
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return;
    const int32_t left = std::clamp(destinationArea.left, 0, destinationWidth);
    const int32_t right = std::clamp(destinationArea.right, 0, destinationWidth);
    const int32_t top = std::clamp(destinationArea.top, 0, destinationHeight);
    const int32_t bottom = std::clamp(destinationArea.bottom, 0, destinationHeight);
    if (left >= right || top >= bottom)
        return;
    StretchScratch& scratch = Scratch();
    scratch.Prepare(sourceWidth, sourceHeight, destinationWidth, destinationHeight);
    const size_t span = size_t(right - left);
    if (scratch.upper.size() < size_t(destinationWidth)) {
        scratch.upper.resize(size_t(destinationWidth));
        scratch.lower.resize(size_t(destinationWidth));
    }
    // The same instruction set as the blitters: AVX2 where they run it.
    if (BlitPathAvailable(BlitPath::kAvx2) && &ActiveBlitRowKernels() == &GetBlitRowKernels(BlitPath::kAvx2)) {
        StretchAreaAvx2(scratch, source, destination, left, right, top, bottom);
        return;
    }
    const AxisTap* columns = scratch.columns.data() + left;
#if defined(__SSE2__)
    // Each column's weights, four 16-bit copies for its four channels, so that two columns'
    // weights are one load.
    const int16_t* weights = scratch.sse2Weights.data() + size_t(left) * 4;
    const int16_t* inverses = scratch.sse2Inverses.data() + size_t(left) * 4;
#endif
    auto scaleRow = [&](int32_t sourceRow, std::vector<uint32_t>& into) {
        const uint32_t* line = source + size_t(sourceRow) * size_t(sourceWidth);
        uint32_t* out = into.data();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= span; i += 4) {
            const AxisTap* c = &columns[i];
            const __m128i first = _mm_set_epi32(int(line[c[3].first]), int(line[c[2].first]), int(line[c[1].first]),
                                                int(line[c[0].first]));
            const __m128i second = _mm_set_epi32(int(line[c[3].second]), int(line[c[2].second]),
                                                 int(line[c[1].second]), int(line[c[0].second]));
            const __m128i wLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[i * 4]));
            const __m128i wHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[i * 4 + 8]));
            const __m128i iLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&inverses[i * 4]));
            const __m128i iHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&inverses[i * 4 + 8]));
            const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), iLow),
                                                             _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), wLow)),
                                               8);
            const __m128i high =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), iHigh),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), wHigh)),
                               8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        }
#endif
        for (; i < span; ++i)
            out[i] = Blend(line[columns[i].first], line[columns[i].second], columns[i].weight);
    };
    ScaledRows scaled(scratch);
    for (int32_t y = top; y < bottom; ++y) {
        const AxisTap& row = scratch.rows[size_t(y)];
        scaled.Prepare(row, scaleRow);
        uint32_t* out = destination + size_t(y) * size_t(destinationWidth) + size_t(left);
        if (row.weight == 0) {
            std::copy_n(scratch.upper.begin(), span, out);
            continue;
        }
        BlendRows(scratch.upper.data(), scratch.lower.data(), out, span, row.weight);
    }
}

EngineHostRect StretchedArea(const EngineHostRect& sourceArea, int32_t sourceWidth, int32_t sourceHeight,
                             int32_t destinationWidth, int32_t destinationHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return EngineHostRect{};
    const int64_t dw = destinationWidth;
    const int64_t dh = destinationHeight;
    return EngineHostRect{
        int32_t(std::clamp<int64_t>((int64_t(sourceArea.left) - 1) * dw / sourceWidth, 0, dw)),
        int32_t(std::clamp<int64_t>((int64_t(sourceArea.top) - 1) * dh / sourceHeight, 0, dh)),
        int32_t(std::clamp<int64_t>(((int64_t(sourceArea.right) + 1) * dw + sourceWidth - 1) / sourceWidth, 0, dw)),
        int32_t(std::clamp<int64_t>(((int64_t(sourceArea.bottom) + 1) * dh + sourceHeight - 1) / sourceHeight, 0, dh))};
}

void StretchFrameAreas(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                       int32_t destinationWidth, int32_t destinationHeight, std::vector<EngineHostRect>& areas)
{
    // Many narrow areas far apart (the edges of moving cards) touch a line or two of each
    // destination row: taken a band of rows at a time across all of them, each band's memory
    // pages are visited once, not once per area.
    constexpr int32_t kBandRows = 16;
    std::sort(areas.begin(), areas.end(), [](const EngineHostRect& a, const EngineHostRect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    int32_t top = destinationHeight;
    int32_t bottom = 0;
    for (const EngineHostRect& area : areas) {
        top = std::min(top, area.top);
        bottom = std::max(bottom, area.bottom);
    }
    for (int32_t band = std::max(top, 0); band < bottom; band += kBandRows) {
        const int32_t bandEnd = band + kBandRows;
        for (const EngineHostRect& area : areas) {
            if (area.top >= bandEnd)
                break;
            if (area.bottom <= band)
                continue;
            StretchFrame(source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight,
                         EngineHostRect{area.left, std::max(area.top, band), area.right, std::min(area.bottom, bandEnd)});
        }
    }
}
