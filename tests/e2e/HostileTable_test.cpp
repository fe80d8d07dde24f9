// What one hostile player, looker-on or server can do to this player's table, in the running
// long-card program against the test table server: relays that say another seat's network is
// lost where that cannot be true, questions pushed without end, the same looker-on joining again
// and again, and names that break their lines on the seat plates, in the player list and in the
// popups. The table stays and takes the player's clicks; the real network-lost message can be
// read and answered before the window goes.
#include "support/ScenarioRoundFixture.h"

#include "engine/controls/NumberWidget.h"
#include "engine/screen/PlaneEntity.h"
#include "game/CardGameAppQt.h"
#include "game/CardPlayerPane.h"
#include "game/ExitRequestDlg.h"
#include "game/SeatControl.h"
#include "shell/GameMessageBox.h"
#include "shell/GameRecords.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace card_program_test;

class HostileTableTest : public CScenarioRoundFixture<CCardGameApp>
{
protected:
    static int Occurrences(const QString& text, const QString& part) { return int(text.count(part)); }

    CColumnListCtrl& PlayerList() { return dynamic_cast<CMainFrame*>(frame.get())->GetCardPlayerPane()->GetList(); }

    bool ExitReported() const
    {
        return std::find(lobby.copyDataKinds.begin(), lobby.copyDataKinds.end(), uint32_t(COPYDATA_GAME_EXIT)) !=
               lobby.copyDataKinds.end();
    }
    int NetworkLostBoxes() const
    {
        const std::string text = GBK_TEXT("网络连接中断，请重新登录大厅");
        return int(std::count_if(app.boxes.requests.begin(), app.boxes.requests.end(),
                                 [&](const GameMessageRequest& request) { return request.text == text; }));
    }

    // The turn clock's figure, -1 while it does not show.
    int ClockValue()
    {
        CCardTable* table = app.GetTableObject();
        const int32_t clock = table->GetObject(CCardTable::kTurnClockSlot);
        CNumberWidget* number = table->GetNumber(clock);
        return number && table->IsShown(clock) ? number->GetValue() : -1;
    }

    // The program's own message box, as the desktop shows it.
    CGameMsgDlgProvider dialogs;
};

// [NetworkLostRelayChecked] A relay that says another seat's network is lost, where it cannot be
// true: before the round, while this table's clock runs, with the clock standing but from a
// user who does not sit on the chair he names, and after the round's end. Each is logged and
// ignored: no box, no exit report, the round is played to its end and the window stays.
TEST_F(HostileTableTest, NetworkLostRelayChecked_RelaysThatCannotBeTrueLeaveTheTable)
{
    CCardTable* table = StartRound("network-lost-forged");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(Reached("send relay seat=3 sub=network-lost")) << Where();
    // The forged senders come while the clock stands: only the sender is wrong there.
    ASSERT_TRUE(Reached("send relay seat=3 user=900")) << Where();
    EXPECT_EQ(ClockValue(), 0);
    ExpectCleanEnd();
    EXPECT_TRUE(RunUntil([&] { return LogCount("network-lost relay") == 6; })) << LogText();
    // Before the round and after its end no round runs; while the clock runs it does not stand.
    EXPECT_EQ(LogCount("ignored: no round is running"), 2) << LogText();
    EXPECT_EQ(LogCount("ignored: this table's clock does not stand"), 1) << LogText();
    EXPECT_EQ(LogCount("ignored: its sender is no seated player"), 3) << LogText();
    EXPECT_EQ(NetworkLostBoxes(), 0);
    EXPECT_FALSE(ExitReported());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->IsQuitRequested());
    // The table still takes the player's click: the next round's ready request reaches the server.
    EXPECT_TRUE(table->IsShown(table->m_StartButton) || table->IsShown(table->m_ResultOkButton));
}

// [NetworkLostRelayChecked] After a round's end no round runs until the next one starts: a
// network-lost relay then is ignored for that reason (not only because the clock has gone), and
// the next round, started with the start button the draw game shows again, runs: there, with
// every clock standing, the same relay is true and the box says so.
TEST_F(HostileTableTest, NetworkLostRelayChecked_AfterTheEndNoRoundRunsAndTheNextRoundStillStarts)
{
    CCardTable* table = StartRound("network-lost-after-end");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(Reached("send relay seat=3 sub=network-lost")) << Where();
    EXPECT_TRUE(RunUntil([&] { return LogCount("network-lost relay") == 1; })) << LogText();
    EXPECT_EQ(LogCount("ignored: no round is running"), 1) << LogText();
    EXPECT_EQ(NetworkLostBoxes(), 0);
    EXPECT_FALSE(ExitReported());
    EXPECT_TRUE(frame->isVisible());

    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    EXPECT_EQ(NetworkLostBoxes(), 0);
    ASSERT_TRUE(Reached("send relay seat=3 sub=network-lost")) << Where();
    EXPECT_TRUE(RunUntil([&] { return NetworkLostBoxes() == 1 && ExitReported(); })) << LogText();
    EXPECT_EQ(LogCount("network-lost relay"), 1) << LogText();
}

