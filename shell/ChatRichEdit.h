// The read-only chat view: chat lines, system lines and notices written in the chat markup,
// with emoticon pictures inline in the text. Links (the "l" effect, or addresses found while
// automatic detection is on) report their text to the owner on a left click.
#pragma once

#include "shell/ChatMarkup.h"

#include <QTextCharFormat>
#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The document property that names the emoticon a picture shows (an int).
constexpr int kChatFaceNumberProperty = QTextFormat::UserProperty + 1;
// The most lines the view keeps; past it the oldest lines go, so a long session's chat does
// not grow without bound.
constexpr int kChatMaxLines = 1000;

class CChatRichEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit CChatRichEdit(QWidget* parent = nullptr);
    ~CChatRichEdit() override;

    virtual void SetAutoUrlDetect(bool on) { m_autoUrlDetect = on; }
    bool IsAutoUrlDetect() const { return m_autoUrlDetect; }

    // Appends a marked-up text (GBK) at the end and scrolls to the bottom.
    void AppendMarkup(std::string_view text);
    // Appends one segment: an optional leading tag and its text.
    void AppendTagged(std::string_view segment);
    // Inserts emoticon n from the face folder at the end; false when its file is missing or
    // does not load as a picture.
    bool InsertFace(int32_t number);

    // The face folder, GBK, with a trailing backslash.
    void SetFaceDir(const std::string& folder) { m_faceDir = folder; }
    const std::string& GetFaceDir() const { return m_faceDir; }
    void AllowLinks(bool allowed) { m_linksAllowed = allowed ? 1 : 0; }
    bool AreLinksAllowed() const { return m_linksAllowed != 0; }
    void SetMaxTextSize(int32_t twips) { m_maxTextSize = twips; }
    int32_t GetMaxTextSize() const { return m_maxTextSize; }
    // 宋体, 12 pixels high, regular.
    void SetChatFont();
    // Empties the view.
    void ClearChat();
    // The lines the view holds now (never more than kChatMaxLines).
    int LineCount() const;

    // Who hears a left click on a link, with the link's text (GBK).
    void SetLinkHandler(std::function<void(const std::string&)> handler) { m_linkHandler = std::move(handler); }
    // The link text at a point of the viewport, GBK; empty when there is none.
    std::string LinkTextAt(const QPoint& viewportPoint) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void AppendSegment(const ChatSegment& segment);
    // The format every segment starts from: the view's font, no emphasis, black.
    QTextCharFormat PlainFormat() const;
    void InsertText(const std::string& gbkText, const QTextCharFormat& format);
    void InsertWithDetectedLinks(const QString& text, const QTextCharFormat& format);
    void ScrollToBottom();

    int32_t m_maxTextSize = kChatDefaultMaxTextSize;
    QFont m_chatFont;
    std::string m_faceDir;
    int32_t m_linksAllowed = 1;
    bool m_autoUrlDetect = false;
    bool m_swallowRelease = false;
    std::function<void(const std::string&)> m_linkHandler;
};
