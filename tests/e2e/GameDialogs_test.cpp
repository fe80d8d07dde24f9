// The game's exit-request and player-detail dialogs on an offscreen screen: their texts and
// buttons, the request count and the forced-exit lock, the reason's byte limit, the fields and
// rates of a record, the portrait, and what each answer sends.
#include "game/CardGameApp.h"
#include "game/ExitRequestDlg.h"
#include "game/PlayerDetailDlg.h"
#include "shell/controls/ControlSupport.h"
#include "shell/controls/LinkLabel.h"
#include "support/FrameTestSupport.h"

#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "platform/ByteView.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// String literals here are UTF-8 while the program keeps its texts in GBK, so expected values are
// converted before comparing.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// Builds a small one-colour bitmap file in memory, to be handed out as if it were a program
// resource. The string is used as a plain byte container, so zero bytes are kept by passing the
// length.
std::string BmpBytes(QColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Stands in for the game behind the dialog. The count really rises when the dialog reports a
// request, so a second dialog on the same host sees what the first one used up.
class CFakeExitHost : public IExitRequestHost
{
public:
    int32_t GetExitRequestCount() const override { return count; }
    void CountExitRequest() override { ++count; }
    bool IsForcedExitLocked() const override { return locked; }
    void SendExitRequest(const std::string& reason) override { sent.push_back(reason); }
    std::string GetMyUserName() const override { return name; }
    void AppendChatText(const std::string& text) override { chat.push_back(text); }

    int32_t count = 0;
    bool locked = false;
    std::string name = Gbk("张三");
    std::vector<std::string> sent;
    std::vector<std::string> chat;
};

// Records the user ids the dialog asks the lobby for. An empty portrait folder is the default, so
// tests that need a picture set it before filling the dialog.
class CFakeDetailHost : public IPlayerDetailHost
{
public:
    std::string GetPortraitDir() override { return portraitDir; }
    void ShowUserInLobby(int32_t userId) override { shown.push_back(userId); }

    std::string portraitDir;
    std::vector<int32_t> shown;
};

class GameDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureQtApplication();
        // Log output is swallowed, since missing pictures and resources are expected in some of
        // these tests.
        SetEngineLogSink([](std::string_view) {});
        // Sounds are recorded by id instead of played. The callback holds a pointer to this
        // fixture, which is why TearDown has to remove it.
        controls::SetControlSoundPlayer([this](int id) { sounds.push_back(id); });
    }
    void TearDown() override
    {
        controls::SetControlSoundPlayer({});
        // Tests install sources that refer to their own local bitmaps, so the source is cleared
        // before anything can ask it again.
        CResourceManager::Instance().SetProgramResourceSource({});
        SetEngineLogSink(nullptr);
    }

    // Both halves of the key stroke are delivered directly and at once, without depending on which
    // window has the focus.
    static void PressKey(QWidget* widget, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    std::vector<int> sounds;
};

// --- exit request ---

TEST_F(GameDialogsTest, ExitRequest_ShowsItsTextsAndTheRequestsLeft)
{
    struct Case
    {
        int32_t sent;
        const char* caption;
        bool enabled;
    };
    // Two requests are allowed, so the caption shows two minus those sent: after one, 2 - 1 = 1.
    // With seven sent the result stays at 0 and does not go negative.
    const Case cases[] = {
        {0, "请求退出(2)", true},
        {1, "请求退出(1)", true},
        {2, "请求退出(0)", false},
        {7, "请求退出(0)", false},
    };
    for (const Case& test : cases) {
        CFakeExitHost host;
        host.count = test.sent;
        CExitRequestDlg dialog(host);
        // The caption is turned back to GBK, so the check also covers the conversion of the text
        // on its way into the widget.
        EXPECT_EQ(controls::ToGbk(dialog.AskButton()->text()), Gbk(test.caption)) << test.sent;
        EXPECT_EQ(dialog.AskButton()->isEnabled(), test.enabled) << test.sent;
        EXPECT_EQ(controls::ToGbk(dialog.windowTitle()), Gbk("请求退出"));
        EXPECT_EQ(controls::ToGbk(dialog.ForceExitButton()->text()), Gbk("强行退出"));
        EXPECT_EQ(controls::ToGbk(dialog.KeepPlayingButton()->text()), Gbk("继续游戏"));
        EXPECT_EQ(controls::ToGbk(dialog.NoticeLabel()->text()),
                  Gbk("游戏还没结束，强退操作将扣除大量积分。输入\n理由请求其他玩家同意。（最多30个汉字，最多请求2次）"));
    }
}

