// The engine system's queued system messages (codes 31 to 96) and their standard reactions,
// the edge scroll, and the small facade the game builds its buttons and moves its entities
// through.
#include "engine/system/EngineSystem.h"

#include "engine/controls/BoxButton.h"
#include "engine/controls/ButtonFrame.h"
#include "engine/controls/Control.h"
#include "engine/controls/InputManager.h"
#include "engine/controls/TextButton.h"
#include "engine/core/EngineLog.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/Screen.h"
#include "platform/Gbk.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The event slot whose message a click on a control bound with the standard base routes.
constexpr uint32_t kStandardClickSlot = 25;
// The event slot a reset button group's buttons route.
constexpr uint32_t kResetSlot = 3;

}  // namespace

// Sends a block of standard event codes to StandardReaction and handles the others by number.
// Where a case needs a payload and gets none of the expected type, it skips its action but still
// returns its usual value; the tooltip case differs, as it goes on with an empty text. A code
// without a case is logged and gives 1.
int CEngineSystem::OnSystemMessage(uint32_t code, const MessageDataPtr& data, int32_t target)
{
    (void)target;
    // Both ends belong to the range, so the block holds 31 codes, and it is tested before the
    // switch.
    if (code >= uint32_t(kStandardEventBase) && code <= uint32_t(kStandardEventBase) + 30)
        return StandardReaction(code, data);
    switch (code) {
    case 67:
        if (auto* frame = MessageDataAs<std::shared_ptr<BUTTONFRAME>>(data); frame && *frame)
            ResetButtonFrame(**frame);
        return 0;
    // These codes are accepted without any action. Without their labels they would reach the
    // default and be logged as unanswered.
    case 66:
    case 68:
    case 81:
    case 87:
        return 0;
    case 82:
        DebugPrint(data);
        return 1;
    case 83:
        MoveControlToPointer(data);
        return 1;
    case 84:
        if (CInputManager* input = GetInputManager())
            input->RecheckHover();
        return 0;
    case 85:
        if (const std::string* name = MessageDataAs<std::string>(data))
            SetCachedCursor(*name);
        return 0;
    case 86:
        EdgeScroll(data);
        return 1;
    case 88:
        if (const std::string* text = MessageDataAs<std::string>(data))
            ShowFadingTip(*text, true, 1000, kCentred, kCentred, 100, 80, 0, 0, 0);
        return 1;
    case 91: {
        const std::string* text = MessageDataAs<std::string>(data);
        return OnShowTooltip(text ? *text : std::string());
    }
    case 92:
        return OnHideTooltip();
    case 93:
        // Engine objects travel as the id of their control.
        if (const int32_t* id = MessageDataAs<int32_t>(data)) {
            // The id is resolved when the message is handled, so an object that has gone since
            // then is simply not found. The dynamic_cast also gives null for a handler that is not
            // an engine module, and nothing is closed.
            ControlRecord* record = m_SceneObject.GetControl(*id);
            if (auto* module = record ? dynamic_cast<CEngineModule*>(record->handler) : nullptr)
                module->Close();
        }
        return 0;
    case 94:
        // The entity may already be gone when the message arrives, hence the lookup before the
        // destruction.
        if (const int32_t* id = MessageDataAs<int32_t>(data); id && m_SceneObject.GetEntity(*id))
            m_SceneObject.DestroyEntity(*id);
        return 0;
    case 95:
        if (const int32_t* id = MessageDataAs<int32_t>(data); id && m_SceneObject.GetControl(*id))
            m_SceneObject.DeleteControl(*id);
        return 0;
    default:
        break;
    }
    char line[128];
    // The temporary string behind c_str lives until the end of this statement, which is long
    // enough for the formatting. A longer text would be cut to fit the 128 bytes with their
    // terminator.
    std::snprintf(line, sizeof line, GBK_TEXT("警告：一个未响应的系统回调命令:%d").c_str(), int(code));
    Log(line);
    return 1;
}

// Gives a control its standard look by changing its entity's alpha: 1.0 on entering and on
// releasing the button, 0.8 on leaving, 0.3 while pressed. A click routes the control's own
// message, and a drag moves the entity. The result is 1 when there is no input state or no entity
// to act on, and 0 otherwise, even for an event that has no reaction here.
int CEngineSystem::StandardReaction(uint32_t code, const MessageDataPtr& data)
{
    const InputState* state = MessageDataAs<InputState>(data);
    if (!state)
        return 1;
    // The control is the one recorded in the message's own input state, not the one under the
    // pointer at the moment of handling.
    ControlRecord* record = m_SceneObject.GetControl(state->hoveredControl);
    CEntity* entity = record ? record->GetEntity() : nullptr;
    if (!entity)
        return 1;
    switch (int32_t(code) - kStandardEventBase) {
    case kEventEnter:
    case kEventLeftUp:
        entity->SetAlpha(1.0);
        entity->Refresh();
        break;
    case kEventLeave:
        entity->SetAlpha(0.8);
        entity->Refresh();
        break;
    case kEventLeftDown:
        entity->SetAlpha(0.3);
        entity->Refresh();
        break;
    case kEventClick:
        // A control without this slot bound has no click message, and the click passes silently.
        if (const EventSlot* slot = record->GetEventSlot(kStandardClickSlot))
            m_SceneObject.RouteMessage(SceneMessage{slot->messageId, slot->data, slot->target}, 0);
        break;
    case kEventLeftDrag:
        // The drag is applied as the step since the input state's last position, so the entity
        // keeps its offset from the pointer instead of jumping to it.
        entity->MoveBy(state->dx, state->dy);
        entity->Refresh();
        break;
    default:
        break;
    }
    return 0;
}

