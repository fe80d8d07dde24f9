// The advert pane of the running program on the web engine: the program's ini names the page
// ([ADVERT] WWW3), a web server of our own serves it with a picture and a script, and once the
// table is entered the pane shows it whole (the page's own script reports what it sees); with the
// sandbox switched off by the environment, the log says so once. A
// player's click on a link that asks for a window of its own reaches the program's link opener,
// which starts the desktop's browser (here a recorder) with the address.
#include "support/ScenarioRoundFixture.h"

#include "game/ScoreBoardPane.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "shell/HtmlCtrl.h"
#include "shell/WebEngineQt.h"
#include "tests/shell/web/WebPageDriver.h"
#include "tests/support/ToolProcess.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class WebPaneTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    void TearDown() override
    {
        platform::SetUrlOpener("xdg-open");
        CScenarioRoundFixture<CCardGameApp>::TearDown();
        server.reset();
    }

    // The advert page of our own site as the ini names it, the table entered with the server
    // playing the scenario; the advert pane's browser once the page has loaded, or null (the
    // test is skipped where the web engine cannot start).
    CHtmlCtrl* EnterWithAdvert(const std::string& page, const std::string& scenario)
    {
        server = std::make_unique<CToolProcess>("tests/support/page_server.py",
                                                std::vector<std::string>{(folder / "site").string()});
        if (!server->Running()) {
            ADD_FAILURE() << "no page server";
            return nullptr;
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/" + page;
        if (!platform::WriteProfileString("ADVERT", "WWW3", url, app.GetGameIniPath()) ||
            !EnterScenario("yorv", scenario))
            return nullptr;
        CHtmlCtrl* html = dynamic_cast<CMainFrame*>(frame.get())->GetAdView()->GetHtmlCtrl();
        if (!html || !RunUntil([html] { return html->GetWebPage() != nullptr || html->GetTextView() != nullptr; }))
            return nullptr;
        return html;
    }

    // The site the advert page comes from.
    void WriteSite(const std::filesystem::path& site)
    {
        std::filesystem::create_directories(site);
        QImage picture(37, 21, QImage::Format_RGB32);
        picture.fill(QColor(30, 30, 200));
        ASSERT_TRUE(picture.save(QString::fromStdString((site / "pic.png").string())));
        std::ofstream(site / "advert.js") << "window.scriptRan = 42; document.title = 'advert';\n";
        std::ofstream(site / "qz.htm")
            << "<html><head><script src='advert.js'></script><style>a{display:block;height:40px}</style></head>"
               "<body><a id='out' href='http://127.0.0.1:9/shop.htm' target='_blank'>shop</a>"
               "<img id='pic' src='pic.png'></body></html>\n";
    }
    // The desktop's browser: a recorder that writes the address it is given.
    std::filesystem::path InstallRecordingOpener()
    {
        const std::filesystem::path script = folder / "opener.sh";
        const std::filesystem::path record = folder / "opened.txt";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        platform::SetUrlOpener(script.string());
        return record;
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    QVariant RunScript(QWebEnginePage& page, const QString& script)
    {
        return web_test::RunPageScript(page, script, [] { PumpEvents(1); });
    }

    std::unique_ptr<CToolProcess> server;
};

TEST_F(WebPaneTest, AdvertPane_ShowsThePageWholeAndSendsNewWindowsToTheLinkOpener)
{
    UseTestSkin();
    WriteSite(folder / "site");
    server = std::make_unique<CToolProcess>("tests/support/page_server.py",
                                            std::vector<std::string>{(folder / "site").string()});
    ASSERT_TRUE(server->Running());
    const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/qz.htm";
    ASSERT_TRUE(platform::WriteProfileString("ADVERT", "WWW3", "  " + url + " ", app.GetGameIniPath()));
    const std::filesystem::path opened = InstallRecordingOpener();

    ASSERT_NE(EnterTable(), nullptr);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    CHtmlCtrl* html = mainFrame->GetAdView()->GetHtmlCtrl();
    ASSERT_NE(html, nullptr);
    // The pane makes its view with its first page.
    ASSERT_TRUE(RunUntil([html] { return html->GetWebPage() != nullptr || html->GetTextView() != nullptr; }));
    if (!html->UsesWebEngine())
        GTEST_SKIP() << "the web engine cannot start here: " << WebEngineUnavailableCause();
    QWebEnginePage& page = *html->GetWebPage();
    ASSERT_TRUE(RunUntil([&] { return !html->IsBusy() && RunScript(page, "document.readyState") == "complete"; }));
    EXPECT_EQ(html->GetLocationUrl(), url);
    EXPECT_EQ(RunScript(page,
                        "[document.title, window.scriptRan, document.getElementById('pic').naturalWidth,"
                        " document.getElementById('pic').naturalHeight].join('|')")
                  .toString()
                  .toStdString(),
              "advert|42|37|21");

    // With the sandbox switched off by the environment (as this test's environment does for CI,
    // which runs as root), the program's log says so once.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("Game", 0) == 0 && entry.path().extension() == ".log")
            log += ReadFile(entry.path());
    const std::string rootLine = "Chromium's sandbox is switched off by the environment";
    const size_t first = log.find(rootLine);
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(rootLine, first + 1), std::string::npos) << log;
    } else {
        EXPECT_EQ(first, std::string::npos) << log;
    }

    // The player clicks the link where the page draws it.
    auto* web = html->findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(web_test::ClickPageElement(*web, "out", [] { PumpEvents(1); }));

    EXPECT_TRUE(RunUntil([&] { return ReadFile(opened) == "http://127.0.0.1:9/shop.htm\n"; })) << ReadFile(opened);
    // The advert stays in the pane.
    EXPECT_EQ(html->GetLocationUrl(), url);
    EXPECT_TRUE(fatalBoxes.empty());
}

