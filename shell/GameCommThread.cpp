// The communication thread: relay of the socket worker's messages and the status texts.
#include "shell/GameCommThread.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlMessage.h"
#include "platform/Event.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {
constexpr uint32_t kStartWaitMs = 5000;
}

// State shared by the thread and its owner. Both hold it through a shared_ptr, so a thread that
// Stop has detached can go on using it after the CGameCommThread is gone. The atomics are read
// from other threads without a lock; display is set before the thread starts and is not changed
// afterwards.
struct CGameCommThread::State
{
    std::shared_ptr<IStatusDisplay> display;
    std::thread thread;
    std::atomic<platform::ThreadId> threadId{0};
    std::atomic<platform::TargetHandle> frame{0};
    std::atomic<uint64_t> relayed{0};
    std::atomic<uint64_t> dropped{0};
    std::atomic<bool> running{false};
    platform::Event ready{platform::Event::Mode::ManualReset};
    // Stays set once the thread has left its loop, so a Stop that comes later returns from its
    // wait at once and joins.
    platform::Event ended{platform::Event::Mode::ManualReset};
};

namespace {

// Moves the payload along with the post, so it belongs to the receiver from then on. While the
// frame is 0, as before the first TM_COMM_SETFRAME, nothing is posted or kept for later: the
// message is freed and counted as dropped.
void Relay(CGameCommThread::State& state, platform::Message& message)
{
    platform::TargetHandle frame = state.frame.load();
    // A post that fails frees the records with the payload, as the receiver would have.
    if (frame != 0 && platform::PostMessage(frame, message.number, message.wParam, message.lParam,
                                            std::move(message.payload))) {
        ++state.relayed;
        return;
    }
    message.payload.reset();
    ++state.dropped;
    ZrlLogPrintf("server message dropped: %s", frame ? "the frame is gone" : "no frame yet");
}

void ThreadMain(std::shared_ptr<CGameCommThread::State> state)
{
    platform::MessageQueue& queue = platform::MessageQueue::Current();
    // The id is stored before ready is set, so ThreadId() is valid as soon as Start has returned
    // true.
    state->threadId = queue.Owner();
    state->running = true;
    state->ready.Set();
    platform::Message message;
    while (queue.Get(message)) {
        // A message with a target belongs to that target's handler; only those without one are
        // commands to this thread.
        if (message.target != 0) {
            platform::DispatchMessage(message);
            continue;
        }
        switch (message.number) {
        case TM_COMM_SETFRAME:
            state->frame = platform::TargetHandle(message.wParam);
            break;
        case WM_ZRL_MESSAGE:
            Relay(*state, message);
            break;
        case TM_STATUS_TEXT: {
            std::string text;
            bool hasText = message.TakePayload(text);
            // Checked after the payload is taken, so without a display the text is simply
            // discarded.
            if (!state->display)
                break;
            if (hasText)
                state->display->ShowText(text, int(message.lParam));
            else
                state->display->Hide();
            break;
        }
        default:
            break;
        }
        // Tested here because a break inside the switch would leave the switch and not the loop.
        if (message.number == TM_COMM_QUIT)
            break;
        // Lets go of what is left of the handled message before Get waits for the next one.
        message = platform::Message();
    }
    // Quitting destroys the dialog's window: it is hidden for good.
    if (state->display)
        state->display->Hide();
    state->running = false;
    state->ended.Set();
}

}  // namespace

CGameCommThread::CGameCommThread(std::shared_ptr<IStatusDisplay> display) : m_state(std::make_shared<State>())
{
    m_state->display = std::move(display);
}

CGameCommThread::~CGameCommThread() { Stop(1000); }

// A second call while the thread is still joinable changes nothing and returns true.
bool CGameCommThread::Start()
{
    if (m_state->thread.joinable())
        return true;
    try {
        m_state->thread = std::thread(ThreadMain, m_state);
    } catch (const std::system_error& error) {
        ZrlLogPrintf("communication thread could not be started: %s", error.what());
        return false;
    }
    // If ready is not set within kStartWaitMs, Stop(0) posts the quit and, unless the thread has
    // already ended, detaches it.
    if (!m_state->ready.Wait(kStartWaitMs)) {
        ZrlLogWrite("communication thread did not start taking messages");
        Stop(0);
        return false;
    }
    return true;
}

bool CGameCommThread::Stop(uint32_t timeoutMs)
{
    if (!m_state->thread.joinable())
        return true;
    // The id is 0 until the thread has stored it; then there is nowhere to post the quit to.
    if (platform::ThreadId id = m_state->threadId.load())
        platform::PostThreadMessage(id, TM_COMM_QUIT);
    bool ended = m_state->ended.Wait(timeoutMs);
    if (ended) {
        m_state->thread.join();
        return true;
    }
    // It ends on its own later; the state it uses stays alive with it.
    ZrlLogWrite("communication thread did not end in time; it is left to end by itself");
    m_state->thread.detach();
    return false;
}

bool CGameCommThread::IsRunning() const { return m_state->running.load(); }
platform::ThreadId CGameCommThread::ThreadId() const { return m_state->threadId.load(); }
platform::TargetHandle CGameCommThread::FrameTarget() const { return m_state->frame.load(); }
uint64_t CGameCommThread::RelayedCount() const { return m_state->relayed.load(); }
uint64_t CGameCommThread::DroppedCount() const { return m_state->dropped.load(); }
