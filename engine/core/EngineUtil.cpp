// Growable arrays and the chance test.
#include "engine/core/EngineUtil.h"

#include "engine/core/EngineLog.h"
#include "platform/Clock.h"

#include <atomic>

namespace {

// The first value of the C run-time's linear congruential generator after seeding.
int DefaultDraw(uint32_t seed)
{
    // Unsigned arithmetic wraps, as the generator needs. Seed 0 gives state 2531011, whose upper
    // half is 38, so the draw is 38.
    uint32_t state = seed * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
}

std::atomic<RandomDrawFunction> g_draw{nullptr};

}  // namespace

bool GrowArray(std::unique_ptr<uint8_t[]>& buffer, size_t elementSize, int& capacity, int extra)
{
    if (elementSize == 0 || capacity < 0 || extra < 0) {
        WriteLog("GrowArray: bad arguments (element %zu, capacity %d, extra %d)", elementSize, capacity, extra);
        return false;
    }
    // Computed in 64 bits, so neither doubling nor adding two large ints can wrap before the check
    // below.
    unsigned long long count = extra == 0 ? 2ULL * unsigned(capacity) : unsigned(capacity) + 0ULL + unsigned(extra);
    // The first limit keeps the count within int, the second keeps the byte size at 2^31 or less;
    // 16-byte elements stop at 134217728.
    if (count > 0x7FFFFFFFULL || count > (1ULL << 31) / elementSize) {
        WriteLog("GrowArray: %llu elements of %zu bytes do not fit", count, elementSize);
        return false;
    }
    if (count == 0) {
        capacity = 0;
        return true;
    }
    size_t bytes = size_t(count) * elementSize;
    // The trailing () zero-fills the new elements. The old buffer is replaced only after this
    // succeeds, so a failure loses nothing.
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bytes]());
    if (!grown) {
        WriteLog("GrowArray: out of memory for %zu bytes", bytes);
        return false;
    }
    if (buffer && capacity > 0)
        std::memcpy(grown.get(), buffer.get(), size_t(capacity) * elementSize);
    buffer = std::move(grown);
    capacity = int(bytes / elementSize);
    return true;
}

int RandomChance(int range, int threshold)
{
    if (range <= 0 || threshold >= range - 1)
        return 0;
    if (threshold <= 0)
        return 1;
    RandomDrawFunction draw = g_draw.load();
    int value = (draw ? draw : DefaultDraw)(platform::TickCount());
    if (value < 0)
        value = -value;
    // With range 100 and threshold 30, remainders 30 to 99 give 1, so a higher threshold makes 1
    // rarer.
    return value % range >= threshold ? 1 : 0;
}

void SetRandomDraw(RandomDrawFunction draw) { g_draw.store(draw); }
