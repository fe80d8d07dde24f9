// System-error box and main-window visibility through host-installed providers.
#include "engine/core/EngineMessages.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Holds two host-installed callbacks behind one mutex. A system error travels from errno through
// FormatSystemError to ShowMessageBox, which hands the text to the installed box or to the log.
// Callbacks are copied under the lock and called after it is released, so a provider may call back
// into these functions without deadlocking.
std::mutex g_mutex;
SystemErrorBoxProvider g_errorBox;
MainWindowVisibleQuery g_visibleQuery;

}  // namespace

void SetSystemErrorBoxProvider(SystemErrorBoxProvider provider)
{
    std::lock_guard lock(g_mutex);
    g_errorBox = std::move(provider);
}

std::string FormatSystemError(const std::string& what, int errorNumber)
{
    // The system's own text is English here; it is ASCII and therefore valid GBK as it stands.
    std::string system = std::strerror(errorNumber);
    return what + GBK_TEXT(" 由于以下错误而失败: ") + system;
}

void ShowSystemError(const std::string& what)
{
    // Read before anything else, because building the strings below can itself overwrite errno.
    int error = errno;
    ShowMessageBox(FormatSystemError(what, error), GBK_TEXT("错误"));
}

void ShowMessageBox(const std::string& text, const std::string& title)
{
    SystemErrorBoxProvider provider;
    {
        std::lock_guard lock(g_mutex);
        provider = g_errorBox;
    }
    if (provider)
        provider(text, title);
    else
        WriteLogText(text);
}

void SetMainWindowVisibleQuery(MainWindowVisibleQuery query)
{
    std::lock_guard lock(g_mutex);
    g_visibleQuery = std::move(query);
}

bool IsMainWindowVisible()
{
    MainWindowVisibleQuery query;
    {
        std::lock_guard lock(g_mutex);
        query = g_visibleQuery;
    }
    return query ? query() : false;
}
