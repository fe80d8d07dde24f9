// The session's requests over a scripted socket: codes, texts, time-outs, the version check,
// entering the table and the records the requests carry.
#include "shell/GameConnection.h"

#include "SessionFixtures.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/ReplyCodes.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

using namespace session_test;

namespace {

// A connection whose socket layer is a script: each request is recorded and answered from
// the queue of replies.
class CScriptedConnection : public CGameConnection
{
public:
    // A copy of what one request handed to the socket layer. The bytes are copied because the
    // request object belongs to the caller and may be gone when the test looks.
    struct Sent
    {
        int32_t type = 0;
        std::vector<uint8_t> data;
        int replyWanted = 0;
        uint32_t timeoutMs = 0;
        int crc = 0;
    };
    // The outcome of one request. With ok false no reply arrived, and timedOut tells a time-out
    // from a failed send; code and data then play no part. With ok true they become the reply.
    struct Answer
    {
        bool ok = true;
        bool timedOut = false;
        int32_t code = RC_OK;
        std::vector<uint8_t> data;
    };

    // The using line below is needed because the override of Request would otherwise hide the base
    // class's overloads of that name, among them the one with text and GameReply that the tests
    // call.
    explicit CScriptedConnection(CGameApp& app) : CGameConnection(app) {}
    using CGameConnection::Request;

    bool IsConnected() const override { return connected; }
    // The base class's requests end here instead of at a socket, so its own handling of codes,
    // texts and time-outs is what gets tested.
    bool Request(const ZrlSource& destination, const ZrlMessage& request, ZrlMessage& reply, int& timedOut,
                 uint32_t timeoutMs, int, int, int crc, const char*, int) override
    {
        auto bytes = request.Data();
        sent.push_back({request.type, {bytes.begin(), bytes.end()}, destination.replyWanted, timeoutMs, crc});
        // A send that wants no reply is recorded but takes nothing from the queue, so scripted
        // answers stay matched to the requests that wait.
        if (!destination.replyWanted)
            return true;
        // A request without a prepared answer counts as timed out, so a forgotten answer shows up
        // as a failure and does not hang the test.
        Answer answer = answers.empty() ? Answer{false, true, 0, {}} : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (!answer.ok) {
            // Written only on failure, and the reply is left untouched then, as no message came
            // in.
            timedOut = answer.timedOut ? 1 : 0;
            return false;
        }
        reply.type = answer.code;
        reply.length = int32_t(answer.data.size());
        reply.SetData(answer.data);
        return true;
    }

    bool connected = true;
    std::vector<Sent> sent;
    std::deque<Answer> answers;
};

// Builds the 28-byte version reply: major at offset 0, minor at offset 4, the rest zero.
std::vector<uint8_t> Version(int32_t major, int32_t minor)
{
    std::vector<uint8_t> data(28, 0);
    platform::ByteWriter w(data.data(), data.size());
    w.PutI32(0, major);
    w.PutI32(4, minor);
    return data;
}

class ConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0"));
        TableDataBuilder table;
        table.room.SetInt(16, 4);
        // Each room word holds its own offset as its value, so the enter record shows which room
        // field ended up where.
        for (size_t offset : {292, 296, 304, 308, 312, 316})
            table.room.SetInt(offset, int32_t(offset));
        table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
        // User 55 matches the id in the hand-over string. EnterGame needs this record, and its
        // score, silver and carried value reappear in the request.
        PlayerInfo me = MakePlayer(55, 1, 0, "me");
        me.SetScore(300);
        me.SetSilver(1600);
        me.SetCarriedValue(77);
        table.seated.push_back(me);
        auto bytes = table.Build();
        ASSERT_TRUE(app.SetTableData(bytes));
    }

    CTestGameApp app;
    // Must follow app, which it is constructed with.
    CScriptedConnection connection{app};
};

