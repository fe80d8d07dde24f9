// The poker table's handler gate.
#include "game/poker/PokerCardTableGate.h"

#include "game/GameLog.h"

#include <utility>

bool CPokerCardTableGate::Lock()
{
    if (m_Held)
        return false;
    m_Held = true;
    return true;
}

void CPokerCardTableGate::Unlock() { m_Held = false; }

void CPokerCardTableGate::Hold(bool gated, uint32_t now, std::function<void()> run)
{
    if (m_Waiting.size() >= kMostWaiting) {
        // A sequence that never ends must not make the table hoard notifications for ever.
        GameLog("handler gate: %zu notifications waiting, the oldest runs now", m_Waiting.size());
        RunWaiting(true);
    }
    m_Waiting.push_back({gated, now, std::move(run)});
}

bool CPokerCardTableGate::OldestHasWaitedTooLong(uint32_t now) const
{
    return !m_Waiting.empty() && now - m_Waiting.front().arrival >= kLongestWaitMs;
}

size_t CPokerCardTableGate::RunWaiting(bool force)
{
    // A handler that runs from here may release the gate itself; the outer run goes on then.
    if (m_Running)
        return 0;
    m_Running = true;
    size_t ran = 0;
    while (!m_Waiting.empty()) {
        Waiting& next = m_Waiting.front();
        if (next.gated && m_Held && !(force && ran == 0))
            break;
        std::function<void()> run = std::move(next.run);
        m_Waiting.pop_front();
        ++ran;
        if (run)
            run();
    }
    m_Running = false;
    return ran;
}

void CPokerCardTableGate::Clear()
{
    m_Waiting.clear();
    m_Held = false;
}
