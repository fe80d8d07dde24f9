// The communication thread: relaying the socket worker's messages to the frame, freeing what
// cannot be delivered, carrying status texts to the dialog, and ending.
#include "shell/GameCommThread.h"

#include "comm/ZrlMessage.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// The tests post messages to a real communication thread and watch where they end up: in a display
// that records its calls, or in a message target on the test thread that plays the frame. As the
// thread works on its own time, a status message posted last marks the point where earlier posts
// are done. This counter, raised by a payload's destructor, shows that undelivered records are
// freed; it is atomic because that can happen on either thread.
std::atomic<int> g_freed{0};

struct CountedPayload : platform::MessagePayload
{
    ~CountedPayload() override { ++g_freed; }
};

class CRecordingDisplay : public IStatusDisplay
{
public:
    void ShowText(const std::string& text, int seconds) override { Add(text + "/" + std::to_string(seconds)); }
    void Hide() override { Add("hide"); }
    std::vector<std::string> WaitFor(size_t count)
    {
        // After five seconds the calls so far are returned, so a missing call fails the caller's
        // comparison instead of hanging the test. The copy is made under the lock.
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_calls.size() >= count; });
        return m_calls;
    }

private:
    void Add(std::string call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
};

// Waits for the thread to have handled everything posted so far: a status text goes last.
void Drain(CGameCommThread& thread, CRecordingDisplay& display, size_t callsSoFar)
{
    // With a first parameter of 0 this comes out as one Hide call, so each drain adds one entry:
    // callsSoFar is 0 for the first drain of a test and 1 for the second.
    platform::PostThreadMessage(thread.ThreadId(), TM_STATUS_TEXT, 0, 0);
    display.WaitFor(callsSoFar + 1);
}

class CommThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_freed = 0;
        ASSERT_TRUE(thread.Start());
        ASSERT_NE(thread.ThreadId(), 0u);
    }

    // Declared before the thread, which is built from it.
    std::shared_ptr<CRecordingDisplay> display = std::make_shared<CRecordingDisplay>();
    CGameCommThread thread{display};
};

TEST_F(CommThreadTest, RelaysServerMessagesToTheFrameWithTheirRecords)
{
    std::vector<int32_t> types;
    platform::MessageTarget frame([&](platform::Message& message) -> int64_t {
        if (auto* received = message.PayloadAs<ZrlReceived>())
            types.push_back(received->message.type);
        return 0;
    });
    // The frame's handle travels through the same queue, so it is known before the message posted
    // after it is handled.
    platform::PostThreadMessage(thread.ThreadId(), TM_COMM_SETFRAME, frame.Handle());
    auto payload = platform::MakePayload<ZrlReceived>();
    static_cast<platform::ValuePayload<ZrlReceived>*>(payload.get())->value.message.type = 201210;
    platform::PostThreadMessage(thread.ThreadId(), WM_ZRL_MESSAGE, 0, 0, std::move(payload));
    Drain(thread, *display, 0);
    EXPECT_EQ(thread.FrameTarget(), frame.Handle());

    platform::MessageQueue& queue = platform::MessageQueue::Current();
    platform::Message message;
    // The relayed message waits in this thread's own queue and the handler runs in DispatchMessage
    // below, so types needs no lock.
    ASSERT_GE(queue.WaitWithQueue({}, 5000), 0);
    ASSERT_TRUE(queue.Peek(message));
    platform::DispatchMessage(message);
    EXPECT_EQ(types, std::vector<int32_t>{201210});
    EXPECT_EQ(thread.RelayedCount(), 1u);
}

TEST_F(CommThreadTest, FreesMessagesThatCannotBeDelivered)
{
    // Before the frame is known.
    platform::PostThreadMessage(thread.ThreadId(), WM_ZRL_MESSAGE, 0, 0, std::make_unique<CountedPayload>());
    Drain(thread, *display, 0);
    EXPECT_EQ(g_freed.load(), 1);
    // After the frame has gone.
    platform::TargetHandle gone = 0;
    {
        // The target dies with the block while its handle is kept, giving a handle that leads
        // nowhere.
        platform::MessageTarget frame([](platform::Message&) -> int64_t { return 0; });
        gone = frame.Handle();
    }
    platform::PostThreadMessage(thread.ThreadId(), TM_COMM_SETFRAME, gone);
    platform::PostThreadMessage(thread.ThreadId(), WM_ZRL_MESSAGE, 0, 0, std::make_unique<CountedPayload>());
    Drain(thread, *display, 1);
    EXPECT_EQ(g_freed.load(), 2);
    EXPECT_EQ(thread.DroppedCount(), 2u);
    EXPECT_EQ(thread.RelayedCount(), 0u);
}

TEST_F(CommThreadTest, CarriesStatusTextsAndHides)
{
    // The first number chooses show or hide and the second is the seconds: 1 and 3 with "a" is
    // recorded as "a/3".
    platform::PostThreadMessage(thread.ThreadId(), TM_STATUS_TEXT, 1, 3, platform::MakePayload<std::string>("a"));
    platform::PostThreadMessage(thread.ThreadId(), TM_STATUS_TEXT, 1, 0, platform::MakePayload<std::string>("b"));
    platform::PostThreadMessage(thread.ThreadId(), TM_STATUS_TEXT, 0, 0);
    EXPECT_EQ(display->WaitFor(3), (std::vector<std::string>{"a/3", "b/0", "hide"}));
}

TEST_F(CommThreadTest, QuitEndsTheThreadAndStopIsHarmlessAfterwards)
{
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.Stop(1000));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Stop(1000));
    // Quitting hides the dialog for good.
    EXPECT_EQ(display->WaitFor(1).back(), "hide");
    // Posts to the ended thread fail and free their records.
    EXPECT_FALSE(platform::PostThreadMessage(thread.ThreadId(), WM_ZRL_MESSAGE, 0, 0,
                                             std::make_unique<CountedPayload>()));
    // SetUp zeroed the counter and this test posts one record, so 1 means the failed post
    // destroyed it.
    EXPECT_EQ(g_freed.load(), 1);
}

}  // namespace
