// The flat icon button: state colours, icon placement, caption and hover tracking.
#include "shell/controls/ImageButton.h"

#include "shell/controls/ControlSupport.h"

#include "engine/core/EngineLog.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>

// Draws the button from a few pieces of state: the hover flag, Qt's own pressed, focus and enabled
// states, the icons and the colour slots. The mouse, focus and change handlers go through
// SetHover, which schedules a repaint; paintEvent then calls PaintTo, which draws background,
// border, icon and caption in that order, so later parts lie on top. Hovered and pressed count as
// the same look wherever colour or icon is chosen, while only pressed moves the contents. The
// constructor fills the colour slots before anything can be painted.
CImageButton::CImageButton(QWidget* parent) : QPushButton(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    // The whole area is painted here, so nothing behind the button shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    ResetStateColors(false);
}

CImageButton::~CImageButton() = default;

void CImageButton::ClearIcons()
{
    m_iconIn = QPixmap();
    m_iconOut = QPixmap();
}

int CImageButton::SetIcons(const QPixmap& iconIn, const QPixmap& iconOut)
{
    // The old icons go before the new ones are checked, so a refusal leaves the button without any
    // icon. A null iconOut passes the size test because its width and height are 0.
    ClearIcons();
    auto tooLarge = [](const QPixmap& icon) {
        return icon.width() > controls::kMaxPictureSide || icon.height() > controls::kMaxPictureSide;
    };
    if (iconIn.isNull() || tooLarge(iconIn) || tooLarge(iconOut)) {
        WriteLog("image button: icon refused");
        update();
        return BTNST_INVALIDRESOURCE;
    }
    m_iconIn = iconIn;
    m_iconOut = iconOut;
    update();
    return BTNST_OK;
}

int CImageButton::SetIcons(int resourceIn, int resourceOut)
{
    const QPixmap in = controls::LoadProgramPicture(resourceIn, "icon");
    const QPixmap out = resourceOut != 0 ? controls::LoadProgramPicture(resourceOut, "icon") : QPixmap();
    return SetIcons(in, out);
}

void CImageButton::SetTip(std::string_view gbkText, bool activate)
{
    // A default-constructed view has no data and changes nothing, while an empty string literal
    // has data and clears the text. Activation is one-way: passing false leaves an already active
    // tip active.
    if (gbkText.data() == nullptr)
        return;
    m_hasTip = true;
    m_tipText.assign(gbkText);
    if (activate)
        m_tipActive = true;
}

int CImageButton::SetStateColor(int index, uint32_t color, bool repaint)
{
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    m_colors[size_t(index)] = color & 0x00FFFFFF;
    if (repaint)
        update();
    return BTNST_OK;
}

int CImageButton::ShadeStateColor(int index, int shade, bool repaint)
{
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    if (shade < -255 || shade > 255)
        return BTNST_BADPARAM;
    const uint32_t color = m_colors[size_t(index)];
    const int red = int(color & 0xFF);
    const int green = int((color >> 8) & 0xFF);
    const int blue = int((color >> 16) & 0xFF);
    int shift = shade;
    // One shift for all three channels keeps their differences, and the channel nearest its limit
    // sets how far it may go. Red 200, green 100, blue 240 with a shade of 50 shift by only 15, to
    // 215, 115 and 255.
    if (shade > 0)
        shift = std::min({shade, 255 - red, 255 - green, 255 - blue});
    else if (shade < 0)
        shift = std::max({shade, -red, -green, -blue});
    m_colors[size_t(index)] = controls::MakeColorRef(red + shift, green + shift, blue + shift);
    if (repaint)
        update();
    return BTNST_OK;
}

// Overwrites all the slots, including colours given through SetStateColor or ShadeStateColor. A
// change of the application palette also leads here, so custom colours must be set again after it.
void CImageButton::ResetStateColors(bool repaint)
{
    const uint32_t face = controls::ToColorRef(QApplication::palette().color(QPalette::Button));
    const uint32_t text = controls::ToColorRef(QApplication::palette().color(QPalette::ButtonText));
    // Even slots hold backgrounds and odd slots text colours, hence the step of two.
    for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
        m_colors[size_t(i)] = face;
        m_colors[size_t(i + 1)] = text;
    }
    if (repaint)
        update();
}

uint32_t CImageButton::GetStateColor(int index) const
{
    // A bad index gives 0, which can't be told from a slot holding black.
    return index >= 0 && index < BTNST_MAX_COLORS ? m_colors[size_t(index)] : 0;
}

void CImageButton::SetCaption(std::string_view gbkText) { setText(controls::FromGbk(gbkText)); }

std::string CImageButton::Caption() const { return controls::ToGbk(text()); }

const QPixmap& CImageButton::ShownIcon() const
{
    if (m_hover || isDown() || m_iconOut.isNull())
        return m_iconIn;
    return m_iconOut;
}

