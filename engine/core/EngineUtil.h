// Growable zero-filled arrays and the engine's chance test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

// Replaces buffer by a zero-filled one of elementSize x (capacity + extra) bytes, or twice the
// capacity when extra is 0, keeping the old capacity's elements; capacity becomes the new element
// count. A capacity of 0 with extra 0 stays 0. A size that would not fit leaves buffer and
// capacity as they were and returns false (logged).
bool GrowArray(std::unique_ptr<uint8_t[]>& buffer, size_t elementSize, int& capacity, int extra);

// The same for an array of plain records held in a vector whose size is the capacity.
template <class T>
bool GrowArray(std::vector<T>& array, int extra)
{
    static_assert(std::is_trivially_copyable_v<T>);
    int capacity = int(array.size());
    if (capacity < 0 || extra < 0)
        return false;
    long long wanted = extra == 0 ? 2LL * capacity : static_cast<long long>(capacity) + extra;
    if (wanted > (1LL << 30) / static_cast<long long>(sizeof(T)))
        return false;
    array.resize(size_t(wanted), T{});
    return true;
}

// 0 when range <= 0 or threshold >= range - 1; 1 when threshold <= 0; otherwise one draw of the
// random source seeded with the tick count, 1 when (draw mod range) >= threshold. Two calls in
// the same millisecond give the same answer.
int RandomChance(int range, int threshold);

// The random source of RandomChance: a draw (0..32767) from a generator seeded with seed.
using RandomDrawFunction = int (*)(uint32_t seed);
// Installs a source for tests; nullptr restores the default.
void SetRandomDraw(RandomDrawFunction draw);
