// Icon menu: templates, items and their records, the accelerator column, measuring, the two
// looks and the popup.
#include "shell/IconMenu.h"

#include "platform/Gbk.h"
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Drives CIconMenu from template bytes to a chosen command. Templates are registered under a
// number or a name, LoadMenu turns them into levels of item records, and the editing calls then
// change those records by position or by command id. The same records are passed to MeasureItem
// and DrawItem, whose results are read as sizes and as pixels of an image. The last tests run the
// popup's own event loop with key presses queued beforehand. Colours, shell level and tracker are
// set through free functions and outlive a menu, so the fixture resets them before each test.
class IconMenuTest : public testing::Test
{
protected:
    // Fonts, font metrics and popup widgets need a running application object, so it has to exist
    // before the first test body.
    static void SetUpTestSuite() { EnsureQtTestApplication(); }
    // Some tests install other colours; without this reset the sizes and pixels of a later test
    // would depend on the order of running.
    void SetUp() override
    {
        SetIconMenuSystemColors(IconMenuSystemColors{});
        SetShellLevel(3);
        SetIconMenuTracker({});
    }
    void TearDown() override { SetIconMenuTracker({}); }

    // The menu texts are GBK bytes, so they are converted before Qt measures them. The weight is
    // forced to normal because the menu measures in that weight even for its bold default item.
    static int Width(const std::string& gbk)
    {
        QFont font = QApplication::font("QMenu");
        font.setWeight(QFont::Normal);
        return QFontMetrics(font).horizontalAdvance(QString::fromStdString(platform::GbkToUtf8(gbk)));
    }

    // Without a tab, find returns npos and substr then gives the whole text.
    static std::string Head(const std::string& text) { return text.substr(0, text.find('\t')); }
};

// The menu's colour numbers keep red in the lowest byte: 0x6A240A becomes red 10, green 36, blue
// 106.
QColor Bgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

TEST_F(IconMenuTest, LoadMenu_RootItemsArePlainAndPopupItemsOwnerDrawn)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_PLAYER_MENU));
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    // The exact comparison matters: an owner-draw bit on the root item would fail here, while the
    // popup's first item below is only tested for having that bit.
    EXPECT_EQ(menu.GetItem(0)->menuFlags, MF_BYPOSITION | MF_POPUP);
    EXPECT_EQ(menu.GetItem(0)->text, "playerlist");
    CIconMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetMenuItemCount(), 11);
    EXPECT_EQ(popup->GetMenuItemID(0), 1900u);
    EXPECT_EQ(popup->GetItem(0)->menuFlags & MF_OWNERDRAW, MF_OWNERDRAW);
    // The template's separator (id 0, empty text) is an owner-drawn separator.
    EXPECT_EQ(popup->GetItem(1)->menuFlags, MF_OWNERDRAW | MF_SEPARATOR);
    EXPECT_EQ(popup->GetItem(10)->text, GBK_TEXT("呼叫玩家"));
}

TEST_F(IconMenuTest, LoadMenu_RefusesUnknownAndBrokenTemplates)
{
    CIconMenu menu;
    EXPECT_FALSE(menu.LoadMenu(4242));
    EXPECT_FALSE(menu.LoadMenu(std::string("nothing")));
    // MF_END marks the last item of a level, so "a" ends the root level and "b" ends the popup
    // under it.
    std::vector<uint8_t> truncated = BuildMenuTemplate(std::vector<MenuTemplateItem>{{MF_POPUP | MF_END, 0, "a"}, {MF_END, 7, "b"}});
    // The cut falls in the last record, after the popup item has already been described. The load
    // must fail as a whole, leaving neither a handle nor a half-built item list.
    truncated.resize(truncated.size() - 3);
    RegisterMenuTemplate(4243, truncated);
    EXPECT_FALSE(menu.LoadMenu(4243));
    EXPECT_EQ(menu.Handle(), 0u);
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    // The number form uses the low 16 bits.
    EXPECT_TRUE(menu.LoadMenu(0x10000 | IDR_SKIN_MENU));
}

