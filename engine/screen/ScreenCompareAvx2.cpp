// The copy out's row compares on AVX2: thirty-two pixels to one mask of bits, whose runs are
// read from the bits (most of a moved card's rectangle shows what it showed). Called only after
// the processor has said it has AVX2.
#include "engine/screen/ScreenCompare.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

__m256i Load(const uint32_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }

// One bit per pixel of the eight from `at`, set where the rows agree.
unsigned EqualMask(const uint32_t* a, const uint32_t* b, int32_t at)
{
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(Load(a + at), Load(b + at)))));
}

// One bit per pixel of the 32 from `at`, set where the rows agree: the four compares packed to
// one byte a pixel and put back in order (the packs interleave the halves of each register).
unsigned EqualMask32(const uint32_t* a, const uint32_t* b, int32_t at)
{
    const __m256i first = _mm256_packs_epi32(_mm256_cmpeq_epi32(Load(a + at), Load(b + at)),
                                             _mm256_cmpeq_epi32(Load(a + at + 8), Load(b + at + 8)));
    const __m256i second = _mm256_packs_epi32(_mm256_cmpeq_epi32(Load(a + at + 16), Load(b + at + 16)),
                                              _mm256_cmpeq_epi32(Load(a + at + 24), Load(b + at + 24)));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(first, second),
                                                      _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return unsigned(_mm256_movemask_epi8(bytes));
}

// Bit i set where the rows differ at from + i, for i below count (at most 64). The last few
// pixels come from one load that ends at the span's end and reads pixels before it again.
uint64_t DifferenceBits(const uint32_t* a, const uint32_t* b, int32_t from, int32_t count)
{
    uint64_t bits = 0;
    int32_t i = 0;
    for (; i + 32 <= count; i += 32)
        bits |= uint64_t(~EqualMask32(a, b, from + i)) << i;
    for (; i + 8 <= count; i += 8)
        bits |= uint64_t(~EqualMask(a, b, from + i) & 0xFFu) << i;
    const int32_t rest = count - i;
    if (rest == 0)
        return bits;
    if (from + count >= 8)
        return bits | uint64_t((~EqualMask(a, b, from + count - 8) & 0xFFu) >> unsigned(8 - rest)) << i;
    for (; i < count; ++i)
        bits |= uint64_t(a[from + i] != b[from + i]) << i;
    return bits;
}

#include "engine/screen/ScreenCompareRuns.h"

constexpr RowCompare kAvx2{CopyRunsOfSpan};

}  // namespace

const RowCompare& RowCompareAvx2() { return kAvx2; }
