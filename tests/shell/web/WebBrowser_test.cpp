// The browser panes on the web engine, against a web server of our own on 127.0.0.1: a page
// with a picture, a style sheet, a script and a frame is shown whole (the page's own script
// reports what it sees); headers and POST data travel with a caller's request; a link clicked
// in the page navigates the view; "app:" addresses, from a click, a frame or a caller, never
// navigate and reach the program without the prefix; a link that asks for a window of its own
// goes to the link handler, and a script cannot open one by itself.
#include "platform/Gbk.h"
#include "shell/HtmlCtrl.h"
#include "shell/WebEngineQt.h"
#include "tests/shell/web/WebPageDriver.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class CRecordingHtmlCtrl : public CHtmlCtrl
{
public:
    using CHtmlCtrl::CHtmlCtrl;
    void OnAppCommand(const std::string& command) override { commands.push_back(command); }
    void OnDocumentComplete(const std::string& url, bool ok) override { completed.emplace_back(url, ok); }
    std::vector<std::string> commands;
    std::vector<std::pair<std::string, bool>> completed;
};

// The site: a page whose script sets the title and a mark, a 37 x 21 picture, a style sheet
// that colours the body, a frame, and links of every kind.
void WriteSite(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    QImage picture(37, 21, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "pic.png").string())));
    std::ofstream(folder / "page.js") << "window.scriptRan = 42; document.title = 'scripted';\n";
    std::ofstream(folder / "page.css") << "body { background-color: rgb(0, 128, 0); margin: 0; }\n"
                                          "a { display: block; height: 40px; }\n";
    std::ofstream(folder / "frame.html") << "<html><body><p id='inside'>frame</p></body></html>\n";
    std::ofstream(folder / "second.html") << "<html><head><title>second</title></head><body>two</body></html>\n";
    std::ofstream(folder / "index.html")
        << "<html><head><link rel='stylesheet' href='page.css'><script src='page.js'></script></head><body>"
           "<a id='app' href='APP:buy?id=3'>buy</a>"
           "<a id='next' href='second.html'>next</a>"
           "<a id='out' href='http://127.0.0.1:9/outside.html' target='_blank'>outside</a>"
           "<img id='pic' src='pic.png'>"
           "<iframe id='frame' src='frame.html' width='100' height='50'></iframe>"
           "</body></html>\n";
    std::ofstream(folder / "appframe.html") << "<html><body><iframe src='app:from-frame'></iframe></body></html>\n";
}

class WebBrowserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            PrepareWebEngine();
            static int argc = 1;
            static char name[] = "WebBrowser_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override
    {
        if (!WebEngineAvailable())
            GTEST_SKIP() << "the web engine cannot start here: " << WebEngineUnavailableCause();
        m_folder = std::filesystem::temp_directory_path() / ("webpages_" + std::to_string(::getpid()));
        WriteSite(m_folder);
        m_server = std::make_unique<CToolProcess>("tests/support/page_server.py",
                                                  std::vector<std::string>{m_folder.string()});
        ASSERT_TRUE(m_server->Running());
        m_view = std::make_unique<CRecordingHtmlCtrl>();
        m_view->resize(400, 400);
        m_view->show();
        m_view->SetLinkHandler([this](const std::string& url) { m_opened.push_back(url); });
    }
    void TearDown() override
    {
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
    // Loads a page and waits until it is complete.
    bool Load(const std::string& path)
    {
        const size_t before = m_view->completed.size();
        m_view->Navigate2(Url(path));
        return RunUntil([&] { return m_view->completed.size() > before; }) && m_view->completed.back().second;
    }
    QVariant RunScript(const QString& script) { return web_test::RunPageScript(*m_view->GetWebPage(), script, &Pump); }
    void ClickElement(const QString& id)
    {
        auto* web = m_view->findChild<QWebEngineView*>();
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(web_test::ClickPageElement(*web, id, &Pump));
    }

    std::filesystem::path m_folder;
    std::unique_ptr<CToolProcess> m_server;
    std::unique_ptr<CRecordingHtmlCtrl> m_view;
    std::vector<std::string> m_opened;
};