TEST_F(IconMenuTest, AlignTabs_PadsEveryAcceleratorColumnToTheWidestItem)
{
    const std::vector<MenuTemplateItem> items = {
        {MF_POPUP | MF_END, 0, "top"},
        {0, 1, "Go\tCtrl+G"},
        {0, 2, "Open\tCtrl+O"},
        {MF_END, 3, "A much longer item without a tab"},
    };
    RegisterMenuTemplate(std::string("tabs"), BuildMenuTemplate(items));
    CIconMenu menu;
    ASSERT_TRUE(menu.LoadMenu(std::string("tabs")));
    CIconMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    // The blank at the end belongs to the target width: the accelerator column starts at least one
    // blank behind the longest text, even though that item has no accelerator itself.
    int widest = Width("A much longer item without a tab ");
    // Only the two items with a tab are padded. The third has no column to align and must keep its
    // text unchanged.
    for (int i = 0; i < 2; ++i) {
        const std::string& text = popup->GetItem(i)->text;
        std::string head = Head(text);
        EXPECT_GE(Width(head), widest) << text;
        // One blank fewer would be too narrow.
        EXPECT_LT(Width(head.substr(0, head.size() - 1)), widest) << text;
    }
    EXPECT_EQ(popup->GetItem(0)->text.substr(popup->GetItem(0)->text.find('\t')), "\tCtrl+G");
    EXPECT_EQ(popup->GetItem(2)->text, "A much longer item without a tab");
}

TEST_F(IconMenuTest, InsertItem_ByCommandGoesBeforeTheFoundItemOnItsLevel)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_PLAYER_MENU));
    CIconMenu* popup = menu.GetSubMenu(0);
    // 1901 is the popup's third item.
    ASSERT_TRUE(menu.InsertItem(1901, 0, 777, "new"));
    EXPECT_EQ(popup->GetMenuItemID(2), 777u);
    EXPECT_EQ(popup->GetMenuItemID(3), 1901u);
    EXPECT_FALSE(menu.InsertItem(9999, 0, 778, "none"));
    EXPECT_EQ(popup->GetMenuItemCount(), 12);
}

TEST_F(IconMenuTest, InsertItem_OutsideThePositionsAppends)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendItem(0, 1, "one"));
    ASSERT_TRUE(menu.InsertItem(-1, MF_BYPOSITION, 2, "two"));
    ASSERT_TRUE(menu.InsertItem(50, MF_BYPOSITION, 3, "three"));
    // Id 0 turns the item into a separator although a text is given. Positions -1 and 50 have
    // already appended 2 and 3, so the final order is separator, 1, 2, 3. The separator's record
    // keeps MF_BYPOSITION, while item 1, appended without it, does not have it.
    ASSERT_TRUE(menu.InsertItem(0, MF_BYPOSITION, 0, "ignored"));
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetItem(0)->menuFlags, MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR);
    EXPECT_EQ(menu.GetMenuItemID(2), 2u);
    EXPECT_EQ(menu.GetMenuItemID(3), 3u);
    EXPECT_EQ(menu.GetItem(1)->menuFlags, MF_OWNERDRAW);
}

TEST_F(IconMenuTest, AppendItem_RefusesAPopupThatIsNoMenuOrAlreadyPlaced)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_FALSE(menu.AppendItem(MF_POPUP, 123456789, "bad"));
    EXPECT_FALSE(menu.AppendItem(MF_POPUP, menu.Handle(), "self"));
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    // A popup belongs to one level, and never to one of its own sub-menus.
    CIconMenu child;
    CIconMenu grandchild;
    ASSERT_TRUE(child.CreatePopupMenu());
    ASSERT_TRUE(grandchild.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendItem(MF_POPUP, child.Handle(), "child"));
    ASSERT_TRUE(child.AppendItem(MF_POPUP, grandchild.Handle(), "grandchild"));
    // The menu already contains child, which contains grandchild, so this would close a circle.
    // The check has to look through all levels below the menu, not just its direct items.
    EXPECT_FALSE(grandchild.AppendItem(MF_POPUP, menu.Handle(), "loop"));
    EXPECT_FALSE(menu.AppendItem(MF_POPUP, grandchild.Handle(), "twice"));
    int position = -1;
    // An unknown id forces the search through the whole tree. It ends with null only if no level
    // contains itself.
    EXPECT_EQ(menu.FindCommand(4711, position), nullptr);
    // Taken out again, it can be placed elsewhere.
    child.RemoveItem(0, MF_BYPOSITION);
    // The object creates its menu anew after the removal, and it is the new handle that gets
    // placed.
    ASSERT_TRUE(grandchild.CreatePopupMenu());
    EXPECT_TRUE(menu.AppendItem(MF_POPUP, grandchild.Handle(), "again"));
}

