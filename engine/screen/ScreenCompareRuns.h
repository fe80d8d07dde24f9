// The changed runs of one span of a row, for the copy out that finds the changed pixels.
// Included inside an anonymous namespace by each instruction set's file after its own
// DifferenceBits, so that it is inlined here: a row of a moved pile has a short run at every
// card's edge, and a compare call per run and per gap cost more than the compares themselves.

// Copies a changed run of a few pixels without a call: the runs at a moved card's edges are
// two or three pixels, for which the call into the C library costs more than the copy.
// Up to sixteen pixels go as two copies of a fixed size that may overlap in the middle.
template <size_t kPixels>
inline void CopyFixed(const uint32_t* drawn, uint32_t* shown)
{
    uint32_t pixels[kPixels];
    std::memcpy(pixels, drawn, sizeof pixels);
    std::memcpy(shown, pixels, sizeof pixels);
}

inline void CopyChangedRun(const uint32_t* drawn, uint32_t* shown, int32_t count)
{
    if (count > 16) {
        std::memcpy(shown, drawn, size_t(count) * sizeof(uint32_t));
    } else if (count >= 8) {
        CopyFixed<8>(drawn, shown);
        CopyFixed<8>(drawn + count - 8, shown + count - 8);
    } else if (count >= 4) {
        CopyFixed<4>(drawn, shown);
        CopyFixed<4>(drawn + count - 4, shown + count - 4);
    } else if (count >= 2) {
        CopyFixed<2>(drawn, shown);
        CopyFixed<2>(drawn + count - 2, shown + count - 2);
    } else {
        shown[0] = drawn[0];
    }
}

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
    uint64_t bits[kMaxWords];
    const int32_t count = std::min(to - from, kMaxWords * 64);
    const int32_t words = (count + 63) / 64;
    for (int32_t word = 0; word < words; ++word)
        bits[word] = DifferenceBits(drawn, shown, from + word * 64, std::min(64, count - word * 64));
    // Each word's runs of set bits in turn; a run that starts less than `gap` past the end of
    // the one before joins it (a run cut by a word's end among them).
    int32_t first = -1;
    int32_t end = 0;
    int32_t word = 0;
    uint64_t pending = bits[0];
    for (;;) {
        while (pending == 0 && ++word < words)
            pending = bits[word];
        int32_t runFirst = 0, runEnd = 0;
        const bool found = pending != 0;
        if (found) {
            // The lowest run of set bits: adding its lowest bit carries through it, to the bit
            // past its end (or out of the word).
            const uint64_t past = pending + (pending & (0 - pending));
            runFirst = word * 64 + __builtin_ctzll(pending);
            runEnd = word * 64 + (past == 0 ? 64 : __builtin_ctzll(past));
            pending &= past;
            if (first >= 0 && runFirst < end + gap) {
                end = runEnd;
                continue;
            }
        }
        if (first >= 0) {
            CopyChangedRun(drawn + from + first, shown + from + first, end - first);
            runs.emplace_back(from + first, from + end);
        }
        if (!found)
            return;
        first = runFirst;
        end = runEnd;
    }
}
