// What the player sees of the window around the table, read back from the pictures the
// program's widgets present: the emoticon picker with and without faces, the side column
// when the window gets smaller, the operation bar's looks, the paths the player reads and the
// settings file keeps, the slide-up popups' place and names, the dialogs fitting their texts
// and the score board's rows between its lines.
#include "support/ScenarioRoundFixture.h"

#include "game/CardChatPane.h"
#include "game/CardPlayerPane.h"
#include "game/CardTable.h"
#include "game/ExitRequestDlg.h"
#include "game/MainFrame.h"
#include "game/OperateBar.h"
#include "game/ScoreBoardPane.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/EmoticonPicker.h"
#include "shell/controls/BitmapSplitterWnd.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

QImage Picture(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// How many different colours a picture holds (a flat, empty face has one).
size_t ColourCount(const QImage& picture)
{
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y) & 0xFFFFFFu);
    return colours.size();
}

void Click(QWidget* widget)
{
    const QPointF middle = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(middle);
    QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// Whether every text of the dialog's labels, buttons and group boxes fits the room its widget
// gives it, and every widget lies inside the dialog; what does not, for the failure message.
std::string TextsThatDoNotFit(QWidget& dialog)
{
    std::ostringstream misfits;
    auto check = [&](QWidget* widget, const QString& text, int room, int padding) {
        const QFontMetrics metrics(widget->font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (metrics.horizontalAdvance(line) + padding > room)
                misfits << "'" << line.toStdString() << "' needs " << metrics.horizontalAdvance(line) + padding
                        << " of " << room << "; ";
        if (int(lines.size()) * metrics.height() > widget->height() + 2)
            misfits << "'" << text.toStdString() << "' needs height " << lines.size() * metrics.height() << " of "
                    << widget->height() << "; ";
    };
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&dialog) || widget->parentWidget() != &dialog)
            continue;
        if (!dialog.rect().contains(widget->geometry()))
            misfits << widget->metaObject()->className() << " outside the dialog; ";
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap() && !label->text().isEmpty())
            check(label, label->text(), label->contentsRect().width(), 0);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
            check(button, button->text(), button->width(), 8);
        else if (auto* group = qobject_cast<QGroupBox*>(widget); group && !group->title().isEmpty())
            check(group, group->title(), group->width(), 16);
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->parentWidget() != &dialog && button->isVisibleTo(&dialog) && !button->text().isEmpty())
            check(button, button->text(), button->width(), button->inherits("QCheckBox") ? 24 : 8);
    const Qt::WindowFlags flags = dialog.windowFlags();
    if (flags & Qt::WindowMaximizeButtonHint)
        misfits << "a maximise button; ";
    if (flags & Qt::WindowMinimizeButtonHint)
        misfits << "a minimise button; ";
    if (!(flags & Qt::CustomizeWindowHint))
        misfits << "the window system's own choice of buttons; ";
    return misfits.str();
}

class VisibleShellTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(frame.get()); }

    // A left click at a point of the table's logical picture, as the mouse gives it to the pane.
    void ClickTableAt(int x, int y)
    {
        QWidget* pane = Pane();
        const EngineGameSet& set = app.GetTableObject()->GameSet();
        const QPointF at((x + 0.5) * pane->width() / set.logicalWidth, (y + 0.5) * pane->height() / set.logicalHeight);
        const QPointF global = pane->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &move);
        RunFor(std::chrono::milliseconds(100));
        QCoreApplication::sendEvent(pane, &press);
        RunFor(std::chrono::milliseconds(50));
        QCoreApplication::sendEvent(pane, &release);
    }
    void RunFor(std::chrono::milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
    // The player presses the table's 截图 button; the chat's line about the shot, once it came.
    QString TakeScreenshot()
    {
        CCardTable* table = app.GetTableObject();
        CEntity* button = table ? table->GetControlEntity(table->m_ScreenshotButton) : nullptr;
        if (!button)
            return {};
        RunFor(std::chrono::milliseconds(200));
        ClickTableAt(button->GetX(), button->GetY());
        const QString said = QString::fromUtf8("游戏截图已保存到");
        RunUntil([&] { return ChatText().contains(said); });
        for (const QString& line : ChatText().split(QLatin1Char('\n')))
            if (line.contains(said))
                return line;
        return {};
    }
    QPushButton* FaceButton() { return Frame()->GetCardChatPane()->findChild<QPushButton*>("ChatFaceButton2"); }
    CFaceWnd* FacePicker() { return Frame()->GetCardChatPane()->findChild<CFaceWnd*>(); }

    // The modal dialog that the click opens, looked at by the check while it is up, then
    // ended by the close.
    template <class Check, class Close>
    bool WithModalDialog(QWidget* toClick, Check check, Close close)
    {
        bool seen = false;
        std::function<void()> look;
        look = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                QTimer::singleShot(20, look);
                return;
            }
            seen = true;
            PumpEvents();
            check(*modal);
            close(*modal);
        };
        QTimer::singleShot(20, look);
        Click(toClick);
        RunUntil([&] { return seen && !QApplication::activeModalWidget(); });
        return seen;
    }
};