TEST_F(IconMenuTest, SetMenuItemText_OutsideTheItemsFails)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_FALSE(menu.SetMenuItemText(0, "x", MF_BYPOSITION));
    menu.AppendItem(0, 5, "five");
    // The last argument decides how the number is read: with 0 it is the command id 5, with
    // MF_BYPOSITION it would be a place in the list.
    EXPECT_TRUE(menu.SetMenuItemText(5, "FIVE", 0));
    EXPECT_EQ(menu.GetItem(0)->text, "FIVE");
    EXPECT_FALSE(menu.SetMenuItemText(6, "six", 0));
    EXPECT_FALSE(menu.SetMenuItemText(-1, "neg", MF_BYPOSITION));
}

TEST_F(IconMenuTest, ModifyItem_WithoutTextChangesOnlyThePictureOfEveryItemWithTheId)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    auto sub = std::make_unique<CIconMenu>();
    ASSERT_TRUE(sub->CreatePopupMenu());
    sub->AppendItem(0, 9, "inner");
    ASSERT_TRUE(menu.AppendItem(MF_POPUP, sub->Handle(), "popup"));
    menu.AppendItem(0, 9, "outer");
    CIconImageList images;
    images.iconSize = QSize(16, 16);
    images.pictures.assign(2, QImage(16, 16, QImage::Format_ARGB32));
    // Only picture 1 gets a colour, so finding red afterwards proves that the requested picture
    // was taken.
    images.pictures[1].fill(Qt::red);
    // A null text pointer means keep the text. Each matching item gets a list of its own holding
    // just the one picture, which is why picture 1 of the source becomes index 0 in the record.
    ASSERT_TRUE(menu.ModifyItem(nullptr, 9, &images, 1));
    for (const IconMenuItem* item : {sub->GetItem(0), menu.GetItem(1)}) {
        EXPECT_EQ(item->pictureIndex, 0);
        ASSERT_TRUE(item->imageList);
        ASSERT_EQ(item->imageList->pictures.size(), 1u);
        EXPECT_EQ(item->imageList->pictures[0].pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(item->menuFlags & MF_OWNERDRAW, MF_OWNERDRAW);
    }
    EXPECT_EQ(sub->GetItem(0)->text, "inner");
    // A picture number outside the list: an empty picture box.
    ASSERT_TRUE(menu.ModifyItem(nullptr, 9, &images, 7));
    EXPECT_EQ(menu.GetItem(1)->pictureIndex, 0);
    EXPECT_TRUE(menu.GetItem(1)->imageList->pictures.empty());
    const std::string renamed = "renamed";
    ASSERT_TRUE(menu.ModifyItem(&renamed, 9, nullptr, 0));
    // A null image list takes the picture away, which the record shows as index -1; an empty
    // picture box, as above, keeps index 0.
    EXPECT_EQ(menu.GetItem(1)->pictureIndex, -1);
    EXPECT_EQ(sub->GetItem(0)->text, "renamed");
    EXPECT_FALSE(menu.ModifyItem(&renamed, 10, nullptr, 0));
    menu.DestroyMenu();
    // A handed-in popup is destroyed with its level but stays its maker's object.
    EXPECT_EQ(sub->Handle(), 0u);
}

TEST_F(IconMenuTest, RemoveItem_KeepsTheRecordsParallelToThePositions)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendItem(0, 4, "first four");
    menu.AppendItem(0, 0, "");
    menu.AppendItem(0, 4, "second four");
    menu.AppendItem(0, 5, "five");
    // Two items share id 4, so this removal must follow the position and not the first match by
    // id. The ids go from 4, 0, 4, 5 to 4, 0, 5, then to 4, 5 once the separator is gone. The two
    // calls with 99 find nothing and change nothing, and removing id 5 leaves one item.
    menu.RemoveItem(2, MF_BYPOSITION);
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetItem(0)->text, "first four");
    menu.RemoveItem(1, MF_BYPOSITION);
    EXPECT_EQ(menu.GetItem(1)->text, "five");
    menu.RemoveItem(99, 0);
    menu.RemoveItem(99, MF_BYPOSITION);
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    menu.RemoveItem(5, 0);
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
}

