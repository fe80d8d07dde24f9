// The main window: its layout, the server messages it keeps or drops, the lobby going away,
// closing with and without the leave question, the lobby's copy data and the enter flow.
#include "support/FrameTestSupport.h"

#include "comm/ZrlMessage.h"
#include "engine/core/EngineMessages.h"
#include "platform/Gbk.h"
#include "platform/LobbyLink.h"
#include "platform/qt/QtMessagePump.h"
#include "shell/GameAppLobbyChannel.h"
#include "shell/GameFrameWndBasic.h"
#include "shell/GameFrameWndRun.h"
#include "shell/MessageBoxProvider.h"

#include <QSplitter>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace {

// Counts the records the frame frees.
int g_freedRecords = 0;
// The destructor is the probe: the count rises exactly when the last owner lets go of a posted
// record, so a leak leaves it too low.
struct CountedReceived : platform::ValuePayload<ZrlReceived>
{
    ~CountedReceived() override { ++g_freedRecords; }
};

// The serial says which connection the message belongs to. The frame compares it with the current
// one, so a test can make a message stale by choosing another number. The length field is filled
// from the data size, and empty data gives length 0.
std::unique_ptr<platform::MessagePayload> MakeServerMessage(int32_t serial, int32_t type,
                                                            std::vector<uint8_t> data = {})
{
    auto payload = std::make_unique<CountedReceived>();
    payload->value.source.serial = serial;
    payload->value.message.type = type;
    payload->value.message.SetData(data);
    payload->value.message.length = int32_t(data.size());
    return payload;
}

// The fixture replaces the message box provider, so no real modal box can block a test. Answers
// are queued in advance and the requests are read back afterwards.
class FrameWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        SetMessageBoxProvider(&boxes);
    }
    void TearDown() override
    {
        // The frame goes first, while the box provider, the engine and the application it may
        // still call are alive.
        frame.reset();
        SetMessageBoxProvider(nullptr);
    }
    // The application and the engine of a test live in the fixture, so that the frame, which
    // uses both until it is gone, goes first.
    CTestApp& NewApp(bool lookerOn = false)
    {
        // A second call destroys the former application, so no frame may still be using it at that
        // point.
        m_app = std::make_unique<CTestApp>(lookerOn);
        return *m_app;
    }
    CRecordingEngine& NewEngine()
    {
        m_engine = std::make_unique<CRecordingEngine>();
        return *m_engine;
    }
    // Brings the window up in a fixed order: the application learns of its frame, then the window
    // is created, gets its lobby and is shown. Events are pumped before the initial update, so
    // that the update meets a window that has its maximised size. A null engine gives a frame with
    // an empty table.
    void MakeFrame(CTestApp& app, IHostedEngine* engine = nullptr)
    {
        frame = std::make_unique<CGameBasicFrame>(app, engine);
        app.SetMainFrame(frame.get());
        frame->Create();
        frame->SetLobby(nullptr, &app.lobby);
        frame->showMaximized();
        PumpEvents();
        frame->InitialUpdateFrame();
    }

    CRecordingMessageBoxProvider boxes;
    std::unique_ptr<CTestApp> m_app;
    std::unique_ptr<CRecordingEngine> m_engine;
    // Declared last, so that it is destroyed before the engine and the application even without
    // the explicit reset.
    std::unique_ptr<CGameBasicFrame> frame;
};

TEST_F(FrameWndTest, Frame_ComesUpMaximisedWithTablePaneOnTheLeft)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    ASSERT_NE(frame->GetTablePane(), nullptr);
    const QRect table = frame->GetTablePane()->geometry();
    const QRect column = frame->RightColumn()->geometry();
    EXPECT_EQ(table.left(), 0);
    EXPECT_LT(table.right(), column.left());
    EXPECT_GT(table.width(), column.width());
    // The lobby watch must already run here, since it is what notices a lobby that vanishes
    // without a word.
    EXPECT_TRUE(frame->IsTimerRunning(TIMER_LOBBY_WATCH));
    EXPECT_FALSE(SaveScreenshot(*frame, "frame_empty_table").empty());
}

