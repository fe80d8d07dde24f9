// The frame's side of a change of skin.
#include "shell/GameSkinFrame.h"

#include "comm/ZrlLog.h"
#include "shell/GameSkin.h"
#include "shell/SkinLibrary.h"

#include <QWidget>

#include <algorithm>
#include <exception>

uint64_t SkinMenuButton(CGameSkin& skin, ISkinFrame& frame, int screenWidth, int frameRight, int frameTop,
                        int buttonBottom, QWidget* dialogBar)
{
    int x = std::min(screenWidth, frameRight);
    int y = frameTop + buttonBottom;
    uint64_t command = skin.TrackSkinMenu(x, y, dialogBar);
    if (command > 0)
        frame.PostSkinCommand(command);
    return command;
}

void SkinMenuCommand(CGameSkin& skin, const CGameApp& app, ISkinFrame& frame, uint64_t command,
                     const SkinUrlOpener& openUrl)
{
    frame.SetWaitCursor(true);
    if (command == kSkinCommandMoreSkins) {
        std::string url = GetMoreSkinsUrl(app);
        if (!openUrl || !openUrl(url))
            ZrlLogPrintf("more-skins page %s was not opened", url.c_str());
    } else if (command >= kSkinCommandFirst && command <= kSkinCommandLast) {
        std::string path = skin.GetCommandSkinPath(command);
        if (!path.empty()) {
            frame.Minimise();
            skin.SetPendingSkinPath(path);
            frame.StartApplySkinTimer(path);
        }
    }
    frame.SetWaitCursor(false);
}

bool ApplySkinChange(CGameSkin& skin, ISkinFrame& frame, const std::string& path)
{
    bool applied = false;
    // Whatever fails on the way, the frame comes back and lays itself out.
    try {
        skin.SetSkinPath(path);
        frame.NotifyStatusDialog(path);
        applied = SkinChangeFile(path, 1) != 0;
        frame.OnSkinChanged();
    } catch (const std::exception& error) {
        ZrlLogPrintf("changing the skin to %s failed: %s", path.c_str(), error.what());
    } catch (...) {
        ZrlLogPrintf("changing the skin to %s failed", path.c_str());
    }
    frame.RestoreAndLayOut();
    return applied;
}
