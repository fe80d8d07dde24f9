// The sprite button: an image entity whose picture frames are its looks (0 normal, 1 hover,
// 2 pressed, 3 disabled), with sounds and a tip text held as script values.
#pragma once

#include "engine/controls/Control.h"
#include "script/ScriptValue.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The frames of a sprite button's picture.
enum SpriteLook : int32_t
{
    kSpriteNormal = 0,
    kSpriteHovered = 1,
    kSpritePressed = 2,
    kSpriteDisabled = 3,
};

class CSpriteButton : public CControl
{
public:
    // Binds enter, leave, left down, left up and click to messages of the same numbers.
    void Create() override;
    int OnEvent(const SceneMessage& message) override;
    void OnRemove() override;

    // The image of the named picture on layer 4, off screen until placed, with an overlay plane
    // of its size that follows it. False when the image could not be made.
    virtual bool Setup(std::string_view pictureName, int32_t clickMessageId, MessageDataPtr data, int32_t target);
    // Shows a frame of the picture.
    virtual void SetState(int32_t frame);

    // A number is a resource id of kind "sound", a text the name of an effect.
    void SetSounds(const CScriptValue& press, const CScriptValue& hover, const CScriptValue& leave);
    const CScriptValue& GetTipText() const { return m_TipText; }
    void SetTipText(const CScriptValue& text) { m_TipText = text; }
    void SetHotKey(uint32_t key) { m_HotKey = key; }
    void SetClickMessage(const SceneMessage& message) { m_ClickMessage = message; }
    const SceneMessage& GetClickMessage() const { return m_ClickMessage; }
    void SetExtraBuffer(std::vector<uint8_t> block) { m_Extra = std::move(block); }
    const std::vector<uint8_t>& GetExtraBuffer() const { return m_Extra; }

    int32_t GetImageId() const { return m_ImageId; }
    int32_t GetOverlayPlaneId() const { return m_OverlayPlaneId; }

protected:
    // Plays a sound value: nothing when unset, a resource sound for a nonzero number, a named
    // effect for any other text.
    void PlaySound(CScriptValue& sound);
    virtual void PlayResourceSound(int32_t soundId);
    virtual void PlayNamedEffect(std::string_view name);

private:
    int HandleClick();

    int32_t m_OverlayPlaneId = 0;
    int32_t m_ImageId = 0;
    CScriptValue m_HoverSound;
    CScriptValue m_LeaveSound;
    CScriptValue m_PressSound;
    CScriptValue m_TipText;
    SceneMessage m_ClickMessage;
    uint32_t m_HotKey = 0;
    std::vector<uint8_t> m_Extra;
};