// --- the emoticon picker ---

TEST_F(VisibleShellTest, EmoticonPopupSafe_WithoutFacesTheButtonOpensNothingAndTheTableTakesTheNextClick)
{
    UseTestSkin();  // no emoticon folder at all
    ASSERT_NE(EnterTable(), nullptr);
    QPushButton* button = FaceButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    Click(button);
    PumpEvents();
    // Nothing opens, nothing waits for the next click.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_NE(FacePicker(), nullptr);
    EXPECT_FALSE(FacePicker()->isVisible());
    // The very next click on the table's screenshot button does what it says.
    EXPECT_FALSE(TakeScreenshot().isEmpty()) << ChatText().toStdString();
}

TEST_F(VisibleShellTest, EmoticonPopupSafe_TheProgramsOwnFacesOpenAboveTheButtonAndOneIsSent)
{
    ASSERT_TRUE(UseProgramFolder("yorv")) << "the program's folder is not built";
    ASSERT_NE(EnterTable(), nullptr);
    QPushButton* button = FaceButton();
    ASSERT_NE(button, nullptr);
    Click(button);
    PumpEvents();
    CFaceWnd* picker = FacePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->GetFaceCount(), 12);
    EXPECT_EQ(picker->size(), QSize(240, 48));
    // Right on the button's right edge, standing on its top.
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_EQ(picker->geometry().right(), anchor.right());
    EXPECT_EQ(picker->geometry().bottom() + 1, anchor.top());
    // Every face shows a picture of its own, with its tooltip from face.ini.
    std::set<QByteArray> faces;
    for (int index = 0; index < picker->GetFaceCount(); ++index) {
        CImageButton* face = picker->FaceButton(index);
        ASSERT_NE(face, nullptr);
        const QImage shown = Picture(*face);
        EXPECT_GT(ColourCount(shown), 3u) << index;
        faces.insert(QByteArray(reinterpret_cast<const char*>(shown.constBits()), qsizetype(shown.sizeInBytes())));
    }
    EXPECT_EQ(faces.size(), 12u);
    EXPECT_TRUE(picker->Faces()[0].tip == GBK_TEXT("微笑")) << platform::GbkToUtf8(picker->Faces()[0].tip);
    SaveScreenshot(*picker, "visible_shell_faces");

    // Choosing the first face closes the picker and sends it: my line shows in the chat.
    picker->FaceButton(0)->click();
    PumpEvents();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(QString::fromUtf8("我说")); })) << ChatText().toStdString();
}

// --- the side column ---

TEST_F(VisibleShellTest, SidePanesKept_ASmallerWindowKeepsTheSideColumnAndTheTableGivesWay)
{
    UseTestSkin();
    ASSERT_NE(EnterTable(), nullptr);
    CMainFrame* mainFrame = Frame();
    CBitmapSplitterWnd* splitter = mainFrame->LeftSplitter();
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const int ideal = TableColumnWidth(screenWidth, screenWidth < 801);
    const int sideMinimum = SideColumnMinWidth(screenWidth, screenWidth < 801);
    ASSERT_GT(sideMinimum, 100);
    RunUntil([&] { return splitter->ColumnSize(0) == ideal; });
    EXPECT_EQ(splitter->ColumnSize(0), ideal);

    // A window only a little wider than the table's ideal column.
    frame->showNormal();
    frame->resize(ideal + 100, 560);
    RunUntil([&] { return splitter->ColumnSize(1) >= sideMinimum; });
    EXPECT_GE(splitter->ColumnSize(1), sideMinimum);
    EXPECT_LT(splitter->ColumnSize(0), ideal);
    // The panes of the column are there to see and use: the bar with its four buttons, the
    // player list and the chat with its input.
    COperateView2* bar = mainFrame->GetOperateBar();
    ASSERT_TRUE(bar->isVisible());
    for (int id = kOperateRulesId; id <= kOperateExitId; ++id) {
        QPushButton* button = bar->Button(id);
        EXPECT_TRUE(button->isVisible()) << id;
    }
    EXPECT_TRUE(mainFrame->GetCardPlayerPane()->isVisible());
    CChatView* chat = mainFrame->GetCardChatPane();
    ASSERT_TRUE(chat->isVisible());
    EXPECT_GE(chat->width(), sideMinimum - 2);
    QComboBox& input = chat->GetInputBox();
    EXPECT_TRUE(input.isVisible());
    EXPECT_GE(input.width(), sideMinimum / 2);
    const QRect inputInFrame(input.mapTo(frame.get(), QPoint(0, 0)), input.size());
    EXPECT_TRUE(frame->rect().contains(inputInFrame));
    // The window's picture has the chat where the column is: not the table's.
    const QImage window = Picture(*frame);
    EXPECT_GT(ColourCount(window.copy(inputInFrame)), 1u);
    SaveScreenshot(*frame, "visible_shell_small_window");

    // Larger again, the table takes its ideal width back.
    frame->resize(ideal + 600, 700);
    EXPECT_TRUE(RunUntil([&] { return splitter->ColumnSize(0) == ideal; })) << splitter->ColumnSize(0);
}