TEST_F(WebBrowserTest, ShowsThePageWithItsPictureStyleScriptAndFrame)
{
    ASSERT_TRUE(Load("index.html"));
    EXPECT_TRUE(m_view->UsesWebEngine());
    EXPECT_EQ(m_view->GetTextView(), nullptr);
    EXPECT_EQ(m_view->contextMenuPolicy(), Qt::NoContextMenu);
    // The page's script ran, the picture came with its own size, the style sheet applies and
    // the frame holds its own page.
    const QString seen =
        RunScript("[document.title, window.scriptRan, document.getElementById('pic').naturalWidth,"
                  " document.getElementById('pic').naturalHeight, getComputedStyle(document.body).backgroundColor,"
                  " document.getElementById('frame').contentDocument.getElementById('inside').textContent].join('|')")
            .toString();
    EXPECT_EQ(seen.toStdString(), "scripted|42|37|21|rgb(0, 128, 0)|frame");
    EXPECT_TRUE(m_server->Saw("get /pic.png"));
    EXPECT_EQ(m_view->GetLocationUrl(), Url("index.html"));
}

TEST_F(WebBrowserTest, ALinkClickedInThePageNavigatesTheView)
{
    ASSERT_TRUE(Load("index.html"));
    const size_t before = m_view->completed.size();
    ClickElement("next");
    ASSERT_TRUE(RunUntil([&] { return m_view->completed.size() > before; }));
    EXPECT_EQ(m_view->GetLocationUrl(), Url("second.html"));
    EXPECT_EQ(RunScript("document.title").toString().toStdString(), "second");
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(WebBrowserTest, AppAddressesNeverNavigateAndReachTheProgram)
{
    ASSERT_TRUE(Load("index.html"));
    ClickElement("app");
    ASSERT_TRUE(RunUntil([&] { return !m_view->commands.empty(); }));
    EXPECT_EQ(m_view->commands, std::vector<std::string>{"buy?id=3"});
    EXPECT_EQ(RunScript("document.title").toString().toStdString(), "scripted");

    // A frame's address passes the same rule.
    ASSERT_TRUE(Load("appframe.html"));
    ASSERT_TRUE(RunUntil([&] { return m_view->commands.size() > 1; }));
    EXPECT_EQ(m_view->commands.back(), "from-frame");
    // And a caller's.
    m_view->Navigate2("App:showskin");
    EXPECT_EQ(m_view->commands.back(), "showskin");
    EXPECT_EQ(m_view->GetLocationUrl(), Url("appframe.html"));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(WebBrowserTest, ALinkForANewWindowGoesToTheLinkHandler)
{
    ASSERT_TRUE(Load("index.html"));
    ClickElement("out");
    ASSERT_TRUE(RunUntil([&] { return !m_opened.empty(); }));
    EXPECT_EQ(m_opened, std::vector<std::string>{"http://127.0.0.1:9/outside.html"});
    EXPECT_EQ(m_view->GetLocationUrl(), Url("index.html"));
    // A script cannot open windows by itself.
    RunScript("window.open('http://127.0.0.1:9/popup.html'); 1");
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(m_opened.size(), 1u);
}

TEST_F(WebBrowserTest, HeadersAndPostDataTravelWithTheRequest)
{
    const size_t before = m_view->completed.size();
    m_view->Navigate2(Url("form"), 0, "", "X-One: 1\r\nX-Two: 2\r\n", "a=1&b=2", 3);
    ASSERT_TRUE(RunUntil([&] { return m_view->completed.size() > before; }));
    EXPECT_TRUE(m_server->Saw("header X-One: 1", 5000));
    EXPECT_TRUE(m_server->Saw("header X-Two: 2", 5000));
    EXPECT_EQ(m_server->WaitFor("post ", 5000), "post /form a=1");
    EXPECT_EQ(RunScript("document.title").toString().toStdString(), "posted");
}

}  // namespace
