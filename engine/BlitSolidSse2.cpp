// The one-colour blend row on SSE2, four pixels at a time (every x86-64 processor has it).
#include "engine/BlitSolid.h"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace {

struct Sse2
{
    using Reg = __m128i;
    static constexpr int kPixels = 4;

    static Reg Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, Reg r) { _mm_storeu_si128(static_cast<__m128i*>(p), r); }
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Set32(uint32_t x) { return _mm_set1_epi32(int(x)); }
    static Reg Set16(int x) { return _mm_set1_epi16(short(x)); }
    static Reg Set64(uint64_t x) { return _mm_set1_epi64x(int64_t(x)); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static bool AllSet(Reg m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    static Reg CmpEq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg PackUs16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg Mul16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Srl16(Reg a) { return _mm_srli_epi16(a, 8); }
    static Reg MaxU8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
    static Reg Select(Reg mask, Reg a, Reg b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
};

#include "engine/BlitSolidVector.h"

}  // namespace

SolidRowKernel SolidRowKernelSse2() { return SolidRows<Sse2>::Row; }
