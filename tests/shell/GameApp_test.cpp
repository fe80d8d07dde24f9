// The framework application: hand-over, table data, lookups, looker-on slots, paths and the
// reports to the lobby.
#include "shell/GameApp.h"

#include "SessionFixtures.h"
#include "comm/AesCipher.h"
#include "platform/Gbk.h"
#include "shell/GameConnection.h"

#include <gtest/gtest.h>

#include <functional>

using namespace session_test;

namespace {

// Checks the application object that holds the hand-over from the lobby, the table data and the
// players. Each fixture test starts as user 55 at table 7 on chair 1, feeds in bytes made by
// TableDataBuilder and looks at lookups, paths or what a recording lobby was sent. CTestGameApp
// records questions and program starts instead of carrying them out. The last test uses a smaller
// subclass to start real processes.
class GameAppTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0")); }

    // The smallest table that fits the hand-over: user 55 sits on chair 1, and the records follow
    // chair order. Tests alter this copy before calling Build.
    TableDataBuilder TwoSeated()
    {
        TableDataBuilder table;
        table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
        table.seated.push_back(MakePlayer(55, 1, 0, "me", "nick"));
        return table;
    }

    CTestGameApp app;
};

TEST_F(GameAppTest, ConstructionSetsNoTableAndChairBeforeTheHandOver)
{
    CTestGameApp fresh;
    EXPECT_EQ(fresh.GetTableNo(), -1);
    EXPECT_EQ(fresh.GetMyChair(), -1);
    EXPECT_EQ(fresh.GetShortName(), "yorv");
    EXPECT_EQ(fresh.GetMajorVersion(), 1);
}

TEST_F(GameAppTest, EightFieldHandOverAsksToStartTheLobby)
{
    CTestGameApp fresh;
    fresh.answerYes = true;
    // The ninth field is missing, which is taken as a start outside the lobby. Parsing fails even
    // when the user agrees to start the lobby.
    EXPECT_FALSE(fresh.ParseHandOver("1|host|2|3|0|55|7|1"));
    ASSERT_EQ(fresh.questions.size(), 1u);
    EXPECT_EQ(fresh.questions[0], GBK_TEXT("该程序必须从游戏大厅中启动,是否启动游戏大厅？"));
    ASSERT_EQ(fresh.launched.size(), 1u);
    EXPECT_EQ(fresh.launched[0], "C:\\Lobby\\Lobrenta.exe");

    CTestGameApp declined;
    // answerYes keeps its default here, which declines, so nothing is launched.
    EXPECT_FALSE(declined.ParseHandOver("1|host|2|3|0|55|7|1"));
    EXPECT_TRUE(declined.launched.empty());
}

TEST_F(GameAppTest, TableDataWithMeInMyChairIsAccepted)
{
    auto bytes = TwoSeated().Build();
    ASSERT_TRUE(app.SetTableData(bytes));
    EXPECT_EQ(app.GetChairOf(44), 0);
    EXPECT_EQ(app.GetChairOf(55), 1);
    EXPECT_EQ(app.GetPlayerCount(), 2);
    EXPECT_EQ(app.GetPlayerName(0), "bob");
    // A nickname is put in brackets after the name; bob has none and would show as the bare name.
    EXPECT_EQ(app.GetPlayerDisplayName(1), "me[nick]");
}

// One way to spoil a good table. The text is printed when the case fails.
struct RefusedCase
{
    const char* what;
    std::function<void(TableDataBuilder&)> change;
};

class GameAppRefusedTableData : public GameAppTest, public testing::WithParamInterface<RefusedCase>
{
};

