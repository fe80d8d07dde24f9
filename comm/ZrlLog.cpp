// Daily log lines of the communication library.
#include "comm/ZrlLog.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kMaxName = 259;
constexpr size_t kBufferSize = 4096;  // a message and a line each hold at most 4095 characters

struct LogState
{
    std::mutex nameLock;  // guards name and flags
    std::mutex writeLock;  // serialises ZrlLogPrintf callers
    std::string name = "ZRLLog";
    uint32_t flags = ZRL_LOG_DEFAULT_FLAGS;
};

// Never destroyed: a thread may write a line while the process exits.
LogState& State()
{
    static auto* state = new LogState;
    return *state;
}

void Settings(std::string& name, uint32_t& flags)
{
    LogState& state = State();
    std::lock_guard lock(state.nameLock);
    name = state.name;
    flags = state.flags;
}

}  // namespace

void ZrlLogInit(const char* name, uint32_t flags)
{
    LogState& state = State();
    std::lock_guard lock(state.nameLock);
    if (name) {
        state.name = name;
        if (state.name.size() > kMaxName)
            state.name.resize(kMaxName);
    }
    if (flags)
        state.flags = flags;
}

void ZrlLogClose()
{
    // The lock lives as long as the process, so a late caller on another thread is still safe.
}

namespace {

std::string FormatLine(const platform::LocalTime& now, const char* text, uint32_t flags)
{
    char line[kBufferSize];
    int n = std::snprintf(line, sizeof line, "%04d/%02d/%02d  %02d:%02d:%02d  %s%s", now.year, now.month, now.day,
                          now.hour, now.minute, now.second, text ? text : "", (flags & ZRL_LOG_CRLF) ? "\r\n" : "");
    if (n < 0)
        return std::string();
    return std::string(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

std::string FileName(const std::string& name, const platform::LocalTime& now)
{
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d.log", now.year, now.month, now.day);
    return name + date;
}

}  // namespace

std::string ZrlLogFormatLine(const char* text, uint32_t flags)
{
    return FormatLine(platform::LocalNow(), text, flags);
}

std::string ZrlLogTextModeBytes(const std::string& line) { return platform::TextModeBytes(line); }

std::string ZrlLogFileName()
{
    std::string name;
    uint32_t flags = 0;
    Settings(name, flags);
    return FileName(name, platform::LocalNow());
}

void ZrlLogWrite(const char* text)
{
    std::string name;
    uint32_t flags = 0;
    Settings(name, flags);
    if (!(flags & ZRL_LOG_TO_FILE))
        return;
    // One reading of the clock, so the line's date and the file's date always agree.
    platform::LocalTime now = platform::LocalNow();
    std::string line = FormatLine(now, text, flags);
    // A file that cannot be opened loses the line, as a log line may be lost.
    platform::AppendToFile(platform::NativePath(FileName(name, now)), ZrlLogTextModeBytes(line));
}

void ZrlLogPrintf(const char* format, ...)
{
    if (!format)
        return;
    std::string name;
    uint32_t flags = 0;
    Settings(name, flags);
    if (!(flags & ZRL_LOG_TO_FILE))
        return;  // nothing would be written
    char message[kBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0)
        return;
    std::lock_guard lock(State().writeLock);
    ZrlLogWrite(message);
}
