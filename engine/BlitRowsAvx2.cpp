// The row loops on AVX2, eight pixels at a time. This file alone is built for AVX2; it is only
// called after the processor has been asked whether it has it.
#include "engine/BlitRows.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace {

struct Avx2
{
    using Reg = __m256i;
    static constexpr int kPixels = 8;
    static constexpr bool kMulAddBytes = true;

    static Reg Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, Reg r) { _mm256_storeu_si256(static_cast<__m256i*>(p), r); }
    static void StoreStream(void* p, Reg r) { _mm256_stream_si256(static_cast<__m256i*>(p), r); }
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Set32(uint32_t x) { return _mm256_set1_epi32(int(x)); }
    static Reg Set16(int x) { return _mm256_set1_epi16(short(x)); }
    static Reg Set64(uint64_t x) { return _mm256_set1_epi64x(int64_t(x)); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg BroadcastFirst32(Reg a) { return _mm256_broadcastd_epi32(_mm256_castsi256_si128(a)); }
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    // Unsigned bytes of a times signed bytes of b, neighbouring products summed into 16 bits.
    static Reg MulAddBytes(Reg a, Reg b) { return _mm256_maddubs_epi16(a, b); }
    // Byte 0 (or 3) of each pixel into all four of its bytes.
    static Reg SpreadByte0(Reg a)
    {
        const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4,
                                                4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
        return _mm256_shuffle_epi8(a, spread);
    }
    static Reg SpreadByte3(Reg a)
    {
        const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7,
                                                7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
        return _mm256_shuffle_epi8(a, spread);
    }
    static Reg Srl32By24(Reg a) { return _mm256_srli_epi32(a, 24); }
    static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    static Reg CmpEq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg PackUs16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg SubSaturate8(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
    static Reg Mul16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg Srl16(Reg a) { return _mm256_srli_epi16(a, 8); }
    static Reg Sll32(Reg a) { return _mm256_slli_epi32(a, 8); }
    static Reg MaxU8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
    // Each pixel's alpha word into all four of its words, in one byte shuffle.
    static Reg BroadcastAlpha16(Reg a)
    {
        const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                                7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        return _mm256_shuffle_epi8(a, spread);
    }
    static bool AllSet(Reg m) { return _mm256_movemask_epi8(m) == -1; }
    static bool NoneSet(Reg m) { return _mm256_testz_si256(m, m) != 0; }
    static Reg Select(Reg mask, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, mask); }
    static Reg LoadIndices(const uint8_t* s)
    {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    }
    static Reg LoadIndexAlpha(const uint8_t* s)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
    // Eight table reads beat the gather instruction on the processors this runs on.
    static Reg Gather(const uint32_t* table, const uint8_t* s, int stride, Reg)
    {
        return _mm256_set_epi32(int(table[s[7 * stride]]), int(table[s[6 * stride]]), int(table[s[5 * stride]]),
                                int(table[s[4 * stride]]), int(table[s[3 * stride]]), int(table[s[2 * stride]]),
                                int(table[s[stride]]), int(table[s[0]]));
    }
};

#include "engine/BlitRowsVector.h"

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

void StretchScaleRowAvx2(const uint32_t* line, const StretchColumnGroup* groups, int count, uint32_t* out)
{
    // A pair's two pixels channel by channel (B B G G R R A A), for the pairs read by themselves.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                                6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    for (int g = 0; g < count; ++g, out += 8) {
        const StretchColumnGroup& group = groups[g];
        __m256i low, high;
        if (group.direct) {
            const __m256i sources = _mm256_xor_si256(
                _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + group.first[0]))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + group.first[1])), 1),
                flip);
            low = _mm256_shuffle_epi8(sources, Load256(group.order[0]));
            high = _mm256_shuffle_epi8(sources, Load256(group.order[1]));
        } else {
            const int32_t* p = group.pairs;
            low = _mm256_xor_si256(_mm256_shuffle_epi8(LoadPairs(line, p[0], p[1], p[4], p[5]), interleave), flip);
            high = _mm256_xor_si256(_mm256_shuffle_epi8(LoadPairs(line, p[2], p[3], p[6], p[7]), interleave), flip);
        }
        // (a - 128) x (256 - w) + (b - 128) x w is the sum less 128 x 256, within 16 signed bits;
        // the arithmetic shift keeps it 128 less than the byte wanted, the flipped form. The
        // pack, half by half, puts columns 0 1 2 3 | 4 5 6 7 in order.
        const __m256i mixLow = _mm256_srai_epi16(_mm256_maddubs_epi16(Load256(group.weights[0]), low), 8);
        const __m256i mixHigh = _mm256_srai_epi16(_mm256_maddubs_epi16(Load256(group.weights[1]), high), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packs_epi16(mixLow, mixHigh));
    }
}

void StretchMixRowsAvx2(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out, int count,
                        bool streaming)
{
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    int i = 0;
    // Streaming stores want 32-byte addresses: the first pixels up to one go singly.
    auto mixOne = [&](int at) {
        const uint32_t a = upper[at] ^ 0x80808080u;
        if (weight == 0)
            return a;
        const uint32_t b = lower[at] ^ 0x80808080u;
        uint32_t mixed = 0;
        for (int shift = 0; shift < 32; shift += 8)
            mixed |= ((((a >> shift) & 0xFF) * (256 - weight) + ((b >> shift) & 0xFF) * weight) >> 8) << shift;
        return mixed;
    };
    if (streaming)
        for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0; ++i)
            out[i] = mixOne(i);
    auto store = [&](uint32_t* to, __m256i value) {
        if (streaming)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(to), value);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
    };
    if (weight == 0) {
        for (; i + 8 <= count; i += 8)
            store(out + i, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i)), flip));
    } else {
        const __m256i weights = _mm256_set1_epi16(int16_t((weight << 8) | (256 - weight)));
        for (; i + 8 <= count; i += 8) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
            const __m256i low = _mm256_srai_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(a, b)), 8);
            const __m256i high = _mm256_srai_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(a, b)), 8);
            store(out + i, _mm256_xor_si256(_mm256_packs_epi16(low, high), flip));
        }
    }
    for (; i < count; ++i)
        out[i] = mixOne(i);
}
