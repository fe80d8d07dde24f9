// Start-up of the web engine and the test whether it can run.
#include "shell/WebEngineQt.h"

#include "comm/ZrlLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <mutex>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// Qt's own places for the helper program and the resources, unless the environment names others.
QString HelperProgramPath()
{
    const QString named = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!named.isEmpty())
        return named;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
}

QString ResourcesFolder()
{
    const QString named = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!named.isEmpty())
        return named;
    return QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
}

// The user's own choice, in the variable Qt reads for it or as Chromium's own flag: the program
// never switches the sandbox off by itself.
bool SandboxSwitchedOffByUser()
{
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
           qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

std::string FindCause()
{
    const QFileInfo helper(HelperProgramPath());
    if (!helper.isFile() || !helper.isExecutable())
        return "the helper program " + helper.filePath().toStdString() + " is missing";
    const QFileInfo resources(ResourcesFolder() + QStringLiteral("/qtwebengine_resources.pak"));
    if (!resources.isFile())
        return "its resources " + resources.filePath().toStdString() + " are missing";
    // Chromium refuses to start its sandbox for root; a page from the net is not run without it
    // unless the user said so.
    if (::geteuid() == 0 && !SandboxSwitchedOffByUser())
        return "running as root, where Chromium's sandbox cannot start (QTWEBENGINE_DISABLE_SANDBOX=1 runs pages "
               "without it)";
    if (kSanitizedBuild)
        return "this build runs with the address sanitizer, which Chromium's own code does not pass";
    return {};
}

// Without a handler the engine would not ask the page about such an address at all.
class CAppSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

std::string& Cause()
{
    static std::string cause;
    return cause;
}

}  // namespace

void PrepareWebEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QWebEngineUrlScheme scheme(kAppScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(scheme);
        // The engine's dump of its graphics set-up is for Qt's developers, not for our log.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    });
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool WebEngineAvailable()
{
    static const bool available = [] {
        PrepareWebEngine();
        Cause() = FindCause();
        if (!Cause().empty()) {
            ZrlLogPrintf("web pages are shown as plain text: %s", Cause().c_str());
            return false;
        }
        if (SandboxSwitchedOffByUser())
            ZrlLogWrite("Chromium's sandbox is switched off by the environment: web pages run without it");
        // Without a screen there is no GPU to draw with; Chromium draws in software.
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
            QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
            if (!flags.contains("--disable-gpu")) {
                flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
                qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
            }
        }
        return true;
    }();
    return available;
}

void InstallAppSchemeHandler(QWebEngineProfile* profile)
{
    if (!profile || profile->urlSchemeHandler(kAppScheme))
        return;
    // The profile owns the handler.
    profile->installUrlSchemeHandler(kAppScheme, new CAppSchemeHandler(profile));
}

const std::string& WebEngineUnavailableCause()
{
    WebEngineAvailable();
    return Cause();
}
