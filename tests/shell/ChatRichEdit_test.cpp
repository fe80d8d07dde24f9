// The chat view: marked-up texts as document formats, emoticon pictures and links.
#include "shell/ChatRichEdit.h"

#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Feeds marked-up strings to a CChatRichEdit and judges the QTextDocument that comes out. Pieces
// flattens the document into runs of text and pictures, PlainText joins them, and Find picks a run
// by its exact text so that its character format can be checked. The fixture points the program
// folder at a temporary directory and applies the chat font and size limit before a test appends
// anything. Tests that need a picture file write it into the face folder first, because the widget
// looks for it while appending.
struct Piece
{
    std::string text;  // UTF-8; an image is "[face N]"
    QTextCharFormat format;
};

// Walks blocks, then the fragments inside them. Line ends are not characters in a QTextDocument,
// so a "\n" piece with an empty format stands for the step from one block to the next.
std::vector<Piece> Pieces(const QTextDocument& document)
{
    std::vector<Piece> pieces;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The first block gets no newline, so n blocks give n - 1 newlines and a document with one
        // empty block gives no pieces.
        if (block != document.begin())
            pieces.push_back({"\n", QTextCharFormat()});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                int number = format.property(kChatFaceNumberProperty).toInt();
                // Qt joins neighbouring characters of equal format into one fragment, and a
                // picture takes one character. Two equal faces in a row are thus one fragment of
                // length 2 and need two pieces.
                for (int i = 0; i < fragment.length(); ++i)
                    pieces.push_back({"[face " + std::to_string(number) + "]", format});
            } else {
                pieces.push_back({fragment.text().toStdString(), format});
            }
        }
    }
    return pieces;
}

std::string PlainText(const QTextDocument& document)
{
    std::string text;
    for (const Piece& piece : Pieces(document))
        text += piece.text;
    return text;
}

class ChatRichEditTest : public testing::Test
{
protected:
    // The fixture holds a widget as a member, and Qt needs its application object before a widget
    // is built. This runs before the first fixture object is constructed.
    static void SetUpTestSuite() { EnsureQtTestApplication(); }
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, so TearDown must remove it or one test would see the faces of another.
        root = std::filesystem::temp_directory_path() / ("chat_rich_edit_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "face");
        platform::SetProgramDir(root.string() + "/");
        edit.SetFaceDir(platform::ProgramDirGbk() + "face\\");
        edit.SetChatFont();
        // Sizes in markup are twentieths of a point, so this limit of 300 is 15 points.
        edit.SetMaxTextSize(300);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // A failed assertion in here returns from this helper alone; the calling test carries on.
    void WriteFace(int number, QColor color = Qt::red)
    {
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(QString::fromStdString((root / "face" / (std::to_string(number) + ".bmp")).string()),
                                 "BMP"));
    }
    // The piece whose text is exactly this.
    const Piece* Find(const std::vector<Piece>& pieces, const std::string& text)
    {
        for (const Piece& piece : pieces)
            if (piece.text == text)
                return &piece;
        // Callers assert on the pointer before using it, since a run that was split or merged
        // differently is not found.
        return nullptr;
    }

    std::filesystem::path root;
    CChatRichEdit edit;
};

