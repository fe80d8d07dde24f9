// The splitter: grid layout, bar dragging and the drawing modes.
#include "shell/controls/BitmapSplitterWnd.h"

#include "shell/controls/ControlSupport.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Pane sizes beyond this are cut to it.
constexpr int kMaxPaneSize = 1 << 15;

}  // namespace

// The window starts without a grid. Until CreateStatic succeeds, RecalcLayout returns at once and
// there are no bars to draw or drag.
CBitmapSplitterWnd::CBitmapSplitterWnd(QWidget* parent) : QWidget(parent)
{
    // Read from the palette once; after that only SetBorderColor changes it.
    m_borderColor = controls::ToColorRef(palette().color(QPalette::Dark));
    // Without tracking, Qt sends move events only while a button is down, and the cursor would not
    // change when the mouse merely passes over a bar.
    setMouseTracking(true);
}

CBitmapSplitterWnd::~CBitmapSplitterWnd() = default;

// The grid can be made only once. A refused call leaves the existing tracks and panes as they
// were.
bool CBitmapSplitterWnd::CreateStatic(int rows, int columns)
{
    if (!m_rows.empty() || rows < 1 || columns < 1 || rows > kMaxRowsOrColumns || columns > kMaxRowsOrColumns)
        return false;
    m_rows.assign(size_t(rows), Track{});
    m_columns.assign(size_t(columns), Track{});
    // One flat array, row by row: the cell at (row, column) is at row * columns + column, the
    // index SetPane and GetPane use.
    m_panes.assign(size_t(rows * columns), QPointer<QWidget>());
    return true;
}

bool CBitmapSplitterWnd::SetPane(int row, int column, QWidget* pane, QSize idealSize)
{
    if (!pane || row < 0 || column < 0 || row >= RowCount() || column >= ColumnCount())
        return false;
    QPointer<QWidget>& slot = m_panes[size_t(row * ColumnCount() + column)];
    // A cell holding another living pane is not overwritten. Setting the same pane again is
    // allowed, and so is filling a cell whose pane was deleted, because the QPointer is then null.
    if (slot && slot != pane)
        return false;
    slot = pane;
    pane->setParent(this);
    // The default QSize has negative sides, so leaving it out keeps the ideal sizes already set.
    // The ideal belongs to the whole column or row: a later pane in the same column replaces it.
    if (idealSize.width() > 0)
        m_columns[size_t(column)].ideal = std::min(idealSize.width(), kMaxPaneSize);
    if (idealSize.height() > 0)
        m_rows[size_t(row)].ideal = std::min(idealSize.height(), kMaxPaneSize);
    // Changing the parent hides a widget, so it is shown again. The layout comes after this and
    // has the last word: it hides the pane if its cell has no room.
    pane->show();
    RecalcLayout();
    return true;
}

// Null stands for a bad index, a cell not yet filled and a pane deleted elsewhere alike.
QWidget* CBitmapSplitterWnd::GetPane(int row, int column) const
{
    if (row < 0 || column < 0 || row >= RowCount() || column >= ColumnCount())
        return nullptr;
    return m_panes[size_t(row * ColumnCount() + column)];
}

// Only stores the sizes; they take effect at the next RecalcLayout. An ideal below the minimum
// hides the row, except for the last row, whose ideal LayoutTracks does not use.
bool CBitmapSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row < 0 || row >= RowCount())
        return false;
    m_rows[size_t(row)].ideal = std::clamp(ideal, 0, kMaxPaneSize);
    m_rows[size_t(row)].minimum = std::clamp(minimum, 0, kMaxPaneSize);
    return true;
}

// Like SetRowInfo, this needs a RecalcLayout afterwards to become visible.
bool CBitmapSplitterWnd::SetColumnInfo(int column, int ideal, int minimum)
{
    if (column < 0 || column >= ColumnCount())
        return false;
    m_columns[size_t(column)].ideal = std::clamp(ideal, 0, kMaxPaneSize);
    m_columns[size_t(column)].minimum = std::clamp(minimum, 0, kMaxPaneSize);
    return true;
}

// A row that is not shown reports 0, which differs from the -1 of a bad index.
int CBitmapSplitterWnd::RowSize(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].size : -1;
}

