// What the player sees on a 1280 x 800 desktop, where the table is laid out for a pane about
// 960 x 790: the result box's seat marks beside the names, the draw game's picture over
// everything of the table's middle with the logo's lettering clear of it, no claim effect left
// over the round's end, and the player list whole in its column.
#include "support/RoundEndPictureFixture.h"
#include "support/TablePictureFixture.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/ImageEntity.h"
#include "game/CardGameAppQt.h"
#include "game/MainFrame.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "platform/Gbk.h"
#include "shell/PlayerListPane.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class SmallPictureLongCardTest : public CTablePictureFixture<CCardGameApp, 1280, 800>
{
};

class SmallPicturePokerTest : public CTablePictureFixture<CPokerCardGameApp, 1280, 800>
{
protected:
    // Called at every turn of the loop while set: the test's look at the table between clicks.
    std::function<void()> watchEachTurn;
    void OnLoopTurn() override
    {
        CTablePictureFixture::OnLoopTurn();
        if (watchEachTurn)
            watchEachTurn();
    }
};

using card_program_test::CountColour;

// Pixels of a picture in the colour.
int64_t CountColour(const PictureInfo& picture, QRgb colour)
{
    int64_t count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* pixel = picture.pixels.get() + (size_t(y) * picture.width + size_t(x)) * 4;
            count += pixel[3] == 255 && SameColour(qRgb(pixel[2], pixel[1], pixel[0]), colour) ? 1 : 0;
        }
    return count;
}

// The commonest colour of a mark's opaque pixels but its white letters: its face.
QRgb FaceColour(const PictureInfo& picture)
{
    std::map<QRgb, int64_t> colours;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* pixel = picture.pixels.get() + (size_t(y) * picture.width + size_t(x)) * 4;
            if (pixel[3] == 255 && std::min({pixel[0], pixel[1], pixel[2]}) < 180)
                ++colours[qRgb(pixel[2], pixel[1], pixel[0])];
        }
    QRgb face = 0;
    int64_t most = 0;
    for (const auto& [colour, count] : colours)
        if (count > most) {
            face = colour;
            most = count;
        }
    return face;
}

// Seat 0 took piao and bao, I (seat 1) piao: their marks stand left of the names, each whole
// (the piao mark does not cover the bao mark), with clear ground between the marks and the
// names (the names begin at x 80 of the box).
// Read at its whole size: a 1280 x 800 table shows the long cards' box shrunk.
class WholeBoxLongCardTest : public CTablePictureFixture<CCardGameApp, 1600, 1000>
{
};

TEST_F(WholeBoxLongCardTest, ResultBoxMarks_BesideTheNamesAndEachWhole)
{
    CCardTable* table = EnterScenario("yorv", "claims");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PiaoButton, "await piao")) << Where();
    ASSERT_TRUE(PlayByClick(13, "await play card=13")) << Where();
    ASSERT_TRUE(ClickButton(table->m_ChiButton)) << Where();
    ASSERT_TRUE(ClickUntil([&] { ClickSeatCard(2); }, "await chi")) << Where();
    ASSERT_TRUE(PlayByClick(12, "await play card=12")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(Reached("await continue")) << Where();
    ASSERT_TRUE(PlayByClick(11, "await play card=11")) << Where();
    ASSERT_TRUE(PressUntil(table->m_GangButton, "await gang ")) << Where();
    ASSERT_TRUE(PlayByClick(10, "await play card=10")) << Where();
    ASSERT_TRUE(PressUntil(table->m_GangExposedButton, "await gang-exposed")) << Where();
    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    const QImage shown = ResultBoxPicture("small_yorv_marks");
    const QRect box = AreaOf(table->m_ResultBox);
    ASSERT_FALSE(box.isEmpty());
    struct Mark
    {
        int seat;
        const char* picture;
        int x;
    };
    const Mark marks[] = {{0, "结算报", 50}, {0, "结算漂", 30}, {1, "结算漂", 50}};
    for (const Mark& mark : marks) {
        SCOPED_TRACE(std::to_string(mark.seat) + " " + mark.picture);
        const PictureInfo* picture = CResourceManager::Instance().GetPictureByName(platform::Utf8ToGbk(mark.picture));
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->BytesPerPixel(), 4);
        const QRgb face = FaceColour(*picture);
        const int y = 416 + 23 * mark.seat - 10;
        // Whole: every pixel of its face colour shows where the table puts it.
        const QRect at(box.left() + mark.x, box.top() + y, picture->width, picture->height);
        EXPECT_GE(CountColour(shown, at, face), CountColour(*picture, face) * 95 / 100);
        // Clear of the name: no mark colour in the three columns before it nor under it.
        const QRect name(box.left() + 77, box.top() + y, 194 - 77, picture->height);
        EXPECT_EQ(CountColour(shown, name, face), 0);
    }
}

