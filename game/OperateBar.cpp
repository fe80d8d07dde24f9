// The operation bar: skin, layout and the four commands.
#include "game/OperateBar.h"

#include "platform/Gbk.h"
#include "shell/GameSkin.h"
#include "shell/SkinLibrary.h"
#include "shell/controls/ControlSupport.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QBitmap>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace {

// The skin's picture of each button, by the bar's order, and the command's name that stands on
// the button where the skin has none.
const char* const kOperatePictures[kOperateButtonCount] = {"OperateRules", "OperateSettings", "OperateSpare",
                                                            "OperateExit"};
std::string OperateCaption(int index)
{
    switch (index) {
    case 0: return GBK_TEXT("规则");
    case 1: return GBK_TEXT("设置");
    case 2: return GBK_TEXT("备用");
    default: return GBK_TEXT("退出");
    }
}

}  // namespace

COperateButton::COperateButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void COperateButton::SetPicture(const QPixmap& picture)
{
    m_picture = picture;
    // A bitmap has no alpha: its magenta (the key colour of every picture of ours) is the bar
    // showing through, at a rounded button's corners say.
    if (!m_picture.isNull())
        m_picture.setMask(m_picture.createMaskFromColor(QColor(255, 0, 255)));
    update();
}

void COperateButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QPushButton::enterEvent(event);
}

void COperateButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void COperateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    const bool down = isDown();
    // Pressed, the face moves a pixel down and right as a raised button would.
    const QRect face = down ? area.adjusted(1, 1, 0, 0) : area;
    if (!m_picture.isNull()) {
        painter.drawPixmap(face, m_picture);
    } else {
        const QColor base = palette().color(QPalette::Button);
        painter.fillRect(area, base);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(face, Qt::AlignCenter, text());
        painter.setPen(base.darker(160));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    if (down)
        painter.fillRect(area, QColor(0, 0, 0, 60));
    else if (m_hover)
        painter.fillRect(area, QColor(255, 255, 255, 70));
    if (m_hover || down) {
        painter.setPen(down ? QColor(40, 40, 40) : QColor(255, 255, 255));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

COperateView2::COperateView2(CGameApp& app, QWidget* parent) : CGameFormView(app, parent)
{
    setObjectName("operateBar");
    for (int i = 0; i < kOperateButtonCount; ++i) {
        const int id = kOperateRulesId + i;
        auto* button = new COperateButton(controls::FromGbk(OperateCaption(i)), this);
        button->setObjectName(QString("operate%1").arg(id));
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
    for (int i = 0; i < kOperateButtonCount; ++i)
        m_buttons[size_t(i)]->SetPicture(skinppGetBitmapRes(kOperatePictures[i]));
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
    // Without a size from the skin the buttons take the size of their names, so that they do
    // not vanish.
    int buttonWidth = m_nBtnWidth;
    int buttonHeight = m_nBtnHeight;
    if (buttonWidth <= 0 || buttonHeight <= 0) {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (const COperateButton* button : m_buttons)
            widest = std::max(widest, metrics.horizontalAdvance(button->text()));
        buttonWidth = buttonWidth > 0 ? buttonWidth : widest + 16;
        buttonHeight = buttonHeight > 0 ? buttonHeight : metrics.height() + 10;
    }
    const int gap = (width - kOperateButtonCount * buttonWidth) / (kOperateButtonCount + 1);
    const int top = (height - buttonHeight) / 2;
    for (int i = 0; i < kOperateButtonCount; ++i) {
        QPushButton* button = m_buttons[size_t(i)];
        button->setGeometry(gap + i * (buttonWidth + gap), top, buttonWidth, buttonHeight);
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
