// The main frame's side of a change of skin: opening the skin menu under the skin button,
// acting on the menu's commands, and switching to the chosen skin one timer tick later. The
// frame implements ISkinFrame and calls these from its handlers of the skin menu button, the
// skin command and the apply-skin timer.
#pragma once

#include "platform/Process.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CGameApp;
class CGameFrameWnd;
class CGameSkin;
class QRect;
class QWidget;

// What the frame does for a change of skin.
class ISkinFrame
{
public:
    virtual ~ISkinFrame() = default;
    virtual void SetWaitCursor(bool waiting) = 0;
    virtual void Minimise() = 0;
    // Starts the one-shot 1 ms apply-skin timer whose tick calls ApplySkinChange.
    virtual void StartApplySkinTimer(const std::string& path) = 0;
    // Hands the new skin.ini path to the communication thread's status dialog.
    virtual void NotifyStatusDialog(const std::string& path) = 0;
    virtual void OnSkinChanged() = 0;
    // Restores the window and lays it out again at its current size.
    virtual void RestoreAndLayOut() = 0;
    // Posts the skin command to the frame itself.
    virtual void PostSkinCommand(uint64_t command) = 0;
};

using SkinUrlOpener = std::function<bool(std::string_view url)>;

// The skin menu button: the menu's right edge at the smaller of the screen width and the
// frame's right edge, its top at the frame's top plus the button rectangle's bottom (frame
// coordinates); a chosen command is posted to the frame. Returns the command, 0 for none.
uint64_t SkinMenuButton(CGameSkin& skin, ISkinFrame& frame, int screenWidth, int frameRight, int frameTop,
                        int buttonBottom, QWidget* dialogBar);

// A skin menu command: the more-skins page opens in the browser; an installed skin other than
// the current one minimises the frame and starts the apply timer; anything else does nothing.
void SkinMenuCommand(CGameSkin& skin, const CGameApp& app, ISkinFrame& frame, uint64_t command,
                     const SkinUrlOpener& openUrl = platform::OpenUrl);

// The apply timer's tick: saves the choice, tells the status dialog, switches the skinning
// service to the new file and lets the frame take the skin; the frame is restored and laid out
// again in every case. False when the service refused the file.
bool ApplySkinChange(CGameSkin& skin, ISkinFrame& frame, const std::string& path);

// The same for the program's main frame, so its handlers are one call each: the frame's
// OnSkinMenuButton (the button rectangle in frame coordinates), OnSkinCommand and ApplySkin.
// The wait cursor is the application's, the status dialog the one of this process, the
// apply timer the frame's TIMER_APPLY_SKIN and the command goes back as WM_SKIN_NOTIFY.
uint64_t FrameSkinMenuButton(CGameFrameWnd& frame, CGameSkin& skin, const QRect& button);
void FrameSkinCommand(CGameFrameWnd& frame, CGameSkin& skin, uint64_t command,
                      const SkinUrlOpener& openUrl = {});
bool FrameApplySkin(CGameFrameWnd& frame, CGameSkin& skin, const std::string& path);
