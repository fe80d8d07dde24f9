// Engine lock.
#include "engine/core/EngineLock.h"

// Counts the locks taken through this object, so its destruction releases those still held.
CEngineLock::~CEngineLock()
{
    while (m_Held > 0)
        Unlock();
}

void CEngineLock::Lock()
{
    m_Section.lock();
    ++m_Held;
}

void CEngineLock::Unlock()
{
    if (m_Held <= 0)
        return;
    --m_Held;
    m_Section.unlock();
}
