// The changed runs of one span of a row, for the copy out that finds the changed pixels.
// Included inside an anonymous namespace by each instruction set's file after its own
// DifferenceBits, so that it is inlined here: a row of a moved pile has a short run at every
// card's edge, and a compare call per run and per gap cost more than the compares themselves.

// Appends the runs of [from, to) where the rows differ (runs closer than `gap` joined), each
// copied from drawn into shown. The span is compared whole first, one bit a pixel, and the runs
// read from the bits: most of a span's pixels are alike, and whole words of them are passed at
// once.
void CopyRunsOfSpan(const uint32_t* drawn, uint32_t* shown, int32_t from, int32_t to, int32_t gap,
                    std::vector<std::pair<int32_t, int32_t>>& runs)
{
    if (to <= from)
        return;
    // A view is at most 16384 pixels across.
    constexpr int32_t kMaxWords = 256;
    uint64_t bits[kMaxWords + 1];
    const int32_t count = std::min(to - from, kMaxWords * 64);
    const int32_t words = (count + 63) / 64;
    for (int32_t word = 0; word < words; ++word)
        bits[word] = DifferenceBits(drawn, shown, from + word * 64, std::min(64, count - word * 64));
    bits[words] = 0;
    // The first pixel from `at` whose bit is `set`, or `end`.
    auto next = [&](int32_t at, int32_t end, bool set) {
        if (at >= end)
            return end;
        int32_t word = at / 64;
        uint64_t current = (set ? bits[word] : ~bits[word]) & (~uint64_t(0) << (at % 64));
        while (current == 0) {
            if (++word * 64 >= end)
                return end;
            current = set ? bits[word] : ~bits[word];
        }
        return std::min(end, word * 64 + __builtin_ctzll(current));
    };
    int32_t x = next(0, count, true);
    while (x < count) {
        // A run goes on while the next difference lies within the gap.
        int32_t last = x;
        for (;;) {
            const int32_t same = next(last + 1, count, false);
            last = same - 1;
            const int32_t gapEnd = std::min(count, same + gap);
            const int32_t following = next(same, gapEnd, true);
            if (following >= gapEnd)
                break;
            last = following;
        }
        std::copy(drawn + from + x, drawn + from + last + 1, shown + from + x);
        runs.emplace_back(from + x, from + last + 1);
        x = next(last + 1, count, true);
    }
}