int CBitmapSplitterWnd::ColumnSize(int column) const
{
    return column >= 0 && column < ColumnCount() ? m_columns[size_t(column)].size : -1;
}

// The mode is stored unchecked; the painting code ignores values outside the enum.
void CBitmapSplitterWnd::SetDrawMode(int mode)
{
    m_drawMode = mode;
    update();
}

void CBitmapSplitterWnd::SetBarBitmaps(const QPixmap& vertical, const QPixmap& horizontal)
{
    m_verticalBitmap = vertical;
    m_horizontalBitmap = horizontal;
    update();
}

void CBitmapSplitterWnd::SetBorderColor(uint32_t color)
{
    m_borderColor = color & 0x00FFFFFF;
    update();
}

void CBitmapSplitterWnd::SetCornerBitmap(const QPixmap& corner)
{
    m_cornerBitmap = corner;
    update();
}

void CBitmapSplitterWnd::SetBarSizes(int width, int height)
{
    m_barWidth = m_gapX = std::clamp(width, 0, kMaxBarSize);
    m_barHeight = m_gapY = std::clamp(height, 0, kMaxBarSize);
    RecalcLayout();
}

// Runs once for the columns and once for the rows, handing out the total from the start onwards.
// Only start and size are written; ideal and minimum stay untouched. For example, take total 200,
// border 1, gap 5, a first track with ideal 150 and minimum 50, and a last one with minimum 60.
// The first has room 198, less 67 kept for the last, so it gets 131. Its borders and the bar leave
// 62, which is 60 for the last pane.
void CBitmapSplitterWnd::LayoutTracks(std::vector<Track>& tracks, int total, int border, int gap) const
{
    // Each pane sits inside its border; a bar follows every pane but the last, which takes what
    // is left. A pane whose ideal size is below its minimum is not shown; one that does not fit
    // gets what room there is. A pane gives way below its ideal size so that the panes after it
    // keep their minimum sizes (the ideal stays, and returns when the window grows again).
    int position = 0;
    int remaining = std::max(total, 0);
    for (size_t i = 0; i < tracks.size(); ++i) {
        Track& track = tracks[i];
        const bool last = i + 1 == tracks.size();
        const int room = std::max(remaining - 2 * border, 0);
        int size = room;
        if (!last) {
            // What the later tracks need: minimum, two borders and the bar before each. A track
            // with minimum 0 reserves nothing and can be squeezed out.
            int kept = 0;
            for (size_t after = i + 1; after < tracks.size(); ++after)
                if (tracks[after].minimum > 0)
                    kept += tracks[after].minimum + 2 * border + gap;
            size = track.ideal < track.minimum ? 0 : track.ideal;
            // The track's own minimum comes before those of later tracks. With total 100 in the
            // example above, 98 - 67 leaves 31, but the first pane still gets its 50.
            if (size > 0)
                size = std::min(size, std::max(room - kept, track.minimum));
            size = std::min(size, room);
        } else if (i > 0 && size < track.minimum) {
            // In that case the last pane has only 41 of its 60 and is hidden. A lone track is
            // exempt, so a single pane shows at any size.
            size = 0;
        }
        track.start = position + border;
        track.size = size;
        // Even a hidden pane uses up its borders. Capping by what remains keeps position from
        // passing the total when the window is very small.
        const int used = std::min(size + 2 * border, remaining);
        position += used;
        remaining -= used;
        if (!last) {
            const int bar = std::min(gap, remaining);
            position += bar;
            remaining -= bar;
        }
    }
}

// Every change of size, pane, bar width or dragged bar ends here. Resize events that arrive before
// the grid exists do nothing.
void CBitmapSplitterWnd::RecalcLayout()
{
    if (m_rows.empty())
        return;
    LayoutTracks(m_columns, width(), m_borderX, m_gapX);
    LayoutTracks(m_rows, height(), m_borderY, m_gapY);
    for (int row = 0; row < RowCount(); ++row) {
        for (int column = 0; column < ColumnCount(); ++column) {
            QWidget* pane = GetPane(row, column);
            if (!pane)
                continue;
            const QRect area = PaneRect(row, column);
            // Hiding applies when either side is 0. Otherwise the pane is shown, even if other
            // code had hidden it.
            if (area.isEmpty()) {
                pane->hide();
            } else {
                pane->setGeometry(area);
                pane->show();
            }
        }
    }
    update();
}

