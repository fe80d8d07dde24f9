// The program's message box offscreen: countdown answers, captions, buttons by style, keys, and
// ShowGameMessage through the dialog and through a recording provider, titled as the main
// window that the lobby's hand-over names.
#include "shell/GameMessageBox.h"

#include "platform/Gbk.h"
#include "shell/GameApp.h"
#include "shell/GameFrameWnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// Runs the message box without a user and without waiting: tests step the countdown by calling
// OnCountdownTick themselves and deliver keys as synthetic events. Most build a CGameMsgDlg from
// Request and inspect its widgets and result; the last two go through ShowGameMessage, whose
// window title comes from the main window opened by OpenWindowTitled. The suite shares one
// QApplication, while the installed provider and the message title are process-wide, so TearDown
// puts both back after each test.
class GameMessageBoxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // When an application already exists, s_app stays null and the reset at the end of the
        // suite does nothing.
        if (!QApplication::instance()) {
            // QApplication keeps references to argc and argv for its whole life, so these are
            // static rather than locals that end with this call.
            static int argc = 1;
            static char name[] = "GameMessageBox_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    // Gone before the program's own exit, which would otherwise outlive Qt's globals.
    static void TearDownTestSuite() { s_app.reset(); }
    void TearDown() override
    {
        // The frame was built on *app, so it has to go while app is still alive.
        frame.reset();
        // A recorder is a local of the test body and is already destroyed here; leaving its
        // pointer installed would send the next test's box to a dead object.
        SetMessageBoxProvider(nullptr);
        SetGameMessageWindowTitle("");
    }
    // The program's main window for a hand-over whose title field is the title.
    void OpenWindowTitled(const std::string& gbkTitle)
    {
        app = std::make_unique<CGameApp>("yorv", 22382, 1, 1);
        // The title is the eleventh field between the bars. A failed ASSERT returns from this
        // helper only, so the calling test would carry on.
        ASSERT_TRUE(app->ParseHandOver("1|host|2|3|0|55|7|1|0|0|" + gbkTitle + "|22382"));
        frame = std::make_unique<CGameFrameWnd>(*app);
        ASSERT_TRUE(frame->Create());
    }
    static GameMessageRequest Request(int style, int seconds)
    {
        GameMessageRequest request;
        request.text = GBK_TEXT("无法连接游戏服务器，请稍后再试。");
        request.style = style;
        request.countdownSeconds = seconds;
        return request;
    }

    // Declared before frame because members are destroyed in reverse order, and the frame refers
    // to the application.
    std::unique_ptr<CGameApp> app;
    std::unique_ptr<CGameFrameWnd> frame;
    // Qt holds the widget texts as UTF-16; converting them to GBK lets them be compared byte for
    // byte with GBK_TEXT.
    static std::string Gbk(const QString& text) { return platform::Utf8ToGbk(text.toStdString()); }
    static std::unique_ptr<QApplication> s_app;
};
std::unique_ptr<QApplication> GameMessageBoxTest::s_app;

TEST_F(GameMessageBoxTest, UnansweredBoxEndsOkWithoutCancelAndCancelWithIt)
{
    // Expiry counts as Cancel where the style offers Cancel and as OK where it does not. The
    // one-second row skips the inner loop, so its very first tick must end the box.
    const struct
    {
        int style;
        int seconds;
        int expected;
    } cases[] = {{kStyleStop, 15, kGameMessageOk},
                 {kStyleQuestion, 5, kGameMessageCancel},
                 {kStyleInformation, 5, kGameMessageOk},
                 {kStyleExclamation, 2, kGameMessageOk},
                 {kStyleInformationCancel, 3, kGameMessageCancel},
                 {1, 1, kGameMessageCancel}};
    for (const auto& c : cases) {
        CGameMsgDlg dialog(Request(c.style, c.seconds));
        // open() shows the dialog modally but returns at once, where exec() would block. No event
        // loop runs afterwards, so the countdown moves only through the calls below.
        dialog.open();
        // Every tick but the last must leave the box open: with 5 seconds, ticks 1 to 4 show 4, 3,
        // 2 and 1, and the fifth, after the loop, ends it.
        for (int tick = 1; tick < c.seconds; ++tick) {
            dialog.OnCountdownTick();
            EXPECT_TRUE(dialog.isVisible()) << c.style;
            EXPECT_EQ(dialog.CountdownLabel()->text().toInt(), c.seconds - tick);
        }
        dialog.OnCountdownTick();
        EXPECT_FALSE(dialog.isVisible()) << c.style;
        EXPECT_EQ(dialog.result(), c.expected) << c.style;
        EXPECT_EQ(dialog.SecondsLeft(), 0);
    }
}

