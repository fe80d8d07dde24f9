// eventfd-backed events and the poll-based wait over events and descriptors.
#include "platform/Event.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Builds events on eventfd counters, where a counter above zero means set, and waits for them
// together with plain descriptors. Event::Wait goes through WaitAny, which hands over to the
// thread's hook or to WaitAnyDirect; that polls, then claims a ready event and polls again if
// another waiter got it first. A Deadline on the monotonic clock holds the end time across those
// rounds.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Deadline::Deadline(uint32_t timeoutMs) : m_infinite(timeoutMs == kInfinite), m_endNs(NowNs() + int64_t(timeoutMs) * 1000000)
{
}

uint32_t Deadline::RemainingMs() const
{
    if (m_infinite)
        return kInfinite;
    int64_t left = m_endNs - NowNs();
    if (left <= 0)
        return 0;
    // Rounds up, so 0.3 ms left becomes 1 and not 0; otherwise a wait would end before its
    // deadline.
    int64_t ms = (left + 999999) / 1000000;
    // A finite wait is capped one below kInfinite so that it is never taken for an endless one.
    return ms >= int64_t(kInfinite) ? kInfinite - 1 : uint32_t(ms);
}

Event::Event(Mode mode, bool initiallySet) : m_mode(mode)
{
    // Non-blocking mode lets Reset and Claim return at once when the event is not set. If creation
    // fails the descriptor is negative and Valid() answers false.
    m_fd = eventfd(initiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Event::~Event()
{
    if (m_fd >= 0)
        close(m_fd);
}

void Event::Set()
{
    if (m_fd < 0)
        return;
    uint64_t one = 1;
    // EAGAIN only when the counter is at its limit, which still reads as set.
    ssize_t written = write(m_fd, &one, sizeof one);
    (void)written;
}

void Event::Reset()
{
    if (m_fd < 0)
        return;
    uint64_t value = 0;
    // One read takes the whole counter, so a single Reset undoes any number of Sets.
    ssize_t got = read(m_fd, &value, sizeof value);
    (void)got;
}

bool Event::Claim()
{
    if (m_fd < 0)
        return false;
    if (m_mode == Mode::ManualReset) {
        // Polling with time-out 0 only looks at the counter, so the event stays set for other
        // waiters.
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }
    uint64_t value = 0;
    // The read zeroes the counter in one step, so of several waiters just one succeeds; Sets made
    // before it merge into one wake-up.
    return read(m_fd, &value, sizeof value) == ssize_t(sizeof value);
}

bool Event::Wait(uint32_t timeoutMs)
{
    WaitItem item = WaitItem::ForEvent(*this);
    return WaitAny(std::span<const WaitItem>(&item, 1), timeoutMs) == 0;
}

namespace {
thread_local WaitHook t_waitHook = nullptr;
thread_local bool t_inWaitHook = false;
}  // namespace

void SetThreadWaitHook(WaitHook hook) { t_waitHook = hook; }

int WaitAny(std::span<const WaitItem> items, uint32_t timeoutMs)
{
    // The flag sends a WaitAny made inside the hook to the direct wait, which prevents endless
    // recursion.
    if (t_waitHook && timeoutMs != 0 && !t_inWaitHook) {
        t_inWaitHook = true;
        int result = t_waitHook(items, timeoutMs);
        t_inWaitHook = false;
        return result;
    }
    return WaitAnyDirect(items, timeoutMs);
}

int WaitAnyDirect(std::span<const WaitItem> items, uint32_t timeoutMs)
{
    std::vector<pollfd> fds(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const WaitItem& item = items[i];
        fds[i].fd = item.event ? item.event->Fd() : item.fd;
        fds[i].events = item.event ? short(POLLIN) : item.events;
        fds[i].revents = 0;
        // Poll skips negative descriptors, so an event without one would never become ready; the
        // whole wait fails instead.
        if (item.event && !item.event->Valid())
            return kWaitFailed;
    }
    Deadline deadline(timeoutMs);
    for (;;) {
        uint32_t left = deadline.RemainingMs();
        // Poll takes a signed int, so a longer time-out is cut to its maximum and the loop waits
        // again for the rest.
        int timeout = left == kInfinite ? -1 : int(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kWaitFailed;
        }
        if (ready == 0) {
            // With time-out 0 the poll above has still run once, so items that are already ready
            // are found.
            if (left == 0 || deadline.Expired())
                return kWaitTimeout;
            continue;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            if (items[i].event) {
                // Another waiter may have taken an auto-reset event first; wait on.
                if (items[i].event->Claim())
                    return int(i);
                fds[i].revents = 0;
                continue;
            }
            // For a plain descriptor any returned flag counts as ready, including errors and
            // hang-ups that were not asked for.
            return int(i);
        }
    }
}

}  // namespace platform
