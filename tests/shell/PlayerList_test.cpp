// The player list pane on the offscreen desktop: rows for the seated players and looker-ons,
// the two column orders, coming and going, scores and the round block, row looks, the chat and
// lobby requests, and the context menu's rules.
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/GameApp.h"
#include "shell/GameConnection.h"
#include "shell/PlayerListPane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMe = 1001;

PlayerInfo MakePlayer(int32_t userId, const std::string& name, int32_t chair, bool lookerOn = false)
{
    PlayerInfo player;
    player.SetUserId(userId);
    player.SetName(name);
    player.SetNickName("n" + std::to_string(userId));
    player.SetLevelName("L" + std::to_string(userId % 10));
    player.SetScore(userId % 100);
    player.SetSilver(userId * 2);
    player.SetChair(chair);
    player.SetLookerOnFlag(lookerOn ? 1 : 0);
    return player;
}

class CRecordingChat : public IGameChatPane
{
public:
    void OnLookerJoined(const PlayerInfo&) override {}
    void OnLookerLeft(const PlayerInfo&) override {}
    void OnChatReceived(const ChatRecord&) override {}
    void OnCalled(const CallRecord& call) override { calls.push_back(call); }
    void AppendMarkup(const std::string&) override {}
    std::vector<CallRecord> calls;
};

class CFakeFrame : public IGameFrame
{
public:
    IGameChatPane* GetChatPane() override { return &chat; }
    IGamePlayerPane* GetPlayerPane() override { return nullptr; }
    IGameTablePane* GetTablePane() override { return nullptr; }
    void SetWatchLeavers(bool) override {}
    void PostClose() override {}
    int64_t WindowHandle() const override { return 77; }
    CRecordingChat chat;
};

class CFakeLobby : public ILobbyChannel
{
public:
    bool IsAlive() override { return true; }
    bool SendMessageTimeout(uint32_t, int64_t, int64_t, uint32_t) override { return true; }
    bool SendCopyData(uint32_t, int64_t, std::span<const uint8_t>, uint32_t) override { return true; }
    bool PostMessage(uint32_t number, int64_t wParam, int64_t lParam) override
    {
        posts.push_back({number, wParam, lParam});
        return true;
    }
    struct Post
    {
        uint32_t number;
        int64_t wParam;
        int64_t lParam;
    };
    std::vector<Post> posts;
};

class CCallConnection : public CGameConnection
{
public:
    using CGameConnection::CGameConnection;
    bool SendCall(int32_t calledUserId) override
    {
        called.push_back(calledUserId);
        return true;
    }
    std::vector<int32_t> called;
};

class CTableApp : public CGameApp
{
public:
    CTableApp() : CGameApp("yorv", 22382, 1, 1), connection(*this)
    {
        m_handOver.myUserId = kMe;
        m_handOver.chair = 0;
        m_handOver.tableNo = 5;
        m_handOver.roomId = 9;
        m_seated[0] = MakePlayer(kMe, "me", 0);
        m_seated[1] = MakePlayer(1002, "east", 1);
        // Seat 2 is free.
        m_seated[3] = MakePlayer(1004, "west", 3);
        m_lookerOns[0] = MakePlayer(2001, "watcher", 1, true);
        m_lookerOns[2] = MakePlayer(2003, "", 3, true);  // no name: not listed
    }
    void SetRoomFlags(int32_t flags) { m_room.SetInt(16, flags); }
    void SetLookerOn(bool lookerOn) { m_handOver.lookerOn = lookerOn ? 1 : 0; }
    PlayerInfo& Seated(int chair) { return m_seated[size_t(chair)]; }
    CGameConnection* GetConnection() override { return &connection; }
    std::string GetLobbyExePath() override { return platform::ProgramDirGbk() + "lobby\\hall.exe"; }
    CCallConnection connection;
};

// Records the menu it would show and answers with a chosen command.
class CTestPlayerView : public CGamePlayerView
{
public:
    using CGamePlayerView::CGamePlayerView;
    uint32_t answer = 0;
    std::vector<PlayerMenu> shown;

protected:
    uint32_t TrackMenu(const PlayerMenu& menu, const QPoint&) override
    {
        shown.push_back(menu);
        return answer;
    }
};

