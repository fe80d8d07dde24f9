// The browser panes' fallback on a machine where the web engine cannot start: a rich-text view
// that fetches the page itself over HTTP (bounded, on a worker thread of its own) and shows its
// text; scripts, frames and pictures of the page are not loaded. A clicked link goes to the
// browser view that owns it, which decides where it goes.
#pragma once

#include "shell/HttpClient.h"

#include <QTextBrowser>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The most of a page that is taken, and how long a page may take.
constexpr size_t kHtmlPageMaxBytes = 2 * 1024 * 1024;
constexpr uint32_t kHtmlConnectTimeoutMs = 10000;
constexpr uint32_t kHtmlTotalTimeoutMs = 20000;

class CPlainPageView : public QTextBrowser
{
    Q_OBJECT

public:
    // What the view tells its owner: a page loaded (ok) or failed; a link was clicked
    // (resolved against the page, GBK).
    struct Owner
    {
        std::function<void(bool ok)> loaded;
        std::function<void(const std::string& url)> linkClicked;
    };

    // The client is not owned; null means the program's default client.
    CPlainPageView(Owner owner, IHttpClient* client, QWidget* parent = nullptr);
    ~CPlainPageView() override;

    // Fetches the page; the owner has already let the address through.
    void Load(HttpRequest request);
    bool IsBusy() const { return m_busy; }
    void Stop();
    // Clicks a link of the page (a link of the shown text, or one the caller names).
    void ClickLink(const QUrl& link) { OnLinkClicked(link); }

    // How a fetched body becomes the view's text (GBK unless the page says UTF-8).
    static QString DecodePage(std::string_view body, std::string_view contentType);

protected:
    // Nothing of the page is fetched besides the page itself.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Fetch;
    void OnLinkClicked(const QUrl& link);
    void OnLoaded(uint64_t serial, HttpResponse response, std::string body);
    void ReapLoads();

    Owner m_owner;
    IHttpClient* m_client;
    std::string m_url;
    bool m_busy = false;
    uint64_t m_loadSerial = 0;
    std::vector<std::unique_ptr<Fetch>> m_loads;
};
