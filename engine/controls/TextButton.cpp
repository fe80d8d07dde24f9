// The text button: its plane, looks, caption, sounds and the messages it answers.
#include "engine/controls/TextButton.h"

#include "engine/controls/InputManager.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/PlaneEntity.h"
#include "engine/screen/Screen.h"
#include "engine/screen/ScreenPixels.h"
#include "engine/text/TextRenderer.h"
#include "platform/Gbk.h"

#include <algorithm>

namespace {

// Keeps everything the button shows in one state record and paints its plane from it. Init makes
// the plane, and the setters for face, frame and colour key do nothing before that. Setters change
// the record and repaint on request through Redraw, while pointer and enable messages only change
// the look flags and the plane's alpha. The click event and the hot key share HandleClick, and the
// save and load messages copy the record whole.
constexpr int32_t kButtonLayer = 4;

}  // namespace

void CTextButton::Create()
{
    for (int32_t event : {kEventEnter, kEventLeave, kEventLeftDown, kEventLeftUp, kEventClick})
        BindEvent(uint32_t(event), event, nullptr);
}

void CTextButton::OnRemove()
{
    m_Extra.clear();
    m_Extra.shrink_to_fit();
}

// Looks the plane up by id on each call and keeps no pointer. The result is null before Init or
// when the scene no longer finds the entity, so callers must test it.
CEntity* CTextButton::GetPlane() const
{
    return m_Scene && m_PlaneId != 0 ? m_Scene->GetEntity(m_PlaneId) : nullptr;
}

// Changes only the alpha and leaves the painted pixels alone, which is why hover and press need no
// Redraw.
void CTextButton::SetPlaneAlpha(double alpha)
{
    if (CEntity* plane = GetPlane()) {
        plane->SetAlpha(alpha);
        plane->Refresh();
    }
}

void CTextButton::SetNormalLook()
{
    SetPlaneAlpha(kAlphaNormal);
}

void CTextButton::Init(int32_t clickMessageId, int32_t x, int32_t y, int32_t width, int32_t height, bool visible)
{
    if (!m_Scene)
        return;
    CEntity* plane = m_Scene->CreateEntity(CPlaneEntity::kTypeCode, GBK_TEXT("高级按钮"), x, y, width, height, 0.0, 1,
                                           visible, 1.0);
    if (!plane)
        return;
    // Set before SetNormalLook, which finds the plane through this id.
    m_PlaneId = plane->GetId();
    CPlaneEntity::Create(*plane, width, height, 0, 0xFF00FF);
    plane->AttachToScreen(m_Scene->GetScreen(), kButtonLayer);
    CPlaneEntity::SetColourKey(*plane, m_State.colourKey);
    SetNormalLook();
    BindEntity(plane);
    // Replaces any click message set earlier, with no data and target 0, so SetClickMessage has to
    // come after Init.
    m_State.clickMessage = SceneMessage{clickMessageId, nullptr, 0};
    // Called last, so an override finds the plane bound and the click message in place.
    OnInitDone();
}

void CTextButton::SetCaption(std::string_view text, int32_t marginX, int32_t marginY, int32_t fixedSize, bool redraw)
{
    // The caption field holds 255 bytes and its end; a text ends at its first NUL as well.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    m_State.caption.assign(text.substr(0, std::min(text.size(), kMaxCaptionBytes)));
    // The text is already stored at this point; without a plane only its position and the painting
    // are left out.
    CEntity* plane = GetPlane();
    CPlaneRecord* record = plane ? CPlaneEntity::Record(*plane) : nullptr;
    if (!record)
        return;
    EnginePoint at = FitTextInBox(record->Width(), record->Height(), m_State.caption, record->font, marginX, marginY,
                                  fixedSize);
    // The position is worked out here and only read by Redraw, so a change of the plane's size or
    // font needs a new SetCaption.
    m_State.captionX = at.x;
    m_State.captionY = at.y;
    if (redraw)
        Redraw();
}

