// The icon menu's measuring and drawing: the flat look (a picture column in the button-face
// colour, a light selection box) and the classic look (3-D boxes around pictures, a solid
// highlight bar), the embossed picture of a grayed item, the check marks and the buffer.
#include "shell/IconMenu.h"

#include "platform/Gbk.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

// One palette serves the whole file: measuring and drawing read it through this reference, and
// SetIconMenuSystemColors overwrites it in place. A change shows at the next measure or paint,
// since nothing here triggers either.
IconMenuSystemColors& Colors()
{
    static IconMenuSystemColors colors;
    return colors;
}

// This system is of the modern family; the level is kept for the looks that depend on it.
int& ShellLevel()
{
    static int level = ComputeShellLevel(6, true);
    return level;
}

// Palette colours carry red in the lowest byte, so 0x0000FF is pure red. Qt's QRgb has red in the
// third byte, which is why a palette value must pass through here or SameColor and not be used as
// a QRgb.
QColor ToColor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// right and bottom lie one past the last pixel, so width is right - left. A reversed rectangle
// becomes an empty one and paints nothing.
QRect ToQRect(const MenuRect& r) { return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top)); }

void Fill(QPainter& p, const MenuRect& r, uint32_t color) { p.fillRect(ToQRect(r), ToColor(color)); }

// A one-pixel frame inside the rectangle.
void Frame(QPainter& p, const MenuRect& r, uint32_t color)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    QColor c = ToColor(color);
    p.fillRect(QRect(r.left, r.top, r.right - r.left, 1), c);
    p.fillRect(QRect(r.left, r.bottom - 1, r.right - r.left, 1), c);
    p.fillRect(QRect(r.left, r.top, 1, r.bottom - r.top), c);
    p.fillRect(QRect(r.right - 1, r.top, 1, r.bottom - r.top), c);
}

// Top and left in one colour, bottom and right in the other.
void Frame3d(QPainter& p, const MenuRect& r, uint32_t topLeft, uint32_t bottomRight)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The top and left strips stop one pixel short, which leaves the top-right and bottom-left
    // corners to the second colour. Swapping the two colours turns a raised box into a sunken one.
    p.fillRect(QRect(r.left, r.top, r.right - r.left - 1, 1), ToColor(topLeft));
    p.fillRect(QRect(r.left, r.top, 1, r.bottom - r.top - 1), ToColor(topLeft));
    p.fillRect(QRect(r.right - 1, r.top, 1, r.bottom - r.top), ToColor(bottomRight));
    p.fillRect(QRect(r.left, r.bottom - 1, r.right - r.left, 1), ToColor(bottomRight));
}

// An etched line along y: shadow, then highlight below it.
void EtchedLine(QPainter& p, int left, int right, int y)
{
    if (right <= left)
        return;
    p.fillRect(QRect(left, y, right - left, 1), ToColor(Colors().buttonShadow));
    p.fillRect(QRect(left, y + 1, right - left, 1), ToColor(Colors().buttonHighlight));
}

// Draws a check mark in a 7 x 7 area, as seven columns each three pixels high. The table holds
// each column's first row: the stroke falls from row 2 to row 4 at the third column, then climbs
// to row 0 at the seventh.
void Tick(QPainter& p, int x, int y, uint32_t color)
{
    static const int firstRow[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int column = 0; column < 7; ++column)
        p.fillRect(QRect(x + column, y + firstRow[column], 1, 3), ToColor(color));
}

void Dot(QPainter& p, int x, int y, uint32_t color)
{
    // Pen, brush and render hint are changed here, and the caller goes on painting with the same
    // painter, so they are put back afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ToColor(color));
    p.setBrush(ToColor(color));
    p.drawEllipse(QRect(x, y, 5, 5));
    p.restore();
}

