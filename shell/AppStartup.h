// Start-up and shut-down of the framework application: the order of InitInstance and
// ExitInstance, the connect sequence with its status texts, the communication thread's start
// and stop, and the UI thread's waits that keep the status dialog alive. The operations are
// members of CGameApp (GameApp.h); this header holds what they share with the Qt side.
#pragma once

#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <span>

// The library's log flags at start-up.
constexpr uint32_t kStartupLogFlags = 0xA001D;
// How long the connect failures leave their text on screen before the program ends.
constexpr uint32_t kConnectFailureWaitMs = 2000;
constexpr uint32_t kVersionFailureWaitMs = 3000;
// How long StopCommThread waits for the thread to end.
constexpr uint32_t kCommThreadStopWaitMs = 1000;

// What the UI thread may still do while it is blocked: the status dialog's commands and
// timers and painting, nothing else. The Qt side installs one for the UI thread.
class IBlockedUiPump
{
public:
    virtual ~IBlockedUiPump() = default;
    // Readable while status-dialog commands wait.
    virtual platform::Event& CommandEvent() = 0;
    // Milliseconds until the dialog's next timer is due (kInfinite for none).
    virtual uint32_t MsUntilNextTimer() = 0;
    // Runs the waiting commands, the due timers and painting.
    virtual void Pump() = 0;
};

// Installs the pump for the calling thread (the UI thread); every blocking wait of that
// thread then runs it. nullptr removes it. The pump is not owned.
void InstallBlockedUiPump(IBlockedUiPump* pump);
// Asked before the wait and after every slice of it: true ends a blocked wait of the UI thread
// at once, as a time-out. The running program answers true once it has decided to end (the
// lobby went, its window closed), so that no request or pause holds the end up. None by default.
void SetBlockedWaitEndCheck(std::function<bool()> check);
// The wait every blocking wait of that thread goes through (exposed for tests).
int BlockedUiWait(std::span<const platform::WaitItem> items, uint32_t timeoutMs);