// [PageDialogsRefused] An advert page that nags: alert, confirm and prompt in a loop, the
// camera, microphone, location and notifications asked for at once, the clipboard read, and
// full screen and a file chooser on the player's clicks. No box opens over the table, each
// kind is refused with a line in the log (a few at most however often it comes), the page hears
// no, and while it nags the player's press on 开始 reaches the server.
TEST_F(WebPaneTest, PageDialogsRefused_ANaggingPageBlocksNothingAndTheTableTakesTheClick)
{
    const std::filesystem::path site = folder / "site";
    std::filesystem::create_directories(site);
    std::ofstream(site / "nag.htm")
        << "<html><head><title>nag</title><style>button,input{display:block;width:200px;height:40px}</style>"
           "<script>window.nags=0;window.heard='';"
           "function nag(){window.nags++;alert('win');confirm('sure?');prompt('name','x');setTimeout(nag,5);}"
           "function hear(what){return function(){window.heard+=what+';';};}"
           "window.onload=function(){"
           "navigator.geolocation.getCurrentPosition(hear('location-yes'),hear('location-no'));"
           "Notification.requestPermission().then(function(p){window.heard+='notify-'+p+';';});"
           "navigator.mediaDevices.getUserMedia({video:true,audio:true}).then(hear('media-yes'),hear('media-no'));"
           "navigator.clipboard.readText().then(hear('clip-yes'),hear('clip-no'));"
           "nag();};"
           "</script></head><body>"
           "<button id='full' onclick=\"document.documentElement.requestFullscreen().then(hear('full-yes'),"
           "hear('full-no'))\">full</button><input id='file' type='file'></body></html>\n";
    // A box over the table would keep the test waiting with it: any that shows is noted and
    // closed.
    std::vector<std::string> boxesSeen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            boxesSeen.push_back(modal->metaObject()->className());
            modal->close();
        }
    });
    watch.start(50);
    CHtmlCtrl* html = EnterWithAdvert("nag.htm", "draw");
    ASSERT_NE(html, nullptr) << session.Transcript();
    if (!html->UsesWebEngine())
        GTEST_SKIP() << "the web engine cannot start here: " << WebEngineUnavailableCause();
    QWebEnginePage& page = *html->GetWebPage();
    ASSERT_TRUE(RunUntil([&] { return RunScript(page, "window.nags").toInt() > 10; }));

    // The page nags on while the player presses start: the table takes the click.
    CCardTable* table = app.GetTableObject();
    const int nagsBefore = RunScript(page, "window.nags").toInt();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    EXPECT_GT(RunScript(page, "window.nags").toInt(), nagsBefore);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxesSeen.empty()) << boxesSeen.size() << " boxes, the first a " << boxesSeen.front();

    // The player is led to click the page's full-screen button and its file field.
    auto* web = html->findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(web_test::ClickPageElement(*web, "full", [] { PumpEvents(1); }));
    ASSERT_TRUE(web_test::ClickPageElement(*web, "file", [] { PumpEvents(1); }));
    EXPECT_TRUE(RunUntil([&] {
        const std::string heard = RunScript(page, "window.heard").toString().toStdString();
        for (const char* word : {"location-no;", "notify-denied;", "media-no;", "clip-no;", "full-no;"})
            if (heard.find(word) == std::string::npos)
                return false;
        return LogCount("page's file chooser refused") == 1;
    })) << RunScript(page, "window.heard").toString().toStdString() << "\n" << LogText();

    // Nothing but the main window stands on the desktop.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_TRUE(widget == frame.get() || !widget->isVisible() || widget->inherits("CSlidePopupDlg"))
            << widget->metaObject()->className();
    // One line each; the loop's boxes write five lines a kind and one that says the rest go
    // without one. (Here the engine itself turns down the camera and microphone, for want of
    // devices, and full screen, which the panes leave off, without asking the program.)
    for (const char* line : {"page's request for location refused", "page's request for notifications refused"})
        EXPECT_EQ(LogCount(line), 1) << line << "\n" << LogText();
    for (const char* line : {"page's alert box refused", "page's confirm box refused", "page's prompt box refused"})
        EXPECT_EQ(LogCount(line), 6) << line << "\n" << LogText();
    EXPECT_EQ(LogCount("further ones of the page"), 3) << LogText();
}

