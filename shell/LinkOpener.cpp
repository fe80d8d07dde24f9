// The link thread and the main window's answer to it.
#include "shell/LinkOpener.h"

#include "comm/ZrlLog.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "shell/GameApp.h"
#include "shell/GameRecords.h"

#include <atomic>

// The byte limit applies to the address alone; the leading text and the dots come on top of it.
std::string OpeningStatusText(std::string_view url)
{
    std::string text = GBK_TEXT("正在打开");
    text += GbkPrefix(url, kOpenUrlStatusBytes);
    text += "...";
    return text;
}

CLinkOpener::CLinkOpener(Opener opener) : m_opener(std::move(opener))
{
    // An empty opener means the platform's own way of opening an address.
    if (!m_opener)
        m_opener = [](const std::string& url) { return platform::OpenUrl(url); };
}

// Waits for running openers, as destroying a std::thread that is still joinable ends the program.
CLinkOpener::~CLinkOpener() { JoinAll(); }

void CLinkOpener::OpenUrl(CGameApp& app, platform::TargetHandle window, std::string_view url)
{
    if (url.empty())
        return;
    app.SetWaitCursor(true);
    app.ShowStatusTextFor(OpeningStatusText(url), kOpenUrlStatusSeconds);
    auto param = std::make_unique<OpenUrlParam>();
    param->window = window;
    param->url = std::string(GbkPrefix(url, kOpenUrlMaxBytes));
    app.SetWaitCursor(false);

    // Clearing out ended threads on each call keeps the list from growing with the number of links
    // opened.
    ReapFinished();
    // Shared by the thread and its list entry, so the flag lives as long as either needs it.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The thread owns the record until it hands it to the window; the opener is copied so the
    // thread needs nothing of this object.
    std::thread thread([opener = m_opener, param = std::move(param), finished]() mutable {
        param->opened = opener(param->url);
        if (!param->opened)
            ZrlLogWrite(("the browser was not started for " + param->url).c_str());
        // Read before the record is moved into the message.
        const platform::TargetHandle target = param->window;
        if (target)
            platform::PostMessage(target, kUrlOpenedMessage, 0, 0,
                                  platform::MakePayload<OpenUrlParam>(std::move(*param)));
        // Set last: once it reads true, joining waits for no more than the thread's exit.
        finished->store(true);
    });
    std::lock_guard guard(m_lock);
    m_workers.push_back(Worker{std::move(thread), std::move(finished)});
}

bool CLinkOpener::OnUrlOpened(CGameApp& app, platform::Message& message)
{
    OpenUrlParam param;
    const bool ours = message.TakePayload(param);
    // The status line is cleared whether or not the message carried a record; the result tells
    // which.
    app.ShowStatusText("", false);
    return ours;
}

void CLinkOpener::JoinAll()
{
    std::vector<Worker> workers;
    {
        std::lock_guard guard(m_lock);
        // Taken out under the lock and joined outside it, so the lock is not held during a long
        // wait.
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
}

void CLinkOpener::ReapFinished()
{
    std::lock_guard guard(m_lock);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->finished->load()) {
            // Must come before erase, which destroys the thread object.
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

CLinkOpener& GetLinkOpener()
{
    static CLinkOpener opener;
    return opener;
}
