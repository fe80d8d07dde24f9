// Our popup window for a tracked icon menu: it lays the items out by their measured sizes,
// asks the menu to draw each one, follows the mouse and the arrow keys, opens sub-menus and
// returns the command chosen.
#include "shell/IconMenu.h"

#include "comm/ZrlLog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Margin in pixels on all four sides of the rows. The one-pixel outline lies within it, and a
// point there belongs to no row.
constexpr int kBorder = 3;

// Holds the replacement for the popup. While it is empty, TrackPopupMenu shows the window defined
// here.
IconMenuTracker& Tracker()
{
    static IconMenuTracker tracker;
    return tracker;
}

class CIconMenuPopup : public QWidget
{
public:
    // The popup lives on the tracking call's stack, so it has no parent that could delete it
    // under the running loop; the owner only lends it its screen.
    CIconMenuPopup(MenuHandle menu, uint32_t flags, QWidget* owner)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_menu(menu), m_flags(flags), m_owner(owner)
    {
        // Without tracking, Qt reports moves just while a button is held, and the selection would
        // not follow a free mouse.
        setMouseTracking(true);
        // The object lives on the stack, so Qt must not delete it when it is closed.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // The size has to be known before Run, which uses it to place the window.
        Layout();
    }

    uint64_t Run(int x, int y)
    {
        // A menu that is empty or no longer found has no rows. It returns at once instead of
        // waiting on a window that offers nothing.
        if (m_rows.empty())
            return 0;
        int left = (m_flags & TPM_RIGHTALIGN) ? x - width() : x;
        QRect place(left, y, width(), height());
        // A point outside all screens falls back to the primary one.
        if (QScreen* screen = QGuiApplication::screenAt(QPoint(x, y)) ? QGuiApplication::screenAt(QPoint(x, y))
                                                                      : QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            if (place.right() > area.right())
                place.moveRight(area.right());
            if (place.bottom() > area.bottom())
                place.moveBottom(area.bottom());
            // Left and top are corrected last, so a popup larger than the screen shows its upper
            // left part and runs off at the right and bottom.
            place.moveLeft(std::max(place.left(), area.left()));
            place.moveTop(std::max(place.top(), area.top()));
        }
        move(place.topLeft());
        show();
        QEventLoop loop;
        m_loop = &loop;
        // Blocks here until hideEvent ends the loop, while the rest of the application goes on
        // receiving events.
        loop.exec();
        // The loop object dies with this call, and a later hide event must not reach it.
        m_loop = nullptr;
        // Still 0 when the window was hidden without Finish, so the caller reads that as nothing
        // chosen.
        return m_result;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const IconMenuSystemColors& colors = GetIconMenuSystemColors();
        auto color = [](uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); };
        painter.fillRect(rect(), color(colors.menu));
        painter.setPen(color(colors.buttonShadow));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        CIconMenu* menu = CIconMenu::FromHandle(m_menu);
        if (!menu)
            return;
        for (size_t row = 0; row < m_rows.size(); ++row) {
            const IconMenuItem* item = menu->GetItem(int(row));
            // Rows were measured when the window was made. Should the menu have fewer items by
            // now, painting stops at the first missing one.
            if (!item)
                break;
            IconMenuDrawRequest request;
            request.painter = &painter;
            const QRect& box = m_rows[row];
            // QRect::right() names the last pixel, but MenuRect wants one past it. A box at 3 that
            // is 100 wide must end at 103, where right() would give 102.
            request.rect = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
            request.itemId = item->commandId;
            request.menu = m_menu;
            request.itemData = item;
            if (int(row) == m_selected)
                request.state |= ODS_SELECTED;
            if (item->menuFlags & (MF_GRAYED | MF_DISABLED))
                request.state |= ODS_GRAYED;
            if (item->menuFlags & MF_CHECKED)
                request.state |= ODS_CHECKED;
            menu->DrawItem(request);
        }
    }

    // Off the rows RowAt gives -1, so leaving them clears the selection.
    void mouseMoveEvent(QMouseEvent* event) override { Select(RowAt(event->position().toPoint())); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        int row = RowAt(event->position().toPoint());
        if (row >= 0)
            Choose(row);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
            Finish(0);
            break;
        case Qt::Key_Down:
            Step(1);
            break;
        case Qt::Key_Up:
            Step(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Right:
            // The three keys act on the selected row and do nothing without one. Choose itself
            // turns away grayed items.
            if (m_selected >= 0)
                Choose(m_selected);
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    // The one place that ends the loop. Finish gets here by hiding the window, and so does Qt when
    // a click outside closes the popup.
    void hideEvent(QHideEvent*) override
    {
        if (m_loop)
            m_loop->quit();
    }

private:
    void Layout()
    {
        m_rows.clear();
        CIconMenu* menu = CIconMenu::FromHandle(m_menu);
        if (!menu)
            return;
        int widest = 0;
        int y = kBorder;
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            IconMenuMeasureRequest request;
            request.itemData = menu->GetItem(i);
            menu->MeasureItem(request);
            // At least one pixel high, so each row can be hit. The upper limits keep a wild
            // measurement from producing an unusable window.
            int height = std::clamp(request.itemHeight, 1, 512);
            widest = std::max(widest, std::clamp(request.itemWidth, 0, 4096));
            // The width stays 0 until all items are measured, then the loop below gives each row
            // the widest. Heights of 20, 9 and 20 place rows at 3, 23 and 32 and make the window
            // 55 high.
            m_rows.emplace_back(kBorder, y, 0, height);
            y += height;
        }
        for (QRect& row : m_rows)
            row.setWidth(widest);
        resize(widest + 2 * kBorder, y + kBorder);
    }

    int RowAt(QPoint point) const
    {
        for (size_t row = 0; row < m_rows.size(); ++row)
            if (m_rows[row].contains(point))
                return int(row);
        return -1;
    }

    // Grayed items count as selectable: they can be pointed at and stepped onto, and Choose
    // refuses them later.
    bool Selectable(int row) const
    {
        CIconMenu* menu = CIconMenu::FromHandle(m_menu);
        const IconMenuItem* item = menu ? menu->GetItem(row) : nullptr;
        return item && !(item->menuFlags & MF_SEPARATOR);
    }

    void Select(int row)
    {
        // Pointing at a separator clears the selection instead of leaving it on the previous row.
        if (row >= 0 && !Selectable(row))
            row = -1;
        if (row != m_selected) {
            m_selected = row;
            update();
        }
    }

    void Step(int direction)
    {
        int count = int(m_rows.size());
        // With nothing selected, up starts from below the last row, so that it reaches that row.
        int row = m_selected < 0 && direction < 0 ? count : m_selected;
        // One round at most, so a menu of nothing but separators ends the search. With no rows the
        // body is not entered, which also avoids a division by zero.
        for (int tries = 0; tries < count; ++tries) {
            // Adding count keeps the sum from going negative. With five rows, up from row 0 gives
            // 4, and down with nothing selected (-1) gives 0.
            row = (row + direction + count) % count;
            if (Selectable(row)) {
                Select(row);
                return;
            }
        }
    }

    void Choose(int row)
    {
        CIconMenu* menu = CIconMenu::FromHandle(m_menu);
        const IconMenuItem* item = menu ? menu->GetItem(row) : nullptr;
        if (!item || (item->menuFlags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)))
            return;
        if (item->menuFlags & MF_POPUP) {
            // For a sub-menu item commandId holds the handle of that menu, not a command.
            CIconMenu* sub = CIconMenu::FromHandle(item->commandId);
            if (!sub)
                return;
            QPoint corner = mapToGlobal(m_rows[size_t(row)].topRight());
            // The call below runs its own event loop, during which this window might go away. The
            // guarded pointer tells whether its members may still be touched.
            QPointer<CIconMenuPopup> self(this);
            // Right alignment is dropped so that the sub-menu opens outward from the row's right
            // edge. An installed tracker gets sub-menus as well, because this goes through the
            // public call.
            uint64_t chosen = sub->TrackPopupMenu(m_flags & ~TPM_RIGHTALIGN, corner.x(), corner.y(), m_owner.data());
            // A command from any depth closes this level too and travels up to the first caller.
            // With 0 this popup is left as it is.
            if (self && chosen)
                Finish(chosen);
            return;
        }
        Finish(item->commandId);
    }

    void Finish(uint64_t command)
    {
        // Stored before hiding, because hiding ends the loop and Run then returns this value.
        m_result = command;
        hide();
    }

    // Kept as a handle and looked up on each use, so a menu destroyed while the popup is open is
    // noticed as null.
    MenuHandle m_menu;
    uint32_t m_flags;
    QPointer<QWidget> m_owner;
    std::vector<QRect> m_rows;
    int m_selected = -1;
    uint64_t m_result = 0;
    // Set just while Run is waiting, which lets hideEvent ignore a hide at other times.
    QEventLoop* m_loop = nullptr;
};

}  // namespace

void SetIconMenuTracker(IconMenuTracker tracker) { Tracker() = std::move(tracker); }

// Returns the chosen command, or 0 when nothing was chosen or the menu has no handle. With the
// built-in popup the call lasts until that window is hidden.
uint64_t CIconMenu::TrackPopupMenu(uint32_t flags, int x, int y, QWidget* owner)
{
    if (!m_handle) {
        ZrlLogWrite("icon menu: a menu that was never made cannot be shown");
        return 0;
    }
    if (Tracker())
        return Tracker()(*this, x, y, flags, owner);
    CIconMenuPopup popup(m_handle, flags, owner);
    return popup.Run(x, y);
}
