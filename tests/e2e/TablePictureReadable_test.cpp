// What the player reads on a 1280 x 800 desktop, from the pictures the panes present: every
// seat's discards read their own index from either end (the poker cards' corners, the long
// cards' points), the 不漂 button's caption stays apart, the score board's band and the long-card
// result box head their number columns, the emoticon popup stands framed on the chat, and the
// player list shows its rows whole.
#include "support/CardReading.h"
#include "support/PlayerListPicture.h"
#include "support/TablePictureFixture.h"

#include "game/CardGameAppQt.h"
#include "game/CardModel.h"
#include "game/MainFrame.h"
#include "game/ScoreBoardPane.h"
#include "game/poker/PokerCardGameApp.h"
#include "game/poker/PokerCardTable.h"
#include "platform/Gbk.h"
#include "shell/EmoticonPicker.h"
#include "shell/controls/ImageButton.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

// The deck's upright pictures as the table loaded them.
DeckReading ReadingOf(const std::string& gbkPictureSet, int frames, int cornerWidth, int cornerHeight,
                      std::function<int(int)> indexOf)
{
    DeckReading deck;
    for (int frame = 0; frame < frames; ++frame) {
        PictureFrame picture{};
        CEngineModule::GetPictureFrameByName(picture, gbkPictureSet, frame);
        deck.frames.push_back(FrameInk(picture));
    }
    deck.cornerWidth = cornerWidth;
    deck.cornerHeight = cornerHeight;
    deck.indexOf = std::move(indexOf);
    return deck;
}

// The caption colour of the program's boxes and boards.
const QRgb kCaptionYellow = qRgb(0xFF, 0xE0, 0x80);

template <class TCardApp, int kScreenWidth = 1280, int kScreenHeight = 800>
class CReadablePictureFixture : public CTablePictureFixture<TCardApp, kScreenWidth, kScreenHeight>
{
protected:
    using Base = CTablePictureFixture<TCardApp, kScreenWidth, kScreenHeight>;

    bool EverySeatHasDiscarded()
    {
        for (int seat = 0; seat < 4; ++seat)
            if (this->CountInState(seat, kCardDiscarded) < 1)
                return false;
        return true;
    }

    // Each seat's discard on top of its row (the one no other discard of the row covers) reads
    // its own index both ways up in the presented picture.
    void ExpectDiscardsRead(int cardSlots, const DeckReading& deck, const std::string& name)
    {
        const QImage shown = this->FullRedrawPicture();
        this->Save(shown, name + "_discards");
        CCardTable* table = this->app.GetTableObject();
        for (int seat = 0; seat < 4; ++seat) {
            SCOPED_TRACE("seat " + std::to_string(seat));
            // The seat's discard on top of its row: the one no other discard of the row covers.
            CCardControl* top = nullptr;
            int32_t topZ = INT32_MIN;
            for (int slot = 0; slot < cardSlots; ++slot) {
                CCardControl* card = table->GetCard(slot);
                CEntity* sprite = card && card->m_OwnerSeat == seat && card->m_State == kCardDiscarded
                                      ? this->Engine()->Scene().GetEntity(card->m_SpriteId)
                                      : nullptr;
                if (sprite && sprite->GetZOrder() > topZ) {
                    top = card;
                    topZ = sprite->GetZOrder();
                }
            }
            ASSERT_NE(top, nullptr) << "no discard";
            const QRect area = this->AreaOf(top->m_SpriteId);
            const int frame = top->m_CardId % int(deck.frames.size());
            const CardRead read = ReadShownCard(shown, area, deck, frame);
            EXPECT_TRUE(read.ok) << "card " << top->m_CardId << " at "
                                 << this->Engine()->Scene().GetEntity(top->m_SpriteId)->Transform().angle
                                 << " degrees:" << read.what;
        }
    }
};

using ReadablePictureLongCardTest = CReadablePictureFixture<CCardGameApp>;
using ReadablePicturePokerTest = CReadablePictureFixture<CPokerCardGameApp>;
// The result box read at its whole size: a 1280 x 800 table shows the long cards' box shrunk.
using ReadableWholeBoxLongCardTest = CReadablePictureFixture<CCardGameApp, 1600, 1000>;

