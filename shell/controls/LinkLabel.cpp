// The hyperlink-looking label: colours by hover, cursor, tooltip and click.
#include "shell/controls/LinkLabel.h"

#include "shell/controls/ControlSupport.h"

#include "engine/core/EngineLog.h"
#include "platform/Process.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <utility>

// Draws its text itself in a colour that depends on whether the mouse is inside, and turns a left
// press and release within its area into a click. The enter, leave and move handlers feed
// SetHover, whose flag TextColor reads when painting. SetText keeps the GBK bytes beside the
// converted Qt text, because the tooltip falls back on them. Text changed through QLabel::setText
// alone would leave that copy behind.
CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
    // Names come from other players: never read as markup.
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    QFont labelFont;
    labelFont.setFamilies({QStringLiteral("SimSun"), QString::fromUtf8("宋体"), QStringLiteral("AR PL UMing CN"),
                           QStringLiteral("WenQuanYi Zen Hei")});
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::Normal);
    labelFont.setUnderline(false);
    labelFont.setStyleStrategy(QFont::PreferDefault);
    setFont(labelFont);
    SetHoverCursor(QCursor(Qt::PointingHandCursor));
}

CLinkLabel::~CLinkLabel() = default;

void CLinkLabel::SetLinkColors(uint32_t link, uint32_t visited, uint32_t hover)
{
    m_linkColor = link & 0x00FFFFFF;
    m_visitedColor = visited & 0x00FFFFFF;
    // The highlight marker is compared before the top byte is cleared; masked, it would become
    // 0x00FFFFFF, plain white. HoverColor looks the marker up on each call, so it follows palette
    // changes.
    m_hoverColor = hover == kSystemHighlight ? kSystemHighlight : (hover & 0x00FFFFFF);
    update();
}

uint32_t CLinkLabel::HoverColor() const
{
    if (m_hoverColor == kSystemHighlight)
        return controls::ToColorRef(QApplication::palette().color(QPalette::Highlight));
    return m_hoverColor;
}

void CLinkLabel::SetHoverCursor(std::optional<QCursor> cursor)
{
    m_cursor = std::move(cursor);
    // Tests the member because the parameter has been moved from and would still report a value.
    if (m_cursor)
        setCursor(*m_cursor);
    else
        unsetCursor();
}

void CLinkLabel::SetText(std::string_view gbkText)
{
    m_text.assign(gbkText);
    setText(controls::FromGbkLine(gbkText));
}

void CLinkLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(controls::ToQColor(TextColor()));
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    painter.drawText(contentsRect(), flags, text());
}

void CLinkLabel::SetHover(bool hover)
{
    if (m_hover == hover)
        return;
    m_hover = hover;
    // Paints at once instead of queuing an update, so paintEvent runs before this returns.
    repaint();
}

void CLinkLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    SetHover(rect().contains(event->position().toPoint()));
}

void CLinkLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    SetHover(false);
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    // While a button is held the label keeps getting moves from outside its area, so the position
    // has to be checked.
    SetHover(rect().contains(event->position().toPoint()));
}

void CLinkLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before the position test, so a release outside cancels the click for good.
    m_pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    // A failed opening is only logged: clicked() is emitted anyway, as it is for a label without
    // an address.
    if (!m_url.empty() && !platform::OpenUrl(m_url))
        WriteLog("link label: address not opened");
    emit clicked();
}

bool CLinkLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const std::string tip = TipText();
        if (!tip.empty()) {
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), controls::PlainTip(tip), this, rect());
        } else {
            // With neither tip nor text, an older tip is hidden and Qt may ask the parent widget
            // instead.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}
