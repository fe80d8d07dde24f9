// The report list built from a column specification.
#include "shell/controls/ColumnListCtrl.h"

#include "shell/controls/ControlSupport.h"

#include "platform/Gbk.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// Turns a bar-separated specification into columns and keeps the rows as top-level tree items. The
// GBK bytes, the row value and the image index lie in item data roles, next to the converted text
// and icon that are drawn. A new specification takes effect only when BuildColumns runs, which
// refills the column texts and widths together. Inserting rows, setting texts, priorities or
// pictures and resizing all lead to FitColumns, which returns at once unless fitting is switched
// on and columns have been built.
constexpr int kGbkRole = Qt::UserRole + 1;   // column texts as given, GBK
constexpr int kDataRole = Qt::UserRole + 64;  // the row's item value
constexpr int kImageRole = Qt::UserRole + 65;

// The leading decimal number of a field (an optional minus sign, then digits), 0 without one,
// cut to [low, high].
int ParseNumber(std::string_view field, int low, int high)
{
    size_t start = 0;
    while (start < field.size() && field[start] == ' ')
        ++start;
    // from_chars accepts a minus sign but neither blanks nor a plus sign, hence the skipping of
    // blanks above. It stops at the first character that is no digit, so "120px" gives 120 and
    // "+5" gives 0.
    int64_t value = 0;
    const char* first = field.data() + start;
    const char* last = field.data() + field.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // On overflow from_chars leaves value unchanged, so the sign alone decides which end of the
    // range is returned.
    if (error == std::errc::result_out_of_range)
        return first < last && *first == '-' ? low : high;
    if (error != std::errc() || end == first)
        return std::clamp(0, low, high);
    // The clamp works on 64 bits before the narrowing cast: "5000" with the range 0 to 4096 gives
    // 4096 instead of a wrapped number.
    return int(std::clamp<int64_t>(value, low, high));
}

// Equal texts, ignoring the case of single-byte letters; the trail byte of a double-byte
// character is compared as it is, since it may fall in the letter range.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        // Both bytes of a pair must match exactly, and the extra step skips the trail byte so that
        // it is not taken for a letter or a new lead byte. A lead byte at the very end has no
        // partner and is compared as a single byte.
        if (platform::IsGbkLeadByte(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

}  // namespace

CColumnListCtrl::CColumnListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    m_header = new CFlatHeaderCtrl(this);
    setHeader(m_header);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(0);
    m_header->setStretchLastSection(false);
    // Without this the style's own minimum section size would stop FitColumns from shrinking a
    // column to a sliver of two pixels or to nothing.
    m_header->setMinimumSectionSize(0);
    m_header->setSectionsMovable(false);
}

CColumnListCtrl::~CColumnListCtrl() = default;

