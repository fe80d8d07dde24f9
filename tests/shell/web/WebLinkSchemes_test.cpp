// The browser panes against a hostile page, on the web engine: links, window links, server and
// page redirects, scripts and frames that lead to file:, javascript:, data: and a scheme of
// another program go nowhere. The pane keeps its page (a server's redirect to a file or data
// ends on the engine's own error page), the desktop's opener (a recorder here) gets only the
// http window link, and nothing is handed to the desktop's handlers of those schemes.
#include "platform/Process.h"
#include "shell/HtmlCtrl.h"
#include "shell/WebEngineQt.h"
#include "tests/shell/web/WebPageDriver.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the desktop would be asked to open by Qt itself (an unknown scheme's link handed on).
class CDesktopHandlerRecorder : public QObject
{
    Q_OBJECT

public:
    std::vector<std::string> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

class CRecordingHtmlCtrl : public CHtmlCtrl
{
public:
    using CHtmlCtrl::CHtmlCtrl;
    void OnAppCommand(const std::string& command) override { commands.push_back(command); }
    void OnDocumentComplete(const std::string& url, bool ok) override { completed.emplace_back(url, ok); }
    std::vector<std::string> commands;
    std::vector<std::pair<std::string, bool>> completed;
};

const char* const kOtherSchemes[] = {"file", "javascript", "data", "zorvq"};

// The hostile site: every road to each scheme, and one http window link that may open.
void WriteSite(const std::filesystem::path& folder, const std::string& secret)
{
    std::filesystem::create_directories(folder);
    const std::string targets[] = {"file://" + secret, "javascript:void(location.href='zorvq://from-script')",
                                   "data:text/html,<title>data</title>", "zorvq://open?x=1"};
    std::ofstream page(folder / "links.html");
    // The page counts the presses that reach it, so that a click is known to have landed.
    page << "<html><head><title>links</title><style>a{display:block;height:30px}</style><script>"
            "window.downs=0;document.addEventListener('mousedown',function(){window.downs++;},true);"
            "</script></head><body>";
    for (size_t i = 0; i < 4; ++i) {
        page << "<a id='" << kOtherSchemes[i] << "' href=\"" << targets[i] << "\">" << kOtherSchemes[i] << "</a>";
        page << "<a id='" << kOtherSchemes[i] << "-window' target='_blank' href=\"" << targets[i] << "\">w</a>";
    }
    page << "<a id='go-file' href='/go?to=file%3A%2F%2F" << secret << "'>go-file</a>";
    page << "<a id='go-data' href='/go?to=data%3Atext%2Fhtml%2Cx'>go-data</a>";
    page << "<a id='go-zorvq' href='/go?to=zorvq%3A%2F%2Fredirected'>go-zorvq</a>";
    page << "<a id='web-window' target='_blank' href='http://127.0.0.1:9/shop.htm'>shop</a>";
    page << "</body></html>\n";
    for (size_t i = 0; i < 4; ++i)
        std::ofstream(folder / (std::string("refresh-") + kOtherSchemes[i] + ".html"))
            << "<html><head><title>refresh</title><meta http-equiv='refresh' content=\"0;url=" << targets[i]
            << "\"></head><body>r</body></html>\n";
    std::ofstream(folder / "script-move.html")
        << "<html><head><title>moved</title></head><body><script>"
           "setTimeout(function(){location.href='file://"
        << secret << "';},0);setTimeout(function(){location.href='zorvq://moved';},10);</script></body></html>\n";
    std::ofstream frames(folder / "frames.html");
    frames << "<html><head><title>frames</title></head><body>";
    for (size_t i = 0; i < 4; ++i)
        frames << "<iframe id='f" << i << "' src=\"" << targets[i] << "\"></iframe>";
    frames << "</body></html>\n";
}

class WebLinkSchemes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            PrepareWebEngine();
            static int argc = 1;
            static char name[] = "WebLinkSchemes_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override
    {
        if (!WebEngineAvailable())
            GTEST_SKIP() << "the web engine cannot start here: " << WebEngineUnavailableCause();
        m_folder = std::filesystem::temp_directory_path() / ("weblinks_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_secret = (m_folder / "secret.html").string();
        std::ofstream(m_secret) << "<html><head><title>secret</title></head><body>secret</body></html>\n";
        WriteSite(m_folder / "site", m_secret);
        m_server = std::make_unique<CToolProcess>("tests/support/page_server.py",
                                                  std::vector<std::string>{(m_folder / "site").string()});
        ASSERT_TRUE(m_server->Running());
        // The desktop's opener is a recorder; the desktop's own handlers of the schemes too.
        const std::filesystem::path opener = m_folder / "opener.sh";
        m_opened = m_folder / "opened.txt";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_opened.string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        platform::SetUrlOpener(opener.string());
        for (const char* scheme : kOtherSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_desktop, "Open");
        m_view = std::make_unique<CRecordingHtmlCtrl>();
        m_view->resize(400, 600);
        m_view->show();
    }
    void TearDown() override
    {
        for (const char* scheme : kOtherSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        platform::SetUrlOpener("xdg-open");
        m_view.reset();
        m_server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server->Port()) + "/" + path;
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    template <class Condition>
    static bool RunUntil(Condition condition, int milliseconds = 15000)
    {
        return web_test::PumpUntil(&Pump, condition, milliseconds);
    }
    bool Load(const std::string& path)
    {
        const size_t before = m_view->completed.size();
        m_view->Navigate2(Url(path));
        return RunUntil([&] { return m_view->completed.size() > before; }) && m_view->completed.back().second;
    }
    std::string RunScript(const QString& script)
    {
        return web_test::RunPageScript(*m_view->GetWebPage(), script, &Pump).toString().toStdString();
    }
    // A click on the element, again until the page has seen the press (input reaches a page
    // that has just loaded only once the engine has laid it out on the screen).
    void Click(const std::string& id)
    {
        auto* web = m_view->findChild<QWebEngineView*>();
        ASSERT_NE(web, nullptr);
        const int before = RunScript("String(window.downs)") == "" ? 0 : std::stoi(RunScript("String(window.downs)"));
        for (int attempt = 0; attempt < 20; ++attempt) {
            ASSERT_TRUE(web_test::ClickPageElement(*web, QString::fromStdString(id), &Pump)) << id;
            if (RunUntil([&] { return RunScript("String(window.downs)") != std::to_string(before); }, 250))
                return;
        }
        ADD_FAILURE() << "the page never saw the click on " << id;
    }
    std::string Opened() const
    {
        std::ifstream in(m_opened);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Where the page is and what it shows.
    std::string Where() { return RunScript("location.href + '|' + document.title"); }

    std::filesystem::path m_folder;
    std::filesystem::path m_opened;
    std::string m_secret;
    std::unique_ptr<CToolProcess> m_server;
    std::unique_ptr<CRecordingHtmlCtrl> m_view;
    CDesktopHandlerRecorder m_desktop;
};

TEST_F(WebLinkSchemes, LinkSchemesRefused_LinksWindowsAndServerRedirectsGoNowhere)
{
    const std::string here = Url("links.html") + "|links";
    for (const char* scheme : kOtherSchemes) {
        ASSERT_TRUE(Load("links.html"));
        ASSERT_EQ(Where(), here);
        Click(scheme);
        Click(std::string(scheme) + "-window");
        RunUntil([] { return false; }, 200);
        EXPECT_EQ(Where(), here) << scheme;
    }
    // The server sends the pane to another program's scheme: refused, the page stays.
    ASSERT_TRUE(Load("links.html"));
    Click("go-zorvq");
    ASSERT_TRUE(m_server->Saw("get /go?to=zorvq", 5000)) << Where();
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Where(), here);
    // The one web address in a window of its own reaches the desktop's browser: what came
    // before it has had its turn.
    ASSERT_TRUE(Load("links.html"));
    Click("web-window");
    ASSERT_TRUE(RunUntil([&] { return Opened().find("shop.htm") != std::string::npos; })) << Opened();
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(Opened(), "http://127.0.0.1:9/shop.htm\n");
    EXPECT_EQ(Where(), here);

    // The server sends it to a file or data: the engine itself refuses such a redirect and shows
    // its error page for the address clicked; neither the file nor the data is shown.
    for (const char* redirect : {"go-file", "go-data"}) {
        ASSERT_TRUE(Load("links.html"));
        Click(redirect);
        ASSERT_TRUE(RunUntil([&] { return Where() != here; }, 5000)) << redirect;
        const std::string where = Where();
        EXPECT_EQ(where.rfind("chrome-error:", 0), 0u) << redirect << " " << where;
        EXPECT_EQ(where.find("secret"), std::string::npos) << where;
    }

    EXPECT_EQ(Opened(), "http://127.0.0.1:9/shop.htm\n");
    EXPECT_TRUE(m_desktop.opened.empty()) << m_desktop.opened.front();
    EXPECT_TRUE(m_view->commands.empty());
}

TEST_F(WebLinkSchemes, LinkSchemesRefused_PageRedirectsScriptsAndFramesStayOnTheWeb)
{
    // A page that moves on by itself may report itself complete before the move, after it or
    // not at all, and a late report of the page before may come first: what counts is that the
    // page arrives and stays.
    const auto arrivesAndStays = [&](const std::string& page, const std::string& title) {
        const std::string expected = Url(page) + "|" + title;
        m_view->Navigate2(Url(page));
        EXPECT_TRUE(RunUntil([&] { return Where() == expected; })) << page << " " << Where();
        RunUntil([] { return false; }, 300);
        EXPECT_EQ(Where(), expected) << page;
    };
    for (const char* scheme : kOtherSchemes)
        arrivesAndStays(std::string("refresh-") + scheme + ".html", "refresh");
    arrivesAndStays("script-move.html", "moved");

    // Every frame stays empty: none of them shows the file, the data or anything else.
    ASSERT_TRUE(Load("frames.html"));
    RunUntil([] { return false; }, 300);
    const std::string frames =
        RunScript("Array.from(document.querySelectorAll('iframe')).map(function(f){"
                  "try{return f.contentWindow.location.href+':'+f.contentDocument.title;}catch(e){return 'opaque';}"
                  "}).join(' ')");
    EXPECT_EQ(frames, "about:blank: about:blank: about:blank: about:blank:");
    EXPECT_EQ(Where(), Url("frames.html") + "|frames");

    EXPECT_TRUE(m_desktop.opened.empty()) << m_desktop.opened.front();
    EXPECT_EQ(Opened(), "");
}

TEST_F(WebLinkSchemes, LinkSchemesRefused_ACallerCannotLoadAFileEither)
{
    ASSERT_TRUE(Load("links.html"));
    m_view->Navigate2("file://" + m_secret);
    m_view->Navigate2("zorvq://from-caller");
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Where(), Url("links.html") + "|links");
    EXPECT_EQ(m_view->GetLocationUrl(), Url("links.html"));
    EXPECT_TRUE(m_desktop.opened.empty()) << m_desktop.opened.front();
}

}  // namespace

#include "WebLinkSchemes_test.moc"