TEST_F(GameDialogsTest, ExitRequest_ButtonsStandWhereTheLockSays)
{
    CFakeExitHost open;
    CExitRequestDlg free(open);
    // A child counts as visible only once its window is shown, so the dialog is shown before the
    // check.
    free.show();
    EXPECT_TRUE(free.ForceExitButton()->isVisible());
    EXPECT_EQ(free.AskButton()->geometry(), QRect(22, 115, 82, 25));
    EXPECT_EQ(free.ForceExitButton()->geometry(), QRect(127, 115, 80, 25));
    EXPECT_EQ(free.KeepPlayingButton()->geometry(), QRect(227, 115, 80, 25));

    CFakeExitHost locked;
    // The lock is set before the dialog is built.
    locked.locked = true;
    CExitRequestDlg lockedDialog(locked);
    lockedDialog.show();
    EXPECT_FALSE(lockedDialog.ForceExitButton()->isVisible());
    // Without the middle button the outer two move 40 pixels inwards: the first from 22 to 62, the
    // last from 227 to 187. Sizes stay the same.
    EXPECT_EQ(lockedDialog.AskButton()->geometry(), QRect(62, 115, 82, 25));
    EXPECT_EQ(lockedDialog.KeepPlayingButton()->geometry(), QRect(187, 115, 80, 25));
    SaveScreenshot(free, "exit_request");
}

TEST_F(GameDialogsTest, ExitRequest_ForceExitEndsModalWithOk)
{
    CFakeExitHost host;
    CExitRequestDlg dialog(host);
    // exec blocks, so the click is queued first and runs inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.ForceExitButton()->click(); });
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
    // Forcing the exit does not ask the other players, so no request may be sent.
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(GameDialogsTest, ExitRequest_KeepPlayingAndEscapeEndAsCancel)
{
    // Both dialogs share one host, so the checks at the end cover the button and the Escape key
    // together.
    CFakeExitHost host;
    {
        CExitRequestDlg dialog(host);
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.KeepPlayingButton()->click(); });
        EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    }
    {
        CExitRequestDlg dialog(host);
        QTimer::singleShot(0, &dialog, [&dialog] { PressKey(&dialog, Qt::Key_Escape); });
        EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    }
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(host.count, 0);
}

