// The program's message box on Qt, and the provider switch that lets tests answer it.
#include "shell/GameMessageBox.h"

#include "platform/Gbk.h"
#include "shell/ClientUtil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

// The box's own sound as it opens.
constexpr int kMessageSoundResource = 29014;

// The layout of the original box (179 x 63 dialog units in 9-point SimSun), in pixels.
constexpr int kBaseWidth = 268;
constexpr int kBaseHeight = 95;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMargin = 12;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;

// Not owned: whoever sets it must keep it alive until it is replaced or set back to null. Null
// means the box below is shown.
IMessageBoxProvider* g_provider = nullptr;
std::string g_windowTitle;
// Clears itself when the window is destroyed, so a later box opens without a parent instead of on
// a dangling pointer.
QPointer<QWidget> g_parent;

QString ToQt(const std::string& gbk) { return QString::fromStdString(platform::GbkToUtf8(gbk)); }

QStyle::StandardPixmap PixmapFor(GameMessageIcon icon)
{
    switch (icon) {
    case GameMessageIcon::Stop:
        return QStyle::SP_MessageBoxCritical;
    case GameMessageIcon::Question:
        return QStyle::SP_MessageBoxQuestion;
    case GameMessageIcon::Exclamation:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

// Whether Cancel is allowed comes from the request's style alone and stays fixed for the box's
// life. The buttons, the keys, the Close command and the countdown all end the box through done(),
// whose code exec() returns.
CGameMsgDlg::CGameMsgDlg(const GameMessageRequest& request, QWidget* parent)
    : QDialog(parent), m_nCountdown(request.countdownSeconds), m_bCancelEnabled(IsCancelEnabledForStyle(request.style))
{
    setModal(true);
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(9);
    setFont(font);
    // Without Cancel the window's Close command goes too.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_bCancelEnabled)
        flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    // The application's title replaces the box's own, even when the lobby gave none.
    setWindowTitle(ToQt(request.windowTitle));

    m_iconLabel = new QLabel(this);
    m_textLabel = new QLabel(this);
    m_countdownLabel = new QLabel(this);
    m_okButton = new QPushButton(ToQt(request.okCaption.empty() ? GBK_TEXT("确定") : request.okCaption), this);
    m_cancelButton =
        new QPushButton(ToQt(request.cancelCaption.empty() ? GBK_TEXT("取消") : request.cancelCaption), this);
    m_okButton->setDefault(true);
    m_cancelButton->setEnabled(m_bCancelEnabled);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text keeps Qt from reading angle brackets in a message as markup.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setText(ToQt(request.text));
    const GameMessageIcon icon = IconForStyle(request.style);
    if (icon != GameMessageIcon::None)
        m_iconLabel->setPixmap(style()->standardIcon(PixmapFor(icon)).pixmap(kIconSize, kIconSize));
    SetTextColor(0);

    connect(m_okButton, &QPushButton::clicked, this, [this] { done(kGameMessageOk); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { done(kGameMessageCancel); });
    // A key press goes to the focused child before the dialog sees it, so the children are watched
    // too. Otherwise Enter or Space with the focus on Cancel would press Cancel.
    for (QWidget* child : {static_cast<QWidget*>(m_okButton), static_cast<QWidget*>(m_cancelButton),
                           static_cast<QWidget*>(m_textLabel), static_cast<QWidget*>(m_countdownLabel),
                           static_cast<QWidget*>(m_iconLabel)})
        child->installEventFilter(this);

    LayOut(request);
    ShowCountdown();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CGameMsgDlg::OnCountdownTick);
    // The seconds run from construction, not from the moment the box is shown.
    m_timer.start();
    if (request.focusOk)
        m_okButton->setFocus();
    PlayResourceSound(kMessageSoundResource);
}

// With no extra size the box is 268 by 95: the buttons' top is 95 - 12 - 23 + 2 = 62, Cancel
// starts at 268 - 12 - 75 = 181 and OK at 268 - 12 - 150 - 8 = 98. A lone OK is centred at (268 -
// 75) / 2 = 96.
void CGameMsgDlg::LayOut(const GameMessageRequest& request)
{
    // Negative extras count as zero, so the box never gets smaller than its base size.
    const int extraWidth = request.extraWidth > 0 ? request.extraWidth : 0;
    const int extraHeight = request.extraHeight > 0 ? request.extraHeight : 0;
    const int width = kBaseWidth + extraWidth;
    const int height = kBaseHeight + extraHeight;
    setFixedSize(width, height);
    const int textLeft = kMargin + kIconSize + 14;
    m_iconLabel->setGeometry(kMargin + 4, 14, kIconSize, kIconSize);
    m_textLabel->setGeometry(textLeft, 10, width - textLeft - kMargin, 46 + extraHeight);
    // The buttons and the countdown keep their distance to the bottom and right edges.
    const int buttonTop = height - kMargin - kButtonHeight + 2;
    m_cancelButton->setGeometry(width - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    m_okButton->setGeometry(width - kMargin - 2 * kButtonWidth - kButtonGap, buttonTop, kButtonWidth, kButtonHeight);
    m_countdownLabel->setGeometry(kMargin + extraWidth, buttonTop, 40, kButtonHeight);
    // Hiding Cancel does not disable it: Escape and the end of the countdown still follow the
    // style.
    if (request.hideCancel) {
        m_cancelButton->hide();
        m_okButton->move((width - kButtonWidth) / 2, buttonTop);
    }
}

// The colour holds red in the lowest byte, then green, then blue: 0x0000FF is pure red and 0 is
// black.
void CGameMsgDlg::SetTextColor(uint32_t color)
{
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    m_textLabel->setPalette(palette);
}

void CGameMsgDlg::ShowCountdown() { m_countdownLabel->setText(QString::number(m_nCountdown)); }

// Started at 15, the box shows 14 after one second and 1 after fourteen; the fifteenth tick shows
// 0 and answers Cancel, or OK where Cancel is disabled.
void CGameMsgDlg::OnCountdownTick()
{
    --m_nCountdown;
    if (m_nCountdown > 0) {
        ShowCountdown();
        return;
    }
    // A box opened with no seconds left ends at its first tick as well.
    m_nCountdown = 0;
    ShowCountdown();
    done(m_bCancelEnabled ? kGameMessageCancel : kGameMessageOk);
}

bool CGameMsgDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            done(kGameMessageOk);
            // Swallows the key, so the focused button does not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Serves the keys that reach the dialog itself, with the same answer as the filter gives for its
// children. Other keys go on to QDialog, which turns Escape into reject().
void CGameMsgDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        done(kGameMessageOk);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CGameMsgDlg::reject()
{
    // Escape and the Close command answer Cancel only while Cancel is enabled.
    if (m_bCancelEnabled)
        done(kGameMessageCancel);
}

void CGameMsgDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bCancelEnabled) {
        event->ignore();
        return;
    }
    // QDialog closes a visible box by calling reject(), so the Close command ends as Cancel.
    QDialog::closeEvent(event);
}

// Blocks in the dialog's own event loop, so timers and other events keep running while the caller
// waits.
GameMessageAnswer CGameMsgDlgProvider::Show(const GameMessageRequest& request)
{
    CGameMsgDlg dialog(request, g_parent.data());
    const int code = dialog.exec();
    GameMessageAnswer answer;
    // Any other code means the loop ended without an answer; the style then decides the result.
    answer.result = (code == kGameMessageOk || code == kGameMessageCancel) ? code : UnansweredResult(request.style);
    answer.secondsLeft = dialog.SecondsLeft();
    return answer;
}

// The provider must not pass its requests back to ShowGameMessageRequest, which would call it
// again without end.
void SetMessageBoxProvider(IMessageBoxProvider* provider) { g_provider = provider; }
void SetGameMessageWindowTitle(const std::string& gbkTitle) { g_windowTitle = gbkTitle; }
void SetGameMessageParent(QWidget* parent) { g_parent = parent; }

// Takes the request by value, so that the title can be filled in without changing the caller's
// copy.
GameMessageAnswer ShowGameMessageRequest(GameMessageRequest request)
{
    if (request.windowTitle.empty())
        request.windowTitle = g_windowTitle;
    static CGameMsgDlgProvider dialogProvider;
    IMessageBoxProvider& provider = g_provider ? *g_provider : dialogProvider;
    return provider.Show(request);
}

// countdownSeconds goes both ways: it gives the starting seconds and receives those left, 0 when
// the time ran out. Null keeps the request's default and reports nothing back.
int ShowGameMessage(const std::string& text, const std::string& okCaption, const std::string& cancelCaption,
                    int* countdownSeconds, int style, int extraHeight, int extraWidth, bool hideCancel, bool focusOk)
{
    GameMessageRequest request;
    request.text = text;
    request.okCaption = okCaption;
    request.cancelCaption = cancelCaption;
    if (countdownSeconds)
        request.countdownSeconds = *countdownSeconds;
    request.style = style;
    request.extraHeight = extraHeight;
    request.extraWidth = extraWidth;
    request.hideCancel = hideCancel;
    request.focusOk = focusOk;
    const GameMessageAnswer answer = ShowGameMessageRequest(request);
    if (countdownSeconds)
        *countdownSeconds = answer.secondsLeft;
    return answer.result;
}