class PlayerList : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "PlayerList_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { s_app.reset(); }
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("player_list_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        platform::SetProgramDir(m_dir.string() + "/");
        app.SetMainFrame(&frame);
        app.SetLobbyChannel(&lobby);
        view = std::make_unique<CTestPlayerView>(app);
        view->SetChatInputSink([this](const std::string& text) { chatInputs.push_back(text); });
        view->resize(300, 200);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Cell(int row, const char* headerUtf8)
    {
        const int column = view->GetList().FindColumn(platform::Utf8ToGbk(headerUtf8));
        return platform::GbkToUtf8(view->GetList().GetItemText(row, column));
    }
    std::vector<std::string> Headers()
    {
        std::vector<std::string> headers;
        for (int column = 0; column < view->GetList().GetColumnCount(); ++column)
            headers.push_back(platform::GbkToUtf8(view->GetList().GetColumnText(column)));
        return headers;
    }
    QPoint RowPoint(int row)
    {
        const QRect rect = view->GetList().GetItemRect(row);
        return view->GetList().viewport()->mapToGlobal(rect.center());
    }

    static std::unique_ptr<QApplication> s_app;
    std::filesystem::path m_dir;
    CTableApp app;
    CFakeFrame frame;
    CFakeLobby lobby;
    std::unique_ptr<CTestPlayerView> view;
    std::vector<std::string> chatInputs;
};
std::unique_ptr<QApplication> PlayerList::s_app;

}  // namespace

TEST_F(PlayerList, ListsSeatedPlayersThenLookerOnsSkippingEmptyRecords)
{
    view->OnGameEntered();
    auto& list = view->GetList();
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(Headers(), (std::vector<std::string>{"用户名", "昵称", "级别", "积分", "银子", "旁观对象"}));
    EXPECT_EQ(Cell(0, "用户名"), "me");
    EXPECT_EQ(Cell(1, "昵称"), "n1002");
    EXPECT_EQ(Cell(1, "银子"), "2004");
    EXPECT_EQ(Cell(1, "积分"), "2");
    EXPECT_EQ(Cell(1, "级别"), "L2");
    EXPECT_EQ(Cell(2, "用户名"), "west");
    EXPECT_EQ(Cell(3, "用户名"), "watcher");
    EXPECT_EQ(Cell(3, "旁观对象"), "east");
    EXPECT_EQ(Cell(1, "旁观对象"), "");
    EXPECT_EQ(list.GetItemData(3), 2001);
}

TEST_F(PlayerList, TheOtherColumnOrderInARoomWithFlagBitTwo)
{
    app.SetRoomFlags(4);
    view->OnGameEntered();
    EXPECT_EQ(Headers(), (std::vector<std::string>{"用户名", "昵称", "银子", "级别", "积分", "旁观对象"}));
    EXPECT_EQ(Cell(1, "银子"), "2004");
}

TEST_F(PlayerList, ComingAndGoing)
{
    view->OnGameEntered();
    view->AddUserRow(MakePlayer(2005, "late", 3, true));
    EXPECT_EQ(view->GetList().GetItemCount(), 5);
    EXPECT_EQ(Cell(4, "旁观对象"), "west");
    // The same user again is not listed twice.
    view->AddUserRow(MakePlayer(2005, "late2", 3, true));
    EXPECT_EQ(view->GetList().GetItemCount(), 5);
    EXPECT_EQ(Cell(4, "用户名"), "late2");
    // Nobody without a user id or a name.
    view->AddUserRow(MakePlayer(0, "ghost", 1, true));
    view->AddUserRow(MakePlayer(3000, "", 1, true));
    EXPECT_EQ(view->GetList().GetItemCount(), 5);

    view->AddListed(2005);
    view->RemoveUser(2005);
    EXPECT_EQ(view->GetList().GetItemCount(), 4);
    EXPECT_FALSE(view->IsListed(2005));
    // Removing a user without a row still clears his record.
    PlayerInfo unlisted = MakePlayer(4000, "unlisted", 2, true);
    view->RemoveUser(unlisted);
    EXPECT_TRUE(unlisted.IsFree());
    EXPECT_EQ(view->GetList().GetItemCount(), 4);
}

TEST_F(PlayerList, ScoresFollowTheirUserWhateverTheNoticeOrder)
{
    view->OnGameEntered();
    PlayerInfo* west = app.FindPlayer(1004);
    west->SetScore(77);
    west->SetSilver(-5);
    ScoresNotice notice;
    notice.entries.push_back({9999, 1, 1, 0, ""});  // unknown: skipped
    notice.entries.push_back({1004, 77, -5, 0, ""});
    view->RefreshScores(notice);
    EXPECT_EQ(Cell(2, "积分"), "77");
    EXPECT_EQ(Cell(2, "银子"), "-5");
    EXPECT_EQ(Cell(0, "积分"), "1");
}

