// A flat push button with an icon (one for the normal look, optionally another while hovered
// or pressed), a background that lights up under the mouse, an optional caption and a
// tooltip. It paints its whole area itself; the caption is GBK inside and converted to Qt text
// only when drawn. The parent hears the click as any push button's clicked().
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QPainter;

class CImageButton : public QPushButton
{
    Q_OBJECT

public:
    // Colour slots: background and text while hovered or pressed, normally, and while focused.
    enum ColorIndex
    {
        BTNST_COLOR_BK_IN = 0,
        BTNST_COLOR_FG_IN = 1,
        BTNST_COLOR_BK_OUT = 2,
        BTNST_COLOR_FG_OUT = 3,
        BTNST_COLOR_BK_FOCUS = 4,
        BTNST_COLOR_FG_FOCUS = 5,
        BTNST_MAX_COLORS = 6,
    };
    // Results of the setters.
    static constexpr int BTNST_OK = 0;
    static constexpr int BTNST_INVALIDRESOURCE = 1;
    static constexpr int BTNST_INVALIDINDEX = 3;
    static constexpr int BTNST_BADPARAM = 5;

    explicit CImageButton(QWidget* parent = nullptr);
    ~CImageButton() override;

    // iconIn is shown while hovered or pressed, and whenever there is no iconOut; iconOut (may
    // be null) otherwise. A null or oversized iconIn, or an oversized iconOut, clears both and
    // returns BTNST_INVALIDRESOURCE.
    int SetIcons(const QPixmap& iconIn, const QPixmap& iconOut = QPixmap());
    // The same from the program's icon resources (out only when it is not 0).
    int SetIcons(int resourceIn, int resourceOut);

    // Nothing for a text without data; otherwise the tip's text, shown only once activated.
    void SetTip(std::string_view gbkText, bool activate);
    const std::string& TipText() const { return m_tipText; }
    bool IsTipActive() const { return m_tipActive; }

    int SetStateColor(int index, uint32_t color, bool repaint = true);
    // Shifts all three channels of a colour by the largest amount of shade's sign, no larger
    // than shade, that keeps them within 0..255.
    int ShadeStateColor(int index, int shade, bool repaint = true);
    void ResetStateColors(bool repaint = true);
    uint32_t GetStateColor(int index) const;

    // The caption in GBK.
    void SetCaption(std::string_view gbkText);
    std::string Caption() const;

    bool IsHovered() const { return m_hover; }
    bool IsPressedLook() const { return isDown(); }
    bool HasIconIn() const { return !m_iconIn.isNull(); }
    bool HasIconOut() const { return !m_iconOut.isNull(); }

    // Where the icon goes in a client area of the given size (top-left), and the rectangle the
    // caption is laid into, for the current state.
    QPoint IconPosition() const;
    QRect CaptionRect() const;

    // Draws the whole button as paintEvent does (tests paint into an image this way).
    void PaintTo(QPainter& painter);

protected:
    virtual void PaintBackground(QPainter& painter, const QRect& rect);
    virtual int PaintBorder(QPainter& painter, const QRect& rect);
    virtual void PaintIcon(QPainter& painter, const QRect& rect);
    // A bitmap image: the program never gives one, so nothing is drawn.
    virtual void PaintBitmap(QPainter& painter, const QRect& rect);
    virtual void PaintCaption(QPainter& painter, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetHover(bool hover);
    void TrackMouseAt(const QPoint& position, bool leftButtonDown);
    const QPixmap& ShownIcon() const;
    void ClearIcons();
    void MoveFocusOn();

    QPoint m_imageOrigin{3, 3};
    QPoint m_pressedOffset{1, 1};
    bool m_hover = false;
    bool m_drawBorder = true;
    std::array<uint32_t, BTNST_MAX_COLORS> m_colors{};
    std::string m_tipText;
    bool m_tipActive = false;
    bool m_hasTip = false;
    QPixmap m_iconIn;
    QPixmap m_iconOut;
};