TEST_F(IconMenuTest, DestroyMenu_DestroysThePopupsObjects)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_SKIN_MENU));
    // The handle is kept instead of the pointer, because the popup's object is gone after
    // DestroyMenu. FromHandle can still be asked about the number and answers null.
    MenuHandle popup = menu.GetSubMenu(0)->Handle();
    ASSERT_NE(CIconMenu::FromHandle(popup), nullptr);
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_EQ(menu.GetSubMenu(0), nullptr);
    EXPECT_EQ(CIconMenu::FromHandle(popup), nullptr);
    // The first call left no menu behind, so a second one reports failure instead of destroying
    // something twice.
    EXPECT_FALSE(menu.DestroyMenu());
    // The object can be loaded again.
    EXPECT_TRUE(menu.LoadMenu(IDR_SKIN_MENU));
    // A popup removed by position goes with its object.
    popup = menu.GetSubMenu(0)->Handle();
    menu.RemoveItem(0, MF_BYPOSITION);
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    EXPECT_EQ(CIconMenu::FromHandle(popup), nullptr);
}

TEST_F(IconMenuTest, MeasureItem_SeparatorIsHalfABarAndItemsAddThePictureColumns)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendItem(0, 0, "");
    menu.AppendItem(0, 7, "Default item");
    menu.SetBoldItem(7);
    IconMenuMeasureRequest separator{menu.GetItem(0)};
    menu.MeasureItem(separator);
    EXPECT_EQ(separator.itemWidth, 0);
    EXPECT_EQ(separator.itemHeight, 9);
    IconMenuMeasureRequest item{menu.GetItem(1)};
    menu.MeasureItem(item);
    // The default item is measured in the normal weight.
    EXPECT_EQ(item.itemWidth, Width("Default item") + 33);
    EXPECT_EQ(item.itemHeight, 19);
    IconMenuSystemColors tall;
    tall.menuBarHeight = 24;
    SetIconMenuSystemColors(tall);
    // The same request is measured again, so the height must be worked out from the colours'
    // current bar height and not kept from the first call.
    menu.MeasureItem(item);
    EXPECT_EQ(item.itemHeight, 24);
}

TEST(IconMenuColors, FadeToWhite_MovesOnlyForFactorsUpToOne)
{
    struct Case
    {
        double factor;
        uint32_t expected;
    };
    // Each byte moves towards 255 by the factor, with the fraction dropped. For 0.7, 10 gives 10 +
    // 0.7 * 245 = 181 (0xB5), 36 gives 189 (0xBD) and 106 gives 210 (0xD2). Factors below 0 or
    // above 1 return the colour unchanged.
    const uint32_t color = 0x6A240A;
    for (const Case& c : {Case{1.0, 0xFFFFFF}, Case{0.0, color}, Case{-0.5, color}, Case{1.5, color},
                          Case{0.7, 0xD2BDB5}}) {
        EXPECT_EQ(FadeToWhite(color, c.factor), c.expected) << c.factor;
    }
}

// With the top bit set, the version in the low part gives level 1 for 4 and 0 for 3. Without it, 5
// gives 3 and 3 gives 2, and a false second argument holds 5 down to 2.
TEST(IconMenuShell, ShellLevel_FromTheVersionWord)
{
    EXPECT_EQ(ComputeShellLevel(0x80000004u, true), 1);
    EXPECT_EQ(ComputeShellLevel(0x80000003u, true), 0);
    EXPECT_EQ(ComputeShellLevel(5, true), 3);
    EXPECT_EQ(ComputeShellLevel(3, true), 2);
    EXPECT_EQ(ComputeShellLevel(5, false), 2);
}

// Paints a popup's single item into an image without opening a window. Mouse, check and gray
// states are simply bits in the request, so a test can combine them freely and read the result
// pixel by pixel.
class IconMenuDrawTest : public IconMenuTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base version, so the reset of colours and shell level has to
        // be called explicitly.
        IconMenuTest::SetUp();
        ASSERT_TRUE(menu.CreatePopupMenu());
        menu.AppendItem(0, 1, "Item");
        canvas = QImage(120, 19, QImage::Format_RGB32);
        canvas.fill(Qt::black);
    }
    void Draw(uint32_t state, int height = 19, bool printing = false)
    {
        // Each call starts on a new black image, so a pixel left by an earlier draw cannot satisfy
        // a later check. The painter ends with this method, before the pixels are read.
        canvas = QImage(120, height, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        IconMenuDrawRequest request;
        request.painter = &painter;
        request.rect = {0, 0, 120, height};
        request.itemId = 1;
        request.menu = menu.Handle();
        request.state = state;
        request.itemData = menu.GetItem(0);
        request.printing = printing;
        menu.DrawItem(request);
    }
    // Matches the colour exactly, so blended edges of letters do not count. Tests pass 25 for
    // fromX to skip the picture column and look only at the text area.
    bool HasColor(const QColor& color, int fromX = 0) const
    {
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = fromX; x < canvas.width(); ++x)
                if (canvas.pixelColor(x, y) == color)
                    return true;
        return false;
    }

    CIconMenu menu;
    QImage canvas;
};