TEST_F(GameDialogsTest, ExitRequest_WithTheLockNeitherEnterNorTheHiddenButtonForcesTheExit)
{
    CFakeExitHost host;
    host.locked = true;
    CExitRequestDlg dialog(host);
    dialog.show();
    // Counts how often the dialog ends, which would show even if it were opened again afterwards.
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished](int) { ++finished; });
    dialog.ReasonEdit()->setFocus();
    // Return in a line edit would normally press a dialog's default button, and that could end a
    // game by accident.
    PressKey(dialog.ReasonEdit(), Qt::Key_Return);
    PressKey(&dialog, Qt::Key_Enter);
    // Hiding a button does not stop click() in Qt as long as the button is enabled, so the handler
    // has to keep the lock as well.
    dialog.ForceExitButton()->click();
    // Called directly to show that the handler itself checks the lock and does not rely on the
    // button.
    dialog.OnForceExit();
    PumpEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(GameDialogsTest, ExitRequest_EnterPressesNoButtonWithoutTheLockEither)
{
    CFakeExitHost host;
    CExitRequestDlg dialog(host);
    dialog.show();
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished](int) { ++finished; });
    // A reason is filled in, so Enter does not fail merely because there was nothing to send.
    dialog.ReasonEdit()->setText(QString::fromUtf8("走了"));
    PressKey(dialog.ReasonEdit(), Qt::Key_Return);
    PumpEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(GameDialogsTest, ExitRequest_AskSendsTheReasonCountsItTellsTheTableAndStays)
{
    CFakeExitHost host;
    // One request is already used, so this is the last one allowed.
    host.count = 1;
    CExitRequestDlg dialog(host);
    dialog.ReasonEdit()->setText(QString::fromUtf8("有事先走"));
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.AskButton()->click(); });
    // Asking ends the dialog with the same result as going on playing, because the player stays
    // until the others have answered.
    EXPECT_EQ(dialog.exec(), int(QDialog::Rejected));
    EXPECT_EQ(host.sent, std::vector<std::string>{Gbk("有事先走")});
    EXPECT_EQ(host.count, 2);
    // The line for the table is built from the host's user name and a fixed text, and ends with a
    // line break of its own.
    EXPECT_EQ(host.chat, std::vector<std::string>{" <c=2906200>" + Gbk("张三请求退出") + " \r\n"});

    // The next dialog offers no more requests.
    CExitRequestDlg again(host);
    // The count went from 1 to 2 on the shared host, which reaches the limit.
    EXPECT_FALSE(again.AskButton()->isEnabled());
    // Calling the handler directly sends nothing either, so the limit does not depend on the
    // disabled button.
    again.OnAsk();
    EXPECT_EQ(host.sent.size(), 1u);
}

// The limit counts GBK bytes and not characters. A Chinese character takes two, so sixty bytes
// hold thirty of them, and a character that would cross the limit is left out whole.
TEST_F(GameDialogsTest, ExitRequest_ReasonKeepsAtMostSixtyBytesOnWholeCharacters)
{
    struct Case
    {
        std::string typed;  // UTF-8
        size_t keptBytes;
    };
    const Case cases[] = {
        {std::string(59, 'a') + "走", 59},  // the double-byte character would end at byte 61
        {std::string(58, 'a') + "走", 60},
        {[] {
             // 31 characters would need 62 bytes, so the last one goes and 30 * 2 = 60 remain.
             std::string text;
             for (int i = 0; i < 31; ++i)
                 text += "字";
             return text;
         }(),
         60},
        {std::string(70, 'b'), 60},
    };
    for (const Case& test : cases) {
        CFakeExitHost host;
        CExitRequestDlg dialog(host);
        dialog.ReasonEdit()->setText(QString::fromStdString(test.typed));
        EXPECT_EQ(dialog.ReasonText().size(), test.keptBytes) << test.typed;
        dialog.OnAsk();
        // Checked before the element below is read. The host is new for each case, so exactly one
        // request is expected.
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].size(), test.keptBytes);
    }
}

