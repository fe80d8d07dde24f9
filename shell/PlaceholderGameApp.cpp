// The placeholder application object and its run on the desktop.
#include "shell/PlaceholderGameApp.h"

#include "engine/Screen.h"
#include "shell/GameFrameWndBasic.h"
#include "shell/GameFrameWndRun.h"

#include <memory>

// Assembles a runnable program around an empty green table: RunPlaceholderProgram builds the
// application and passes RunGameProgram a factory that joins the basic frame to the application's
// table host.
void CEmptyTableScene::InitObjects()
{
    Scene().GetScreen().SetBackgroundColour(kTableGreen, 0);
    InvalidateScreen();
}

CPlaceholderGameApp::CPlaceholderGameApp(std::string codeName, int defaultPort, int versionMajor, int versionMinor)
    : CGameApp(std::move(codeName), defaultPort, versionMajor, versionMinor), m_connection(*this),
      m_notifyHandler(*this)
{
}

bool CPlaceholderGameApp::InitInstance(std::string_view commandLine)
{
    // Loaded ahead of the base class's start-up, so the key settings are already in place while
    // that runs.
    LoadKeySettings();
    return CGameApp::InitInstance(commandLine);
}

bool CPlaceholderGameApp::AskYesNo(const std::string& text) { return AskYesNoOnDesktop(text); }

void CPlaceholderGameApp::SetWaitCursor(bool waiting) { SetWaitCursorOnDesktop(waiting); }

int RunPlaceholderProgram(std::string codeName, int defaultPort, int argc, char** argv)
{
    auto app = std::make_unique<CPlaceholderGameApp>(std::move(codeName), defaultPort, 1, 1);
    // The factory captures this reference, which holds because app owns the object until
    // RunGameProgram has returned.
    CPlaceholderGameApp& program = *app;
    return RunGameProgram(program, argc, argv, [&program](CGameApp& owner) -> std::unique_ptr<CGameFrameWnd> {
        return std::make_unique<CGameBasicFrame>(owner, program.TableHost());
    });
}