TEST_F(IconMenuDrawTest, FlatLook_GrayedItemUnderTheMouseShowsNoSelection)
{
    const IconMenuSystemColors& colors = GetIconMenuSystemColors();
    Draw(ODS_SELECTED | ODS_GRAYED);
    // Column 60 lies in the text area and column 2 in the picture column. Both must show their
    // plain backgrounds, although the selected bit is set along with the grayed one.
    EXPECT_EQ(canvas.pixelColor(60, 1), Bgr(colors.menu));
    EXPECT_EQ(canvas.pixelColor(2, 1), Bgr(colors.face));
    EXPECT_TRUE(HasColor(QColor(128, 128, 128), 25));
    Draw(ODS_SELECTED);
    // The flat selection is a faded fill inside a frame of the full highlight colour, hence two
    // different colours at (60, 1) and (0, 0).
    EXPECT_EQ(canvas.pixelColor(60, 1), Bgr(FadeToWhite(colors.highlight, 0.7)));
    EXPECT_EQ(canvas.pixelColor(0, 0), Bgr(colors.highlight));
}

TEST_F(IconMenuDrawTest, ClassicLook_GrayedItemUnderTheMouseIsHighlightedInTheColumnColour)
{
    IconMenuSystemColors classic;
    // Giving face and menu the same colour is the only difference from the setup of the flat
    // tests, and it brings up the classic look.
    classic.face = classic.menu = 0xC8D0D4;
    SetIconMenuSystemColors(classic);
    Draw(ODS_SELECTED | ODS_GRAYED);
    EXPECT_EQ(canvas.pixelColor(60, 1), Bgr(classic.highlight));
    EXPECT_TRUE(HasColor(Bgr(classic.face), 25));
    EXPECT_FALSE(HasColor(QColor(128, 128, 128), 25));
    // Not under the mouse it is embossed: the highlight copy and then the disabled colour.
    Draw(ODS_GRAYED);
    EXPECT_EQ(canvas.pixelColor(60, 1), Bgr(classic.face));
    EXPECT_TRUE(HasColor(QColor(128, 128, 128), 25));
    // The face has a lightness of 206, so only pixels above 216 count. That separates the light
    // copy of the embossed text from the background itself.
    bool lighter = false;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 25; x < canvas.width(); ++x)
            lighter = lighter || canvas.pixelColor(x, y).lightness() > Bgr(classic.face).lightness() + 10;
    EXPECT_TRUE(lighter);
}

TEST_F(IconMenuDrawTest, CheckedItemWithoutPictureShowsTheTick)
{
    const IconMenuSystemColors& colors = GetIconMenuSystemColors();
    Draw(ODS_CHECKED);
    // Flat look: the mark's box from (2, dy + 2), dy 0; the tick from (7, 6).
    EXPECT_EQ(canvas.pixelColor(2, 2), Bgr(colors.highlight));
    EXPECT_EQ(canvas.pixelColor(7, 8), Bgr(colors.menuText));
    EXPECT_EQ(canvas.pixelColor(13, 6), Bgr(colors.menuText));
    // This point is inside the tick's area but not on its line, so the box's faded fill must show
    // there.
    EXPECT_EQ(canvas.pixelColor(7, 6), Bgr(FadeToWhite(colors.highlight, 0.85)));
    // With a picture the box shows the checked state and there is no tick.
    CIconImageList images;
    images.pictures.assign(1, QImage(16, 16, QImage::Format_ARGB32));
    // A transparent picture lets the box behind it show, so (7, 8), where the tick's line was,
    // must now have the fill colour. The box with a picture also starts further out, at (1, 0)
    // instead of (2, 2).
    images.pictures[0].fill(Qt::transparent);
    menu.ModifyItem(nullptr, 1, &images, 0);
    Draw(ODS_CHECKED);
    EXPECT_EQ(canvas.pixelColor(7, 8), Bgr(FadeToWhite(colors.highlight, 0.85)));
    EXPECT_EQ(canvas.pixelColor(1, 0), Bgr(colors.highlight));
}

