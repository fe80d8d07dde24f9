// What the player sees on a 1024 x 768 desktop, the narrowest the table is laid out 1:1 for:
// the player list whole in its side column.
#include "support/RoundEndPictureFixture.h"
#include "support/TablePictureFixture.h"

#include "game/CardGameAppQt.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/MainFrame.h"
#include "shell/PlayerListPane.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using namespace card_program_test;

class NarrowPictureLongCardTest : public CTablePictureFixture<CCardGameApp, 1024, 768>
{
};

// A window that has its size before the table starts and keeps it: the table takes the same
// size rule as after a resize, its places drawn at 960 columns and shown shrunk to the pane
// (the base value's 80-pixel plane shows narrower), not laid out at the pane's own size.
TEST_F(NarrowPictureLongCardTest, NarrowTableFits_APaneKeepingItsFirstSizeShowsTheTableShrunk)
{
    CCardTable* table = EnterScenario("yorv", "ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    const QImage shown = Picture(300);
    Save(shown, "narrow_first_size");
    const EngineGameSet& set = Engine()->GameSet();
    ASSERT_LT(set.deviceWidth, CCardTable::kIdealTableWidth) << "the pane is as wide as the table's places";
    EXPECT_EQ(set.logicalWidth, CCardTable::kIdealTableWidth);
    EXPECT_EQ(table->GetScreenWidth(), CCardTable::kIdealTableWidth);
    const QRect plate = AreaOf(table->m_BaseScorePlane);
    EXPECT_NEAR(plate.width(), 80 * set.deviceWidth / CCardTable::kIdealTableWidth, 2);
}

// Every column in view and no horizontal scroll bar: the columns share the column's width.
TEST_F(NarrowPictureLongCardTest, PlayerListFits_AllColumnsInTheSideColumn)
{
    CCardTable* table = EnterScenario("yorv", "ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    auto* pane = dynamic_cast<CGamePlayerView*>(mainFrame->GetPlayerPane());
    ASSERT_NE(pane, nullptr);
    Picture(300);
    CColumnListCtrl& list = pane->GetList();
    ASSERT_EQ(list.GetColumnCount(), 6);
    ASSERT_EQ(list.GetItemCount(), 4);
    ASSERT_LT(list.viewport()->width(), 440) << "the side column is wide enough for the columns as given";
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    // The names beside their portraits show whole.
    EXPECT_GE(list.header()->sectionSize(0), list.iconSize().width() + list.fontMetrics().horizontalAdvance("player0"));
    const int last = list.GetColumnCount() - 1;
    EXPECT_LE(list.header()->sectionViewportPosition(last) + list.header()->sectionSize(last), list.viewport()->width());
    EXPECT_GT(list.header()->sectionSize(last), 0);
    // The picture the pane presents: its bottom rows are the list's rows' ground, not a bar.
    const QImage shown = pane->grab().toImage();
    shown.save(QString(PROJECT_BINARY_DIR) + "/screenshots/table_picture_narrow_player_list.png");
    const QRgb ground = shown.pixel(shown.width() / 2, shown.height() - 3);
    int differing = 0;
    for (int x = 2; x < shown.width() - 20; ++x)
        differing += shown.pixel(x, shown.height() - 3) != ground ? 1 : 0;
    EXPECT_LT(differing, shown.width() / 10) << "a scroll bar lies along the list's bottom";
}

// zemb: the round ends on a discard while the discarder's replacement card still comes in
// behind the gate; the card's last step brings no turn clock back over the result box.
class NarrowPictureRoundEndTest : public CRoundEndPictureFixture<CPokerCardGameApp, 1024, 768>
{
};

TEST_F(NarrowPictureRoundEndTest, ClockHiddenAtEnd_NoTurnClockOverTheResultBox)
{
    ExpectNoClockOverTheResult("1024x768_zemb_discard_win");
}

// At 1024 wide, maximised and in a 1024 x 700 window: my melds (three 5s, a king, a peng), the
// revealed hands and the start button at the round's end stand clear of the base values and of
// one another.
TEST_F(NarrowPictureRoundEndTest, NarrowTableFits_MeldsClearOfTheBaseValuesAndTheStartButton)
{
    CCardTable* table = PlayDiscardWinToTheEnd();
    ASSERT_NE(table, nullptr) << session.Transcript();
    ResultBoxPicture("narrow_zemb_fits");
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StartButton); })) << Where();
    ExpectNoCardOverTheCornerOrTheStart("narrow_zemb_fits_1024x768");
    frame->showNormal();
    frame->setGeometry(0, 0, 1024, 700);
    ExpectNoCardOverTheCornerOrTheStart("narrow_zemb_fits_1024x700");
}

// yorv at 1024 wide, maximised and in a 1024 x 700 window: the banker's dealt hand wins; with
// the box closed, the revealed hands, the base values and the start button stand clear of one
// another.
class NarrowPictureLongCardRoundEndTest : public CRoundEndPictureFixture<CCardGameApp, 1024, 768>
{
};

TEST_F(NarrowPictureLongCardRoundEndTest, NarrowTableFits_RevealedHandsClearOfTheBaseValuesAndTheStartButton)
{
    CCardTable* table = PlayBankerWinAndCloseTheBox("narrow_yorv_fits");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ExpectNoCardOverTheCornerOrTheStart("narrow_yorv_fits_1024x768");
    frame->showNormal();
    frame->setGeometry(0, 0, 1024, 700);
    ExpectNoCardOverTheCornerOrTheStart("narrow_yorv_fits_1024x700");
}

// The round's end with the result box, maximised at 1024 x 768 and in a 1024 x 700 window: where
// the table between the top seat's revealed hand and mine is lower than the box, it stands
// shrunk between them, and still closes with its OK button.
// zemb's box stands below the top seat's hand, shrunk a little to leave the cannon at the top
// seat in view.
TEST_F(NarrowPictureRoundEndTest, NarrowTableFits_ResultBoxLeavesTheHandsAndTheCannonInView)
{
    ASSERT_NE(PlayDiscardWinToTheEnd(), nullptr) << session.Transcript();
    ExpectResultBoxClearOfTheHands("narrow_zemb_box_fits_1024x768");
    ExpectTheCannonInView(90);
    frame->showNormal();
    frame->setGeometry(0, 0, 1024, 700);
    ExpectResultBoxClearOfTheHands("narrow_zemb_box_fits_1024x700");
    ExpectTheCannonInView(90);
    ExpectOkClosesTheResultBox();
}

TEST_F(NarrowPictureLongCardRoundEndTest, NarrowTableFits_ShrunkResultBoxLeavesTheHandsInView)
{
    ASSERT_NE(PlayBankerWinToTheBox(), nullptr) << session.Transcript();
    ExpectShrunkResultBoxClearOfTheHands("narrow_yorv_box_fits_1024x768");
    frame->showNormal();
    frame->setGeometry(0, 0, 1024, 700);
    ExpectShrunkResultBoxClearOfTheHands("narrow_yorv_box_fits_1024x700");
    ExpectOkClosesTheResultBox();
}

}  // namespace
