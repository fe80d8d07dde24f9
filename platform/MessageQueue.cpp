// Thread queues, targets and the process-wide registry that resolves handles.
#include "platform/MessageQueue.h"

#include <atomic>
#include <map>
#include <vector>

namespace platform {

// Gives a thread that asks for one a queue of posted and sent messages, and finds that queue
// through a shared registry of thread ids and target handles. A post looks up its destination and
// appends to the queue under the registry lock, then returns. A send to another thread queues a
// shared record and waits on its event, while the receiver runs the handler in HandleSent, stores
// the result and sets the event. Locks are taken registry first, queue second. Handlers are called
// after both are released, so they may post, send or create targets themselves.
struct MessageQueue::SentRecord
{
    Message message;
    std::shared_ptr<MessageHandler> handler;
    int64_t result = 0;
    Event done{Event::Mode::ManualReset};
    std::atomic<bool> abandoned{false};
    std::atomic<bool> handled{false};
};

namespace {

struct TargetEntry
{
    ThreadId thread = 0;
    // Shared, so a caller that copied the pointer under the lock can still run the handler after
    // the target is erased.
    std::shared_ptr<MessageHandler> handler;
};

struct Registry
{
    std::mutex lock;  // taken before any queue's own lock
    std::map<ThreadId, MessageQueue*> queues;
    std::map<TargetHandle, TargetEntry> targets;
    TargetHandle nextHandle = 1;
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry;  // outlives every thread's queue
    return *registry;
}

std::atomic<ThreadId> g_nextThreadId{1};

}  // namespace

// Friend of MessageQueue that lets the free functions here reach its private constructor, deques
// and lock. Push and PushSent rely on the caller holding the registry lock: QueueHolder must take
// it to unregister a queue, so the queue cannot be destroyed during the push.
struct QueueAccess
{
    static MessageQueue* Create(ThreadId owner) { return new MessageQueue(owner); }
    static bool Push(MessageQueue& queue, Message&& message)
    {
        std::lock_guard lock(queue.m_lock);
        queue.m_posted.push_back(std::move(message));
        queue.UpdateReady();
        return true;
    }
    static void PushSent(MessageQueue& queue, std::shared_ptr<MessageQueue::SentRecord> record)
    {
        std::lock_guard lock(queue.m_lock);
        queue.m_sent.push_back(std::move(record));
        queue.UpdateReady();
    }
    static std::shared_ptr<MessageQueue::SentRecord> NewRecord() { return std::make_shared<MessageQueue::SentRecord>(); }
    static void Prepare(MessageQueue::SentRecord& record, Message&& message, std::shared_ptr<MessageHandler> handler)
    {
        record.message = std::move(message);
        record.handler = std::move(handler);
    }
    static bool WaitDone(MessageQueue::SentRecord& record, uint32_t timeoutMs, int64_t* result)
    {
        // Stays null for a sender without a queue, which nobody can send to, so it waits on the
        // record alone. The pointer remains valid after the lock is released because only this
        // thread's exit destroys the queue.
        MessageQueue* own = nullptr;
        {
            Registry& registry = GetRegistry();
            std::lock_guard lock(registry.lock);
            auto it = registry.queues.find(CurrentThreadId());
            if (it != registry.queues.end())
                own = it->second;
        }
        // One deadline covers all rounds of the loop, so time spent handling other threads' sends
        // counts against the time-out.
        Deadline deadline(timeoutMs);
        for (;;) {
            WaitItem items[2] = {WaitItem::ForEvent(record.done), {}};
            size_t count = 1;
            if (own) {
                items[1] = WaitItem::ForEvent(own->m_sentReady);
                count = 2;
            }
            int ready = WaitAny(std::span<const WaitItem>(items, count), deadline.RemainingMs());
            if (ready == 0) {
                // Done without being handled: the target or its thread went away first.
                if (!record.handled)
                    return false;
                if (result)
                    *result = record.result;
                return true;
            }
            if (ready == 1) {
                // Without this, two threads sending to each other would both block until a
                // time-out: if A sends to B and B's handler sends back to A, A must run that
                // second send here before B can finish the first.
                own->HandleSent();
                continue;
            }
            // HandleSent skips a record marked before its handler starts. A handler already
            // running completes and writes into the record, which the receiver's shared pointer
            // keeps alive.
            record.abandoned = true;
            return false;
        }
    }
};

namespace {

struct QueueHolder
{
    std::unique_ptr<MessageQueue> queue;
    ~QueueHolder()
    {
        if (!queue)
            return;
        Registry& registry = GetRegistry();
        {
            // Unregistering under the lock comes first, so no other thread can find the queue once
            // its destruction begins. The lock is released before the reset because payload
            // destructors run there, and one that posted a message would lock this non-recursive
            // mutex again.
            std::lock_guard lock(registry.lock);
            registry.queues.erase(queue->Owner());
            for (auto it = registry.targets.begin(); it != registry.targets.end();) {
                if (it->second.thread == queue->Owner())
                    it = registry.targets.erase(it);
                else
                    ++it;
            }
        }
        queue.reset();  // frees what was still queued, payloads included
    }
};

thread_local QueueHolder t_queue;

bool PostToQueue(ThreadId thread, Message&& message)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    auto it = registry.queues.find(thread);
    if (it == registry.queues.end())
        return false;  // the message and its payload go when we return
    return QueueAccess::Push(*it->second, std::move(message));
}

}  // namespace

