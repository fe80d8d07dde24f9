// The session against the independent test server on the loopback interface: greeting,
// enciphered version check, entering the table, and a pushed chat line reaching the dispatcher.
#include "shell/GameConnection.h"

#include "SessionFixtures.h"
#include "SessionPeer.h"
#include "comm/ZrlMessage.h"
#include "platform/MessageQueue.h"
#include "shell/GameNotifyHandler.h"
#include "shell/ReplyCodes.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

// Runs a real connection against a test peer that is steered by text commands: "rule" sets the
// answer for a request id, "push" sends an unasked record, "rst" resets the link. SetUp seats
// users 44 and 55, gives both ends the same session key and names this thread as receiver of
// notifications. The first test then goes through connect, version check and entering in that
// order, and takes the pushed chat from the thread's message queue by hand into a notify handler.
// The second test covers an answer without data and the state after a reset.
class LoopbackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(peer.Port(), 0) << "test server did not start";
        // The last field carries the port the peer was given, so the app's server address leads
        // back to it. The fields also make us user 55 in room 2, table 7, chair 1, which must
        // agree with the seat added below.
        ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|" + std::to_string(peer.Port())));
        TableDataBuilder table;
        table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
        table.seated.push_back(MakePlayer(55, 1, 0, "me"));
        auto bytes = table.Build();
        ASSERT_TRUE(app.SetTableData(bytes));
        app.SetMainFrame(&frame);
        // The peer must have the key before the connection starts enciphering, or neither side
        // could read the other's records.
        ASSERT_EQ(peer.Command("codec 0 1 " + Hex(kDefaultSessionKey.data(), kDefaultSessionKey.size())), "ok");
        platform::MessageQueue::Current();
        connection.SetSessionCipher();
        connection.SetNotifyThread(platform::CurrentThreadId());
    }

    void TearDown() override { connection.Disconnect(); }

    CSessionPeer peer;
    CTestGameApp app;
    CRecordingFrame frame;
    // Declared last and so destroyed first, while the app it was built with and the peer still
    // exist.
    CGameConnection connection{app};
};

TEST_F(LoopbackTest, GreetsChecksTheVersionEntersAndReceivesAPushedChat)
{
    // Two little-endian words, major 1 at offset 0 and minor 1 at offset 4. That equals our own
    // version, so the check passes.
    std::vector<uint8_t> version(28, 0);
    version[0] = 1;
    version[4] = 1;
    ASSERT_EQ(peer.Command("rule 201001 10 " + Hex(version.data(), version.size())), "ok");
    ASSERT_EQ(peer.Command("rule 200110 200500 -"), "ok");

    int error = 0;
    ASSERT_TRUE(connection.Connect("", app.GetServerHost(), app.GetServerPort(), error));
    EXPECT_EQ(peer.WaitFor("greeting "),
              "greeting " + Hex(reinterpret_cast<const uint8_t*>(kServerGreeting), kServerGreetingLength));

    std::string text;
    int32_t major = 0, minor = 0;
    EXPECT_TRUE(connection.CheckVersion(text, major, minor)) << text;

    // Set beforehand so that the test can see EnterGame clear it: the rule for 200110 answers
    // without data, which means there is no game to rejoin.
    app.SetRejoining(true);
    ASSERT_TRUE(connection.EnterGame(text)) << text;
    EXPECT_FALSE(app.IsRejoining());
    EXPECT_NE(peer.WaitFor("request 1 201001 1"), "");
    std::string request = peer.WaitFor("request 2 ");
    // The record starts with the user id: 55 is 0x37, in little-endian order 37000000. Seeing it
    // in the peer's log also shows that the peer deciphered the request correctly.
    ASSERT_NE(request.find(" 200110 1 37000000"), std::string::npos) << request;

    ChatRecord chat;
    chat.header.userId = 44;
    // The tag is there to be removed: after dispatch the text must still start with "hello" but
    // hold no '<'.
    chat.text = "hello<c=255>";
    auto record = chat.Encode();
    ASSERT_EQ(peer.Command("push 201210 " + Hex(record.data(), record.size())), "ok");

    platform::MessageQueue& queue = platform::MessageQueue::Current();
    ASSERT_NE(queue.WaitWithQueue({}, 10000), platform::kWaitTimeout);
    platform::Message message;
    ASSERT_TRUE(queue.Peek(message));
    ASSERT_EQ(message.number, WM_ZRL_MESSAGE);
    ZrlReceived* received = message.PayloadAs<ZrlReceived>();
    ASSERT_NE(received, nullptr);
    // The serial ties a queued message to the connection that produced it.
    EXPECT_EQ(received->source.serial, connection.GetSerial());
    EXPECT_EQ(received->message.type, NTF_CHAT);
    CGameNotifyHandler handler(app);
    // Dispatch reaches the recording frame before it returns, so the chat can be checked at once.
    EXPECT_TRUE(handler.Dispatch(received->message.type, received->message.Data()));
    ASSERT_EQ(frame.chat.chats.size(), 1u);
    EXPECT_EQ(frame.chat.chats[0].header.userId, 44);
    EXPECT_EQ(frame.chat.chats[0].text.rfind("hello", 0), 0u);
    EXPECT_EQ(frame.chat.chats[0].text.find('<'), std::string::npos);
}

TEST_F(LoopbackTest, ReplyWithoutDataIsNoGameDataAndAResetServerLeavesUsNotConnected)
{
    int error = 0;
    ASSERT_TRUE(connection.Connect("", app.GetServerHost(), app.GetServerPort(), error));
    ASSERT_EQ(peer.Command("rule 201140 10 -"), "ok");
    std::string text;
    EXPECT_FALSE(connection.RequestGameData());  // a reply without data is no game data
    // The reset arrives at our side with a delay, so the loop below polls at most 200 times 5 ms,
    // about one second.
    ASSERT_EQ(peer.Command("rst"), "ok");
    // After the reset the socket layer reports the connection gone.
    for (int i = 0; i < 200 && connection.IsConnected(); ++i)
        usleep(5000);
    GameReply reply;
    EXPECT_FALSE(connection.Request(text, REQ_GET_GAME_DATA, {}, reply, true));
    EXPECT_EQ(reply.code, RC_NOT_CONNECTED);
}

}  // namespace
