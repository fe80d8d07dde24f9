// The chat view on a Qt text document; emoticons are document images.
#include "shell/ChatRichEdit.h"

#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/EmoticonPicker.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

// The chat font's 12-pixel height, as the point size the document measures in.
constexpr double kChatFontPoints = kChatDefaultTextSize / 20.0;

// Chat text arrives in GBK while the Qt document works in UTF-16; UTF-8 is the step between the
// two, here and in ToGbk.
QString ToQt(std::string_view gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

std::string ToGbk(const QString& text) { return platform::Utf8ToGbk(text.toStdString()); }

// A "\r\n" or a lone "\r" ends a line like "\n" does.
std::string NormaliseLineBreaks(std::string_view text)
{
    // The result is never longer than the input, so one reserve is enough. "a\r\nb\rc" becomes
    // "a\nb\nc".
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            // Skips the second half of a pair, which would otherwise give a blank line of its own.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Red is the low byte and the top byte is ignored: 8421440 (0x808040) becomes red 64, green 128,
// blue 128.
QColor FromColorRef(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// A blank, a control character or anything outside ASCII ends an address, so Chinese text written
// right behind one is not drawn into the link.
bool IsUrlCharacter(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7F && c != QLatin1Char('"') && c != QLatin1Char('<') &&
           c != QLatin1Char('>');
}

// The length of an address starting at index, or 0.
qsizetype UrlLengthAt(const QString& text, qsizetype index)
{
    static const char* const kStarts[] = {"http://", "https://", "ftp://", "www."};
    for (const char* start : kStarts) {
        QLatin1String prefix(start);
        if (text.mid(index, prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = index + prefix.size();
        while (end < text.size() && IsUrlCharacter(text[end]))
            ++end;
        // The prefix alone is no address: at least one address character has to follow it.
        if (end > index + prefix.size())
            return end - index;
    }
    return 0;
}

}  // namespace

CChatRichEdit::CChatRichEdit(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The limit counts paragraphs, not wrapped rows. Qt drops the oldest ones itself as new text
    // goes in.
    document()->setMaximumBlockCount(kChatMaxLines);
    m_chatFont.setFamily(ToQt(ChatDefaultFace()));
    m_chatFont.setPointSizeF(kChatFontPoints);
    m_chatFont.setWeight(QFont::Normal);
}

CChatRichEdit::~CChatRichEdit() = default;

// The font goes to three places: the member that PlainFormat reads, the widget, and the document's
// default. Text already in the view keeps the size it was inserted with.
void CChatRichEdit::SetChatFont()
{
    m_chatFont = QFont(ToQt(ChatDefaultFace()));
    m_chatFont.setPointSizeF(kChatFontPoints);
    m_chatFont.setWeight(QFont::Normal);
    setFont(m_chatFont);
    document()->setDefaultFont(m_chatFont);
    update();
}

void CChatRichEdit::ClearChat()
{
    document()->clear();
}

// An emptied document still has one block, so this gives 1, not 0, after ClearChat.
int CChatRichEdit::LineCount() const { return document()->blockCount(); }

// Sets each attribute outright, so that nothing from the text before the insertion point carries
// over into the next segment.
QTextCharFormat CChatRichEdit::PlainFormat() const
{
    QTextCharFormat format;
    format.setFontFamilies({m_chatFont.family()});
    format.setFontPointSize(kChatFontPoints);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setAnchor(false);
    format.setForeground(QColor(Qt::black));
    return format;
}

// Segments go in one after another at the end, and the view scrolls once after the last of them.
void CChatRichEdit::AppendMarkup(std::string_view text)
{
    for (const ChatSegment& segment : SplitChatMarkup(text))
        AppendSegment(segment);
    ScrollToBottom();
}

// Looks for a single tag at the very front; a later '<' stays text, and so does a leading one with
// no '>' after it. "<x>hi" gives the tag "<x>" and the text "hi". Unlike AppendMarkup it does not
// scroll.
void CChatRichEdit::AppendTagged(std::string_view segmentText)
{
    ChatSegment segment;
    segment.text = segmentText;
    if (!segmentText.empty() && segmentText.front() == '<') {
        size_t close = segmentText.find('>');
        if (close != std::string_view::npos) {
            segment.hasTag = true;
            segment.tag = segmentText.substr(0, close + 1);
            segment.text = segmentText.substr(close + 1);
        }
    }
    AppendSegment(segment);
}

void CChatRichEdit::AppendSegment(const ChatSegment& segment)
{
    // A tag without text must still go on, since it may carry an emoticon.
    if (!segment.hasTag && segment.text.empty())
        return;
    QTextCharFormat format = PlainFormat();
    if (segment.hasTag) {
        // The size limit and the link permission count as they stand at this moment, so a caller
        // that wants others must set them before appending. Text already shown does not change
        // with them.
        ChatTagFormat tag = ParseChatTag(segment.tag, m_maxTextSize, m_linksAllowed != 0);
        // Tag sizes are twentieths of a point: 300 gives 15 points.
        format.setFontPointSize(tag.size / 20.0);
        format.setForeground(FromColorRef(tag.color));
        if (tag.face.empty())
            format.setFontFamilies(QStringList());
        else
            format.setFontFamilies({ToQt(tag.face)});
        if (tag.bold)
            format.setFontWeight(QFont::Bold);
        if (tag.italic)
            format.setFontItalic(true);
        if (tag.underline)
            format.setFontUnderline(true);
        if (tag.link) {
            format.setAnchor(true);
            // The whole segment text is the link's target, so a click on any part of it reports
            // all of it.
            format.setAnchorHref(ToQt(segment.text));
            format.setFontUnderline(true);
        }
        // The picture goes in before the tag's text, at the end of what is already shown.
        if (tag.faceNumber >= 0)
            InsertFace(tag.faceNumber);
    }
    if (!segment.text.empty())
        InsertText(std::string(segment.text), format);
}

void CChatRichEdit::InsertText(const std::string& gbkText, const QTextCharFormat& format)
{
    QString text = ToQt(NormaliseLineBreaks(gbkText));
    // Text that is already a link is not searched, or its target would be split up by an address
    // inside it.
    if (m_autoUrlDetect && !format.isAnchor()) {
        InsertWithDetectedLinks(text, format);
        return;
    }
    // A cursor of its own, moved to the end, puts the text there wherever the user has clicked or
    // selected.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
}

// Walks the text once, with plainStart marking the first character not yet inserted. For "see ", a
// 9-character address and " ok", 4 characters go in plain, 9 as a link, plainStart becomes 13 and
// the last 3 go in plain.
void CChatRichEdit::InsertWithDetectedLinks(const QString& text, const QTextCharFormat& format)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    qsizetype plainStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype length = (i == 0 || !IsUrlCharacter(text[i - 1])) ? UrlLengthAt(text, i) : 0;
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > plainStart)
            cursor.insertText(text.mid(plainStart, i - plainStart), format);
        // The link keeps the colour, face and size of the text around it and adds only the anchor
        // and the underline.
        QTextCharFormat link = format;
        link.setAnchor(true);
        link.setAnchorHref(text.mid(i, length));
        link.setFontUnderline(true);
        cursor.insertText(text.mid(i, length), link);
        i += length;
        plainStart = i;
    }
    if (plainStart < text.size())
        cursor.insertText(text.mid(plainStart), format);
}

bool CChatRichEdit::InsertFace(int32_t number)
{
    if (number < 0)
        return false;
    // The longest name, ten digits with ".bmp" and the terminator, takes 15 bytes.
    char name[16];
    std::snprintf(name, sizeof(name), "%d.bmp", int(number));
    const std::string path = m_faceDir + name;
    if (!platform::FileExists(path))
        return false;
    // This name is both the key of the document's picture store and the name in the image format,
    // which is how Qt finds the picture when it draws.
    const QUrl url(QStringLiteral("face:%1").arg(number));
    // A face already shown is taken from the document instead of being read again.
    QImage picture = document()->resource(QTextDocument::ImageResource, url).value<QImage>();
    if (picture.isNull()) {
        picture = LoadFaceBitmap(platform::NativePath(path));
        if (picture.isNull())
            return false;
        // Must come before the insertion, because the inserted image holds only the name and not
        // the pixels.
        document()->addResource(QTextDocument::ImageResource, url, picture);
    }
    QTextImageFormat image;
    image.setName(url.toString());
    image.setWidth(picture.width());
    image.setHeight(picture.height());
    image.setProperty(kChatFaceNumberProperty, int(number));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(image);
    return true;
}

void CChatRichEdit::ScrollToBottom()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Both anchorAt and the mouse events of a text edit use viewport coordinates, so the point needs
// no conversion.
std::string CChatRichEdit::LinkTextAt(const QPoint& viewportPoint) const
{
    QString href = anchorAt(viewportPoint);
    return href.isEmpty() ? std::string() : ToGbk(href);
}

void CChatRichEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        std::string link = LinkTextAt(event->position().toPoint());
        if (!link.empty()) {
            // The press and its release belong to the link, not to a selection.
            m_swallowRelease = true;
            event->accept();
            // The release flag is already set here, so a release that arrives while the handler
            // still runs is swallowed too. Without a handler the click has no further effect.
            if (m_linkHandler)
                m_linkHandler(link);
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void CChatRichEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases of other buttons pass through and leave the flag set for the left one.
    if (m_swallowRelease && event->button() == Qt::LeftButton) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}