void CTextButton::SetFillColour(uint32_t colour, bool redraw)
{
    if (!GetPlane())
        return;
    // Choosing a colour takes the place of a picture face; the picture stays in the record but is
    // not drawn.
    m_State.face = kFaceColour;
    m_State.fillColour = colour;
    if (redraw)
        Redraw();
}

void CTextButton::SetFacePicture(const PictureFrame& frame, double angle, double alpha, bool redraw)
{
    if (!GetPlane())
        return;
    m_State.face = kFacePicture;
    m_State.facePicture = frame;
    m_State.facePictureAngle = angle;
    m_State.facePictureAlpha = alpha;
    if (redraw)
        Redraw();
}

void CTextButton::SetFrameColour(uint32_t colour, bool redraw)
{
    if (!GetPlane())
        return;
    m_State.frameColour = colour;
    if (redraw)
        Redraw();
}

void CTextButton::SetColourKey(uint32_t colour)
{
    CEntity* plane = GetPlane();
    if (!plane)
        return;
    m_State.colourKey = colour;
    // Takes effect on the plane at once, without a repaint.
    CPlaneEntity::SetColourKey(*plane, colour);
}

void CTextButton::SetSounds(int32_t press, int32_t hover, int32_t leave)
{
    m_State.pressSound = press;
    m_State.hoverSound = hover;
    m_State.leaveSound = leave;
}

bool CTextButton::IsShown() const
{
    const CEntity* plane = GetPlane();
    return plane && plane->IsVisible();
}

void CTextButton::PlaySound(int32_t soundId)
{
    if (soundId != 0 && m_Scene)
        m_Scene->GetSoundPlayer().PlayEffectResource(soundId, "sound");
}

void CTextButton::Redraw()
{
    CEntity* plane = GetPlane();
    CPlaneRecord* record = plane ? CPlaneEntity::Record(*plane) : nullptr;
    if (!record)
        return;
    // Set again because a loaded state can bring another key without touching the plane.
    CPlaneEntity::SetColourKey(*plane, m_State.colourKey);
    CPlaneEntity::Clear(*plane);
    if (m_State.face == kFaceColour) {
        std::span<uint32_t> pixels = record->Pixels();
        FillPixels(pixels, record->PixelOf(m_State.fillColour));
    } else if (m_State.face == kFacePicture) {
        const PictureFrame& face = m_State.facePicture;
        // The picture keeps its own size at the plane's top-left corner; it is not stretched to
        // the button.
        CPlaneEntity::DrawImage(*plane, 0, 0, face.pictureId, face.sourceLeft, face.sourceTop, face.width, face.height,
                                face.width, face.height, m_State.facePictureAngle, m_State.facePictureAlpha, 0xFF00FF);
    }
    // Drawn after the face so that the frame lies over it.
    if (m_State.frameColour != 0xFF00FF)
        CPlaneEntity::DrawBorder(*plane, m_State.frameColour);

    // Pressed wins over hovered, and hovered over normal: entering turns the initial flags 0x3
    // into 0x1, a press makes them 0x5, and the alpha is then 0.3.
    if (plane->IsVisible()) {
        if (m_State.lookFlags & kLookPressed)
            plane->SetAlpha(kAlphaPressed);
        else if (m_State.lookFlags & kLookHovered)
            plane->SetAlpha(kAlphaHovered);
        else if (m_State.lookFlags & kLookNormal)
            plane->SetAlpha(kAlphaNormal);
    } else {
        // A hidden button cannot be under the pointer: it comes back in its resting look.
        m_State.lookFlags = (m_State.lookFlags & ~uint32_t(kLookHovered)) | kLookNormal;
        const ControlRecord* control = GetControlRecord();
        // While hidden, the alpha comes from the control record and not from the pressed flag; a
        // missing record counts as disabled and gives 0.3.
        plane->SetAlpha(control && control->enabled ? kAlphaNormal : kAlphaPressed);
    }
    // The caption comes after face and frame, or they would cover it.
    if (!m_State.caption.empty())
        CPlaneEntity::DrawText(*plane, m_State.captionX, m_State.captionY, m_State.caption);
    plane->Refresh();
}

