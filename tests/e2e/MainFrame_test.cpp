// The card game's main window: the split layout for large and small screens, the plain pane
// standing in for the chat, the operation bar's buttons, the room's notice reaching the chat
// (its addresses open through the link opener), a change of skin laying the frame out again,
// and the right column's panes.
#include "support/FrameTestSupport.h"

#include "game/CardChatPane.h"
#include "game/CardPlayerPane.h"
#include "game/ExitRequestDlg.h"
#include "game/PlayerDetailDlg.h"
#include "game/MainFrame.h"
#include "game/OperateBar.h"
#include "game/ScoreBoardPane.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "shell/GameSkin.h"
#include "shell/HttpClient.h"
#include "shell/LinkOpener.h"
#include "shell/MessageBoxProvider.h"
#include "shell/controls/BitmapSplitterWnd.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// A skin whose bar buttons have a fixed size.
class CFixedSkin : public CGameSkin
{
public:
    using CGameSkin::CGameSkin;
    // The getters read these members at each call, so a test can change them under a living frame;
    // whoever asks the skin next gets the new size.
    int buttonWidth = 40;
    int buttonHeight = 30;
    int GetDlgBarBtnWidth() const override { return buttonWidth; }
    int GetDlgBarBtnHeight() const override { return buttonHeight; }
};

// A room with a notice host, a game id and a skin.
class CRoomTestApp : public CTestApp
{
public:
    // The room is filled before a frame exists, so the notice download finds its host here. The
    // notice test looks for this host name in the address that was fetched.
    CRoomTestApp()
    {
        m_handOver.gameId = 7;
        m_room.SetInt(12, 3);  // notice id
        m_room.SetText(148, "notice.example.org", 64);
    }
    // The skin is part of the app and refers back to it, so the pointer given out is good only
    // while the app lives; the frame has to go first.
    CGameSkin* GetSkin() override { return &skin; }
    // Writes the flag as the whole value and does not add it to what the room held, so other room
    // flags set earlier would be lost.
    void ForbidLeaving() { m_room.SetInt(kRoomFlagsOffset, int32_t(RoomInfo::kLeaveForbiddenFlag)); }
    CFixedSkin skin{*this};
    static constexpr size_t kRoomFlagsOffset = 16;
};

// Counts the exit requests of my chair; the dialog's answer is queued.
class CCountingExitHost : public IExitRequestHost
{
public:
    // Tests set this directly to choose the path of ConfirmLeave: with 1 the exit-request dialog
    // runs, with 2 the plain question is asked instead.
    int32_t count = 0;
    int32_t GetExitRequestCount() const override { return count; }
    void CountExitRequest() override { ++count; }
    bool IsForcedExitLocked() const override { return false; }
    void SendExitRequest(const std::string&) override {}
    std::string GetMyUserName() const override { return "me"; }
    void AppendChatText(const std::string&) override {}
};

// The frame with the modal exit-request dialog answered by the test.
class CTestMainFrame : public CMainFrame
{
public:
    using CMainFrame::CMainFrame;
    bool forceExit = false;
    int dialogs = 0;

protected:
    // The comma operator counts the call first and then gives forceExit as the result. No modal
    // loop runs, so the test does not block, and a count of 0 proves that the dialog was passed
    // over.
    bool RunExitRequestDialog(IExitRequestHost&) override { return ++dialogs, forceExit; }
};