TEST_P(GameAppRefusedTableData, RefusedDataChangesNothing)
{
    auto accepted = TwoSeated().Build();
    // Good data goes in first, so that there is a state which refused data could damage.
    ASSERT_TRUE(app.SetTableData(accepted));
    TableDataBuilder table = TwoSeated();
    // The accepted table had no room name. If refused data were copied before all checks were
    // done, this name would show up below.
    table.room.SetText(20, "other room", 64);
    GetParam().change(table);
    auto bytes = table.Build();
    EXPECT_FALSE(app.SetTableData(bytes)) << GetParam().what;
    EXPECT_EQ(app.GetChairOf(44), 0);
    EXPECT_EQ(app.GetRoomName(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameAppRefusedTableData,
    testing::Values(
        RefusedCase{"records on chairs 1 and 0",
                    [](TableDataBuilder& t) {
                        // Swapping the chairs puts user 55 on chair 0, against the hand-over, and
                        // the records out of chair order.
                        t.seated[0].SetChair(1);
                        t.seated[1].SetChair(0);
                    }},
        RefusedCase{"nine seated announced", [](TableDataBuilder& t) { t.seatedCountOverride = 9; }},
        RefusedCase{"more records announced than sent", [](TableDataBuilder& t) { t.lookerCountOverride = 1; }},
        RefusedCase{"me missing", [](TableDataBuilder& t) { t.seated[1].SetUserId(66); }},
        RefusedCase{"me as a looker-on", [](TableDataBuilder& t) { t.seated[1].SetLookerOnFlag(1); }},
        RefusedCase{"me on another chair",
                    [](TableDataBuilder& t) {
                        // User 55 moves from the seats to the looker-ons, so nobody with that id
                        // holds chair 1.
                        t.seated.pop_back();
                        t.lookerOns.push_back(MakePlayer(55, 3, 0, "me"));
                    }}));

TEST_F(GameAppTest, SecondTableDataUpdatesButDoesNotEnterAgain)
{
    auto first = TwoSeated().Build();
    EXPECT_TRUE(app.AcceptTableData(first));
    TableDataBuilder again = TwoSeated();
    again.seated[0].SetName("robert");
    auto second = again.Build();
    // False here does not mean refused: the new name is stored, but the table was already entered.
    // The result tells the caller whether to enter now.
    EXPECT_FALSE(app.AcceptTableData(second));
    EXPECT_EQ(app.GetPlayerName(0), "robert");
    EXPECT_TRUE(app.HasEnteredTable());
}

TEST_F(GameAppTest, LobbyPayloadIsDecipheredUnderTheLobbyKey)
{
    auto plain = TwoSeated().Build();
    CAesCipher cipher;
    cipher.SetKey(kDefaultLobbyDataKey.data(), 128);
    // The buffer is sized for the padded result and then cut to the length the cipher reports.
    std::vector<uint8_t> enciphered(CAesCipher::EcbOutputLength(plain.size()));
    size_t length = 0;
    ASSERT_TRUE(cipher.EncryptEcb(plain.data(), plain.size(), enciphered.data(), length));
    enciphered.resize(length);
    std::vector<uint8_t> deciphered;
    ASSERT_TRUE(app.DecipherLobbyData(enciphered, deciphered));
    // The cipher works in blocks of 16 bytes, so padding can make the result longer than the
    // input. Just the leading bytes are compared, and the table reader must put up with the extra
    // ones.
    ASSERT_GE(deciphered.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), deciphered.begin()));
    EXPECT_TRUE(app.AcceptTableData(deciphered));
}

TEST_F(GameAppTest, LobbyPayloadShorterThanItsRecordIsDropped)
{
    std::vector<uint8_t> shortPayload(100, 0x55);
    std::vector<uint8_t> deciphered;
    ASSERT_TRUE(app.DecipherLobbyData(shortPayload, deciphered));
    // 100 bytes hold six whole blocks, 6 * 16 = 96; the last 4 bytes are dropped.
    EXPECT_EQ(deciphered.size(), 96u);  // only what was enciphered
    EXPECT_FALSE(app.SetTableData(deciphered));
    PlayerInfo player;
    EXPECT_FALSE(player.Assign(deciphered));
    // 15 bytes do not fill a single block, so there is nothing to decipher.
    EXPECT_FALSE(app.DecipherLobbyData(std::vector<uint8_t>(15, 1), deciphered));
}