// The round ends in a draw while the turn clock has switched automatic play on: the draw
// picture lies over everything of the table's middle (the banner, the pile, the turned-up cards
// and their frame), and the logo's name shows whole above them.
TEST_F(SmallPicturePokerTest, SmallDrawPicture_OverTheBannerAndTheCardsWithTheLogoClear)
{
    CCardTable* table = EnterScenario("zemb", "zemb-draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ASSERT_TRUE(RunUntil([&] { return DrawEffectShown() && CountInState(-1, kCardLeftover) > 0; })) << Where();
    ASSERT_TRUE(Visible(table->m_AutoPlayBanner)) << "automatic play is not on";
    const QImage shown = Picture(1500);
    Save(shown, "small_zemb_draw");

    // Where the draw picture has its letters' outline, the pane shows it: nothing lies over it.
    CEntity* draw = Engine()->Scene().GetEntity(table->m_DrawGameImage);
    ASSERT_NE(draw, nullptr);
    const QRect area = AreaOf(table->m_DrawGameImage);
    ASSERT_EQ(area.width(), 160);
    const QRect banner = AreaOf(table->m_AutoPlayBanner);
    ASSERT_TRUE(area.intersects(banner)) << "the banner and the picture do not meet at this size";
    const PictureInfo* drawGame = CResourceManager::Instance().GetPicture(table->GetObject(CPokerCardTable::kSlotDrawGame));
    ASSERT_NE(drawGame, nullptr);
    const QRgb letters = CommonestColour(*drawGame);
    int64_t outline = 0;
    int64_t shownOutline = 0;
    const uint8_t* palette = drawGame->Palette();
    const int bytes = drawGame->BytesPerPixel();
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const int sx = x * drawGame->width / area.width();
            const int sy = y * drawGame->height / area.height();
            const uint8_t* pixel = drawGame->pixels.get() + (size_t(sy) * drawGame->width + size_t(sx)) * size_t(bytes);
            QRgb colour = 0;
            if (bytes == 4)
                colour = qRgb(pixel[2], pixel[1], pixel[0]);
            else if (palette)
                colour = qRgb(palette[pixel[0] * 3], palette[pixel[0] * 3 + 1], palette[pixel[0] * 3 + 2]);
            if (colour != letters)
                continue;
            ++outline;
            shownOutline += SameColour(shown.pixel(area.left() + x, area.top() + y), letters) ? 1 : 0;
        }
    ASSERT_GT(outline, 500);
    EXPECT_GE(shownOutline, outline * 9 / 10) << "something lies over the draw picture";

    // The logo's name (its fill colour) shows as much as in the logo itself: none of it is
    // hidden behind the pile or the picture.
    const PictureInfo* logo = CResourceManager::Instance().GetPictureByName("TessitLOGO");
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->BytesPerPixel(), 4);
    const QRgb fill = qRgb(0xFF, 0xE0, 0x80);
    const int64_t inLogo = CountColour(*logo, fill);
    ASSERT_GT(inLogo, 500);
    EXPECT_GE(CountColour(shown, AreaOf(table->m_LogoPlane), fill), inLogo * 95 / 100);
}

// I peng while the gate holds the replacement cards, and the round ends on a discard: when the
// round ends no claim effect stands on the table, in the scene or in the picture.
TEST_F(SmallPicturePokerTest, ClaimEffectAtRoundEnd_ThePengEffectEndsWithTheRound)
{
    CCardTable* table = EnterScenario("zemb", "zemb-discard-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StealButton); })) << Where();
    ASSERT_TRUE(ClickCardUntil(4, [&] { return table->GetStealOptionCount() == 2; })) << Where();
    ASSERT_TRUE(PressUntil(table->m_StealButton, "await steal")) << Where();
    const int32_t peng = table->GetObject(82);
    ASSERT_NE(peng, 0);
    const PictureInfo* picture = CResourceManager::Instance().GetPicture(peng);
    ASSERT_NE(picture, nullptr);
    const QRgb burst = CommonestColour(*picture);
    // Every place a peng effect showed, and whether its burst was seen in the picture there.
    std::vector<QRect> areas;
    bool seen = false;
    const auto watch = [&] {
        for (int32_t id : ImagesShowing(peng)) {
            const QRect area = AreaOf(id);
            if (std::find(areas.begin(), areas.end(), area) == areas.end())
                areas.push_back(area);
            if (!seen && Pane())
                seen = CountColour(Pane()->grab().toImage(), area, burst) > 100;
        }
    };
    watchEachTurn = watch;
    ASSERT_TRUE(PlayByClick(9, "await play card=9")) << Where();
    ASSERT_TRUE(PressUntil(table->m_PengButton, "await peng")) << Where();
    ASSERT_TRUE(PlayByClick(28, "await play card=28")) << Where();
    ASSERT_TRUE(PressUntil(table->m_HuButton, "await hu")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->GetPhase() == PHASE_ROUND_OVER; })) << Where();
    watchEachTurn = nullptr;
    ASSERT_FALSE(areas.empty()) << "no peng effect showed";
    EXPECT_TRUE(seen) << "the peng effect does not show in the picture";
    const QImage ended = Picture(300);
    Save(ended, "small_zemb_round_end");
    EXPECT_TRUE(ImagesShowing(peng).empty());
    for (const QRect& area : areas)
        EXPECT_EQ(CountColour(ended, area, burst), 0) << "a peng effect still stands at the round's end";
}

