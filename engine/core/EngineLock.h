// The engine's lock object: re-entrant like the critical section it stands for, and released on
// destruction when still held.
#pragma once

#include <mutex>

class CEngineLock
{
public:
    CEngineLock() = default;
    ~CEngineLock();
    CEngineLock(const CEngineLock&) = delete;
    CEngineLock& operator=(const CEngineLock&) = delete;

    void Lock();
    // Ignored when the lock is not held, rather than releasing a lock nobody owns.
    void Unlock();
    bool IsHeld() const { return m_Held > 0; }

private:
    std::recursive_mutex m_Section;
    int m_Held = 0;  // nesting depth of the holding thread
};
