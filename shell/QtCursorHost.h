// The engine's cursors on a Qt widget: system cursor numbers map to Qt's shapes, picture
// cursors become pixmap cursors (the first step's frame; Qt does not animate cursors).
#pragma once

#include "engine/resource/Cursor.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

// The Qt cursor for an engine cursor; a null handle gives the blank cursor.
QCursor ToQtCursor(const CursorHandle& cursor);

class CQtCursorHost : public CCursorHost
{
public:
    explicit CQtCursorHost(QWidget* widget) : m_widget(widget) {}
    void ShowCursor(const CursorHandle& cursor) override;
    // The last cursor shown (for tests).
    const CursorHandle& Current() const { return m_current; }

private:
    QPointer<QWidget> m_widget;
    CursorHandle m_current;
};