// --- the operation bar ---

TEST_F(VisibleShellTest, OperateBarLooks_TheSkinsPicturesWithALighterLookUnderTheMouse)
{
    ASSERT_TRUE(UseProgramFolder("yorv")) << "the program's folder is not built";
    ASSERT_NE(EnterTable(), nullptr);
    COperateView2* bar = Frame()->GetOperateBar();
    const char* pictures[] = {"OperateRules", "OperateSettings", "OperateSpare", "OperateExit"};
    for (int i = 0; i < kOperateButtonCount; ++i) {
        auto* button = dynamic_cast<COperateButton*>(bar->Button(kOperateRulesId + i));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->HasPicture()) << pictures[i];
        const QImage skin = QImage((folder / "skins/skin1" / (std::string(pictures[i]) + ".bmp")).string().c_str())
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(skin.isNull()) << pictures[i];
        const QImage normal = Picture(*button);
        ASSERT_EQ(normal.size(), skin.size()) << pictures[i];
        // The button shows the skin's picture (its magenta corners show the bar).
        int same = 0, compared = 0;
        for (int y = 0; y < skin.height(); ++y)
            for (int x = 0; x < skin.width(); ++x)
                if ((skin.pixel(x, y) & 0xFFFFFFu) != 0xFF00FFu) {
                    ++compared;
                    same += normal.pixel(x, y) == skin.pixel(x, y) ? 1 : 0;
                }
        EXPECT_EQ(same, compared) << pictures[i];

        // Under the mouse it is lighter; the mouse gone, it is as before.
        QEnterEvent enter(QPointF(4, 4), button->mapToGlobal(QPointF(4, 4)), button->mapToGlobal(QPointF(4, 4)));
        QCoreApplication::sendEvent(button, &enter);
        const QImage hovered = Picture(*button);
        EXPECT_NE(hovered, normal) << pictures[i];
        const QPoint middle(skin.width() / 2, 2);
        EXPECT_GT(qGray(hovered.pixel(middle)), qGray(normal.pixel(middle))) << pictures[i];
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        EXPECT_EQ(Picture(*button), normal) << pictures[i];
    }
    SaveScreenshot(*bar, "visible_shell_operate_bar");
}

TEST_F(VisibleShellTest, OperateBarLooks_WithoutPicturesTheButtonsShowTheirNamesAndRulesWithoutAPortalSaySo)
{
    UseTestSkin();
    ASSERT_NE(EnterTable(), nullptr);
    COperateView2* bar = Frame()->GetOperateBar();
    const char* names[] = {"规则", "设置", "备用", "退出"};
    std::vector<QImage> shown;
    for (int i = 0; i < kOperateButtonCount; ++i) {
        auto* button = dynamic_cast<COperateButton*>(bar->Button(kOperateRulesId + i));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->HasPicture());
        EXPECT_EQ(button->text(), QString::fromUtf8(names[i]));
        ASSERT_TRUE(button->isVisible());
        ASSERT_GT(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()));
        ASSERT_GT(button->height(), 0);
        shown.push_back(Picture(*button));
        EXPECT_GT(ColourCount(shown.back()), 2u) << names[i];
    }
    // Each shows its own name.
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_NE(shown[a], shown[b]) << names[a] << " " << names[b];

    // No portal address: the rules button tells the player so.
    app.boxes.requests.clear();
    Click(bar->Button(kOperateRulesId));
    PumpEvents();
    ASSERT_EQ(app.boxes.requests.size(), 1u);
    EXPECT_NE(platform::GbkToUtf8(app.boxes.requests[0].text).find("规则"), std::string::npos)
        << platform::GbkToUtf8(app.boxes.requests[0].text);
}

