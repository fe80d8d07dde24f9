// The copy out's row compares on AVX2, sixteen pixels a step while the rows run on alike (the
// common case: most of a moved card's rectangle shows what it showed). Called only after the
// processor has said it has AVX2.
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

// The last eight pixels before `end`, read again from the row's own pixels before `x`: no pixel
// is left to a one-by-one loop. Lanes before `x` are masked off.
unsigned TailMask(unsigned bits, int32_t x, int32_t end) { return bits & (0xFFu << unsigned(x - (end - 8))); }

int32_t FirstDifference(const uint32_t* a, const uint32_t* b, int32_t x, int32_t end)
{
    const __m256i ones = _mm256_set1_epi32(-1);
    for (; x + 16 <= end; x += 16) {
        const __m256i low = _mm256_cmpeq_epi32(Load(a + x), Load(b + x));
        const __m256i high = _mm256_cmpeq_epi32(Load(a + x + 8), Load(b + x + 8));
        if (_mm256_testc_si256(_mm256_and_si256(low, high), ones))
            continue;
        const unsigned first = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(low))) & 0xFFu;
        if (first)
            return x + __builtin_ctz(first);
        return x + 8 + __builtin_ctz(~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(high))) & 0xFFu);
    }
    if (x + 8 <= end) {
        if (const unsigned differ = ~EqualMask(a, b, x) & 0xFFu)
            return x + __builtin_ctz(differ);
        x += 8;
    }
    if (x < end && end >= 8) {
        const unsigned differ = TailMask(~EqualMask(a, b, end - 8) & 0xFFu, x, end);
        return differ ? end - 8 + __builtin_ctz(differ) : end;
    }
    for (; x < end; ++x)
        if (a[x] != b[x])
            return x;
    return end;
}

int32_t FirstSame(const uint32_t* a, const uint32_t* b, int32_t x, int32_t end)
{
    for (; x + 8 <= end; x += 8)
        if (const unsigned same = EqualMask(a, b, x))
            return x + __builtin_ctz(same);
    if (x < end && end >= 8) {
        const unsigned same = TailMask(EqualMask(a, b, end - 8), x, end);
        return same ? end - 8 + __builtin_ctz(same) : end;
    }
    for (; x < end; ++x)
        if (a[x] == b[x])
            return x;
    return end;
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

constexpr RowCompare kAvx2{FirstDifference, FirstSame, CopyRunsOfSpan};

}  // namespace

const RowCompare& RowCompareAvx2() { return kAvx2; }