// Replaces the columns and their header texts from m_columnSpec; no row is deleted here. The fixed
// marks in m_fixed survive and are applied again, while the priorities are dropped, so callers
// must set priorities after this call.
void CColumnListCtrl::BuildColumns()
{
    // These views point into m_columnSpec, which therefore must not change until the loop over the
    // columns is done.
    std::vector<std::string_view> fields;
    std::string_view rest(m_columnSpec);
    while (int(fields.size()) < kMaxFields) {
        const size_t bar = rest.find('|');
        // Text after the last bar counts as a field only when it is not empty: "Name|50|0|" gives
        // three fields, and "Name|50|0" gives the same three.
        if (bar == std::string_view::npos) {
            if (!rest.empty())
                fields.push_back(rest);
            break;
        }
        fields.push_back(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    // Integer division drops an incomplete last group: seven fields make two columns. With
    // kMaxFields at 1024 there can be at most 341 columns.
    const size_t columns = fields.size() / 3;
    m_columnTexts.clear();
    // While this vector is empty, FitColumns returns at once, so a resize during the change of the
    // column count cannot work with old widths.
    m_columnWidths.clear();
    m_priorities.clear();
    setColumnCount(int(columns));
    QTreeWidgetItem* headerRow = headerItem();
    for (size_t column = 0; column < columns; ++column) {
        const std::string_view text = fields[column * 3];
        const int width = ParseNumber(fields[column * 3 + 1], 0, kMaxColumnWidth);
        const int format = ParseNumber(fields[column * 3 + 2], 0, 0xFFFF);
        m_columnTexts.emplace_back(text);
        headerRow->setText(int(column), controls::FromGbk(text));
        Qt::Alignment alignment = Qt::AlignLeft;
        // Only the two low bits choose the alignment, so a format of 5 is read as 1 and aligns
        // right. The value 3 matches neither case and stays left.
        if ((format & 3) == LVCFMT_RIGHT)
            alignment = Qt::AlignRight;
        else if ((format & 3) == LVCFMT_CENTER)
            alignment = Qt::AlignHCenter;
        headerRow->setTextAlignment(int(column), alignment | Qt::AlignVCenter);
        setColumnWidth(int(column), width);
        m_columnWidths.push_back(width);
    }
    // Resize modes can be set only for sections that exist, so this has to follow setColumnCount.
    ApplyFixedColumns();
    FitColumns();
}

// Switching fitting off leaves the columns at their last fitted widths; the widths of the
// description come back only with BuildColumns.
void CColumnListCtrl::SetFitColumnsToWidth(bool fit)
{
    m_fitColumns = fit;
    FitColumns();
}

void CColumnListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

// Counts the filled cells, chooses the picture size, then shares out the viewport width and
// applies the result. Each run visits every cell, and SetItemText triggers one per call, so
// filling a long list with fitting on costs a full pass for each text.
void CColumnListCtrl::FitColumns()
{
    if (!m_fitColumns || m_columnWidths.empty())
        return;
    const size_t columns = m_columnWidths.size();
    const int64_t room = std::max(0, viewport()->width());
    // What each column needs in the list's own font: the widest of its texts (a name beside its
    // picture) and its heading; a column without a text in any row needs only its heading.
    std::vector<int> texts(columns, 0);
    // This counts the rows with a text rather than just noting that there is one, because the
    // order of shrinking below compares the counts.
    for (int row = 0; row < topLevelItemCount(); ++row)
        for (size_t column = 0; column < columns; ++column)
            texts[column] += topLevelItem(row)->text(int(column)).isEmpty() ? 0 : 1;
    std::vector<int64_t> needed(columns);
    // Refills needed and returns its sum. It must run again after every setIconSize, since the
    // picture is part of the size hint of the first column.
    const auto measure = [&] {
        int64_t total = 0;
        for (size_t column = 0; column < columns; ++column) {
            const int64_t heading = std::max(0, header()->sectionSizeHint(int(column)));
            needed[column] = texts[column] ? std::max<int64_t>(sizeHintForColumn(int(column)), heading) : heading;
            total += needed[column];
        }
        return total;
    };
    // What the columns that keep their texts need at the least: the kept ones whole, the others
    // as slivers.
    const auto keptNeed = [&] {
        // With needs of 80, 60 and 40 where only the first column has a text and kKeptPriority,
        // the result is 80 + 2 + 2 = 84.
        int64_t total = 0;
        for (size_t column = 0; column < columns; ++column)
            total += texts[column] && Priority(int(column)) >= kKeptPriority ? needed[column]
                                                                              : std::min<int64_t>(needed[column], kMinColumnSliver);
        return total;
    };
    // The rows' pictures are drawn at the given size where the kept columns fit beside them,
    // else at the smaller size, so that what must be read stays whole.
    if (m_smallImageSide > 0 && m_imageSide > m_smallImageSide) {
        const int side = iconSize().width();
        // When the pictures are currently not at the given size, that size is tried first, so that
        // a list made wider gets its large pictures back. If the kept columns do not fit then, the
        // previous size is restored and the next block is skipped.
        if (side != m_imageSide) {
            setIconSize(QSize(m_imageSide, m_imageSide));
            measure();
            if (keptNeed() > room)
                setIconSize(QSize(side, side));
        }
        if (iconSize().width() == m_imageSide) {
            measure();
            if (keptNeed() > room)
                setIconSize(QSize(m_smallImageSide, m_smallImageSide));
        }
    }
    // Measured once more because the trials above may have left needed filled for a picture size
    // that was not kept.
    const int64_t neededTotal = measure();
    int64_t filledGiven = 0;
    // A given width of 0 weighs as 1, so a filled column always takes part and filledGiven is 0
    // only when no column has a text.
    for (size_t column = 0; column < columns; ++column)
        filledGiven += texts[column] ? std::max(1, m_columnWidths[column]) : 0;
    std::vector<int64_t> widths(needed);
    if (neededTotal <= room) {
        // The room left over goes to the columns with texts, as the description weighs them; an
        // empty column keeps only its heading.
        const int64_t spare = room - neededTotal;
        // Example: a room of 300, needs of 100 and 50, given widths of 200 and 100. The spare 150
        // is split 100 to 50, which makes 200 and 100. The division rounds down, so a few pixels
        // may stay unused but the room is never exceeded.
        for (size_t column = 0; column < columns; ++column)
            if (texts[column] && filledGiven)
                widths[column] += spare * std::max(1, m_columnWidths[column]) / filledGiven;
    } else {
        // Short of room, the empty columns give theirs up first, then the columns of the lowest
        // priority, then those with the fewest texts (one that only a looker-on's row fills),
        // the rightmost of equals first, each down to a sliver that still shows the column is
        // there.
        std::vector<size_t> order(columns);
        for (size_t column = 0; column < columns; ++column)
            order[column] = column;
        // Comparing the index last makes the order total, so the result does not vary between runs
        // with equal columns.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if ((texts[a] == 0) != (texts[b] == 0))
                return texts[a] == 0;
            if (Priority(int(a)) != Priority(int(b)))
                return Priority(int(a)) < Priority(int(b));
            return texts[a] != texts[b] ? texts[a] < texts[b] : a > b;
        });
        int64_t over = neededTotal - room;
        // Example: an empty column needing 50 and a filled one needing 100 in a room of 120 are 30
        // over. The empty one comes first, may give up to 48, gives 30 and ends at 20; the filled
        // one keeps its 100.
        for (size_t column : order) {
            // A column needing less than the sliver keeps its need as the limit, so the amount
            // given cannot become negative.
            const int64_t sliver = std::min<int64_t>(needed[column], kMinColumnSliver);
            const int64_t given = std::min(over, widths[column] - sliver);
            widths[column] -= given;
            over -= given;
        }
        // Not even the slivers fit: every column shrinks in proportion.
        if (over > 0) {
            // room + over is the sum of the widths as they now stand. Four slivers of 2 in a room
            // of 6 give 2 * 6 / 8 = 1 each. Since over is positive, the divisor cannot be 0.
            const int64_t total = room + over;
            for (int64_t& width : widths)
                width = width * room / total;
        }
    }
    // Sections already at their width are left alone, so a repeated call with nothing changed
    // causes no new layout.
    for (size_t column = 0; column < columns; ++column)
        if (columnWidth(int(column)) != int(widths[column]))
            setColumnWidth(int(column), int(widths[column]));
}

