// The player list and its popups in the running long-card program, as a player meets them: the
// lobby's table data brings the seated players' portraits (the lobby's pictures, the default one
// where a file is missing) into the rows and the owner-drawn context menu; a looker-on's
// request from the server raises the look-card question, whose answer goes to the server and
// into the chat; a later table-data block shows the new player in the list and on the score
// board, which draws the program's board picture, and his exit request shows his picture; and
// a player who leaves brings the window forward with the program's titled message box. The
// program's folder of the build provides its pictures and sounds.
#include "support/CardProgramFixture.h"

#include "game/CardChatPane.h"
#include "game/CardPlayerPane.h"
#include "game/CardTable.h"
#include "game/ExitRequestDlg.h"
#include "game/MainFrame.h"
#include "game/ScoreBoardPane.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/GameRecords.h"
#include "shell/PlayerListPane.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

constexpr int kLookerOnUser = 300;
constexpr int kNewcomerUser = 400;
// The portrait number that has a picture in the lobby's folder; the others have none.
constexpr int kPortraitWithFile = 7;
constexpr int kPortraitWithoutFile = 9;
// The face drawn into the lobby's picture, and the teal the portraits leave transparent.
const QColor kFaceColour(200, 40, 40);
const QColor kPortraitTeal(0, 128, 128);
constexpr int kLookCardAsk = 221050;
constexpr int kLookCardAnswerRequest = 221052;

struct Seat
{
    int userId;
    const char* name;
    int portrait;
};

// The lobby's table data: four seated players and one looker-on who watches my chair.
std::vector<uint8_t> TableData(const std::vector<Seat>& seats)
{
    const int lookerOns = 1;
    std::vector<uint8_t> bytes(kTableDataPlayersOffset + (seats.size() + lookerOns) * kPlayerInfoSize, 0);
    platform::ByteWriter writer(bytes);
    writer.PutI32(kRoomInfoSize + 8, int32_t(seats.size()));
    writer.PutI32(kRoomInfoSize + 12, lookerOns);
    auto place = [&bytes](const PlayerInfo& player, size_t index) {
        std::copy(player.Bytes().begin(), player.Bytes().end(),
                  bytes.begin() + std::ptrdiff_t(kTableDataPlayersOffset + index * kPlayerInfoSize));
    };
    for (size_t chair = 0; chair < seats.size(); ++chair) {
        PlayerInfo player;
        player.SetUserId(seats[chair].userId);
        player.SetChair(int32_t(chair));
        player.SetName(seats[chair].name);
        player.SetInt(72, seats[chair].portrait);
        place(player, chair);
    }
    PlayerInfo looker;
    looker.SetUserId(kLookerOnUser);
    looker.SetChair(kMyChair);
    looker.SetLookerOnFlag(1);
    looker.SetName("watcher");
    looker.SetInt(72, kPortraitWithoutFile);
    place(looker, seats.size());
    return bytes;
}

std::vector<Seat> FirstSeats()
{
    return {{100, "player0", kPortraitWithFile},
            {kMyUser, "player1", kPortraitWithoutFile},
            {102, "player2", kPortraitWithoutFile},
            {103, "player3", kPortraitWithFile}};
}

int RowOf(CColumnListCtrl& list, int32_t userId) { return list.FindItemByData(userId); }

QImage RowPicture(CColumnListCtrl& list, int row)
{
    QTreeWidgetItem* item = list.topLevelItem(row);
    if (!item || item->icon(0).isNull())
        return QImage();
    return item->icon(0).pixmap(list.iconSize()).toImage();
}

void ClickLabel(QWidget& label)
{
    const QPointF centre(label.width() / 2.0, label.height() / 2.0);
    const QPointF global = label.mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
}

CExitAnswerPopup* OpenExitPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<CExitAnswerPopup*>(widget); popup && !popup->IsAnswered())
            return popup;
    return nullptr;
}

CLookCardAskDlg* OpenLookCardPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<CLookCardAskDlg*>(widget); popup && !popup->IsAnswered())
            return popup;
    return nullptr;
}