QRect CBitmapSplitterWnd::PaneRect(int row, int column) const
{
    if (row < 0 || column < 0 || row >= RowCount() || column >= ColumnCount())
        return {};
    const Track& x = m_columns[size_t(column)];
    const Track& y = m_rows[size_t(row)];
    return QRect(x.start, y.start, x.size, y.size);
}

// Bars are not stored but derived from the gaps between neighbouring tracks. In the 200-pixel
// example the first pane ends its border at 133 and the second begins its own at 138, giving a bar
// 5 wide.
std::vector<QRect> CBitmapSplitterWnd::VerticalBars() const
{
    std::vector<QRect> bars;
    for (size_t i = 0; i + 1 < m_columns.size(); ++i) {
        const int left = m_columns[i].start + m_columns[i].size + m_borderX;
        const int right = m_columns[i + 1].start - m_borderX;
        // With a bar width above 0, a bar is missing only once the room has run out, so all later
        // ones are missing too. That keeps a bar's place in this list equal to the index of the
        // column before it, on which dragging relies.
        if (right > left)
            bars.emplace_back(left, 0, right - left, height());
    }
    return bars;
}

std::vector<QRect> CBitmapSplitterWnd::HorizontalBars() const
{
    std::vector<QRect> bars;
    for (size_t i = 0; i + 1 < m_rows.size(); ++i) {
        const int top = m_rows[i].start + m_rows[i].size + m_borderY;
        const int bottom = m_rows[i + 1].start - m_borderY;
        if (bottom > top)
            bars.emplace_back(0, top, width(), bottom - top);
    }
    return bars;
}

void CBitmapSplitterWnd::TileBitmap(QPainter& painter, const QRect& area, const QPixmap& bitmap)
{
    // A null pixmap has width 0, and the modulo below would divide by zero. Leaving early keeps
    // the button colour DrawBar has already filled in.
    if (bitmap.isNull() || area.isEmpty())
        return;
    // The tiles lie on a grid anchored at the window's origin, so neighbouring bars line up.
    const QPoint anchor(area.left() % bitmap.width(), area.top() % bitmap.height());
    // With a bitmap 32 wide, a bar at x 133 begins 5 pixels into the tile.
    painter.drawTiledPixmap(area, bitmap, anchor);
}

void CBitmapSplitterWnd::DrawBar(QPainter& painter, const QRect& bar)
{
    if (m_drawMode < kStandard || m_drawMode > kBarBitmapsWithCorner)
        return;
    painter.fillRect(bar, palette().color(QPalette::Button));
    switch (m_drawMode) {
    case kSolidColor:
        painter.fillRect(bar, controls::ToQColor(m_borderColor));
        break;
    case kBarBitmaps:
    case kBarBitmapsWithCorner: {
        // The direction is read from the shape; a square bar counts as vertical.
        const bool wide = bar.width() > bar.height();
        TileBitmap(painter, bar, wide ? m_horizontalBitmap : m_verticalBitmap);
        if (m_drawMode == kBarBitmapsWithCorner && !m_cornerBitmap.isNull()) {
            painter.save();
            // The corner bitmap may be larger than the bar, and the clip keeps it off the panes'
            // borders.
            painter.setClipRect(bar);
            painter.drawPixmap(bar.topLeft(), m_cornerBitmap);
            painter.restore();
        }
        break;
    }
    default:
        break;
    }
}

