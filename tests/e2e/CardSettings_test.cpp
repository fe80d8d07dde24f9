// The card game's settings dialog and the main window's settings command: the dialog shows its
// copy and only OK takes the boxes back; on OK the window keeps the player's choice and applies
// the sound setting to the table. The rules page lives under the portal the ini file names. The
// window's own end when the table asks for it: no question, no leave request, no second report,
// the communication thread stopped and the program's loop told to end.
#include "support/FrameTestSupport.h"

#include "game/CardGameApp.h"
#include "game/GameSettingsDlg.h"
#include "game/MainFrame.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "shell/MessageBoxProvider.h"
#include "tests/game/GameAppFakes.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

TEST(GameSettingsDlgTest, SettingsDlg_ShowsTheCopyAndOkTakesBothBoxesBack)
{
    EnsureQtApplication();
    CGameSettingsDlg dialog;
    GameSettings settings;
    settings.SoundEffect = 1;
    settings.RejectKanPaiAsk = 0;
    settings.Music = 1;
    settings.MusicCount = 4;
    settings.SortMode = 1;
    dialog.SetSettings(settings);
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.SoundEffectBox()->isChecked());
    EXPECT_FALSE(dialog.RejectLookCardBox()->isChecked());
    EXPECT_EQ(dialog.SoundEffectBox()->objectName(), "1032");
    EXPECT_EQ(dialog.RejectLookCardBox()->objectName(), "1067");

    dialog.SoundEffectBox()->setChecked(false);
    dialog.RejectLookCardBox()->setChecked(true);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    GameSettings expected = settings;
    expected.SoundEffect = 0;
    expected.RejectKanPaiAsk = 1;
    EXPECT_EQ(dialog.GetSettings(), expected);
}

TEST(GameSettingsDlgTest, SettingsDlg_CancelLeavesTheCopyAsItWas)
{
    EnsureQtApplication();
    CGameSettingsDlg dialog;
    GameSettings settings;
    settings.RejectKanPaiAsk = 1;
    dialog.SetSettings(settings);
    // The modal loop is answered by the cancel button once it runs.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.SoundEffectBox()->setChecked(true);
        dialog.CancelButton()->click();
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dialog.GetSettings(), settings);
}

// The window whose settings dialog the test answers.
class CSettingsTestFrame : public CMainFrame
{
public:
    using CMainFrame::CMainFrame;
    std::optional<GameSettings> answer;  // none: the player cancels
    std::vector<GameSettings> shown;

protected:
    bool RunSettingsDialog(GameSettings& settings) override
    {
        shown.push_back(settings);
        if (!answer)
            return false;
        settings = *answer;
        return true;
    }
};

class CardSettingsFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        SetMessageBoxProvider(&boxes);
        m_dir = std::filesystem::temp_directory_path() / ("card_settings_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "temp");
        platform::SetProgramDir(m_dir.string() + "/");
        app.SetCardTable(&table);
        app.SetLobbyChannel(&lobby);
        frame = std::make_unique<CSettingsTestFrame>(app);
        frame->SetScreenWidth(1024);
        app.SetMainFrame(frame.get());
        ASSERT_TRUE(frame->Create());
        frame->SetLobby(nullptr, &lobby);
        frame->show();
        PumpEvents();
    }
    void TearDown() override
    {
        PumpEvents();
        frame.reset();
        app.SetMainFrame(nullptr);
        app.SetCardTable(nullptr);
        app.SetLobbyChannel(nullptr);
        SetMessageBoxProvider(nullptr);
        platform::SetProgramDir(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    CRecordingMessageBoxProvider boxes;
    CRecordingLobbyChannel lobby;
    card_test::CTestCardApp app;
    card_test::CRecordingCardTable table;
    std::unique_ptr<CSettingsTestFrame> frame;
    std::filesystem::path m_dir;
};

TEST_F(CardSettingsFrameTest, OpenSettings_OkKeepsTheChoiceAndAppliesTheSoundSetting)
{
    GameSettings& settings = app.GetGameSettings();
    settings.SoundEffect = 0;
    settings.SortMode = 1;
    settings.MusicCount = 3;
    GameSettings chosen = settings;
    chosen.SoundEffect = 1;
    chosen.RejectKanPaiAsk = 1;
    frame->answer = chosen;
    frame->OnOperateCommand(1002);
    ASSERT_EQ(frame->shown.size(), 1u);
    EXPECT_EQ(frame->shown[0].SortMode, 1);
    EXPECT_EQ(app.GetGameSettings(), chosen);
    ASSERT_FALSE(table.calls.empty());
    EXPECT_EQ(table.calls.back().name, "SetSoundMuted");
    EXPECT_EQ(table.calls.back().value, 0);
}

TEST_F(CardSettingsFrameTest, OpenSettings_CancelChangesNothing)
{
    app.GetGameSettings().SoundEffect = 1;
    const GameSettings before = app.GetGameSettings();
    frame->answer.reset();
    frame->OpenSettings();
    EXPECT_EQ(frame->shown.size(), 1u);
    EXPECT_EQ(app.GetGameSettings(), before);
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(CardSettingsFrameTest, RulesPage_PortalComesFromTheIniFileAndWithoutOneNothingOpens)
{
    std::vector<std::string> opened;
    frame->SetUrlOpener([&opened](const std::string& url) { opened.push_back(url); });
    frame->OpenRulesPage();
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(platform::WriteProfileString("ADVERT", "Portal", "http://portal.example.org", app.GetGameIniPath()));
    frame->OnOperateCommand(1001);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://portal.example.org/rules/yorv.html"}));
}

TEST_F(CardSettingsFrameTest, DestroyMainWindow_EndsWithoutQuestionLeaveOrReport)
{
    ASSERT_TRUE(app.StartCommThread());
    frame->DestroyMainWindow();
    PumpEvents();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(frame->IsQuitRequested());
    EXPECT_EQ(app.GetCommThread(), nullptr);
    EXPECT_TRUE(lobby.copyDataKinds.empty());
    EXPECT_TRUE(boxes.requests.empty());
    // A close that follows changes nothing either.
    frame->close();
    PumpEvents();
    EXPECT_TRUE(lobby.copyDataKinds.empty());
    EXPECT_TRUE(boxes.requests.empty());
}

}  // namespace
