// The changed runs of one span of a row, for the copy out that finds the changed pixels.
// Included inside an anonymous namespace by each instruction set's file after its own
// FirstDifference and FirstSame, so that both are inlined here: a row of a moved pile has a
// short run at every card's edge, and a call per compare cost more than the compares.

// Appends the runs of [from, to) where the rows differ (runs closer than `gap` joined), each
// copied from drawn into shown as it is found.
void CopyRunsOfSpan(const uint32_t* drawn, uint32_t* shown, int32_t from, int32_t to, int32_t gap,
                    std::vector<std::pair<int32_t, int32_t>>& runs)
{
    int32_t x = FirstDifference(drawn, shown, from, to);
    while (x < to) {
        // A run goes on while the next difference lies within the gap.
        int32_t last = x;
        for (;;) {
            const int32_t same = FirstSame(drawn, shown, last + 1, to);
            last = same - 1;
            const int32_t gapEnd = std::min(to, same + gap);
            const int32_t next = FirstDifference(drawn, shown, same, gapEnd);
            if (next >= gapEnd)
                break;
            last = next;
        }
        std::copy(drawn + x, drawn + last + 1, shown + x);
        runs.emplace_back(x, last + 1);
        x = FirstDifference(drawn, shown, last + 1, to);
    }
}
