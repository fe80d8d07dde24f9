// The poker table's handler gate: one slot that a replacement-card sequence holds from its
// notification to its last step, and the notifications that wait while it is held. Everything
// runs on the UI thread, so nothing ever blocks on the gate: a gated notification that finds
// it held is kept, together with every notification after it, and they run in arrival order
// once the gate is released, or once the oldest of them has waited the longest a handler may.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

class CPokerCardTableGate
{
public:
    // The longest a notification waits for the gate.
    static constexpr uint32_t kLongestWaitMs = 30000;
    // More than this many waiting notifications means the sequence that holds the gate is lost.
    static constexpr size_t kMostWaiting = 256;

    // Takes the slot; false (and nothing changes) when it is held already.
    bool Lock();
    // Frees the slot; freeing a free gate has no effect.
    void Unlock();
    bool IsHeld() const { return m_Held; }

    // Whether a notification arriving now must wait: a gated one while the gate is held, and
    // any one while others wait before it.
    bool MustWait(bool gated) const { return !m_Waiting.empty() || (gated && m_Held); }
    // Keeps a notification for later; now is the arrival tick.
    void Hold(bool gated, uint32_t now, std::function<void()> run);
    size_t WaitingCount() const { return m_Waiting.size(); }
    // Arrival tick of the oldest waiting notification (0 when none waits).
    uint32_t OldestArrival() const { return m_Waiting.empty() ? 0 : m_Waiting.front().arrival; }
    bool OldestHasWaitedTooLong(uint32_t now) const;

    // Runs the waiting notifications in order while the gate lets them: a gated one stops the
    // run when the gate is held again. With force, the oldest runs even though the gate is
    // held (its wait ran out). Returns the number that ran.
    size_t RunWaiting(bool force);
    // Forgets every waiting notification and frees the slot.
    void Clear();

private:
    struct Waiting
    {
        bool gated = false;
        uint32_t arrival = 0;
        std::function<void()> run;
    };
    bool m_Held = false;
    bool m_Running = false;
    std::deque<Waiting> m_Waiting;
};