// zemb: the kings round, where the right seat discards the 6 of diamonds and later draws the 9
// (the round that showed two 9s side by side). The discards lie at a quarter turn (mine),
// upright (the left seat), three quarters (the top) and upside down (the right seat). The round
// is played as the kings road of the poker roads' test plays it.
TEST_F(ReadablePicturePokerTest, CardReadsFromEverySide_EachSeatsDiscardReadsItsOwnCorner)
{
    CCardTable* table = StartScenario("zemb", "zemb-kings");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(StealByClick(4, 2)) << Where();
    ASSERT_TRUE(PlayByClick(0, "await play card=0")) << Where();
    ASSERT_TRUE(Reached("send drawn seat=1 kings=54,55")) << Where();
    ASSERT_TRUE(PlayByClick(7, "await play card=7")) << Where();
    ASSERT_TRUE(RunUntil([&] { return EverySeatHasDiscarded(); })) << Where();
    const DeckReading deck = ReadingOf("Tessit", 56, 40, 46, [](int frame) { return frame; });
    ExpectDiscardsRead(CPokerCardTable::kPokerCardSlots, deck, "zemb");
}

// yorv: the draw round, where the clocks play and every seat discards; the long cards lie
// sideways in the bottom and top rows and upright in the side rows.
TEST_F(ReadablePictureLongCardTest, CardReadsFromEverySide_EachSeatsDiscardReadsItsOwnPoints)
{
    CCardTable* table = EnterScenario("yorv", "draw");
    ASSERT_NE(table, nullptr) << session.Transcript();
    runBound = std::chrono::seconds(40);
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_StartButton); })) << Where();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(RunUntil([&] { return EverySeatHasDiscarded(); })) << Where();
    const DeckReading deck =
        ReadingOf(GBK_TEXT("长牌"), 84, 32, 14, [](int frame) { return CardPoints(frame); });
    ExpectDiscardsRead(CCardTable::kCardSlots, deck, "yorv");
}