// Writes the pointer position and the hovered control's id to the host's chat text as two lines,
// reusing one buffer; it does nothing without a host.
void CEngineSystem::DebugPrint(const MessageDataPtr& data)
{
    const InputState* state = MessageDataAs<InputState>(data);
    if (!state || !m_Host)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "MousePoint:(%d,%d)\r\n", int(state->x), int(state->y));
    m_Host->AppendChatText(line);
    std::snprintf(line, sizeof line, "GetObject:%d\r\n", int(state->hoveredControl));
    m_Host->AppendChatText(line);
}

void CEngineSystem::MoveControlToPointer(const MessageDataPtr& data)
{
    const InputState* state = MessageDataAs<InputState>(data);
    if (!state)
        return;
    ControlRecord* record = m_SceneObject.GetControl(state->hoveredControl);
    CEntity* entity = record ? record->GetEntity() : nullptr;
    if (!entity)
        return;
    // The pointer is given in view coordinates while the entity is placed in world coordinates,
    // and the conversion depends on the entity's layer.
    const EnginePoint world = m_SceneObject.GetScreen().ViewToWorld(entity->GetLayer(), state->x, state->y);
    entity->MoveTo(world.x, world.y);
    entity->Refresh();
}

// Scrolls the screen while the pointer is within kEdgeMargin of a viewport edge, and sets the
// pointer back to the inner border of that strip. Nothing happens unless the pointer is over an
// existing control. With a width of 800 and a margin of 10, x from 791 to 800 scrolls right and
// puts the pointer at 790, which is just outside the strip; x from 0 to 9 scrolls left and puts it
// at 10.
void CEngineSystem::EdgeScroll(const MessageDataPtr& data)
{
    const InputState* state = MessageDataAs<InputState>(data);
    if (!state || !m_SceneObject.GetControl(state->hoveredControl))
        return;
    CScreen& screen = m_SceneObject.GetScreen();
    const int32_t width = screen.GetViewport().width;
    const int32_t height = screen.GetViewport().height;
    const int32_t x = state->x;
    const int32_t y = state->y;
    // The input state is relative to the window, so its left and top are added to each point given
    // to the host.
    const int32_t ox = m_WindowLeft;
    const int32_t oy = m_WindowTop;
    const int32_t speed = m_GameSet.mouseSpeed;
    // Without a host the pointer stays where it is, but the scrolling still takes place.
    auto place = [&](int32_t px, int32_t py) {
        if (m_Host)
            m_Host->SetPointerPosition(px, py);
    };
    // The four tests are independent and use the x and y read at the start, so a pointer in a
    // corner scrolls along both axes in one call.
    if (width - kEdgeMargin < x && x <= width) {
        place(ox + width - kEdgeMargin, oy + y);
        screen.ScrollBy(speed, 0);
    }
    if (0 <= x && x < kEdgeMargin) {
        place(ox + kEdgeMargin, oy + y);
        screen.ScrollBy(-speed, 0);
    }
    if (0 <= y && y < kEdgeMargin) {
        place(ox + x, oy + kEdgeMargin);
        screen.ScrollBy(0, -speed);
    }
    if (height - kEdgeMargin < y && y <= height) {
        place(ox + x, oy + height - kEdgeMargin);
        screen.ScrollBy(0, speed);
    }
}

// --- facade ---

CTextButton* CEngineSystem::CreateTextButton(int32_t clickMessageId, int32_t x, int32_t y, int32_t width,
                                             int32_t height, bool visible)
{
    // The registration takes the module over through the unique_ptr and gives back a plain
    // pointer, which the caller must not delete. Init runs only after it, and a null result is
    // passed on to the caller.
    CTextButton* button = RegisterControlModule(m_SceneObject, std::make_unique<CTextButton>());
    if (button)
        button->Init(clickMessageId, x, y, width, height, visible);
    return button;
}

CBoxButton* CEngineSystem::CreateBoxButton(int32_t messageId, int32_t target, int32_t x, int32_t y, int32_t width,
                                           int32_t height, bool visible)
{
    CBoxButton* button = RegisterControlModule(m_SceneObject, std::make_unique<CBoxButton>());
    if (button)
        button->Init(messageId, target, x, y, width, height, visible);
    return button;
}

