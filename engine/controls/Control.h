// The control base class: an engine module whose control record is bound to one entity, so that
// input events on the entity reach the module and the module moves, shows, turns and fades the
// entity through one interface.
#pragma once

#include "engine/core/EntityTransform.h"
#include "engine/scene/EngineModule.h"

#include <cstdint>
#include <memory>
#include <utility>

class CEntity;
class CInputManager;
class ControlRecord;
struct InputState;

// The system code that has the input manager test the hover again.
constexpr int32_t kSystemRecheckHover = 84;

class CControl : public CEngineModule
{
public:
    // Binds the own record to the entity: the control owns the entity and the entity the
    // control.
    virtual void BindEntity(CEntity* entity);

    // Entity operations; each does nothing without a record or a bound entity. All but the
    // alpha and the clip test the hover again, since the entity may have moved under the
    // pointer or away from it.
    virtual void MoveBy(int32_t dx, int32_t dy);
    virtual void MoveTo(int32_t x, int32_t y);
    virtual void SetZOrder(int32_t z);
    virtual void SetSize(int32_t width, int32_t height);
    virtual void Scale(double sx, double sy);
    virtual void SetAlpha(double alpha);
    virtual void SetDrawFlags(uint32_t flags);
    virtual void SetClip(const EngineRect& clip);
    virtual void RotateBy(double degrees);
    virtual void SetAngle(double degrees);
    virtual void RotateAround(int32_t x, int32_t y, double degrees);
    virtual void Show();
    virtual void Hide();

    virtual void Enable(bool on);
    virtual void Activate();
    virtual void Deactivate();
    // Returns the control that held the keyboard focus before.
    virtual int32_t SetKeyFocus();
    virtual void ReleaseKeyFocus();
    virtual void SetParentId(int32_t parentControlId);
    virtual void SetParent(ControlRecord* parent);
    // Event numbers of 30 and above are ignored; message 0 stands for the event's own number.
    virtual void BindEvent(uint32_t event, int32_t messageId, MessageDataPtr data);
    virtual void RecheckHover();

    int32_t GetZOrder() const;
    bool IsVisible() const;
    // Enabled and clickable.
    bool IsEnabled() const;

    // The bound entity, looked up now (null when unbound or gone).
    CEntity* GetEntity() const;
    CInputManager* GetInputManager() const;
    // The input manager's state, or null when the scene has none.
    const InputState* GetInputState() const;

    // True when the point lies strictly inside the entity's rectangle, the point first turned
    // back by the entity's angle about its centre.
    static bool IsPointInside(const CEntity& entity, int32_t x, int32_t y);

protected:
    // After each change of the bound entity: refresh and, when asked, test the hover again.
    void Changed(CEntity& entity, bool recheck);
};

// Registers a module in the scene the way every creator does: added, given the scene, a control
// record made for it with the module as handler, then its Create. Returns the module, which the
// scene owns (null without a scene).
template <class Module>
Module* RegisterControlModule(CScene& scene, std::unique_ptr<Module> module);

#include "engine/scene/Scene.h"

template <class Module>
Module* RegisterControlModule(CScene& scene, std::unique_ptr<Module> module)
{
    if (!module)
        return nullptr;
    Module* added = module.get();
    scene.AddModule(std::move(module));
    added->SetScene(&scene);
    ControlRecord* record = scene.CreateControl();
    if (!record) {
        scene.RemoveModule(added);
        return nullptr;
    }
    record->handler = added;
    added->SetControl(record);
    added->Create();
    return added;
}