int CColumnListCtrl::Priority(int column) const
{
    return column >= 0 && size_t(column) < m_priorities.size() ? m_priorities[size_t(column)] : 0;
}

void CColumnListCtrl::SetColumnPriority(int column, int priority)
{
    if (column < 0 || column >= kMaxFields)
        return;
    // Gaps are filled with 0: setting column 4 first creates five entries. The limit on the column
    // above also bounds this growth.
    if (m_priorities.size() <= size_t(column))
        m_priorities.resize(size_t(column) + 1, 0);
    m_priorities[size_t(column)] = priority;
    FitColumns();
}

void CColumnListCtrl::SetSmallImageSide(int side)
{
    m_smallImageSide = std::clamp(side, 0, 256);
    FitColumns();
}

std::string CColumnListCtrl::GetColumnText(int column) const
{
    return column >= 0 && column < int(m_columnTexts.size()) ? m_columnTexts[size_t(column)] : std::string();
}

// Compares with the GBK bytes of the specification, not with the converted header text; with equal
// headers the leftmost column wins.
int CColumnListCtrl::FindColumn(std::string_view gbkHeader) const
{
    for (size_t column = 0; column < m_columnTexts.size(); ++column)
        if (EqualIgnoringCase(m_columnTexts[column], gbkHeader))
            return int(column);
    return -1;
}

// InsertItem gives new rows the value 0, so a search for 0 also finds rows whose value was never
// set.
int CColumnListCtrl::FindItemByData(int64_t data) const
{
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->data(0, kDataRole).toLongLong() == data)
            return row;
    return -1;
}

// Only the selected state goes; the current item stays, so GetFocusedItem still reports it.
void CColumnListCtrl::ClearSelection()
{
    for (int row = 0; row < topLevelItemCount(); ++row)
        topLevelItem(row)->setSelected(false);
}

void CColumnListCtrl::AddExtendedStyle(uint32_t bits)
{
    // Bits are only added, never taken away. Full-row selection is the one that acts here; the
    // others are merely kept for GetExtendedStyle.
    m_extendedStyle |= bits;
    setAllColumnsShowFocus((m_extendedStyle & LVS_EX_FULLROWSELECT) != 0);
}

bool CColumnListCtrl::IsColumnFixed(int index) const
{
    return index >= 0 && index < kMaxFixedColumns && m_fixed[size_t(index)] == 1;
}

// Marks may be set before the columns exist, since BuildColumns applies them later.
void CColumnListCtrl::SetColumnFixed(int index, bool fixed)
{
    if (index < 0 || index >= kMaxFixedColumns)
        return;
    m_fixed[size_t(index)] = fixed ? 1 : 0;
    ApplyFixedColumns();
}

