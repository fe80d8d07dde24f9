// A program's life on the desktop: the Qt application, the UI thread's message pump, the
// status dialog, the lobby link from the hand-over, the application's start-up, the main
// window shown maximised, the message loop, and the shut-down in the reverse order.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CGameApp;
class CGameFrameWnd;

using FrameFactory = std::function<std::unique_ptr<CGameFrameWnd>(CGameApp&)>;

// Runs the program and returns its exit code. The application object is the caller's; the
// frame is made by the factory once the start-up has succeeded.
int RunGameProgram(CGameApp& app, int argc, char** argv, const FrameFactory& makeFrame);

// The desktop's side of two application hooks: a yes/no question in the program's title, and
// the wait cursor while a request blocks the UI thread.
bool AskYesNoOnDesktop(const std::string& gbkText);
void SetWaitCursorOnDesktop(bool waiting);

// Installs the engine's message boxes, its resource-failure exit and its main-window query on
// the program's own message box and the given frame (null: no main window).
void InstallEngineDesktopProviders(CGameFrameWnd* frame);
