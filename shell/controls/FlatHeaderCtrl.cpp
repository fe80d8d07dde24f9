// The owner-drawn flat header: face, text, pressed shift and sort mark.
#include "shell/controls/FlatHeaderCtrl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

// Paints a horizontal header as flat sections with shortened text and a sort triangle. Mouse
// presses set m_pressedSection and SetSortColumn sets the sort state; both then ask for a repaint,
// and paintSection reads them. TextRect serves painting and measuring alike, so a section sized to
// its contents has the margins its text is drawn with. Mouse events also go on to QHeaderView,
// which keeps resizing and clicks working.
CFlatHeaderCtrl::CFlatHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

CFlatHeaderCtrl::~CFlatHeaderCtrl() = default;

// Changes only the mark and sorts nothing; any negative column removes the mark.
void CFlatHeaderCtrl::SetSortColumn(int column, bool ascending)
{
    m_sortColumn = column < 0 ? -1 : column;
    m_sortAscending = ascending;
    viewport()->update();
}

int CFlatHeaderCtrl::BlankWidth() const { return std::max(fontMetrics().horizontalAdvance(QLatin1Char(' ')), 1); }

// Example with a blank of 4 and a section 100 wide: 8 go on each side, leaving 84 for the text. In
// the sort column the right margin grows to 32 and leaves 60.
QRect CFlatHeaderCtrl::TextRect(const QRect& rect, int logicalIndex) const
{
    const int blank = BlankWidth();
    QRect area = rect;
    // Left and right move together, so the pressed text shifts without changing its width or where
    // it is cut off. Only the top moves by 2, which lowers the centred text by about 1.
    if (logicalIndex == m_pressedSection)
        area.adjust(1, 2, 1, 0);
    int rightIndent = 2 * blank;
    if (logicalIndex == m_sortColumn)
        rightIndent += 6 * blank;
    area.adjust(2 * blank, 0, -rightIndent, 0);
    return area;
}

QSize CFlatHeaderCtrl::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    // The margins are found by running a very wide rectangle through TextRect and taking the
    // difference, so a change there carries over to the size hint. The width leaves ample space
    // for them at any usual font size.
    const QRect whole(0, 0, 1 << 20, size.height());
    const int margins = whole.width() - TextRect(whole, logicalIndex).width();
    size.setWidth(fontMetrics().horizontalAdvance(text) + margins);
    return size;
}

// Example with a blank of 4 and a section 100 by 20 at the origin: the box is the rightmost 24
// pixels, the side is 8, and the mark starts at 84, 6. The + 1 is needed because QRect::right() is
// the last pixel inside.
QRect CFlatHeaderCtrl::SortMarkRect(const QRect& rect) const
{
    const int blank = BlankWidth();
    const int box = std::min(6 * blank, rect.width());
    const int side = std::max(std::min({2 * blank, rect.height() - 4, box}), 0);
    const int left = rect.right() + 1 - box + (box - side) / 2;
    const int top = rect.top() + (rect.height() - side) / 2;
    return QRect(left, top, side, side);
}

void CFlatHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!painter || !rect.isValid())
        return;
    painter->save();
    // Keeps the shifted text and the mark from running into the neighbouring sections; the restore
    // at the end lifts the clip again.
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().color(QPalette::Button));

    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    int alignment = Qt::AlignLeft;
    if (model()) {
        const QVariant value = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
        if (value.isValid()) {
            const int horizontal = value.toInt() & Qt::AlignHorizontal_Mask;
            // The model's value may also carry vertical flags, which the mask has removed; without
            // a usable value the text stays left.
            if (horizontal & Qt::AlignRight)
                alignment = Qt::AlignRight;
            else if (horizontal & Qt::AlignHCenter)
                alignment = Qt::AlignHCenter;
        }
    }
    const QRect textArea = TextRect(rect, logicalIndex);
    if (!textArea.isEmpty() && !text.isEmpty()) {
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->setFont(font());
        const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, textArea.width());
        painter->drawText(textArea, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    if (logicalIndex == m_sortColumn) {
        const QRect mark = SortMarkRect(rect);
        // A mark under two pixels, as in a very narrow or low section, would be no recognisable
        // triangle and is left out.
        if (mark.width() >= 2) {
            const QColor light = palette().color(QPalette::Light);
            const QColor shadow = palette().color(QPalette::Dark);
            const int left = mark.left();
            const int right = mark.right();
            const int top = mark.top();
            const int bottom = mark.bottom();
            const int middle = left + mark.width() / 2;
            // Ascending points up and descending points down. The dark and light edges give the
            // outline its relief.
            if (m_sortAscending) {
                painter->setPen(shadow);
                painter->drawLine(middle, top, left, bottom);
                painter->setPen(light);
                painter->drawLine(middle, top, right, bottom);
                painter->drawLine(left, bottom, right, bottom);
            } else {
                painter->setPen(shadow);
                painter->drawLine(left, top, right, top);
                painter->drawLine(left, top, middle, bottom);
                painter->setPen(light);
                painter->drawLine(right, top, middle, bottom);
            }
        }
    }
    painter->restore();
}

void CFlatHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int section = logicalIndexAt(event->position().toPoint());
        // Near a divider the press starts a resize, not a click on the section.
        const int position = event->position().toPoint().x();
        // For a section 100 wide starting at 0, presses at 0 to 2 and at 98 to 99 count as on the
        // divider and do not shift the text.
        const bool onDivider = section >= 0 && (std::abs(position - sectionViewportPosition(section)) < 3 ||
                                                std::abs(position - sectionViewportPosition(section) -
                                                         sectionSize(section)) < 3);
        m_pressedSection = onDivider ? -1 : section;
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void CFlatHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    // The pressed look ends on release wherever the pointer is by then, even outside the section
    // that was pressed.
    if (m_pressedSection >= 0) {
        m_pressedSection = -1;
        viewport()->update();
    }
}