TEST_F(ChatRichEditTest, ColoursSizesAndEmphasisReachTheDocument)
{
    // Colours hold red in the lowest byte, so 255 is pure red, and s=240 is 240 / 20 = 12 points.
    // The empty tag goes back to the defaults.
    edit.AppendMarkup("plain<c=255,s=240>red<>back<c=32768,e=bu>green");
    auto pieces = Pieces(*edit.document());
    EXPECT_EQ(PlainText(*edit.document()), "plainredbackgreen");

    const Piece* plain = Find(pieces, "plain");
    ASSERT_TRUE(plain);
    // Text before the first tag shows the defaults that SetUp left: black, 9 points, normal
    // weight.
    EXPECT_EQ(plain->format.foreground().color(), QColor(0, 0, 0));
    EXPECT_DOUBLE_EQ(plain->format.fontPointSize(), 9.0);
    EXPECT_EQ(plain->format.fontWeight(), QFont::Normal);

    const Piece* red = Find(pieces, "red");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->format.foreground().color(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(red->format.fontPointSize(), 12.0);

    const Piece* back = Find(pieces, "back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format.foreground().color(), QColor(0, 0, 0));
    EXPECT_DOUBLE_EQ(back->format.fontPointSize(), 9.0);
    EXPECT_EQ(back->format.fontFamilies().toStringList(), QStringList{QString::fromUtf8("宋体")});

    const Piece* green = Find(pieces, "green");
    ASSERT_TRUE(green);
    // 32768 is 0x008000: green 128.
    EXPECT_EQ(green->format.foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(green->format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(green->format.fontUnderline());
    // The effect letters were b and u, so italic must stay off.
    EXPECT_FALSE(green->format.fontItalic());
}

TEST_F(ChatRichEditTest, SizeAboveTheMaximumShowsAtTheMaximum)
{
    // 5000 would be 250 points; the limit of 300 from SetUp holds it at 300 / 20 = 15.
    edit.AppendMarkup("<s=5000>big");
    const Piece* big = Find(Pieces(*edit.document()), "big");
    ASSERT_TRUE(big);
    EXPECT_DOUBLE_EQ(big->format.fontPointSize(), 15.0);
}

TEST_F(ChatRichEditTest, FaceSettingWithoutCommaNamesNoFace)
{
    // A face name counts when a comma ends it. The first tag closes without one, so x gets no
    // family at all, not even the default one.
    edit.AppendMarkup("<c=1,f=Arial>x<f=Arial,>y");
    auto pieces = Pieces(*edit.document());
    const Piece* x = Find(pieces, "x");
    const Piece* y = Find(pieces, "y");
    ASSERT_TRUE(x && y);
    EXPECT_TRUE(x->format.fontFamilies().toStringList().isEmpty());
    EXPECT_EQ(y->format.fontFamilies().toStringList(), QStringList{"Arial"});
}

TEST_F(ChatRichEditTest, LettersOfAFaceNameCountAsEffectsOnlyWhileLinksAreAllowed)
{
    edit.AllowLinks(true);
    edit.AppendMarkup("<e=b,f=Arial,>linked");
    // The switch acts on text appended from now on; the text already in the document keeps its
    // link.
    edit.AllowLinks(false);
    edit.AppendMarkup("<e=b,f=Arial,>unlinked");
    auto pieces = Pieces(*edit.document());
    const Piece* linked = Find(pieces, "linked");
    const Piece* unlinked = Find(pieces, "unlinked");
    ASSERT_TRUE(linked && unlinked);
    EXPECT_EQ(linked->format.fontWeight(), QFont::Bold);
    // Arial contains an i and an l. The i gives italic in both appends, while the l makes a link
    // just in the first, where links are allowed.
    EXPECT_TRUE(linked->format.fontItalic());
    EXPECT_TRUE(linked->format.isAnchor());
    EXPECT_EQ(linked->format.anchorHref(), "linked");
    EXPECT_TRUE(unlinked->format.fontItalic());
    EXPECT_FALSE(unlinked->format.isAnchor());
}

TEST_F(ChatRichEditTest, BracketWithoutCloseShowsAsText)
{
    edit.AppendMarkup("a<b");
    EXPECT_EQ(PlainText(*edit.document()), "a<b");
}

TEST_F(ChatRichEditTest, LineBreaksEndLines)
{
    // "\r\n" is one break, and a lone "\n" or "\r" is one each. The final "\r" opens an empty last
    // block, which Pieces reports as the trailing newline.
    edit.AppendMarkup("one\r\ntwo\nthree\r");
    EXPECT_EQ(PlainText(*edit.document()), "one\ntwo\nthree\n");
}

TEST_F(ChatRichEditTest, GbkTextIsShownAsItsCharacters)
{
    // Markup goes in as GBK bytes, while PlainText gives UTF-8, so the comparison covers the
    // conversion too.
    edit.AppendMarkup(GBK_TEXT(" 我说: ") + "<c=8421440>" + GBK_TEXT("你好") + "<>\r\n");
    EXPECT_EQ(PlainText(*edit.document()), " 我说: 你好\n");
}

TEST_F(ChatRichEditTest, PictureTagInsertsThePictureAtTheEndWithoutRemovingText)
{
    WriteFace(5);
    edit.AppendMarkup("x<><z=5>y");
    EXPECT_EQ(PlainText(*edit.document()), "x[face 5]y");
}

TEST_F(ChatRichEditTest, PictureDirectlyAfterTextKeepsTheText)
{
    WriteFace(5);
    edit.AppendMarkup("x<z=5>");
    EXPECT_EQ(PlainText(*edit.document()), "x[face 5]");
}

TEST_F(ChatRichEditTest, FiveDigitPictureNumberTakesTheFirstThree)
{
    // Just 123.bmp exists, so a picture appears if 12345 is cut to 123. The digits 4 and 5 must
    // not turn up as text either.
    WriteFace(123);
    edit.AppendMarkup("<><z=12345>");
    EXPECT_EQ(PlainText(*edit.document()), "[face 123]");
}

TEST_F(ChatRichEditTest, MissingOrBrokenPictureInsertsNothingAndTheRestStillShows)
{
    // Number 7 exists but cannot be decoded, and number 6 has no file. The temporary stream closes
    // at the end of this statement, so the file is complete before the markup is read.
    std::ofstream(root / "face" / "7.bmp") << "not a bitmap";
    edit.AppendMarkup("a<><z=6>b<><z=7>c");
    EXPECT_EQ(PlainText(*edit.document()), "abc");
    EXPECT_FALSE(edit.InsertFace(6));
    EXPECT_FALSE(edit.InsertFace(-1));
}

TEST_F(ChatRichEditTest, PictureClaimingAHugeSizeIsRefusedBeforeDecoding)
{
    // A bitmap header of 100000 x 100000 pixels at 24 bits, with no pixels behind it.
    std::string header(54, '\0');
    // Writes little-endian as bitmap headers require: 100000 is 0x000186A0 and becomes A0 86 01
    // 00.
    auto put32 = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    header[0] = 'B';
    header[1] = 'M';
    // The file size and the pixel offset are both 54, the 14-byte file header plus the 40-byte
    // info header, so the pixel data would start right where the file ends.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    // Width and height would need 100000 * 100000 * 3 bytes, about 30 GB, if memory were set aside
    // for them.
    put32(18, 100000);
    put32(22, 100000);
    header[26] = 1;
    header[28] = 24;
    std::ofstream(root / "face" / "8.bmp", std::ios::binary) << header;
    edit.AppendMarkup("a<><z=8>b");
    EXPECT_EQ(PlainText(*edit.document()), "ab");
}

TEST_F(ChatRichEditTest, AutomaticDetectionMarksAddressesAsLinks)
{
    edit.SetAutoUrlDetect(true);
    edit.AppendMarkup("see http://example.com/a?b=1 now");
    auto pieces = Pieces(*edit.document());
    // Finding this exact run shows that the link takes in the query and stops before the space.
    const Piece* link = Find(pieces, "http://example.com/a?b=1");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->format.isAnchor());
    EXPECT_EQ(PlainText(*edit.document()), "see http://example.com/a?b=1 now");
    const Piece* after = Find(pieces, " now");
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->format.isAnchor());
}

TEST_F(ChatRichEditTest, LeftPressOnALinkReportsItsTextAndIsConsumed)
{
    std::vector<std::string> clicked;
    // The handler refers to a local vector, so no click may be delivered after the test body ends.
    edit.SetLinkHandler([&](const std::string& text) { clicked.push_back(text); });
    edit.resize(300, 200);
    edit.show();
    edit.AllowLinks(true);
    edit.AppendMarkup("<s=300,e=l>http://example.com<>");
    // Lets the show and layout events run first, because the caret rectangle below depends on the
    // laid-out text.
    QApplication::processEvents();
    QTextCursor cursor(edit.document());
    // Position 3 lies inside the link text, so the middle of its caret rectangle is a point on the
    // link.
    cursor.setPosition(3);
    QPoint point = edit.cursorRect(cursor).center();
    // Checked before the click, so that a missed point is not mistaken for a silent handler.
    ASSERT_EQ(edit.LinkTextAt(point), "http://example.com");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), edit.viewport()->mapToGlobal(QPointF(point)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event goes to the viewport, whose coordinates cursorRect uses and where a scroll area
    // gets its mouse input.
    QApplication::sendEvent(edit.viewport(), &press);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], "http://example.com");
    EXPECT_FALSE(edit.textCursor().hasSelection());
}

TEST_F(ChatRichEditTest, HostileMarkupIsShownWithoutHarm)
{
    std::string text;
    // Each round joins an extreme size, a negative colour, an empty face name, a picture without a
    // file and unbalanced brackets. The run of x grows from 0 to 6 letters and starts over, which
    // shifts where the brackets fall.
    for (int i = 0; i < 400; ++i)
        text += "<s=2147483647,c=-1,f=,e=ubil,z=999999>" + std::string(i % 7, 'x') + "<<<>>>";
    edit.AppendMarkup(text);
    for (const Piece& piece : Pieces(*edit.document())) {
        if (!piece.format.isImageFormat()) {
            EXPECT_LE(piece.format.fontPointSize(), 15.0);
        }
    }
    edit.ClearChat();
    EXPECT_TRUE(PlainText(*edit.document()).empty());
}

}  // namespace
