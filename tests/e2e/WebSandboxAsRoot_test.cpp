// The running program as root without the user's sandbox switch: Chromium's sandbox cannot
// start for root and the program does not switch it off by itself, so the advert pane shows its
// page in the plain text view, and the log says why in one line.
#include "support/CardProgramFixture.h"

#include "game/ScoreBoardPane.h"
#include "platform/Profile.h"
#include "shell/HtmlCtrl.h"
#include "shell/WebEngineQt.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace card_program_test;

class WebSandboxTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    void SetUp() override
    {
        // The switch is the user's: this program must run without it, whatever started it.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        if (::geteuid() != 0)
            GTEST_SKIP() << "not run as root";
        if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
            GTEST_SKIP() << "Chromium's flags switch the sandbox off";
        CCardProgramFixture<CCardGameApp>::SetUp();
    }
    void TearDown() override
    {
        if (::geteuid() != 0)
            return;
        CCardProgramFixture<CCardGameApp>::TearDown();
        server.reset();
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Log()
    {
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("Game", 0) == 0 && entry.path().extension() == ".log")
                log += ReadFile(entry.path());
        return log;
    }

    std::unique_ptr<CToolProcess> server;
};

TEST_F(WebSandboxTest, SandboxAsRoot_WithoutTheSwitchThePanesShowPlainText)
{
    UseTestSkin();
    std::filesystem::create_directories(folder / "site");
    std::ofstream(folder / "site" / "qz.htm") << "<html><body><p>advert text</p></body></html>\n";
    server = std::make_unique<CToolProcess>("tests/support/page_server.py",
                                            std::vector<std::string>{(folder / "site").string()});
    ASSERT_TRUE(server->Running());
    const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/qz.htm";
    ASSERT_TRUE(platform::WriteProfileString("ADVERT", "WWW3", url, app.GetGameIniPath()));

    ASSERT_NE(EnterTable(), nullptr);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    CHtmlCtrl* html = mainFrame->GetAdView()->GetHtmlCtrl();
    ASSERT_NE(html, nullptr);
    ASSERT_TRUE(RunUntil([html] { return html->GetWebPage() != nullptr || html->GetTextView() != nullptr; }));
    EXPECT_FALSE(html->UsesWebEngine());
    EXPECT_EQ(html->GetWebPage(), nullptr);
    ASSERT_NE(html->GetTextView(), nullptr);
    // The page is there all the same, as text.
    EXPECT_TRUE(RunUntil([html] { return html->GetTextView()->toPlainText().trimmed() == "advert text"; }))
        << html->GetTextView()->toPlainText().toStdString();
    EXPECT_TRUE(server->Saw("get /qz.htm"));

    const std::string line = "web pages are shown as plain text: running as root, where Chromium's sandbox cannot start";
    const std::string log = Log();
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("sandbox is switched off"), std::string::npos) << log;
    EXPECT_TRUE(fatalBoxes.empty());
}

}  // namespace