TEST_F(FrameWndTest, Frame_DropsAndFreesServerMessageOfAnEarlierConnection)
{
    CTestApp& app = NewApp();
    // The current connection has serial 2, so the message with serial 1 below counts as left over
    // from an earlier one.
    app.connection.serial = 2;
    MakeFrame(app);
    // The counter is global and other tests raise it, so it starts again from zero here.
    g_freedRecords = 0;
    ASSERT_TRUE(platform::PostMessage(frame->WindowHandle(), WM_ZRL_MESSAGE, 0, 0, MakeServerMessage(1, 300100)));
    PumpEvents();
    // A stale message is counted and freed but never reaches the handler. Without the freed count
    // a dropped record could leak unnoticed.
    EXPECT_EQ(frame->StaleMessageCount(), 1u);
    EXPECT_TRUE(app.handler.dispatched.empty());
    EXPECT_EQ(g_freedRecords, 1);

    ASSERT_TRUE(platform::PostMessage(frame->WindowHandle(), WM_ZRL_MESSAGE, 0, 0,
                                      MakeServerMessage(2, 300100, {1, 2, 3})));
    PumpEvents();
    ASSERT_EQ(app.handler.dispatched.size(), 1u);
    EXPECT_EQ(app.handler.dispatched[0].first, 300100);
    // The record has been freed by now, so the handler's list holds its own copy of the three
    // bytes.
    EXPECT_EQ(app.handler.dispatched[0].second, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(g_freedRecords, 2);
}

TEST_F(FrameWndTest, Frame_ClosedConnectionShowsTheBoxAndCloses)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    // The answer has to be queued before the events are pumped, because the box is asked for while
    // the message is being handled.
    boxes.answers.push_back({kGameMessageOk, 0});
    ASSERT_TRUE(platform::PostMessage(frame->WindowHandle(), WM_ZRL_MESSAGE, 0, 0, MakeServerMessage(1, ZRL_MSG_CLOSED)));
    PumpEvents();
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, GBK_TEXT("与服务器连接断开。"));
    EXPECT_EQ(boxes.requests[0].countdownSeconds, 15);
    EXPECT_EQ(app.connection.disconnects, 1);
    EXPECT_FALSE(app.IsDroppedWhilePlaying());
    // Nothing is running, so the close goes through: leave request and exit report.
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(app.connection.leaves.size(), 1u);
    EXPECT_EQ(app.lobby.copyDataKinds, (std::vector<uint32_t>{COPYDATA_GAME_EXIT}));
}

TEST_F(FrameWndTest, Frame_LobbyGoneQuitsAtOnceWithoutLeaveOrReport)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    // The lobby is marked as gone and the watch timer is fired by hand, so the test does not wait
    // for a real period.
    app.lobby.alive = false;
    frame->OnTimer(TIMER_LOBBY_WATCH);
    EXPECT_TRUE(frame->IsQuitRequested());
    EXPECT_TRUE(app.connection.leaves.empty());
    EXPECT_TRUE(app.lobby.copyDataKinds.empty());
    // The frame does not even ask whether a game is running: with no lobby left there is nobody to
    // report to and no question to put.
    EXPECT_EQ(app.connection.queries, 0);
}

TEST_F(FrameWndTest, Frame_LobbyLinkClosingEndsTheProgram)
{
    // The two ends are joined, so closing the lobby's end is seen at the game's end, as when the
    // lobby process stops.
    std::unique_ptr<platform::LobbyLink> lobbyEnd;
    std::unique_ptr<platform::LobbyLink> gameEnd;
    ASSERT_TRUE(platform::LobbyLink::CreatePair(lobbyEnd, gameEnd));
    CLobbyLinkChannel channel(*gameEnd);
    CTestApp& app = NewApp();
    app.SetLobbyChannel(&channel);
    MakeFrame(app);
    // MakeFrame has installed the fake lobby, which is replaced here by the channel over the real
    // link.
    frame->SetLobby(gameEnd.get(), &channel);
    lobbyEnd->Close();
    // The closing is noticed through the event loop and not at once. The loop stops as soon as the
    // quit is requested and gives up after 200 rounds, so a failure cannot hang the test.
    for (int i = 0; i < 200 && !frame->IsQuitRequested(); ++i)
        PumpEvents(1);
    EXPECT_TRUE(frame->IsQuitRequested());
    EXPECT_TRUE(app.connection.leaves.empty());
}