TEST_F(GameDialogsTest, ExitRequest_CardGameHostCountsMyChairAndReadsTheLockFromTheSnapshot)
{
    // mkdtemp writes the final name into this array, so it has to be a writable buffer and not a
    // pointer to a literal.
    char pattern[] = "/tmp/gamedialogs.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The application gets a fresh program folder, so files of a real installation cannot
    // influence the test.
    platform::SetProgramDir(pattern);
    {
        CCardGameApp app;
        // The chair used below comes out of this hand-over text, so it has to be parsed before the
        // host is asked for anything.
        ASSERT_TRUE(app.ParseHandOver("1|127.0.0.1|2|3|0|55|7|1|0|1|t|22382"));
        const int32_t chair = app.GetMyChair();
        ASSERT_GE(chair, 0);
        // The host keeps one count per chair, so a chair outside this range could not be counted.
        ASSERT_LT(chair, CCardGameExitHost::kChairs);
        CCardGameExitHost host(app);
        EXPECT_EQ(host.GetExitRequestCount(), 0);
        EXPECT_FALSE(host.IsForcedExitLocked());
        // The lock is a value at offset 88 of the game data, where anything but the initial 0 is
        // expected to lock. The host was built before this write and still sees it, so it reads
        // the buffer at each question.
        platform::ByteWriter(app.GetGameDataBuffer()).PutI32(88, 1);
        EXPECT_TRUE(host.IsForcedExitLocked());

        host.CountExitRequest();
        host.CountExitRequest();
        EXPECT_EQ(host.GetExitRequestCount(), 2);
        EXPECT_EQ(host.GetExitRequestCount(chair), 2);
        // The neighbouring chair is still at 0. The modulo wraps from the last chair to the first.
        EXPECT_EQ(host.GetExitRequestCount((chair + 1) % CCardGameExitHost::kChairs), 0);
        // Chairs below and above the range give 0 instead of reading past the counts.
        EXPECT_EQ(host.GetExitRequestCount(-1), 0);
        EXPECT_EQ(host.GetExitRequestCount(8), 0);
        // Not connected: the request goes nowhere and nothing breaks.
        host.SendExitRequest(Gbk("再见"));
        CExitRequestDlg dialog(host);
        // Two counted requests reach the limit, so the real host disables the button just as the
        // fake one does.
        EXPECT_FALSE(dialog.AskButton()->isEnabled());
        // The dialog was never shown, so isVisible would be false for each child. isVisibleTo
        // tells whether the button would appear with its dialog.
        EXPECT_FALSE(dialog.ForceExitButton()->isVisibleTo(&dialog));
        host.ResetExitRequestCounts();
        EXPECT_EQ(host.GetExitRequestCount(), 0);
    }
    // The application is gone by now, so the folder can be given back and deleted without pulling
    // files from under it.
    platform::SetProgramDir(std::string());
    std::filesystem::remove_all(pattern);
}

// --- exit answer popup ---

class ExitAnswerTest : public GameDialogsTest
{
protected:
    void SetUp() override
    {
        GameDialogsTest::SetUp();
        // A fixed work area makes the popup's place and path independent of the screen the test
        // runs on.
        CSlidePopupDlg::SetWorkAreaSource([] { return QRect(0, 0, 1024, 768); });
        CSlidePopupDlg::RearmOnceHooks();
    }
    void TearDown() override
    {
        // Popups delete themselves later and not at once. Those still waiting are removed here,
        // while the work area source and the sound recorder are in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CSlidePopupDlg::SetWorkAreaSource({});
        GameDialogsTest::TearDown();
    }

