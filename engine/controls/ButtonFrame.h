// A button group: a table of entries, each naming the control of one button by id. The group
// finds each button again when asked, and has its creator make a button whose control is gone.
#pragma once

#include <cstdint>
#include <vector>

class CScene;
class ControlRecord;

// What a group's creator needs to make a button again lives in the group that derives this one.
struct ButtonFrameEntry
{
    int32_t controlId = 0;  // 0: not made yet
};

class BUTTONFRAME
{
public:
    explicit BUTTONFRAME(CScene* scene) : m_Scene(scene) {}
    virtual ~BUTTONFRAME() = default;
    BUTTONFRAME(const BUTTONFRAME&) = delete;
    BUTTONFRAME& operator=(const BUTTONFRAME&) = delete;

    std::vector<ButtonFrameEntry>& Entries() { return m_Entries; }
    uint32_t GetCount() const { return uint32_t(m_Entries.size()); }

    // The entry's control, looked up now; when it is gone the creator is asked for a new one.
    // Null (logged) for an index past the count.
    ControlRecord* GetButton(uint32_t index);

protected:
    // Makes the button of an entry and returns its control id; the group itself makes none.
    virtual int32_t CreateButton(uint32_t index, ButtonFrameEntry& entry)
    {
        (void)index;
        (void)entry;
        return 0;
    }

    CScene* m_Scene = nullptr;

private:
    std::vector<ButtonFrameEntry> m_Entries;
};
