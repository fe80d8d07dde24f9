// The settings dialog of the operation bar.
#include "game/GameSettingsDlg.h"

#include "platform/Gbk.h"
#include "shell/controls/ControlSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

// Builds a fixed-size modal dialog whose two check boxes edit a private copy of the settings. The
// caller puts the copy in with SetSettings, runs DoModal and reads it back with GetSettings after
// an accepted result. The boxes are loaded from the copy just before the dialog shows and stored
// into it only by OnOK, so cancelling leaves the copy untouched.
CGameSettingsDlg::CGameSettingsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(controls::FromGbk(GBK_TEXT("设置")));
    setModal(true);
    controls::SetFixedDialogFrame(*this);
    setFixedSize(kClientWidth, kClientHeight);

    m_group = new QGroupBox(controls::FromGbk(GBK_TEXT("打牌设置")), this);
    m_group->setGeometry(10, 8, kClientWidth - 20, 76);

    m_soundEffect = new QCheckBox(controls::FromGbk(GBK_TEXT("音效")), m_group);
    m_soundEffect->setObjectName(QString::number(kSoundEffectId));
    m_soundEffect->setGeometry(14, 22, kClientWidth - 48, 20);

    m_rejectLookCard = new QCheckBox(controls::FromGbk(GBK_TEXT("不接受看牌请求")), m_group);
    m_rejectLookCard->setObjectName(QString::number(kRejectLookCardId));
    m_rejectLookCard->setGeometry(14, 46, kClientWidth - 48, 20);

    m_okButton = new QPushButton(controls::FromGbk(GBK_TEXT("确定")), this);
    m_okButton->setObjectName(QString::number(kOkId));
    m_okButton->setGeometry(kClientWidth / 2 - 90, 94, 80, 26);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(controls::FromGbk(GBK_TEXT("取消")), this);
    m_cancelButton->setObjectName(QString::number(kCancelId));
    m_cancelButton->setGeometry(kClientWidth / 2 + 10, 94, 80, 26);

    connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

CGameSettingsDlg::~CGameSettingsDlg() = default;

int CGameSettingsDlg::DoModal()
{
    // Must come before exec(), which blocks until the dialog closes; it also discards ticks left
    // from an earlier cancelled run.
    OnInitDialog();
    return exec();
}

void CGameSettingsDlg::OnInitDialog()
{
    m_soundEffect->setChecked(m_settings.SoundEffect != 0);
    m_rejectLookCard->setChecked(m_settings.RejectKanPaiAsk != 0);
}

void CGameSettingsDlg::OnOK()
{
    // The copy is updated before accept() ends the dialog. Any non-zero value showed as ticked, so
    // a stored 5 comes back as 1; Music, MusicCount and SortMode pass through unchanged.
    m_settings.SoundEffect = m_soundEffect->isChecked() ? 1 : 0;
    m_settings.RejectKanPaiAsk = m_rejectLookCard->isChecked() ? 1 : 0;
    accept();
}