ThreadId CurrentThreadId()
{
    // Drawn on the thread's first call and fixed from then on; the counter starts at 1, leaving 0
    // to mean no thread.
    thread_local ThreadId id = g_nextThreadId.fetch_add(1);
    return id;
}

MessageQueue::MessageQueue(ThreadId owner) : m_owner(owner) {}

// The records woken here still have handled false, which makes WaitDone return false rather than
// report a result.
MessageQueue::~MessageQueue()
{
    // Senders still waiting for this thread give up at their time-out; wake them now instead.
    for (auto& record : m_sent)
        record->done.Set();
}

MessageQueue& MessageQueue::Current()
{
    if (!t_queue.queue) {
        ThreadId id = CurrentThreadId();
        t_queue.queue.reset(QueueAccess::Create(id));
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.lock);
        registry.queues[id] = t_queue.queue.get();
    }
    return *t_queue.queue;
}

bool MessageQueue::Exists(ThreadId thread)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    return registry.queues.count(thread) != 0;
}

// Recomputes both events from the deques, so it must follow every push and pop. With one sent and
// one posted message both are set; once the sent one is popped, m_sentReady resets while m_ready
// stays set.
void MessageQueue::UpdateReady()
{
    if (m_posted.empty() && m_sent.empty())
        m_ready.Reset();
    else
        m_ready.Set();
    if (m_sent.empty())
        m_sentReady.Reset();
    else
        m_sentReady.Set();
}

size_t MessageQueue::PostedCount() const
{
    std::lock_guard lock(m_lock);
    return m_posted.size();
}

// Takes one record at a time and drops m_lock before calling the handler. A handler that sends to
// another thread can re-enter this method through WaitDone, and the inner call then works through
// the remaining records.
void MessageQueue::HandleSent()
{
    for (;;) {
        std::shared_ptr<SentRecord> record;
        {
            std::lock_guard lock(m_lock);
            if (m_sent.empty())
                return;
            record = std::move(m_sent.front());
            m_sent.pop_front();
            UpdateReady();
        }
        // The target is checked again because it may have been destroyed after the send was
        // queued. A skipped record keeps handled false, so its sender sees a failure.
        if (!record->abandoned && record->handler && *record->handler && IsTarget(record->message.target)) {
            record->result = (*record->handler)(record->message);
            record->handled = true;
        }
        // The payload is freed on this thread before the sender wakes. Setting done comes last,
        // since the sender reads handled and result as soon as it sees the event.
        record->message.payload.reset();
        record->done.Set();
    }
}

bool MessageQueue::Peek(Message& out)
{
    HandleSent();
    std::lock_guard lock(m_lock);
    if (m_posted.empty())
        return false;
    out = std::move(m_posted.front());
    m_posted.pop_front();
    UpdateReady();
    return true;
}

bool MessageQueue::Get(Message& out)
{
    for (;;) {
        if (Peek(out))
            return out.number != kQuitMessage;
        // Sent messages set this event too; Peek then handles them, finds nothing posted, and the
        // loop waits again.
        m_ready.Wait(kInfinite);
    }
}

int MessageQueue::WaitWithQueue(std::span<const WaitItem> items, uint32_t timeoutMs)
{
    std::vector<WaitItem> all(items.begin(), items.end());
    // Appended last, so its index equals items.size(), the value returned for queue input.
    all.push_back(WaitItem::ForFd(m_ready.Fd(), 0x001));
    Deadline deadline(timeoutMs);
    for (;;) {
        HandleSent();
        if (PostedCount() > 0)
            return int(items.size());
        int ready = WaitAny(all, deadline.RemainingMs());
        if (ready != int(items.size()))
            return ready;
        // Queue input: posted messages end the wait, sent ones are handled and the wait goes on.
        if (PostedCount() > 0)
            return ready;
    }
}

