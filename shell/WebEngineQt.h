// Chromium, through Qt WebEngine, behind the browser panes: what has to be in place before the
// Qt application exists (the "app:" address scheme, the shared GL contexts), and whether the engine can start on this machine at all.
// Where it cannot, the panes show pages as plain text, and the log says so once.
#pragma once

#include <string>

// The scheme of the addresses a page uses to talk to the program.
constexpr const char* kAppScheme = "app";

// Call before the QApplication is made. Chromium's sandbox stays on unless the user switches it
// off (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS). Harmless to
// call more than once and after the application exists (then only what can still be set is set).
void PrepareWebEngine();

// True when the web engine can show pages here; decided once. False for a program run as root
// without the user's sandbox switch (Chromium's sandbox cannot start for root), in a build with
// the address sanitizer (Chromium's own code does not run clean under it), without the
// engine's helper program or its resources.
bool WebEngineAvailable();

class QWebEngineProfile;

// The profile's handler of "app:" addresses, so the engine asks the page about them (a page
// lets none through; one that gets through is refused). Installed once per profile.
void InstallAppSchemeHandler(QWebEngineProfile* profile);

// Why the engine is not used, empty when it is.
const std::string& WebEngineUnavailableCause();