    CExitAnswerPopup* Open(QWidget* owner, const ExitAsker& asker)
    {
        // The answer callback writes to this fixture, with agree as 1 and refuse as 0.
        return CExitAnswerPopup::Open(owner, asker, [this](int32_t userId, int agree) {
            answers.emplace_back(userId, agree);
        });
    }
    // Runs the popup's timers as time would until it has deleted itself; the milliseconds taken.
    static int64_t RunToEnd(CSlidePopupDlg* popup)
    {
        // QPointer turns null when the popup is deleted, so the loop can watch an object that
        // destroys itself.
        QPointer<CSlidePopupDlg> alive(popup);
        int64_t elapsed = 0;
        // The guard ends the loop for a popup whose timers never come to an end.
        for (int guard = 0; alive && guard < 10000; ++guard) {
            // Only one timer is fired per round, the slide before the stay. Its period is added
            // before firing, because the popup may change or stop the timer in its handler.
            if (alive->IsTimerRunning(CSlidePopupDlg::kSlideTimer)) {
                elapsed += alive->TimerPeriod(CSlidePopupDlg::kSlideTimer);
                alive->FireTimer(CSlidePopupDlg::kSlideTimer);
            } else if (alive->IsTimerRunning(CSlidePopupDlg::kStayTimer)) {
                elapsed += alive->TimerPeriod(CSlidePopupDlg::kStayTimer);
                alive->FireTimer(CSlidePopupDlg::kStayTimer);
            } else {
                break;
            }
            // A deferred delete is carried out here because its event type is named. Otherwise the
            // popup would wait for a return to the main event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // A popup still alive gives -1, which no real duration can equal.
        return alive ? -1 : elapsed;
    }

    std::vector<std::pair<int32_t, int>> answers;
};

TEST_F(ExitAnswerTest, ShowsTheAskerAndHisReasonInThePanesLook)
{
    QWidget owner;
    // The fields are the user id, the name, the portrait folder, the portrait number and the
    // reason.
    CExitAnswerPopup* popup = Open(&owner, {4711, Gbk("张三"), "", 0, Gbk("家里有事")});
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TemplateId(), CExitAnswerPopup::kTemplateId);
    EXPECT_EQ(popup->PopupWidth(), 200);
    // At 5 pixels a tick, a height of 105 takes 21 ticks to rise and as many to sink.
    EXPECT_EQ(popup->PopupHeight(), 105);
    // With 20 ms a tick the whole life is 420 + 30000 + 420 = 30840 ms.
    EXPECT_EQ(popup->ShowTimeMs(), 30000);
    EXPECT_EQ(popup->NameLabel()->Text(), Gbk("张三"));
    // The name looks like the other labels but leads nowhere, so it must not offer the hand
    // cursor.
    EXPECT_FALSE(popup->NameLabel()->HasHoverCursor());
    EXPECT_EQ(popup->NameLabel()->LinkColor(), 0xFFFFFFu);
    EXPECT_EQ(popup->AgreeLabel()->Text(), Gbk("同意"));
    EXPECT_EQ(popup->AgreeLabel()->LinkColor(), 0u);
    EXPECT_EQ(popup->AgreeLabel()->HoverColor(), 0xFFFFFFu);
    EXPECT_EQ(popup->RefuseLabel()->Text(), Gbk("拒绝"));
    EXPECT_EQ(controls::ToGbk(popup->ReasonEdit()->text()), Gbk("家里有事"));
    // The reason stands in an edit field for display only, so it is disabled.
    EXPECT_FALSE(popup->ReasonEdit()->isEnabled());
    EXPECT_TRUE(popup->AskLabel()->text().contains(QString::fromUtf8("退出")));
    // Unanswered: 21 rising ticks of 5 pixels, the 30-second stay, 21 sinking ticks, and no answer.
    EXPECT_EQ(RunToEnd(popup), 21 * 20 + 30000 + 21 * 20);
    // Answers arrive through the event queue, so it is emptied before the list is declared empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(ExitAnswerTest, AnswerGoesToTheOwnerOnceQueuedAndThePopupSinks)
{
    QWidget owner;
    CExitAnswerPopup* popup = Open(&owner, {77, "", "", 0, ""});
    ASSERT_NE(popup, nullptr);
    QPointer<CExitAnswerPopup> alive(popup);
    // The signal is raised directly, which stands for a click on the label.
    popup->AgreeLabel()->clicked();
    EXPECT_TRUE(popup->IsAnswered());
    // The popup starts to sink with the answer and does not wait for the rest of its 30 seconds.
    EXPECT_FALSE(popup->IsRising());
    EXPECT_EQ(sounds, std::vector<int>{CExitAnswerPopup::kAnswerSound});
    EXPECT_TRUE(answers.empty());  // queued behind the click
    popup->OnRefuse();               // a second answer is ignored
    // Only now is the queued answer delivered. The refusal after it left no trace, so the list
    // holds a single entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, (std::vector<std::pair<int32_t, int>>{{77, 1}}));
    RunToEnd(popup);
    EXPECT_FALSE(alive);

    popup = Open(&owner, {78, "", "", 0, ""});
    popup->RefuseLabel()->clicked();
    QCoreApplication::processEvents();
    // Refusing reports 0 through the same callback.
    EXPECT_EQ(answers.back(), std::make_pair(int32_t(78), 0));
    RunToEnd(popup);

    // The owner is destroyed while its popup is still up. The popup lives on and is used below, so
    // it is not deleted along with the owner.
    auto gone = std::make_unique<QWidget>();
    popup = Open(gone.get(), {79, "", "", 0, ""});
    gone.reset();
    popup->OnAgree();
    QCoreApplication::processEvents();
    // The third answer is lost on purpose: it was queued for an owner that no longer exists, and
    // the two earlier ones remain.
    EXPECT_EQ(answers.size(), 2u);
    RunToEnd(popup);
}

TEST_F(ExitAnswerTest, ReasonIsKeptToItsFieldOnAWholeCharacter)
{
    // 40 characters make 80 bytes of GBK.
    std::string reason;
    for (int i = 0; i < 40; ++i)
        reason += Gbk("长");
    // This popup lives on the stack and is never opened, so it must not go through the helper that
    // waits for self-deletion.
    CExitAnswerPopup popup(nullptr, {});
    popup.SetAsker({1, "", "", 0, reason});
    // 62 bytes are 31 whole characters. An odd length would mean that a character was cut in half.
    EXPECT_EQ(popup.Reason().size(), 62u);
    // The length is given so that the zero byte and the text behind it get into the string. The
    // reason must end at that zero.
    popup.SetAsker({1, "", "", 0, std::string("ab\0cd", 5)});
    EXPECT_EQ(popup.Reason(), "ab");
}

TEST_F(ExitAnswerTest, ShowsTheAskersPortraitOrTheDefault)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder is passed with its closing slash, because the file name is put directly behind
    // it.
    const std::string dir = folder.path().toStdString() + "/";
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    // Portrait number 12 is looked up as 12_0.bmp.
    ASSERT_TRUE(face.save(QString::fromStdString(dir + "12_0.bmp"), "BMP"));
    const std::string fallback = BmpBytes(Qt::blue);
    // The source answers only for the default portrait and type, so a request for anything else
    // shows up as a missing picture. It refers to the local bitmap, which must outlive the popups
    // below.
    CResourceManager::Instance().SetProgramResourceSource(
        [&fallback](int number, std::string_view type) -> std::optional<std::string> {
            if (number == CExitAnswerPopup::kDefaultPortraitResource && type == "bitmap")
                return fallback;
            return std::nullopt;
        });
    QWidget owner;
    // Number 12 has a file and comes out red. Number 99 has none and falls back to the blue
    // resource.
    for (const auto& [number, colour] : {std::pair{12, QColor(Qt::red)}, std::pair{99, QColor(Qt::blue)}}) {
        CExitAnswerPopup* popup = Open(&owner, {1, "", dir, number, ""});
        ASSERT_NE(popup, nullptr);
        // The pixmap is copied before the popup is dismissed, since the label goes with it.
        const QPixmap portrait = popup->PortraitLabel()->pixmap();
        ASSERT_FALSE(portrait.isNull()) << number;
        EXPECT_EQ(portrait.toImage().pixelColor(2, 2), colour) << number;
        // Hiding at once skips the 30-second stay, and the popup is gone before the next one is
        // opened.
        popup->StartHide();
        RunToEnd(popup);
    }
}