// The roads the web engine stops by itself before the program is asked: a frame of a local
// file and a form that posts to one each leave a line in the log; a script's move to a scheme
// nobody handles is stopped without a word the program could see (the engine tells nothing),
// and the page stays where it is through all three.
TEST_F(WebPaneTest, StoppedNavigationsLogged_AFrameAndAFormToALocalFile)
{
    const std::filesystem::path site = folder / "site";
    std::filesystem::create_directories(site);
    const std::filesystem::path secret = folder / "secret.txt";
    std::ofstream(secret) << "secret\n";
    std::ofstream(site / "roads.htm")
        << "<html><head><title>roads</title></head><body>"
           "<iframe id='local' src='file://" << secret.string() << "'></iframe>"
           "<form id='post' method='post' action='file://" << secret.string() << "'><input name='a' value='1'></form>"
           "<script>setTimeout(function(){location.href='zorvq://from-script';},300);"
           "setTimeout(function(){document.getElementById('post').submit();window.posted=1;},600);</script>"
           "</body></html>\n";
    CHtmlCtrl* html = EnterWithAdvert("roads.htm", "draw");
    ASSERT_NE(html, nullptr) << session.Transcript();
    if (!html->UsesWebEngine())
        GTEST_SKIP() << "the web engine cannot start here: " << WebEngineUnavailableCause();
    QWebEnginePage& page = *html->GetWebPage();
    const std::string line = "navigation stopped by the web engine: Not allowed to load local resource: file://";
    EXPECT_TRUE(RunUntil([&] { return RunScript(page, "window.posted").toInt() == 1 && LogCount(line) == 2; }))
        << LogText();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(LogCount(line), 2) << LogText();
    EXPECT_EQ(RunScript(page, "document.title").toString().toStdString(), "roads");
    EXPECT_NE(html->GetLocationUrl().find("roads.htm"), std::string::npos);
}

}  // namespace