// The player list fills its column with every column in view: no horizontal scroll bar.
TEST_F(SmallPictureLongCardTest, PlayerListFits_AllColumnsInTheSideColumn)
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
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    // The names beside their portraits show whole.
    EXPECT_GE(list.header()->sectionSize(0), list.iconSize().width() + list.fontMetrics().horizontalAdvance("player0"));
    const int last = list.GetColumnCount() - 1;
    EXPECT_LE(list.header()->sectionViewportPosition(last) + list.header()->sectionSize(last), list.viewport()->width());
    // The picture the pane presents: its bottom rows are the list's rows' ground, not a bar.
    const QImage shown = pane->grab().toImage();
    shown.save(QString(PROJECT_BINARY_DIR) + "/screenshots/table_picture_small_player_list.png");
    const QRgb ground = shown.pixel(shown.width() / 2, shown.height() - 3);
    int differing = 0;
    for (int x = 2; x < shown.width() - 20; ++x)
        differing += shown.pixel(x, shown.height() - 3) != ground ? 1 : 0;
    EXPECT_LT(differing, shown.width() / 10) << "a scroll bar lies along the list's bottom";
}

// The /showsystem tip: its first line stands below the tip's top border with the tip's ground
// between them, as every line below it does.
TEST_F(SmallPictureLongCardTest, TipFirstLine_StandsWholeBelowTheBorder)
{
    CCardTable* table = EnterScenario("yorv", "ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    Picture(300);
    const std::vector<int32_t> planesBefore = VisiblePlanes();
    TypeChatLine("/showsystem");
    int32_t tip = 0;
    ASSERT_TRUE(RunUntil([&] {
        for (int32_t id : VisiblePlanes())
            if (std::find(planesBefore.begin(), planesBefore.end(), id) == planesBefore.end()) {
                CEntity* plane = Engine()->Scene().GetEntity(id);
                if (plane && plane->GetWidth() > 100 && plane->GetAlpha() >= 1.0)
                    tip = id;
            }
        return tip != 0;
    }));
    const QImage shown = Picture(400);
    Save(shown, "small_tip");
    const QRect area = AreaOf(tip);
    ASSERT_GT(area.height(), 100);
    // The border's row: the first from the top whose middle pixel is the border's black.
    int border = -1;
    for (int y = area.top() - 3; y <= area.top() + 3 && border < 0; ++y)
        if (qGray(shown.pixel(area.center().x(), y)) < 30)
            border = y;
    ASSERT_GE(border, 0) << "no border at the tip's top";
    // The first row below it with the text's white or the numbers' red.
    const auto inked = [](QRgb pixel) {
        return (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200) ||
               (qRed(pixel) >= 200 && qGreen(pixel) < 100 && qBlue(pixel) < 100);
    };
    int firstInk = -1;
    for (int y = border + 1; y <= area.bottom() && firstInk < 0; ++y)
        for (int x = area.left() + 2; x < area.right() - 2; ++x)
            if (inked(shown.pixel(x, y))) {
                firstInk = y;
                break;
            }
    ASSERT_GT(firstInk, 0);
    EXPECT_GE(firstInk - border, 3) << "the first line touches the tip's border";
}

// zemb: the round ends on a discard while the discarder's replacement card still comes in
// behind the gate; the card's last step brings no turn clock back over the result box.
class SmallPictureRoundEndTest : public CRoundEndPictureFixture<CPokerCardGameApp, 1280, 800>
{
};

TEST_F(SmallPictureRoundEndTest, ClockHiddenAtEnd_NoTurnClockOverTheResultBox)
{
    ExpectNoClockOverTheResult("1280x800_zemb_discard_win");
}

// The round's end with the result box at 1280 x 800: zemb's box stands clear of the hands; the
// long cards' box, higher than the table between the top seat's revealed hand and mine, stands
// shrunk between them.
TEST_F(SmallPictureRoundEndTest, NarrowTableFits_ResultBoxLeavesTheHandsInView)
{
    ASSERT_NE(PlayDiscardWinToTheEnd(), nullptr) << session.Transcript();
    ExpectResultBoxClearOfTheHands("1280x800_zemb_box_fits");
}

class SmallPictureLongCardRoundEndTest : public CRoundEndPictureFixture<CCardGameApp, 1280, 800>
{
};

TEST_F(SmallPictureLongCardRoundEndTest, NarrowTableFits_ShrunkResultBoxLeavesTheHandsInView)
{
    ASSERT_NE(PlayBankerWinToTheBox(), nullptr) << session.Transcript();
    ExpectShrunkResultBoxClearOfTheHands("1280x800_yorv_box_fits");
    ExpectOkClosesTheResultBox();
}

}  // namespace