TEST_F(GameAppTest, LookupsOfUnknownUsersGiveTheirDefaults)
{
    auto bytes = TwoSeated().Build();
    ASSERT_TRUE(app.SetTableData(bytes));
    EXPECT_EQ(app.FindPlayer(99), nullptr);
    EXPECT_EQ(app.GetChairOf(99), -1);
    EXPECT_EQ(app.GetPortraitOf(99), 0);
    EXPECT_EQ(app.GetUserDisplayName(99), "");
    EXPECT_EQ(app.GetUserDisplayName(44), "bob");
    EXPECT_FALSE(app.IsFriend(99));
    // Chair numbers just outside the range, 8 and -1, give an empty name instead of reading past
    // the seats.
    EXPECT_EQ(app.GetPlayerName(8), "");
    EXPECT_EQ(app.GetPlayerName(-1), "");
}

TEST_F(GameAppTest, UserIdZeroNamesNoFreeSlot)
{
    auto bytes = TwoSeated().Build();
    ASSERT_TRUE(app.SetTableData(bytes));
    // Most seats are empty in this table; id 0 must not match one of them.
    EXPECT_EQ(app.FindPlayer(0), nullptr);
    EXPECT_EQ(app.GetChairOf(0), -1);
    EXPECT_FALSE(app.IsWatcher(0));
}

TEST_F(GameAppTest, LookerOnsFillTheFirstFreeSlotAndStopAtSixtyFour)
{
    auto bytes = TwoSeated().Build();
    ASSERT_TRUE(app.SetTableData(bytes));
    // Slots are handed out in order, so user 1000 + i sits in slot i.
    for (int i = 0; i < kMaxLookerOns; ++i)
        ASSERT_EQ(app.AddLookerOn(MakePlayer(1000 + i, 0, 1, "w")), i);
    // With all slots taken the newcomer is turned away and not stored anywhere.
    EXPECT_EQ(app.AddLookerOn(MakePlayer(5000, 0, 1, "late")), -1);
    EXPECT_EQ(app.FindPlayer(5000), nullptr);
    EXPECT_TRUE(app.IsWatcher(1003));
    EXPECT_TRUE(app.ClearPlayer(1003));
    // User 1003 held slot 3, and once cleared that slot is the first free one.
    EXPECT_EQ(app.AddLookerOn(MakePlayer(5000, 0, 1, "late")), 3);
}

TEST_F(GameAppTest, ExitReportGoesAsKindTwoOrKindFiveWhenDropped)
{
    CRecordingLobby lobby;
    app.SetLobbyChannel(&lobby);
    app.SetRequiredVersion(1, 2);
    app.NotifyLobby(0x77);
    // The same call now sends the other kind, since the flag is read when the report goes out.
    app.SetDroppedWhilePlaying(true);
    app.NotifyLobby(0);
    ASSERT_EQ(lobby.sent.size(), 2u);
    EXPECT_TRUE(lobby.sent[0].copyData);
    EXPECT_EQ(lobby.sent[0].number, COPYDATA_GAME_EXIT);
    EXPECT_EQ(lobby.sent[0].wParam, 0x77);
    EXPECT_EQ(lobby.sent[0].timeoutMs, 5000u);
    ASSERT_EQ(lobby.sent[0].data.size(), kGameExitReportSize);
    platform::ByteReader report(lobby.sent[0].data.data(), lobby.sent[0].data.size());
    // The value passed in travels twice, as wParam and as the first number of the report. User id
    // 55, table 7 and chair 1 follow at offsets 4, 8 and 12.
    EXPECT_EQ(report.I32(0), 0x77);
    EXPECT_EQ(report.I32(4), 55);
    EXPECT_EQ(report.I32(8), 7);
    EXPECT_EQ(report.I32(12), 1);
    EXPECT_EQ(report.I32(32), 2);
    EXPECT_EQ(lobby.sent[1].number, COPYDATA_GAME_DROPPED);
}

