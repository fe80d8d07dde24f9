// The browser view: the web engine's page with the program's navigation rules, or the
// plain-text fallback.
#include "shell/FixHtmlView.h"

#include "comm/ZrlLog.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "shell/WebEngineQt.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

std::string ToGbk(const QUrl& url)
{
    return platform::Utf8ToGbk(url.toString().toStdString());
}

QUrl FromGbk(const std::string& url)
{
    return QUrl(QString::fromStdString(platform::GbkToUtf8(url)));
}

// Where a pane may go, in its page or any of its frames: the web, the empty page and the
// program's own "app:" commands. Anything else (files, data, scripts in an address, other
// programs' schemes) could read the disk or hand the address to another program.
bool IsPaneAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return true;
    if (scheme == QLatin1String(kAppScheme))
        return true;
    return url.toString() == QStringLiteral("about:blank");
}

// The cause goes to the log, the address cut short: a page can make it as long as it likes.
void LogRefused(const char* what, const std::string& gbkUrl)
{
    constexpr size_t kLoggedBytes = 160;
    std::string shown = gbkUrl.substr(0, kLoggedBytes);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    ZrlLogPrintf("%s refused: %s", what, shown.c_str());
}

// "Name: value" lines separated by CR LF; empty lines are skipped.
template <class Each>
void ForEachHeader(const std::string& headers, Each each)
{
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        if (end > start)
            each(headers.substr(start, end - start));
        start = end + 2;
    }
}

}  // namespace

// The page of the view: navigations are asked of the view, new windows become a page whose
// address goes to the desktop's browser, and the page's console messages are dropped (a page
// from the net must not fill the program's log).
class CWebEnginePage : public QWebEnginePage
{
public:
    CWebEnginePage(CFixHtmlView& owner, QObject* parent) : QWebEnginePage(parent), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_owner.AcceptNavigation(url, int(type), isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    CFixHtmlView& m_owner;
};

// A window the page asked for: its first address is taken for the desktop's browser and the
// page goes without loading anything.
class CNewWindowPage : public QWebEnginePage
{
public:
    CNewWindowPage(CFixHtmlView& owner, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(&owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !m_taken) {
            m_taken = true;
            QPointer<CFixHtmlView> owner = m_owner;
            // Answered after the engine's call returns: the page is not deleted inside it.
            QTimer::singleShot(0, this, [this, owner, url] {
                if (owner)
                    owner->OpenInOwnWindow(url);
                deleteLater();
            });
        }
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    QPointer<CFixHtmlView> m_owner;
    bool m_taken = false;
};

QWebEnginePage* CWebEnginePage::createWindow(WebWindowType)
{
    return new CNewWindowPage(m_owner, profile(), this);
}

CFixHtmlView::CFixHtmlView(QWidget* parent, IHttpClient* client) : QWidget(parent), m_client(client)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

CFixHtmlView::~CFixHtmlView()
{
    // The page (a child of its view) goes with the view, after this object's own part: it
    // reports nothing more to it.
    if (m_webPage)
        disconnect(m_webPage, nullptr, this, nullptr);
}

void CFixHtmlView::MakeView()
{
    if (m_webView || m_textView)
        return;
    if (WebEngineAvailable()) {
        m_webView = new QWebEngineView(this);
        m_webView->setContextMenuPolicy(Qt::NoContextMenu);
        m_webPage = new CWebEnginePage(*this, m_webView);
        InstallAppSchemeHandler(m_webPage->profile());
        QWebEngineSettings* settings = m_webPage->settings();
        // Only a click opens a window; a page cannot open them by itself.
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // Loading a page never takes the keyboard from the chat input.
        settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        // A link of a scheme the engine does not know is not handed to the desktop.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        m_webView->setPage(m_webPage);
        connect(m_webPage, &QWebEnginePage::loadStarted, this, [this] { m_busy = true; });
        connect(m_webPage, &QWebEnginePage::loadFinished, this, [this](bool ok) { OnPageLoaded(ok); });
        connect(m_webPage, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                    if (status != QWebEnginePage::NormalTerminationStatus)
                        ZrlLogPrintf("the page %s ended abnormally (%d, %d)", m_locationUrl.c_str(), int(status), code);
                });
        layout()->addWidget(m_webView);
        return;
    }
    CPlainPageView::Owner owner;
    owner.loaded = [this](bool ok) { OnPageLoaded(ok); };
    owner.linkClicked = [this](const std::string& url) {
        bool cancel = false;
        OnBeforeNavigate2(url, cancel);
        if (!cancel)
            OpenExternally(url);
    };
    m_textView = new CPlainPageView(std::move(owner), m_client, this);
    layout()->addWidget(m_textView);
}

void CFixHtmlView::Navigate2(const std::string& url, uint32_t, const std::string&, const std::string& headers,
                             const std::string& postData, size_t postLength)
{
    bool cancel = false;
    OnBeforeNavigate2(url, cancel);
    if (cancel)
        return;
    if (!IsPaneAddress(FromGbk(url))) {
        LogRefused("page address", url);
        return;
    }
    MakeView();
    const std::string body =
        postData.empty() ? std::string() : postData.substr(0, postLength ? std::min(postLength, postData.size()) : postData.size());
    m_locationUrl = url;
    if (m_textView) {
        HttpRequest request;
        request.url = url;
        ForEachHeader(headers, [&](const std::string& line) { request.headers.push_back(line); });
        if (!body.empty()) {
            request.post = true;
            request.postData = body;
        }
        m_busy = true;
        m_textView->Load(std::move(request));
        return;
    }
    QWebEngineHttpRequest request(FromGbk(url));
    ForEachHeader(headers, [&](const std::string& line) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return;
        size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ')
            ++value;
        request.setHeader(QByteArray::fromStdString(line.substr(0, colon)), QByteArray::fromStdString(line.substr(value)));
    });
    if (!body.empty()) {
        request.setMethod(QWebEngineHttpRequest::Post);
        request.setPostData(QByteArray::fromStdString(body));
    }
    m_busy = true;
    m_ownNavigation = true;
    m_webPage->load(request);
}

