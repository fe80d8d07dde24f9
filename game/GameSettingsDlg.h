// The settings dialog of the operation bar: the player's card-game settings, sound effects and
// whether a looker-on's request to see my cards is turned down without asking. It works on a
// copy; the caller takes the copy back when the dialog ends with OK.
#pragma once

#include "game/GameSettings.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;

class CGameSettingsDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 145;
    static constexpr int kOkId = 1;      // IDOK
    static constexpr int kCancelId = 2;  // IDCANCEL
    static constexpr int kSoundEffectId = 1032;
    static constexpr int kRejectLookCardId = 1067;
    static constexpr int kClientWidth = 220;
    static constexpr int kClientHeight = 130;

    explicit CGameSettingsDlg(QWidget* parent = nullptr);
    ~CGameSettingsDlg() override;

    void SetSettings(const GameSettings& settings) { m_settings = settings; }
    const GameSettings& GetSettings() const { return m_settings; }

    // Shows the dialog modally after setting the boxes from the copy; QDialog::Accepted on OK.
    int DoModal();
    // The boxes show the copy.
    void OnInitDialog();
    // The boxes go into the copy and the dialog ends with OK.
    void OnOK();

    QCheckBox* SoundEffectBox() const { return m_soundEffect; }
    QCheckBox* RejectLookCardBox() const { return m_rejectLookCard; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }

private:
    GameSettings m_settings;
    QGroupBox* m_group = nullptr;
    QCheckBox* m_soundEffect = nullptr;
    QCheckBox* m_rejectLookCard = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
