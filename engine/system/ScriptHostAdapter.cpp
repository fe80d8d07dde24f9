// The engine side of the script language: messages, tips, log and clock, and the entity,
// picture and resource services the built-in functions call.
#include "engine/system/ScriptHostAdapter.h"

#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/Scene.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineSystem.h"

#include <limits>

// Serves as both interfaces the script host object calls: the constructor passes this object to
// m_Host twice, once as messenger and once as services. Runs travel through the module's own
// control: the two posting methods send a run id to that control's id, and OnEvent hands the id on
// to m_Host. The entity services take ids instead of pointers and resolve them through Find or
// FindOfType at each call, so an id that names nothing ends in no action, 0 or false. Setters that
// change an entity directly refresh it afterwards, while moving and showing are left to the engine
// system.
CScriptHostAdapter::CScriptHostAdapter(CEngineSystem& system)
    : m_System(system), m_Host(static_cast<IScriptMessenger&>(*this), static_cast<IScriptServices&>(*this))
{
}

// Withdraws this object from the resource manager, which would otherwise keep a pointer to a
// destroyed host. The comparison comes first so that another host registered in the meantime stays
// in place. The cast is to the base the manager stores, since this class has several bases.
CScriptHostAdapter::~CScriptHostAdapter()
{
    CResourceManager& resources = CResourceManager::Instance();
    if (resources.GetScriptHost() == static_cast<CScriptHostBase*>(this))
        resources.SetScriptHost(nullptr);
}

// Accepts just the resume and run messages, whose payload is the id of a script run. Any other
// message gives 1, and so does one of these two without a readable id, which is also logged.
// Otherwise the result is whatever m_Host returns.
int CScriptHostAdapter::OnEvent(const SceneMessage& message)
{
    if (message.id != kMessageResume && message.id != kMessageRun)
        return 1;
    const uint32_t* runId = message.DataAs<uint32_t>();
    if (!runId) {
        WriteLog("script host: message %d without a run id", int(message.id));
        return 1;
    }
    return m_Host.OnMessage(uint32_t(message.id), *runId);
}

// --- messenger ---

void CScriptHostAdapter::PostErrorTip(const std::string& text)
{
    // Without a scene there is no queue, and the tip is dropped. Code 88 is the one
    // CEngineSystem::OnSystemMessage answers by showing the text as a fading tip.
    if (m_Scene)
        m_Scene->QueueMessage(kMessageErrorTip, MakeTextData(text));
}

void CScriptHostAdapter::PostAfterPeriod(uint32_t periodMs, uint32_t messageId, uint32_t runId)
{
    // The target is this module's own control, so the run id comes back through OnEvent once the
    // period is over. The base is named because this three-argument override hides the base's
    // method of the same name.
    CEngineModule::PostAfterPeriod(periodMs, int32_t(messageId), MakeMessageData<uint32_t>(runId), GetControlId(), 0);
}

void CScriptHostAdapter::PostToHost(uint32_t messageId, uint32_t runId)
{
    // The same round trip as PostAfterPeriod but without a period: the run id is addressed to this
    // module's own control.
    SendToControl(int32_t(messageId), MakeMessageData<uint32_t>(runId), GetControlId(), 1);
}

void CScriptHostAdapter::Log(const std::string& text) { m_System.Log(text); }

uint32_t CScriptHostAdapter::EngineClock() { return GetLastTime(); }

// --- services ---