TEST_F(FrameWndTest, Frame_SeatedPlayerClosingARunningGameIsAskedFirst)
{
    CTestApp& app = NewApp();
    // A running game is what brings up the question. In the closed-connection test nothing runs,
    // and the frame closes without it.
    app.connection.gameRunning = true;
    MakeFrame(app);
    boxes.answers.push_back({kGameMessageCancel, 2});
    // QWidget::close returns false when the close event is refused, so a cancelled question leaves
    // the window open, with nothing sent to the server or the lobby.
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, GBK_TEXT("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？"));
    EXPECT_EQ(boxes.requests[0].style, kStyleQuestion);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(app.connection.leaves.empty());
    EXPECT_TRUE(app.lobby.copyDataKinds.empty());

    boxes.answers.push_back({kGameMessageOk, 3});
    EXPECT_TRUE(frame->close());
    // The leave request names user 55 on chair 1. It is sent once, although close was called
    // twice.
    EXPECT_EQ(app.connection.leaves, (std::vector<std::pair<int32_t, int32_t>>{{55, 1}}));
    EXPECT_EQ(app.lobby.copyDataKinds, (std::vector<uint32_t>{COPYDATA_GAME_EXIT}));
}

TEST_F(FrameWndTest, Frame_LookerOnClosingIsNotAsked)
{
    // The true makes this user a looker-on. The game is running as in the test before, so only the
    // role can explain the missing question.
    CTestApp& app = NewApp(true);
    app.connection.gameRunning = true;
    MakeFrame(app);
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(boxes.requests.empty());
    EXPECT_EQ(app.connection.queries, 0);
    // A looker-on still tells the server and the lobby that he leaves.
    EXPECT_EQ(app.connection.leaves.size(), 1u);
    EXPECT_EQ(app.lobby.copyDataKinds, (std::vector<uint32_t>{COPYDATA_GAME_EXIT}));
}