class PlayerPanesTest : public CCardProgramFixture<CCardGameApp>
{
protected:
    void SetUp() override
    {
        CCardProgramFixture<CCardGameApp>::SetUp();
        // The panes are the program's own, from the skin the build installs: without it there
        // is nothing to test, and that is a fault of the build.
        ASSERT_TRUE(UseProgramFolder("yorv")) << "the yorv program folder is not built";
        // The lobby lives in a folder of its own, named by the machine's settings file; its
        // portrait folder holds a picture for one portrait number.
        const std::filesystem::path lobby = folder / "lobby";
        const std::filesystem::path portraits = lobby / "Share" / "Image" / "portrait";
        std::filesystem::create_directories(portraits);
        std::ofstream(folder / "mqfo.ini") << "[SYSTEM]\nExePath=" << (lobby / "Lobrenta.exe").string() << "\n";
        QImage face(32, 32, QImage::Format_RGB32);
        face.fill(kPortraitTeal);
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                face.setPixelColor(x, y, kFaceColour);
        ASSERT_TRUE(face.save(QString::fromStdString(
                                  (portraits / (std::to_string(kPortraitWithFile) + "_0.bmp")).string()),
                              "BMP"));
    }

    // Starts the program against the server and enters the table with our table data; the
    // player pane, or null.
    CPlayerView* Enter()
    {
        if (!session.StartServer("ok") || !app.InitInstance(HandOver(session.ServerPort())))
            return nullptr;
        OpenWindow();
        mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        if (!mainFrame)
            return nullptr;
        frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, TableData(FirstSeats())));
        CQZGameTableView* pane = mainFrame->GetTablePane();
        if (!RunUntil([pane] { return pane->IsStarted(); }))
            return nullptr;
        return mainFrame->GetCardPlayerPane();
    }

    CMainFrame* mainFrame = nullptr;
};

TEST_F(PlayerPanesTest, RowsAndMenuShowThePortraitsOrTheDefault)
{
    CPlayerView* players = Enter();
    ASSERT_NE(players, nullptr) << session.Transcript();
    CColumnListCtrl& list = players->GetList();
    ASSERT_EQ(app.PortraitCount(), 4);

    // The lobby's picture, its teal left transparent; the default portrait where there is none.
    const QImage withFile = RowPicture(list, RowOf(list, 100));
    ASSERT_FALSE(withFile.isNull());
    EXPECT_EQ(withFile.pixelColor(withFile.width() / 2, withFile.height() / 2), kFaceColour);
    EXPECT_EQ(withFile.pixelColor(1, 1).alpha(), 0);
    const QImage withoutFile = RowPicture(list, RowOf(list, 102));
    ASSERT_FALSE(withoutFile.isNull());
    EXPECT_NE(withoutFile.pixelColor(withoutFile.width() / 2, withoutFile.height() / 2), kFaceColour);
    // A looker-on's row shows none.
    EXPECT_TRUE(RowPicture(list, RowOf(list, kLookerOnUser)).isNull());
    PumpEvents();
    EXPECT_FALSE(SaveScreenshot(*players, "player_list_portraits").empty());

    // A right click on a row opens the program's own drawn menu (not a plain one), here with
    // the player's portrait beside his name; two steps down and Enter choose the details,
    // which the lobby is asked to show.
    const int row = RowOf(list, 100);
    // On the name, within the list's visible width.
    const QPoint onName(list.GetItemRect(row).left() + 24, list.GetItemRect(row).center().y());
    bool popupSeen = false;
    bool plainMenu = false;
    QTimer::singleShot(50, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        popupSeen = true;
        plainMenu = qobject_cast<QMenu*>(popup) != nullptr;
        SaveScreenshot(*popup, "player_menu");
        for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(popup, &press);
        }
    });
    const size_t lobbyMessages = lobby.messages.size();
    QContextMenuEvent click(QContextMenuEvent::Mouse, onName, list.viewport()->mapToGlobal(onName));
    QApplication::sendEvent(list.viewport(), &click);
    EXPECT_TRUE(popupSeen);
    EXPECT_FALSE(plainMenu);
    ASSERT_EQ(lobby.messages.size(), lobbyMessages + 1);
    EXPECT_EQ(lobby.messages.back(), uint32_t(WM_LOBBY_SHOWUSER));
}

