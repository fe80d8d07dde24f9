// The button of the engine's message boxes: a text button that, once its click is handled,
// closes the box it stands on or removes itself.
#pragma once

#include "engine/controls/TextButton.h"

#include <cstdint>

class CBoxButton : public CTextButton
{
public:
    // After a click: with the close flag and a parent entity (the box) the box goes with all it
    // holds, otherwise the button's own entity. The control and this module go with the entity;
    // the scene deletes the module only once this handler has returned.
    int OnEvent(const SceneMessage& message) override;

    // The plane on layer 4 at x, y; the click routes {message id, no data, target}.
    void Init(int32_t messageId, int32_t target, int32_t x, int32_t y, int32_t width, int32_t height, bool visible);

    void SetCloseOnClick(bool on) { m_CloseOnClick = on; }
    bool GetCloseOnClick() const { return m_CloseOnClick; }

private:
    bool m_CloseOnClick = false;
};
