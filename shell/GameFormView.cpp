// The panes' common base.
#include "shell/GameFormView.h"

#include "shell/SkinLibrary.h"

#include <QResizeEvent>

// Gives panes their shared size handling: Qt's resize event passes through StoreSize, and OnSize
// then hears the new size and whether it was stored.
CGameFormView::CGameFormView(CGameApp& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    // Every pane paints its whole area; an erase first would only flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

CGameFormView::~CGameFormView() = default;

void CGameFormView::ShowWindow(bool show)
{
    if (!show)
        SkinWindowHiding(this);
    setVisible(show);
}

void CGameFormView::Redraw() { repaint(); }

bool CGameFormView::StoreSize(int32_t width, int32_t height)
{
    // A zero side leaves the last real size in place, so 800x600, then 0x0, then 800x600 again
    // reports no change the second time.
    if (width == 0 || height == 0 || (width == m_width && height == m_height))
        return false;
    m_width = width;
    m_height = height;
    return true;
}

void CGameFormView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int32_t width = event->size().width();
    const int32_t height = event->size().height();
    OnSize(width, height, StoreSize(width, height));
}

void CGameFormView::OnSize(int32_t, int32_t, bool) {}
