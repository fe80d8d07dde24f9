/*
 * Checks the waitable event in its two modes, alone, together with a file descriptor in WaitAny,
 * and across threads, and then the deadline arithmetic. Waits with a timeout of 0 only poll, so
 * these steps do not depend on timing.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::Event;
using platform::WaitItem;

TEST(Event, ManualReset_StaysSetUntilReset)
{
    Event event(Event::Mode::ManualReset);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, AutoReset_WakesOneWaitOnly)
{
    Event event(Event::Mode::AutoReset);
    event.Set();
    event.Set();  // two sets before a wait still count once
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, InitiallySet)
{
    Event event(Event::Mode::AutoReset, true);
    EXPECT_TRUE(event.Wait(0));
}

TEST(Event, WaitAny_ReturnsReadyItemOrTimeout)
{
    Event a(Event::Mode::ManualReset), b(Event::Mode::AutoReset);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    WaitItem items[] = {WaitItem::ForEvent(a), WaitItem::ForEvent(b), WaitItem::ForFd(fds[0], 0x001)};
    // Nothing is set and no byte has been sent, so this wait has to run out.
    EXPECT_EQ(platform::WaitAny(items, 1), platform::kWaitTimeout);
    b.Set();
    EXPECT_EQ(platform::WaitAny(items, 0), 1);
    EXPECT_EQ(platform::WaitAny(items, 0), platform::kWaitTimeout);  // b was claimed
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The claimed b is no longer ready, so the socket at index 2 is reported.
    EXPECT_EQ(platform::WaitAny(items, 0), 2);
    a.Set();
    // The byte was never read, so the socket is still ready as well; a wins because its index is
    // lower.
    EXPECT_EQ(platform::WaitAny(items, 0), 0);  // lowest ready index first
    close(fds[0]);
    close(fds[1]);
}

TEST(Event, SetFromAnotherThread_WakesWaiter)
{
    Event event(Event::Mode::AutoReset);
    std::thread setter([&] { event.Set(); });
    // Either order of the threads works: if Set comes first, the event stays set until this wait
    // takes it.
    EXPECT_TRUE(event.Wait(platform::kInfinite));
    setter.join();
}

TEST(Event, Deadline_CountsDown)
{
    platform::Deadline zero(0);
    EXPECT_TRUE(zero.Expired());
    platform::Deadline forever(platform::kInfinite);
    EXPECT_EQ(forever.RemainingMs(), platform::kInfinite);
    platform::Deadline later(60000);
    // Leaves a second of slack for a slow machine between the two lines.
    EXPECT_GT(later.RemainingMs(), 59000u);
}

}  // namespace
