// The application's reports over a real lobby link pair: the exit report and the game window
// reach the lobby end, posts need no answer, and a closed lobby gets nothing.
#include "shell/GameAppLobbyChannel.h"

#include "SessionFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace session_test;

namespace {

// Drives CLobbyLinkChannel over a real connected link pair, with the application on the game end
// and the test holding the lobby end. One test reads what arrives there in order; the other
// destroys the lobby end first and checks that sending fails quietly.
TEST(GameAppLobbyChannel, ReportsReachTheLobbyEnd)
{
    std::unique_ptr<platform::LobbyLink> lobbyEnd, gameEnd;
    ASSERT_TRUE(platform::LobbyLink::CreatePair(lobbyEnd, gameEnd));
    CLobbyLinkChannel channel(*gameEnd);
    CTestGameApp app;
    ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0"));
    app.SetLobbyChannel(&channel);

    std::vector<platform::LobbyMessage> received;
    // Runs beside the sender so that the lobby end can answer while a report is under way. It
    // stops after three messages, or when none comes within 5 seconds.
    std::thread lobby([&] {
        while (received.size() < 3 && lobbyEnd->WaitForMessage(5000))
            lobbyEnd->Pump([&](const platform::LobbyMessage& message) {
                received.push_back(message);
                return int64_t(1);
            });
    });
    app.NotifyLobbyGameWindow(0x10);
    app.NotifyLobby(0x10);
    EXPECT_TRUE(app.PostToLobby(WM_LOBBY_SHOWUSER, 0x10, 44));
    // The vector has no lock, so it is read after the thread has ended.
    lobby.join();

    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].number, WM_LOBBY_GAMEWND);
    // Table 7, the seventh field of the hand-over.
    EXPECT_EQ(received[0].lParam, 7);
    EXPECT_TRUE(received[1].isCopyData());
    EXPECT_EQ(received[1].copyDataKind(), COPYDATA_GAME_EXIT);
    EXPECT_EQ(received[1].data.size(), kGameExitReportSize);
    EXPECT_EQ(received[2].number, WM_LOBBY_SHOWUSER);
    EXPECT_EQ(received[2].lParam, 44);
}

TEST(GameAppLobbyChannel, AClosedLobbyGetsNothing)
{
    std::unique_ptr<platform::LobbyLink> lobbyEnd, gameEnd;
    ASSERT_TRUE(platform::LobbyLink::CreatePair(lobbyEnd, gameEnd));
    CLobbyLinkChannel channel(*gameEnd);
    CTestGameApp app;
    ASSERT_TRUE(app.ParseHandOver("1|host|2|3|0|55|7|1|0"));
    app.SetLobbyChannel(&channel);
    lobbyEnd.reset();
    EXPECT_FALSE(channel.IsAlive());
    app.NotifyLobby(0);
    EXPECT_FALSE(app.PostToLobby(WM_LOBBY_NOTIFY, 0, 1));
}

}  // namespace