// The 不漂 button as the table shows it: the strokes of 漂 (its right half) stay apart, with the
// button's face between them, on every row through the character.
TEST_F(ReadablePictureLongCardTest, PiaoButtonText_TheCharactersStrokesStayApart)
{
    CCardTable* table = EnterScenario("yorv", "banker-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(RunUntil([&] { return table->IsShown(table->m_NoPiaoButton); })) << Where();
    const QImage shown = Picture(600);
    Save(shown, "yorv_no_piao");
    CEntity* button = table->GetControlEntity(table->m_NoPiaoButton);
    ASSERT_NE(button, nullptr);
    const QRect area = AreaOf(button->GetId());
    ASSERT_EQ(area.size(), QSize(45, 45));
    // The caption's white strokes in the right half, and the runs of them along each row.
    const QRect right(area.center().x() + 1, area.top() + 3, area.width() / 2 - 3, area.height() - 6);
    const auto white = [](QRgb pixel) { return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 200; };
    int rows = 0;
    int runs = 0;
    int64_t strokes = 0;
    int64_t cells = 0;
    for (int y = right.top(); y <= right.bottom(); ++y) {
        int rowRuns = 0;
        bool inStroke = false;
        int first = -1, last = -1;
        for (int x = right.left(); x <= right.right(); ++x) {
            const bool stroke = white(shown.pixel(x, y));
            rowRuns += stroke && !inStroke ? 1 : 0;
            inStroke = stroke;
            if (stroke) {
                first = first < 0 ? x : first;
                last = x;
                ++strokes;
            }
        }
        if (rowRuns) {
            ++rows;
            runs += rowRuns;
            cells += last - first + 1;
        }
    }
    ASSERT_GE(rows, 12) << "no caption in the button's right half";
    // A character that reads keeps its strokes apart: several on most rows, and the face
    // between them.
    EXPECT_GE(double(runs) / rows, 2.0) << runs << " strokes on " << rows << " rows";
    EXPECT_LE(double(strokes) / double(cells), 0.6) << strokes << " of " << cells;
}

// The long-card result box heads the seat rows' score and silver columns, between its last rule
// line and the first row; after the round the score board's band heads the last round's and the
// totals' columns and leaves the names' column bare.
TEST_F(ReadableWholeBoxLongCardTest, HeadingsShown_ResultBoxColumnsAndScoreBoardBand)
{
    CCardTable* table = EnterScenario("yorv", "banker-win");
    ASSERT_NE(table, nullptr) << session.Transcript();
    ASSERT_TRUE(PressUntil(table->m_StartButton, "await ready")) << Where();
    ASSERT_TRUE(PressUntil(table->m_NoPiaoButton, "await piao")) << Where();
    ASSERT_TRUE(Reached("send end")) << Where();
    const QImage shown = ResultBoxPicture("yorv_headings");
    const QRect box = AreaOf(table->m_ResultBox);
    // The score column at x 194 and the silver column at x 289 of the rows from y 416.
    const QRect scoreHeading(box.left() + 185, box.top() + 390, 50, 24);
    const QRect silverHeading(box.left() + 280, box.top() + 390, 50, 24);
    const QRect nameHeading(box.left() + 70, box.top() + 390, 80, 24);
    EXPECT_GT(CountColour(shown, scoreHeading, kCaptionYellow), 30);
    EXPECT_GT(CountColour(shown, silverHeading, kCaptionYellow), 30);
    EXPECT_EQ(CountColour(shown, nameHeading, kCaptionYellow), 0);
    ExpectResultBoxPartsInPlace(shown, 118);

    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    CAdHistoryView* board = mainFrame->GetAdView();
    ASSERT_NE(board, nullptr);
    QTabBar& tabs = board->GetTabBar();
    ClickTab(tabs, kScoreBoardTab);
    PumpEvents();
    ASSERT_EQ(board->ActiveTab(), kScoreBoardTab);
    const QImage boardShown = board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Save(boardShown, "yorv_score_board");
    // The band: the board picture's top 37 of its 172 rows, stretched below the tabs.
    const int top = tabs.height();
    const int band = (boardShown.height() - top) * 37 / 172;
    ASSERT_GT(band, 10);
    const int third = boardShown.width() / 3;
    EXPECT_EQ(CountColour(boardShown, QRect(4, top + 2, third - 8, band - 4), kCaptionYellow), 0);
    EXPECT_GT(CountColour(boardShown, QRect(third, top + 2, third, band - 4), kCaptionYellow), 30);
    EXPECT_GT(CountColour(boardShown, QRect(2 * third, top + 2, third, band - 4), kCaptionYellow), 30);
}

// The emoticon popup as it opens over the chat: a border all round, in the colours of the
// program's menus, over the edge cells' margins, and every face whole inside it.
TEST_F(ReadablePictureLongCardTest, FacesFramed_TheEmoticonPopupHasABorderRoundWholeFaces)
{
    CCardTable* table = EnterScenario("yorv", "ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    auto* faceButton = mainFrame->GetCardChatPane()->findChild<QPushButton*>("ChatFaceButton2");
    ASSERT_NE(faceButton, nullptr);
    faceButton->click();
    PumpEvents();
    CFaceWnd* picker = mainFrame->GetCardChatPane()->findChild<CFaceWnd*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(RunUntil([&] { return picker->isVisible(); }));
    Picture(200);
    const QImage shown = picker->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Save(shown, "emoticon_popup");
    ASSERT_EQ(shown.size(), picker->PickerSize());
    // The border: the outer line grey, the inner one the button face, on all four sides.
    const QRgb shadow = qRgb(0x80, 0x80, 0x80);
    const QRgb face = qRgb(0xD4, 0xD0, 0xC8);
    int64_t outer = 0, inner = 0, outerCount = 0, innerCount = 0;
    for (int x = 0; x < shown.width(); ++x)
        for (int y : {0, shown.height() - 1}) {
            outer += SameColour(shown.pixel(x, y), shadow) ? 1 : 0;
            ++outerCount;
        }
    for (int y = 0; y < shown.height(); ++y)
        for (int x : {0, shown.width() - 1}) {
            outer += SameColour(shown.pixel(x, y), shadow) ? 1 : 0;
            ++outerCount;
        }
    for (int x = 1; x < shown.width() - 1; ++x)
        for (int y : {1, shown.height() - 2}) {
            inner += SameColour(shown.pixel(x, y), face) ? 1 : 0;
            ++innerCount;
        }
    for (int y = 1; y < shown.height() - 1; ++y)
        for (int x : {1, shown.width() - 2}) {
            inner += SameColour(shown.pixel(x, y), face) ? 1 : 0;
            ++innerCount;
        }
    EXPECT_EQ(outer, outerCount);
    EXPECT_EQ(inner, innerCount);
    // Each face as its button shows it, whole: the border lies only on the cells' margins.
    for (int index = 0; index < picker->GetFaceCount(); ++index) {
        CImageButton* button = picker->FaceButton(index);
        ASSERT_NE(button, nullptr);
        const QImage alone = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = button->geometry().topLeft();
        int differing = 0;
        for (int y = 2; y < alone.height() - 2; ++y)
            for (int x = 2; x < alone.width() - 2; ++x)
                differing += shown.pixel(at + QPoint(x, y)) != alone.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "face " << index;
    }
}

using ReadablePlayerListTest = CPlayerListPictureFixture<CCardGameApp, 1280, 800>;

// About 300 pixels: the names beside their portraits, levels, scores and silver; the watched
// player gives way.
TEST_F(ReadablePlayerListTest, PlayerListReadable_NamesLevelsAndSilverWholeAt1280)
{
    ExpectPlayerListReadable("1280", {"用户名", "级别", "积分", "银子"});
}

} // namespace
