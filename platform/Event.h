// Manual- and auto-reset events on eventfd, waitable together with sockets and other
// descriptors through poll, with a time-out in milliseconds.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

class Event
{
public:
    enum class Mode { ManualReset, AutoReset };

    explicit Event(Mode mode = Mode::ManualReset, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool Valid() const { return m_fd >= 0; }
    Mode GetMode() const { return m_mode; }
    void Set();
    void Reset();
    // Waits until the event is set; an auto-reset event is reset by the wait that sees it.
    bool Wait(uint32_t timeoutMs);
    // Readable (POLLIN) while the event is set.
    int Fd() const { return m_fd; }
    // After poll saw the descriptor readable: manual events stay set and answer true; an
    // auto-reset event is taken by exactly one waiter, the others answer false.
    bool Claim();

private:
    int m_fd = -1;
    Mode m_mode;
};

// One thing to wait for: an event, or a descriptor with the poll events wanted.
struct WaitItem
{
    Event* event = nullptr;
    int fd = -1;
    short events = 0x001;  // POLLIN

    static WaitItem ForEvent(Event& e) { return WaitItem{&e, -1, 0x001}; }
    static WaitItem ForFd(int fd, short events) { return WaitItem{nullptr, fd, events}; }
};

// Waits until one item is ready; returns its index (the lowest ready one), kWaitTimeout or
// kWaitFailed. An auto-reset event is claimed by the wait that returns it.
int WaitAny(std::span<const WaitItem> items, uint32_t timeoutMs);
// The same wait without the thread's hook (below).
int WaitAnyDirect(std::span<const WaitItem> items, uint32_t timeoutMs);

// A thread may wait its own way while it blocks: the UI thread keeps its status window alive
// during a blocking request. The hook runs in place of every WaitAny of that thread with a
// time-out other than 0 (not within itself) and must answer as WaitAny does.
using WaitHook = int (*)(std::span<const WaitItem> items, uint32_t timeoutMs);
// Installs the hook for the calling thread only; nullptr removes it.
void SetThreadWaitHook(WaitHook hook);

// Milliseconds left until a deadline taken from the monotonic clock; used by every wait
// that must not restart its time-out when woken early.
class Deadline
{
public:
    explicit Deadline(uint32_t timeoutMs);
    uint32_t RemainingMs() const;  // kInfinite for an infinite deadline
    bool Expired() const { return RemainingMs() == 0; }

private:
    bool m_infinite;
    int64_t m_endNs;
};

}  // namespace platform