void CBitmapSplitterWnd::DrawBorder(QPainter& painter, const QRect& cell)
{
    if (cell.width() < 2 || cell.height() < 2)
        return;
    QColor topLeft;
    if (m_drawMode == kStandard)
        topLeft = palette().color(QPalette::Dark);
    else if (m_drawMode == kSolidColor)
        topLeft = palette().color(QPalette::Disabled, QPalette::Text);
    else
        return;
    const QColor bottomRight = palette().color(QPalette::Light);
    const int left = cell.left();
    const int top = cell.top();
    // QRect's right and bottom are the last pixels inside it, so these lines stay within the cell.
    const int right = cell.right();
    const int bottom = cell.bottom();
    // The top and left lines stop one pixel short, leaving the two shared corners to the light
    // lines.
    painter.fillRect(QRect(left, top, cell.width() - 1, 1), topLeft);
    painter.fillRect(QRect(left, top, 1, cell.height() - 1), topLeft);
    painter.fillRect(QRect(right, top, 1, cell.height()), bottomRight);
    painter.fillRect(QRect(left, bottom, cell.width(), 1), bottomRight);
}

void CBitmapSplitterWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_drawMode >= kStandard && m_drawMode <= kBarBitmapsWithCorner)
        painter.fillRect(rect(), palette().color(QPalette::Button));
    // Bars of both directions span the whole window, so horizontal ones, drawn second, cover the
    // vertical ones at crossings.
    for (const QRect& bar : VerticalBars())
        DrawBar(painter, bar);
    for (const QRect& bar : HorizontalBars())
        DrawBar(painter, bar);
    if (m_borderX > 0 || m_borderY > 0) {
        for (int row = 0; row < RowCount(); ++row)
            for (int column = 0; column < ColumnCount(); ++column) {
                // PaneRect excludes the border, so the rectangle is grown by it; hidden panes get
                // none.
                const QRect pane = PaneRect(row, column);
                if (!pane.isEmpty())
                    DrawBorder(painter, pane.adjusted(-m_borderX, -m_borderY, m_borderX, m_borderY));
            }
    }
}

void CBitmapSplitterWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

int CBitmapSplitterWnd::VerticalBarAt(const QPoint& point) const
{
    const std::vector<QRect> bars = VerticalBars();
    for (size_t i = 0; i < bars.size(); ++i)
        if (bars[i].contains(point))
            return int(i);
    return -1;
}

int CBitmapSplitterWnd::HorizontalBarAt(const QPoint& point) const
{
    const std::vector<QRect> bars = HorizontalBars();
    for (size_t i = 0; i < bars.size(); ++i)
        if (bars[i].contains(point))
            return int(i);
    return -1;
}

void CBitmapSplitterWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // At a crossing the vertical bar wins, so at most one of the two indices is set.
    m_trackColumn = VerticalBarAt(point);
    m_trackRow = m_trackColumn < 0 ? HorizontalBarAt(point) : -1;
    // Remembering where in the bar the mouse took hold keeps the bar from jumping by that distance
    // on release.
    if (m_trackColumn >= 0)
        m_grabOffset = point.x() - VerticalBars()[size_t(m_trackColumn)].left();
    else if (m_trackRow >= 0)
        m_grabOffset = point.y() - HorizontalBars()[size_t(m_trackRow)].top();
}

// Dragging only sets the cursor here; the panes keep their sizes until release. The cursor stays a
// split cursor while a drag runs, even when the mouse has left the bar.
void CBitmapSplitterWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_trackColumn >= 0 || VerticalBarAt(point) >= 0)
        setCursor(Qt::SplitHCursor);
    else if (m_trackRow >= 0 || HorizontalBarAt(point) >= 0)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CBitmapSplitterWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_trackColumn >= 0 && m_trackColumn < ColumnCount()) {
        Track& track = m_columns[size_t(m_trackColumn)];
        // Inverts the bar position from VerticalBars: size = bar left - start - border. Held 2
        // pixels in and released at x 103, with start 1 and border 1, the column's ideal becomes
        // 99. A result below the minimum hides the pane.
        track.ideal = std::clamp(point.x() - m_grabOffset - track.start - m_borderX, 0, kMaxPaneSize);
        RecalcLayout();
    } else if (m_trackRow >= 0 && m_trackRow < RowCount()) {
        Track& track = m_rows[size_t(m_trackRow)];
        track.ideal = std::clamp(point.y() - m_grabOffset - track.start - m_borderY, 0, kMaxPaneSize);
        RecalcLayout();
    }
    // Ends the drag whether or not a bar was held, so later moves go by the bar under the mouse.
    m_trackColumn = -1;
    m_trackRow = -1;
    QWidget::mouseReleaseEvent(event);
}