void CColumnListCtrl::ApplyFixedColumns()
{
    // A fixed column's divider cannot be dragged.
    for (int column = 0; column < columnCount() && column < kMaxFixedColumns; ++column)
        m_header->setSectionResizeMode(column, IsColumnFixed(column) ? QHeaderView::Fixed : QHeaderView::Interactive);
}

// The common range check of the row methods: null stands for a row that does not exist, and
// callers test for it.
QTreeWidgetItem* CColumnListCtrl::Row(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int CColumnListCtrl::InsertItem(int row, std::string_view gbkText, int image)
{
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(0, kDataRole, qlonglong(0));
    // A negative row inserts at the front and one past the end appends, so the index returned may
    // differ from the one asked for.
    const int index = std::clamp(row, 0, topLevelItemCount());
    insertTopLevelItem(index, item);  // the list owns the item from here
    // The setters look the item up by its row, so they work only after the insertion.
    SetItemText(index, 0, gbkText);
    SetItemImage(index, image);
    // SetItemText has already fitted the columns, but before the picture was there, and the
    // picture widens the first column.
    FitColumns();
    return index;
}

bool CColumnListCtrl::SetItemText(int row, int column, std::string_view gbkText)
{
    QTreeWidgetItem* item = Row(row);
    // Column 0 is accepted even while no columns are built, so InsertItem can store its text
    // before BuildColumns runs.
    if (!item || column < 0 || column >= std::max(columnCount(), 1))
        return false;
    // The bytes are kept as given because the shown text has its line breaks replaced; GetItemText
    // reads this role and returns them unchanged.
    item->setData(column, kGbkRole, QByteArray(gbkText.data(), qsizetype(gbkText.size())));
    item->setText(column, controls::FromGbkLine(gbkText));
    FitColumns();
    return true;
}

std::string CColumnListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = Row(row);
    if (!item || column < 0 || column >= std::max(columnCount(), 1))
        return {};
    return item->data(column, kGbkRole).toByteArray().toStdString();
}

bool CColumnListCtrl::SetItemData(int row, int64_t data)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return false;
    item->setData(0, kDataRole, qlonglong(data));
    return true;
}

// A result of 0 can mean a missing row as well as a stored 0.
int64_t CColumnListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem* item = Row(row);
    return item ? item->data(0, kDataRole).toLongLong() : 0;
}

bool CColumnListCtrl::SetItemImage(int row, int image)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return false;
    // The index is stored even when no picture matches it, so that SetImageList can show the
    // picture once it is supplied.
    item->setData(0, kImageRole, image);
    // An index without a picture shows none.
    if (image >= 0 && image < int(m_images.size()))
        item->setIcon(0, QIcon(m_images[size_t(image)]));
    else
        item->setIcon(0, QIcon());
    return true;
}

bool CColumnListCtrl::DeleteItem(int row)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return false;
    // takeTopLevelItem only detaches the item and hands over ownership, hence the delete. The rows
    // after it move down one index, so several rows are best deleted from the last to the first.
    delete takeTopLevelItem(row);
    return true;
}

void CColumnListCtrl::DeleteAllItems() { clear(); }

bool CColumnListCtrl::SetItemSelected(int row, bool selected)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return false;
    item->setSelected(selected);
    return true;
}

bool CColumnListCtrl::IsItemSelected(int row) const
{
    const QTreeWidgetItem* item = Row(row);
    return item && item->isSelected();
}

// The current item need not be selected, so this can differ from what IsItemSelected reports.
int CColumnListCtrl::GetFocusedItem() const
{
    QTreeWidgetItem* item = currentItem();
    return item ? indexOfTopLevelItem(item) : -1;
}

int CColumnListCtrl::HitTest(const QPoint& viewportPoint) const
{
    QTreeWidgetItem* item = itemAt(viewportPoint);
    return item ? indexOfTopLevelItem(item) : -1;
}

QRect CColumnListCtrl::GetItemRect(int row) const
{
    QTreeWidgetItem* item = Row(row);
    return item ? visualItemRect(item) : QRect();
}

void CColumnListCtrl::SetImageList(std::vector<QPixmap> images, int side)
{
    m_images = std::move(images);
    const int size = std::clamp(side, 1, 256);
    m_imageSide = size;
    // Goes back to the full size even if the small one was in use; the FitColumns call at the end
    // shrinks the pictures again where needed.
    setIconSize(QSize(size, size));
    // Icons hold the pictures of the former list, so each row sets its icon anew from its stored
    // index.
    for (int row = 0; row < topLevelItemCount(); ++row)
        SetItemImage(row, topLevelItem(row)->data(0, kImageRole).toInt());
    FitColumns();
}
