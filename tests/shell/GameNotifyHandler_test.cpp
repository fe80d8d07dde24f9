// Dispatch of the framework's notifications onto the panes and the application.
#include "shell/GameNotifyHandler.h"

#include "SessionFixtures.h"
#include "platform/Gbk.h"
#include "shell/MessageBoxProvider.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

// Feeds raw notification bytes to CGameNotifyHandler::Dispatch and checks what reaches the
// recording frame, the recording lobby and the test application. SetUp gives these tests one
// table: bob (44) and the own user (55) seated, and 66 looking on. Further down, a table of inputs
// pins how chat text is cleaned, and the last test swaps in a real CGameApp to follow a table-over
// notice into the message box.
class NotifyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The sixth field, 55, is the own user id; the call test depends on it to tell a call to
        // oneself from a call to somebody else.
        ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0"));
        TableDataBuilder table;
        table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
        table.seated.push_back(MakePlayer(55, 1, 0, "me"));
        table.lookerOns.push_back(MakePlayer(66, 0, 1, "watcher"));
        auto bytes = table.Build();
        ASSERT_TRUE(app.SetTableData(bytes));
        app.SetMainFrame(&frame);
        app.SetLobbyChannel(&lobby);
    }

    // Builds the smallest useful payload, a single 32-bit number, which is a user id in most of
    // the tests that use it.
    static std::vector<uint8_t> IntData(int32_t value)
    {
        std::vector<uint8_t> data(4);
        platform::ByteWriter(data.data(), 4).PutI32(0, value);
        return data;
    }

    CTestGameApp app;
    CRecordingFrame frame;
    CRecordingLobby lobby;
    // Bound to app, so it is declared after it and destroyed before it.
    CGameNotifyHandler handler{app};
};

TEST_F(NotifyTest, UnknownIdsAreIgnored)
{
    // False means that the id is unknown. A known id with unusable data still returns true, as the
    // test of short notifications shows.
    EXPECT_FALSE(handler.Dispatch(400001, {}));
    EXPECT_TRUE(frame.chat.chats.empty());
}

TEST_F(NotifyTest, CallToAnotherUserShowsTheLineWithoutSound)
{
    CallRecord call;
    call.header.userId = 44;
    call.calledUserId = 66;
    auto bytes = call.Encode();
    ASSERT_TRUE(handler.Dispatch(NTF_CALL_PLAYER, bytes));
    ASSERT_EQ(frame.chat.calls.size(), 1u);
    EXPECT_TRUE(app.sounds.empty());

    // The same call, now aimed at the own user 55, adds the sound. The count of one also shows
    // that the first call left none behind.
    call.calledUserId = 55;
    bytes = call.Encode();
    handler.Dispatch(NTF_CALL_PLAYER, bytes);
    ASSERT_EQ(app.sounds.size(), 1u);
    EXPECT_EQ(app.sounds[0], std::make_pair(kCalledSoundId, 1));
}

TEST_F(NotifyTest, ScoresUpdateKnownUsersOnly)
{
    // A 20-byte head with the count at 0, then records of 52 bytes at 20 and 72. Within a record
    // the user id is at +0, the score at +8, silver at +12, the carried value at +16 and the level
    // name at +20, so the second record's score lies at 72 + 8 = 80.
    std::vector<uint8_t> data(20 + 2 * 52, 0);
    platform::ByteWriter w(data.data(), data.size());
    w.PutI32(0, 2);
    w.PutI32(20, 44);
    w.PutI32(28, 300);
    w.PutI32(32, 1600);
    w.PutI32(36, 77);
    w.PutCString(40, std::string(20, 'L'), 32);
    w.PutI32(72, 999);  // not at the table
    w.PutI32(80, 123);
    handler.Dispatch(NTF_SCORES, data);
    const PlayerInfo* bob = app.FindPlayer(44);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->Score(), 300);
    EXPECT_EQ(bob->Silver(), 1600);
    EXPECT_EQ(bob->CarriedValue(), 77);
    // The notification has 32 bytes for the level name but the player record keeps 16 with the
    // terminator, so 20 letters are cut to 15.
    EXPECT_EQ(bob->LevelName(), std::string(15, 'L'));
    EXPECT_EQ(app.FindPlayer(999), nullptr);
    // One refresh covers the whole notification, not one for each record.
    ASSERT_EQ(frame.players.refreshed.size(), 1u);
}