TEST_F(GameMessageBoxTest, StyleChoosesIconAndWhetherCancelWorks)
{
    for (int style : {kStyleInformation, kStyleStop, kStyleExclamation}) {
        CGameMsgDlg dialog(Request(style, 5));
        EXPECT_FALSE(dialog.CancelButton()->isEnabled()) << style;
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint)) << style;
        EXPECT_FALSE(dialog.IconLabel()->pixmap().isNull()) << style;
        dialog.open();
        // Escape and close() would both reject an ordinary QDialog. Without a working Cancel
        // neither may end the box, so it stays visible after both.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << style;
    }
    // Style 7 has no icon, hence the null pixmap expected for it alone, yet Cancel and Escape work
    // as in the other two.
    for (int style : {kStyleQuestion, kStyleInformationCancel, 7}) {
        CGameMsgDlg dialog(Request(style, 5));
        EXPECT_TRUE(dialog.CancelButton()->isEnabled()) << style;
        EXPECT_EQ(dialog.IconLabel()->pixmap().isNull(), style == 7) << style;
        dialog.open();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        EXPECT_FALSE(dialog.isVisible()) << style;
        EXPECT_EQ(dialog.result(), kGameMessageCancel);
    }
}

TEST_F(GameMessageBoxTest, CaptionsTextTitleAndCountdownAreShown)
{
    // Request sets no captions, so the first dialog shows the default wording; the second, from
    // the same request with both captions filled in, must show those instead.
    GameMessageRequest request = Request(kStyleQuestion, 5);
    request.windowTitle = GBK_TEXT("测试房间");
    CGameMsgDlg plain(request);
    EXPECT_EQ(Gbk(plain.OkButton()->text()), GBK_TEXT("确定"));
    EXPECT_EQ(Gbk(plain.CancelButton()->text()), GBK_TEXT("取消"));
    EXPECT_EQ(Gbk(plain.TextLabel()->text()), GBK_TEXT("无法连接游戏服务器，请稍后再试。"));
    EXPECT_EQ(Gbk(plain.windowTitle()), GBK_TEXT("测试房间"));
    EXPECT_EQ(plain.CountdownLabel()->text(), "5");
    EXPECT_TRUE(plain.IsCountdownRunning());
    EXPECT_TRUE(plain.OkButton()->isDefault());

    request.okCaption = GBK_TEXT("强行退出");
    request.cancelCaption = GBK_TEXT("继续游戏");
    CGameMsgDlg captioned(request);
    EXPECT_EQ(Gbk(captioned.OkButton()->text()), GBK_TEXT("强行退出"));
    EXPECT_EQ(Gbk(captioned.CancelButton()->text()), GBK_TEXT("继续游戏"));
}

TEST_F(GameMessageBoxTest, HideCancelCentresOkAndExtraSizeKeepsButtonsAtTheEdges)
{
    GameMessageRequest request = Request(kStyleQuestion, 5);
    request.hideCancel = true;
    CGameMsgDlg centred(request);
    // Children of a window that is not shown report isVisible() as false, so without this call the
    // check on Cancel would pass even if the button were not hidden.
    centred.show();
    EXPECT_FALSE(centred.CancelButton()->isVisible());
    // Integer division: an odd remainder puts the extra pixel on the right of the button.
    EXPECT_EQ(centred.OkButton()->x(), (centred.width() - centred.OkButton()->width()) / 2);

    CGameMsgDlg plain(Request(kStyleQuestion, 5));
    request = Request(kStyleQuestion, 5);
    request.extraWidth = 40;
    request.extraHeight = 30;
    CGameMsgDlg grown(request);
    EXPECT_EQ(grown.width(), plain.width() + 40);
    EXPECT_EQ(grown.height(), plain.height() + 30);
    // QRect::right() is x + width - 1, so each side of the comparison is the gap plus one and the
    // two stay comparable. An equal gap means Cancel moved right by the full 40.
    EXPECT_EQ(grown.width() - grown.CancelButton()->geometry().right(),
              plain.width() - plain.CancelButton()->geometry().right());
    EXPECT_EQ(grown.height() - grown.OkButton()->y(), plain.height() - plain.OkButton()->y());
    EXPECT_EQ(grown.TextLabel()->width(), plain.TextLabel()->width() + 40);
}

