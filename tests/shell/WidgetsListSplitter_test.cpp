// The splitter's layout, bar dragging and drawing modes, the column list built from its
// specification, and the flat header's drawing, offscreen.
#include "shell/controls/BitmapSplitterWnd.h"
#include "shell/controls/ColumnListCtrl.h"
#include "shell/controls/ControlSupport.h"
#include "shell/controls/FlatHeaderCtrl.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <memory>
#include <string>

namespace {

// Each colour is distinct, so a sampled pixel tells which palette role painted it. None is the
// magenta that Render fills in first.
const QColor kFace(200, 200, 200);
const QColor kLight(250, 250, 250);
const QColor kShadow(60, 60, 60);
const QColor kGrayText(120, 120, 120);

// One QApplication serves the whole suite. The panes, lists and headers are built anew in each
// test, so no layout or palette carries over from one test to the next.
class WidgetsListSplitterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps a reference to argc and the argv pointer for its lifetime, so both
        // must be static rather than locals of this function. If an application already exists,
        // s_app stays empty and the reset in TearDownTestSuite does nothing.
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "WidgetsListSplitter_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { s_app.reset(); }
    void SetUp() override { SetEngineLogSink([](std::string_view) {}); }
    void TearDown() override { SetEngineLogSink({}); }