TEST_F(NotifyTest, ScoresCountBeyondTheDataReadsOnlyWhatCame)
{
    std::vector<uint8_t> data(20 + 52, 0);
    platform::ByteWriter w(data.data(), data.size());
    // The count claims far more than the (72 - 20) / 52 = 1 record present. The number of records
    // read has to be bounded by the data length; multiplying this count by 52 would overflow 32
    // bits.
    w.PutI32(0, 0x7FFFFFFF);
    w.PutI32(20, 44);
    w.PutI32(28, 5);
    handler.Dispatch(NTF_SCORES, data);
    EXPECT_EQ(app.FindPlayer(44)->Score(), 5);
    EXPECT_EQ(frame.players.refreshed.at(0), 1u);
}

TEST_F(NotifyTest, PlayerLeftStopsWatchingAndEndsTheTable)
{
    // This notification needs no data, which is why it is absent from the list in the test of
    // short notifications.
    handler.Dispatch(NTF_PLAYER_LEFT, {});
    EXPECT_FALSE(frame.watchLeavers);
    EXPECT_EQ(frame.table.tableOvers, 1);
    ASSERT_EQ(app.statusTexts.size(), 1u);
    EXPECT_FALSE(app.statusTexts[0].second);
}

TEST_F(NotifyTest, LookerLeftAnnouncesAndClearsAKnownUser)
{
    auto data = IntData(66);
    // Three effects are expected: the chat announces the leaver, the player list drops the row and
    // the application no longer finds the user.
    handler.Dispatch(NTF_LOOKER_LEFT, data);
    EXPECT_EQ(frame.chat.left, std::vector<int32_t>{66});
    EXPECT_EQ(frame.players.removed, std::vector<int32_t>{66});
    EXPECT_EQ(app.FindPlayer(66), nullptr);

    auto unknown = IntData(12345);
    // An id that is not at the table announces nothing, so the count stays at the one from before.
    handler.Dispatch(NTF_LOOKER_LEFT, unknown);
    EXPECT_EQ(frame.chat.left.size(), 1u);
}

TEST_F(NotifyTest, LobbyForwardPostsToTheLobby)
{
    auto data = IntData(31);
    handler.Dispatch(NTF_LOBBY_FORWARD, data);
    ASSERT_EQ(lobby.sent.size(), 1u);
    // Posted rather than sent, so the game does not wait for the lobby to handle it. The number
    // from the data travels as lParam.
    EXPECT_TRUE(lobby.sent[0].posted);
    EXPECT_EQ(lobby.sent[0].number, WM_LOBBY_NOTIFY);
    EXPECT_EQ(lobby.sent[0].wParam, 0x4242);
    EXPECT_EQ(lobby.sent[0].lParam, 31);
}

// Pairs a notification with its message in UTF-8, where %s marks the place of the user's name.
struct TableOverCase
{
    int32_t id;
    const char* format;
};

class NotifyTableOver : public NotifyTest, public testing::WithParamInterface<TableOverCase>
{
};

