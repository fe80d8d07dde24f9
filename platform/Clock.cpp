// System and fake clocks.
#include "platform/Clock.h"

#include <ctime>
#include <sys/time.h>

namespace platform {
namespace {

// Supplies ticks and local time, either from the system or from a fake clock moved by hand.
// Callers reach the clock in force through Clock(), which reads one atomic pointer and falls back
// to the system clock when it is null. The fake clock keeps its date as milliseconds since 1970 in
// local time, and the two conversion functions translate that number without any time zone.
class SystemClock : public IClock
{
public:
    uint32_t TickCount() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Seconds are widened to 64 bits before multiplying; only the finished sum is cut to 32
        // bits, which makes the count wrap cleanly to 0.
        uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
        return uint32_t(ms);
    }

    LocalTime Now() override
    {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        time_t seconds = tv.tv_sec;
        tm local{};
        localtime_r(&seconds, &local);
        LocalTime out;
        out.year = local.tm_year + 1900;
        out.month = local.tm_mon + 1;
        out.day = local.tm_mday;
        out.hour = local.tm_hour;
        out.minute = local.tm_min;
        out.second = local.tm_sec;
        out.millisecond = int(tv.tv_usec / 1000);
        out.dayOfWeek = local.tm_wday;
        return out;
    }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock()
{
    // The acquire load pairs with the release store in SetClock, so a thread that sees a new
    // pointer also sees the clock object as it was set up before installing.
    IClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

void SetClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }

int64_t LocalTimeToEpochMs(const LocalTime& t)
{
    // Howard Hinnant's days_from_civil.
    int64_t y = t.year - (t.month <= 2 ? 1 : 0);
    // Eras are 400 years long and must round down, so negative years are shifted first: -1 gives
    // -400 / 400 = -1, not 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Months count from March as 0, which puts the leap day at the very end of the year; January
    // and February belong to the year before.
    int64_t mp = (t.month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = era * 146097 + doe - 719468;
    return ((days * 24 + t.hour) * 60 + t.minute) * 60000 + int64_t(t.second) * 1000 + t.millisecond;
}

LocalTime EpochMsToLocalTime(int64_t epochMs)
{
    // Days round down so that the time of day is never negative: -1 ms becomes day -1 with
    // 86399999 ms.
    int64_t days = epochMs >= 0 ? epochMs / 86400000 : -((-epochMs + 86399999) / 86400000);
    int64_t msOfDay = epochMs - days * 86400000;
    LocalTime t;
    t.hour = int(msOfDay / 3600000);
    t.minute = int(msOfDay / 60000 % 60);
    t.second = int(msOfDay / 1000 % 60);
    t.millisecond = int(msOfDay % 1000);
    // The remainder can be as low as -6, and adding 11 keeps it positive: day -1 gives 10 % 7 = 3,
    // a Wednesday.
    t.dayOfWeek = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = int(y + (t.month <= 2 ? 1 : 0));
    return t;
}

LocalTime FakeClock::Now() { return EpochMsToLocalTime(m_epochMs.load()); }

void FakeClock::Advance(uint32_t ms)
{
    m_tick.fetch_add(ms);
    m_epochMs.fetch_add(ms);
}

// Only the date moves; the tick count stays. The given dayOfWeek is ignored, as Now() works it out
// from the date.
void FakeClock::SetLocalTime(const LocalTime& time) { m_epochMs = LocalTimeToEpochMs(time); }

}  // namespace platform
