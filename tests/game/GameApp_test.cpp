// The card game's application object: its identity, the GAMESET settings read at start and
// written back at exit, sound effects that follow the setting, and the bring-back of the
// session after a lost request when the server does not answer.
#include "game/CardGameApp.h"

#include "GameAppFakes.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "tests/shell/SessionFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace card_test;

namespace {

// Runs the real application logic against a fresh temporary program directory and the recording
// fakes. The set-up creates the directory, makes it the program directory, parses a hand-over line
// and attaches the table, in that order, before each test body. Tests then change the settings or
// trigger the bring-back, and read the outcome from the ini file or from the lists of the fakes.
// The main window's frame is not attached by default, so a test that expects a close has to attach
// it itself.
class GameAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This must be a writable array, because mkdtemp replaces the X characters in place with
        // the name it chose.
        char pattern[] = "/tmp/cardgameapp.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        platform::SetProgramDir(dir);
        ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|22382"));
        app.SetCardTable(&table);
    }
    void TearDown() override
    {
        platform::SetProgramDir(std::string());
        // Removes the ini file too, so settings written by one test cannot reach the next.
        std::filesystem::remove_all(dir);
    }

    // Yields an empty string when the file does not exist.
    std::string IniText() const
    {
        std::ifstream in(dir + "/yorv.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;
    CTestCardApp app;
    CRecordingCardTable table;
    session_test::CRecordingFrame frame;
};

TEST_F(GameAppTest, IsTheLongCardProgramWithTheStoreAsGameDataBuffer)
{
    EXPECT_EQ(app.GetShortName(), "yorv");
    EXPECT_EQ(app.GetDefaultPort(), 22382);
    EXPECT_EQ(app.GetMajorVersion(), 1);
    EXPECT_EQ(app.GetMinorVersion(), 1);
    EXPECT_EQ(app.GetEnterOption(), 0);
    EXPECT_EQ(app.ReservedHook(), 0);
    EXPECT_EQ(app.GetConnection(), &app.GetCardConnection());
    // The addresses are compared, not the contents: bytes written to the buffer are at once the
    // snapshot, with no copy step between.
    EXPECT_EQ(app.GetGameDataBuffer().data(), app.GetGameState()->GetSnapshot().data());
    EXPECT_EQ(app.GetGameDataBuffer().size(), LongCardRecordLayout().snapshotSize);
    EXPECT_EQ(app.GetGameSettings(), GameSettings{});
}

TEST_F(GameAppTest, WithoutAnIniFileAllSettingsAreZeroAndExitWritesAllButMusicCount)
{
    app.ReadGameSettings();
    EXPECT_EQ(app.GetGameSettings(), GameSettings{});
    app.ExitInstance();
    std::string path = app.GetGameIniPath();
    // The key names also pin the order in which exit writes them.
    EXPECT_EQ(platform::GetProfileKeyNames("GAMESET", path),
              (std::vector<std::string>{"SoundEffect", "Music", "RejectKanPaiAsk", "SortMode"}));
    EXPECT_EQ(IniText().find("MusicCount"), std::string::npos);
}

TEST_F(GameAppTest, SettingsAreReadAtStartAndWrittenBackWithTheirChanges)
{
    {
        std::ofstream out(dir + "/yorv.ini");
        out << "[SKIN]\r\nPath=blue\r\n[GAMESET]\r\nSoundEffect=1\r\nMusic=0\r\nMusicCount=4\r\nRejectKanPaiAsk=1\r\n"
               "SortMode=1\r\n";
    }
    app.ReadGameSettings();
    // The values follow the order SoundEffect, Music, MusicCount, RejectKanPaiAsk, SortMode.
    GameSettings expected{1, 0, 4, 1, 1};
    EXPECT_EQ(app.GetGameSettings(), expected);

    app.GetGameSettings().Music = 1;
    app.GetGameSettings().SortMode = 0;
    // This change must not reach the file: after exit MusicCount is still read as 4, while Music
    // and SortMode show their new values.
    app.GetGameSettings().MusicCount = 9;
    app.ExitInstance();
    GameSettings read = ReadGameSettingsFrom(app.GetGameIniPath());
    EXPECT_EQ(read, (GameSettings{1, 1, 4, 1, 0}));
    // Saving touches single keys, so other sections of the same file survive.
    EXPECT_EQ(platform::GetProfileString("SKIN", "Path", "", 64, app.GetGameIniPath()), "blue");
}

TEST_F(GameAppTest, SoundEffectsPlayOnlyWhileTheSettingIsOn)
{
    // The setting is still 0 here, so the call must end before the sound hook.
    app.PlaySoundEffect(29012, 1);
    EXPECT_TRUE(app.sounds.empty());
    app.GetGameSettings().SoundEffect = 1;
    app.PlaySoundEffect(29012, 1);
    EXPECT_EQ(app.sounds, (std::vector<std::pair<int32_t, uint32_t>>{{29012, 1}}));
}

TEST_F(GameAppTest, SoundSettingMutesAndUnmutesTheTable)
{
    app.ApplySoundSetting();
    app.GetGameSettings().SoundEffect = 1;
    app.ApplySoundSetting();
    ASSERT_EQ(table.Names(), (std::vector<std::string>{"SetSoundMuted", "SetSoundMuted"}));
    // The value is the muted flag, the reverse of the setting: SoundEffect 0 gives 1, and
    // SoundEffect 1 gives 0.
    EXPECT_EQ(table.calls[0].value, 1);
    EXPECT_EQ(table.calls[1].value, 0);
    EXPECT_FALSE(app.IsLookCardAskRejected());
}

TEST_F(GameAppTest, ThreeFailedGameDataRequestsTellThePlayerForTenSecondsAndClose)
{
    app.SetMainFrame(&frame);
    app.ResyncConnection(1);
    // One pause of three seconds belongs to each of the three failed attempts.
    EXPECT_EQ(app.pauses, (std::vector<uint32_t>{3000, 3000, 3000}));
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].text, GBK_TEXT("您的网络出现了异常，请重新登录大厅。"));
    EXPECT_EQ(app.messages[0].seconds, 10);
    EXPECT_EQ(app.messages[0].style, 0x41);
    EXPECT_EQ(frame.closes, 1);
    // Since no game data came back, the table must not be told to restore itself.
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(GameAppTest, WithoutAMainWindowTheFailureIsShownButNothingIsClosed)
{
    app.ResyncConnection(0);
    EXPECT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(frame.closes, 0);
}

TEST_F(GameAppTest, StandAloneBringsNothingBack)
{
    app.SetStandAloneMode(true);
    app.SetMainFrame(&frame);
    app.ResyncConnection(1);
    EXPECT_TRUE(app.pauses.empty());
    // Although the frame is attached, stand-alone play ends the call before any attempt or
    // message.
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(frame.closes, 0);
}

TEST_F(GameAppTest, AFailedWaitedGameRequestStartsTheBringBack)
{
    std::string text;
    int32_t code = 0;
    // The bring-back runs inside the failed request, so its pauses and message are already
    // recorded when Chi returns, and the caller still gets the send error.
    EXPECT_FALSE(app.GetCardConnection().Chi(text, 0, 5, 9, code));
    EXPECT_EQ(code, RC_SEND_FAILED);
    EXPECT_EQ(app.pauses.size(), 3u);
    EXPECT_EQ(app.messages.size(), 1u);
}

}  // namespace