CEntity* CScriptHostAdapter::Find(uint32_t id) const
{
    // An id of 0 means no entity. The scene counts in signed ids, so anything above 2147483647 is
    // refused here: 4294967295, for example, would otherwise turn into -1 in the cast below.
    if (!m_Scene || id == 0 || id > uint32_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    return m_Scene->GetEntity(int32_t(id));
}

CEntity* CScriptHostAdapter::FindOfType(uint32_t id, int32_t typeCode) const
{
    // The type check guards the static functions of CImageEntity and CPlaneEntity, which take a
    // plain CEntity. A script that passes a plane's id where an image is wanted gets null here,
    // just as for an unknown id.
    CEntity* entity = Find(id);
    return entity && entity->GetTypeCode() == typeCode ? entity : nullptr;
}

// The base must be named in these two: an unqualified call would pick this override again and
// recurse without end.
int32_t CScriptHostAdapter::GetScreenWidth() { return CEngineModule::GetScreenWidth(); }
int32_t CScriptHostAdapter::GetScreenHeight() { return CEngineModule::GetScreenHeight(); }

void CScriptHostAdapter::PlayEffect(const std::string& name)
{
    if (m_Scene)
        m_Scene->GetSoundPlayer().PlayEffect(name);
}

uint32_t CScriptHostAdapter::CreateNamedPlane(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                                              uint32_t background, const std::string& name)
{
    // The script gets an id, not a pointer, and 0 when no plane was made; Find refuses 0, so later
    // calls with that id do nothing.
    CEntity* plane = CEngineModule::CreateNamedPlane(layer, x, y, width, height, background, name);
    return plane ? uint32_t(plane->GetId()) : 0;
}

uint32_t CScriptHostAdapter::CreateImageEntity(int32_t layer, int32_t x, int32_t y, const std::string& picture,
                                               int32_t frame, const std::string& name, uint32_t colourKey)
{
    PictureFrame source;
    GetPictureFrameByName(source, picture, frame);
    // A picture id of 0 counts as picture not found, and the script gets 0 without an entity being
    // created.
    if (source.pictureId == 0)
        return 0;
    CEntity* image = CEngineModule::CreateImageEntity(layer, x, y, source, name, colourKey);
    return image ? uint32_t(image->GetId()) : 0;
}

// Fills the state from the entity in one go. When the id names nothing the result is false and the
// caller's state keeps its old contents, so the result must be looked at before the fields.
bool CScriptHostAdapter::GetEntityState(uint32_t id, ScriptEntityState& state)
{
    CEntity* entity = Find(id);
    if (!entity)
        return false;
    state.type = uint32_t(entity->GetTypeCode());
    state.centreX = entity->GetX();
    state.centreY = entity->GetY();
    state.left = entity->GetLeft();
    state.right = entity->GetRight();
    state.top = entity->GetTop();
    state.bottom = entity->GetBottom();
    state.width = entity->GetWidth();
    state.height = entity->GetHeight();
    state.visible = entity->IsVisible();
    state.alpha = entity->GetAlpha();
    state.zOrder = entity->GetZOrder();
    state.angle = entity->GetAngle();
    state.parent = uint32_t(entity->GetParentId());
    return true;
}

uint32_t CScriptHostAdapter::GetChildEntity(uint32_t id, int32_t index)
{
    CEntity* entity = Find(id);
    // The index is checked while it is still signed: -1 cast to size_t would become a huge
    // position.
    if (!entity || index < 0)
        return 0;
    CEntity* child = entity->GetChild(size_t(index));
    return child ? uint32_t(child->GetId()) : 0;
}

void CScriptHostAdapter::MoveEntityTo(uint32_t id, int32_t x, int32_t y)
{
    // Goes through the engine system, not straight to the entity, because its MoveEntityTo also
    // refreshes and has the hover rechecked when the entity is no longer under the pointer.
    if (CEntity* entity = Find(id))
        m_System.MoveEntityTo(entity, x, y);
}

void CScriptHostAdapter::MoveEntityBy(uint32_t id, int32_t dx, int32_t dy)
{
    if (CEntity* entity = Find(id))
        m_System.MoveEntityBy(entity, dx, dy);
}

void CScriptHostAdapter::ShowEntity(uint32_t id, bool show)
{
    // The engine system's ShowEntity rechecks the hover as well, which a direct Show or Hide on
    // the entity would leave out.
    if (CEntity* entity = Find(id))
        m_System.ShowEntity(entity, show);
}

// Writes a setter that finds the entity, makes one call on it and refreshes it; an unknown id does
// nothing. The body uses the name id, so each parameter list must have a parameter called that.
// SetEntityAlpha, for example, becomes Find(id), then entity->SetAlpha(alpha), then
// entity->Refresh().
#define SCRIPT_ENTITY_OPERATION(name, parameters, call) \
    void CScriptHostAdapter::name parameters            \
    {                                                   \
        if (CEntity* entity = Find(id)) {               \
            entity->call;                               \
            entity->Refresh();                          \
        }                                               \
    }

SCRIPT_ENTITY_OPERATION(SetEntityAlpha, (uint32_t id, double alpha), SetAlpha(alpha))
SCRIPT_ENTITY_OPERATION(SetEntityZOrder, (uint32_t id, int32_t z), SetZOrder(z))
SCRIPT_ENTITY_OPERATION(ShiftEntityZOrder, (uint32_t id, int32_t dz), ShiftZOrder(dz))
SCRIPT_ENTITY_OPERATION(SetEntityAngle, (uint32_t id, double degrees), SetAngle(degrees))
SCRIPT_ENTITY_OPERATION(RotateEntity, (uint32_t id, double degrees), RotateBy(degrees))
SCRIPT_ENTITY_OPERATION(RotateEntityAbout, (uint32_t id, int32_t x, int32_t y, double degrees),
                        RotateAround(x, y, degrees))
SCRIPT_ENTITY_OPERATION(SetEntitySize, (uint32_t id, int32_t width, int32_t height), SetSize(width, height))
SCRIPT_ENTITY_OPERATION(GrowEntitySize, (uint32_t id, int32_t dw, int32_t dh), ResizeBy(dw, dh))
#undef SCRIPT_ENTITY_OPERATION

void CScriptHostAdapter::RefreshEntity(uint32_t id)
{
    if (CEntity* entity = Find(id))
        entity->Refresh();
}

void CScriptHostAdapter::DestroyEntity(uint32_t id)
{
    // Find comes first so that the scene is asked to destroy only an entity it still has; a second
    // call with the same id does nothing once the entity is gone.
    if (m_Scene && Find(id))
        m_Scene->DestroyEntity(int32_t(id));
}

void CScriptHostAdapter::AttachChildEntity(uint32_t parent, uint32_t child, uint32_t followFlags)
{
    CEntity* parentEntity = Find(parent);
    CEntity* childEntity = Find(child);
    // Both ids must resolve. If either is unknown, neither entity is touched.
    if (m_Scene && parentEntity && childEntity)
        m_Scene->AttachChildEntity(parentEntity, childEntity, followFlags);
}

void CScriptHostAdapter::DetachChildEntity(uint32_t parent, uint32_t child)
{
    if (m_Scene && Find(parent) && Find(child))
        m_Scene->DetachChildEntity(int32_t(parent), int32_t(child));
}

int32_t CScriptHostAdapter::GetImageFrame(uint32_t image)
{
    CEntity* entity = FindOfType(image, CImageEntity::kTypeCode);
    // A result of 0 is ambiguous: it is the answer for an image at frame 0 and also for an id that
    // is not an image.
    return entity ? CImageEntity::GetFrame(*entity) : 0;
}

void CScriptHostAdapter::SetImageFrame(uint32_t image, int32_t frame)
{
    if (CEntity* entity = FindOfType(image, CImageEntity::kTypeCode)) {
        CImageEntity::SetFrame(*entity, frame);
        entity->Refresh();
    }
}

void CScriptHostAdapter::SetImagePicture(uint32_t image, const std::string& picture, int32_t frame, uint32_t colourKey)
{
    CEntity* entity = FindOfType(image, CImageEntity::kTypeCode);
    if (!entity)
        return;
    PictureFrame source;
    GetPictureFrameByName(source, picture, frame);
    // An unknown picture returns before SetImage, so the image keeps showing what it had.
    if (source.pictureId == 0)
        return;
    CImageEntity::SetImage(*entity, source.pictureId, source.sourceLeft, source.sourceTop, source.width, source.height,
                           colourKey);
    entity->Refresh();
}

void CScriptHostAdapter::SetImageColourKey(uint32_t image, uint32_t colourKey)
{
    if (CEntity* entity = FindOfType(image, CImageEntity::kTypeCode)) {
        CImageEntity::SetColourKey(*entity, colourKey);
        entity->Refresh();
    }
}

void CScriptHostAdapter::StartFrameAnimation(uint32_t image, int32_t mode, int32_t count)
{
    if (CEntity* entity = FindOfType(image, CImageEntity::kTypeCode))
        CEngineModule::StartFrameAnimation(entity, mode, count, 0, 0, 0, nullptr, 0);
}

// The plane counterpart of the entity macro: the lookup also demands the plane type, and the call
// is a static CPlaneEntity function that receives *entity as its first argument. Here the id
// parameter must be named plane, because the body uses that name.
#define SCRIPT_PLANE_OPERATION(name, parameters, call)                         \
    void CScriptHostAdapter::name parameters                                   \
    {                                                                          \
        if (CEntity* entity = FindOfType(plane, CPlaneEntity::kTypeCode)) {    \
            CPlaneEntity::call;                                                \
            entity->Refresh();                                                 \
        }                                                                      \
    }

SCRIPT_PLANE_OPERATION(ResizePlane, (uint32_t plane, int32_t width, int32_t height),
                       ResizeCanvas(*entity, width, height))
SCRIPT_PLANE_OPERATION(FillPlane, (uint32_t plane, uint32_t colour), SetBackgroundColour(*entity, colour))
SCRIPT_PLANE_OPERATION(SetPlaneColourKey, (uint32_t plane, uint32_t colour), SetColourKey(*entity, colour))
SCRIPT_PLANE_OPERATION(DrawPlaneBorder, (uint32_t plane, uint32_t colour), DrawBorder(*entity, colour))
SCRIPT_PLANE_OPERATION(DrawPlaneText, (uint32_t plane, int32_t x, int32_t y, const std::string& text),
                       DrawText(*entity, x, y, text))
#undef SCRIPT_PLANE_OPERATION

void CScriptHostAdapter::DrawPlaneImage(uint32_t plane, const std::string& picture, int32_t frame, int32_t x,
                                        int32_t y, int32_t width, int32_t height, double angle, double alpha,
                                        uint32_t colourKey)
{
    CEntity* entity = FindOfType(plane, CPlaneEntity::kTypeCode);
    if (!entity)
        return;
    PictureFrame source;
    GetPictureFrameByName(source, picture, frame);
    if (source.pictureId == 0)
        return;
    // Two sizes are passed: the frame's own size, which belongs to the source rectangle, and the
    // width and height the script asked for. Swapping the pairs would still compile, as all are
    // integers.
    CPlaneEntity::DrawImage(*entity, x, y, source.pictureId, source.sourceLeft, source.sourceTop, source.width,
                            source.height, width, height, angle, alpha, colourKey);
    entity->Refresh();
}

void CScriptHostAdapter::SetResourceDir(const std::string& folder) { CEngineModule::SetResourceDir(folder); }

void CScriptHostAdapter::RegisterPicture(const std::string& file) { CEngineModule::RegisterPicture(file, "", 0, 1); }
