// The row loops on AVX2, eight pixels at a time, and the stretch's rows. Only files built for AVX2
// include SimdAvx2.h; they are called only after the processor has said it has it.
#include "engine/blit/BlitRows.h"
#include "engine/blit/SimdAvx2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace {

#include "engine/blit/BlitRowsVector.h"

}  // namespace

const BlitRowKernels& BlitRowKernelsAvx2() { return VectorRows<Avx2>::Kernels(); }

namespace {

inline __m256i LoadPairs(const uint32_t* line, int32_t a, int32_t b, int32_t c, int32_t d)
{
    // The two neighbouring source pixels of columns a and b, then of c and d.
    const __m128i low = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + a))), reinterpret_cast<const double*>(line + b)));
    const __m128i high = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + c))), reinterpret_cast<const double*>(line + d)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

}  // namespace

namespace {

// A pair's two pixels channel by channel (B B G G R R A A), for the pairs read by themselves.
inline __m256i PairInterleave()
{
    return _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9,
                            13, 10, 14, 11, 15);
}

inline void ScaleGroup(const uint32_t* line, const StretchColumnGroup& group,
                       const StretchGroupPattern& pattern, __m256i interleave, __m256i flip, uint32_t* out)
{
    __m256i low, high;
    if (group.direct) {
        const __m256i sources = _mm256_xor_si256(
            _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + group.first[0]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + group.first[1])), 1),
            flip);
        low = _mm256_shuffle_epi8(sources, Load256(pattern.order[0]));
        high = _mm256_shuffle_epi8(sources, Load256(pattern.order[1]));
    } else {
        const int32_t* p = group.pairs;
        low = _mm256_xor_si256(_mm256_shuffle_epi8(LoadPairs(line, p[0], p[1], p[4], p[5]), interleave), flip);
        high = _mm256_xor_si256(_mm256_shuffle_epi8(LoadPairs(line, p[2], p[3], p[6], p[7]), interleave), flip);
    }
    // (a - 128) x (256 - w) + (b - 128) x w is the sum less 128 x 256, within 16 signed bits;
    // the arithmetic shift keeps it 128 less than the byte wanted, the flipped form. The
    // pack, half by half, puts columns 0 1 2 3 | 4 5 6 7 in order.
    const __m256i mixLow = _mm256_srai_epi16(_mm256_maddubs_epi16(Load256(pattern.weights[0]), low), 8);
    const __m256i mixHigh = _mm256_srai_epi16(_mm256_maddubs_epi16(Load256(pattern.weights[1]), high), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packs_epi16(mixLow, mixHigh));
}

// One channel mix of two flipped pixels, flipped back.
inline uint32_t MixFlipped(uint32_t upper, uint32_t lower, uint32_t weight)
{
    const uint32_t a = upper ^ 0x80808080u;
    if (weight == 0)
        return a;
    const uint32_t b = lower ^ 0x80808080u;
    uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8)
        mixed |= ((((a >> shift) & 0xFF) * (256 - weight) + ((b >> shift) & 0xFF) * weight) >> 8) << shift;
    return mixed;
}

inline __m256i MixEight(const uint32_t* upper, const uint32_t* lower, __m256i weights, __m256i flip)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower));
    const __m256i low = _mm256_srai_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(a, b)), 8);
    const __m256i high = _mm256_srai_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(a, b)), 8);
    return _mm256_xor_si256(_mm256_packs_epi16(low, high), flip);
}

inline void MixRow(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out, int count,
                   bool streaming)
{
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    int i = 0;
    // Streaming stores want 32-byte addresses: the first pixels up to one go singly.
    if (streaming)
        for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0; ++i)
            out[i] = MixFlipped(upper[i], lower[i], weight);
    auto store = [&](uint32_t* to, __m256i value) {
        if (streaming)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(to), value);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
    };
    if (weight == 0) {
        for (; i + 8 <= count; i += 8)
            store(out + i, _mm256_xor_si256(Load256(upper + i), flip));
    } else {
        const __m256i weights = _mm256_set1_epi16(int16_t((weight << 8) | (256 - weight)));
        for (; i + 8 <= count; i += 8)
            store(out + i, MixEight(upper + i, lower + i, weights, flip));
    }
    for (; i < count; ++i)
        out[i] = MixFlipped(upper[i], lower[i], weight);
}

}  // namespace

void StretchScaleRunsAvx2(const uint32_t* line, const StretchColumnGroup* groups,
                          const StretchGroupPattern* patterns, const StretchRun* runs, int count,
                          uint32_t* out)
{
    const __m256i interleave = PairInterleave();
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    for (int r = 0; r < count; ++r)
        for (int32_t g = runs[r].first; g < runs[r].end; ++g)
            ScaleGroup(line, groups[g], patterns[groups[g].pattern], interleave, flip, out + size_t(g) * 8);
}

void StretchMixRunsAvx2(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out,
                        const StretchRun* runs, int count, bool streaming)
{
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    const __m256i weights = _mm256_set1_epi16(int16_t((weight << 8) | (256 - weight)));
    if (streaming) {
        for (int r = 0; r < count; ++r) {
            const int32_t first = runs[r].first;
            const int32_t end = runs[r].end;
            // Runs of whole cache lines (the changed areas of a frame) go a line at a time,
            // with nothing before or after them to do one by one.
            if (((reinterpret_cast<uintptr_t>(out + first) | reinterpret_cast<uintptr_t>(out + end)) & 63) != 0) {
                MixRow(upper + first, lower + first, weight, out + first, end - first, true);
                continue;
            }
            if (weight == 0) {
                for (int32_t i = first; i < end; i += 16) {
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(Load256(upper + i), flip));
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i + 8),
                                        _mm256_xor_si256(Load256(upper + i + 8), flip));
                }
                continue;
            }
            for (int32_t i = first; i < end; i += 16) {
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), MixEight(upper + i, lower + i, weights, flip));
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i + 8),
                                    MixEight(upper + i + 8, lower + i + 8, weights, flip));
            }
        }
        return;
    }
    for (int r = 0; r < count; ++r) {
        const int32_t first = runs[r].first;
        const int32_t end = runs[r].end;
        if (end - first < 8) {
            for (int32_t i = first; i < end; ++i)
                out[i] = MixFlipped(upper[i], lower[i], weight);
            continue;
        }
        // A run's last eight columns are mixed as one more step, over columns already written:
        // they come out the same, and the edges of cards are runs of eight or a few more.
        int32_t i = first;
        if (weight == 0) {
            for (; i + 8 <= end; i += 8)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                    _mm256_xor_si256(Load256(upper + i), flip));
            if (i < end)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + end - 8),
                                    _mm256_xor_si256(Load256(upper + end - 8), flip));
        } else {
            for (; i + 8 <= end; i += 8)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MixEight(upper + i, lower + i, weights, flip));
            if (i < end)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + end - 8),
                                    MixEight(upper + end - 8, lower + end - 8, weights, flip));
        }
    }
}
