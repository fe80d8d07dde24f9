// The button group's look-up of its buttons.
#include "engine/controls/ButtonFrame.h"

#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "platform/Gbk.h"

ControlRecord* BUTTONFRAME::GetButton(uint32_t index)
{
    if (index >= m_Entries.size()) {
        WriteLogText(GBK_TEXT("BUTTONFRAME::GetButton错误,一个越界的请求"));
        return nullptr;
    }
    if (!m_Scene)
        return nullptr;
    ButtonFrameEntry& entry = m_Entries[index];
    ControlRecord* record = entry.controlId != 0 ? m_Scene->GetControl(entry.controlId) : nullptr;
    if (record)
        return record;
    // The creator may add entries: the entry is found again by index afterwards.
    const int32_t made = CreateButton(index, entry);
    if (index >= m_Entries.size())
        return nullptr;
    m_Entries[index].controlId = made;
    return made != 0 ? m_Scene->GetControl(made) : nullptr;
}
