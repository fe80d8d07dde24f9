// Engine clock over the platform tick count.
#include "engine/core/EngineClock.h"

#include "platform/Clock.h"

#include <atomic>

namespace {

constexpr int kTimerMode = 1;
std::atomic<uint32_t> g_lastTime{0};

}  // namespace

uint32_t GetEngineTimeMs()
{
    uint32_t now = platform::TickCount();
    g_lastTime.store(now);
    return now;
}

int GetTimerMode() { return kTimerMode; }

uint32_t GetLastTime() { return g_lastTime.load(); }
