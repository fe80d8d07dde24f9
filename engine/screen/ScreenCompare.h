// The row compares of the copy out that finds the changed pixels, one set per instruction set.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Both rows are read from column 0: a compare may read the pixels before `from` again rather
// than the last few one by one.
struct RowCompare
{
    // The runs of [from, to) where drawn and shown differ (runs closer than `gap` pixels
    // joined), appended to `runs` and each copied into shown.
    void (*copyRuns)(const uint32_t* drawn, uint32_t* shown, int32_t from, int32_t to, int32_t gap,
                     std::vector<std::pair<int32_t, int32_t>>& runs);
};

const RowCompare& RowCompareScalar();
const RowCompare& RowCompareSse2();
// Only after BlitPathAvailable(BlitPath::kAvx2).
const RowCompare& RowCompareAvx2();
// The instruction set the blitters run: a pinned path pins the compare with them.
const RowCompare& ActiveRowCompare();