// --- player detail ---

class PlayerDetailTest : public GameDialogsTest
{
protected:
    // A record with known values for the rates: 3 wins, 4 losses and 1 draw make 8 games. One
    // disconnect in 8 is 12.50%, and 3 wins in 8 are 37.50%.
    static PlayerInfo Player()
    {
        PlayerInfo player;
        player.SetUserId(4711);
        player.SetName(Gbk("李四"));
        player.SetNickName(Gbk("小李"));
        player.SetSilver(100);
        player.SetLevelName(Gbk("新手"));
        player.SetScore(-35);
        // This is a view into the record, so the writes below change the player itself. They reach
        // fields by their byte offset in the record.
        auto bytes = player.MutableBytes();
        platform::ByteWriter writer(bytes);
        writer.PutI32(72, 12);    // portrait
        writer.PutI32(108, 900);  // experience
        writer.PutI32(112, 1);    // disconnects
        writer.PutI32(116, 3);    // net speed
        writer.PutI32(120, 3);    // wins
        writer.PutI32(124, 4);    // losses
        writer.PutI32(128, 1);    // draws
        writer.PutI32(160, 1);    // friend
        player.SetWatchedName(Gbk("王五"));
        return player;
    }

    CFakeDetailHost host;
};

TEST_F(PlayerDetailTest, FillsEveryFieldFromTheRecord)
{
    CPlayerDetailDlg dialog(host);
    dialog.SetPlayer(Player());
    struct Case
    {
        int field;
        std::string text;
    };
    // The wealth title is not in the record but follows from the silver of 100. The flag for
    // unwelcome players was left at 0, which shows as an empty field and not as a word for no.
    const Case cases[] = {
        {CPlayerDetailDlg::kName, Gbk("李四")},
        {CPlayerDetailDlg::kNickName, Gbk("小李")},
        {CPlayerDetailDlg::kWealthTitle, Gbk("临时工")},
        {CPlayerDetailDlg::kSilver, Gbk("100两")},
        {CPlayerDetailDlg::kLevel, Gbk("新手")},
        {CPlayerDetailDlg::kScore, "-35"},
        {CPlayerDetailDlg::kExperience, "900"},
        {CPlayerDetailDlg::kDisconnectRate, "12.50%"},
        {CPlayerDetailDlg::kNetSpeed, "3"},
        {CPlayerDetailDlg::kWins, "3"},
        {CPlayerDetailDlg::kLosses, "4"},
        {CPlayerDetailDlg::kDraws, "1"},
        {CPlayerDetailDlg::kWinRate, "37.50%"},
        {CPlayerDetailDlg::kFriend, Gbk("是")},
        {CPlayerDetailDlg::kUnwelcome, ""},
        {CPlayerDetailDlg::kWatching, Gbk("王五")},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(dialog.FieldText(test.field), test.text) << test.field;
        // The pointer is checked first, since the next line uses it.
        ASSERT_NE(dialog.FieldEdit(test.field), nullptr);
        EXPECT_TRUE(dialog.FieldEdit(test.field)->isReadOnly());
    }
    // An id that belongs to no field gives an empty text and does not fail.
    EXPECT_EQ(dialog.FieldText(1041), "");
    EXPECT_EQ(controls::ToGbk(dialog.windowTitle()), Gbk("详细信息"));
    EXPECT_EQ(dialog.RefreshLabel()->Text(), Gbk("刷新"));
    EXPECT_EQ(dialog.CloseLabel()->Text(), Gbk("关闭"));
    EXPECT_EQ(dialog.GetPlayer().UserId(), 4711);
}

