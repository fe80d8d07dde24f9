// The exit-request dialog: its layout by the forced-exit lock, the ask button's count, the
// reason's byte limit, and the request with its chat line; the answer popup: its layout,
// portrait, label colours and the one answer.
#include "game/ExitRequestDlg.h"

#include "game/CardGameApp.h"
#include "shell/GameRecords.h"
#include "shell/controls/ControlSupport.h"
#include "shell/controls/LinkLabel.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"
#include "shell/ChatMarkup.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// Lets a player leave a running game by force or by asking the others, and shows such a request to
// another player for an answer. The dialog keeps no count of its own: while it is built it reads
// the requests sent and the exit lock from its host, and sets its buttons by them. Asking goes
// back through the same host, then closes the dialog as rejected, so a caller sees Accepted for a
// forced exit alone. The popup works apart from the dialog: it takes a copy of the asker first,
// fills its controls from that copy, and answers with the asker's user id.
constexpr int kClientWidth = 330;
constexpr int kClientHeight = 152;
constexpr int kButtonTop = 115;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 14;
constexpr int kNoticeTop = 12;
constexpr int kNoticeHeight = 44;
constexpr int kEditTop = 70;

}  // namespace

// --- the card game's side ---

CCardGameExitHost::CCardGameExitHost(CCardGameApp& app) : m_app(app) {}

// The chair is tested before it becomes an index, because a chair of -1 turned into size_t would
// be a huge one.
int32_t CCardGameExitHost::GetExitRequestCount(int32_t chair) const
{
    if (chair < 0 || chair >= kChairs)
        return 0;
    return m_ExitRequestCount[size_t(chair)];
}

// A player whose chair is outside 0 to 7 reads as having sent nothing, so the dialog offers him
// both requests.
int32_t CCardGameExitHost::GetExitRequestCount() const { return GetExitRequestCount(m_app.GetMyChair()); }

void CCardGameExitHost::CountExitRequest()
{
    const int32_t chair = m_app.GetMyChair();
    if (chair < 0 || chair >= kChairs) {
        WriteLog("exit request from chair %d not counted: no such chair", chair);
        return;
    }
    int32_t& count = m_ExitRequestCount[size_t(chair)];
    // The count stays at its largest value instead of stepping past it, since signed overflow is
    // undefined.
    if (count < INT32_MAX)
        ++count;
}

bool CCardGameExitHost::IsForcedExitLocked() const
{
    // While there is no game state the forced exit counts as unlocked, and the dialog shows all
    // three buttons.
    CGameStateStore* store = m_app.GetGameState();
    return store && store->IsExitRestricted();
}

void CCardGameExitHost::SendExitRequest(const std::string& reason) { m_app.GetCardConnection().RequestExit(reason); }

std::string CCardGameExitHost::GetMyUserName() const { return m_app.GetUserName(m_app.GetMyUserId()); }

void CCardGameExitHost::AppendChatText(const std::string& text) { m_app.AppendChatText(text); }

// --- the dialog ---

