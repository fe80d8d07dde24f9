// The message-box button: a text button that closes its box, or itself, on a click.
#include "engine/controls/BoxButton.h"

#include "engine/controls/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"

void CBoxButton::Init(int32_t messageId, int32_t target, int32_t x, int32_t y, int32_t width, int32_t height,
                      bool visible)
{
    CEntity* plane = CreateNamedPlane(4, x, y, width, height, 0xFF00FF, "");
    if (!plane)
        return;
    m_PlaneId = plane->GetId();
    CPlaneEntity::SetColourKey(*plane, m_State.colourKey);
    if (visible)
        plane->Show();
    else
        plane->Hide();
    plane->Refresh();
    SetNormalLook();
    BindEntity(plane);
    m_State.clickMessage = SceneMessage{messageId, nullptr, target};
    OnInitDone();
}

int CBoxButton::OnEvent(const SceneMessage& message)
{
    const int result = CTextButton::OnEvent(message);
    if (message.id != kEventClick || !m_Scene)
        return result;
    // The click message may already have closed the box: everything is looked up afresh.
    CEntity* own = GetPlane();
    if (!own)
        return result;
    const int32_t parentId = own->GetParentId();
    if (m_CloseOnClick && parentId != 0 && m_Scene->GetEntity(parentId))
        m_Scene->DestroyEntity(parentId);
    else
        m_Scene->DestroyEntity(own->GetId());
    return result;
}
