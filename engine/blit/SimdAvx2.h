// The AVX2 register type the vector row loops are written over: eight pixels at a time. Only
// files built for AVX2 include it, and they are called only after the processor has said it has
// it. In an anonymous namespace on purpose: each file that includes it gets its own copy, so no
// inline member is ever shared with a file built for another instruction set.
#pragma once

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
    // The first n lanes set (n 0..8): the part of a vector that lies inside a row.
    static Reg FirstLanes(int n)
    {
        static constexpr int32_t kLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLanes + 8 - n));
    }
    // Only the lanes set in lanes (the first n) are read or written: the others read as zero,
    // and memory under them is never touched, so a part vector at the end of a buffer is safe.
    static Reg LoadPart(const void* p, Reg lanes, int)
    {
        return _mm256_maskload_epi32(static_cast<const int*>(p), lanes);
    }
    static void StorePart(void* p, Reg r, Reg lanes, int)
    {
        _mm256_maskstore_epi32(static_cast<int*>(p), lanes, r);
    }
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

}  // namespace
