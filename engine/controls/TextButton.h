// The engine's text button: a plane entity with a caption, a colour or picture face, a frame,
// and alpha looks for hover, press and disable; a click routes its click message.
#pragma once

#include "engine/controls/Control.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Button messages beyond the input events.
enum ButtonMessage : int32_t
{
    kButtonRedraw = 14,
    kButtonSetCaption = 71,  // data: the caption text (std::string)
    kButtonSaveState = 72,   // data: a TextButtonState to fill
    kButtonLoadState = 73,   // data: a TextButtonState to take
    kButtonReadExtra = 75,   // data: a std::vector<uint8_t> to fill with the extra block
    kButtonWriteExtra = 76,  // data: a std::vector<uint8_t> copied into the extra block
};

// Look flags of a text button.
enum ButtonLook : uint32_t
{
    kLookHovered = 0x1,
    kLookNormal = 0x2,
    kLookPressed = 0x4,  // pressed or disabled
};

// Faces of a text button.
enum ButtonFace : int32_t
{
    kFaceNone = 0,
    kFaceColour = 2,
    kFacePicture = 3,
};

// Everything a text button shows and does, as messages 72 and 73 save and restore it.
struct TextButtonState
{
    int32_t face = kFaceNone;
    std::string caption;
    int32_t captionX = 0;
    int32_t captionY = 0;
    uint32_t colourKey = 0;
    uint32_t fillColour = 0xFF00FF;
    uint32_t frameColour = 0xFF00FF;  // 0xFF00FF: no frame
    PictureFrame facePicture;
    double facePictureAlpha = 1.0;
    double facePictureAngle = 0.0;
    uint32_t lookFlags = kLookHovered | kLookNormal;
    uint32_t hotKey = 0;
    SceneMessage clickMessage;
    int32_t hoverSound = 0;
    int32_t pressSound = 0;
    int32_t leaveSound = 0;
};

class CTextButton : public CControl
{
public:
    static constexpr size_t kMaxCaptionBytes = 255;
    static constexpr double kAlphaNormal = 0.8;
    static constexpr double kAlphaHovered = 1.0;
    static constexpr double kAlphaPressed = 0.3;

    // Binds enter, leave, left down, left up and click to messages of the same numbers.
    void Create() override;
    int OnEvent(const SceneMessage& message) override;
    void OnRemove() override;

    virtual void SetNormalLook();
    // Called at the end of the initialisation.
    virtual void OnInitDone() {}

    // The plane (type 4096) on layer 4 at x, y, bound to the button.
    void Init(int32_t clickMessageId, int32_t x, int32_t y, int32_t width, int32_t height, bool visible);

    // Copies at most 255 bytes and fits the caption into the plane.
    void SetCaption(std::string_view text, int32_t marginX, int32_t marginY, int32_t fixedSize, bool redraw);
    void SetFillColour(uint32_t colour, bool redraw);
    void SetFacePicture(const PictureFrame& frame, double angle, double alpha, bool redraw);
    void SetFrameColour(uint32_t colour, bool redraw);
    void SetColourKey(uint32_t colour);
    void SetSounds(int32_t press, int32_t hover, int32_t leave);
    void SetHotKey(uint32_t key) { m_State.hotKey = key; }
    void SetClickMessage(const SceneMessage& message) { m_State.clickMessage = message; }
    // A block that belongs to the button; messages 75 and 76 read and write it.
    void SetExtraBuffer(std::vector<uint8_t> block) { m_Extra = std::move(block); }
    const std::vector<uint8_t>& GetExtraBuffer() const { return m_Extra; }

    bool IsShown() const;
    void Redraw();

    const TextButtonState& GetState() const { return m_State; }
    int32_t GetPlaneId() const { return m_PlaneId; }

protected:
    // Plays a sound of kind "sound" by resource id; 0 plays nothing.
    virtual void PlaySound(int32_t soundId);
    // Sets the alpha of the plane and refreshes it.
    void SetPlaneAlpha(double alpha);
    CEntity* GetPlane() const;
    // The caption and the click of the hot key.
    int HandleClick();

    int32_t m_PlaneId = 0;
    TextButtonState m_State;
    std::vector<uint8_t> m_Extra;
};
