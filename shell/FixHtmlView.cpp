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
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineRegisterProtocolHandlerRequest>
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
std::string LoggedText(const std::string& text)
{
    constexpr size_t kLoggedBytes = 160;
    std::string shown = text.substr(0, kLoggedBytes);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

void LogRefused(const char* what, const std::string& gbkUrl)
{
    ZrlLogPrintf("%s refused: %s", what, LoggedText(gbkUrl).c_str());
}

// The engine's own console words for a navigation it stopped before asking the page: a local
// file from a page of the net, and a scheme no handler takes.
bool IsStoppedNavigationMessage(const QString& message)
{
    return message.startsWith(QStringLiteral("Not allowed to load local resource:")) ||
           (message.startsWith(QStringLiteral("Failed to launch '")) &&
            message.contains(QStringLiteral("does not have a registered handler")));
}

const char* FeatureName(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Notifications:
        return "notifications";
    case QWebEnginePage::Geolocation:
        return "location";
    case QWebEnginePage::MediaAudioCapture:
        return "microphone";
    case QWebEnginePage::MediaVideoCapture:
        return "camera";
    case QWebEnginePage::MediaAudioVideoCapture:
        return "camera and microphone";
    case QWebEnginePage::MouseLock:
        return "mouse lock";
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return "screen capture";
    }
    return "a feature";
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
// from the net must not fill the program's log) but for the engine's own word that it stopped a
// navigation. The page's boxes and file choosers are refused: the panes show pages, and a modal
// box over the table would keep the player from playing.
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
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override
    {
        if (IsStoppedNavigationMessage(message))
            m_owner.LogPageRequest("navigation stopped by the web engine", platform::Utf8ToGbk(message.toStdString()));
    }
    void javaScriptAlert(const QUrl& origin, const QString&) override
    {
        m_owner.LogPageRequest("page's alert box refused", ToGbk(origin));
    }
    bool javaScriptConfirm(const QUrl& origin, const QString&) override
    {
        m_owner.LogPageRequest("page's confirm box refused", ToGbk(origin));
        return false;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString&, const QString&, QString*) override
    {
        m_owner.LogPageRequest("page's prompt box refused", ToGbk(origin));
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override
    {
        m_owner.LogPageRequest("page's file chooser refused", ToGbk(url()));
        return {};
    }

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
        // Nor does a page read or fill the clipboard.
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        m_webView->setPage(m_webPage);
        // What a page may ask of the desktop (camera, microphone, location, notifications, full
        // screen, files, handlers) is refused.
        connect(m_webPage, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    LogPageRequest((std::string("page's request for ") + FeatureName(feature) + " refused").c_str(),
                                   ToGbk(origin));
                    m_webPage->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(m_webPage, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
            if (!request.toggleOn()) {
                request.accept();
                return;
            }
            LogPageRequest("page's full screen refused", ToGbk(request.origin()));
            request.reject();
        });
        connect(m_webPage, &QWebEnginePage::fileSystemAccessRequested, this,
                [this](QWebEngineFileSystemAccessRequest request) {
                    LogPageRequest("page's file access refused", ToGbk(request.origin()));
                    request.reject();
                });
        connect(m_webPage, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [this](QWebEngineRegisterProtocolHandlerRequest request) {
                    LogPageRequest("page's scheme handler refused", ToGbk(request.origin()));
                    request.reject();
                });
        connect(m_webPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                LogPageRequest(("page not loaded (" + platform::Utf8ToGbk(info.errorString().toStdString()) + ")").c_str(),
                               ToGbk(info.url()));
        });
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
    m_pageRequestsLogged.clear();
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

void CFixHtmlView::LogPageRequest(const char* what, const std::string& gbkText)
{
    // A page that asks in a loop must not fill the log: a few lines of each kind per page, then
    // one that says the rest go unwritten.
    constexpr int kLoggedPerKind = 5;
    int& logged = m_pageRequestsLogged[what];
    if (logged > kLoggedPerKind)
        return;
    if (++logged > kLoggedPerKind) {
        ZrlLogPrintf("%s: further ones of the page %s go without a line", what, LoggedText(m_locationUrl).c_str());
        return;
    }
    ZrlLogPrintf("%s: %s", what, LoggedText(gbkText).c_str());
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
