// The placeholder view of the main window's document: it draws nothing; the panes draw.
#pragma once

#include <QWidget>

class CGameDoc;

class CGameView : public QWidget
{
    Q_OBJECT

public:
    explicit CGameView(CGameDoc* document = nullptr, QWidget* parent = nullptr);
    CGameDoc* GetDocument() const { return m_document; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGameDoc* m_document = nullptr;
};