TEST_F(FrameWndTest, Frame_EnterStartsTheEngineAndARefusalCloses)
{
    CTestApp& app = NewApp();
    CRecordingEngine& engine = NewEngine();
    MakeFrame(app, &engine);
    // The enter request is posted and not called, so it takes effect only when the events are
    // pumped.
    ASSERT_TRUE(platform::PostMessage(frame->WindowHandle(), WM_ENTER_GAME));
    PumpEvents();
    EXPECT_EQ(app.connection.enters, 1);
    EXPECT_TRUE(frame->GetTablePane()->IsStarted());
    EXPECT_TRUE(engine.Called("StartGame"));

    // This application is declared before its frame, so the frame is destroyed first.
    CTestApp refused;
    refused.connection.enterAccepted = false;
    auto second = std::make_unique<CGameBasicFrame>(refused, nullptr);
    refused.SetMainFrame(second.get());
    second->Create();
    second->SetLobby(nullptr, &refused.lobby);
    second->show();
    ASSERT_TRUE(platform::PostMessage(second->WindowHandle(), WM_ENTER_GAME));
    PumpEvents();
    EXPECT_EQ(refused.statusTexts, (std::vector<std::string>{"refused"}));
    // The refusal text is put up and the wait follows before the window closes, which gives the
    // user time to read it.
    EXPECT_EQ(refused.waitedMs, kEnterFailureWaitMs);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(FrameWndTest, Frame_LookerOnJoiningFillsTheFirstFreeSlotAndIsDroppedWhenAllAreTaken)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    // A short record is dropped: no slot is taken while all are free.
    frame->OnCopyData(COPYDATA_LOOKER_JOINED, EncipherAsLobby(app, std::vector<uint8_t>(32, 1)));
    for (int slot = 0; slot < kMaxLookerOns; ++slot)
        EXPECT_EQ(app.GetLookerOnSlot(slot)->UserId(), 0) << slot;
    PlayerInfo player;
    // Only the user id matters to these joins, so one record is reused with a new id each time.
    player.SetUserId(900);
    std::vector<uint8_t> bytes(player.Bytes().begin(), player.Bytes().end());
    frame->OnCopyData(COPYDATA_LOOKER_JOINED, EncipherAsLobby(app, bytes));
    ASSERT_NE(app.FindPlayer(900), nullptr);
    EXPECT_EQ(app.GetLookerOnSlot(0)->UserId(), 900);
    // Slot 0 is taken by user 900, so this loop fills the remaining slots with 901 and up.
    for (int i = 1; i < kMaxLookerOns; ++i) {
        player.SetUserId(900 + i);
        bytes.assign(player.Bytes().begin(), player.Bytes().end());
        frame->OnCopyData(COPYDATA_LOOKER_JOINED, EncipherAsLobby(app, bytes));
    }
    player.SetUserId(2000);
    bytes.assign(player.Bytes().begin(), player.Bytes().end());
    frame->OnCopyData(COPYDATA_LOOKER_JOINED, EncipherAsLobby(app, bytes));
    // With no slot free the newcomer is dropped, and the last user to get a slot is still there,
    // so nobody was pushed out for him.
    EXPECT_EQ(app.FindPlayer(2000), nullptr);
    EXPECT_NE(app.FindPlayer(900 + kMaxLookerOns - 1), nullptr);
}

TEST_F(FrameWndTest, Frame_PlayerLeftOfMyTableSendsLeaveAndClosesAfterThreeSeconds)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    // Builds the 16-byte record of a player who left: the lobby window at 0, the user at 4, the
    // table at 8 and the chair at 12.
    auto leftRecord = [&](int32_t table) {
        std::vector<uint8_t> bytes(16, 0);
        // Writes the value low byte first, so 77 becomes 4D 00 00 00. The cast to unsigned keeps
        // the shift well defined for negative values.
        auto put = [&](size_t at, int32_t value) {
            for (int i = 0; i < 4; ++i)
                bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
        };
        put(0, int32_t(app.GetLobbyWindow()));
        put(4, 77);
        put(8, table);
        put(12, 2);
        return EncipherAsLobby(app, bytes);
    };
    // A player leaving another table is none of this frame's business, so nothing is sent.
    frame->OnCopyData(COPYDATA_PLAYER_LEFT, leftRecord(9));
    EXPECT_TRUE(app.connection.leaves.empty());
    frame->OnCopyData(COPYDATA_PLAYER_LEFT, leftRecord(app.GetTableNo()));
    // The user and chair come from the record and not from my own seat: 77 and 2, as written
    // above.
    EXPECT_EQ(app.connection.leaves, (std::vector<std::pair<int32_t, int32_t>>{{77, 2}}));
    // The window is not closed at once. This timer is only armed, and the decision is made when it
    // expires.
    EXPECT_TRUE(frame->IsTimerRunning(TIMER_AUTO_CLOSE));
    // The server announced the end first: the timer expires without closing.
    frame->SetWatchLeavers(false);
    // Expiry is triggered by hand. The timer must be stopped even when the window stays open.
    frame->OnTimer(TIMER_AUTO_CLOSE);
    PumpEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->IsTimerRunning(TIMER_AUTO_CLOSE));
}