bool CFixHtmlView::IsBusy() const
{
    if (m_textView)
        return m_textView->IsBusy();
    return m_busy;
}

void CFixHtmlView::Stop()
{
    if (m_textView)
        m_textView->Stop();
    if (m_webPage)
        m_webPage->triggerAction(QWebEnginePage::Stop);
    m_busy = false;
}

QWebEnginePage* CFixHtmlView::GetWebPage() const { return m_webPage; }

bool CFixHtmlView::AcceptNavigation(const QUrl& url, int type, bool isMainFrame)
{
    // Redirects too: a server may send the page anywhere.
    if (!IsPaneAddress(url)) {
        LogRefused(isMainFrame ? "page address" : "frame address", ToGbk(url));
        return false;
    }
    if (isMainFrame && m_ownNavigation && type == QWebEnginePage::NavigationTypeTyped) {
        m_ownNavigation = false;
        return true;
    }
    // A server's redirect belongs to the navigation that was already let through.
    if (type == QWebEnginePage::NavigationTypeRedirect)
        return true;
    const std::string gbk = ToGbk(url);
    bool cancel = false;
    OnBeforeNavigate2(gbk, cancel);
    if (cancel)
        return false;
    if (isMainFrame)
        m_locationUrl = gbk;
    return true;
}

void CFixHtmlView::OpenInOwnWindow(const QUrl& url)
{
    const std::string gbk = ToGbk(url);
    bool cancel = false;
    OnBeforeNavigate2(gbk, cancel);
    if (!cancel)
        OpenExternally(platform::Utf8ToGbk(url.toString(QUrl::FullyEncoded).toStdString()));
}

void CFixHtmlView::OpenExternally(const std::string& url)
{
    // The same rule as the program's opener, also for a link handler that opens by other means.
    if (!platform::IsBrowserAddress(url)) {
        LogRefused("link for the browser", url);
        return;
    }
    if (m_linkHandler)
        m_linkHandler(url);
    else if (!platform::OpenUrl(url))
        ZrlLogWrite(("link not opened: " + url).c_str());
}

void CFixHtmlView::OnPageLoaded(bool ok)
{
    // A navigation that was refused ends a load that never started.
    const bool wasLoading = m_busy || m_textView;
    m_busy = false;
    if (wasLoading)
        OnDocumentComplete(m_locationUrl, ok);
}

void CFixHtmlView::OnBeforeNavigate2(const std::string&, bool&) {}

void CFixHtmlView::OnDocumentComplete(const std::string&, bool) {}