TEST_F(ConnectionTest, RequestWithoutConnectionGivesCode1031AndSendsNothing)
{
    connection.connected = false;
    // Request writes the user's message here in GBK, which is why the expected texts are converted
    // before comparing.
    std::string text;
    GameReply reply;
    EXPECT_FALSE(connection.Request(text, REQ_GET_GAME_DATA, {}, reply, true));
    EXPECT_EQ(reply.code, RC_NOT_CONNECTED);
    EXPECT_EQ(text, GBK_TEXT("与服务器连接已经断开。"));
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(ConnectionTest, TimedOutAndUnsentRequestsHaveTheirTexts)
{
    std::string text;
    GameReply reply;
    connection.answers.push_back({false, true, 0, {}});
    EXPECT_FALSE(connection.Request(text, REQ_GET_GAME_DATA, {}, reply, true));
    EXPECT_EQ(reply.code, RC_TIMEOUT);
    EXPECT_EQ(text, GBK_TEXT("请求处理超时。"));

    // A failed send leaves the caller's code alone, unlike a time-out, which sets RC_TIMEOUT. The
    // 77 makes that visible, so callers can't rely on the code alone after a false result.
    reply.code = 77;
    connection.answers.push_back({false, false, 0, {}});
    EXPECT_FALSE(connection.Request(text, REQ_GET_GAME_DATA, {}, reply, true));
    EXPECT_EQ(reply.code, 77);
    EXPECT_EQ(text, GBK_TEXT("请求发送失败。"));
}

TEST_F(ConnectionTest, RequestsCarryTheirTimeOutsAndACrc)
{
    struct Case
    {
        int32_t id;
        int seconds;
    };
    // The id 400001 has no limit of its own and shows the default of 10 seconds.
    const Case cases[] = {{REQ_ENTER_GAME, 30}, {REQ_CHECK_VERSION, 15}, {REQ_QUERY_GAME_RUNNING, 5},
                          {REQ_GET_GAME_DATA, 10}, {400001, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(connection.GetTimeout(c.id), c.seconds) << c.id;
    std::string text;
    GameReply reply;
    connection.answers.push_back({true, false, RC_OK, {}});
    connection.Request(text, REQ_QUERY_GAME_RUNNING, {}, reply, true);
    ASSERT_EQ(connection.sent.size(), 1u);
    // GetTimeout counts in seconds but the socket layer takes milliseconds: 5 becomes 5000.
    EXPECT_EQ(connection.sent[0].timeoutMs, 5000u);
    EXPECT_EQ(connection.sent[0].crc, 1);
}

TEST_F(ConnectionTest, UnknownReplyCodeLeavesTheTextAlone)
{
    std::string text = "before";
    GameReply reply;
    connection.answers.push_back({true, false, 424242, {}});
    // True means that a reply arrived, not that the server agreed. The caller still has to look at
    // the code.
    EXPECT_TRUE(connection.Request(text, 400001, {}, reply, true));
    EXPECT_EQ(reply.code, 424242);
    EXPECT_EQ(text, "before");
}

// One server answer and what CheckVersion must make of it. The required numbers are those it
// writes to its output arguments, and 0 means left as it was.
struct VersionCase
{
    int32_t major, minor;
    bool ok;
    const char* text;
    int32_t requiredMajor, requiredMinor;
};

class ConnectionVersion : public ConnectionTest, public testing::WithParamInterface<VersionCase>
{
};

TEST_P(ConnectionVersion, ComparesWithOwnVersionOnePointOne)
{
    const VersionCase& c = GetParam();
    connection.answers.push_back({true, false, RC_OK, Version(c.major, c.minor)});
    std::string text;
    int32_t requiredMajor = 0, requiredMinor = 0;
    // Only the part that is ahead of us is reported. Server 1.2 against our 1.1 gives 0 and 2,
    // server 2.0 gives 2 and 0. A server older than we are, such as 1.0 or 0.9, is refused without
    // any required version.
    EXPECT_EQ(connection.CheckVersion(text, requiredMajor, requiredMinor), c.ok);
    EXPECT_EQ(text, platform::Utf8ToGbk(c.text));
    EXPECT_EQ(requiredMajor, c.requiredMajor);
    EXPECT_EQ(requiredMinor, c.requiredMinor);
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].type, REQ_CHECK_VERSION);
    // The version request carries no record at all, not even the common header.
    EXPECT_TRUE(connection.sent[0].data.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionVersion,
    testing::Values(VersionCase{1, 1, true, "", 0, 0},
                    VersionCase{1, 2, false, "您的游戏程序需要更新。", 0, 2},
                    VersionCase{2, 0, false, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 2, 0},
                    VersionCase{1, 0, false, "服务正在更新中，请稍候再试。", 0, 0},
                    VersionCase{0, 9, false, "服务正在更新中，请稍候再试。", 0, 0}));

TEST_F(ConnectionTest, VersionCheckWithoutReplyDataIsBusy)
{
    std::string text;
    int32_t major = 0, minor = 0;
    connection.answers.push_back({true, false, RC_OK, {}});
    EXPECT_FALSE(connection.CheckVersion(text, major, minor));
    EXPECT_EQ(text, GBK_TEXT("服务器繁忙，请稍候再试。"));
    // One byte short of the two words. The code is RC_OK, yet a reply that can't be decoded is
    // treated like an empty one.
    connection.answers.push_back({true, false, RC_OK, std::vector<uint8_t>(7, 1)});
    EXPECT_FALSE(connection.CheckVersion(text, major, minor));
    EXPECT_EQ(text, GBK_TEXT("服务器繁忙，请稍候再试。"));
}

TEST_F(ConnectionTest, EnterGameSendsMyRecordAndClearsRejoiningWithoutData)
{
    // Starts as true so that the change made by an answer without data can be seen.
    app.SetRejoining(true);
    connection.answers.push_back({true, false, RC_ENTER_OK, {}});
    std::string text;
    ASSERT_TRUE(connection.EnterGame(text));
    EXPECT_FALSE(app.IsRejoining());
    ASSERT_EQ(connection.sent.size(), 1u);
    const auto& sent = connection.sent[0];
    EXPECT_EQ(sent.type, REQ_ENTER_GAME);
    // The size is asserted before the reads, since the offsets below reach up to byte 103.
    ASSERT_EQ(sent.data.size(), kEnterGameRecordSize);
    platform::ByteReader r(sent.data.data(), sent.data.size());
    EXPECT_EQ(r.I32(0), 55);
    EXPECT_EQ(r.I32(8), 1);
    EXPECT_EQ(r.I32(12), 2);
    EXPECT_EQ(r.I32(16), 7);
    EXPECT_EQ(r.I32(20), 1);
    EXPECT_EQ(r.CString(24, 32), "001122334455");
    // The next three words come from the player record for user 55 in the table data, not from the
    // hand-over string.
    EXPECT_EQ(r.I32(60), 300);
    EXPECT_EQ(r.I32(64), 1600);
    EXPECT_EQ(r.I32(68), 77);
    EXPECT_EQ(r.I32(76), 4);
    // The first two room words are crossed: offset 80 carries the word from room offset 296 and
    // offset 84 the one from 292. Sorting them would break the record.
    EXPECT_EQ(r.I32(80), 296);
    EXPECT_EQ(r.I32(84), 292);
    EXPECT_EQ(r.I32(100), 316);
}

TEST_F(ConnectionTest, EnterGameWithDataRejoinsAndStoresTheSnapshotWithinTheBuffer)
{
    std::vector<uint8_t> snapshot(100, 0xAB);
    connection.answers.push_back({true, false, RC_ENTER_OK, snapshot});
    std::string text;
    ASSERT_TRUE(connection.EnterGame(text));
    EXPECT_TRUE(app.IsRejoining());
    // The app's buffer has 64 bytes and the snapshot 100, so only the first 64 are stored.
    // Entering still succeeds, and the app is marked as rejoining because data came with the
    // reply.
    EXPECT_EQ(app.gameData.size(), 64u);
    EXPECT_EQ(app.gameData[63], 0xAB);
}

TEST_F(ConnectionTest, EnterGameRefusedGivesTheCodesText)
{
    connection.answers.push_back({true, false, RC_NO_LOOKER_SEAT, {}});
    // A reply did arrive here, so the refusal rests on its code alone, and that code picks the
    // text.
    std::string text;
    EXPECT_FALSE(connection.EnterGame(text));
    EXPECT_EQ(text, GBK_TEXT("没有空余的旁观位置。"));
}

TEST_F(ConnectionTest, EnterGameWithoutMyRecordIsNotFound)
{
    CTestGameApp stranger;
    // User 99 gets no table data, so there is no player record to fill the request from. EnterGame
    // gives up before sending, which the empty list of sent requests confirms.
    ASSERT_TRUE(stranger.ParseHandOver("1|host|2|3|0|99|7|1|0"));
    CScriptedConnection other(stranger);
    std::string text;
    EXPECT_FALSE(other.EnterGame(text));
    EXPECT_EQ(text, GBK_TEXT("对象不存在。"));
    EXPECT_TRUE(other.sent.empty());
}

TEST_F(ConnectionTest, QueriesAndGameData)
{
    connection.answers.push_back({true, false, RC_GAME_RUNNING, {}});
    EXPECT_TRUE(connection.QueryGameRunning());
    // RC_OK is not enough for this query; the answer must be RC_GAME_RUNNING.
    connection.answers.push_back({true, false, RC_OK, {}});
    EXPECT_FALSE(connection.QueryGameRunning());
    // RequestGameData needs both RC_OK and some data. This answer lacks the data, the next has two
    // bytes but the wrong code, and the last one meets both conditions.
    connection.answers.push_back({true, false, RC_OK, {}});
    EXPECT_FALSE(connection.RequestGameData());
    connection.answers.push_back({true, false, RC_REQUEST_FAILED, {1, 2}});
    EXPECT_FALSE(connection.RequestGameData());
    connection.answers.push_back({true, false, RC_OK, {9, 8, 7}});
    EXPECT_TRUE(connection.RequestGameData());
    EXPECT_EQ(app.gameData[0], 9);
    // All five requests above, of both kinds, carry the plain 32-byte header record with our user
    // id in front.
    for (const auto& sent : connection.sent) {
        ASSERT_EQ(sent.data.size(), kHeaderRecordSize);
        EXPECT_EQ(platform::ByteReader(sent.data.data(), sent.data.size()).I32(0), 55);
    }
}

TEST_F(ConnectionTest, SendsGoOutWithoutWaiting)
{
    // A leftover text from an earlier call must be cleared by a successful send.
    std::string text = "x";
    EXPECT_TRUE(connection.SendReady(text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(connection.SendLeave(44, 0));
    EXPECT_TRUE(connection.SendChat(std::string(70, 'c')));
    EXPECT_TRUE(connection.SendCall(44));
    EXPECT_TRUE(connection.SendValue(5));
    ASSERT_EQ(connection.sent.size(), 5u);
    // No answers were queued, so a send that waited for a reply would have run into the scripted
    // time-out.
    for (const auto& sent : connection.sent)
        EXPECT_EQ(sent.replyWanted, 0);
    EXPECT_EQ(connection.sent[0].type, REQ_PLAYER_READY);
    EXPECT_EQ(connection.sent[0].data.size(), 32u);

    platform::ByteReader leave(connection.sent[1].data.data(), connection.sent[1].data.size());
    EXPECT_EQ(connection.sent[1].type, REQ_LEAVE_TABLE);
    EXPECT_EQ(leave.Size(), 96u);
    EXPECT_EQ(leave.I32(0), 44);
    // The leaver 44 is not our user 55, so the mark for another player is set. Our own id follows
    // at offset 28.
    EXPECT_EQ(leave.I32(16), 1);
    EXPECT_EQ(leave.I32(28), 55);

    platform::ByteReader chat(connection.sent[2].data.data(), connection.sent[2].data.size());
    EXPECT_EQ(connection.sent[2].type, REQ_CHAT);
    EXPECT_EQ(chat.CString(48, 80), std::string(61, 'c'));

    platform::ByteReader call(connection.sent[3].data.data(), connection.sent[3].data.size());
    EXPECT_EQ(connection.sent[3].type, REQ_CALL_PLAYER);
    EXPECT_EQ(call.I32(16), 44);
    // SendCall is given only the user id; the expected chair 0 is where SetUp seated user 44.
    EXPECT_EQ(call.I32(20), 0);

    EXPECT_EQ(connection.sent[4].type, REQ_SEND_VALUE);
    EXPECT_EQ(connection.sent[4].data.size(), 36u);
}

TEST_F(ConnectionTest, MyOwnLeaveIsNotMarkedAsAnothers)
{
    connection.SendLeave(55, 1);
    platform::ByteReader leave(connection.sent[0].data.data(), connection.sent[0].data.size());
    // The leaver is our own user 55 this time, so the mark stays 0.
    EXPECT_EQ(leave.I32(16), 0);
}

TEST_F(ConnectionTest, ProxyPasswordIsForgottenAfterTheConnect)
{
    ProxySettings proxy;
    proxy.need = 1;
    proxy.host = "127.0.0.1";
    proxy.port = 1;  // nothing listens there
    proxy.user = "user";
    proxy.password = "secret";
    connection.SetProxySettings(proxy);
    int error = 0;
    EXPECT_FALSE(connection.Connect("", "127.0.0.1", 1, error));
    EXPECT_EQ(error, 1);
    // The password is wiped even though the connect failed, so another attempt needs the settings
    // again. The host stays readable.
    EXPECT_EQ(connection.GetProxySettings().password, "");
    EXPECT_EQ(connection.GetProxyHost(), "127.0.0.1");
}

}  // namespace

namespace {

// Gives each test an empty program folder of its own, from which the ini files are read. Tests can
// therefore check the defaults first, then write a file and read again.
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it created.
        char pattern[] = "/tmp/session_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The trailing slash is part of the setting, since file names are appended directly.
        platform::SetProgramDir(dir + "/");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        // The program folder is a setting of the whole process, so it must not go on pointing to
        // the removed folder.
        platform::SetProgramDir(std::string());
    }
    // Creates missing folders first, so that "lobby/Lobrenta.ini" works, and replaces an existing
    // file. Binary mode keeps the line ends as given. The temporary stream closes at the end of
    // the statement, so the text is complete before anything reads it.
    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }

    std::string dir;
};

TEST_F(SettingsTest, ProxySettingsComeFromTheLobbysIniWithTheirDefaults)
{
    CTestGameApp app;
    app.lobbyExe = platform::ProgramDirGbk() + "lobby/Lobrenta.exe";
    CGameConnection connection(app);
    // No ini file exists yet, so this load yields the defaults: no proxy, port 1080, kind 3.
    connection.LoadProxySettings(app.GetLobbyIniPath());
    EXPECT_EQ(connection.GetProxySettings().need, 0);
    EXPECT_EQ(connection.GetProxySettings().port, 1080);
    EXPECT_EQ(connection.GetProxySettings().kind, 3);

    Write("lobby/Lobrenta.ini", "[PROXY]\r\nNeed=1\r\nPort=8080\r\nSock=4\r\nHost=" + std::string(40, 'h') +
                                    "\r\nUser=u\r\npwd=p\r\n");
    connection.LoadProxySettings(app.GetLobbyIniPath());
    const ProxySettings& proxy = connection.GetProxySettings();
    EXPECT_EQ(proxy.need, 1);
    EXPECT_EQ(proxy.port, 8080);
    EXPECT_EQ(proxy.kind, 4);
    // The host is cut from 40 to 31 characters.
    EXPECT_EQ(proxy.host, std::string(31, 'h'));
    EXPECT_EQ(proxy.user, "u");
    EXPECT_EQ(proxy.password, "p");
}

TEST_F(SettingsTest, KeysAreSettingsWithTheTestKeysAsDefaults)
{
    CTestGameApp app;
    app.LoadKeySettings();
    EXPECT_EQ(app.GetSessionKey(), kDefaultSessionKey);
    EXPECT_EQ(app.GetLobbyDataKey(), kDefaultLobbyDataKey);

    // The first key is 32 hex digits for the bytes 0 to 15. The second is not hex, so it falls
    // back to its default without affecting the valid one beside it.
    Write("yorv.ini", "[SECURITY]\nSessionKey=000102030405060708090a0b0c0d0e0f\nLobbyKey=not-a-key\n");
    app.LoadKeySettings();
    std::array<uint8_t, 16> expected{};
    for (size_t i = 0; i < 16; ++i)
        expected[i] = uint8_t(i);
    EXPECT_EQ(app.GetSessionKey(), expected);
    EXPECT_EQ(app.GetLobbyDataKey(), kDefaultLobbyDataKey);
}

TEST_F(SettingsTest, LobbyFolderComesFromTheLobbysSystemIni)
{
    // Removed so that a value from the environment of the test run can't decide the lobby folder.
    unsetenv("MQFO_DIR");
    // Uses CGameApp directly, because CTestGameApp has a lobby path that tests set by hand, and
    // here the path has to be found through the ini file.
    class CPlainApp : public CGameApp
    {
    public:
        CPlainApp() : CGameApp("yorv", 22382, 1, 1) {}
    } app;
    // Asked before the file exists. The empty result must not stick, as the same object has to
    // find the folder once the file is written.
    EXPECT_EQ(app.GetLobbyDir(), "");
    Write("mqfo.ini", "[SYSTEM]\nExePath=C:\\Games\\Lobby\\Lobrenta.exe\nUniqueID=abc\n");
    EXPECT_EQ(app.GetLobbyDir(), "C:\\Games\\Lobby\\");
    // The ini path is the lobby program's path with its extension exchanged, so both share folder
    // and base name. The backslashes are kept.
    EXPECT_EQ(app.GetLobbyIniPath(), "C:\\Games\\Lobby\\Lobrenta.ini");
    EXPECT_FALSE(app.GetMachineId().empty());
}

TEST_F(SettingsTest, SkinPathSettingIsReadFromTheProgramsIni)
{
    CTestGameApp app;
    EXPECT_EQ(app.GetSkinPathSetting(), "");
    Write("yorv.ini", "[SKIN]\nPath=skins\\Blue\\\n");
    // The path comes back exactly as written, including the backslash at its end.
    EXPECT_EQ(app.GetSkinPathSetting(), "skins\\Blue\\");
}

}  // namespace
