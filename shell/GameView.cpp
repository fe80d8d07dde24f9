// The main window's placeholder view.
#include "shell/GameView.h"

CGameView::CGameView(CGameDoc* document, QWidget* parent) : QWidget(parent), m_document(document)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGameView::paintEvent(QPaintEvent*) {}