TEST_F(GameAppTest, NothingGoesToALobbyThatHasGone)
{
    CRecordingLobby lobby;
    // The channel stays set but says it is dead, so all three ways of sending must ask before they
    // send.
    lobby.alive = false;
    app.SetLobbyChannel(&lobby);
    app.NotifyLobby(0);
    app.NotifyLobbyGameWindow(0x10);
    EXPECT_FALSE(app.PostToLobby(WM_LOBBY_NOTIFY, 0, 1));
    EXPECT_TRUE(lobby.sent.empty());
}

TEST_F(GameAppTest, GameWindowIsAnnouncedWithMyTable)
{
    CRecordingLobby lobby;
    app.SetLobbyChannel(&lobby);
    app.NotifyLobbyGameWindow(0x10);
    ASSERT_EQ(lobby.sent.size(), 1u);
    EXPECT_EQ(lobby.sent[0].number, WM_LOBBY_GAMEWND);
    EXPECT_EQ(lobby.sent[0].wParam, 0x10);
    EXPECT_EQ(lobby.sent[0].lParam, 7);
}

TEST_F(GameAppTest, PathsFollowTheLobbyAndProgramFolders)
{
    // The folder is the lobby program's path up to and including its last separator, and the
    // settings file below takes its name from user id 55.
    EXPECT_EQ(app.GetLobbyDir(), "C:\\Lobby\\");
    EXPECT_EQ(app.GetLobbyIniPath(), "C:\\Lobby\\Lobrenta.ini");
    EXPECT_EQ(app.GetUserSettingsPath(), "C:\\Lobby\\temp\\55.dat");
    EXPECT_EQ(app.GetPortraitDir(), "C:\\Lobby\\Share\\Image\\portrait\\");
    EXPECT_EQ(app.GetGameIniPath(), app.GetExeDir() + "yorv.ini");
    // A 0x5C byte inside a double-byte character is not a separator.
    app.lobbyExe = std::string("D:\\\x95\x5C\\x.exe");
    EXPECT_EQ(app.GetLobbyDir(), std::string("D:\\\x95\x5C\\"));
}

TEST_F(GameAppTest, RestartStartsTheProgramWithOneArgument)
{
    ASSERT_TRUE(app.RestartSelf());
    ASSERT_EQ(app.launchArguments.size(), 1u);
    // The nine hand-over fields come back with three more: 1, an empty one and 22382. The quotes
    // keep the whole string a single argument.
    EXPECT_EQ(app.launchArguments[0], "\"1|host|2|3|0|55|7|1|0|1||22382\"");
    EXPECT_TRUE(app.keptLobbyLink);
    EXPECT_TRUE(app.IsRejoining());
}

TEST_F(GameAppTest, LeaveIsForbiddenByRoomFlagFourteen)
{
    TableDataBuilder table = TwoSeated();
    // Bit 14 of the number at offset 16 of the room record, 1 << 14 = 16384.
    table.room.SetInt(16, 1 << 14);
    auto bytes = table.Build();
    ASSERT_TRUE(app.SetTableData(bytes));
    EXPECT_TRUE(app.IsLeaveForbidden());
}

}  // namespace

namespace {

// Overrides nothing but the lobby path, so that StartLobby runs as CGameApp defines it.
class CLobbyPathOnlyApp : public CGameApp
{
public:
    CLobbyPathOnlyApp() : CGameApp("yorv", 22382, 1, 1) {}
    std::string GetLobbyExePath() override { return lobby; }
    std::string lobby;
};

TEST(GameAppProcess, LobbyIsStartedAsAProgramWithoutAShell)
{
    CLobbyPathOnlyApp app;
    EXPECT_FALSE(app.StartLobby());  // no lobby path known
    // A real program that ends at once, so the start succeeds and leaves nothing running.
    app.lobby = "/bin/true";
    EXPECT_TRUE(app.StartLobby());
    // A shell would split at the semicolon, run true and report success. Taken as one program name
    // the path does not exist, and StartLobby must notice that.
    app.lobby = "/nonexistent/lobby;true";
    EXPECT_FALSE(app.StartLobby());
}

}  // namespace
