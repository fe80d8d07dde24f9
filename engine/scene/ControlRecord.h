// A control: what ties a module (the handler of its messages) to an entity (what is drawn and
// hit-tested), with the table of event slots that says which message each input event raises.
#pragma once

#include "engine/scene/SceneMessage.h"

#include <array>
#include <cstdint>
#include <memory>

class CEngineObject;
class CEntity;
class CScene;

// Control flags.
enum ControlFlag : uint32_t
{
    kControlOwnsEntity = 0x10,    // deleting the control destroys the entity
    kControlOwnsUserData = 0x20,  // the user data goes with the record
    kEntityOwnsControl = 0x80,    // destroying the entity deletes the control
    kControlBindDefault = 0x90,   // what every binding of the system uses
};

// Messages the scene sends to handlers on its own.
enum ControlMessage : int32_t
{
    kMessageFocusGained = 15,
    kMessageFocusLost = 16,
    kMessageDisabled = 69,
    kMessageEnabled = 70,
};

struct EventSlot
{
    int32_t messageId = 0;  // 0: empty
    MessageDataPtr data;    // passed with every message the slot raises
    int32_t target = 0;
};

class ControlRecord
{
public:
    static constexpr int kSlotCount = 30;
    // The slot of the click event.
    static constexpr int kClickSlot = 8;

    uint32_t flags = 0;
    int32_t parentId = 0;
    bool enabled = true;
    int32_t id = 0;
    int32_t entityId = 0;  // 0: unbound
    // Receives the control's messages; owned by the scene's module list, never by the record.
    CEngineObject* handler = nullptr;
    MessageDataPtr userData;

    // The slot's previous message id, or 0 for an index above 29 (nothing changes then).
    int32_t SetEventSlot(uint32_t index, int32_t messageId, int32_t target, MessageDataPtr data);
    // The same with message id := index + base.
    int32_t SetEventSlotFrom(uint32_t index, int32_t base, int32_t target, MessageDataPtr data);
    // The slot, or null when the control is disabled, has no slots or the slot is empty.
    const EventSlot* GetEventSlot(uint32_t index) const;
    // True when any slot holds a message.
    bool HasEventSlots() const;
    // Nonzero when the click slot is set and the control is enabled.
    int IsClickable() const;
    // Stores the flag and tells the handler (70 when enabling, 69 when disabling).
    void SetEnabled(bool on);
    // The handler's OnEvent result for {message, data, target 0}, or 0 without a handler.
    int SendEvent(int32_t messageId, MessageDataPtr data);
    // The bound entity, looked up in the scene (null when unbound or gone).
    CEntity* GetEntity() const;
    CScene* GetScene() const { return m_Scene; }
    void SetScene(CScene* scene) { m_Scene = scene; }

private:
    std::unique_ptr<std::array<EventSlot, kSlotCount>> m_Slots;
    // How many slots hold a message: a new game asks every pile card whether any does.
    int m_FilledSlots = 0;
    CScene* m_Scene = nullptr;
};