// Hands out one body whole.
class CFakeHttpClient : public IHttpClient
{
public:
    std::string body;
    // The body goes out through the piece handler, not in the response, and an empty body gives no
    // piece at all though the status is still Ok. The body is read without the lock, so a test has
    // to set it before it starts a download.
    HttpResponse Fetch(const HttpRequest& request, const HttpPieceHandler& onPiece) override
    {
        {
            std::lock_guard guard(m_lock);
            urls.push_back(request.url);
        }
        HttpResponse response;
        response.status = HttpStatus::Ok;
        if (onPiece && !body.empty())
            onPiece({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
        return response;
    }
    // Fetch adds to this under the lock, but the tests read it without; they do so only after
    // JoinAll, when no download can be adding to it.
    std::vector<std::string> urls;

private:
    std::mutex m_lock;
};

class MainFrameTest : public ::testing::Test
{
protected:
    // The Qt application has to exist before any widget is made, and the message box provider is
    // set before a frame could ask something.
    void SetUp() override
    {
        EnsureQtApplication();
        SetMessageBoxProvider(&boxes);
        // The process id and the test's name make the directory its own, so tests running at the
        // same time in several processes do not remove each other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("main_frame_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir / "temp");
        platform::SetProgramDir(m_dir.string() + "/");
    }
    void TearDown() override
    {
        // The order matters: the downloads are joined first, then the events they queued are
        // delivered while the frame still exists, and only then is it destroyed. A test that made
        // no frame, such as the one for the column width, skips the join.
        if (frame)
            frame->GetNoticeDownloader().JoinAll();
        PumpEvents();
        frame.reset();
        SetMessageBoxProvider(nullptr);
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // cannot fail a test that has passed.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Builds the frame in the order it needs: settings first, then Create, then the lobby, the
    // size and the first update. It returns false only when Create fails, so callers assert on it
    // before they touch a pane.
    bool MakeFrame(int screenWidth, bool chatAvailable = true)
    {
        // The limit lies between 800 and 801: a width of 800 counts as a small screen, 801 and
        // more do not.
        app.SetSmallScreen(screenWidth < 801);
        frame = std::make_unique<CTestMainFrame>(app, &http);
        frame->SetExitRequestHost(&exitHost);
        frame->SetScreenWidth(screenWidth);
        // This has to come before Create, which builds the panes: without a chat view the last row
        // of the right column gets the plain pane.
        frame->SetChatViewAvailable(chatAvailable);
        app.SetMainFrame(frame.get());
        if (!frame->Create())
            return false;
        frame->SetLobby(nullptr, &app.lobby);
        // The window is made wider than the screen width it is told: 1024 gives a window of 1280
        // by 768, 800 gives one of 1056 by 768.
        frame->resize(screenWidth + 256, 768);
        frame->show();
        PumpEvents();
        frame->InitialUpdateFrame();
        PumpEvents();
        return true;
    }

    // Members are destroyed in reverse order, so the frame, declared after the boxes, the client,
    // the app and the exit host, goes before the objects it was given pointers or references to.
    CRecordingMessageBoxProvider boxes;
    CFakeHttpClient http;
    CRoomTestApp app;
    CCountingExitHost exitHost;
    std::unique_ptr<CTestMainFrame> frame;
    std::filesystem::path m_dir;
};

TEST_F(MainFrameTest, TableColumnWidthFollowsTheScreen)
{
    // The table leaves 245 of 1024 pixels to the right column, and on a small screen 168 of 800.
    EXPECT_EQ(TableColumnWidth(1024, false), 779);
    EXPECT_EQ(TableColumnWidth(800, true), 632);
}

TEST_F(MainFrameTest, LayoutPutsTheTableLeftAndTheFourPanesRightInOrder)
{
    ASSERT_TRUE(MakeFrame(1024));
    CBitmapSplitterWnd* left = frame->LeftSplitter();
    CBitmapSplitterWnd* right = frame->RightSplitter();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->GetPane(0, 0), frame->GetTablePane());
    EXPECT_EQ(left->GetPane(0, 1), right);
    // The window is 1280 wide here, yet the column is 779: it is worked out from the screen width
    // the frame was told, not from the window.
    EXPECT_EQ(left->ColumnSize(0), 779);

    EXPECT_EQ(right->GetPane(0, 0), frame->GetOperateBar());
    EXPECT_EQ(right->GetPane(1, 0), frame->GetAdView());
    EXPECT_EQ(right->GetPane(2, 0), frame->GetCardPlayerPane());
    EXPECT_EQ(right->GetPane(3, 0), frame->GetCardChatPane());
    EXPECT_EQ(right->RowSize(0), kOperateBarHeight);
    EXPECT_EQ(right->RowSize(1), kAdPaneHeight);
    EXPECT_EQ(right->RowSize(2), kPlayerPaneHeight);
    EXPECT_GT(right->RowSize(3), 0);
    // Top to bottom, the table's right edge before the column.
    EXPECT_LT(frame->GetTablePane()->geometry().right(), right->geometry().left());
    EXPECT_LT(frame->GetOperateBar()->geometry().top(), frame->GetAdView()->geometry().top());
    EXPECT_LT(frame->GetAdView()->geometry().top(), frame->GetCardPlayerPane()->geometry().top());
    EXPECT_LT(frame->GetCardPlayerPane()->geometry().top(), frame->GetCardChatPane()->geometry().top());
    EXPECT_EQ(frame->GetChatPane(), frame->GetCardChatPane());
    EXPECT_EQ(frame->GetPlayerPane(), frame->GetCardPlayerPane());
    EXPECT_FALSE(SaveScreenshot(*frame, "main_frame").empty());
}

TEST_F(MainFrameTest, SmallScreenHasTheWiderTableAndTheShorterPlayerList)
{
    ASSERT_TRUE(MakeFrame(800));
    EXPECT_EQ(frame->LeftSplitter()->ColumnSize(0), 632);
    EXPECT_EQ(frame->RightSplitter()->RowSize(2), kSmallScreenPlayerPaneHeight);
}

TEST_F(MainFrameTest, WithoutAChatViewThePlainPaneStandsInAndTheChatPaneIsNull)
{
    ASSERT_TRUE(MakeFrame(1024, false));
    // Whoever calls GetChatPane has to expect null here, although row 3 of the right column is
    // still filled.
    EXPECT_EQ(frame->GetChatPane(), nullptr);
    EXPECT_NE(qobject_cast<CChatView2*>(frame->RightSplitter()->GetPane(3, 0)), nullptr);
}

TEST_F(MainFrameTest, OperationBarSpreadsItsButtonsAndCarriesTheirCommands)
{
    ASSERT_TRUE(MakeFrame(1024));
    COperateView2* bar = frame->GetOperateBar();
    // The skin's button size, taken when the frame took the skin.
    EXPECT_EQ(bar->ButtonWidth(), 40);
    EXPECT_EQ(bar->ButtonHeight(), 30);
    const int width = bar->width();
    // Four buttons leave five equal gaps, the outer two included. A bar 245 wide would give (245 -
    // 160) / 5 = 17 and buttons at 17, 74, 131 and 188; pixels lost in the division stay at the
    // right end.
    const int gap = (width - 4 * 40) / 5;
    for (int i = 0; i < kOperateButtonCount; ++i) {
        const QRect button = bar->Button(kOperateRulesId + i)->geometry();
        EXPECT_EQ(button, QRect(gap + i * (40 + gap), (kOperateBarHeight - 30) / 2, 40, 30)) << i;
    }
    // An id that no button carries gives null, so a lookup by id has to be checked before use.
    EXPECT_EQ(bar->Button(1000), nullptr);
    EXPECT_EQ(bar->Button(1005), nullptr);

    std::vector<int> commands;
    bar->SetCommandSink([&](int id) { commands.push_back(id); });
    for (int id = kOperateRulesId; id <= kOperateExitId; ++id)
        bar->Button(id)->click();
    // The spare button does nothing.
    EXPECT_EQ(commands, (std::vector<int>{kOperateRulesId, kOperateSettingsId, kOperateExitId}));
}

TEST_F(MainFrameTest, RulesButtonOpensTheRulesPageOfTheProgram)
{
    ASSERT_TRUE(MakeFrame(1024));
    std::vector<std::string> opened;
    // The opener is replaced before the click, so the address is only recorded and no browser
    // starts. The page's path is put straight after the base, which brings its own slash.
    frame->SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    frame->SetPortalBase("http://portal.example.org/");
    frame->GetOperateBar()->Button(kOperateRulesId)->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://portal.example.org/rules/yorv.html"}));
}

TEST_F(MainFrameTest, NoticeFromTheRoomReachesTheChatPaneAndItsAddressOpensThroughTheLinkOpener)
{
    ASSERT_TRUE(MakeFrame(1024));
    // The body is GBK, as a notice arrives, while the chat is compared in Unicode, so the check
    // covers the conversion too.
    http.body = "<notify>" + GBK_TEXT("今晚比赛，详情见 www.example.com 网站");
    frame->StartNoticeDownload();
    frame->GetNoticeDownloader().JoinAll();
    // Joining only ends the download; its text reaches the chat through the event queue, so
    // nothing would show without this.
    PumpEvents(5);
    ASSERT_EQ(http.urls.size(), 1u);
    EXPECT_NE(http.urls.front().find("notice.example.org"), std::string::npos);
    CChatRichEdit& view = frame->GetCardChatPane()->GetChatView();
    EXPECT_TRUE(view.toPlainText().contains(QString::fromUtf8("今晚比赛"))) << view.toPlainText().toStdString();
    QTextCursor found = view.document()->find(QStringLiteral("www.example.com"));
    ASSERT_FALSE(found.isNull()) << view.toPlainText().toStdString();

    // A click on the address; no browser here, a program that takes any address.
    platform::SetUrlOpener("true");
    QTextCursor inside(view.document());
    // Three characters in, the position is right after "www", well inside the address; at its
    // first character the click could fall beside the link.
    inside.setPosition(found.selectionStart() + 3);
    const QPoint point = view.cursorRect(inside).center();
    // A click needs both events: the press reports the left button as held, the release reports no
    // button held any more.
    QMouseEvent press(QEvent::MouseButtonPress, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    // The opening runs apart from the click, so it is waited for, and the events pumped after it,
    // before the status text is read.
    GetLinkOpener().JoinAll();
    PumpEvents(5);
    // The opener is a setting of the whole process. It is put back before the assertions below,
    // since a failed ASSERT leaves the test at once.
    platform::SetUrlOpener(std::string());
    ASSERT_FALSE(app.statusTexts.empty());
    EXPECT_EQ(app.statusTexts.front(), GBK_TEXT("正在打开http://www.example.com..."));
}

// [NoticeEntriesFreed] A room that has its notice fetched again and again, as its interval
// says: every notice reaches the chat, and the downloads that are over and shown are freed; the
// list holds the ones still running at most, not one entry per download for the window's life.
TEST_F(MainFrameTest, NoticeEntriesFreed_DownloadsOverAndShownAreFreed)
{
    ASSERT_TRUE(MakeFrame(1024));
    http.body = "<notify>" + GBK_TEXT("通知");
    CChatRichEdit& view = frame->GetCardChatPane()->GetChatView();
    constexpr int kDownloads = 40;
    for (int download = 0; download < kDownloads; ++download) {
        frame->StartNoticeDownload();
        frame->GetNoticeDownloader().JoinAll();
        PumpEvents(5);
        // If finished entries were kept, the count would reach 3 in the third pass and fail there,
        // long before the fortieth.
        EXPECT_LE(frame->GetNoticeDownloader().JobCount(), 2u) << download;
    }
    EXPECT_EQ(http.urls.size(), size_t(kDownloads));
    EXPECT_EQ(view.toPlainText().count(QString::fromUtf8("通知")), kDownloads) << view.toPlainText().toStdString();
}

TEST_F(MainFrameTest, SkinChangeLaysTheFrameOutAgain)
{
    ASSERT_TRUE(MakeFrame(1024));
    EXPECT_EQ(frame->LeftSplitter()->GetDrawMode(), CBitmapSplitterWnd::kBarBitmaps);
    EXPECT_EQ(frame->RightSplitter()->GetDrawMode(), CBitmapSplitterWnd::kBarBitmaps);
    // The skin object stays the same and only its numbers change, so the frame learns of it
    // through OnSkinChanged alone.
    app.skin.buttonWidth = 60;
    app.skin.buttonHeight = 20;
    frame->OnSkinChanged();
    PumpEvents();
    COperateView2* bar = frame->GetOperateBar();
    EXPECT_EQ(bar->ButtonWidth(), 60);
    const int gap = (bar->width() - 4 * 60) / 5;
    // The exit button is the fourth, so four gaps and three buttons of 60 lie to its left. The
    // bar's height does not follow the skin, which is why the lower button is centred anew.
    EXPECT_EQ(bar->Button(kOperateExitId)->geometry(),
              QRect(gap + 3 * (60 + gap), (kOperateBarHeight - 20) / 2, 60, 20));
    EXPECT_EQ(frame->RightSplitter()->RowSize(0), kOperateBarHeight);
    EXPECT_FALSE(SaveScreenshot(*frame, "main_frame_reskinned").empty());
}

TEST_F(MainFrameTest, ScoreBoardAccumulatesSeatsAndIgnoresOthers)
{
    ASSERT_TRUE(MakeFrame(1024));
    CAdHistoryView* board = frame->GetAdView();
    board->SetScore(0, 320);
    // A score is added to the total but replaces the last round: 320 and then -100 leave -100 and
    // 220. Seats run from 0 to 3, so 4 and -1 below are dropped.
    board->SetScore(0, -100);
    board->SetScore(3, 5);
    board->SetScore(4, 99);
    board->SetScore(-1, 99);
    EXPECT_EQ(board->LastRound(0), -100);
    EXPECT_EQ(board->Total(0), 220);
    EXPECT_EQ(board->Total(3), 5);
    EXPECT_EQ(board->Total(1), 0);
}

TEST_F(MainFrameTest, ScoreBoardTabShowsForAWhileThenTheAdvertReturns)
{
    ASSERT_TRUE(MakeFrame(1024));
    CAdHistoryView* board = frame->GetAdView();
    ASSERT_EQ(board->GetTabBar().count(), 2);
    EXPECT_EQ(board->ActiveTab(), kAdvertTab);
    // Changing the index in code makes the tab bar emit its signal just as a click would, and that
    // shows the board and starts its timer.
    board->GetTabBar().setCurrentIndex(kScoreBoardTab);
    EXPECT_EQ(board->ActiveTab(), kScoreBoardTab);
    EXPECT_TRUE(board->IsBoardTimerRunning());
    board->SetPlayerName(0, GBK_TEXT("张三"));
    board->SetScore(0, 320);
    EXPECT_FALSE(SaveScreenshot(*board, "score_board").empty());
    // Choosing the board again while it shows starts its time again.
    emit board->GetTabBar().tabBarClicked(kScoreBoardTab);
    // Qt reports no index change for a tab that is already current, so the restart depends on the
    // clicked signal, which the test emits itself.
    EXPECT_TRUE(board->IsBoardTimerRunning());
    EXPECT_EQ(board->ActiveTab(), kScoreBoardTab);
    // The timer's handler is called directly, so the test need not wait. It has to move the tab
    // bar along with the page and stop the timer.
    board->OnBoardTimer();
    EXPECT_EQ(board->ActiveTab(), kAdvertTab);
    EXPECT_EQ(board->GetTabBar().currentIndex(), kAdvertTab);
    EXPECT_FALSE(board->IsBoardTimerRunning());
}

TEST_F(MainFrameTest, ScoreBoardShortensLongNamesFiveCharactersAtATime)
{
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_EQ(CAdHistoryView::FitName("ab", 1000, metrics), "ab");
    const QString name(40, QChar('W'));
    // Room for twelve letters and the dots: the name goes from 40 letters by fives down to 15,
    // still too wide, and then to 10, which fits.
    const int limit = metrics.horizontalAdvance(QString(12, QChar('W')) + "...");
    const QString fitted = CAdHistoryView::FitName(name, limit, metrics);
    EXPECT_TRUE(fitted.endsWith("..."));
    EXPECT_LE(metrics.horizontalAdvance(fitted), limit);
    EXPECT_EQ((name.size() - (fitted.size() - 3)) % 5, 0);
    // With no room at all every letter goes, but the dots stay even though they are wider than the
    // limit.
    EXPECT_EQ(CAdHistoryView::FitName(name, 0, metrics), "...");
}

TEST_F(MainFrameTest, ChatSlashWordIsShownOnlyHereAndCheckOnlineIsNeitherShownNorSent)
{
    ASSERT_TRUE(MakeFrame(1024));
    CChatView* chat = frame->GetCardChatPane();
    chat->GetInputBox().setEditText("/hello");
    chat->OnSendInput();
    EXPECT_TRUE(chat->GetChatView().toPlainText().contains("hello"));
    EXPECT_FALSE(chat->GetChatView().toPlainText().contains("/hello"));
    EXPECT_TRUE(chat->GetInputBox().currentText().isEmpty());
    // A send time still at 0 shows that the line never left for the server, though the input was
    // emptied as after a real send.
    EXPECT_EQ(chat->GetLastSendTime(), 0u);

    // Without a card table the check has nobody to ask (the card program's own is shown in
    // the chat-command tests of the whole program).
    chat->GetInputBox().setEditText("/check online");
    chat->OnSendInput();
    EXPECT_FALSE(chat->GetChatView().toPlainText().contains("check online"));
    EXPECT_EQ(chat->GetLastSendTime(), 0u);

    chat->GetInputBox().setEditText("/clear");
    chat->OnSendInput();
    EXPECT_FALSE(chat->GetChatView().toPlainText().contains("hello"));
}

TEST_F(MainFrameTest, LeaveAsksForAnExitRequestWhileFewerThanTwoWereMade)
{
    ASSERT_TRUE(MakeFrame(1024));
    exitHost.count = 1;
    frame->forceExit = true;
    // Below two requests the dialog's answer is the answer of ConfirmLeave, and no message box is
    // asked for.
    EXPECT_TRUE(frame->ConfirmLeave());
    frame->forceExit = false;
    EXPECT_FALSE(frame->ConfirmLeave());
    EXPECT_EQ(frame->dialogs, 2);
    EXPECT_TRUE(boxes.requests.empty());
}

TEST_F(MainFrameTest, AfterTwoExitRequestsLeaveAsksTheQuestionInstead)
{
    ASSERT_TRUE(MakeFrame(1024));
    exitHost.count = 2;
    // The answer has to be queued before the call, because the box is answered while ConfirmLeave
    // is still running.
    boxes.answers.push_back(GameMessageAnswer{kGameMessageOk, 0});
    EXPECT_TRUE(frame->ConfirmLeave());
    boxes.answers.push_back(GameMessageAnswer{kGameMessageCancel, 0});
    EXPECT_FALSE(frame->ConfirmLeave());
    EXPECT_EQ(frame->dialogs, 0);
    ASSERT_EQ(boxes.requests.size(), 2u);
    EXPECT_EQ(boxes.requests[0].style, 33);
}

TEST_F(MainFrameTest, InARoomThatForbidsLeavingOnlyTheMessageShows)
{
    ASSERT_TRUE(MakeFrame(1024));
    app.ForbidLeaving();
    ASSERT_TRUE(app.IsLeaveForbidden());
    // Both the count and the queued OK would let the player go in another room; the room's ban is
    // looked at first and wins over them.
    exitHost.count = 2;
    boxes.answers.push_back(GameMessageAnswer{kGameMessageOk, 0});
    EXPECT_FALSE(frame->ConfirmLeave());
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].style, 0);
    EXPECT_EQ(frame->dialogs, 0);
}

TEST_F(MainFrameTest, PlayerDetailOpenedTwiceIsTheSameWindowNextToThePlayerList)
{
    ASSERT_TRUE(MakeFrame(1024));
    PlayerInfo player;
    player.SetUserId(42);
    player.SetName("abc");
    frame->ShowPlayerDetail(player);
    CPlayerDetailDlg* first = frame->GetPlayerDetailDlg();
    ASSERT_NE(first, nullptr);
    // Moved away on purpose, so the position checked below can only come from the second call,
    // which reuses the window and places it again.
    first->move(0, 0);
    frame->ShowPlayerDetail(player);
    EXPECT_EQ(frame->GetPlayerDetailDlg(), first);
    // The dialog is a window of its own, so the panes' corners are turned into screen coordinates
    // before they are compared with its position.
    const int listLeft = frame->GetCardPlayerPane()->mapToGlobal(QPoint(0, 0)).x();
    EXPECT_EQ(first->x(), listLeft - first->width() - kPlayerDetailGap);
    EXPECT_EQ(first->y(), frame->GetTablePane()->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MainFrameTest, LookCardItemIsDisabledForSeatedRowsAndAFailedAnswerChangesNothing)
{
    ASSERT_TRUE(MakeFrame(1024));
    CPlayerView* players = frame->GetCardPlayerPane();
    PlayerInfo seated;
    seated.SetUserId(42);
    seated.SetName("abc");
    players->AddUser(seated);
    ASSERT_EQ(players->GetList().GetItemCount(), 1);
    PlayerMenu menu;
    menu.items.push_back({ID_PLAYER_LOOKCARD, "x", false, false, {}});
    players->CustomizeMenu(menu, 0);
    EXPECT_TRUE(menu.Find(ID_PLAYER_LOOKCARD)->grayed);

    // No connection to tell: the permission stays and the chat shows nothing.
    const QString before = frame->GetCardChatPane()->GetChatView().toPlainText();
    players->OnLookCardAnswer(42, true);
    // IsListed does not speak of the rows in the player list: user 42 was added there above and is
    // still not listed.
    EXPECT_FALSE(players->IsListed(42));
    EXPECT_EQ(frame->GetCardChatPane()->GetChatView().toPlainText(), before);
}

TEST_F(MainFrameTest, GamePaneCallsReachTheChatAndAFailedExitAnswerAddsNoLine)
{
    ASSERT_TRUE(MakeFrame(1024));
    ICardGamePanes& panes = *frame;
    panes.AddStartedLine(42);
    panes.AddLookCardPermissionLine(1, 2, false);
    // Kept for the end of the test too: the whole chat text has to be the same after the failed
    // exit answer.
    const QString shown = frame->GetCardChatPane()->GetChatView().toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("已经开始"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("禁止"))) << shown.toStdString();
    // The lines are written with colour tags, which the chat has to turn into colour and not show
    // as text.
    EXPECT_FALSE(shown.contains("<c=")) << shown.toStdString();

    frame->GetCardPlayerPane()->OnExitAnswer(42, true);
    EXPECT_EQ(frame->GetCardChatPane()->GetChatView().toPlainText(), shown);
}

}  // namespace