TEST_F(IconMenuDrawTest, LowItemGivesNoVerticalOffset)
{
    const IconMenuSystemColors& colors = GetIconMenuSystemColors();
    // With height 12 the formula would give (12 - 19) / 2 = -3 and push the box upwards; the
    // offset stays at 0 instead, so its corner is still at (2, 2).
    Draw(ODS_CHECKED, 12);
    EXPECT_EQ(canvas.pixelColor(2, 2), Bgr(colors.highlight));
    Draw(ODS_CHECKED, 29);
    // dy = (29 - 19) / 2 = 5.
    EXPECT_EQ(canvas.pixelColor(2, 7), Bgr(colors.highlight));
    EXPECT_NE(canvas.pixelColor(2, 2), Bgr(colors.highlight));
}

TEST_F(IconMenuDrawTest, BufferDC_OverAPrinterDrawsStraightIntoIt)
{
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter painter(&target);
        CBufferDC straight(painter, QRect(2, 2, 4, 4), true);
        EXPECT_FALSE(straight.IsMemory());
        EXPECT_EQ(&straight.Painter(), &painter);
        // Declared after the painter, the buffer is destroyed first and can still copy into it.
        // Until the end of this block the target stays black.
        CBufferDC buffered(painter, QRect(2, 2, 4, 4), false);
        ASSERT_TRUE(buffered.IsMemory());
        // The fill is larger than the buffer's rectangle on purpose. Only x and y from 2 to 5 may
        // arrive in the target, so (1, 1) and (6, 6) stay black.
        buffered.Painter().fillRect(QRect(0, 0, 10, 10), Qt::red);
        EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::black));
    }
    // Copied on destruction, and only its rectangle.
    EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(target.pixelColor(6, 6), QColor(Qt::black));
    // A grayed flat item drawn on a printer still comes out.
    Draw(ODS_GRAYED, 19, true);
    EXPECT_TRUE(HasColor(QColor(128, 128, 128), 25));
}

TEST_F(IconMenuTest, TrackPopupMenu_KeysChooseAnItemAndSkipSeparatorsAndGrayedOnes)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendItem(0, 11, "eleven");
    menu.AppendItem(0, 0, "");
    menu.AppendItem(MF_GRAYED, 12, "twelve");
    menu.AppendItem(0, 13, "thirteen");
    auto press = [](std::vector<int> keys) {
        // TrackPopupMenu does not return until the popup closes, so the keys are queued before the
        // call and delivered from its event loop. The list is captured by value because it is used
        // after press has returned.
        QTimer::singleShot(0, [keys] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup)
                return;
            for (int key : keys) {
                QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(popup, &event);
            }
        });
    };
    // Down twice: eleven, then past the separator to twelve (grayed, selectable but not chosen)...
    press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, nullptr), 13u);
    // Return on the grayed item chooses nothing and leaves the popup open, so Escape is needed to
    // close it, and the result is 0.
    press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTALIGN, 300, 100, nullptr), 0u);
    // With nothing selected, up reaches the last item first.
    press({Qt::Key_Up, Qt::Key_Return});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, nullptr), 13u);
}

TEST_F(IconMenuTest, TrackPopupMenu_ChoosesInsideASubMenu)
{
    CIconMenu outer;
    ASSERT_TRUE(outer.CreatePopupMenu());
    auto inner = std::make_unique<CIconMenu>();
    ASSERT_TRUE(inner->CreatePopupMenu());
    inner->AppendItem(0, 21, "twenty-one");
    inner->AppendItem(0, 22, "twenty-two");
    ASSERT_TRUE(outer.AppendItem(MF_POPUP, inner->Handle(), "more"));
    outer.AppendItem(0, 20, "twenty");
    auto send = [](QWidget* popup, std::vector<int> keys) {
        for (int key : keys) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(popup, &event);
        }
    };
    QTimer::singleShot(0, [send] {
        QWidget* first = QApplication::activePopupWidget();
        ASSERT_NE(first, nullptr);
        // The sub-menu's own loop runs inside the key press that opens it.
        QTimer::singleShot(0, [send, first] {
            QWidget* second = QApplication::activePopupWidget();
            ASSERT_NE(second, nullptr);
            EXPECT_NE(second, first);
            // Two steps down select the second inner item, 22. Return there ends both loops, and
            // the outer call hands back the inner command.
            send(second, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        });
        // Down selects "more", the first item, and Right opens its sub-menu.
        send(first, {Qt::Key_Down, Qt::Key_Right});
    });
    EXPECT_EQ(outer.TrackPopupMenu(TPM_RETURNCMD, 50, 50, nullptr), 22u);
}

}  // namespace