TEST_P(NotifyTableOver, ShowsTheUserAndCloses)
{
    auto data = IntData(44);
    handler.Dispatch(GetParam().id, data);
    ASSERT_EQ(app.messages.size(), 1u);
    std::string expected = platform::Utf8ToGbk(GetParam().format);
    // Searching for "%s" in GBK bytes cannot hit the middle of a character, because trail bytes
    // start at 0x40 and '%' is 0x25.
    expected.replace(expected.find("%s"), 2, "bob");
    EXPECT_EQ(app.messages[0], expected);
    EXPECT_EQ(app.lastCountdown, 5);
    EXPECT_EQ(app.lastStyle, 0);
    EXPECT_EQ(frame.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotifyTableOver,
                         testing::Values(TableOverCase{NTF_OUT_OF_SILVER, "%s的银子不够了，这一桌游戏结束。"},
                                         TableOverCase{NTF_OUT_OF_SCORE, "%s的积分不够了，这一桌游戏结束。"},
                                         TableOverCase{NTF_SCORE_OVER_LIMIT, "%s的积分超出限制，这一桌游戏结束。"}));

TEST_F(NotifyTest, ShortNotificationsAreDroppedWithoutEffect)
{
    const int32_t ids[] = {NTF_CALL_PLAYER, NTF_CHAT, NTF_LOOKER_LEFT, NTF_LOBBY_FORWARD, NTF_SCORES,
                           NTF_OUT_OF_SILVER, NTF_OUT_OF_SCORE, NTF_SCORE_OVER_LIMIT};
    // Three bytes are too few for even one 32-bit number. Each id is tried with these and with no
    // data, and must be recognised yet change nothing.
    std::vector<uint8_t> tiny(3, 0xFF);
    for (int32_t id : ids) {
        EXPECT_TRUE(handler.Dispatch(id, tiny));
        EXPECT_TRUE(handler.Dispatch(id, {}));
    }
    EXPECT_TRUE(frame.chat.chats.empty());
    EXPECT_TRUE(frame.chat.calls.empty());
    EXPECT_TRUE(lobby.sent.empty());
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(frame.closes, 0);
    EXPECT_TRUE(frame.players.refreshed.empty());
}

TEST_F(NotifyTest, ChatIsMadeSafeBeforeItIsShown)
{
    ChatRecord chat;
    chat.header.userId = 44;
    // Carriage return and line feed become a space each, and the '<' opening the colour tag
    // becomes its full-width form. The closing "<><z=12>" is a well-formed face and passes
    // unchanged.
    chat.text = "hi\r\n<c=255>[x]<><z=12>";
    auto bytes = chat.Encode();
    handler.Dispatch(NTF_CHAT, bytes);
    ASSERT_EQ(frame.chat.chats.size(), 1u);
    EXPECT_EQ(frame.chat.chats[0].text, "hi  " + GBK_TEXT("＜") + "c=255>[x]<><z=12>");
    EXPECT_EQ(frame.chat.chats[0].header.userId, 44);
}

// In out, '#' marks each place where a full-width less-than sign is expected, which keeps the
// table readable; the test expands it before comparing.
struct SafeCase
{
    std::string in;
    std::string out;
};

class ChatTextSafety : public testing::TestWithParam<SafeCase>
{
};

TEST_P(ChatTextSafety, OnlyFacesSurvive)
{
    auto expand = [](std::string s) {
        // Ends because the inserted GBK character contains no '#' byte, so each round leaves one
        // fewer.
        for (size_t at; (at = s.find('#')) != std::string::npos;)
            s.replace(at, 1, GBK_TEXT("＜"));
        return s;
    };
    EXPECT_EQ(MakeChatTextSafe(GetParam().in), expand(GetParam().out));
}

// A face is "<><z=", one to three digits and ">". With no digits or with four, both '<' are
// replaced. In the last rows a whole two-byte character is kept, a lead byte at the end is
// dropped, and a lead byte before a newline becomes '?' so that it cannot swallow the character
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatTextSafety,
    testing::Values(SafeCase{"plain", "plain"}, SafeCase{"<><z=5>", "<><z=5>"}, SafeCase{"<><z=123>", "<><z=123>"},
                    SafeCase{"<><z=1234>", "#>#z=1234>"}, SafeCase{"<><z=>", "#>#z=>"},
                    SafeCase{"<>", "#>"}, SafeCase{"a<b", "a#b"},
                    SafeCase{"\r\n<c=255>[sys]", "  #c=255>[sys]"},
                    SafeCase{std::string("\xD6\xD0<"), std::string("\xD6\xD0") + "#"},
                    SafeCase{std::string("ab\x81"), "ab"},
                    SafeCase{std::string("a\x81\n<c=255>"), "a? #c=255>"}));

}  // namespace

namespace {

TEST(NotifyMessageBox, TableOverGoesThroughTheProgramsMessageBox)
{
    CRecordingMessageBoxProvider boxes;
    class CBoxApp : public CGameApp
    {
    public:
        CBoxApp() : CGameApp("yorv", 22382, 1, 1) {}
    } app;
    ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0|1|Title"));
    // Installed on this application rather than through the process-wide setter, so nothing has to
    // be restored. The recorder is declared first and outlives the application.
    app.SetGameMessageProvider(&boxes);
    CRecordingFrame frame;
    app.SetMainFrame(&frame);
    CGameNotifyHandler handler(app);
    // User id 0 with no table data loaded: the name cannot be found, yet the box is still shown
    // and the frame still closes.
    std::vector<uint8_t> data(4, 0);
    handler.Dispatch(NTF_OUT_OF_SILVER, data);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].windowTitle, "Title");
    EXPECT_EQ(boxes.requests[0].countdownSeconds, 5);
    EXPECT_EQ(boxes.requests[0].style, kStyleInformation);
    EXPECT_EQ(boxes.requests[0].okCaption, GBK_TEXT("确定"));
    EXPECT_EQ(boxes.requests[0].cancelCaption, GBK_TEXT("取消"));
    EXPECT_EQ(frame.closes, 1);
}

}  // namespace
