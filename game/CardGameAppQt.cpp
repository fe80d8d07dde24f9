// The card games' application objects on the desktop.
#include "game/CardGameAppQt.h"

#include "game/MainFrame.h"
#include "shell/WebEngineQt.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// Narrower screens are small: the table takes a fixed logical size and the panes shrink.
constexpr int kSmallScreenBelow = 801;
}  // namespace

void ApplyDesktopScreen(CCardGameApp& app)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect geometry = screen->geometry();
    app.SetScreenResolution(geometry.width(), geometry.height());
    app.SetSmallScreen(geometry.width() < kSmallScreenBelow);
}

std::unique_ptr<CGameFrameWnd> MakeCardMainFrame(CGameApp& app) { return std::make_unique<CMainFrame>(app); }

int RunCardProgram(CCardGameApp& app, int argc, char** argv)
{
    // The web engine's switches must be set before the Qt application exists.
    PrepareWebEngine();
    return RunGameProgram(app, argc, argv, &MakeCardMainFrame);
}
