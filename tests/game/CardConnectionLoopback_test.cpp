// Game requests against the independent test server on the loopback interface: a claim the
// server registers for later, and the session brought back with the game data, with and
// without telling the others.
#include "game/CardConnection.h"

#include "GameAppFakes.h"
#include "platform/ByteView.h"
#include "platform/MessageQueue.h"
#include "shell/ReplyCodes.h"
#include "tests/shell/SessionFixtures.h"
#include "tests/shell/SessionPeer.h"

#include <gtest/gtest.h>

using namespace card_test;
using session_test::Hex;

namespace {

// Runs a card connection over real sockets against a peer that takes text commands and reports
// what it receives line by line. A test first gives the peer a rule for a request id, then calls
// the connection or the app, and last checks the result, the calls the table recorded and the
// bytes that arrived. Each wait takes the next matching line, so the order of the waits is the
// order of sending.
class CardLoopbackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(peer.Port(), 0) << "test server did not start";
        // The request headers expected below, {55, 2, 7, 1}, repeat values from this string, so
        // the two must change together.
        ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|" + std::to_string(peer.Port())));
        app.SetMainFrame(&frame);
        app.SetCardTable(&table);
        // The peer gets its key before Connect, so its codec is in place when the first traffic
        // arrives.
        ASSERT_EQ(peer.Command("codec 0 1 " + Hex(kDefaultSessionKey.data(), kDefaultSessionKey.size())), "ok");
        platform::MessageQueue::Current();
        connection().SetSessionCipher();
        connection().SetNotifyThread(platform::CurrentThreadId());
        int error = 0;
        ASSERT_TRUE(connection().Connect("", app.GetServerHost(), app.GetServerPort(), error));
        // An empty string means that no such line came.
        ASSERT_NE(peer.WaitFor("greeting "), "");
    }

    // Disconnects while frame and table still exist: members are destroyed in reverse order, so
    // both go before the app that holds them.
    void TearDown() override { connection().Disconnect(); }

    CCardConnection& connection() { return app.GetCardConnection(); }

    session_test::CSessionPeer peer;
    CTestCardApp app;
    session_test::CRecordingFrame frame;
    CRecordingCardTable table;
};

TEST_F(CardLoopbackTest, PengThatTheServerRegistersReturnsClaimWait)
{
    // A rule gives the request id, the reply code and the body in hex, with a dash for no body.
    ASSERT_EQ(peer.Command("rule 229025 210050 -"), "ok");
    std::string text;
    int32_t code = 0;
    EXPECT_TRUE(connection().Peng(text, code, 3, 40, 19, 61));
    EXPECT_EQ(code, RC_CLAIM_WAIT);
    std::vector<uint8_t> record = EncodePengRecord(RequestHeader{55, 2, 7, 1}, 3, 40, 19, 61);
    std::string request = peer.WaitFor("request ");
    EXPECT_NE(request.find(" 229025 1 " + Hex(record.data(), record.size())), std::string::npos) << request;
    EXPECT_TRUE(app.pauses.empty());
}

TEST_F(CardLoopbackTest, BringBackWithAnnounceRebuildsTheTableAndTellsTheOthers)
{
    std::vector<uint8_t> snapshot(LongCardRecordLayout().snapshotSize, 0);
    platform::ByteWriter(snapshot).PutI32(LongCardRecordLayout().roundNumber, 12);
    ASSERT_EQ(peer.Command("rule 201140 10 " + Hex(snapshot.data(), snapshot.size())), "ok");
    // The checks follow without a wait, so the call must finish the rebuild before it returns.
    app.ResyncConnection(1);
    EXPECT_EQ(app.GetGameState()->GetRoundNumber(), 12);
    ASSERT_EQ(table.Names(), (std::vector<std::string>{"StopTurnClock", "RestoreTable"}));
    EXPECT_EQ(table.calls[1].value, 1);
    EXPECT_TRUE(app.pauses.empty());

    std::vector<uint8_t> chair = {1, 0, 0, 0};
    std::vector<uint8_t> relay = EncodeRelayRecord(RequestHeader{55, 2, 7, 1}, kRelayTargetOthers, 1,
                                                   RELAY_I_AM_BACK, chair, 0);
    EXPECT_NE(peer.WaitFor("request ").find(" 201140 1 "), std::string::npos);
    std::string line = peer.WaitFor("request ");
    EXPECT_NE(line.find(" 229500 0 " + Hex(relay.data(), relay.size())), std::string::npos) << line;
}

TEST_F(CardLoopbackTest, BringBackWithoutAnnounceSendsNoRelay)
{
    std::vector<uint8_t> snapshot(LongCardRecordLayout().snapshotSize, 0);
    ASSERT_EQ(peer.Command("rule 201140 10 " + Hex(snapshot.data(), snapshot.size())), "ok");
    app.ResyncConnection(0);
    ASSERT_EQ(table.Names(), (std::vector<std::string>{"StopTurnClock", "RestoreTable"}));
    EXPECT_EQ(table.calls[1].value, 0);
    // A request sent after it is the next the server sees.
    EXPECT_TRUE(connection().AskLookCard());
    EXPECT_NE(peer.WaitFor("request ").find(" 201140 1 "), std::string::npos);
    // A relay, had one been sent, would be the line found here, and the id would not match.
    EXPECT_NE(peer.WaitFor("request ").find(" 221050 0 "), std::string::npos);
}

}  // namespace
