// The stretch of the logical picture to the device size: bilinear with 8-bit weights, the
// software form of a halftone stretch.
#include "engine/EngineSystem.h"

#include <algorithm>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Resamples a 32-bit picture to the device size and writes just the pixels inside a given
// rectangle. StretchFrame turns each axis into a list of taps, two neighbouring source indices and
// an 8-bit weight, then scales source rows across into two row buffers and blends those two down
// into each destination row. Taps are worked out from the full sizes, not from the rectangle, so a
// partial redraw gives the same pixels as a full one.
struct AxisTap
{
    // Both indices stay within 0..sourceSize - 1; on the last sample they are equal and the weight
    // is 0.
    int32_t first = 0;
    int32_t second = 0;
    uint32_t weight = 0;  // of the second sample, 0..256
};

// Sample positions of destination pixels from..to on one axis, pixel centres mapped onto each
// other.
std::vector<AxisTap> MakeTaps(int32_t sourceSize, int32_t destinationSize, int32_t from, int32_t to)
{
    std::vector<AxisTap> taps;
    taps.reserve(size_t(std::max(0, to - from)));
    for (int32_t d = from; d < to; ++d) {
        // Fixed point with 8 fraction bits: (d + 0.5) * source / destination - 0.5.
        int64_t position = ((int64_t(d) * 2 + 1) * sourceSize * 256) / (int64_t(destinationSize) * 2) - 128;
        // When enlarging, the outer pixel centres fall outside the source and are held at its
        // edge. For 2 samples onto 4 pixels the positions -64, 64, 192, 320 become 0, 64, 192,
        // 256, so pixel 1 is sample 0 with weight 64 and pixel 3 is sample 1 with weight 0.
        position = std::clamp<int64_t>(position, 0, int64_t(sourceSize - 1) * 256);
        AxisTap tap;
        tap.first = int32_t(position >> 8);
        tap.weight = uint32_t(position & 0xFF);
        // scaleRow reads both samples whatever the weight, so the second index must not leave the
        // row.
        tap.second = std::min(tap.first + 1, sourceSize - 1);
        taps.push_back(tap);
    }
    return taps;
}

// The two weights add up to 256, so a channel's sum is at most 255 x 256 = 65280 and cannot carry
// into the channel 16 bits above it.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight)
{
    // Two channels at a time: bytes 0 and 2, then bytes 1 and 3.
    const uint32_t inverse = 256 - weight;
    const uint32_t evenChannels = (((a & 0x00FF00FFu) * inverse + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    // These channels were moved down 8 bits before the multiplication, so their results already
    // stand in bytes 1 and 3 and need only the mask, which also drops the fraction.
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
        // Channels are widened to 16 bits; the sum of at most 65280 fits unsigned, so the shift
        // must be the logical one.
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), inverse),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), w)),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), inverse),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), w)),
                                            8);
        // Every value is at most 255 after the shift, so the saturating pack changes nothing. The
        // store is unaligned because out may start at any column.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    // The remaining pixels, or all of them without SSE2, round down just as the vector loop does,
    // so no seam shows.
    for (; i < count; ++i)
        out[i] = Blend(a[i], b[i], weight);
}

}  // namespace

// Both pictures are rows of pixels without padding. The right and bottom edges of destinationArea
// are exclusive.
void StretchFrame(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight, uint32_t* destination,
                  int32_t destinationWidth, int32_t destinationHeight, const EngineHostRect& destinationArea)
{
    // A destination size of 0 would divide by zero in MakeTaps, and an empty source has no last
    // sample to clamp to.
    if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return;
    const int32_t left = std::clamp(destinationArea.left, 0, destinationWidth);
    const int32_t right = std::clamp(destinationArea.right, 0, destinationWidth);
    const int32_t top = std::clamp(destinationArea.top, 0, destinationHeight);
    const int32_t bottom = std::clamp(destinationArea.bottom, 0, destinationHeight);
    if (left >= right || top >= bottom)
        return;
    const std::vector<AxisTap> columns = MakeTaps(sourceWidth, destinationWidth, left, right);
    const std::vector<AxisTap> rows = MakeTaps(sourceHeight, destinationHeight, top, bottom);
    // Separable: each source row that is needed is scaled across once, and destination rows
    // blend the two scaled rows above and below them.
    const size_t span = size_t(right - left);
    std::vector<uint32_t> upper(span);
    std::vector<uint32_t> lower(span);
    // -1 matches no source row, so the first use of each buffer fills it.
    int32_t upperRow = -1;
    int32_t lowerRow = -1;
#if defined(__SSE2__)
    // Each column's weights, four 16-bit copies for its four channels, so that two columns'
    // weights are one load.
    std::vector<int16_t> weights(span * 4), inverses(span * 4);
    for (size_t i = 0; i < span; ++i)
        for (size_t k = 0; k < 4; ++k) {
            weights[i * 4 + k] = int16_t(columns[i].weight);
            inverses[i * 4 + k] = int16_t(256 - columns[i].weight);
        }
#endif
    auto scaleRow = [&](int32_t sourceRow, std::vector<uint32_t>& into) {
        const uint32_t* line = source + size_t(sourceRow) * size_t(sourceWidth);
        uint32_t* out = into.data();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= span; i += 4) {
            const AxisTap* c = &columns[i];
            // The intrinsic takes its highest lane first, so the columns are listed backwards to
            // leave column i in the lowest.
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
    for (int32_t y = top; y < bottom; ++y) {
        const AxisTap& row = rows[size_t(y - top)];
        // Source rows never go back as y grows, so the old lower row often becomes the next upper
        // one. From 3 rows to 6, first runs 0, 0, 0, 1, 1, 2, and each source row is scaled just
        // once.
        if (row.first != upperRow) {
            if (row.first == lowerRow) {
                upper.swap(lower);
                // The row numbers must move with their buffers, or a later test would reuse the
                // wrong pixels.
                std::swap(upperRow, lowerRow);
            } else {
                scaleRow(row.first, upper);
                upperRow = row.first;
            }
        }
        uint32_t* out = destination + size_t(y) * size_t(destinationWidth) + size_t(left);
        // The destination row falls exactly on a source row, so the lower one is neither scaled
        // nor blended.
        if (row.weight == 0) {
            std::copy(upper.begin(), upper.end(), out);
            continue;
        }
        if (row.second != lowerRow) {
            scaleRow(row.second, lower);
            lowerRow = row.second;
        }
        BlendRows(upper.data(), lower.data(), out, span, row.weight);
    }
}
