// The browser view of the panes that show web pages. Pages are shown by the web engine
// (Chromium through Qt WebEngine) with their pictures, style sheets, scripts and frames; a
// link followed inside the page navigates the view, while a page or link that asks for a
// window of its own goes to the desktop's browser through the link handler, as a new browser
// window would. Every navigation, asked for by a caller, a click or a script, in the page or
// in one of its frames, passes OnBeforeNavigate2 first. There is no context menu, and what a
// page asks of the desktop (its boxes, file choosers, camera, microphone, location,
// notifications, clipboard, full screen) is refused with a line in the log. Where the
// web engine cannot start, a plain-text view takes its place (see PlainPageView.h).
#pragma once

#include "shell/HttpClient.h"
#include "shell/PlainPageView.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CWebEnginePage;
class QUrl;
class QWebEnginePage;
class QWebEngineView;

class CFixHtmlView : public QWidget
{
    Q_OBJECT

public:
    // The client fetches pages for the plain-text fallback (not owned; null means the
    // program's default client).
    explicit CFixHtmlView(QWidget* parent = nullptr, IHttpClient* client = nullptr);
    ~CFixHtmlView() override;

    // Loads a page. Headers are "Name: value" lines separated by CR LF; POST data is sent when
    // given (its length is postLength, or the text's length when postLength is 0). The flags
    // and the target frame are accepted for the callers' sake; the page loads in the view.
    void Navigate2(const std::string& url, uint32_t flags = 0, const std::string& targetFrameName = {},
                   const std::string& headers = {}, const std::string& postData = {}, size_t postLength = 0);
    // The address of the page shown or being loaded (GBK).
    const std::string& GetLocationUrl() const { return m_locationUrl; }
    // True while a page is being loaded.
    bool IsBusy() const;
    // Where addresses for the desktop's browser go; by default the platform's opener.
    void SetLinkHandler(std::function<void(const std::string& url)> handler) { m_linkHandler = std::move(handler); }
    // Stops the page being loaded.
    void Stop();

    // Which view shows the pages; made with the first page. The web engine's page (null in
    // the fallback or before the first page) and the fallback's text view (null otherwise).
    bool UsesWebEngine() const { return m_webView != nullptr; }
    QWebEnginePage* GetWebPage() const;
    CPlainPageView* GetTextView() const { return m_textView; }

protected:
    // Setting cancel stops the navigation. The base lets everything through.
    virtual void OnBeforeNavigate2(const std::string& url, bool& cancel);
    // A page finished loading (ok) or failed.
    virtual void OnDocumentComplete(const std::string& url, bool ok);

private:
    friend class CWebEnginePage;
    friend class CNewWindowPage;

    void MakeView();
    // The web engine's questions: may this navigation go on; a page wants a window of its own.
    bool AcceptNavigation(const QUrl& url, int type, bool isMainFrame);
    void OpenInOwnWindow(const QUrl& url);
    void OnPageLoaded(bool ok);
    // One line for what the page asked and was refused, or the engine stopped (the text is
    // cut short); a page gets a few lines, however often it asks.
    void LogPageRequest(const char* what, const std::string& gbkText);
    // A link for the desktop's browser, after OnBeforeNavigate2 let it through.
    void OpenExternally(const std::string& url);

    IHttpClient* m_client;
    std::string m_locationUrl;
    bool m_busy = false;
    // The next main-frame navigation is the caller's own, already let through.
    bool m_ownNavigation = false;
    // Lines written by kind for the refused requests of the page shown; the caller's next page
    // starts again.
    std::map<std::string, int> m_pageRequestsLogged;
    std::function<void(const std::string&)> m_linkHandler;
    QWebEngineView* m_webView = nullptr;
    CWebEnginePage* m_webPage = nullptr;
    CPlainPageView* m_textView = nullptr;
};
