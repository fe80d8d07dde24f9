// The window that splits the main frame into panes: a grid of rows and columns, each with an
// ideal and a minimum size (the last one takes the rest), thin borders around the panes and
// bars between them that the user drags. The bars and borders are drawn by mode: the
// standard look, a solid colour, or bitmaps from the skin tiled over the bars.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

class CBitmapSplitterWnd : public QWidget
{
    Q_OBJECT

public:
    // 0: standard bars, 3-D borders; 1: bars in the border colour, grey 3-D borders; 2: bar
    // bitmaps tiled over standard bars, no borders; 3: as 2 with the corner bitmap at each
    // bar's top-left; any other: nothing drawn.
    enum DrawMode
    {
        kStandard = 0,
        kSolidColor = 1,
        kBarBitmaps = 2,
        kBarBitmapsWithCorner = 3,
    };
    static constexpr int kMaxRowsOrColumns = 16;
    // Bars wider than this (a skin's value, say) are cut to it.
    static constexpr int kMaxBarSize = 64;

    explicit CBitmapSplitterWnd(QWidget* parent = nullptr);
    ~CBitmapSplitterWnd() override;

    // A grid of 1..16 rows and columns; false for other counts or when already made.
    bool CreateStatic(int rows, int columns);
    // Puts the pane into its cell (the splitter becomes its parent) with its ideal size.
    bool SetPane(int row, int column, QWidget* pane, QSize idealSize = QSize());
    QWidget* GetPane(int row, int column) const;
    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    bool SetRowInfo(int row, int ideal, int minimum);
    bool SetColumnInfo(int column, int ideal, int minimum);
    // The size the row or column has now (after the last layout), -1 for a bad index.
    int RowSize(int row) const;
    int ColumnSize(int column) const;

    void SetDrawMode(int mode);
    int GetDrawMode() const { return m_drawMode; }
    // The vertical bars' bitmap and the horizontal bars' (either may be null); not owned by us
    // in the sense that the skin may replace them at any time with new ones.
    void SetBarBitmaps(const QPixmap& vertical, const QPixmap& horizontal);
    void SetBorderColor(uint32_t color);
    uint32_t BorderColor() const { return m_borderColor; }
    void SetCornerBitmap(const QPixmap& corner);
    // Bar width (between columns) and height (between rows), 0..kMaxBarSize.
    void SetBarSizes(int width, int height);

    // Lays the panes and bars out again for the current size.
    virtual void RecalcLayout();

    // Where things are after the last layout (tests, and the frame).
    QRect PaneRect(int row, int column) const;
    std::vector<QRect> VerticalBars() const;
    std::vector<QRect> HorizontalBars() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Track
    {
        int ideal = 0;
        int minimum = 0;
        int start = 0;  // of the pane, after layout
        int size = 0;   // of the pane, after layout
    };
    void LayoutTracks(std::vector<Track>& tracks, int total, int border, int gap) const;
    void DrawBar(QPainter& painter, const QRect& bar);
    void DrawBorder(QPainter& painter, const QRect& cell);
    void TileBitmap(QPainter& painter, const QRect& area, const QPixmap& bitmap);
    // The bar under a point: index of the row or column before it, or -1.
    int VerticalBarAt(const QPoint& point) const;
    int HorizontalBarAt(const QPoint& point) const;

    int m_barWidth = 5;
    int m_barHeight = 5;
    int m_gapX = 5;
    int m_gapY = 5;
    int m_borderX = 1;
    int m_borderY = 1;
    int m_drawMode = kStandard;
    uint32_t m_borderColor = 0;
    QPixmap m_verticalBitmap;
    QPixmap m_horizontalBitmap;
    QPixmap m_cornerBitmap;

    std::vector<Track> m_rows;
    std::vector<Track> m_columns;
    // Children of this window, row by row; Qt owns them, and one deleted elsewhere leaves its
    // cell empty.
    std::vector<QPointer<QWidget>> m_panes;
    // A bar being dragged: which one and where in it the mouse took hold.
    int m_trackColumn = -1;
    int m_trackRow = -1;
    int m_grabOffset = 0;
};