// --- paths ---

TEST_F(VisibleShellTest, LinuxPaths_TheScreenshotLineAndTheSkinSettingUseSlashes)
{
    ASSERT_TRUE(UseProgramFolder("yorv")) << "the program's folder is not built";
    ASSERT_NE(EnterTable(), nullptr);
    // The skin chosen at the start is kept with the system's separators.
    std::ifstream ini(folder / "yorv.ini");
    std::string line, path;
    while (std::getline(ini, line))
        if (line.rfind("Path=", 0) == 0)
            path = line;
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    EXPECT_NE(path.find("/skins/skin1/skin.ini"), std::string::npos) << path;

    // The chat's line about a screenshot names the file as the player finds it.
    const QString said = TakeScreenshot();
    ASSERT_FALSE(said.isEmpty()) << ChatText().toStdString();
    EXPECT_FALSE(said.contains(QLatin1Char('\\'))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromStdString(platform::GbkToUtf8(platform::ProgramDirGbk()) + "temp/yorv_")))
        << said.toStdString();
}

// --- the slide-up popups ---

TEST_F(VisibleShellTest, PopupsInside_TheyStandWholeAboveTheChatInputAndNameTheAsker)
{
    ASSERT_NE(EnterScenario("yorv", "rejoin"), nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    // The looker-on who will ask has come through the lobby (a stranger's question opens nothing).
    LookerOnComes(kLookerOnUser, "watcher");
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    QComboBox& input = Frame()->GetCardChatPane()->GetInputBox();
    auto expectInside = [&](CSlidePopupDlg& popup, const char* what) {
        ASSERT_TRUE(RunUntil([&] { return !popup.IsRising() || popup.WindowRect().height() >=
                                                                   popup.PopupHeight() - CSlidePopupDlg::kSlideStep; }));
        RunUntil([&] { return popup.TimerPeriod(CSlidePopupDlg::kStayTimer) != 0; });
        PumpEvents();
        const QRect shown = popup.geometry();
        const QRect inputOnScreen(input.mapToGlobal(QPoint(0, 0)), input.size());
        EXPECT_TRUE(workArea.contains(shown)) << what;
        EXPECT_FALSE(shown.intersects(inputOnScreen)) << what;
        EXPECT_LE(shown.bottom(), frame->geometry().bottom()) << what;
        // Every control of the popup lies whole in what shows of it.
        for (QWidget* child : popup.findChildren<QWidget*>()) {
            if (child->parentWidget() == &popup && child->isVisibleTo(&popup)) {
                EXPECT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(child->geometry()))
                    << what << ": " << child->metaObject()->className() << " at " << child->geometry().y() << "+"
                    << child->geometry().height() << " of " << shown.height();
            }
        }
        EXPECT_GT(ColourCount(Picture(popup)), 3u) << what;
    };

    CExitAnswerPopup* exitPopup = FindPopup<CExitAnswerPopup>();
    ASSERT_NE(exitPopup, nullptr) << Where();
    EXPECT_EQ(QSize(exitPopup->PopupWidth(), exitPopup->PopupHeight()), QSize(200, 105));
    expectInside(*exitPopup, "exit request");
    SaveScreenshot(*exitPopup, "visible_shell_exit_popup");
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(exitPopup->AgreeLabel()); }, "await exit-answer")) << Where();

    CLookCardAskDlg* lookPopup = FindPopup<CLookCardAskDlg>();
    ASSERT_NE(lookPopup, nullptr) << Where();
    EXPECT_EQ(lookPopup->NameLabel()->text(), QString::fromUtf8("watcher"));
    expectInside(*lookPopup, "look-card question");
    SaveScreenshot(*lookPopup, "visible_shell_look_popup");
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(lookPopup->AllowLabel()); }, "await look-answer")) << Where();
    ASSERT_TRUE(Reached("send look-permission")) << Where();

    // The permission shows once, with both names.
    const QString line = QString::fromUtf8("player1允许watcher看牌");
    EXPECT_TRUE(RunUntil([&] { return ChatText().contains(line); })) << ChatText().toStdString();
    RunFor(std::chrono::milliseconds(500));
    EXPECT_EQ(ChatText().count(QString::fromUtf8("允许")), 1) << ChatText().toStdString();
}

