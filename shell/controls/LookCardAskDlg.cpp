// The look-card question: layout, portrait, label colours and the one answer.
#include "shell/controls/LookCardAskDlg.h"

#include "shell/controls/ControlSupport.h"
#include "shell/controls/LinkLabel.h"

#include "engine/core/EngineLog.h"
#include "platform/Gbk.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>

#include <utility>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kPortraitSide = 32;

}  // namespace

CLookCardAskDlg::CLookCardAskDlg(QWidget* ownerPane, AnswerHandler onAnswer)
    : CAnswerPopupDlg(ownerPane, std::move(onAnswer), "look-card answer")
{
}

CLookCardAskDlg::~CLookCardAskDlg() = default;

void CLookCardAskDlg::OnInitDialog()
{
    CSlidePopupDlg::OnInitDialog();
    // The size comes from SetSize, which has to run before Create calls this; without it the popup
    // is 200 by 120.
    const int width = PopupWidth();
    const int height = PopupHeight();

    m_portraitLabel = new QLabel(this);
    m_portraitLabel->setObjectName(QStringLiteral("portrait"));
    m_portraitLabel->setGeometry(6, 6, kPortraitSide, kPortraitSide);
    m_portraitLabel->setAlignment(Qt::AlignCenter);
    QPixmap portrait = LoadPopupPortrait(m_asker.portraitDir, m_asker.portraitNumber, kDefaultPortraitResource);
    // Only an oversized picture is scaled, keeping its proportions: 64x48 becomes 32x24. A smaller
    // one stays as it is, centred by the label.
    if (!portrait.isNull() && (portrait.width() > kPortraitSide || portrait.height() > kPortraitSide))
        portrait = portrait.scaled(kPortraitSide, kPortraitSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_portraitLabel->setPixmap(portrait);

    m_nameLabel = new CLinkLabel(this);
    // 50 is the left offset 44 plus a right margin of 6. The floor of 0 keeps a very narrow popup
    // from asking for a negative width.
    m_nameLabel->setGeometry(44, 6, std::max(width - 50, 0), 16);
    m_askLabel = new QLabel(this);
    m_askLabel->setGeometry(44, 24, std::max(width - 50, 0), 28);
    m_askLabel->setText(controls::FromGbk(GBK_TEXT("请求\r\n看牌")).remove(QLatin1Char('\r')));
    QPalette askPalette = m_askLabel->palette();
    askPalette.setColor(QPalette::WindowText, Qt::white);
    m_askLabel->setPalette(askPalette);

    m_allowLabel = new CLinkLabel(this);
    m_allowLabel->SetText(GBK_TEXT("同意"));
    // At height 120 the links span 98 to 114. The rise stops with 115 pixels showing, so they are
    // not cut off at the bottom edge.
    m_allowLabel->setGeometry(std::max(width - 70, 0), std::max(height - kAnswerLabelRise, 0), 28, 16);
    m_refuseLabel = new CLinkLabel(this);
    m_refuseLabel->SetText(GBK_TEXT("拒绝"));
    m_refuseLabel->setGeometry(std::max(width - 36, 0), std::max(height - kAnswerLabelRise, 0), 28, 16);

    m_allowLabel->SetLinkColors(0, 0, kWhite);
    m_refuseLabel->SetLinkColors(0, 0, kWhite);
    // One colour in all three places and no hover cursor: the name is not a link here, and its
    // click is not connected.
    m_nameLabel->SetLinkColors(kWhite, kWhite, kWhite);
    m_nameLabel->SetHoverCursor(std::nullopt);
    m_nameLabel->SetText(m_asker.userName);

    // With this as the context object, the connection ends when the popup is destroyed.
    connect(m_allowLabel, &CLinkLabel::clicked, this, [this] { OnAllow(); });
    connect(m_refuseLabel, &CLinkLabel::clicked, this, [this] { OnRefuse(); });
}