QPoint CImageButton::IconPosition() const
{
    const QPixmap& icon = ShownIcon();
    const QRect area = rect();
    const int width = icon.width();
    const int height = icon.height();
    QPoint position;
    // With a caption the icon keeps to the left to leave room for the text; alone it is centred. A
    // 16 x 16 icon in a 40 x 24 button sits at (3, 4) with a caption and (12, 4) without, one
    // pixel further right and down while pressed.
    if (!text().isEmpty())
        position.setX(area.left() + m_imageOrigin.x());
    else
        position.setX(area.left() + (area.width() - width) / 2);
    position.setY(area.top() + (area.height() - height) / 2);
    if (isDown())
        position += m_pressedOffset;
    return position;
}

QRect CImageButton::CaptionRect() const
{
    QRect area = rect();
    // The text gets what is left beside the icon shown now, so two icons of different widths move
    // the caption on hover. If nothing is left, PaintCaption draws no text.
    if (!m_iconIn.isNull())
        area.setLeft(area.left() + m_imageOrigin.x() + ShownIcon().width());
    if (isDown())
        area.translate(m_pressedOffset);
    return area;
}

void CImageButton::PaintBackground(QPainter& painter, const QRect& rect)
{
    int index = BTNST_COLOR_BK_OUT;
    // Hover and press outrank focus, so a focused button still lights up under the mouse.
    if (m_hover || isDown())
        index = BTNST_COLOR_BK_IN;
    else if (hasFocus())
        index = BTNST_COLOR_BK_FOCUS;
    painter.fillRect(rect, controls::ToQColor(m_colors[size_t(index)]));
}

int CImageButton::PaintBorder(QPainter&, const QRect&) { return 0; }

void CImageButton::PaintIcon(QPainter& painter, const QRect&)
{
    const QPixmap& icon = ShownIcon();
    if (icon.isNull())
        return;
    const QPoint position = IconPosition();
    if (!isEnabled()) {
        QStyleOption option;
        option.initFrom(this);
        painter.drawPixmap(position, style()->generatedIconPixmap(QIcon::Disabled, icon, &option));
        return;
    }
    painter.drawPixmap(position, icon);
}

void CImageButton::PaintBitmap(QPainter&, const QRect&) {}

void CImageButton::PaintCaption(QPainter& painter, const QRect&)
{
    const QRect area = CaptionRect();
    if (area.isEmpty())
        return;
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    painter.setFont(font());
    painter.setBackgroundMode(Qt::TransparentMode);
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        // The light copy, one pixel right and down, must come first: the dark text over it leaves
        // a light edge that looks engraved.
        painter.drawText(area.translated(1, 1), flags, text());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(area, flags, text());
        return;
    }
    const int index = (m_hover || isDown()) ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT;
    painter.setPen(controls::ToQColor(m_colors[size_t(index)]));
    painter.drawText(area, flags, text());
}

void CImageButton::PaintTo(QPainter& painter)
{
    const QRect area = rect();
    PaintBackground(painter, area);
    if ((m_hover || isDown()) && m_drawBorder)
        PaintBorder(painter, area);
    if (!m_iconIn.isNull())
        PaintIcon(painter, area);
    else
        PaintBitmap(painter, area);
    if (!text().isEmpty())
        PaintCaption(painter, area);
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTo(painter);
}

void CImageButton::SetHover(bool hover)
{
    // Mouse moves arrive here continuously, so only a real change asks for a repaint.
    if (m_hover == hover)
        return;
    m_hover = hover;
    update();
}

void CImageButton::TrackMouseAt(const QPoint& position, bool leftButtonDown)
{
    // A drag that started elsewhere does not light the button up.
    if (leftButtonDown && !m_hover)
        return;
    // A drag that begins on the lit button can still turn the hover off by leaving. On its return
    // with the button held the test above keeps m_hover false; the lit look then comes from
    // isDown() until a move without the left button sets the flag again.
    SetHover(rect().contains(position));
}

void CImageButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    TrackMouseAt(event->position().toPoint(), QApplication::mouseButtons() & Qt::LeftButton);
}

void CImageButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    SetHover(false);
}

void CImageButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    TrackMouseAt(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void CImageButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // The look goes out even if the mouse is still over the button; the next move over it lights
    // it again.
    SetHover(false);
}

void CImageButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
        if (!isActiveWindow())
            SetHover(false);
        break;
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // A disabled widget gets no mouse events that could clear the flag later.
            SetHover(false);
            if (hasFocus()) {
                MoveFocusOn();
            }
        }
        break;
    default:
        break;
    }
}

// Hands the keyboard focus on from a button that has just been disabled. The focus chain is a
// ring, so the walk ends on meeting this button again, and it can pass through widgets outside the
// parent, which the ancestor test skips.
void CImageButton::MoveFocusOn()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The next tab stop among the parent's children, else the parent itself.
    for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
        if (next != parent && parent->isAncestorOf(next) && next->isEnabled() && next->isVisible() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    parent->setFocus(Qt::OtherFocusReason);
}

bool CImageButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        if (m_hasTip && m_tipActive && !m_tipText.empty()) {
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), controls::PlainTip(m_tipText), this, rect());
        } else {
            // Takes down a tip that is still showing; the ignored event lets Qt offer the request
            // to the parent widget.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    case QEvent::ApplicationPaletteChange:
        // The system colours changed: back to the defaults, as the button's look follows them.
        ResetStateColors(true);
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}