CExitRequestDlg::CExitRequestDlg(IExitRequestHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(controls::FromGbk(GBK_TEXT("请求退出")));
    setModal(true);
    controls::SetFixedDialogFrame(*this);

    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setText(controls::FromGbk(
        GBK_TEXT("游戏还没结束，强退操作将扣除大量积分。输入\n理由请求其他玩家同意。（最多30个汉字，最多请求2次）")));
    // The notice keeps its two lines whole in whatever font the desktop gives: the dialog
    // widens (and the notice grows) to the text rather than cutting it; the buttons keep their
    // places from the left edge.
    const QFontMetrics metrics(m_noticeLabel->font());
    int noticeWidth = kClientWidth - 2 * kMargin;
    const QStringList lines = m_noticeLabel->text().split(QLatin1Char('\n'));
    // The widest line decides, and never less than 330 - 28 = 302 pixels. A line of 340 pixels
    // gives a notice of 344 and a client width of 372.
    for (const QString& line : lines)
        noticeWidth = std::max(noticeWidth, metrics.horizontalAdvance(line) + 4);
    const int noticeHeight = std::max(kNoticeHeight, int(lines.size()) * metrics.lineSpacing() + 4);
    const int clientWidth = noticeWidth + 2 * kMargin;
    m_noticeLabel->setGeometry(kMargin, kNoticeTop, noticeWidth, noticeHeight);
    const int editTop = std::max(kEditTop, kNoticeTop + noticeHeight + 2);
    const int editHeight = std::max(24, metrics.height() + 8);
    // Each part is pushed down by the one above it. With small fonts the edit sits at 70 and is 24
    // high, so 70 + 24 + 21 gives just the usual 115, and the height is 152. With a line spacing
    // of 30 and a font height of 28 the notice is 64 high, the edit starts at 78 and is 36 high,
    // the buttons move to 135 and the dialog is 172 high.
    m_buttonTop = std::max(kButtonTop, editTop + editHeight + 21);
    setFixedSize(clientWidth, std::max(kClientHeight, m_buttonTop + kButtonHeight + 12));

    m_reasonEdit = new QLineEdit(this);
    // The object names are the template ids in decimal, so a child can be looked up by its number.
    m_reasonEdit->setObjectName(QString::number(kReasonEditId));
    m_reasonEdit->setGeometry(kMargin, editTop, clientWidth - 2 * kMargin, editHeight);

    m_askButton = new QPushButton(this);
    m_askButton->setObjectName(QString::number(kAskButtonId));
    m_forceButton = new QPushButton(controls::FromGbk(GBK_TEXT("强行退出")), this);
    m_forceButton->setObjectName(QString::number(kForceExitId));
    m_keepButton = new QPushButton(controls::FromGbk(GBK_TEXT("继续游戏")), this);
    m_keepButton->setObjectName(QString::number(kKeepPlayingId));
    // Enter presses no button here: the player types his reason and may hit Enter by habit.
    for (QPushButton* button : {m_askButton, m_forceButton, m_keepButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(m_forceButton, &QPushButton::clicked, this, [this] { OnForceExit(); });
    connect(m_keepButton, &QPushButton::clicked, this, [this] { OnKeepPlaying(); });
    connect(m_askButton, &QPushButton::clicked, this, [this] { OnAsk(); });
    // textChanged also fires for pasted text and for setText, so the byte limit holds however the
    // text gets in.
    connect(m_reasonEdit, &QLineEdit::textChanged, this, [this] { LimitReason(); });

    // This comes last because it needs the buttons to exist and m_buttonTop to be settled.
    InitDialog();
}

CExitRequestDlg::~CExitRequestDlg() = default;

void CExitRequestDlg::InitDialog()
{
    const int32_t sent = m_host.GetExitRequestCount();
    // After one request the button reads (1) and can still be pressed; from two on it reads (0)
    // and is disabled. A negative count is taken as none sent, so the figure does not rise above
    // 2.
    const int32_t left = sent > 1 ? 0 : kMaxRequests - std::max(sent, 0);
    m_askButton->setText(controls::FromGbk(GBK_TEXT("请求退出") + "(" + std::to_string(left) + ")"));
    m_askButton->setEnabled(sent <= 1);

    // The lock is read once and kept, so the layout and OnForceExit go by the same value as long
    // as the dialog is open.
    m_forceLocked = m_host.IsForcedExitLocked();
    if (m_forceLocked) {
        m_forceButton->hide();
        m_askButton->setGeometry(62, m_buttonTop, 82, kButtonHeight);
        m_keepButton->setGeometry(187, m_buttonTop, 80, kButtonHeight);
    } else {
        m_askButton->setGeometry(22, m_buttonTop, 82, kButtonHeight);
        m_forceButton->setGeometry(127, m_buttonTop, 80, kButtonHeight);
        m_keepButton->setGeometry(227, m_buttonTop, 80, kButtonHeight);
    }
}

std::string CExitRequestDlg::ReasonText() const { return controls::ToGbk(m_reasonEdit->text()); }

void CExitRequestDlg::LimitReason()
{
    // The limit is in GBK bytes, as the request record counts them, not in characters.
    const std::string reason = ReasonText();
    if (reason.size() <= size_t(kReasonMaxBytes))
        return;
    // setText moves the cursor to the end, so its place is noted first. A player typing in the
    // middle then stays there while the surplus drops off the end.
    const int cursor = m_reasonEdit->cursorPosition();
    const QString kept = controls::FromGbk(GbkPrefix(reason, size_t(kReasonMaxBytes)));
    // This fires textChanged and enters LimitReason a second time; the text now fits, so the inner
    // call returns at once.
    m_reasonEdit->setText(kept);
    m_reasonEdit->setCursorPosition(std::min(cursor, int(kept.size())));
}

void CExitRequestDlg::OnForceExit()
{
    // The button is hidden while the lock holds; this also stops any other road to it.
    if (m_forceLocked)
        return;
    accept();
}

void CExitRequestDlg::OnAsk()
{
    if (!m_askButton->isEnabled())
        return;
    m_host.SendExitRequest(ReasonText());
    // The button's figure is not refreshed here, as the dialog is about to close; the next dialog
    // built reads the raised count.
    m_host.CountExitRequest();
    // The line is chat markup, so the name is escaped: a user name holding markup characters would
    // otherwise be read as part of the tags.
    m_host.AppendChatText(" <c=" + std::to_string(kRequestLineColour) + ">" + EscapeChatText(m_host.GetMyUserName()) +
                          GBK_TEXT("请求退出") + " \r\n");
    // Closing ends the dialog as Cancel: the player stays at the table until the others agree.
    reject();
}

// QLineEdit passes Enter on to its parent, so it arrives here and is swallowed. Other keys go to
// QDialog, where Escape rejects, the same result as the keep-playing button.
void CExitRequestDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- the answer popup ---

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kPortraitSide = 32;

}  // namespace

CExitAnswerPopup::CExitAnswerPopup(QWidget* ownerPane, AnswerHandler onAnswer)
    : CAnswerPopupDlg(ownerPane, std::move(onAnswer), "exit answer")
{
}

CExitAnswerPopup::~CExitAnswerPopup() = default;

CExitAnswerPopup* CExitAnswerPopup::Open(QWidget* ownerPane, const ExitAsker& asker, AnswerHandler onAnswer)
{
    // The unique_ptr owns the popup until Create succeeds, so a failed start destroys it on
    // return.
    auto popup = std::make_unique<CExitAnswerPopup>(ownerPane, std::move(onAnswer));
    popup->SetAsker(asker);
    popup->SetStartColor(kColour);
    popup->SetEndColor(kColour);
    popup->SetSize(kWidth, kHeight);
    popup->SetShowTime(kShowSeconds);
    if (!popup->Create(kTemplateId, nullptr))
        return nullptr;
    // From here the popup owns itself: it deletes itself once it has sunk.
    return popup.release();
}

void CExitAnswerPopup::SetAsker(const ExitAsker& asker)
{
    m_asker = asker;
    // The reason travels in a 64-byte field that always ends in a NUL.
    m_asker.reason = std::string(GbkPrefix(asker.reason.substr(0, asker.reason.find('\0')), kReasonFieldSize - 1));
}

void CExitAnswerPopup::OnInitDialog()
{
    CSlidePopupDlg::OnInitDialog();
    const int width = PopupWidth();
    const int height = PopupHeight();

    m_portraitLabel = new QLabel(this);
    m_portraitLabel->setObjectName(QString::number(kPortraitId));
    m_portraitLabel->setGeometry(6, 6, kPortraitSide, kPortraitSide);
    m_portraitLabel->setAlignment(Qt::AlignCenter);
    QPixmap portrait = LoadPopupPortrait(m_asker.portraitDir, m_asker.portraitNumber, kDefaultPortraitResource);
    // Portraits are only ever scaled down: 64 by 48 becomes 32 by 24 and is centred, while a
    // smaller one keeps its size.
    if (!portrait.isNull() && (portrait.width() > kPortraitSide || portrait.height() > kPortraitSide))
        portrait = portrait.scaled(kPortraitSide, kPortraitSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_portraitLabel->setPixmap(portrait);

    m_nameLabel = new CLinkLabel(this);
    m_nameLabel->setObjectName(QString::number(kNameLabelId));
    // The lower bounds here and below keep sizes and positions from going negative in a very small
    // popup. At a width of 200 the name is 150 wide.
    m_nameLabel->setGeometry(44, 6, std::max(width - 50, 0), 16);
    m_askLabel = new QLabel(this);
    m_askLabel->setObjectName(QString::number(kAskLabelId));
    m_askLabel->setTextFormat(Qt::PlainText);
    m_askLabel->setGeometry(6, 42, kPortraitSide + 6, 32);
    m_askLabel->setText(controls::FromGbk(GBK_TEXT("请求\r\n退出")).remove(QLatin1Char('\r')));
    QPalette askPalette = m_askLabel->palette();
    askPalette.setColor(QPalette::WindowText, Qt::white);
    m_askLabel->setPalette(askPalette);

    m_reasonEdit = new QLineEdit(this);
    m_reasonEdit->setObjectName(QString::number(kReasonEditId));
    m_reasonEdit->setGeometry(44, 26, std::max(width - 50, 0), std::max(height - 52, 16));
    m_reasonEdit->setReadOnly(true);
    m_reasonEdit->setText(controls::FromGbkLine(m_asker.reason));
    // Disabled as well as read-only, so that it takes no focus and its text cannot be selected.
    m_reasonEdit->setEnabled(false);

    m_agreeLabel = new CLinkLabel(this);
    m_agreeLabel->setObjectName(QString::number(kAgreeLabelId));
    m_agreeLabel->SetText(GBK_TEXT("同意"));
    m_agreeLabel->setGeometry(std::max(width - 70, 0), std::max(height - kAnswerLabelRise, 0), 28, 16);
    m_refuseLabel = new CLinkLabel(this);
    m_refuseLabel->setObjectName(QString::number(kRefuseLabelId));
    m_refuseLabel->SetText(GBK_TEXT("拒绝"));
    m_refuseLabel->setGeometry(std::max(width - 36, 0), std::max(height - kAnswerLabelRise, 0), 28, 16);

    m_agreeLabel->SetLinkColors(0, 0, kWhite);
    m_refuseLabel->SetLinkColors(0, 0, kWhite);
    // The name has no click handler, so it gets one colour throughout and no hover cursor, and
    // does not look like the two answers.
    m_nameLabel->SetLinkColors(kWhite, kWhite, kWhite);
    m_nameLabel->SetHoverCursor(std::nullopt);
    m_nameLabel->SetText(m_asker.userName);

    connect(m_agreeLabel, &CLinkLabel::clicked, this, [this] { OnAgree(); });
    connect(m_refuseLabel, &CLinkLabel::clicked, this, [this] { OnRefuse(); });
}