    // The roles are set on a copy of the widget's own palette, which is then handed back. The grey
    // goes into the Disabled group alone, while the other roles are set for all colour groups.
    static void UseTestPalette(QWidget& widget)
    {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Light, kLight);
        palette.setColor(QPalette::Dark, kShadow);
        palette.setColor(QPalette::Disabled, QPalette::Text, kGrayText);
        palette.setColor(QPalette::ButtonText, Qt::black);
        widget.setPalette(palette);
    }
    // The empty RenderFlags drop Qt's default of drawing the background and the children. What
    // lands in the image is the widget's own painting, and a pixel it leaves alone stays magenta.
    static QImage Render(QWidget& widget)
    {
        QImage image(widget.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    // Sends presses and releases alike. On a release the button is the cause of the event but no
    // longer held, hence NoButton for the state. sendEvent runs the handler before it returns, so
    // the result can be checked on the next line.
    static void Press(QWidget& widget, QPoint at, QEvent::Type type)
    {
        QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    // A frame-like splitter: 1 x 2, the left column 600 wide, in a 1000 x 700 window.
    struct TwoPanes
    {
        CBitmapSplitterWnd splitter;
        // The QPointers do not own the panes. They turn null when a pane is deleted, which lets a
        // test delete one and put another widget in its cell.
        QPointer<QWidget> left = new QWidget;
        QPointer<QWidget> right = new QWidget;
        TwoPanes()
        {
            UseTestPalette(splitter);
            splitter.CreateStatic(1, 2);
            splitter.resize(1000, 700);
            // The height of 0 has no effect on the result: the single row is also the last one and
            // takes the whole height.
            splitter.SetPane(0, 0, left, QSize(600, 0));
            splitter.SetPane(0, 1, right);
        }
    };

    static inline std::unique_ptr<QApplication> s_app;
};

TEST_F(WidgetsListSplitterTest, Splitter_LaysPanesOutByIdealSizeWithTheLastTakingTheRest)
{
    TwoPanes panes;
    // A pane has a one-pixel border on each side. Column 0 covers x 1 to 600 with its border at
    // 601, the bar covers 602 to 606, the next border is 607, and the second pane runs from 608 to
    // 998 with its border at 999. The height is 700 - 2 = 698.
    EXPECT_EQ(panes.splitter.PaneRect(0, 0), QRect(1, 1, 600, 698));
    EXPECT_EQ(panes.left->geometry(), QRect(1, 1, 600, 698));
    ASSERT_EQ(panes.splitter.VerticalBars().size(), 1u);
    EXPECT_EQ(panes.splitter.VerticalBars()[0], QRect(602, 0, 5, 700));
    EXPECT_EQ(panes.splitter.PaneRect(0, 1), QRect(608, 1, 391, 698));

    // Too narrow for the ideal size: the first pane gets what there is, the last none.
    panes.splitter.resize(300, 700);
    panes.splitter.RecalcLayout();  // a hidden window hears of its new size only when shown
    // 300 less the two border pixels leaves 298, short of the ideal 600, so nothing remains for
    // column 1.
    EXPECT_EQ(panes.splitter.ColumnSize(0), 298);
    EXPECT_EQ(panes.splitter.ColumnSize(1), 0);
    // isVisibleTo asks whether the pane would show if the splitter did. Plain isVisible would be
    // false for any pane here, because the window itself is never shown.
    EXPECT_FALSE(panes.right->isVisibleTo(&panes.splitter));

    // An ideal size below the minimum hides the pane.
    panes.splitter.resize(1000, 700);
    // The ideal size is 20 and the minimum 50.
    panes.splitter.SetColumnInfo(0, 20, 50);
    panes.splitter.RecalcLayout();
    EXPECT_EQ(panes.splitter.ColumnSize(0), 0);
    // The hidden column still costs its two border pixels and the bar, so column 1 gets 1000 - 2 -
    // 5 - 2 = 991.
    EXPECT_EQ(panes.splitter.ColumnSize(1), 1000 - 2 - 5 - 2);
}

TEST_F(WidgetsListSplitterTest, Splitter_DraggingABarMovesTheDivider)
{
    TwoPanes panes;
    // x 604 is the middle of the bar at 602 to 606. The release 100 pixels further left carries
    // the whole movement, with no move event between, so the column goes from 600 to 500.
    Press(panes.splitter, {604, 300}, QEvent::MouseButtonPress);
    Press(panes.splitter, {504, 300}, QEvent::MouseButtonRelease);
    EXPECT_EQ(panes.splitter.ColumnSize(0), 500);
    EXPECT_EQ(panes.left->width(), 500);
    // A press off the bars moves nothing.
    Press(panes.splitter, {100, 300}, QEvent::MouseButtonPress);
    Press(panes.splitter, {900, 300}, QEvent::MouseButtonRelease);
    EXPECT_EQ(panes.splitter.ColumnSize(0), 500);
}

TEST_F(WidgetsListSplitterTest, Splitter_RowsNestAnotherSplitter)
{
    TwoPanes panes;
    auto* right = new CBitmapSplitterWnd;
    ASSERT_TRUE(right->CreateStatic(4, 1));
    // Rows 0 to 2 get an ideal height. Row 3 gets none and takes what is left, as the last column
    // does in the outer splitter.
    const int heights[] = {50, 192, 200};
    for (int row = 0; row < 3; ++row)
        right->SetPane(row, 0, new QWidget, QSize(0, heights[row]));
    right->SetPane(3, 0, new QWidget);
    // The old pane goes first, so that the cell is free for the nested splitter.
    delete panes.right;
    ASSERT_TRUE(panes.splitter.SetPane(0, 1, right));
    // The nested splitter learns its size from a resize event, which a hidden window holds back
    // until it is shown.
    panes.splitter.show();
    QApplication::processEvents();
    EXPECT_EQ(right->geometry(), QRect(608, 1, 391, 698));
    EXPECT_EQ(right->RowSize(0), 50);
    EXPECT_EQ(right->RowSize(2), 200);
    // Each upper row costs its height, two border pixels and a five-pixel bar: 57, 199 and 207.
    // With the last row's own border, 698 - 463 - 2 = 233 remains.
    EXPECT_EQ(right->RowSize(3), 698 - (52 + 5) - (194 + 5) - (202 + 5) - 2);
    EXPECT_EQ(right->HorizontalBars().size(), 3u);
}

TEST_F(WidgetsListSplitterTest, Splitter_DrawsBarsAndBordersByMode)
{
    TwoPanes panes;
    panes.left->setAutoFillBackground(true);
    panes.right->setAutoFillBackground(true);
    const QPoint onBar(604, 300);
    // The outermost left column of pixels, which belongs to the first pane's border.
    const QPoint onBorder(0, 300);

    QImage image = Render(panes.splitter);
    EXPECT_EQ(image.pixelColor(onBar), kFace);
    EXPECT_EQ(image.pixelColor(onBorder), kShadow);

    panes.splitter.SetDrawMode(CBitmapSplitterWnd::kSolidColor);
    panes.splitter.SetBorderColor(controls::MakeColorRef(10, 20, 30));
    image = Render(panes.splitter);
    EXPECT_EQ(image.pixelColor(onBar), QColor(10, 20, 30));
    // In solid mode the border has two tones: the left edge takes the disabled text colour and the
    // right edge, at x 999, the light one.
    EXPECT_EQ(image.pixelColor(onBorder), kGrayText);
    EXPECT_EQ(image.pixelColor(999, 300), kLight);

    // Bitmaps missing: the standard bars only, and no borders.
    panes.splitter.SetDrawMode(CBitmapSplitterWnd::kBarBitmaps);
    image = Render(panes.splitter);
    EXPECT_EQ(image.pixelColor(onBar), kFace);
    EXPECT_EQ(image.pixelColor(onBorder), kFace);

    // A vertical bitmap with a colour per column, tiled on a grid anchored at the window.
    QImage stripes(4, 2, QImage::Format_RGB32);
    // A different colour in each column makes the origin of the tiling visible.
    const QColor columns[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            stripes.setPixelColor(x, y, columns[x]);
    panes.splitter.SetBarBitmaps(QPixmap::fromImage(stripes), QPixmap());
    image = Render(panes.splitter);
    // 602 % 4 is 2, so the bar begins with blue. Tiles anchored at the bar's own left edge would
    // begin with red instead.
    for (int x = 602; x < 607; ++x)
        EXPECT_EQ(image.pixelColor(x, 301), columns[x % 4]) << x;

    panes.splitter.SetDrawMode(CBitmapSplitterWnd::kBarBitmapsWithCorner);
    QPixmap corner(3, 3);
    corner.fill(Qt::cyan);
    panes.splitter.SetCornerBitmap(corner);
    image = Render(panes.splitter);
    EXPECT_EQ(image.pixelColor(602, 0), QColor(Qt::cyan));
    // The corner is three pixels wide and covers x 602 to 604. At 606 the bar bitmap shows again,
    // and 606 % 4 gives blue.
    EXPECT_EQ(image.pixelColor(606, 0), columns[606 % 4]);

    // A mode outside those used above has no expected picture; the drawing just has to return.
    panes.splitter.SetDrawMode(42);
    Render(panes.splitter);
}

TEST_F(WidgetsListSplitterTest, Splitter_RefusesBadGridsAndCutsHostileSizes)
{
    CBitmapSplitterWnd splitter;
    EXPECT_FALSE(splitter.CreateStatic(0, 2));
    EXPECT_FALSE(splitter.CreateStatic(1, 17));
    // Both calls were refused, so there is no grid yet. Asking for a pane gives null, and the
    // layout call after it has to cope with having no rows or columns.
    EXPECT_EQ(splitter.GetPane(0, 0), nullptr);
    splitter.RecalcLayout();
    ASSERT_TRUE(splitter.CreateStatic(2, 2));
    // A grid can be created once; a second call fails even with the same size.
    EXPECT_FALSE(splitter.CreateStatic(2, 2));
    // The pane lives on the stack and dies before the splitter. That works because each SetPane
    // below is refused: one for its row, one for its column and one for the null pane.
    QWidget pane;
    EXPECT_FALSE(splitter.SetPane(2, 0, &pane));
    EXPECT_FALSE(splitter.SetPane(0, -1, &pane));
    EXPECT_FALSE(splitter.SetPane(0, 0, nullptr));
    EXPECT_FALSE(splitter.SetRowInfo(5, 10, 0));
    // -1 marks a row that does not exist, whereas 0 is the size of a hidden one.
    EXPECT_EQ(splitter.RowSize(9), -1);
    splitter.SetBarSizes(-4, 1 << 20);
    splitter.SetColumnInfo(0, 1 << 30, -7);
    splitter.resize(50, 40);
    splitter.RecalcLayout();
    // The width of 2^30 is cut to the window: 50 less two border pixels is 48.
    EXPECT_EQ(splitter.ColumnSize(0), 48);
    EXPECT_TRUE(splitter.VerticalBars().empty());
    // One pixel wide and 3000 high, so the bitmap is much taller than the 40-pixel window it is
    // drawn into.
    QPixmap huge(1, 3000);
    huge.fill(Qt::red);
    splitter.SetDrawMode(CBitmapSplitterWnd::kBarBitmaps);
    splitter.SetBarBitmaps(huge, huge);
    Render(splitter);
}

TEST_F(WidgetsListSplitterTest, ColumnList_BuildsColumnsFromTheSpecificationAndFindsThemByText)
{
    CColumnListCtrl list;
    // The fields come in threes, separated by bars: header text, width and a third number. The
    // text is GBK, so the comparisons below convert the UTF-8 literals first.
    list.SetColumnSpec(GBK_TEXT("用户名|100|0|昵称|50|0|银子|80|0|级别|50|0|积分|60|0|旁观对象|100|0|"));
    list.BuildColumns();
    ASSERT_EQ(list.GetColumnCount(), 6);
    const char* headers[] = {"用户名", "昵称", "银子", "级别", "积分", "旁观对象"};
    const int widths[] = {100, 50, 80, 50, 60, 100};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(list.GetColumnText(column), platform::Utf8ToGbk(headers[column]));
        EXPECT_EQ(list.headerItem()->text(column), QString::fromUtf8(headers[column]));
        EXPECT_EQ(list.GetColumnWidth(column), widths[column]);
        EXPECT_EQ(list.FindColumn(platform::Utf8ToGbk(headers[column])), column);
    }
    EXPECT_EQ(list.FindColumn(GBK_TEXT("名字")), -1);

    // Rebuilt from another order: the columns follow.
    list.SetColumnSpec(GBK_TEXT("用户名|100|0|昵称|50|0|级别|50|0|积分|80|0|银子|60|0|旁观对象|100|0|"));
    list.BuildColumns();
    // The column has moved from index 2 to 4. Had the second build appended to the old columns,
    // the search would still stop at 2.
    EXPECT_EQ(list.FindColumn(GBK_TEXT("银子")), 4);
}

TEST_F(WidgetsListSplitterTest, ColumnList_SpecificationEdgeCases)
{
    struct Case
    {
        std::string spec;
        int columns;
        int firstWidth;
    };
    std::string many;
    // 400 columns make 1200 fields, which runs into the field limit.
    for (int i = 0; i < 400; ++i)
        many += "c|10|0|";
    // A width is read from its leading digits, so "12px" gives 12. Text without digits and
    // negative numbers give 0, and a number too large for an integer ends at the maximum width.
    const Case cases[] = {
        {"Name|10|0|Score|20", 1, 10},  // the incomplete last column is ignored
        {"", 0, 0},
        {"a|abc|0|", 1, 0},
        {"a|-5|0|", 1, 0},
        {"a|99999999999999999999|0|", 1, CColumnListCtrl::kMaxColumnWidth},
        {"a|12px|1|b|3|2|", 2, 12},
        {many, CColumnListCtrl::kMaxFields / 3, 10},
    };
    for (const Case& test : cases) {
        CColumnListCtrl list;
        list.SetColumnSpec(test.spec);
        list.BuildColumns();
        // The text is cut to 40 characters so that the 400-column case does not flood a failure
        // message.
        EXPECT_EQ(list.GetColumnCount(), test.columns) << test.spec.substr(0, 40);
        if (test.columns > 0) {
            EXPECT_EQ(list.GetColumnWidth(0), test.firstWidth) << test.spec.substr(0, 40);
        }
    }
}

TEST_F(WidgetsListSplitterTest, ColumnList_FindColumnIgnoresTheCaseOfLettersButNotOfTrailBytes)
{
    CColumnListCtrl list;
    // 0x81 0x41 and 0x81 0x61 are two different characters whose trail bytes look like 'A', 'a'.
    list.SetColumnSpec(std::string("Name|10|0|\x81\x41|10|0|"));
    list.BuildColumns();
    EXPECT_EQ(list.FindColumn("NAME"), 0);
    EXPECT_EQ(list.FindColumn("name"), 0);
    EXPECT_EQ(list.FindColumn("\x81\x41"), 1);
    // Folding case byte by byte would turn 0x41 into 0x61 and wrongly match column 1.
    EXPECT_EQ(list.FindColumn("\x81\x61"), -1);
    EXPECT_EQ(list.FindColumn("Nam"), -1);
}

TEST_F(WidgetsListSplitterTest, ColumnList_RowsCarryTextsDataAndSelection)
{
    CColumnListCtrl list;
    list.resize(400, 300);
    list.SetColumnSpec(GBK_TEXT("用户名|100|0|积分|60|0|"));
    list.BuildColumns();
    for (int i = 0; i < 3; ++i) {
        // Inserting at the current count appends, so the returned row equals i.
        const int row = list.InsertItem(list.GetItemCount(), GBK_TEXT("玩家") + std::to_string(i), i);
        EXPECT_EQ(row, i);
        list.SetItemText(row, 1, std::to_string(i * 100));
        list.SetItemData(row, 1000 + i);
    }
    EXPECT_EQ(list.GetItemText(1, 0), GBK_TEXT("玩家") + "1");
    EXPECT_EQ(list.GetItemText(2, 1), "200");
    // Reading outside the rows or columns gives an empty text, while writing there returns false.
    // Column 2 below is one past the last.
    EXPECT_EQ(list.GetItemText(7, 0), "");
    EXPECT_EQ(list.GetItemText(0, 9), "");
    EXPECT_FALSE(list.SetItemText(0, 2, "x"));
    EXPECT_FALSE(list.SetItemText(-1, 0, "x"));
    EXPECT_EQ(list.FindItemByData(1002), 2);
    EXPECT_EQ(list.FindItemByData(5), -1);

    list.SetItemSelected(0, true);
    list.SetItemSelected(2, true);
    EXPECT_TRUE(list.IsItemSelected(2));
    list.ClearSelection();
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(list.IsItemSelected(row));

    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.DeleteItem(5));
    // Deleting row 0 moved the later rows up, so the data 1002 is now in row 1. Data follows its
    // row, which makes it a steadier key than the index.
    EXPECT_EQ(list.FindItemByData(1002), 1);
    // Item rectangles come from the laid-out view, so the list is shown and its events handled
    // before it is measured.
    list.show();
    QApplication::processEvents();
    const QRect first = list.GetItemRect(0);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(list.HitTest(first.center()), 0);
    // Two rows are left, so a point ten row heights below the first one's top hits none.
    EXPECT_EQ(list.HitTest(QPoint(5, first.top() + 10 * first.height())), -1);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetColumnCount(), 2);
}

