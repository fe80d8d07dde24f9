// Engine log lines: "YY/MM/DD     hh:mm:ss      text", written in one append per line.
#include "engine/core/EngineLog.h"

#include "engine/core/EnginePath.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr size_t kMessageCapacity = 1024;

// Never destroyed: a thread may write a line while the process exits.
struct SinkSlot
{
    std::mutex mutex;
    EngineLogSink sink;
};

SinkSlot& Sink()
{
    static auto* slot = new SinkSlot;
    return *slot;
}
std::atomic<bool> g_discard{false};

// The daily file was written in text mode by the original program, so every LF of a line reached
// the disk as CR LF and the line's own "\r\n" as CR CR LF. Readers of the file rely on that shape.
std::string LogPathFor(const platform::LocalTime& now)
{
    char name[64];
    std::snprintf(name, sizeof name, "Game%d%02d%02d.log", now.year, now.month, now.day);
    return MakeExePath(name);
}

}  // namespace

void SetEngineLogSink(EngineLogSink sink)
{
    std::lock_guard lock(Sink().mutex);
    Sink().sink = std::move(sink);
}

void SetEngineLogDiscard(bool discard) { g_discard.store(discard, std::memory_order_relaxed); }

bool EngineLogDiscards() { return g_discard.load(std::memory_order_relaxed); }

std::string EngineLogPath() { return LogPathFor(platform::LocalNow()); }

void WriteLogText(std::string_view message)
{
    if (EngineLogDiscards())
        return;
    if (message.size() > kMessageCapacity - 1)
        message = message.substr(0, kMessageCapacity - 1);
    platform::LocalTime now = platform::LocalNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d     %02d:%02d:%02d      ", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    std::string line = stamp;
    line.append(message);
    line += "\r\n";
    line = platform::TextModeBytes(line);
    EngineLogSink sink;
    {
        std::lock_guard lock(Sink().mutex);
        sink = Sink().sink;
    }
    if (sink) {
        sink(line);
        return;
    }

    platform::AppendToFile(platform::NativePath(LogPathFor(now)), line);
}

void WriteLog(const char* format, ...)
{
    if (!format || EngineLogDiscards())
        return;
    char buffer[kMessageCapacity];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    size_t length = size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1;
    WriteLogText(std::string_view(buffer, length));
}
