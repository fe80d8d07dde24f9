// A static text that looks like a hyperlink: its colour changes while the mouse is over it, it
// shows a hand cursor (or none) and a tooltip with its text, and it tells its parent when it is
// clicked. It draws transparently over whatever its parent painted. A label may also carry a
// web address, opened on a click with the desktop's opener (http and https only).
#pragma once

#include <QCursor>
#include <QLabel>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CLinkLabel : public QLabel
{
    Q_OBJECT

public:
    // As the hover colour: the system highlight colour.
    static constexpr uint32_t kSystemHighlight = 0xFFFFFFFF;

    explicit CLinkLabel(QWidget* parent = nullptr);
    ~CLinkLabel() override;

    void SetLinkColors(uint32_t link, uint32_t visited, uint32_t hover = kSystemHighlight);
    // No cursor gives the normal arrow.
    void SetHoverCursor(std::optional<QCursor> cursor);

    // The label's text in GBK; it is also the tooltip while no tip of its own has been given.
    void SetText(std::string_view gbkText);
    std::string Text() const { return m_text; }
    void SetTipText(std::string_view gbkText) { m_tipText.assign(gbkText); }
    std::string TipText() const { return m_tipText.empty() ? m_text : m_tipText; }

    // The address a click opens (empty: none).
    void SetUrl(std::string_view url) { m_url.assign(url); }
    const std::string& Url() const { return m_url; }

    uint32_t LinkColor() const { return m_linkColor; }
    uint32_t VisitedColor() const { return m_visitedColor; }
    uint32_t HoverColor() const;
    // The colour the text is drawn in now.
    uint32_t TextColor() const { return m_hover ? HoverColor() : m_linkColor; }
    bool IsHovered() const { return m_hover; }
    bool HasHoverCursor() const { return m_cursor.has_value(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetHover(bool hover);

    uint32_t m_linkColor = 0xEE0000;
    uint32_t m_visitedColor = 0x8B1A55;
    uint32_t m_hoverColor = kSystemHighlight;
    bool m_hover = false;
    bool m_pressed = false;
    std::string m_text;
    std::string m_tipText;
    std::string m_url;
    std::optional<QCursor> m_cursor;
};