TEST_F(WidgetsListSplitterTest, ColumnList_FixedColumnsAndExtendedStyle)
{
    CColumnListCtrl list;
    list.SetColumnSpec("a|10|0|b|20|0|");
    list.BuildColumns();
    EXPECT_FALSE(list.IsColumnFixed(0));
    list.SetColumnFixed(1, true);
    EXPECT_TRUE(list.IsColumnFixed(1));
    EXPECT_EQ(list.FlatHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(list.FlatHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // Rebuilding makes the columns anew. The fixed mark is kept by index in the list and applied
    // to the header again.
    list.BuildColumns();
    EXPECT_EQ(list.FlatHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_FALSE(list.IsColumnFixed(256));
    EXPECT_FALSE(list.IsColumnFixed(-1));
    // An index out of range has to be ignored; there is no result to check.
    list.SetColumnFixed(1000, true);

    list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    list.AddExtendedStyle(LVS_EX_GRIDLINES);
    // Adding a style joins its bits to those already set instead of replacing them.
    EXPECT_EQ(list.GetExtendedStyle(), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

TEST_F(WidgetsListSplitterTest, FlatHeader_DrawsOnTheFaceWithASortMark)
{
    CColumnListCtrl list;
    list.resize(400, 200);
    list.SetColumnSpec(GBK_TEXT("用户名|100|0|银子|80|1|"));
    list.BuildColumns();
    CFlatHeaderCtrl* header = list.FlatHeader();
    // The header paints from its own palette, so the test colours go on it and not on the list.
    UseTestPalette(*header);
    list.show();
    QApplication::processEvents();
    ASSERT_GT(header->height(), 4);

    const QRect section(0, 0, 100, header->height());
    const QRect text = header->TextRect(section, 0);
    // The text margins are measured in widths of a space, so the expectations follow whatever font
    // the platform gives.
    const int blank = header->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    EXPECT_EQ(text.left(), 2 * blank);
    // QRect::right() is the last pixel inside, so a section of width 100 ends at 99.
    EXPECT_EQ(text.right(), 99 - 2 * blank);

    QImage image(header->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    header->render(&image);
    EXPECT_EQ(image.pixelColor(1, 1), kFace);
    // The second section starts at x 100, so this pixel lies just inside it.
    EXPECT_EQ(image.pixelColor(101, 1), kFace);

    header->SetSortColumn(0, true);
    // The sorted column widens its right margin from two to eight spaces, and the mark sits within
    // the last six.
    EXPECT_EQ(header->TextRect(section, 0).right(), 99 - 8 * blank);
    const QRect mark = header->SortMarkRect(section);
    // The pixels sampled below lie on the mark's edges, so a mark without real width would make
    // those checks meaningless.
    ASSERT_GE(mark.width(), 2);
    EXPECT_GE(mark.left(), 100 - 6 * blank);
    image.fill(Qt::magenta);
    header->render(&image);
    // Ascending: the bottom edge in the highlight colour.
    EXPECT_EQ(image.pixelColor(mark.center().x(), mark.bottom()), kLight);

    header->SetSortColumn(0, false);
    image.fill(Qt::magenta);
    header->render(&image);
    // Descending: the top edge in the shadow colour.
    EXPECT_EQ(image.pixelColor(mark.center().x(), mark.top()), kShadow);

    // A pressed section shifts its text.
    const QPoint inside(50, header->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), header->mapToGlobal(QPointF(inside)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A header view is a scroll area, so its mouse events arrive at the viewport.
    QApplication::sendEvent(header->viewport(), &press);
    EXPECT_EQ(header->PressedSection(), 0);
    // The pressed state moves the text rectangle down to 2, and the release ends that state.
    EXPECT_EQ(header->TextRect(section, 0).top(), 2);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside), header->mapToGlobal(QPointF(inside)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
    EXPECT_EQ(header->PressedSection(), -1);

    // A section too narrow for any text.
    list.setColumnWidth(0, 3);
    header->render(&image);
}

}  // namespace