QFont ItemFont(bool bold)
{
    QFont font = QApplication::font("QMenu");
    // The weight is set in both cases, so a bold QMenu font from the application does not make
    // ordinary items look like the default one.
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// Gives null for an item without a list, for a negative index and for one past the end, so callers
// need just one test. The pointer leads into the list's own storage and must not be kept across a
// change to that list.
const QImage* Picture(const IconMenuItem& item)
{
    if (!item.imageList || item.pictureIndex < 0 || size_t(item.pictureIndex) >= item.imageList->pictures.size())
        return nullptr;
    return &item.imageList->pictures[size_t(item.pictureIndex)];
}

// The item's picture at W x H over the menu colour, as the grayed look starts from.
QImage GrayedSource(const IconMenuItem& item, int width, int height)
{
    // At least 1 x 1, because a QImage without area is null and can neither be painted on nor read
    // by pixel.
    QImage bitmap(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    bitmap.fill(ToColor(Colors().menu));
    if (const QImage* picture = Picture(item)) {
        // This painter ends with the block, before the bitmap it paints on is handed back. Unlike
        // DrawPicture, which keeps the picture's own size, this stretches it to width x height.
        QPainter p(&bitmap);
        p.drawImage(QRect(0, 0, width, height), *picture);
    }
    return bitmap;
}

// Compares channel by channel, since the two values store red and blue in opposite order. Alpha
// plays no part.
bool SameColor(QRgb pixel, uint32_t bgr)
{
    return qRed(pixel) == int(bgr & 0xFF) && qGreen(pixel) == int((bgr >> 8) & 0xFF) && qBlue(pixel) == int((bgr >> 16) & 0xFF);
}

// The shape of the bitmap (everything but face and highlight pixels) in the shadow colour
// with a one-pixel highlight edge below and to the right, on the background colour.
void DrawEmbossed(QPainter& p, const QImage& bitmap, int x, int y, uint32_t background)
{
    const IconMenuSystemColors& colors = Colors();
    int w = bitmap.width();
    int h = bitmap.height();
    // The mask holds one byte per pixel, row after row. It is taken once, before any painting, so
    // each pass below works from the same shape.
    std::vector<uint8_t> shape(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            QRgb pixel = bitmap.pixel(column, row);
            shape[size_t(row) * size_t(w) + size_t(column)] =
                !(SameColor(pixel, colors.face) || SameColor(pixel, colors.buttonHighlight));
        }
    QImage surface(w, h, QImage::Format_RGB32);
    surface.fill(ToColor(background));
    auto paint = [&](uint32_t color, int dx, int dy) {
        QRgb value = ToColor(color).rgb();
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column) {
                int tx = column + dx;
                int ty = row + dy;
                // Shifts are zero or positive, so just the right and bottom limits need a test. A
                // pixel pushed over them is dropped here.
                if (tx < w && ty < h && shape[size_t(row) * size_t(w) + size_t(column)])
                    surface.setPixel(tx, ty, value);
            }
    };
    paint(colors.buttonHighlight, 0, 0);
    // This first copy, one pixel down and right, supplies the highlight for the extra row y + h
    // and column x + w, which the second copy cannot reach. The result therefore covers (w + 1) x
    // (h + 1) pixels.
    p.drawImage(x + 1, y + 1, surface);
    paint(colors.buttonHighlight, 1, 1);
    // The shadow must come after the highlight. In the other order the shifted highlight would
    // cover the inside of the shape and leave little of it but its upper left edge.
    paint(colors.buttonShadow, 0, 0);
    p.drawImage(x, y, surface);
}

void DrawPicture(QPainter& p, const IconMenuItem& item, int x, int y)
{
    if (const QImage* picture = Picture(item))
        p.drawImage(x, y, *picture);
}

struct TextParts
{
    QString main;
    QString accelerator;
    bool hasTab = false;
};

// Splits at the first and the last tab: "Open\tx\tCtrl+O" gives "Open" and "Ctrl+O", and the
// middle is dropped. Searching the raw bytes works because a tab cannot be the second byte of a
// GBK character. A tab at the very end still sets hasTab, with an empty accelerator.
TextParts SplitText(const std::string& gbk)
{
    TextParts parts;
    size_t first = gbk.find('\t');
    if (first == std::string::npos) {
        parts.main = QString::fromStdString(platform::GbkToUtf8(gbk));
        return parts;
    }
    parts.hasTab = true;
    parts.main = QString::fromStdString(platform::GbkToUtf8(gbk.substr(0, first)));
    parts.accelerator = QString::fromStdString(platform::GbkToUtf8(gbk.substr(gbk.rfind('\t') + 1)));
    return parts;
}

void DrawItemText(QPainter& p, const IconMenuItem& item, const MenuRect& rect, int pictureWidth, bool bold,
                  uint32_t color, int dx = 0, int dy = 0)
{
    if (item.text.empty())
        return;
    TextParts parts = SplitText(item.text);
    // Text starts 9 pixels after the picture width. With a picture width of 16 and a row from 0 to
    // 200 it runs from 25 to 200, or to 184 when there is a tab, as the accelerator is
    // right-aligned and keeps that margin. dx and dy move the whole box for the second copy of
    // grayed text.
    MenuRect box{rect.left + pictureWidth + 9 + dx, rect.top + 1 + dy, rect.right + dx, rect.bottom - 1 + dy};
    if (parts.hasTab)
        box.right -= pictureWidth;
    p.save();
    p.setFont(ItemFont(bold));
    p.setPen(ToColor(color));
    p.drawText(ToQRect(box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts.main);
    if (parts.hasTab)
        p.drawText(ToQRect(box), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, parts.accelerator);
    p.restore();
}

}  // namespace

const IconMenuSystemColors& GetIconMenuSystemColors() { return Colors(); }
void SetIconMenuSystemColors(const IconMenuSystemColors& colors) { Colors() = colors; }

// The low byte is the major version and the top bit marks the other system family. So 6 gives 3,
// 0x80000004 gives 1 and 0x80000003 gives 0. The odd levels are the modern ones, which
// IsModernShell relies on; an unknown version counts as 2, a classic level.
int ComputeShellLevel(uint32_t versionWord, bool versionKnown)
{
    if (!versionKnown)
        return 2;
    bool modernMajor = (versionWord & 0xFF) > 3;
    if (versionWord & 0x80000000u)
        return modernMajor ? 1 : 0;
    return modernMajor ? 3 : 2;
}

int GetShellLevel() { return ShellLevel(); }
void SetShellLevel(int level) { ShellLevel() = level; }
bool IsModernShell() { return ShellLevel() == 1 || ShellLevel() == 3; }

uint32_t FadeToWhite(uint32_t color, double factor)
{
    // Written as a negated range test so that a NaN factor is turned away too, as are zero,
    // negatives and values above 1. The colour then comes back unchanged.
    if (!(factor > 0.0 && factor <= 1.0))
        return color;
    // Moves a channel the given part of its way to 255 and cuts off the fraction: 100 at 0.7
    // becomes 208, while 255 stays 255. With a factor of at most 1 the result fits its byte, so
    // the shifts below cannot run into each other.
    auto fade = [factor](uint32_t c) { return uint32_t(double(c) + factor * double(255 - c)); };
    uint32_t red = fade(color & 0xFF);
    uint32_t green = fade((color >> 8) & 0xFF);
    uint32_t blue = fade((color >> 16) & 0xFF);
    return red | (green << 8) | (blue << 16);
}

// Paints into a transparent image of the rectangle's size and copies it to the target on
// destruction. When printing, or for an empty rectangle, no image is made and Painter() is the
// target itself. The target is held by reference and must outlive this object.
CBufferDC::CBufferDC(QPainter& target, const QRect& rect, bool printing) : m_target(target), m_rect(rect)
{
    if (printing || rect.isEmpty())
        return;
    m_memory = true;
    m_picture = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    m_picture.fill(Qt::transparent);
    m_painter = std::make_unique<QPainter>(&m_picture);
    // Shifts the origin so that callers draw with the target's coordinates, whether or not there
    // is an image in between.
    m_painter->translate(-rect.topLeft());
}

CBufferDC::~CBufferDC()
{
    if (!m_memory)
        return;
    // Painting on the image has to be finished before the image is drawn to the target.
    m_painter->end();
    m_target.drawImage(m_rect.topLeft(), m_picture);
}

QPainter& CBufferDC::Painter() { return m_memory ? *m_painter : m_target; }

void CIconMenu::MeasureItem(IconMenuMeasureRequest& request)
{
    const IconMenuItem* item = request.itemData;
    int barHeight = Colors().menuBarHeight;
    // A separator takes half the bar height and asks for no width, so it does not widen the menu.
    // A missing item is measured the same way.
    if (!item || (item->menuFlags & MF_SEPARATOR)) {
        request.itemWidth = 0;
        request.itemHeight = barHeight / 2;
        return;
    }
    // The width is always taken in the normal weight, also for the bold default item.
    QFontMetrics metrics(IsModernShell() ? ItemFont(false) : QApplication::font());
    int extent = metrics.horizontalAdvance(QString::fromStdString(platform::GbkToUtf8(item->text)));
    // With a picture width of 16 the item asks for its text plus 33 pixels. The height leaves 4
    // pixels around the picture for the two one-pixel boxes that DrawItem nests there.
    request.itemWidth = extent + 2 * m_pictureWidth + 1;
    request.itemHeight = std::max(barHeight, m_pictureHeight + 4);
}

void CIconMenu::DrawItem(const IconMenuDrawRequest& request)
{
    if (!request.painter || !request.itemData)
        return;
    const IconMenuSystemColors& colors = Colors();
    const IconMenuItem& item = *request.itemData;
    const MenuRect r = request.rect;
    const int W = m_pictureWidth;
    const int H = m_pictureHeight;
    const bool modern = IsModernShell();
    const uint32_t column = modern ? colors.face : colors.menu;
    const bool grayed = request.state & ODS_GRAYED;
    const bool checked = request.state & ODS_CHECKED;
    bool selected = request.state & ODS_SELECTED;
    // Zero stands for no default item. Without the second test, items whose command is 0 would
    // turn bold in a menu that has no default.
    const bool bold = item.commandId == m_defaultItem && m_defaultItem != 0;
    const bool hasPicture = item.pictureIndex != -1;
    const bool checkMark = item.pictureIndex < 0 && checked;
    // Centres the box of H + 4 in the row. For a row of 24 and H of 16, dy is 2: the outer box
    // covers rows 2 to 21, the picture box 3 to 20 and the picture 4 to 19. A row that is too low
    // gives 0, not a negative offset.
    const int dy = std::max(0, (r.bottom - r.top - H - 4) / 2);
    const MenuRect pictureBox{r.left + 1, r.top + dy + 1, r.left + W + 3, r.top + dy + H + 3};
    const MenuRect outerBox{r.left, r.top + dy, r.left + W + 4, r.top + dy + H + 4};
    const bool isSeparator = item.menuFlags & MF_SEPARATOR;

    // The choice hangs on the colours, not just on the shell level. A classic shell has column
    // equal to menu by definition, and a modern one also lands here when its face and menu colours
    // are the same, or on a palette device.
    if (request.paletteDevice || column == colors.menu) {
        // The classic look.
        QPainter& p = *request.painter;
        const uint32_t bg = column;
        if (isSeparator) {
            Fill(p, r, bg);
            EtchedLine(p, r.left, r.right, r.top + (r.bottom - r.top) / 2);
            return;
        }
        uint32_t textColor = colors.menuText;
        if (!selected) {
            Fill(p, r, bg);
            Frame(p, r, bg);
        } else {
            // With a picture or a check mark the bar starts right of the boxes, which end at W +
            // 4, so the highlight does not run under them.
            if (hasPicture || checked)
                Fill(p, MenuRect{r.left + W + 5, r.top, r.right, r.bottom}, colors.highlight);
            else
                Fill(p, r, colors.highlight);
            textColor = colors.highlightText;
        }
        if (hasPicture) {
            Frame(p, pictureBox, bg);
            if (grayed) {
                Frame(p, outerBox, bg);
                DrawEmbossed(p, GrayedSource(item, W, H), r.left + 2, r.top + dy + 2, bg);
            } else if (selected) {
                Fill(p, pictureBox, bg);
                if (modern) {
                    if (checked)
                        Frame3d(p, outerBox, colors.buttonShadow, colors.buttonHighlight);
                    else
                        Frame3d(p, outerBox, colors.buttonHighlight, colors.buttonShadow);
                }
                DrawPicture(p, item, r.left + 2, r.top + dy + 2);
            } else {
                if (checked) {
                    Fill(p, pictureBox, colors.light3d);
                    if (modern)
                        Frame3d(p, outerBox, colors.buttonShadow, colors.buttonHighlight);
                } else {
                    Fill(p, pictureBox, bg);
                    Frame(p, outerBox, bg);
                }
                DrawPicture(p, item, r.left + 2, r.top + dy + 2);
            }
        }
        if (checkMark) {
            MenuRect mark{r.left + 1, r.top + dy + 2, r.left + W + 1, r.top + dy + H + 2};
            Fill(p, mark, (selected || !modern) ? colors.menu : colors.light3d);
            if (modern)
                Frame3d(p, mark, colors.buttonShadow, colors.buttonHighlight);
            if (item.hasCheckBitmap)
                Dot(p, mark.left + 5, mark.top + 4, colors.menuText);
            else
                Tick(p, mark.left + 4, mark.top + 4, colors.menuText);
        }
        if (grayed && !selected) {
            // The light copy goes first, one pixel down and right, and the disabled colour is
            // drawn over it, which gives the engraved look. A grayed item under the highlight bar
            // gets a single copy in the background colour instead.
            DrawItemText(p, item, r, W, bold, colors.buttonHighlight, 1, 1);
            DrawItemText(p, item, r, W, bold, m_disabledTextColor);
        } else if (grayed) {
            DrawItemText(p, item, r, W, bold, bg);
        } else {
            DrawItemText(p, item, r, W, bold, textColor);
        }
        return;
    }

    // The flat look.
    const uint32_t menu = colors.menu;
    const uint32_t hl = colors.highlight;
    const uint32_t sel = FadeToWhite(hl, 0.7);
    const uint32_t checkFill = FadeToWhite(hl, 0.85);
    // Declared at function level because the buffer reaches the screen when it is destroyed. Each
    // return below, the separator's included, thus delivers the finished row, and p stays valid
    // until then.
    std::optional<CBufferDC> buffer;
    if (grayed) {
        // A grayed item shows no selection in this look, so the tests on selected below treat it
        // as an unselected row.
        selected = false;
        buffer.emplace(*request.painter, ToQRect(r), request.printing);
    }
    QPainter& p = buffer ? buffer->Painter() : *request.painter;
    // The picture column spans the full row height, so the columns of neighbouring rows join into
    // one strip. Separators paint it too, and start their line at W + 9, where the text of other
    // items begins.
    const MenuRect columnBox{r.left, r.top, r.left + W + 5, r.bottom};
    if (isSeparator) {
        Fill(p, r, menu);
        Fill(p, columnBox, column);
        Frame(p, columnBox, column);
        EtchedLine(p, r.left + W + 9, r.right, r.top + (r.bottom - r.top) / 2);
        return;
    }
    if (!selected) {
        Fill(p, r, menu);
        Frame(p, r, menu);
        Fill(p, columnBox, column);
        Frame(p, columnBox, column);
    } else {
        // The faded highlight covers the whole row, picture column included, and the full-strength
        // colour frames it. With a factor of 0.7 a channel of 0 becomes 178.
        Fill(p, r, sel);
        Frame(p, r, hl);
    }
    if (hasPicture) {
        Frame(p, pictureBox, column);
        if (grayed) {
            Frame(p, outerBox, column);
            DrawEmbossed(p, GrayedSource(item, W, H), r.left + 2, r.top + dy + 2, column);
        } else {
            if (selected) {
                Fill(p, pictureBox, sel);
                // A checked picture keeps a frame of its own inside the selection, which would
                // otherwise hide that the item is checked.
                if (modern && checked)
                    Frame(p, MenuRect{r.left, r.top, r.left + W + 4, r.bottom}, hl);
            } else if (checked) {
                MenuRect box{r.left + 1, r.top, r.left + W + 4, r.bottom - 1};
                Fill(p, box, checkFill);
                Frame(p, box, hl);
            } else {
                Fill(p, pictureBox, column);
                Frame(p, outerBox, column);
            }
            DrawPicture(p, item, r.left + 3, r.top + dy + 2);
        }
    }
    // Reached by checked items with a negative picture index. An item that has a picture shows its
    // state through the box around the picture.
    if (checkMark) {
        MenuRect mark{r.left + 2, r.top + dy + 2, r.left + W + 2, r.top + dy + H + 3};
        Fill(p, mark, checkFill);
        Frame(p, mark, hl);
        if (item.hasCheckBitmap)
            Dot(p, mark.left + 5, mark.top + 4, colors.menuText);
        else
            Tick(p, mark.left + 5, mark.top + 4, colors.menuText);
    }
    DrawItemText(p, item, r, W, bold, grayed ? m_disabledTextColor : colors.menuText);
}