TEST_F(PlayerList, TheRoundBlockUpdatesSeatsRecordsAndRows)
{
    view->OnGameEntered();
    std::vector<uint8_t> block(544, 0);
    auto put = [&](size_t offset, int32_t value) {
        for (int i = 0; i < 4; ++i)
            block[offset + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    };
    put(8, 4);
    put(160 + 4 * 3, 100);  // seat 3 score
    put(288 + 4 * 3, -30);  // and its change
    put(192 + 4 * 3, 500);  // silver
    put(320 + 4 * 3, 25);
    put(384 + 4 * 3, 42);
    const std::string level = GBK_TEXT("高手");
    std::copy(level.begin(), level.end(), block.begin() + 416 + 16 * 3);
    view->ApplyRoundScores(block);
    EXPECT_EQ(app.Seated(3).Score(), 70);
    EXPECT_EQ(app.Seated(3).Silver(), 525);
    EXPECT_EQ(app.Seated(3).CarriedValue(), 42);
    EXPECT_EQ(Cell(2, "积分"), "70");  // seat 3's row, though seat 2 is free
    EXPECT_EQ(Cell(2, "级别"), "高手");
    EXPECT_TRUE(app.Seated(2).IsFree());

    // A block shorter than its count says, or with no count, changes what it holds only.
    std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 440);
    put(8, 8);
    EXPECT_NO_FATAL_FAILURE(view->ApplyRoundScores(shortBlock));
    std::vector<uint8_t> none(4, 0);
    view->ApplyRoundScores(none);
    EXPECT_EQ(app.Seated(3).Score(), 70);
}

TEST_F(PlayerList, MyRowIsBoldAndRelationsAreColouredOnlyWhileColouring)
{
    std::filesystem::create_directories(m_dir / "temp");
    view->OnInitialUpdate();
    EXPECT_EQ(view->FriendColor(), kDefaultFriendColor);
    app.Seated(1).SetInt(160, 1);  // friend
    app.Seated(3).SetInt(164, 1);  // unwelcome
    view->OnGameEntered();
    EXPECT_TRUE(view->IsRowBold(0));
    EXPECT_FALSE(view->IsRowBold(1));
    EXPECT_EQ(view->RowBackground(1), -1);
    view->SetColouring(true);
    EXPECT_EQ(view->RowBackground(1), int64_t(kDefaultFriendColor));
    EXPECT_EQ(view->RowBackground(2), int64_t(kDefaultUnwelcomeColor));
    EXPECT_EQ(view->RowBackground(3), -1);
    // Building the columns again ends the colouring.
    view->SetupColumns();
    EXPECT_FALSE(view->IsColouring());
}

TEST_F(PlayerList, ClickPutsTheNameIntoTheChatAndDoubleClickAsksTheLobby)
{
    view->OnGameEntered();
    view->InsertNameIntoChat(1);
    EXPECT_EQ(chatInputs, std::vector<std::string>{"east,"});
    view->ShowUserInLobby(3);
    ASSERT_EQ(lobby.posts.size(), 1u);
    EXPECT_EQ(lobby.posts[0].number, WM_LOBBY_SHOWUSER);
    EXPECT_EQ(lobby.posts[0].wParam, 77);
    EXPECT_EQ(lobby.posts[0].lParam, 2001);
    view->InsertNameIntoChat(9);
    view->ShowUserInLobby(-1);
    EXPECT_EQ(chatInputs.size(), 1u);
    EXPECT_EQ(lobby.posts.size(), 1u);
}