TEST_F(PlayerDetailTest, NoGamesShowsNoDisconnectsAndAFullWinRate)
{
    // The three game counts are set to 0 while 5 disconnects stay, a record that would divide by
    // zero if the rates were computed blindly. Both rates have a fixed text for this case.
    PlayerInfo player = Player();
    auto bytes = player.MutableBytes();
    platform::ByteWriter writer(bytes);
    writer.PutI32(112, 5);
    writer.PutI32(120, 0);
    writer.PutI32(124, 0);
    writer.PutI32(128, 0);
    // The friend flag is cleared and the one at 164 is set, so the two fields must trade places
    // compared with the test above.
    writer.PutI32(160, 0);
    writer.PutI32(164, 1);
    CPlayerDetailDlg dialog(host);
    dialog.SetPlayer(player);
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kDisconnectRate), "0.00%");
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kWinRate), "100%");
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kFriend), "");
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kUnwelcome), Gbk("是"));
}

TEST_F(PlayerDetailTest, CountsNearTheLimitsDoNotWrapTheGames)
{
    PlayerInfo player = Player();
    auto bytes = player.MutableBytes();
    platform::ByteWriter writer(bytes);
    // The sum of the three counts is 2147483647 + 2147483647 + 2 = 4294967296, which is exactly 0
    // in 32 bits. A narrow sum would look like no games at all and show 100%.
    writer.PutI32(120, INT32_MAX);
    writer.PutI32(124, INT32_MAX);
    writer.PutI32(128, 2);
    writer.PutI32(112, 0);
    CPlayerDetailDlg dialog(host);
    dialog.SetPlayer(player);
    // 2147483647 of 4294967296 lies just below one half and rounds to 50.00%.
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kWinRate), "50.00%");
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kDisconnectRate), "0.00%");
}

