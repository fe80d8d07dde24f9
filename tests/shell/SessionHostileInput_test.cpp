// Hostile input from the server and the lobby: random and truncated records of every kind are
// taken without reading past them (the sanitizer builds check the reads), and the state stays
// consistent.
#include "shell/GameNotifyHandler.h"

#include "SessionFixtures.h"
#include "shell/HandOver.h"

#include <gtest/gtest.h>

#include <random>

using namespace session_test;

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

TEST(SessionHostileInput, RandomNotificationsOfEveryLengthAreTakenSafely)
{
    CTestGameApp app;
    ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0"));
    TableDataBuilder table;
    table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
    table.seated.push_back(MakePlayer(55, 1, 0, "me"));
    auto bytes = table.Build();
    ASSERT_TRUE(app.SetTableData(bytes));
    CRecordingFrame frame;
    CRecordingLobby lobby;
    app.SetMainFrame(&frame);
    app.SetLobbyChannel(&lobby);
    CGameNotifyHandler handler(app);
    const int32_t ids[] = {NTF_CALL_PLAYER, NTF_CHAT, NTF_PLAYER_LEFT, NTF_LOOKER_LEFT, NTF_LOBBY_FORWARD,
                           NTF_SCORES, NTF_OUT_OF_SILVER, NTF_OUT_OF_SCORE, NTF_SCORE_OVER_LIMIT};
    std::mt19937 random(20261218);
    for (int32_t id : ids) {
        for (size_t n = 0; n <= 300; ++n) {
            // Exact-size heap blocks, so a read past the end is caught.
            auto data = RandomBytes(random, n);
            auto block = std::make_unique<uint8_t[]>(n ? n : 1);
            std::copy(data.begin(), data.end(), block.get());
            handler.Dispatch(id, std::span<const uint8_t>(block.get(), n));
        }
    }
    for (const ChatRecord& chat : frame.chat.chats) {
        EXPECT_LE(chat.text.size(), 2 * kChatTextMaxBytes);
        EXPECT_EQ(chat.text.find('\n'), std::string::npos);
        EXPECT_EQ(chat.text.find('\0'), std::string::npos);
    }
    // The seated records keep their chairs whatever the scores said.
    EXPECT_EQ(app.GetChairOf(44), 0);
}

TEST(SessionHostileInput, RandomTableDataNeverChangesTheTablesHalfway)
{
    CTestGameApp app;
    ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0"));
    TableDataBuilder table;
    table.seated.push_back(MakePlayer(55, 0, 0, "me"));
    auto good = table.Build();
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        auto data = good;
        // Flip some bytes in the counts and records, and cut the block at random.
        for (int i = 0; i < 6; ++i)
            data[random() % data.size()] = uint8_t(random());
        data.resize(random() % (data.size() + 1));
        auto block = std::make_unique<uint8_t[]>(data.size() + 1);
        std::copy(data.begin(), data.end(), block.get());
        app.SetTableData(std::span<const uint8_t>(block.get(), data.size()));
        if (const PlayerInfo* me = app.FindPlayer(55)) {
            EXPECT_EQ(me->Chair(), app.GetMyChair());
        }
    }
}

TEST(SessionHostileInput, RandomHandOverLinesNeverCrash)
{
    std::mt19937 random(11);
    const char alphabet[] = "0123456789|\"- abc\x81\xFE";
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        size_t n = random() % 200;
        for (size_t i = 0; i < n; ++i)
            line.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        HandOverArgs args;
        if (ParseHandOverLine(line, 22382, args)) {
            EXPECT_LE(args.serverHost.size(), 31u);
            EXPECT_LE(args.windowTitle.size(), 127u);
            HandOverArgs back;
            ASSERT_TRUE(ParseHandOverLine(BuildRestartLine(args), 22382, back));
            EXPECT_EQ(back.tableNo, args.tableNo);
            EXPECT_EQ(back.chair, args.chair);
            EXPECT_EQ(back.myUserId, args.myUserId);
            EXPECT_EQ(back.serverPort, args.serverPort);
        }
    }
}

}  // namespace
