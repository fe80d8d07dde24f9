// The engine's few direct contacts with the desktop: the system-error message box and the
// main-window visibility test. Both go through providers the host installs, so the engine stays
// free of any window system and tests need no screen.
#pragma once

#include <functional>
#include <string>

// Shows text (GBK) in a task-less message box with the stop icon and the given title.
using SystemErrorBoxProvider = std::function<void(const std::string& text, const std::string& title)>;
// Installs the provider; an empty one restores the default, which writes the text to the log.
void SetSystemErrorBoxProvider(SystemErrorBoxProvider provider);

// Shows a message box through the provider (the log without one).
void ShowMessageBox(const std::string& text, const std::string& title);

// Formats the calling thread's last system error (errno) into "%s 由于以下错误而失败: %s" and
// shows it with the title "错误".
void ShowSystemError(const std::string& what);
// The text ShowSystemError shows for an error number.
std::string FormatSystemError(const std::string& what, int errorNumber);

// Answers whether the program's main window exists and is visible.
using MainWindowVisibleQuery = std::function<bool()>;
void SetMainWindowVisibleQuery(MainWindowVisibleQuery query);
// False when no query is installed (no main window).
bool IsMainWindowVisible();