int CTextButton::HandleClick()
{
    if (m_Scene)
        m_Scene->RouteMessage(m_State.clickMessage, 0);
    return 1;
}

// The messages that save or load the state and read or write the extra block return 0; the others
// return 1. Messages with data do nothing when the data is not of the expected type.
int CTextButton::OnEvent(const SceneMessage& message)
{
    switch (message.id) {
    case kEventEnter:
        m_State.lookFlags = (m_State.lookFlags & ~uint32_t(kLookNormal)) | kLookHovered;
        PlaySound(m_State.hoverSound);
        SetPlaneAlpha(kAlphaHovered);
        return 1;
    case kEventLeave:
        m_State.lookFlags = (m_State.lookFlags & ~uint32_t(kLookHovered)) | kLookNormal;
        PlaySound(m_State.leaveSound);
        SetPlaneAlpha(kAlphaNormal);
        return 1;
    case kEventLeftDown:
        m_State.lookFlags |= kLookPressed;
        PlaySound(m_State.pressSound);
        SetPlaneAlpha(kAlphaPressed);
        return 1;
    case kEventLeftUp:
        m_State.lookFlags = kLookNormal;
        SetPlaneAlpha(kAlphaHovered);
        return 1;
    case kEventClick:
        return HandleClick();
    case kEventLeftDrag:
        if (const InputState* state = message.DataAs<InputState>())
            MoveTo(state->x, state->y);
        return 1;
    case kButtonRedraw:
        Redraw();
        return 1;
    case kEventKeyDown: {
        const InputState* state = message.DataAs<InputState>();
        // A hot key of 0 means none. The key needs an enabled control and a visible plane, and it
        // leaves flags and alpha as they are.
        if (state && m_State.hotKey != 0 && state->keyDown == m_State.hotKey && IsEnabled() && IsShown()) {
            PlaySound(m_State.pressSound);
            return HandleClick();
        }
        return 1;
    }
    case kMessageDisabled:
        // Disabling shares the pressed flag, so a Redraw of the visible button keeps the dim
        // alpha.
        m_State.lookFlags |= kLookPressed;
        SetPlaneAlpha(kAlphaPressed);
        return 1;
    case kMessageEnabled:
        // Only the pressed bit goes: 0x6 becomes 0x2.
        m_State.lookFlags &= ~uint32_t(kLookPressed);
        SetPlaneAlpha(kAlphaNormal);
        return 1;
    case kButtonSetCaption:
        if (const std::string* text = message.DataAs<std::string>())
            SetCaption(*text, 0, 0, 0, true);
        return 1;
    case kButtonSaveState:
        if (TextButtonState* out = message.DataAs<TextButtonState>())
            *out = m_State;
        return 0;
    case kButtonLoadState:
        // Only the record changes here; pixels, alpha and colour key follow at the next Redraw,
        // which message 14 can ask for.
        if (const TextButtonState* in = message.DataAs<TextButtonState>())
            m_State = *in;
        return 0;
    case kButtonReadExtra:
        if (std::vector<uint8_t>* out = message.DataAs<std::vector<uint8_t>>())
            *out = m_Extra;
        return 0;
    // Eight bytes sent to a block of five fill the five; three bytes change the first three and
    // leave the rest. An empty block takes nothing until SetExtraBuffer gives it a size.
    case kButtonWriteExtra:
        // The block keeps its size: what the sender gives beyond it is not taken.
        if (const std::vector<uint8_t>* in = message.DataAs<std::vector<uint8_t>>())
            std::copy_n(in->begin(), std::min(in->size(), m_Extra.size()), m_Extra.begin());
        return 0;
    default:
        return 1;
    }
}