// [NetworkLostReadable] The real case, with the program's own message box: every clock stands,
// another seat's client reports its network lost, the box opens with its countdown running from
// 15 and stays while the player reads it; the player presses OK and then the window goes.
TEST_F(HostileTableTest, NetworkLostReadable_TheBoxStaysToBeReadAndTheWindowGoesAfterOk)
{
    CCardTable* table = StartRound("network-lost");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    // From here the program shows its own box, as it does on the desktop.
    SetMessageBoxProvider(nullptr);
    app.SetGameMessageProvider(&dialogs);

    struct Seen
    {
        std::chrono::steady_clock::time_point opened;
        QString text, firstCountdown, laterCountdown;
        bool windowShownMeanwhile = false;
        bool pressed = false;
        std::chrono::milliseconds shownFor{0};
    } seen;
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = dynamic_cast<CGameMsgDlg*>(widget);
            if (!box || !box->isVisible())
                continue;
            const auto now = std::chrono::steady_clock::now();
            if (seen.firstCountdown.isEmpty()) {
                seen.opened = now;
                seen.text = box->TextLabel()->text();
                seen.firstCountdown = box->CountdownLabel()->text();
                seen.windowShownMeanwhile = true;
            }
            seen.windowShownMeanwhile = seen.windowShownMeanwhile && frame->isVisible();
            // The player reads for a while and then presses OK with the mouse.
            if (now - seen.opened >= std::chrono::milliseconds(2500)) {
                seen.laterCountdown = box->CountdownLabel()->text();
                seen.shownFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - seen.opened);
                seen.pressed = true;
                poll->stop();
                poll->deleteLater();
                ClickWidget(box->OkButton());
            }
            return;
        }
    });
    poll->start();
    ASSERT_TRUE(Reached("send relay seat=3 sub=network-lost")) << Where();
    EXPECT_TRUE(RunUntil([&] { return seen.pressed && !frame->isVisible(); })) << Where();
    EXPECT_EQ(seen.text.toStdString(), "网络连接中断，请重新登录大厅");
    EXPECT_EQ(seen.firstCountdown.toStdString(), "15");
    EXPECT_TRUE(seen.laterCountdown == "13" || seen.laterCountdown == "12") << seen.laterCountdown.toStdString();
    EXPECT_GE(seen.shownFor, std::chrono::milliseconds(2500));
    EXPECT_TRUE(seen.windowShownMeanwhile);
    EXPECT_TRUE(ExitReported());
}

// [PopupsBounded] Questions pushed without end: one looker-on asks thirty times, seat 0 ten
// times, users the table does not hold ask too, and eleven askers in all. One popup per asker
// and kind stays (the new ask replaces the old), six at most (the oldest go), and the strangers'
// questions open nothing and write no chat line; the log says so.
TEST_F(HostileTableTest, PopupsBounded_OnePopupPerAskerAndKindAndSixAtMost)
{
    CCardTable* table = EnterScenario("yorv", "hostile-asks");
    ASSERT_NE(table, nullptr) << session.Transcript();
    for (int32_t user = 900; user <= 907; ++user)
        LookerOnComes(user, "watcher" + std::to_string(user));
    PumpEvents();
    const QString chatBefore = ChatText();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(Reached("send exit-request user=103")) << Where();
    ExpectCleanEnd();
    PumpEvents(5);
    // The windows that went are deleted as the program's own event loop deletes them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // What stands in the corner: the newest question of each of the last six askers.
    std::multiset<std::pair<int, int32_t>> shown;
    int popupWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* popup = dynamic_cast<CSlidePopupDlg*>(widget);
        if (!popup)
            continue;
        ++popupWindows;
        if (popup->isVisible())
            shown.insert({popup->TemplateId(), popup->AskerUserId()});
    }
    const std::multiset<std::pair<int, int32_t>> expected = {
        {CLookCardAskDlg::kTemplateId, 905},  {CLookCardAskDlg::kTemplateId, 906},
        {CLookCardAskDlg::kTemplateId, 907},  {CExitAnswerPopup::kTemplateId, 100},
        {CExitAnswerPopup::kTemplateId, 102}, {CExitAnswerPopup::kTemplateId, 103}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(popupWindows, 6);
    EXPECT_EQ(CSlidePopupDlg::OpenCount(), 6);

    // Twelve exit requests of seated players, each said in the chat with its name; nothing of
    // the strangers.
    const QString chat = ChatText().mid(chatBefore.size());
    EXPECT_EQ(Occurrences(chat, QString::fromUtf8("请求退出")), 12) << chat.toStdString();
    EXPECT_EQ(Occurrences(chat, QString::fromUtf8("player0请求退出")), 10) << chat.toStdString();
    EXPECT_FALSE(chat.contains(QString::fromUtf8("2299"))) << chat.toStdString();
    EXPECT_FALSE(chat.contains(QString::fromUtf8(" 请求退出"))) << chat.toStdString();
    EXPECT_EQ(LogCount("look-card question of user 2299 dropped"), 5) << LogText();
    EXPECT_EQ(LogCount("exit request of user 2299 dropped"), 3) << LogText();
}

