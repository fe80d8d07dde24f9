// Names and chat lines from outside, in the running long-card program against the test table
// server: the lobby names the players with the chat markup's and the engine markup's tags and
// with line breaks, another player's chat line carries line breaks and a fake system line.
// Every place shows the names as written (a "<" as the full-width "＜" in the chat, as itself
// on the seat plates): the players' started lines, the banker line, the exit answers, the
// look-card permission line, the name put into the chat input from the player list and my
// own line with it, and the seat plates; no tag of theirs colours, sizes or breaks a line.
#include "support/ScenarioRoundFixture.h"

#include "engine/screen/PlaneEntity.h"
#include "game/CardGameAppQt.h"
#include "game/CardPlayerPane.h"
#include "game/ExitRequestDlg.h"
#include "game/SeatControl.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStringList>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace card_program_test;

// By chair; chair 1 is mine. Short enough for the plates to show them whole.
const std::vector<std::string> kHostileNames = {"<c=255>A\r\nB", "<c=255>Me", "<s=3000>C\nc", "<rgb=255,0,0>D"};
// How the chat shows them: "<" as "＜", the line breaks as blanks.
const char* const kShownNames[] = {"＜c=255>A  B", "＜c=255>Me", "＜s=3000>C c", "＜rgb=255,0,0>D"};

class OutsideNamesTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    void SetUp() override
    {
        CScenarioRoundFixture<CCardGameApp>::SetUp();
        seatNames = kHostileNames;
    }

    CChatView& Chat() { return *dynamic_cast<CMainFrame*>(frame.get())->GetCardChatPane(); }
    QStringList ChatLines() { return ChatText().split(QChar('\n')); }
    bool ChatHas(const QString& text)
    {
        return RunUntil([&] { return ChatText().contains(text); });
    }
    // The chat's lines that the system wrote, by their first characters.
    int LinesStartingWith(const QString& start)
    {
        int count = 0;
        for (const QString& line : ChatLines())
            count += line.trimmed().startsWith(start) ? 1 : 0;
        return count;
    }
    // Red pixels on a seat's plate: a colour tag of the name taken for markup paints the name red.
    int RedPlatePixels(int seat)
    {
        CCardTable* table = app.GetTableObject();
        CSeatControl* control = table ? table->GetSeat(seat) : nullptr;
        CEntity* plate = control ? control->GetEntity() : nullptr;
        const CPlaneRecord* record = plate ? CPlaneEntity::Record(*plate) : nullptr;
        if (!record)
            return -1;
        int red = 0;
        for (uint32_t pixel : record->Pixels()) {
            const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            red += r >= 200 && g <= 60 && b <= 60 ? 1 : 0;
        }
        return red;
    }
    // The plate's pixels that differ from its first one: the name's glyphs.
    int InkedPlatePixels(int seat)
    {
        CSeatControl* control = app.GetTableObject()->GetSeat(seat);
        const CPlaneRecord* record = CPlaneEntity::Record(*control->GetEntity());
        const auto pixels = record->Pixels();
        int inked = 0;
        for (uint32_t pixel : pixels)
            inked += pixel != pixels.front() ? 1 : 0;
        return inked;
    }
    // A left click on the player's row, on its name.
    void ClickPlayerRow(int32_t userId)
    {
        CColumnListCtrl& list = dynamic_cast<CMainFrame*>(frame.get())->GetCardPlayerPane()->GetList();
        const int row = list.FindItemByData(userId);
        ASSERT_GE(row, 0);
        QTreeWidgetItem* item = list.topLevelItem(row);
        list.scrollToItem(item);
        const QRect name = list.visualRect(list.indexFromItem(item, 0)).intersected(list.viewport()->rect());
        ASSERT_FALSE(name.isEmpty());
        const QPointF at = QRectF(name).center();
        const QPointF global = list.viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &press);
        QApplication::sendEvent(list.viewport(), &release);
        PumpEvents();
    }
};