// Returns the image buttons of a group to their enabled state: each loses its colour key, is
// refreshed and enabled, and then has the message of its reset slot routed. Entries without a
// record or an entity, or whose entity is not an image, are skipped, because SetColourKey here is
// the image version.
void CEngineSystem::ResetButtonFrame(BUTTONFRAME& frame)
{
    for (uint32_t index = 0; index < frame.GetCount(); ++index) {
        ControlRecord* record = frame.GetButton(index);
        CEntity* entity = record ? record->GetEntity() : nullptr;
        if (!entity || entity->GetTypeCode() != CImageEntity::kTypeCode)
            continue;
        CImageEntity::SetColourKey(*entity, 0);
        entity->Refresh();
        record->SetEnabled(true);
        // The handler may have deleted the control; look it up again.
        ControlRecord* again = m_SceneObject.GetControl(record->id);
        if (const EventSlot* slot = again ? again->GetEventSlot(kResetSlot) : nullptr)
            m_SceneObject.RouteMessage(SceneMessage{slot->messageId, slot->data, slot->target}, 0);
    }
}

void CEngineSystem::SetBackgroundPicture(const PictureFrame& frame)
{
    m_SceneObject.GetScreen().SetBackgroundPicture(frame.pictureId, frame.sourceLeft, frame.sourceTop, frame.width,
                                                   frame.height, 0);
}

CEntity* CEngineSystem::GetEntity(int32_t id) { return m_SceneObject.GetEntity(id); }

ControlRecord* CEngineSystem::CreateControlForEntity(int32_t entityId, uint32_t flags)
{
    return m_SceneObject.CreateControlForEntity(entityId, flags);
}

int CEngineSystem::AttachChildEntity(CEntity* parent, CEntity* child, uint32_t followFlags)
{
    return m_SceneObject.AttachChildEntity(parent, child, followFlags);
}

int32_t CEngineSystem::HoveredEntity()
{
    CInputManager* input = GetInputManager();
    // Without an input manager the answer is 0, the same value that stands for no entity.
    return input ? input->GetInputState().hoveredEntity : 0;
}

bool CEngineSystem::IsPointerInside(const CEntity& entity)
{
    CInputManager* input = GetInputManager();
    // Without input there is no pointer position to test, so the answer is false.
    if (!input)
        return false;
    const InputState& state = input->GetInputState();
    return CControl::IsPointInside(entity, state.x, state.y);
}

// Shows or hides the entity and then has the hover looked at again, but only where the change can
// matter: on showing, when the pointer is inside the entity; on hiding, when the entity was the
// hovered one. Entities that are not active never trigger the recheck. A null entity is logged and
// ignored.
void CEngineSystem::ShowEntity(CEntity* entity, bool show)
{
    if (!entity) {
        WriteLogText(GBK_TEXT("物体隐藏错误，一个不存在的物体"));
        return;
    }
    CInputManager* input = GetInputManager();
    if (show) {
        entity->Show();
        entity->Refresh();
        if (input && entity->IsActive() && IsPointerInside(*entity))
            input->RecheckHover();
    } else {
        // Read before the hide, so that it tells whether the entity was hovered while it could
        // still be seen.
        const bool hovered = HoveredEntity() == entity->GetId();
        entity->Hide();
        entity->Refresh();
        if (input && entity->IsActive() && hovered)
            input->RecheckHover();
    }
}

// Moves, refreshes and then reports whether the entity is the hovered one. The recheck is asked
// for when the pointer lies outside the new place, since the entity may have been moved away from
// under it. A null entity is logged and gives false.
bool CEngineSystem::MoveEntityTo(CEntity* entity, int32_t x, int32_t y)
{
    if (!entity) {
        WriteLogText(GBK_TEXT("物体移动错误，一个不存在的物体"));
        return false;
    }
    entity->MoveTo(x, y);
    entity->Refresh();
    if (CInputManager* input = GetInputManager(); input && entity->IsActive() && !IsPointerInside(*entity))
        input->RecheckHover();
    return HoveredEntity() == entity->GetId();
}

bool CEngineSystem::MoveEntityBy(CEntity* entity, int32_t dx, int32_t dy)
{
    if (!entity) {
        WriteLogText(GBK_TEXT("物体移动错误，一个不存在的物体"));
        return false;
    }
    entity->MoveBy(dx, dy);
    entity->Refresh();
    // The test uses the position after the move, as in MoveEntityTo.
    if (CInputManager* input = GetInputManager(); input && entity->IsActive() && !IsPointerInside(*entity))
        input->RecheckHover();
    return HoveredEntity() == entity->GetId();
}

// Keeps the id and not the pointer, so an entity destroyed by other means leaves no dangling
// entry. The result is the new length of the list: 1 after the first call on an empty list.
int CEngineSystem::AddTransientEntity(int32_t entityId)
{
    m_TransientEntities.push_back(entityId);
    return int(m_TransientEntities.size());
}

void CEngineSystem::DestroyTransientEntities()
{
    for (int32_t id : m_TransientEntities) {
        CEntity* entity = m_SceneObject.GetEntity(id);
        // An entity that has gone since it was added is passed over, and the rest of the list is
        // still handled.
        if (!entity)
            continue;
        CancelEntityApplies(id, 3, 1);
        DestroyEntityLater(entity, 0, 0, 0, nullptr);
    }
    // Emptied only after the loop, which is still iterating over the list; a further call then
    // finds nothing until new ids are added.
    m_TransientEntities.clear();
}