// [LookerOnsOnce] The same looker-on joins seventy times: he takes one of the 64 slots and one
// row, and the chat says once that he came; 63 others still find a slot each. His leave frees
// his slot and his row, and the next looker-on takes it.
TEST_F(HostileTableTest, LookerOnsOnce_OneSlotPerUserAndALeaveFreesIt)
{
    UseTestSkin();
    ASSERT_NE(EnterTable(), nullptr);
    CColumnListCtrl& list = PlayerList();
    const int seatedRows = list.GetItemCount();
    for (int join = 0; join < 70; ++join)
        LookerOnComes(950, "again");
    PumpEvents();
    EXPECT_EQ(list.GetItemCount(), seatedRows + 1);
    for (int32_t user = 1000; user < 1063; ++user)
        LookerOnComes(user, "w" + std::to_string(user));
    PumpEvents();
    EXPECT_EQ(list.GetItemCount(), seatedRows + 64);
    EXPECT_GE(list.FindItemByData(1062), 0);
    EXPECT_EQ(Occurrences(ChatText(), QString::fromUtf8("again进入旁观")), 1) << ChatText().toStdString();
    // Every slot is taken now: one more stays out.
    LookerOnComes(2000, "late");
    PumpEvents();
    EXPECT_LT(list.FindItemByData(2000), 0);

    ASSERT_TRUE(session.ServerCommand("notify looker-left 950"));
    EXPECT_TRUE(RunUntil([&] { return list.FindItemByData(950) < 0; }));
    EXPECT_EQ(app.FindLookerOnSlot(950), -1);
    LookerOnComes(2000, "late");
    PumpEvents();
    EXPECT_GE(list.FindItemByData(2000), 0);
    EXPECT_EQ(list.GetItemCount(), seatedRows + 64);
}

// [PlateLineBreaks] Names from the lobby with CR and LF: the seat plate draws each as a blank
// (the plate with "A\r\nB" is the plate with "A  B", pixel for pixel), and the player list and
// the exit popup show them on one line.
TEST_F(HostileTableTest, PlateLineBreaks_BreaksInNamesShowAsBlanksOnPlatesListsAndPopups)
{
    seatNames = {"A\r\nB", "Me", "A  B", "C\nD"};
    CCardTable* table = EnterScenario("yorv", "rejoin");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(Reached("join")) << Where();
    auto platePixels = [&](int seat) {
        const CPlaneRecord* record = CPlaneEntity::Record(*table->GetSeat(seat)->GetEntity());
        return std::vector<uint32_t>(record->Pixels().begin(), record->Pixels().end());
    };
    // Seats 0 and 2 sit on either side with plates of one kind; only their names differ.
    ASSERT_EQ(table->GetSeat(0)->GetName(), "A\r\nB");
    EXPECT_EQ(platePixels(0), platePixels(2));

    CColumnListCtrl& list = PlayerList();
    for (int32_t user : {100, 103}) {
        const int row = list.FindItemByData(user);
        ASSERT_GE(row, 0);
        const QString shown = list.topLevelItem(row)->text(0);
        EXPECT_FALSE(shown.contains(QChar('\r')) || shown.contains(QChar('\n'))) << shown.toStdString();
        EXPECT_EQ(list.visualItemRect(list.topLevelItem(row)).height(),
                  list.visualItemRect(list.topLevelItem(list.FindItemByData(kMyUser))).height());
    }
    EXPECT_EQ(list.topLevelItem(list.FindItemByData(100))->text(0).toStdString(), "A  B");

    // Seat 0 asks to leave: the popup names him on one line.
    CExitAnswerPopup* popup = FindPopup<CExitAnswerPopup>();
    ASSERT_NE(popup, nullptr) << Where();
    EXPECT_EQ(popup->NameLabel()->text().toStdString(), "A  B");
}

}  // namespace
