// A report list whose columns come from one specification text, "header|width|format|" per
// column, and are found again by their header text. Rows carry GBK texts per column, an item
// value (the player list keeps user ids there) and an image index. Its header is the flat,
// owner-drawn one; columns marked fixed cannot be resized by the user.
#pragma once

#include "shell/controls/FlatHeaderCtrl.h"

#include <QPixmap>
#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// List-view column formats and extended styles of the original platform that callers pass on.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr uint32_t LVS_EX_GRIDLINES = 0x1;
constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20;

class CColumnListCtrl : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxFields = 1024;
    static constexpr int kMaxFixedColumns = 256;
    static constexpr int kMaxColumnWidth = 4096;

    explicit CColumnListCtrl(QWidget* parent = nullptr);
    ~CColumnListCtrl() override;

    // The column description in GBK; BuildColumns makes the columns from it.
    void SetColumnSpec(std::string_view gbkSpec) { m_columnSpec.assign(gbkSpec); }
    const std::string& ColumnSpec() const { return m_columnSpec; }
    // Deletes all columns and makes one per complete three fields (text, width, format).
    void BuildColumns();
    // The column whose header text in the description equals the text, ignoring the case of
    // single-byte letters; -1 when none.
    int FindColumn(std::string_view gbkHeader) const;
    int GetColumnCount() const { return columnCount(); }
    int GetColumnWidth(int column) const { return columnWidth(column); }
    std::string GetColumnText(int column) const;

    // The first row with that item value, or -1.
    int FindItemByData(int64_t data) const;
    // Removes the selected state of every row.
    void ClearSelection();
    void AddExtendedStyle(uint32_t bits);
    uint32_t GetExtendedStyle() const { return m_extendedStyle; }
    bool IsColumnFixed(int index) const;
    void SetColumnFixed(int index, bool fixed);
    // With fitting on, the columns are sized to their contents in the list's font whenever the
    // list or its rows change, and share the list's width without a horizontal scroll bar: each
    // takes what its texts and heading need, and the room left over goes to the columns with
    // texts as their given widths weigh them; a column without texts keeps only its heading.
    // Where the room is short, the columns with the fewest texts give theirs up first.
    void SetFitColumnsToWidth(bool fit);
    // Sizes the columns again after a change the list does not see (a row's font).
    void RefitColumns() { FitColumns(); }
    // How long a column keeps its width where the room is short (higher: longer; 0 at first).
    // Columns of kKeptPriority and above are the ones that must be read: for them the rows'
    // pictures are drawn at the small side (SetSmallImageSide) where they would not fit beside
    // the pictures of the given side.
    void SetColumnPriority(int column, int priority);
    int Priority(int column) const;
    void SetSmallImageSide(int side);
    static constexpr int kKeptPriority = 3;
    // The narrowest a column becomes while others still have room to give: its edge shows.
    static constexpr int kMinColumnSliver = 2;

    // Rows. Row and column indexes out of range are refused (false, -1 or empty).
    int GetItemCount() const { return topLevelItemCount(); }
    // Inserts before row (appends when row is past the end); the new row's index.
    int InsertItem(int row, std::string_view gbkText, int image = -1);
    bool SetItemText(int row, int column, std::string_view gbkText);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, int64_t data);
    int64_t GetItemData(int row) const;
    bool SetItemImage(int row, int image);
    bool DeleteItem(int row);
    void DeleteAllItems();
    bool SetItemSelected(int row, bool selected);
    bool IsItemSelected(int row) const;
    int GetFocusedItem() const;
    // The row under a point of the list's viewport, or -1.
    int HitTest(const QPoint& viewportPoint) const;
    QRect GetItemRect(int row) const;

    // The pictures that rows show by image index, drawn at side x side pixels.
    void SetImageList(std::vector<QPixmap> images, int side);

    CFlatHeaderCtrl* FlatHeader() const { return m_header; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidgetItem* Row(int row) const;
    void ApplyFixedColumns();
    void FitColumns();

    CFlatHeaderCtrl* m_header = nullptr;  // owned by the view
    std::string m_columnSpec;
    std::array<int32_t, kMaxFixedColumns> m_fixed{};
    std::vector<std::string> m_columnTexts;  // header texts of the built columns, GBK
    std::vector<int> m_columnWidths;         // the widths the description gives them
    bool m_fitColumns = false;
    uint32_t m_extendedStyle = 0;
    std::vector<QPixmap> m_images;
    int m_imageSide = 0;       // the side the rows' pictures were given for
    int m_smallImageSide = 0;  // the side they may be drawn at where the room is short; 0 none
    std::vector<int> m_priorities;
};
