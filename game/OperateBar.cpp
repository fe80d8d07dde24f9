// The operation bar: skin, layout and the four commands.
#include "game/OperateBar.h"

#include "shell/GameSkin.h"
#include "shell/SkinLibrary.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

COperateView2::COperateView2(CGameApp& app, QWidget* parent) : CGameFormView(app, parent)
{
    setObjectName("operateBar");
    for (int i = 0; i < kOperateButtonCount; ++i) {
        const int id = kOperateRulesId + i;
        auto* button = new QPushButton(this);
        button->setObjectName(QString("operate%1").arg(id));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        m_buttons[size_t(i)] = button;
    }
}

COperateView2::~COperateView2() = default;

QPushButton* COperateView2::Button(int commandId)
{
    const int index = commandId - kOperateRulesId;
    if (index < 0 || index >= kOperateButtonCount)
        return nullptr;
    return m_buttons[size_t(index)];
}

void COperateView2::LoadSkin(CGameSkin* skin)
{
    m_background = skinppGetBitmapRes("Operate2BK");
    // A skin's sizes are outside input: keep them within the bar's reach.
    m_nBtnWidth = skin ? std::clamp(skin->GetDlgBarBtnWidth(), 0, 1024) : 0;
    m_nBtnHeight = skin ? std::clamp(skin->GetDlgBarBtnHeight(), 0, 1024) : 0;
    LayoutButtons(width(), height());
    update();
}

void COperateView2::OnSize(int32_t width, int32_t height, bool changed)
{
    CGameFormView::OnSize(width, height, changed);
    update(0, 0, width, height);
    LayoutButtons(width, height);
}

void COperateView2::LayoutButtons(int width, int height)
{
    const int gap = (width - kOperateButtonCount * m_nBtnWidth) / (kOperateButtonCount + 1);
    const int top = (height - m_nBtnHeight) / 2;
    for (int i = 0; i < kOperateButtonCount; ++i) {
        QPushButton* button = m_buttons[size_t(i)];
        button->setGeometry(gap + i * (m_nBtnWidth + gap), top, m_nBtnWidth, m_nBtnHeight);
        button->update();
    }
}

void COperateView2::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_background.isNull() || m_background.width() <= 0 || m_background.height() <= 0)
        painter.fillRect(event->rect(), Qt::black);
    else
        painter.drawTiledPixmap(rect(), m_background);
}

void COperateView2::OnCommand(int commandId)
{
    // The spare command is accepted and does nothing.
    if (commandId == kOperateSpareId)
        return;
    if (m_sink)
        m_sink(commandId);
}
