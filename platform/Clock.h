// The clock every subsystem reads: a millisecond tick count and the local date and time.
// Replaceable as a whole, so tests run on a fake clock with no sleeping.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

struct LocalTime
{
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4;  // 0 = Sunday
};

class IClock
{
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps after about 49.7 days like the original tick count.
    virtual uint32_t TickCount() = 0;
    virtual LocalTime Now() = 0;
};

// The clock in force; the system clock unless a test installed another.
IClock& Clock();
// Installs a clock (not owned) for the whole process; nullptr restores the system clock.
void SetClock(IClock* clock);

inline uint32_t TickCount() { return Clock().TickCount(); }
inline LocalTime LocalNow() { return Clock().Now(); }

// A clock that moves only when told to. Safe to read from any thread.
class FakeClock : public IClock
{
public:
    explicit FakeClock(uint32_t startTick = 1000) : m_tick(startTick) {}
    uint32_t TickCount() override { return m_tick.load(); }
    LocalTime Now() override;
    void Advance(uint32_t ms);
    void SetTick(uint32_t tick) { m_tick = tick; }
    void SetLocalTime(const LocalTime& time);

private:
    std::atomic<uint32_t> m_tick;
    std::atomic<int64_t> m_epochMs{0};  // local time as milliseconds since 1970-01-01 00:00
};

// Installs a clock for one scope.
class ScopedClock
{
public:
    explicit ScopedClock(IClock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// Days-from-civil arithmetic shared by the fake clock and the log tests.
int64_t LocalTimeToEpochMs(const LocalTime& time);
LocalTime EpochMsToLocalTime(int64_t epochMs);

}  // namespace platform