TEST_F(GameMessageBoxTest, EnterOrSpaceAnswersOkWhereverTheFocusIs)
{
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Space), int(Qt::Key_Enter)}) {
        CGameMsgDlg dialog(Request(kStyleQuestion, 5));
        dialog.open();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The keys go to Cancel on purpose: a focused push button would normally take Space as a
        // click on itself, so the dialog has to turn the key into OK first.
        QApplication::sendEvent(dialog.CancelButton(), &press);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), kGameMessageOk) << key;
    }
}

TEST_F(GameMessageBoxTest, ShowGameMessage_RunsTheDialogAndWritesBackTheSecondsLeft)
{
    OpenWindowTitled(GBK_TEXT("游戏"));
    // Two ticks, then a click on Cancel.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CGameMsgDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Gbk(dialog->windowTitle()), GBK_TEXT("游戏"));
        dialog->OnCountdownTick();
        dialog->OnCountdownTick();
        dialog->CancelButton()->click();
    });
    int seconds = 15;
    EXPECT_EQ(ShowGameMessage(GBK_TEXT("确定要退出吗？"), GBK_TEXT("确定"), GBK_TEXT("取消"), &seconds, kStyleQuestion),
              kGameMessageCancel);
    // The caller's variable receives what was left at the answer: 15 less two ticks is 13.
    EXPECT_EQ(seconds, 13);

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CGameMsgDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Five ticks use up all five seconds, so the box ends by itself; the stop style has no
        // Cancel, which makes the answer OK with 0 seconds left.
        for (int i = 0; i < 5; ++i)
            dialog->OnCountdownTick();
    });
    seconds = 5;
    EXPECT_EQ(ShowGameMessage("x", "", "", &seconds, kStyleStop), kGameMessageOk);
    EXPECT_EQ(seconds, 0);
}

TEST_F(GameMessageBoxTest, ShowGameMessage_GoesToTheInstalledProvider)
{
    CRecordingMessageBoxProvider recorder;
    // One prepared answer serves the first call. The two later calls find none and come back as if
    // nobody had answered: Cancel with 0 seconds for the question, OK for the stop style.
    recorder.answers.push_back(GameMessageAnswer{kGameMessageOk, 4});
    SetMessageBoxProvider(&recorder);
    OpenWindowTitled("T");
    int seconds = 5;
    EXPECT_EQ(ShowGameMessage("a", GBK_TEXT("确定"), GBK_TEXT("取消"), &seconds, kStyleQuestion, 0, 0, false, true),
              kGameMessageOk);
    EXPECT_EQ(seconds, 4);
    seconds = 15;
    EXPECT_EQ(ShowGameMessage("b", "", "", &seconds, kStyleQuestion), kGameMessageCancel);
    EXPECT_EQ(seconds, 0);
    // A null countdown pointer is allowed: the request then carries 10 seconds, as checked below,
    // and nothing is written back.
    EXPECT_EQ(ShowGameMessage("c", "", "", nullptr, kStyleStop), kGameMessageOk);
    // Fatal on purpose, since the lines below index the three requests.
    ASSERT_EQ(recorder.requests.size(), 3u);
    EXPECT_EQ(recorder.requests[0].windowTitle, "T");
    EXPECT_TRUE(recorder.requests[0].focusOk);
    EXPECT_EQ(recorder.requests[1].countdownSeconds, 15);
    EXPECT_EQ(recorder.requests[2].countdownSeconds, 10);
}

}  // namespace
