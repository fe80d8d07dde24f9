// Per-thread message queues and message targets, in place of the original platform's thread
// messages and (hidden) windows. A thread's queue exists from its first call of
// MessageQueue::Current() until the thread ends. A target is owned by the thread that created
// it and named by a handle that is never reused; a post to a target or thread that is gone
// fails and frees the message's payload, as a post to a destroyed window fails.
#pragma once

#include "platform/Event.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

namespace platform {

using ThreadId = uint64_t;     // 0 = none
using TargetHandle = uint64_t;  // 0 = none

constexpr uint32_t kQuitMessage = 0x0012;
constexpr uint32_t kUserMessage = 0x0400;

// Base of every heap record that travels with a message; the receiver takes it over.
struct MessagePayload
{
    virtual ~MessagePayload() = default;
};

template <typename T>
struct ValuePayload : MessagePayload
{
    template <typename... Args>
    explicit ValuePayload(Args&&... args) : value(std::forward<Args>(args)...)
    {
    }
    T value;
};

template <typename T, typename... Args>
std::unique_ptr<MessagePayload> MakePayload(Args&&... args)
{
    return std::make_unique<ValuePayload<T>>(std::forward<Args>(args)...);
}

struct Message
{
    TargetHandle target = 0;  // 0: a thread message
    uint32_t number = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
    std::unique_ptr<MessagePayload> payload;

    // The payload's value when it is a ValuePayload<T>, else null.
    template <typename T>
    T* PayloadAs() const
    {
        auto* typed = dynamic_cast<ValuePayload<T>*>(payload.get());
        return typed ? &typed->value : nullptr;
    }
    // Takes the value out of a ValuePayload<T>; false (nothing taken) for another payload.
    template <typename T>
    bool TakePayload(T& out)
    {
        auto* typed = dynamic_cast<ValuePayload<T>*>(payload.get());
        if (!typed)
            return false;
        out = std::move(typed->value);
        payload.reset();
        return true;
    }
};

// Handles a message for a target; the result is what a synchronous sender receives.
using MessageHandler = std::function<int64_t(Message&)>;

// An id of the calling thread, unique for the process's lifetime.
ThreadId CurrentThreadId();

class MessageQueue
{
public:
    // The calling thread's queue, created on first use.
    static MessageQueue& Current();
    // True when the thread has a queue (it has called Current() and not ended).
    static bool Exists(ThreadId thread);

    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    ThreadId Owner() const { return m_owner; }

    // Waits for the next posted message, handling synchronous sends on the way. False for
    // kQuitMessage (the message is still filled in).
    bool Get(Message& out);
    // The next posted message if one waits; sent messages are handled first.
    bool Peek(Message& out);
    // Waits until a message waits in the queue or one of the items is ready, at most timeoutMs.
    // Returns the item's index, items.size() for queue input, or kWaitTimeout / kWaitFailed.
    int WaitWithQueue(std::span<const WaitItem> items, uint32_t timeoutMs);
    // Readable while messages wait, for loops that poll other descriptors themselves.
    int Fd() const { return m_ready.Fd(); }
    // Handles the synchronous sends that wait for this thread.
    void HandleSent();
    size_t PostedCount() const;

    struct SentRecord;  // a synchronous send waiting for this thread

private:
    friend struct QueueAccess;
    explicit MessageQueue(ThreadId owner);
    void UpdateReady();  // called with m_lock held

    ThreadId m_owner;
    mutable std::mutex m_lock;
    std::deque<Message> m_posted;
    std::deque<std::shared_ptr<SentRecord>> m_sent;
    Event m_ready{Event::Mode::ManualReset};      // set while posted or sent messages wait
    Event m_sentReady{Event::Mode::ManualReset};  // set while sent messages wait
};

// Posts to a thread's queue; false (payload freed) when the thread has no queue.
bool PostThreadMessage(ThreadId thread, Message message);
bool PostThreadMessage(ThreadId thread, uint32_t number, uint64_t wParam = 0, uint64_t lParam = 0,
                       std::unique_ptr<MessagePayload> payload = nullptr);
// Posts to a target; false (payload freed) when the target is gone or its thread has ended.
bool PostMessage(TargetHandle target, uint32_t number, uint64_t wParam = 0, uint64_t lParam = 0,
                 std::unique_ptr<MessagePayload> payload = nullptr);
// Posts kQuitMessage to the calling thread.
void PostQuitMessage(int exitCode);
// Hands a message that Get returned to its target's handler (on the target's own thread);
// a thread message or one for a target that is gone is dropped with its payload. Returns the
// handler's result, 0 when dropped.
int64_t DispatchMessage(Message& message);
// Calls the target's handler and waits for its result, at most timeoutMs. On the target's
// thread the handler runs at once; another thread runs it when it next takes messages, while
// the sender handles sends aimed at its own thread. False when the target is gone, its thread
// ended, or the time-out passed (a late handler's result is then discarded).
bool SendMessageTimeout(TargetHandle target, uint32_t number, uint64_t wParam, uint64_t lParam, uint32_t timeoutMs,
                        int64_t* result = nullptr, std::unique_ptr<MessagePayload> payload = nullptr);
bool IsTarget(TargetHandle target);
ThreadId TargetThread(TargetHandle target);

// A message target owned by the thread that creates it (which gets a queue if it had none).
// Destroying it makes its handle invalid at once; messages still queued for it are dropped.
class MessageTarget
{
public:
    explicit MessageTarget(MessageHandler handler);
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    TargetHandle Handle() const { return m_handle; }
    ThreadId Thread() const { return m_thread; }

private:
    TargetHandle m_handle = 0;
    ThreadId m_thread = 0;
};

}  // namespace platform