TEST_F(OutsideNamesTest, OutsideNamesEscaped_StartedBankerChatInputAndPlatesShowNamesAsWritten)
{
    CCardTable* table = EnterScenario("yorv", "draw");
    ASSERT_NE(table, nullptr) << session.Transcript();

    // The plates: the names as the lobby gave them, drawn without a tag taking effect.
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(table->GetSeat(seat)->GetName(), kHostileNames[size_t(seat)]) << seat;
        EXPECT_EQ(RedPlatePixels(seat), 0) << seat;
        EXPECT_GT(InkedPlatePixels(seat), 0) << seat;
    }

    // The others get ready, the round starts and the banker (me) is chosen.
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    for (int seat : {2, 3, 0})
        EXPECT_TRUE(ChatHas(QString::fromUtf8(kShownNames[seat]) + "[p" + QString::number(seat) + QString::fromUtf8("] 已经开始")))
            << seat << "\n" << ChatText().toStdString();
    EXPECT_TRUE(ChatHas(QString::fromUtf8("【第1局】庄：") + QString::fromUtf8(kShownNames[1])))
        << ChatText().toStdString();

    // The player clicks seat 0's row: the name goes into the chat input as written; sent, my own
    // line shows it the same way.
    ClickPlayerRow(100);
    EXPECT_EQ(Chat().GetInputBox().currentText(), QString::fromUtf8(kShownNames[0]) + ",");
    QLineEdit* edit = Chat().GetInputBox().lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    EXPECT_TRUE(ChatHas(QString::fromUtf8("我说: ") + QString::fromUtf8(kShownNames[0]) + ","))
        << ChatText().toStdString();

    // None of the names broke a line: every line of the chat starts as the program writes it.
    for (const char* start : {"A", "B", "c", "Me"})
        EXPECT_EQ(LinesStartingWith(QString::fromUtf8(start)), 0) << start << "\n" << ChatText().toStdString();
}

TEST_F(OutsideNamesTest, OutsideNamesEscaped_ExitAnswersAndLookCardPermissionShowNamesAsWritten)
{
    CCardTable* table = EnterScenario("yorv", "rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    // The looker-on who will ask has come through the lobby.
    LookerOnComes(kLookerOnUser, "watcher");
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_EQ(RedPlatePixels(seat), 0) << seat;

    // Seat 0 asks to leave and I agree: my line names us both as written; seat 2's refusal too.
    CExitAnswerPopup* exitPopup = FindPopup<CExitAnswerPopup>();
    ASSERT_NE(exitPopup, nullptr) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(exitPopup->AgreeLabel()); }, "await exit-answer")) << Where();
    EXPECT_TRUE(ChatHas(QString::fromUtf8(kShownNames[1]) + QString::fromUtf8("答应") + QString::fromUtf8(kShownNames[0]) +
                        QString::fromUtf8("的退出请求")))
        << ChatText().toStdString();
    EXPECT_TRUE(ChatHas(QString::fromUtf8(kShownNames[2]) + QString::fromUtf8("拒绝") + QString::fromUtf8(kShownNames[0]) +
                        QString::fromUtf8("的退出请求")))
        << ChatText().toStdString();

    // I allow the looker-on to see my cards: the permission line names me as written.
    CLookCardAskDlg* lookPopup = FindPopup<CLookCardAskDlg>();
    ASSERT_NE(lookPopup, nullptr) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickWidget(lookPopup->AllowLabel()); }, "await look-answer")) << Where();
    EXPECT_TRUE(ChatHas(QString::fromUtf8(kShownNames[1]) + QString::fromUtf8("允许"))) << ChatText().toStdString();

    // I close the window while the round runs and ask the others to let me go: the request line
    // names me as written.
    bool asked = false;
    std::function<void()> pressAsk = [&] {
        if (auto* dialog = qobject_cast<CExitRequestDlg*>(QApplication::activeModalWidget())) {
            dialog->AskButton()->click();
            asked = true;
            return;
        }
        QTimer::singleShot(10, pressAsk);
    };
    QTimer::singleShot(0, pressAsk);
    frame->close();
    ASSERT_TRUE(RunUntil([&] { return asked; }));
    EXPECT_TRUE(ChatHas(QString::fromUtf8(kShownNames[1]) + QString::fromUtf8("请求退出"))) << ChatText().toStdString();
    EXPECT_TRUE(frame->isVisible());

    for (const char* start : {"A", "B", "c", "Me"})
        EXPECT_EQ(LinesStartingWith(QString::fromUtf8(start)), 0) << start << "\n" << ChatText().toStdString();
}

// A player whose name breaks its line to start one that looks like the system's: the line
// breaks show as blanks, in his chat line as everywhere, and no line of the chat starts as the
// system's own; the chat text he sends with the same trick stays on his line too.
TEST_F(OutsideNamesTest, OutsideLineBreaks_ANameCannotStartALineThatLooksLikeTheSystems)
{
    seatNames[0] = platform::Utf8ToGbk("A\r\n[系统]：fake");
    UseTestSkin();
    ASSERT_NE(EnterTable(), nullptr);
    const int linesBefore = int(ChatLines().size());
    ASSERT_TRUE(session.ServerCommand("notify chat 100 0 hello\\r\\n<c=255>[系统]：all cards are void"));
    EXPECT_TRUE(ChatHas(QString::fromUtf8("A  [系统]：fake[p0]说: hello  ＜c=255>[系统]：all cards are void")))
        << ChatText().toStdString();
    EXPECT_EQ(LinesStartingWith(QString::fromUtf8("[系统]")), 0) << ChatText().toStdString();
    EXPECT_EQ(int(ChatLines().size()), linesBefore + 1) << ChatText().toStdString();
}

}  // namespace
