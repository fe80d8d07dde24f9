// The browser view of the panes that show web pages. There is no web engine on this desktop,
// so the view is a rich-text browser that fetches the page itself over HTTP (bounded, on a
// worker thread of its own) and shows it; scripts, frames and pictures of the page are not
// loaded. A link the user clicks is not followed inside the view: it goes to the link
// handler, which opens it in the desktop's browser.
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

class CFixHtmlView : public QTextBrowser
{
    Q_OBJECT

public:
    // The client is not owned; null means the program's default client.
    explicit CFixHtmlView(QWidget* parent = nullptr, IHttpClient* client = nullptr);
    ~CFixHtmlView() override;

    // Loads a page. Headers are "Name: value" lines separated by CR LF; POST data is sent when
    // given (its length is postLength, or the text's length when postLength is 0). Flags and
    // the target frame are accepted for the callers' sake; there are no frames here.
    void Navigate2(const std::string& url, uint32_t flags = 0, const std::string& targetFrameName = {},
                   const std::string& headers = {}, const std::string& postData = {}, size_t postLength = 0);
    // The address of the page shown or being loaded (GBK).
    const std::string& GetLocationUrl() const { return m_locationUrl; }
    // True while a page is being fetched.
    bool IsBusy() const { return m_busy; }
    // Where clicked links go; by default the desktop's browser.
    void SetLinkHandler(std::function<void(const std::string& url)> handler) { m_linkHandler = std::move(handler); }
    // Stops the page being fetched.
    void Stop();

    // How a fetched body becomes the view's text (GBK unless the page says UTF-8).
    static QString DecodePage(std::string_view body, std::string_view contentType);

protected:
    // Every navigation, asked for by a caller or by a click, passes here first; setting cancel
    // stops it. The base lets everything through.
    virtual void OnBeforeNavigate2(const std::string& url, bool& cancel);
    // A page finished loading (ok) or failed.
    virtual void OnDocumentComplete(const std::string& url, bool ok);
    // Nothing of the page is fetched besides the page itself.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Load;
    void OnLinkClicked(const QUrl& link);
    void OnLoaded(uint64_t serial, HttpResponse response, std::string body);
    void ReapLoads();

    IHttpClient* m_client;
    std::string m_locationUrl;
    bool m_busy = false;
    uint64_t m_loadSerial = 0;
    std::function<void(const std::string&)> m_linkHandler;
    std::vector<std::unique_ptr<Load>> m_loads;
};
