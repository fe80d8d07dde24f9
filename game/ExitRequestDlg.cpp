// The exit-request dialog: its layout by the forced-exit lock, the ask button's count, the
// reason's byte limit, and the request with its chat line.
#include "game/ExitRequestDlg.h"

#include "game/CardGameApp.h"
#include "shell/GameRecords.h"
#include "shell/controls/ControlSupport.h"

#include "engine/EngineLog.h"
#include "platform/Gbk.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string_view>

namespace {

constexpr int kClientWidth = 330;
constexpr int kClientHeight = 152;
constexpr int kButtonTop = 115;
constexpr int kButtonHeight = 25;

}  // namespace

// --- the card game's side ---

CCardGameExitHost::CCardGameExitHost(CCardGameApp& app) : m_app(app) {}

int32_t CCardGameExitHost::GetExitRequestCount(int32_t chair) const
{
    if (chair < 0 || chair >= kChairs)
        return 0;
    return m_ExitRequestCount[size_t(chair)];
}

int32_t CCardGameExitHost::GetExitRequestCount() const { return GetExitRequestCount(m_app.GetMyChair()); }

void CCardGameExitHost::CountExitRequest()
{
    const int32_t chair = m_app.GetMyChair();
    if (chair < 0 || chair >= kChairs) {
        WriteLog("exit request from chair %d not counted: no such chair", chair);
        return;
    }
    int32_t& count = m_ExitRequestCount[size_t(chair)];
    if (count < INT32_MAX)
        ++count;
}

bool CCardGameExitHost::IsForcedExitLocked() const
{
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
    setFixedSize(kClientWidth, kClientHeight);

    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setGeometry(14, 12, kClientWidth - 28, 44);
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setText(controls::FromGbk(
        GBK_TEXT("游戏还没结束，强退操作将扣除大量积分。输入\n理由请求其他玩家同意。（最多30个汉字，最多请求2次）")));

    m_reasonEdit = new QLineEdit(this);
    m_reasonEdit->setObjectName(QString::number(kReasonEditId));
    m_reasonEdit->setGeometry(14, 70, kClientWidth - 28, 24);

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
    connect(m_reasonEdit, &QLineEdit::textChanged, this, [this] { LimitReason(); });

    InitDialog();
}

CExitRequestDlg::~CExitRequestDlg() = default;

void CExitRequestDlg::InitDialog()
{
    const int32_t sent = m_host.GetExitRequestCount();
    const int32_t left = sent > 1 ? 0 : kMaxRequests - std::max(sent, 0);
    m_askButton->setText(controls::FromGbk(GBK_TEXT("请求退出") + "(" + std::to_string(left) + ")"));
    m_askButton->setEnabled(sent <= 1);

    m_forceLocked = m_host.IsForcedExitLocked();
    if (m_forceLocked) {
        m_forceButton->hide();
        m_askButton->setGeometry(62, kButtonTop, 82, kButtonHeight);
        m_keepButton->setGeometry(187, kButtonTop, 80, kButtonHeight);
    } else {
        m_askButton->setGeometry(22, kButtonTop, 82, kButtonHeight);
        m_forceButton->setGeometry(127, kButtonTop, 80, kButtonHeight);
        m_keepButton->setGeometry(227, kButtonTop, 80, kButtonHeight);
    }
}

std::string CExitRequestDlg::ReasonText() const { return controls::ToGbk(m_reasonEdit->text()); }

void CExitRequestDlg::LimitReason()
{
    // The limit is in GBK bytes, as the request record counts them, not in characters.
    const std::string reason = ReasonText();
    if (reason.size() <= size_t(kReasonMaxBytes))
        return;
    const int cursor = m_reasonEdit->cursorPosition();
    const QString kept = controls::FromGbk(GbkPrefix(reason, size_t(kReasonMaxBytes)));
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
    m_host.CountExitRequest();
    m_host.AppendChatText(" <c=" + std::to_string(kRequestLineColour) + ">" + m_host.GetMyUserName() +
                          GBK_TEXT("请求退出") + " \r\n");
    // Closing ends the dialog as Cancel: the player stays at the table until the others agree.
    reject();
}

void CExitRequestDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
