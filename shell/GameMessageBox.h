// The program's own modal message box: the application's title, an icon by style, the text,
// OK and Cancel with the caller's captions, and a countdown after which the box answers by
// itself (Cancel when Cancel is enabled, else OK). Enter or Space anywhere answers OK.
#pragma once

#include "shell/MessageBoxProvider.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QLabel;
class QPushButton;

class CGameMsgDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CGameMsgDlg(const GameMessageRequest& request, QWidget* parent = nullptr);

    // Seconds left on the countdown.
    int SecondsLeft() const { return m_nCountdown; }
    // One tick of the countdown timer (every second while the box is shown).
    void OnCountdownTick();
    // Colour of the text, 0x00BBGGRR.
    void SetTextColor(uint32_t color);

    // For tests and the skin: the box's parts.
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QLabel* TextLabel() const { return m_textLabel; }
    QLabel* CountdownLabel() const { return m_countdownLabel; }
    QLabel* IconLabel() const { return m_iconLabel; }
    bool IsCountdownRunning() const { return m_timer.isActive(); }

public slots:
    // Escape and the Close command: Cancel, while Cancel is enabled.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayOut(const GameMessageRequest& request);
    void ShowCountdown();

    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_countdownLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer m_timer;
    int m_nCountdown = 10;
    bool m_bCancelEnabled = true;
};

// The Qt dialog as a provider; the default one.
class CGameMsgDlgProvider : public IMessageBoxProvider
{
public:
    GameMessageAnswer Show(const GameMessageRequest& request) override;
};

// The window that owns the boxes (the main frame once it exists); none gives a top-level box.
void SetGameMessageParent(QWidget* parent);
