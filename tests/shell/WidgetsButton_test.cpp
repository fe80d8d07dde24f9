// The image button and the link label offscreen: state colours and shading, icon placement
// and pressing, hover tracking by mouse messages, tips, refused icons, link colours, cursors
// and clicks.
#include "shell/controls/ControlSupport.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/LinkLabel.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the widgets by sending Qt events straight to them and by painting into images, so apart
// from the focus test no window has to be shown. The fixture sees to a QApplication for the suite
// and collects the engine's log lines; its helpers make solid pictures, paint a button and send
// moves, enters, leaves and clicks. A typical test sets colours or icons, sends an event, then
// checks the hover state or reads a pixel back. Colours hold red in the low byte, so pure red
// reads 0x0000FF and pure blue 0xFF0000.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

class WidgetsButtonTest : public ::testing::Test
{
protected:
    // Makes an application only where none exists, since Qt allows one at a time. The arguments
    // are static because QApplication keeps referring to them for as long as it lives.
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "WidgetsButton_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    // Ends the application made above; one that existed before is not held here and stays.
    static void TearDownTestSuite() { s_app.reset(); }
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown has to take it out before the object goes.
        SetEngineLogSink([this](std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override
    {
        SetEngineLogSink({});
        // The opener is set for the whole process; a test that changed it must not affect the
        // next.
        platform::SetUrlOpener("xdg-open");
    }

    static QPixmap Solid(int width, int height, QColor color)
    {
        QPixmap pixmap(width, height);
        pixmap.fill(color);
        return pixmap;
    }
    static QImage Paint(CImageButton& button)
    {
        // A button of size 0 would give a null image, on which no painter can work, so at least
        // one pixel is kept.
        QImage image(button.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        // A colour the tests do not expect, so a spot left unpainted cannot pass for a right one.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        button.PaintTo(painter);
        return image;
    }
    static uint32_t PixelAt(const QImage& image, int x, int y) { return controls::ToColorRef(image.pixelColor(x, y)); }
    // The event's own button stays NoButton, since a move is not caused by one; those held down go
    // in the last argument. sendEvent returns after the widget has handled the event, so its state
    // can be checked at once.
    static void MoveMouse(QWidget& widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }
    static void Enter(QWidget& widget, QPoint at)
    {
        QEnterEvent enter{QPointF(at), QPointF(at), widget.mapToGlobal(QPointF(at))};
        QApplication::sendEvent(&widget, &enter);
    }
    static void Leave(QWidget& widget)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
    // The press lists the left button as held and the release lists none, as Qt itself reports
    // them. The point goes to the widget unchecked, so a click outside it can be tried as well.
    static void Click(QWidget& widget, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }

    // An emoticon button as the picker makes them: white backgrounds, the hovered one darkened
    // all the way.
    static void MakeFaceButton(CImageButton& button)
    {
        button.resize(24, 24);
        button.SetStateColor(CImageButton::BTNST_COLOR_BK_IN, kWhite);
        button.SetStateColor(CImageButton::BTNST_COLOR_BK_OUT, kWhite);
        // Works on the colour stored just above, so the order matters: 255 - 255 = 0 in each
        // channel makes black.
        button.ShadeStateColor(CImageButton::BTNST_COLOR_BK_IN, -255);
        button.SetIcons(Solid(8, 8, Qt::red));
    }

    std::vector<std::string> m_log;
    // Shared by the suite, unlike the log, which starts empty with each test's new fixture object.
    static inline std::unique_ptr<QApplication> s_app;
};

TEST_F(WidgetsButtonTest, ImageButton_FaceButtonIsBlackWhileHoveredAndWhiteOtherwise)
{
    CImageButton button;
    MakeFaceButton(button);
    EXPECT_EQ(button.GetStateColor(CImageButton::BTNST_COLOR_BK_IN), kBlack);

    // Pixel (1, 1) lies outside the icon, which covers 8 to 15 both ways, so it shows the
    // background.
    EXPECT_EQ(PixelAt(Paint(button), 1, 1), kWhite);
    Enter(button, {5, 5});
    ASSERT_TRUE(button.IsHovered());
    EXPECT_EQ(PixelAt(Paint(button), 1, 1), kBlack);
    Leave(button);
    EXPECT_FALSE(button.IsHovered());
    EXPECT_EQ(PixelAt(Paint(button), 1, 1), kWhite);
}

TEST_F(WidgetsButtonTest, ImageButton_ShadeStateColorKeepsChannelsInRangeAndRefusesBadArguments)
{
    struct Case
    {
        uint32_t color;
        int shade;
        int result;
        uint32_t expected;
    };
    // Each channel is shifted alone and held within 0 to 255: 200 + 100 stops at 255 and 80 - 100
    // at 0. A shade beyond 255 either way is refused and the stored colour stays as it was.
    const Case cases[] = {
        {controls::MakeColorRef(200, 100, 50), 100, CImageButton::BTNST_OK, controls::MakeColorRef(255, 155, 105)},
        {controls::MakeColorRef(80, 150, 200), -100, CImageButton::BTNST_OK, controls::MakeColorRef(0, 70, 120)},
        {controls::MakeColorRef(10, 20, 30), 5, CImageButton::BTNST_OK, controls::MakeColorRef(15, 25, 35)},
        {controls::MakeColorRef(10, 20, 30), 256, CImageButton::BTNST_BADPARAM, controls::MakeColorRef(10, 20, 30)},
        {controls::MakeColorRef(10, 20, 30), -256, CImageButton::BTNST_BADPARAM, controls::MakeColorRef(10, 20, 30)},
    };
    for (const Case& test : cases) {
        CImageButton button;
        ASSERT_EQ(button.SetStateColor(CImageButton::BTNST_COLOR_BK_OUT, test.color), CImageButton::BTNST_OK);
        EXPECT_EQ(button.ShadeStateColor(CImageButton::BTNST_COLOR_BK_OUT, test.shade), test.result) << test.shade;
        EXPECT_EQ(button.GetStateColor(CImageButton::BTNST_COLOR_BK_OUT), test.expected) << test.shade;
    }
    CImageButton button;
    EXPECT_EQ(button.SetStateColor(6, kWhite), CImageButton::BTNST_INVALIDINDEX);
    // A negative index has to be caught too, before it is used to reach a colour.
    EXPECT_EQ(button.SetStateColor(-1, kWhite), CImageButton::BTNST_INVALIDINDEX);
    EXPECT_EQ(button.ShadeStateColor(6, 10), CImageButton::BTNST_INVALIDINDEX);
}

TEST_F(WidgetsButtonTest, ImageButton_PressingAnIconOnlyButtonMovesTheIconOnePixelRightAndDown)
{
    CImageButton button;
    MakeFaceButton(button);
    const QPoint normal = button.IconPosition();
    // An icon without a caption is centred: (24 - 8) / 2 = 8.
    EXPECT_EQ(normal, QPoint(8, 8));
    EXPECT_EQ(PixelAt(Paint(button), 8, 8), 0x0000FFu);

    // Set directly, without any mouse event, so the dark background below comes from the press and
    // not from a hover.
    button.setDown(true);
    EXPECT_EQ(button.IconPosition(), normal + QPoint(1, 1));
    const QImage pressed = Paint(button);
    EXPECT_EQ(PixelAt(pressed, 8, 8), kBlack);  // hovered-or-pressed background
    EXPECT_EQ(PixelAt(pressed, 9, 9), 0x0000FFu);
    // The last pixel of the moved icon: 9 + 8 - 1 = 16.
    EXPECT_EQ(PixelAt(pressed, 16, 16), 0x0000FFu);
}

TEST_F(WidgetsButtonTest, ImageButton_ShowsTheOutIconNormallyAndTheInIconWhileHovered)
{
    CImageButton button;
    button.resize(20, 20);
    // The hovered icon comes first and the normal one second, so blue shows at rest.
    ASSERT_EQ(button.SetIcons(Solid(10, 10, Qt::red), Solid(10, 10, Qt::blue)), CImageButton::BTNST_OK);
    EXPECT_EQ(PixelAt(Paint(button), 10, 10), 0xFF0000u);
    // A move alone starts the hover; no enter event was sent.
    MoveMouse(button, {3, 3});
    EXPECT_EQ(PixelAt(Paint(button), 10, 10), 0x0000FFu);
}

TEST_F(WidgetsButtonTest, ImageButton_MovingFromOneButtonStraightToTheNextMovesTheHover)
{
    // Declared before its buttons, so it is destroyed after them; a parent that went first would
    // try to delete children that live on the stack.
    QWidget parent;
    CImageButton first(&parent);
    CImageButton second(&parent);
    first.setGeometry(0, 0, 24, 24);
    second.setGeometry(24, 0, 24, 24);
    MoveMouse(first, {20, 5});
    EXPECT_TRUE(first.IsHovered());
    // The next move lands on the neighbour: the first sees a point outside itself, then leaves.
    MoveMouse(first, {26, 5});
    Leave(first);
    Enter(second, {2, 5});
    MoveMouse(second, {2, 5});
    EXPECT_FALSE(first.IsHovered());
    EXPECT_TRUE(second.IsHovered());
}

TEST_F(WidgetsButtonTest, ImageButton_ADragFromElsewhereDoesNotLightTheButtonButEndsAHover)
{
    CImageButton button;
    button.resize(24, 24);
    // The button is already held when the pointer arrives, so this is a drag that began somewhere
    // else.
    MoveMouse(button, {5, 5}, Qt::LeftButton);
    EXPECT_FALSE(button.IsHovered());
    MoveMouse(button, {5, 5});
    EXPECT_TRUE(button.IsHovered());
    // The same held button, but now outside the widget, which is enough to end the hover.
    MoveMouse(button, {40, 5}, Qt::LeftButton);
    EXPECT_FALSE(button.IsHovered());
}

TEST_F(WidgetsButtonTest, ImageButton_DisablingEndsTheHover)
{
    CImageButton button;
    MakeFaceButton(button);
    MoveMouse(button, {5, 5});
    ASSERT_TRUE(button.IsHovered());
    button.setEnabled(false);
    EXPECT_FALSE(button.IsHovered());
    button.SetCaption(GBK_TEXT("表情"));
    const QImage image = Paint(button);  // embossed icon and caption
    // The white background at rest is back, although no leave event came.
    EXPECT_EQ(PixelAt(image, 1, 1), kWhite);
}

TEST_F(WidgetsButtonTest, ImageButton_FocusedButtonUsesTheFocusBackgroundAndLosingFocusEndsTheHover)
{
    QWidget window;
    CImageButton button(&window);
    CImageButton next(&window);
    button.setGeometry(0, 0, 24, 24);
    next.setGeometry(30, 0, 24, 24);
    button.SetStateColor(CImageButton::BTNST_COLOR_BK_FOCUS, controls::MakeColorRef(1, 2, 3));
    window.show();
    window.activateWindow();
    button.setFocus();
    QApplication::processEvents();
    // Some platforms give a test window no focus; skipping keeps that from counting as a failure.
    if (!button.hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    Leave(button);  // the pointer may rest where the window opened
    EXPECT_EQ(PixelAt(Paint(button), 1, 1), controls::MakeColorRef(1, 2, 3));
    MoveMouse(button, {5, 5});
    // The hover colour goes before the focus colour when both apply.
    EXPECT_EQ(PixelAt(Paint(button), 1, 1), button.GetStateColor(CImageButton::BTNST_COLOR_BK_IN));
    next.setFocus();
    // Focus changes may be delivered through the event loop, so it is run before the state is
    // read.
    QApplication::processEvents();
    EXPECT_FALSE(button.IsHovered());
    // Disabled while focused: the focus moves on to the next control.
    button.setFocus();
    QApplication::processEvents();
    button.setEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(button.hasFocus());
}

TEST_F(WidgetsButtonTest, ImageButton_RefusedIconsLeaveTheButtonWithout)
{
    CImageButton button;
    // Both icons are set first, so the refusals below show that old icons are dropped and not
    // kept.
    ASSERT_EQ(button.SetIcons(Solid(8, 8, Qt::red), Solid(8, 8, Qt::blue)), CImageButton::BTNST_OK);
    EXPECT_EQ(button.SetIcons(QPixmap(), Solid(8, 8, Qt::blue)), CImageButton::BTNST_INVALIDRESOURCE);
    EXPECT_FALSE(button.HasIconIn());
    EXPECT_FALSE(button.HasIconOut());
    // Only the second picture is too large, by one pixel, yet the first is not kept either.
    EXPECT_EQ(button.SetIcons(Solid(8, 8, Qt::red), Solid(controls::kMaxPictureSide + 1, 1, Qt::blue)),
              CImageButton::BTNST_INVALIDRESOURCE);
    EXPECT_FALSE(button.HasIconIn());
    // No program resource of that number.
    EXPECT_EQ(button.SetIcons(123456, 0), CImageButton::BTNST_INVALIDRESOURCE);
    button.resize(0, 0);
    // Nothing is compared; painting a button without size or icons just has to come through.
    Paint(button);
}

TEST_F(WidgetsButtonTest, ImageButton_CaptionStartsAtTheIconsRightEdge)
{
    CImageButton button;
    button.resize(80, 24);
    button.SetIcons(Solid(16, 16, Qt::red));
    button.SetCaption(GBK_TEXT("表情"));
    EXPECT_EQ(button.Caption(), GBK_TEXT("表情"));
    // With a caption the icon moves to the left, 3 pixels in, and stays centred in height: (24 -
    // 16) / 2 = 4. The caption then starts at 3 + 16 = 19.
    EXPECT_EQ(button.IconPosition(), QPoint(3, 4));
    EXPECT_EQ(button.CaptionRect().left(), 19);
    button.setDown(true);
    // The caption moves with the pressed icon, one pixel right and down.
    EXPECT_EQ(button.CaptionRect().left(), 20);
    EXPECT_EQ(button.CaptionRect().top(), 1);
}

TEST_F(WidgetsButtonTest, ImageButton_ADoubleClickCountsAsASecondClick)
{
    CImageButton button;
    MakeFaceButton(button);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    Click(button, {5, 5});
    // Qt sends a double click in place of the second press, followed by an ordinary release, so
    // the widget must treat it as a press or the second click is lost.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 2);
    // Outside the button is no click.
    Click(button, {30, 5});
    EXPECT_EQ(clicks, 2);
}

TEST_F(WidgetsButtonTest, ImageButton_TipIgnoresATextWithoutDataAndActivatesOnRequest)
{
    CImageButton button;
    // A default string_view has a null data pointer. It is ignored as a whole, including the
    // request to activate.
    button.SetTip(std::string_view(), true);
    EXPECT_FALSE(button.IsTipActive());
    // The text is stored even though the tip stays off.
    button.SetTip(GBK_TEXT("微笑"), false);
    EXPECT_EQ(button.TipText(), GBK_TEXT("微笑"));
    EXPECT_FALSE(button.IsTipActive());
    button.SetTip(GBK_TEXT("大笑"), true);
    EXPECT_TRUE(button.IsTipActive());
    EXPECT_EQ(button.TipText(), GBK_TEXT("大笑"));
}

TEST_F(WidgetsButtonTest, LinkLabel_WhiteColoursStayWhiteAndANullCursorIsTheArrow)
{
    CLinkLabel label;
    // With red in the low byte this is a blue: red 0, green 0, blue EE.
    EXPECT_EQ(label.LinkColor(), 0xEE0000u);
    EXPECT_EQ(label.VisitedColor(), 0x8B1A55u);
    EXPECT_TRUE(label.HasHoverCursor());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);

    // An empty optional means no hover cursor, and the label falls back to the plain arrow.
    label.SetHoverCursor(std::nullopt);
    EXPECT_FALSE(label.HasHoverCursor());
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);

    label.resize(60, 16);
    // White has all colour bits set, so it must not be taken for a colour that was not given.
    label.SetLinkColors(kWhite, kWhite, kWhite);
    EXPECT_EQ(label.TextColor(), kWhite);
    MoveMouse(label, {5, 5});
    ASSERT_TRUE(label.IsHovered());
    EXPECT_EQ(label.TextColor(), kWhite);
}

TEST_F(WidgetsButtonTest, LinkLabel_HoverChangesTheColourUntilTheMouseLeaves)
{
    CLinkLabel label;
    label.resize(60, 16);
    label.SetLinkColors(kBlack, kBlack);  // hover: the system highlight
    // Asked of the palette, as the highlight colour depends on the platform's style.
    const uint32_t highlight = controls::ToColorRef(QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(label.HoverColor(), highlight);
    MoveMouse(label, {5, 5});
    EXPECT_EQ(label.TextColor(), highlight);
    MoveMouse(label, {100, 5});  // outside while the mouse is held by the label
    EXPECT_FALSE(label.IsHovered());
    EXPECT_EQ(label.TextColor(), kBlack);
}

TEST_F(WidgetsButtonTest, LinkLabel_DrawsItsTextTransparentlyInTheLinkColour)
{
    CLinkLabel label;
    label.resize(40, 16);
    label.SetLinkColors(kBlack, kBlack, kWhite);
    label.SetText(GBK_TEXT("同意"));
    EXPECT_EQ(label.Text(), GBK_TEXT("同意"));
    // The text serves as the tip as well.
    EXPECT_EQ(label.TipText(), GBK_TEXT("同意"));
    QImage image(label.size(), QImage::Format_ARGB32);
    // Green is none of the label's colours, so any green left afterwards is background showing
    // through.
    image.fill(Qt::green);
    // Left to its default flags, render would also fill in the window background and hide the
    // green.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int black = 0;
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t pixel = PixelAt(image, x, y);
            // The edges of letters are blended with the green, so dark pixels are counted by a
            // limit on red and green and not by exact black.
            black += (pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60;
            green += pixel == 0x00FF00u;
        }
    EXPECT_GT(black, 0);
    // More than 320 of the 640 pixels must be untouched, which a filled background would not
    // leave.
    EXPECT_GT(green, image.width() * image.height() / 2);
}

TEST_F(WidgetsButtonTest, LinkLabel_MarkupInANameStaysPlainText)
{
    CLinkLabel label;
    label.SetText("<img src=\"file:///etc/passwd\"><b>x</b>");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The tip is wrapped as rich text with the name escaped inside it, so the markup shows as
    // letters and is not acted on.
    const QString tip = controls::PlainTip(label.TipText());
    EXPECT_TRUE(tip.startsWith(QStringLiteral("<qt>")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    // An empty text stays empty and is not wrapped; Qt shows no tip for an empty string.
    EXPECT_TRUE(controls::PlainTip("").isEmpty());
}

TEST_F(WidgetsButtonTest, LinkLabel_ClickNotifiesAndOpensOnlyWebAddresses)
{
    CLinkLabel label;
    label.resize(40, 16);
    int clicks = 0;
    QObject::connect(&label, &CLinkLabel::clicked, [&clicks] { ++clicks; });
    // No address is set yet, so the click just notifies.
    Click(label, {5, 5});
    EXPECT_EQ(clicks, 1);

    label.SetUrl("file:///etc/passwd");
    Click(label, {5, 5});
    // The signal comes even when the address is refused; only the opening is held back.
    EXPECT_EQ(clicks, 2);
    ASSERT_FALSE(m_log.empty());
    EXPECT_NE(m_log.back().find("not opened"), std::string::npos);

    // Emptied so that the check after the next click sees that click's lines alone.
    m_log.clear();
    // A command that does nothing, so the accepted address starts no browser.
    platform::SetUrlOpener("true");
    label.SetUrl("http://example.com/rules/yorv.html");
    Click(label, {5, 5});
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(m_log.empty());

    // A release outside the label is no click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    // The label is 40 wide, so 90 is well outside. The press was inside, which shows that the
    // place of the release decides too.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(90, 5), QPointF(90, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
    EXPECT_EQ(clicks, 3);
}

}  // namespace
