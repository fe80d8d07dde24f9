// The advert pane of the running program on the web engine: the program's ini names the page
// ([ADVERT] WWW3), a web server of our own serves it with a picture and a script, and once the
// table is entered the pane shows it whole (the page's own script reports what it sees); with the
// sandbox switched off by the environment, the log says so once. A
// player's click on a link that asks for a window of its own reaches the program's link opener,
// which starts the desktop's browser (here a recorder) with the address.
#include "support/CardProgramFixture.h"

#include "game/ScoreBoardPane.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "shell/HtmlCtrl.h"
#include "shell/WebEngineQt.h"
#include "tests/shell/web/WebPageDriver.h"
#include "tests/support/ToolProcess.h"

#include <QImage>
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

class WebPaneTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    void TearDown() override
    {
        platform::SetUrlOpener("xdg-open");
        CCardProgramFixture<CCardGameApp>::TearDown();
        server.reset();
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

}  // namespace