TEST_F(PlayerDetailTest, ShowsThePortraitMaskedOrTheDefaultIcon)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The host hands out the folder only on request, so it is set before SetPlayer looks for the
    // picture.
    host.portraitDir = folder.path().toStdString() + "/";
    QImage face(32, 32, QImage::Format_RGB32);
    face.fill(Qt::red);
    // One corner pixel gets the mask colour and the rest stays red, so the test can tell masking
    // from a picture that is wholly transparent.
    face.setPixel(0, 0, qRgb(0, 128, 128));
    ASSERT_TRUE(face.save(QString::fromStdString(host.portraitDir + "12_0.bmp"), "BMP"));
    // The icon is only 8 by 8 and must be brought to 32 by 32, as the size check further down
    // shows.
    const std::string icon = BmpBytes(Qt::blue);
    CResourceManager::Instance().SetProgramResourceSource(
        [&icon](int number, std::string_view type) -> std::optional<std::string> {
            // Here the default is asked for as an icon, while the answer popup asks for a bitmap.
            if (number == CPlayerDetailDlg::kDefaultPortraitIcon && type == "icon")
                return icon;
            return std::nullopt;
        });

    CPlayerDetailDlg dialog(host);
    dialog.SetPlayer(Player());
    // SetPlayer has already loaded the picture, so it can be read without showing the dialog.
    QImage shown = dialog.Portrait().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);  // the mask colour is see-through

    PlayerInfo other = Player();
    auto bytes = other.MutableBytes();
    platform::ByteWriter(bytes).PutI32(72, 99);  // no such file
    // The same dialog is filled again, so the red picture of the first player must not remain.
    dialog.SetPlayer(other);
    shown = dialog.Portrait().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));

    dialog.show();
    const QImage painted = dialog.grab().toImage();
    // The portrait is drawn with its corner at 10, 4, so this is the same inner point 5, 5 as
    // above.
    EXPECT_EQ(painted.pixelColor(10 + 5, 4 + 5), QColor(Qt::blue));
    // A point outside the portrait has the white background.
    EXPECT_EQ(painted.pixelColor(2, 2), QColor(Qt::white));
    SaveScreenshot(dialog, "player_detail");

    // Without the icon as well: no picture, nothing breaks.
    CResourceManager::Instance().SetProgramResourceSource({});
    dialog.SetPlayer(other);
    EXPECT_TRUE(dialog.Portrait().isNull());
    // Painting has to cope with the empty picture too, so it is run once more without a check on
    // the result.
    dialog.grab();
}

TEST_F(PlayerDetailTest, CloseHidesWithItsSoundAndTheNextRecordFillsItAgain)
{
    CPlayerDetailDlg dialog(host);
    dialog.SetPlayer(Player());
    dialog.show();
    // The link hides the dialog and does not destroy it, so the same object can be shown again
    // below.
    dialog.CloseLabel()->clicked();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(sounds, std::vector<int>{CPlayerDetailDlg::kLinkSound});

    dialog.show();
    // Escape and close() are the other two ways out. They hide the dialog as well, but without a
    // sound.
    PressKey(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(sounds.size(), 1u);  // only the close link plays

    PlayerInfo other = Player();
    other.SetName(Gbk("赵六"));
    dialog.SetPlayer(other);
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    // The name has changed, so nothing of the earlier record was kept through the hiding.
    EXPECT_EQ(dialog.FieldText(CPlayerDetailDlg::kName), Gbk("赵六"));
    // Opening and closing never ask the lobby for anything.
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(PlayerDetailTest, RefreshAsksTheLobbyForTheShownPlayer)
{
    CPlayerDetailDlg dialog(host);
    // No record has been set, so there is no user id to ask for and the click must not send one.
    dialog.RefreshLabel()->clicked();
    EXPECT_TRUE(host.shown.empty());  // nobody shown yet
    dialog.SetPlayer(Player());
    dialog.show();
    dialog.RefreshLabel()->clicked();
    // The id is taken from the record shown, and the earlier click left no request behind.
    EXPECT_EQ(host.shown, std::vector<int32_t>{4711});
    EXPECT_TRUE(dialog.isVisible());
    // The sound belongs to the click and not to the request, so it plays for the first, empty
    // click too.
    EXPECT_EQ(sounds, (std::vector<int>{CPlayerDetailDlg::kLinkSound, CPlayerDetailDlg::kLinkSound}));
}

}  // namespace
