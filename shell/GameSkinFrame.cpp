// The frame's side of a change of skin.
#include "shell/GameSkinFrame.h"

#include "comm/ZrlLog.h"
#include "platform/MessageQueue.h"
#include "shell/GameApp.h"
#include "shell/GameCommThread.h"
#include "shell/GameFrameWnd.h"
#include "shell/GameSkin.h"
#include "shell/LinkOpener.h"
#include "shell/SkinLibrary.h"
#include "shell/StatusDialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <exception>

// Carries a change of skin through the frame in three steps: the button shows the menu and posts
// the chosen command, the command handler minimises the frame and starts a timer, and the timer's
// tick switches the skin and restores the window. These steps reach the window only through
// ISkinFrame; CFrameSkinActions implements it for a CGameFrameWnd, and the functions at the end
// build one on the stack for each call. Between command and tick the chosen path is held as the
// skin's pending path and also handed to the timer.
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
        // An empty path means the choice is already current or its file is gone; the frame then
        // stays up and no timer starts.
        std::string path = skin.GetCommandSkinPath(command);
        if (!path.empty()) {
            frame.Minimise();
            // Set before the timer starts, so the pending path is in place whenever the tick
            // comes.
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
        // Stored before OnSkinChanged runs, so an exception from there still returns the service's
        // answer, while one thrown earlier leaves false.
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

namespace {

class CFrameSkinActions : public ISkinFrame
{
public:
    explicit CFrameSkinActions(CGameFrameWnd& frame) : m_frame(frame) {}

    void SetWaitCursor(bool waiting) override { m_frame.GetApp().SetWaitCursor(waiting); }
    // Adds the minimised flag to the others instead of replacing them, so a maximised frame is
    // still marked maximised when RestoreAndLayOut clears the flag.
    void Minimise() override { m_frame.setWindowState(m_frame.windowState() | Qt::WindowMinimized); }
    void StartApplySkinTimer(const std::string& path) override { m_frame.ScheduleApplySkin(path); }
    void NotifyStatusDialog(const std::string& path) override
    {
        if (CStatusDialogHost* host = CStatusDialogHost::Current())
            host->OnSkinNotify(path);
    }
    void OnSkinChanged() override { m_frame.OnSkinChanged(); }
    void RestoreAndLayOut() override
    {
        // Back to the state it had before it was minimised (maximised, as a rule).
        m_frame.setWindowState(m_frame.windowState() & ~Qt::WindowMinimized);
        // Old and new size are equal because only the layout is wanted, not a change of size.
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QResizeEvent resize(m_frame.size(), m_frame.size());
        QCoreApplication::sendEvent(&m_frame, &resize);
    }
    void PostSkinCommand(uint64_t command) override
    {
        platform::PostMessage(platform::TargetHandle(m_frame.WindowHandle()), WM_SKIN_NOTIFY, command);
    }

private:
    CGameFrameWnd& m_frame;
};

}  // namespace

uint64_t FrameSkinMenuButton(CGameFrameWnd& frame, CGameSkin& skin, const QRect& button)
{
    CFrameSkinActions actions(frame);
    QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    // QRect::right() is x + width - 1, hence the + 1: a frame at x 100 and 800 wide has right()
    // 899 and ends at 900.
    int screenWidth = screen ? screen->geometry().width() : frame.frameGeometry().right() + 1;
    QRect outer = frame.frameGeometry();
    return SkinMenuButton(skin, actions, screenWidth, outer.x() + outer.width(), outer.y(), button.y() + button.height(),
                          frame.GetDialogBar());
}

void FrameSkinCommand(CGameFrameWnd& frame, CGameSkin& skin, uint64_t command, const SkinUrlOpener& openUrl)
{
    CFrameSkinActions actions(frame);
    if (openUrl) {
        SkinMenuCommand(skin, frame.GetApp(), actions, command, openUrl);
        return;
    }
    // Without an opener of the caller's, the program's link opener, which shows what it opens.
    SkinMenuCommand(skin, frame.GetApp(), actions, command, [&frame](std::string_view url) {
        GetLinkOpener().OpenUrl(frame.GetApp(), platform::TargetHandle(frame.WindowHandle()), url);
        // Always true, so SkinMenuCommand logs no failure on this route.
        return true;
    });
}

bool FrameApplySkin(CGameFrameWnd& frame, CGameSkin& skin, const std::string& path)
{
    CFrameSkinActions actions(frame);
    return ApplySkinChange(skin, actions, path);
}