TEST_F(PlayerList, TheMenuOfARowAndItsCommands)
{
    view->OnGameEntered();
    view->answer = ID_PLAYER_CALL;
    view->OnContextMenu(RowPoint(1), false);
    ASSERT_EQ(view->shown.size(), 1u);
    const PlayerMenu& menu = view->shown.back();
    std::vector<uint32_t> ids;
    for (const auto& item : menu.items)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1900, 0, 1901, 0, 1902, 1903, 1904, 0, 32782, 0, 1905}));
    EXPECT_EQ(platform::GbkToUtf8(menu.Find(1900)->text), "east[n1002]");
    EXPECT_TRUE(menu.Find(1901)->isDefault);
    EXPECT_EQ(platform::GbkToUtf8(menu.Find(1903)->text), "积分：2分");
    EXPECT_EQ(platform::GbkToUtf8(menu.Find(1904)->text), "银子：2004两");
    EXPECT_FALSE(menu.Find(1905)->grayed);
    EXPECT_EQ(view->GetCurrentUserId(), 1002);
    EXPECT_EQ(app.connection.called, std::vector<int32_t>{1002});
    ASSERT_EQ(frame.chat.calls.size(), 1u);
    EXPECT_EQ(frame.chat.calls[0].header.userId, kMe);
    EXPECT_EQ(frame.chat.calls[0].header.tableNo, 5);
    EXPECT_EQ(frame.chat.calls[0].calledChair, 1);

    view->answer = ID_PLAYER_NAME;
    view->OnContextMenu(RowPoint(1), false);
    EXPECT_EQ(chatInputs.back(), "east[n1002],");
    view->answer = ID_PLAYER_DETAIL;
    view->OnContextMenu(RowPoint(1), false);
    ASSERT_FALSE(lobby.posts.empty());
    EXPECT_EQ(lobby.posts.back().lParam, 1002);
}

TEST_F(PlayerList, TheCallItemIsGreyOnMyRowOnLookerOnsAndWhileIWatch)
{
    view->OnGameEntered();
    view->answer = ID_PLAYER_CALL;
    view->OnContextMenu(RowPoint(0), false);
    view->OnContextMenu(RowPoint(3), false);
    ASSERT_EQ(view->shown.size(), 2u);
    EXPECT_TRUE(view->shown[0].Find(1905)->grayed);
    EXPECT_TRUE(view->shown[1].Find(1905)->grayed);
    EXPECT_TRUE(app.connection.called.empty());
    app.SetLookerOn(true);
    view->OnContextMenu(RowPoint(1), false);
    EXPECT_TRUE(view->shown.back().Find(1905)->grayed);
    EXPECT_TRUE(frame.chat.calls.empty());
}

TEST_F(PlayerList, TheAltOrderMovesTheSilverItemBeforeTheLevel)
{
    app.SetRoomFlags(4);
    view->OnGameEntered();
    view->OnContextMenu(RowPoint(1), false);
    ASSERT_EQ(view->shown.size(), 1u);
    std::vector<uint32_t> ids;
    for (const auto& item : view->shown[0].items)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1900, 0, 1901, 0, 1904, 1902, 1903, 0, 32782, 0, 1905}));
}

TEST_F(PlayerList, NoMenuOnTheHeaderBelowTheRowsOrOutsideWhichDeselects)
{
    view->OnGameEntered();
    auto& list = view->GetList();
    const QRect header = list.header()->geometry();
    view->OnContextMenu(list.mapToGlobal(QPoint(10, header.center().y())), false);
    view->OnContextMenu(list.viewport()->mapToGlobal(QPoint(10, list.viewport()->height() - 2)), false);
    EXPECT_TRUE(view->shown.empty());
    list.SetItemSelected(1, true);
    view->OnContextMenu(list.mapToGlobal(QPoint(-20, -20)), false);
    EXPECT_TRUE(view->shown.empty());
    EXPECT_FALSE(list.IsItemSelected(1));
    // The menu key: the selected row, or nothing without one.
    view->OnContextMenu(QPoint(-1, -1), true);
    EXPECT_TRUE(view->shown.empty());
    list.SetItemSelected(2, true);
    view->OnContextMenu(QPoint(-1, -1), true);
    ASSERT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->GetCurrentRow(), 2);
}

TEST_F(PlayerList, ColoursComeFromTheLobbysPlayerFile)
{
    std::filesystem::create_directories(m_dir / "lobby" / "temp");
    std::ofstream(m_dir / "lobby" / "temp" / (std::to_string(kMe) + ".dat"))
        << "[PLAYER]\nFriendColor=255\nKnowColor=65280\nUnwelcomeColor=junk\n";
    view->OnInitialUpdate();
    EXPECT_EQ(view->FriendColor(), 255u);
    EXPECT_EQ(view->KnownColor(), 65280u);
    EXPECT_EQ(view->UnwelcomeColor(), 0u);
}

TEST_F(PlayerList, NamesWithMarkupStayPlainText)
{
    view->SetupColumns();
    view->AddUserRow(MakePlayer(3001, "<c=255>a&b", 1, true));
    EXPECT_EQ(Cell(0, "用户名"), "<c=255>a&b");
}
