/*
 * Checks per-thread message queues: posting to a thread or to a target, sending with a timeout,
 * and waiting on a queue together with events. Cross-thread tests start a worker that makes a
 * target, publishes its handle through an atomic and then runs a Get and DispatchMessage loop
 * until it is told to quit. Payload ownership runs through many of the tests, with a live-object
 * counter showing that records are freed on failure, timeout or thread end. Tests that use the
 * main thread's queue share it, so each one takes out what it posted.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace platform;

// Counts live payloads, so a test can see that a failed post freed its record.
struct Counted : MessagePayload
{
    // Atomic because payloads are created on one thread and may be destroyed on another. The count
    // is shared by all tests in the program, so each has to bring it back to 0.
    static inline std::atomic<int> live{0};
    Counted() { ++live; }
    ~Counted() override { --live; }
};

TEST(MessageQueue, ThreadMessage_RoundTripsWithPayload)
{
    // Current gives the calling thread's queue, so the test posts to itself. The lParam value has
    // bits set in both halves to show that all 64 survive.
    MessageQueue& queue = MessageQueue::Current();
    ASSERT_TRUE(PostThreadMessage(queue.Owner(), kUserMessage + 1, 7, 0xFFFFFFFF00000001ull, MakePayload<std::string>("abc")));
    Message message;
    ASSERT_TRUE(queue.Peek(message));
    EXPECT_EQ(message.number, kUserMessage + 1);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.lParam, 0xFFFFFFFF00000001ull);
    std::string text;
    EXPECT_TRUE(message.TakePayload(text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(queue.Peek(message));
}

TEST(MessageQueue, PostToThreadWithoutQueue_FailsAndFreesPayload)
{
    ThreadId other = 0;
    std::thread worker([&] { other = CurrentThreadId(); });  // never makes a queue
    worker.join();
    EXPECT_FALSE(MessageQueue::Exists(other));
    // The post takes ownership even when it fails, so the record must already be gone when the
    // call returns.
    EXPECT_FALSE(PostThreadMessage(other, kUserMessage, 0, 0, std::make_unique<Counted>()));
    EXPECT_EQ(Counted::live, 0);
}

TEST(MessageQueue, PostToDestroyedTarget_FailsAndQueuedMessagesAreDropped)
{
    MessageQueue& queue = MessageQueue::Current();
    int handled = 0;
    TargetHandle handle = 0;
    {
        // The target lives only in this inner scope, while the message posted to it stays in the
        // queue after the target is destroyed.
        MessageTarget target([&](Message&) { return int64_t(++handled); });
        handle = target.Handle();
        EXPECT_TRUE(IsTarget(handle));
        EXPECT_TRUE(PostMessage(handle, kUserMessage, 0, 0, std::make_unique<Counted>()));
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_FALSE(IsTarget(handle));
    EXPECT_FALSE(PostMessage(handle, kUserMessage, 0, 0, std::make_unique<Counted>()));
    Message message;
    ASSERT_TRUE(queue.Peek(message));
    // The message can still be taken out, but its target is gone: dispatch returns 0 and the
    // handler does not run.
    EXPECT_EQ(DispatchMessage(message), 0);
    // The undelivered payload is still held by this variable; overwriting it frees the record
    // before the count is checked.
    message = Message();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(handled, 0);
}

TEST(MessageQueue, TargetOnWorker_ReceivesPostsAndQuitEndsLoop)
{
    // Zero means that the target does not exist yet. The main thread spins on this until the
    // worker has published a real handle.
    std::atomic<TargetHandle> handle{0};
    std::atomic<int> sum{0};
    std::thread worker([&] {
        MessageTarget target([&](Message& m) {
            sum += int(m.wParam);
            return int64_t(0);
        });
        handle = target.Handle();
        Message message;
        // Get returns false once it reaches the quit message. Posts keep their order, so 2 and 3
        // are handled first and the sum is 5.
        while (MessageQueue::Current().Get(message))
            DispatchMessage(message);
    });
    while (!handle)
        std::this_thread::yield();
    EXPECT_TRUE(PostMessage(handle, kUserMessage, 2));
    EXPECT_TRUE(PostMessage(handle, kUserMessage, 3));
    EXPECT_TRUE(PostMessage(handle, kQuitMessage));
    worker.join();
    EXPECT_EQ(sum, 5);
    EXPECT_FALSE(PostMessage(handle, kUserMessage, 1));  // the thread has ended
}

TEST(MessageQueue, SendToOtherThread_ReturnsHandlersResult)
{
    std::atomic<TargetHandle> handle{0};
    std::thread worker([&] {
        // On message +9 the handler asks its own loop to end but still returns a value, so the
        // sender gets its answer before the worker finishes.
        MessageTarget target([&](Message& m) -> int64_t {
            if (m.number == kUserMessage + 9)
                PostQuitMessage(0);
            return int64_t(m.wParam * 10);
        });
        handle = target.Handle();
        Message message;
        while (MessageQueue::Current().Get(message))
            DispatchMessage(message);
    });
    while (!handle)
        std::this_thread::yield();
    int64_t result = 0;
    EXPECT_TRUE(SendMessageTimeout(handle, kUserMessage, 4, 0, kInfinite, &result));
    EXPECT_EQ(result, 40);
    EXPECT_TRUE(SendMessageTimeout(handle, kUserMessage + 9, 1, 0, kInfinite, &result));
    worker.join();
    EXPECT_FALSE(SendMessageTimeout(handle, kUserMessage, 1, 0, 10, &result));
}

TEST(MessageQueue, SendToBusyThread_TimesOut)
{
    std::atomic<TargetHandle> handle{0};
    std::atomic<bool> release{false};
    std::thread worker([&] {
        MessageTarget target([](Message&) { return int64_t(1); });
        handle = target.Handle();
        while (!release)
            std::this_thread::yield();  // not taking messages
        // Runs only after the sender has given up, because release is set after the timeout.
        MessageQueue::Current().HandleSent();  // the late send is discarded, not handled
    });
    while (!handle)
        std::this_thread::yield();
    int64_t result = 5;
    EXPECT_FALSE(SendMessageTimeout(handle, kUserMessage, 1, 0, 5, &result, std::make_unique<Counted>()));
    // A timed-out send leaves the caller's result variable untouched.
    EXPECT_EQ(result, 5);
    release = true;
    worker.join();
    // Checked only after the join, since the abandoned send may hold its payload until the worker
    // discards it.
    EXPECT_EQ(Counted::live, 0);
}

TEST(MessageQueue, ThreadEndingWithQueuedMessages_FreesTheirPayloads)
{
    std::atomic<ThreadId> id{0};
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        // Called only to create the queue. It must come before the id is published, or the main
        // thread could post to a thread that has no queue yet.
        MessageQueue::Current();
        id = CurrentThreadId();
        while (!posted)
            std::this_thread::yield();
    });
    while (!id)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(id, kUserMessage, 0, 0, std::make_unique<Counted>()));
    EXPECT_EQ(Counted::live, 1);
    posted = true;
    worker.join();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_FALSE(MessageQueue::Exists(id));
}

TEST(MessageQueue, SendOnOwnThread_RunsAtOnce)
{
    MessageTarget target([](Message& m) { return int64_t(m.lParam + 1); });
    int64_t result = 0;
    // A timeout of 0 still succeeds, because a send to the caller's own thread runs the handler
    // directly instead of waiting for a loop.
    EXPECT_TRUE(SendMessageTimeout(target.Handle(), kUserMessage, 0, 41, 0, &result));
    EXPECT_EQ(result, 42);
}

TEST(MessageQueue, WaitWithQueue_EndsOnPostOrItem)
{
    MessageQueue& queue = MessageQueue::Current();
    Event event(Event::Mode::AutoReset);
    WaitItem items[] = {WaitItem::ForEvent(event)};
    // The return value is the index of the signalled item, or the number of items when a message
    // has arrived. With one item, 0 means the event and 1 the queue.
    EXPECT_EQ(queue.WaitWithQueue(items, 1), kWaitTimeout);
    event.Set();
    EXPECT_EQ(queue.WaitWithQueue(items, 0), 0);
    std::thread poster([&] { PostThreadMessage(queue.Owner(), kUserMessage); });
    // The event resets itself when the previous wait succeeds, so only the other thread's post can
    // end this one. The wait leaves the message in the queue for Peek.
    EXPECT_EQ(queue.WaitWithQueue(items, kInfinite), 1);
    poster.join();
    Message message;
    EXPECT_TRUE(queue.Peek(message));
}

}  // namespace