TEST_F(PlayerPanesTest, LookerOnsRequestRaisesThePopupAndTheAnswerGoesToTheServer)
{
    CPlayerView* players = Enter();
    ASSERT_NE(players, nullptr) << session.Transcript();

    ASSERT_TRUE(session.ServerCommand("push " + std::to_string(kLookCardAsk) + " " + HexOfInt32(kLookerOnUser)))
        << session.Transcript();
    ASSERT_TRUE(RunUntil([] { return OpenLookCardPopup() != nullptr; })) << session.Transcript();
    CLookCardAskDlg* popup = OpenLookCardPopup();
    EXPECT_EQ(popup->AskerUserId(), kLookerOnUser);
    ASSERT_NE(popup->NameLabel(), nullptr);
    EXPECT_EQ(popup->NameLabel()->Text(), "watcher");
    // The looker-on has no picture in the lobby's folder: the program's default portrait.
    ASSERT_NE(popup->PortraitLabel(), nullptr);
    EXPECT_FALSE(popup->PortraitLabel()->pixmap().isNull());
    // It rises from the bottom and stays for its thirty seconds.
    ASSERT_TRUE(RunUntil([popup] { return popup->height() >= 70; }));
    EXPECT_EQ(popup->width(), kLookCardAskWidth);
    EXPECT_FALSE(SaveScreenshot(*popup, "look_card_popup").empty());

    const size_t from = session.Output(CSessionHarness::Source::Server).size();
    auto& audio = dynamic_cast<CRecordingAudioBackend&>(AudioBackend());
    audio.systemSounds.clear();
    ClickLabel(*popup->AllowLabel());
    // The answer's own sound.
    EXPECT_EQ(audio.systemSounds.size(), 1u);
    ASSERT_TRUE(RunUntil([players] { return players->IsListed(kLookerOnUser); })) << session.Transcript();
    EXPECT_NE(session.WaitFor(CSessionHarness::Source::Server, "layout-ok " + std::to_string(kLookCardAnswerRequest),
                              5000, from),
              std::string::npos)
        << session.Transcript();
    CChatView* chat = mainFrame->GetCardChatPane();
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->GetChatView().toPlainText().contains(QString::fromUtf8("允许watcher看牌")));
}

TEST_F(PlayerPanesTest, LaterTableDataShowsTheNewPlayerAndALeaverBringsTheWindowForward)
{
    CPlayerView* players = Enter();
    ASSERT_NE(players, nullptr) << session.Transcript();
    CColumnListCtrl& list = players->GetList();

    // The lobby sends the table again: chair 2 has a newcomer, whose picture is in the lobby's
    // folder; the list and the score board show him, the old player is gone.
    std::vector<Seat> seats = FirstSeats();
    seats[2] = {kNewcomerUser, "newcomer", kPortraitWithFile};
    frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, TableData(seats)));
    PumpEvents();
    EXPECT_LT(RowOf(list, 102), 0);
    const int row = RowOf(list, kNewcomerUser);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.GetItemText(row, 0), "newcomer");
    const QImage picture = RowPicture(list, row);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), kFaceColour);
    // The score board, chosen by its tab, draws the names over the program's board picture.
    CAdHistoryView* board = mainFrame->GetAdView();
    EXPECT_EQ(board->PlayerName(2), "newcomer");
    EXPECT_TRUE(board->HasBoardPicture());
    ClickTab(board->GetTabBar(), kScoreBoardTab);
    PumpEvents();
    EXPECT_EQ(board->ActiveTab(), kScoreBoardTab);
    EXPECT_FALSE(SaveScreenshot(*board, "score_board_program").empty());

    // The newcomer asks to leave: the answer popup shows his picture from the lobby's folder.
    ASSERT_TRUE(session.ServerCommand("push 400006 " + HexOfInt32(kNewcomerUser) + std::string(24, '0') +
                                      "6c617465")) << session.Transcript();
    ASSERT_TRUE(RunUntil([] { return OpenExitPopup() != nullptr; })) << session.Transcript();
    CExitAnswerPopup* exitPopup = OpenExitPopup();
    ASSERT_NE(exitPopup->PortraitLabel(), nullptr);
    const QImage asker = exitPopup->PortraitLabel()->pixmap().toImage();
    ASSERT_FALSE(asker.isNull());
    EXPECT_EQ(asker.pixelColor(asker.width() / 2, asker.height() / 2), kFaceColour);

    // A player leaves while the window lies minimised: it comes forward, and the message box
    // carries the window's title from the lobby.
    frame->showMinimized();
    PumpEvents();
    const size_t boxes = app.boxes.requests.size();
    // The record: chair 2 left of his own accord.
    ASSERT_TRUE(session.ServerCommand("push 211000 00000000" + HexOfInt32(2) + std::string(40, '0'))) << session.Transcript();
    ASSERT_TRUE(RunUntil([&] { return app.boxes.requests.size() > boxes; })) << session.Transcript();
    EXPECT_FALSE(frame->isMinimized());
    const GameMessageRequest& box = app.boxes.requests.back();
    EXPECT_NE(box.text.find(GBK_TEXT("游戏结束")), std::string::npos) << platform::GbkToUtf8(box.text);
    EXPECT_EQ(box.windowTitle, "demo");
}

}  // namespace