bool PostThreadMessage(ThreadId thread, Message message)
{
    // Clearing the target makes this a thread message whatever the caller filled in;
    // DispatchMessage will not hand it to a handler.
    message.target = 0;
    return PostToQueue(thread, std::move(message));
}

bool PostThreadMessage(ThreadId thread, uint32_t number, uint64_t wParam, uint64_t lParam,
                       std::unique_ptr<MessagePayload> payload)
{
    Message message;
    message.number = number;
    message.wParam = wParam;
    message.lParam = lParam;
    message.payload = std::move(payload);
    return PostThreadMessage(thread, std::move(message));
}

bool PostMessage(TargetHandle target, uint32_t number, uint64_t wParam, uint64_t lParam,
                 std::unique_ptr<MessagePayload> payload)
{
    Message message;
    message.target = target;
    message.number = number;
    message.wParam = wParam;
    message.lParam = lParam;
    message.payload = std::move(payload);
    Registry& registry = GetRegistry();
    // Held from the target lookup through the push, so neither target nor queue can vanish in
    // between. As message is declared earlier, a failed post frees its payload after the lock is
    // released.
    std::lock_guard lock(registry.lock);
    auto entry = registry.targets.find(target);
    if (target == 0 || entry == registry.targets.end())
        return false;
    auto queue = registry.queues.find(entry->second.thread);
    if (queue == registry.queues.end())
        return false;
    return QueueAccess::Push(*queue->second, std::move(message));
}

void PostQuitMessage(int exitCode)
{
    MessageQueue& queue = MessageQueue::Current();
    // Joins the end of the queue, so messages posted earlier are still delivered first. The exit
    // code is sign-extended: -1 arrives in wParam as 0xFFFFFFFFFFFFFFFF.
    PostThreadMessage(queue.Owner(), kQuitMessage, uint64_t(int64_t(exitCode)));
}

int64_t DispatchMessage(Message& message)
{
    std::shared_ptr<MessageHandler> handler;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.lock);
        auto entry = registry.targets.find(message.target);
        if (message.target == 0 || entry == registry.targets.end() || entry->second.thread != CurrentThreadId())
            return 0;
        // This copy keeps the function alive even if the handler destroys its own MessageTarget.
        handler = entry->second.handler;
    }
    return handler && *handler ? (*handler)(message) : 0;
}

bool SendMessageTimeout(TargetHandle target, uint32_t number, uint64_t wParam, uint64_t lParam, uint32_t timeoutMs,
                        int64_t* result, std::unique_ptr<MessagePayload> payload)
{
    Message message;
    message.target = target;
    message.number = number;
    message.wParam = wParam;
    message.lParam = lParam;
    message.payload = std::move(payload);
    std::shared_ptr<MessageHandler> handler;
    std::shared_ptr<MessageQueue::SentRecord> record;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.lock);
        auto entry = registry.targets.find(target);
        if (target == 0 || entry == registry.targets.end())
            return false;
        auto queue = registry.queues.find(entry->second.thread);
        if (queue == registry.queues.end())
            return false;
        handler = entry->second.handler;
        // Only this branch moves message into a record; for the calling thread's own target it
        // stays intact for the direct call below, where timeoutMs plays no part.
        if (entry->second.thread != CurrentThreadId()) {
            record = QueueAccess::NewRecord();
            QueueAccess::Prepare(*record, std::move(message), handler);
            QueueAccess::PushSent(*queue->second, record);
        }
    }
    if (!record) {
        int64_t value = handler && *handler ? (*handler)(message) : 0;
        if (result)
            *result = value;
        return true;
    }
    return QueueAccess::WaitDone(*record, timeoutMs, result);
}

bool IsTarget(TargetHandle target)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    return target != 0 && registry.targets.count(target) != 0;
}

ThreadId TargetThread(TargetHandle target)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    auto entry = registry.targets.find(target);
    return entry == registry.targets.end() ? 0 : entry->second.thread;
}

MessageTarget::MessageTarget(MessageHandler handler)
{
    // Must precede the lock, because Current may take the registry lock itself to register a new
    // queue.
    m_thread = MessageQueue::Current().Owner();
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    m_handle = registry.nextHandle++;
    registry.targets[m_handle] = TargetEntry{m_thread, std::make_shared<MessageHandler>(std::move(handler))};
}

MessageTarget::~MessageTarget()
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.lock);
    // Messages already queued stay there, but DispatchMessage and HandleSent no longer find the
    // handle and skip the handler.
    registry.targets.erase(m_handle);
}

}  // namespace platform
