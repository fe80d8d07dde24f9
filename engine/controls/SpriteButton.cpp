// The sprite button: its image and overlay, frame looks, sounds and click.
#include "engine/controls/SpriteButton.h"

#include "engine/controls/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"

namespace {

// Answers pointer, key and enable messages with a picture frame, a sound and, for a click, one
// routed message. Setup has to run first: it makes the image, binds it and keeps the entity ids,
// and later calls look the image up by id. OnEvent then picks sound and frame, and a click and the
// hot key both end in HandleClick, which routes the stored click message.
constexpr int32_t kButtonLayer = 4;
// Off screen until the owner places it.
constexpr int32_t kOffScreen = -100000;
// The overlay follows the image's moves, turns, size, looks, clip and z order (keeping its place
// above it), but not its hit testing: the pointer finds the image.
constexpr uint32_t kOverlayFollowFlags = 0x1C06F;

}  // namespace

void CSpriteButton::Create()
{
    for (int32_t event : {kEventEnter, kEventLeave, kEventLeftDown, kEventLeftUp, kEventClick})
        BindEvent(uint32_t(event), event, nullptr);
}

void CSpriteButton::OnRemove()
{
    m_Extra.clear();
    // clear() keeps the capacity; this asks for the memory to be given back too.
    m_Extra.shrink_to_fit();
}

bool CSpriteButton::Setup(std::string_view pictureName, int32_t clickMessageId, MessageDataPtr data, int32_t target)
{
    if (!m_Scene)
        return false;
    PictureFrame frame;
    GetPictureFrameByName(frame, pictureName, 0);
    CEntity* image = CreateImageEntity(kButtonLayer, kOffScreen, kOffScreen, frame, "", 0xFF00FF);
    if (!image)
        return false;
    // Stored only once the image exists, so a failed Setup leaves the earlier click message and
    // ids untouched.
    m_ClickMessage = SceneMessage{clickMessageId, std::move(data), target};
    m_ImageId = image->GetId();
    BindEntity(image);
    CEntity* plane = CreateNamedPlane(kButtonLayer, image->GetX(), image->GetY(), image->GetWidth(),
                                      image->GetHeight(), 0xFF00FF, "");
    // Entities are addressed by id; the image is looked up again after another was made.
    image = m_Scene->GetEntity(m_ImageId);
    // The overlay is optional: without it Setup still returns true and the button works on its
    // image alone.
    if (plane && image) {
        m_OverlayPlaneId = plane->GetId();
        m_Scene->AttachChildEntity(image, plane, kOverlayFollowFlags);
    }
    return true;
}

void CSpriteButton::SetState(int32_t frame)
{
    // Before Setup the id is 0 and the look is dropped, not kept for later.
    CEntity* image = m_Scene && m_ImageId != 0 ? m_Scene->GetEntity(m_ImageId) : nullptr;
    if (image)
        CImageEntity::SetFrame(*image, frame);
}

void CSpriteButton::SetSounds(const CScriptValue& press, const CScriptValue& hover, const CScriptValue& leave)
{
    m_PressSound = press;
    m_HoverSound = hover;
    m_LeaveSound = leave;
}

void CSpriteButton::PlaySound(CScriptValue& sound)
{
    if (sound.GetType() == CScriptValue::TypeUnset)
        return;
    // This runs on the button's own stored value, not on a copy, so the type is tested after it.
    sound.SniffType();
    if (sound.GetType() == CScriptValue::TypeInt) {
        if (int32_t id = sound.AsInt(); id != 0)
            PlayResourceSound(id);
        // A number ends here even when it is 0, so it is silent and never tried as an effect name.
        return;
    }
    PlayNamedEffect(sound.Text());
}

void CSpriteButton::PlayResourceSound(int32_t soundId)
{
    if (m_Scene)
        m_Scene->GetSoundPlayer().PlayEffectResource(soundId, "sound");
}

void CSpriteButton::PlayNamedEffect(std::string_view name)
{
    if (m_Scene)
        m_Scene->GetSoundPlayer().PlayEffect(name);
}

int CSpriteButton::HandleClick()
{
    if (m_Scene)
        m_Scene->RouteMessage(m_ClickMessage, 0);
    return 1;
}

int CSpriteButton::OnEvent(const SceneMessage& message)
{
    switch (message.id) {
    case kEventEnter:
        PlaySound(m_HoverSound);
        SetState(kSpriteHovered);
        break;
    case kEventLeave:
        PlaySound(m_LeaveSound);
        SetState(kSpriteNormal);
        break;
    case kEventLeftDown:
        PlaySound(m_PressSound);
        SetState(kSpritePressed);
        break;
    case kEventLeftUp:
        // The release goes back to the hover frame, not the normal one; only the leave event
        // brings frame 0.
        SetState(kSpriteHovered);
        break;
    case kEventClick:
        HandleClick();
        break;
    case kEventLeftDrag:
        if (const InputState* state = message.DataAs<InputState>())
            MoveTo(state->x, state->y);
        break;
    case kEventKeyDown: {
        const InputState* state = message.DataAs<InputState>();
        const CEntity* image = GetEntity();
        // A hot key of 0 means none, so a message whose keyDown is 0 cannot fire the button. The
        // key counts only while the control is enabled and its image visible, and it gives the
        // press sound without the pressed frame.
        if (state && m_HotKey != 0 && state->keyDown == m_HotKey && IsEnabled() && image && image->IsVisible()) {
            PlaySound(m_PressSound);
            HandleClick();
        }
        break;
    }
    case kMessageDisabled:
        SetState(kSpriteDisabled);
        break;
    case kMessageEnabled:
        SetState(kSpriteNormal);
        break;
    default:
        break;
    }
    return 1;
}