// --- dialogs ---

TEST_F(VisibleShellTest, DialogsFit_TheSettingsAndExitDialogsHoldTheirWholeTextsAndCannotBeMaximised)
{
    ASSERT_NE(EnterScenario("yorv", "rejoin"), nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    COperateView2* bar = Frame()->GetOperateBar();

    bool checked = false;
    EXPECT_TRUE(WithModalDialog(
        bar->Button(kOperateSettingsId),
        [&](QWidget& dialog) {
            checked = true;
            EXPECT_EQ(TextsThatDoNotFit(dialog), "") << "settings";
            SaveScreenshot(dialog, "visible_shell_settings");
        },
        [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); }));
    EXPECT_TRUE(checked);

    // Leaving the running round asks for the exit request: its notice keeps its last bracket.
    checked = false;
    EXPECT_TRUE(WithModalDialog(
        bar->Button(kOperateExitId),
        [&](QWidget& dialog) {
            auto* exitDialog = dynamic_cast<CExitRequestDlg*>(&dialog);
            ASSERT_NE(exitDialog, nullptr) << dialog.metaObject()->className();
            checked = true;
            EXPECT_EQ(TextsThatDoNotFit(dialog), "") << "exit request";
            // The notice's picture ends before the label's right edge: nothing is cut.
            QLabel* notice = exitDialog->NoticeLabel();
            const QImage shown = Picture(*notice);
            const QRgb background = shown.pixel(shown.width() - 1, 0);
            for (int y = 0; y < shown.height(); ++y)
                EXPECT_EQ(shown.pixel(shown.width() - 1, y), background) << y;
            SaveScreenshot(dialog, "visible_shell_exit_request");
        },
        [](QWidget& dialog) {
            auto* exitDialog = dynamic_cast<CExitRequestDlg*>(&dialog);
            if (exitDialog)
                exitDialog->KeepPlayingButton()->click();
            else
                static_cast<QDialog&>(dialog).reject();
        }));
    EXPECT_TRUE(checked);
    // The player stays.
    EXPECT_TRUE(frame->isVisible());
}

// --- the score board ---

TEST_F(VisibleShellTest, ScoreBoardRows_TheGridLinesLieBetweenTheRowsBoldText)
{
    ASSERT_TRUE(UseProgramFolder("yorv")) << "the program's folder is not built";
    ASSERT_NE(EnterTable(), nullptr);
    CAdHistoryView* board = Frame()->GetAdView();
    ASSERT_NE(board, nullptr);
    // The player picks the score board's tab.
    QTabBar& tabs = board->GetTabBar();
    const QPointF at = QRectF(tabs.tabRect(1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tabs.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, tabs.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&tabs, &press);
    QCoreApplication::sendEvent(&tabs, &release);
    PumpEvents();
    ASSERT_EQ(tabs.currentIndex(), 1);
    const QImage shown = Picture(*board);
    SaveScreenshot(*board, "visible_shell_score_board");

    const int top = tabs.height();
    auto dark = [](QRgb pixel) { return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24; };
    // Rows with the text's black in them, and grid lines: rows darker than both neighbours two
    // pixels away across most of the width.
    std::vector<bool> textRow(size_t(shown.height()), false), lineRow(size_t(shown.height()), false);
    int textRows = 0;
    for (int y = top; y < shown.height(); ++y) {
        int black = 0;
        for (int x = 0; x < shown.width(); ++x)
            black += dark(shown.pixel(x, y)) ? 1 : 0;
        textRow[size_t(y)] = black > 0;
        textRows += black > 0 ? 1 : 0;
        if (y < top + 2 || y + 2 >= shown.height())
            continue;
        int darker = 0;
        for (int x = 10; x < shown.width() - 10; ++x) {
            const int here = qGray(shown.pixel(x, y));
            darker += here + 20 < qGray(shown.pixel(x, y - 2)) && here + 20 < qGray(shown.pixel(x, y + 2)) ? 1 : 0;
        }
        lineRow[size_t(y)] = darker > (shown.width() - 20) / 2;
    }
    int lines = 0;
    for (int y = top; y < shown.height(); ++y) {
        if (!lineRow[size_t(y)])
            continue;
        ++lines;
        EXPECT_FALSE(textRow[size_t(y)]) << "a grid line runs through the text at y " << y;
    }
    EXPECT_GE(lines, 3);
    EXPECT_GT(textRows, 20);
}

}  // namespace
