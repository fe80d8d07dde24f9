// The main window a program shows until its game has a frame of its own: the frame split in
// two, the engine host pane on the left and an empty column on the right where the game's
// panes go.
#pragma once

#include "shell/GameFrameWnd.h"
#include "shell/QZGameTableView.h"

class IHostedEngine;
class QSplitter;

class CGameBasicFrame : public CGameFrameWnd
{
    Q_OBJECT

public:
    // The engine (not owned, may be null) is attached to the table pane when it is made.
    CGameBasicFrame(CGameApp& app, IHostedEngine* engine, QWidget* parent = nullptr);

    CQZGameTableView* GetTablePane() override { return m_tablePane; }
    QWidget* RightColumn() const { return m_rightColumn; }
    QSplitter* Splitter() const { return m_splitter; }

protected:
    bool OnCreateClient() override;

private:
    IHostedEngine* m_engine = nullptr;
    QSplitter* m_splitter = nullptr;
    CQZGameTableView* m_tablePane = nullptr;
    QWidget* m_rightColumn = nullptr;
};
