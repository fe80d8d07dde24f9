// The browser panes on a machine where the web engine cannot start (its helper program is
// not where the environment says): the plain-text view takes its place and says why, a page
// fetched and shown, GBK and UTF-8 pages, failures and caps, "app:" addresses in any case
// reaching the program instead of navigating, clicked links going to the link handler, and a
// view that goes while its page still loads.
#include "platform/Gbk.h"
#include "shell/HtmlCtrl.h"
#include "shell/WebEngineQt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QUrl>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// An HTTP client that never touches the network. A test fills in the reply before navigating, and
// Fetch records what was asked. The strings have no lock, so tests read them only once loading has
// ended.
class CPageClient : public IHttpClient
{
public:
    std::string body;
    std::string contentType = "text/html";
    HttpStatus status = HttpStatus::Ok;
    std::atomic<bool> holdUntilCancelled{false};
    std::atomic<int> fetches{0};
    std::string lastUrl;
    HttpRequest lastRequest;

    HttpResponse Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece) override
    {
        ++fetches;
        lastUrl = request.url;
        lastRequest = request;
        HttpResponse response;
        response.contentType = contentType;
        // Spins until the request's cancel flag is set or the hold is cleared. With no cancel flag
        // in the request, only clearing the hold ends it.
        while (holdUntilCancelled.load() && !(request.cancel && request.cancel->load())) {
        }
        // Runs even without a hold, so a request cancelled early reports Cancelled and delivers no
        // bytes.
        if (request.cancel && request.cancel->load()) {
            response.status = HttpStatus::Cancelled;
            return response;
        }
        response.status = status;
        // The body goes out as a single piece and only for Ok; any other status reaches the view
        // with no content at all.
        if (status == HttpStatus::Ok && onPiece)
            onPiece({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
        return response;
    }
};

class CRecordingHtmlCtrl : public CHtmlCtrl
{
public:
    using CHtmlCtrl::CHtmlCtrl;
    void OnAppCommand(const std::string& command) override { commands.push_back(command); }
    void OnDocumentComplete(const std::string& url, bool ok) override { completed.emplace_back(url, ok); }
    // Acts as a press on a link in the plain-text view. The assertion leaves only this function,
    // so on a null view the test records a failure and carries on.
    void Click(const QUrl& url)
    {
        ASSERT_NE(GetTextView(), nullptr);
        GetTextView()->ClickLink(url);
    }
    // Gives an empty string both for an empty page and when there is no text view.
    QString Text() const { return GetTextView() ? GetTextView()->toPlainText() : QString(); }
    std::vector<std::string> commands;
    std::vector<std::pair<std::string, bool>> completed;
};

class WebBrowserFallback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            // Must be set before PrepareWebEngine and the QApplication, so that the engine looks
            // for its helper at a path that does not exist. If an application already exists, the
            // whole block is skipped and s_app stays null.
            qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
            PrepareWebEngine();
            // QApplication keeps references to argc and argv, so they are static to outlive it.
            static int argc = 1;
            static char name[] = "WebBrowser_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { s_app.reset(); }
    // Bounded by 100000 passes rather than by time. It returns silently if the view is still busy,
    // leaving the caller's expectations to fail.
    static void WaitUntilLoaded(CFixHtmlView& view)
    {
        for (int i = 0; i < 100000 && view.IsBusy(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    static std::unique_ptr<QApplication> s_app;
};
std::unique_ptr<QApplication> WebBrowserFallback::s_app;

}  // namespace

TEST_F(WebBrowserFallback, ShowsAGbkPageAndReportsItComplete)
{
    CPageClient client;
    // Neither the page nor its content type names a charset, so this covers the GBK default.
    client.body = "<html><body><p>" + GBK_TEXT("欢迎光临") + "</p></body></html>";
    CRecordingHtmlCtrl view(nullptr, &client);
    view.Navigate2("http://ad.example.org/advert/window/7/qz.htm");
    WaitUntilLoaded(view);
    EXPECT_EQ(client.lastUrl, "http://ad.example.org/advert/window/7/qz.htm");
    EXPECT_FALSE(view.UsesWebEngine());
    EXPECT_EQ(view.GetWebPage(), nullptr);
    EXPECT_NE(WebEngineUnavailableCause().find("/nonexistent/QtWebEngineProcess"), std::string::npos)
        << WebEngineUnavailableCause();
    EXPECT_EQ(view.Text().toStdString(), "欢迎光临");
    ASSERT_EQ(view.completed.size(), 1u);
    EXPECT_TRUE(view.completed.front().second);
    EXPECT_EQ(client.lastRequest.maxBodyBytes, kHtmlPageMaxBytes);
}

TEST_F(WebBrowserFallback, DecodesUtf8PagesAndStopsAtANul)
{
    // The charset named in the page's own meta tag is enough when the content type is empty.
    // Decoding leaves the tags in place.
    EXPECT_EQ(CPlainPageView::DecodePage("<meta charset=\"UTF-8\">\xe4\xbd\xa0", "").toStdString(),
              "<meta charset=\"UTF-8\">你");
    // The same character as two GBK bytes, with the charset taken from the content type this time.
    EXPECT_EQ(CPlainPageView::DecodePage("\xc4\xe3", "text/html; charset=gb2312").toStdString(), "你");
    // The explicit length 5 carries the NUL into the string; a plain literal would end at "ab" and
    // prove nothing.
    EXPECT_EQ(CPlainPageView::DecodePage(std::string("ab\0cd", 5), "text/plain").toStdString(), "ab");
    // Bytes that are no GBK at all still give a text.
    EXPECT_FALSE(CPlainPageView::DecodePage("\xff\xff\x80", "").isNull());
}

TEST_F(WebBrowserFallback, AFailedPageShowsNothingAndSaysSo)
{
    CPageClient client;
    client.status = HttpStatus::TooLarge;
    CRecordingHtmlCtrl view(nullptr, &client);
    view.Navigate2("http://ad.example.org/x.htm");
    WaitUntilLoaded(view);
    EXPECT_TRUE(view.Text().isEmpty());
    ASSERT_EQ(view.completed.size(), 1u);
    EXPECT_FALSE(view.completed.front().second);
}

TEST_F(WebBrowserFallback, AppAddressesInAnyCaseReachTheProgramWithoutThePrefix)
{
    CPageClient client;
    CRecordingHtmlCtrl view(nullptr, &client);
    std::vector<std::string> opened;
    view.SetLinkHandler([&](const std::string& url) { opened.push_back(url); });
    // Handled inside Navigate2 itself, which is why the fetch count can be checked without pumping
    // events.
    view.Navigate2("APP:showskin");
    // Neither a command nor a page the pane may show: refused before anything is fetched.
    view.Navigate2("apple://not-an-app-command");
    EXPECT_EQ(client.fetches.load(), 0);
    view.Navigate2("http://ad.example.org/advert/window/7/qz.htm");
    WaitUntilLoaded(view);
    view.Click(QUrl("App:buy?id=3"));
    // One command from the caller and one from the click, in that order; the query after "buy" is
    // kept.
    EXPECT_EQ(view.commands, (std::vector<std::string>{"showskin", "buy?id=3"}));
    EXPECT_EQ(client.fetches.load(), 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(WebBrowserFallback, ClickedLinksGoToTheBrowserResolvedAgainstThePage)
{
    CPageClient client;
    client.body = "<a href=\"more.htm\">more</a>";
    CRecordingHtmlCtrl view(nullptr, &client);
    std::vector<std::string> opened;
    view.SetLinkHandler([&](const std::string& url) { opened.push_back(url); });
    view.Navigate2("http://ad.example.org/dir/page.htm");
    WaitUntilLoaded(view);
    // Relative to /dir/page.htm this becomes /dir/more.htm. The fetch count stays at 1 because the
    // click does not load anything in the pane.
    view.Click(QUrl("more.htm"));
    EXPECT_EQ(opened, std::vector<std::string>{"http://ad.example.org/dir/more.htm"});
    EXPECT_EQ(client.fetches.load(), 1);
}

TEST_F(WebBrowserFallback, HeadersAndPostDataTravelWithTheRequest)
{
    CPageClient client;
    CRecordingHtmlCtrl view(nullptr, &client);
    // The header block is split at each CRLF, with no empty entry after the last one. The length 3
    // cuts "a=1&b=2" down to "a=1".
    view.Navigate2("http://ad.example.org/form", 0, "", "X-One: 1\r\nX-Two: 2\r\n", "a=1&b=2", 3);
    WaitUntilLoaded(view);
    EXPECT_EQ(client.lastRequest.headers, (std::vector<std::string>{"X-One: 1", "X-Two: 2"}));
    EXPECT_TRUE(client.lastRequest.post);
    EXPECT_EQ(client.lastRequest.postData, "a=1");
}

TEST_F(WebBrowserFallback, AViewThatGoesWhileLoadingStopsItsFetch)
{
    CPageClient client;
    client.holdUntilCancelled = true;
    auto view = std::make_unique<CRecordingHtmlCtrl>(nullptr, &client);
    view->Navigate2("http://ad.example.org/slow.htm");
    EXPECT_TRUE(view->IsBusy());
    // Fetch is still spinning here, and only the cancel flag can release it, so destroying the
    // view has to set that flag. The client is declared first and so outlives the view.
    view.reset();
    // Gives events still queued by the load a chance to run now that the view is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(client.fetches.load(), 1);
}

TEST_F(WebBrowserFallback, TakesThePlaceOfItsPlaceholder)
{
    QWidget pane;
    auto* placeholder = new QLabel(&pane);
    placeholder->setProperty(kControlIdProperty, 135);
    placeholder->setGeometry(4, 30, 200, 100);
    CPageClient client;
    CRecordingHtmlCtrl view(nullptr, &client);
    // No child carries id 136, so the call fails and the placeholder stays for the next one.
    EXPECT_FALSE(view.CreateFromStatic(136, &pane));
    ASSERT_TRUE(view.CreateFromStatic(135, &pane));
    EXPECT_EQ(view.parentWidget(), &pane);
    EXPECT_EQ(view.geometry(), QRect(4, 30, 200, 100));
    EXPECT_EQ(pane.findChildren<QLabel*>().size(), 0);
    // A parent widget deletes its children, which must not happen to a view on the stack, so it is
    // detached first.
    view.setParent(nullptr);
}
