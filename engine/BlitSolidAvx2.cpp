// The one-colour blend row on AVX2, eight pixels at a time; called only after the processor
// has said it has AVX2. Unpacking and packing both work within each 128-bit half, so the
// pixels come back in their order.
#include "engine/BlitSolid.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace {

struct Avx2
{
    using Reg = __m256i;
    static constexpr int kPixels = 8;

    static Reg Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, Reg r) { _mm256_storeu_si256(static_cast<__m256i*>(p), r); }
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Set32(uint32_t x) { return _mm256_set1_epi32(int(x)); }
    static Reg Set16(int x) { return _mm256_set1_epi16(short(x)); }
    static Reg Set64(uint64_t x) { return _mm256_set1_epi64x(int64_t(x)); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static bool AllSet(Reg m) { return _mm256_movemask_epi8(m) == -1; }
    static Reg CmpEq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    static Reg UnpackLo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg PackUs16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg Mul16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Srl16(Reg a) { return _mm256_srli_epi16(a, 8); }
    static Reg MaxU8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
    static Reg Select(Reg mask, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, mask); }
};

#include "engine/BlitSolidVector.h"

}  // namespace

SolidRowKernel SolidRowKernelAvx2() { return SolidRows<Avx2>::Row; }
