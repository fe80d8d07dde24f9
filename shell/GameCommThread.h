// The communication thread: it receives the socket worker's messages and re-posts them to the
// main frame, and it drives the connection status dialog. Qt shows widgets on the UI thread
// only, so the dialog is reached through IStatusDisplay, whose implementation carries every
// call over to the UI thread; the thread itself holds no window.
#pragma once

#include "platform/MessageQueue.h"

#include <cstdint>
#include <memory>
#include <string>

// Thread messages of the communication thread.
constexpr uint32_t TM_COMM_QUIT = 0x903C;      // the thread ends
constexpr uint32_t TM_COMM_SETFRAME = 0x903D;  // wParam: the frame's target for relayed messages
constexpr uint32_t TM_STATUS_TEXT = 0x9051;    // a std::string payload and lParam seconds; no payload hides
// To the status dialog: the path of the current skin's "skin.ini".
constexpr uint32_t WM_SKIN_NOTIFY = 0x816C;

// The status dialog as the communication thread sees it. Called on the communication thread.
class IStatusDisplay
{
public:
    virtual ~IStatusDisplay() = default;
    // Shows the text; seconds above 0 hide it again after that many seconds.
    virtual void ShowText(const std::string& gbkText, int seconds) = 0;
    virtual void Hide() = 0;
    // The dialog takes the skin of that "skin.ini" (GBK); a display without a look ignores it.
    virtual void ApplySkin(const std::string&) {}
};

class CGameCommThread
{
public:
    // The display may be null (no status dialog: texts are only logged).
    explicit CGameCommThread(std::shared_ptr<IStatusDisplay> display);
    // Stops the thread as Stop does.
    ~CGameCommThread();
    CGameCommThread(const CGameCommThread&) = delete;
    CGameCommThread& operator=(const CGameCommThread&) = delete;

    // Begins the thread and waits until it takes messages; false when it cannot be started.
    bool Start();
    // Posts TM_COMM_QUIT and waits up to timeoutMs for the thread to end. A thread that does
    // not end in time is let go: it keeps its own state and ends on its own. True when it ended.
    bool Stop(uint32_t timeoutMs);
    bool IsRunning() const;
    // The thread's id, the owner thread the socket worker posts to (0 before Start).
    platform::ThreadId ThreadId() const;
    // The frame target relayed messages go to (0 until TM_COMM_SETFRAME).
    platform::TargetHandle FrameTarget() const;
    // Messages relayed to the frame, and messages that could not be delivered and were freed.
    uint64_t RelayedCount() const;
    uint64_t DroppedCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
