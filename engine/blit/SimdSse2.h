// The SSE2 register type the vector row loops are written over: four pixels at a time (every
// x86-64 processor has it). In an anonymous namespace on purpose: each file that includes it gets
// its own copy, so no inline member is ever shared with a file built for another instruction set.
#pragma once

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace {

struct Sse2
{
    using Reg = __m128i;
    static constexpr int kPixels = 4;
    static constexpr bool kMulAddBytes = false;

    static Reg Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, Reg r) { _mm_storeu_si128(static_cast<__m128i*>(p), r); }
    // The first n lanes set (n 0..4): the part of a vector that lies inside a row.
    static Reg FirstLanes(int n)
    {
        static constexpr int32_t kLanes[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + 4 - n));
    }
    // The first n pixels (1..3) alone, in 8- and 4-byte moves: the other lanes read as zero, and
    // nothing past the n pixels is read or written.
    static Reg LoadPart(const void* p, Reg, int n)
    {
        const auto* at = static_cast<const uint8_t*>(p);
        if (n == 1)
            return _mm_cvtsi32_si128(Load32(at));
        const Reg low = _mm_loadl_epi64(static_cast<const __m128i*>(p));
        if (n == 2)
            return low;
        return _mm_unpacklo_epi64(low, _mm_cvtsi32_si128(Load32(at + 8)));
    }
    static void StorePart(void* p, Reg r, Reg, int n)
    {
        auto* at = static_cast<uint8_t*>(p);
        if (n == 1) {
            Store32(at, _mm_cvtsi128_si32(r));
            return;
        }
        _mm_storel_epi64(static_cast<__m128i*>(p), r);
        if (n == 3)
            Store32(at + 8, _mm_cvtsi128_si32(_mm_srli_si128(r, 8)));
    }
    static int Load32(const uint8_t* p)
    {
        int x;
        std::memcpy(&x, p, 4);
        return x;
    }
    static void Store32(uint8_t* p, int x) { std::memcpy(p, &x, 4); }
    static void StoreStream(void* p, Reg r) { _mm_stream_si128(static_cast<__m128i*>(p), r); }
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Set32(uint32_t x) { return _mm_set1_epi32(int(x)); }
    static Reg Set16(int x) { return _mm_set1_epi16(short(x)); }
    static Reg Set64(uint64_t x) { return _mm_set1_epi64x(int64_t(x)); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg BroadcastFirst32(Reg a) { return _mm_shuffle_epi32(a, 0); }
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    // Unused without the byte multiply-add.
    static Reg MulAddBytes(Reg a, Reg) { return a; }
    static Reg SpreadByte0(Reg a) { return a; }
    static Reg SpreadByte3(Reg a) { return a; }
    static Reg Srl32By24(Reg a) { return _mm_srli_epi32(a, 24); }
    static Reg AndNot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
    static Reg CmpEq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg PackUs16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg SubSaturate8(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
    static Reg Mul16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg Srl16(Reg a) { return _mm_srli_epi16(a, 8); }
    static Reg Sll32(Reg a) { return _mm_slli_epi32(a, 8); }
    static Reg MaxU8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
    static Reg BroadcastAlpha16(Reg a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
    static bool AllSet(Reg m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    static bool NoneSet(Reg m) { return _mm_movemask_epi8(m) == 0; }
    static Reg Select(Reg mask, Reg a, Reg b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static Reg LoadIndices(const uint8_t* s)
    {
        const int32_t four = int32_t(uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), Zero()), Zero());
    }
    static Reg LoadIndexAlpha(const uint8_t* s)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), Zero());
    }
    // SSE2 has no gather: the indices are read again from the source bytes.
    static Reg Gather(const uint32_t* table, const uint8_t* s, int stride, Reg)
    {
        return _mm_set_epi32(int(table[s[3 * stride]]), int(table[s[2 * stride]]), int(table[s[stride]]),
                             int(table[s[0]]));
    }
};

}  // namespace