// Table data for my hand-over (user 55 on chair 1 of two seats), with a notice interval.
std::vector<uint8_t> MakeTableData(int32_t noticeSeconds)
{
    // The player records lie one after the other behind the table head. Zero filling leaves each
    // field that is not set below at 0.
    std::vector<uint8_t> bytes(kTableDataPlayersOffset + 2 * kPlayerInfoSize, 0);
    auto put = [&](size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    };
    // Offset 280 holds the notice interval in seconds, and 0 there means no notice timer.
    put(280, noticeSeconds);
    // The number of seats stands 8 bytes behind the room record. It says how many of the player
    // records that follow count.
    put(kRoomInfoSize + 8, 2);
    for (int chair = 0; chair < 2; ++chair) {
        PlayerInfo player;
        // Chair 1 carries my own user id, 55, and chair 0 a stranger with id 10.
        player.SetUserId(chair == 1 ? 55 : 10);
        // Byte 144 of a player record is the chair. It has to agree with the record's position.
        player.SetInt(144, chair);
        std::copy(player.Bytes().begin(), player.Bytes().end(),
                  bytes.begin() + std::ptrdiff_t(kTableDataPlayersOffset + size_t(chair) * kPlayerInfoSize));
    }
    return bytes;
}

TEST_F(FrameWndTest, Frame_TableDataEntersTheGameOnce)
{
    CTestApp& app = NewApp();
    CRecordingEngine& engine = NewEngine();
    MakeFrame(app, &engine);
    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, MakeTableData(60)));
    PumpEvents();
    EXPECT_TRUE(app.HasEnteredTable());
    EXPECT_EQ(app.GetSeatedCount(), 2);
    EXPECT_TRUE(frame->IsTimerRunning(TIMER_NOTICE));
    // One block of table data does the whole entry: it fills the records, starts the notice timer,
    // asks the server and starts the pane.
    EXPECT_EQ(app.connection.enters, 1);
    EXPECT_TRUE(frame->GetTablePane()->IsStarted());
    // A second block updates the records but does not enter again.
    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, MakeTableData(0)));
    PumpEvents();
    EXPECT_EQ(app.connection.enters, 1);
    // The engine must not be started twice, since that would restart a table already in play.
    EXPECT_EQ(engine.Count("StartGame"), 1u);
}

TEST_F(FrameWndTest, Frame_TableDataWithoutNoticeIntervalRunsNoNoticeTimer)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, MakeTableData(0)));
    PumpEvents();
    // The missing interval affects only the notice timer, and the entry goes ahead as usual.
    EXPECT_EQ(app.connection.enters, 1);
    EXPECT_FALSE(frame->IsTimerRunning(TIMER_NOTICE));
}

TEST_F(FrameWndTest, Frame_UndecipherablePayloadIsIgnored)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    // Neither seven arbitrary bytes nor an empty block can be deciphered, and both must be dropped
    // before any record is touched.
    frame->OnCopyData(COPYDATA_TABLE_DATA, std::vector<uint8_t>(7, 0xAB));
    frame->OnCopyData(COPYDATA_PLAYER_DETAIL, {});
    PumpEvents();
    EXPECT_FALSE(app.HasEnteredTable());
    EXPECT_EQ(app.connection.enters, 0);
}

TEST_F(FrameWndTest, Frame_EngineBoxesAndVisibilityGoThroughTheProgram)
{
    CTestApp& app = NewApp();
    MakeFrame(app);
    // From here on the engine's free functions for boxes and visibility are answered by this
    // frame.
    InstallEngineDesktopProviders(frame.get());
    EXPECT_TRUE(IsMainWindowVisible());
    ShowMessageBox(GBK_TEXT("资源错误"), GBK_TEXT("错误"));
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, GBK_TEXT("资源错误"));
    EXPECT_EQ(boxes.requests[0].style, kStyleStop);
    // The engine's box only reports an error, so there is nothing to cancel and the button is
    // hidden.
    EXPECT_TRUE(boxes.requests[0].hideCancel);
    frame->hide();
    EXPECT_FALSE(IsMainWindowVisible());
    // The providers refer to the frame, so they are taken out before it goes. With none installed,
    // the window counts as not visible.
    InstallEngineDesktopProviders(nullptr);
    EXPECT_FALSE(IsMainWindowVisible());
}

}  // namespace
