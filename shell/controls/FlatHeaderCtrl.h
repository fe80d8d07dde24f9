// The flat header of the column list: every section drawn by us on the button face, its text
// single-line with an ellipsis when it does not fit, shifted while pressed, and a small 3-D
// triangle on the sort column pointing up for ascending and down for descending order.
#pragma once

#include <QHeaderView>

class CFlatHeaderCtrl : public QHeaderView
{
    Q_OBJECT

public:
    explicit CFlatHeaderCtrl(QWidget* parent = nullptr);
    ~CFlatHeaderCtrl() override;

    // -1: no sort column.
    void SetSortColumn(int column, bool ascending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_sortAscending; }
    int PressedSection() const { return m_pressedSection; }

    // The rectangle the section's text is drawn into, for a section drawn in rect.
    QRect TextRect(const QRect& rect, int logicalIndex) const;
    // Where the sort triangle goes in a section drawn in rect.
    QRect SortMarkRect(const QRect& rect) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // As wide as the section's text needs within the blanks paintSection keeps round it.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int BlankWidth() const;

    int m_sortColumn = -1;
    bool m_sortAscending = true;
    int m_pressedSection = -1;
};
