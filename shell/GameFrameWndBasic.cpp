// The stand-in main window: table pane left, empty column right.
#include "shell/GameFrameWndBasic.h"

#include "comm/ZrlLog.h"

#include <QSplitter>

namespace {
// The right-hand column's width when the frame opens.
constexpr int kRightColumnWidth = 240;
}  // namespace

CGameBasicFrame::CGameBasicFrame(CGameApp& app, IHostedEngine* engine, QWidget* parent)
    : CGameFrameWnd(app, parent), m_engine(engine)
{
}

bool CGameBasicFrame::OnCreateClient()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_tablePane = new CQZGameTableView(GetApp(), m_splitter);
    m_tablePane->setObjectName("tablePane");
    m_rightColumn = new QWidget(m_splitter);
    m_rightColumn->setObjectName("rightColumn");
    m_rightColumn->setMinimumWidth(kRightColumnWidth);
    m_splitter->addWidget(m_tablePane);
    m_splitter->addWidget(m_rightColumn);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    setCentralWidget(m_splitter);
    AddPane(m_tablePane);
    // The keys go to the table first.
    m_tablePane->setFocus();
    if (m_engine) {
        m_tablePane->SetInitOnUpdate(true);
        if (!m_tablePane->AttachEngine(m_engine))
            ZrlLogWrite("the engine refused to start; the table stays empty");
    }
    return true;
}
