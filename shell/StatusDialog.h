// The connection status dialog: a small top-most borderless window with one line of text and
// an animated wait bar, its look from the current skin. The communication thread drives it
// through CStatusCommandQueue; the dialog itself lives on the UI thread, and while that thread
// is blocked (a request, the connect, the pauses of the start-up) the host keeps the dialog's
// commands, timers and painting going and nothing else.
#pragma once

#include "shell/AppStartup.h"
#include "shell/GameCommThread.h"
#include "shell/StatusDialogBar.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

class QSocketNotifier;

// The skin keys and defaults the dialog reads (colours 0x00BBGGRR).
constexpr uint32_t kWaitBarDefaultBright = 0x1A462E;      // red 46, green 70, blue 26
constexpr uint32_t kWaitBarDefaultBackground = 0x429473;  // red 115, green 148, blue 66
constexpr uint32_t kWaitBarPeriodMs = 200;

// The wait bar (control 1008).
class CColorCycleBar : public QWidget
{
    Q_OBJECT

public:
    explicit CColorCycleBar(QWidget* parent = nullptr);

    void SetColors(uint32_t bright, uint32_t background);
    void Start(uint32_t periodMs);
    void Stop();
    bool IsRunning() const { return m_periodMs != 0; }
    const CColorCycleColors& Colors() const { return m_colors; }
    // Rotates once for every period that has passed; true when it moved.
    bool ServiceTimer(uint32_t now);
    uint32_t MsUntilNextTick(uint32_t now) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CColorCycleColors m_colors;
    uint32_t m_periodMs = 0;
    uint32_t m_nextTick = 0;
};

// The dialog (template 142 of the original: 207 x 45 dialog units, text 1009, bar 1008).
class CGameCommDlg : public QWidget
{
    Q_OBJECT

public:
    explicit CGameCommDlg(QWidget* parent = nullptr);
    ~CGameCommDlg() override;

    // Shows the text; seconds above 0 start the auto-hide timer. 0 leaves an earlier one running.
    void ShowText(const std::string& gbkText, int seconds);
    void HideDialog();
    // The skin changed: the path of its "skin.ini" (GBK).
    void OnSkinNotify(const std::string& gbkSkinIni);
    void ApplySkin();

    // The dialog's own timers, driven by its host.
    void ServiceTimers(uint32_t now);
    uint32_t MsUntilNextTimer(uint32_t now) const;

    const std::string& Text() const { return m_text; }
    bool HasBackground() const { return !m_background.isNull(); }
    bool IsAutoHideRunning() const { return m_autoHideRunning; }
    CColorCycleBar* Bar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CColorCycleBar* m_bar = nullptr;
    bool m_autoHideRunning = false;
    uint32_t m_autoHideAt = 0;
    QPixmap m_background;
    std::string m_skinIni;
    std::string m_text;
};

// What the communication thread posts for the dialog, carried to the UI thread. Any thread.
class CStatusCommandQueue : public IStatusDisplay
{
public:
    struct Command
    {
        bool show = false;
        std::string text;
        int seconds = 0;
        // A skin change: text holds the path of its "skin.ini".
        bool skin = false;
    };
    void ShowText(const std::string& gbkText, int seconds) override;
    void Hide() override;
    void ApplySkin(const std::string& gbkSkinIni) override;
    // Takes every waiting command; the event is reset.
    std::deque<Command> TakeAll();
    platform::Event& ReadyEvent() { return m_ready; }

private:
    std::mutex m_lock;
    std::deque<Command> m_commands;
    platform::Event m_ready{platform::Event::Mode::ManualReset};
};

// Owns the dialog on the UI thread, runs the queue's commands and the dialog's timers in the
// Qt loop, and is the UI thread's pump while it is blocked. Create it on the UI thread.
class CStatusDialogHost : public QObject, public IBlockedUiPump
{
    Q_OBJECT

public:
    // The dialog's first skin: the program's skin path setting (GBK, may be empty).
    explicit CStatusDialogHost(const std::string& gbkSkinIni);
    ~CStatusDialogHost() override;

    // The host of this process (the one that pumps the blocked UI thread); null when none.
    static CStatusDialogHost* Current();
    // The frame's skin change reaches the dialog here (the skin's "skin.ini", GBK).
    void OnSkinNotify(const std::string& gbkSkinIni) { m_dialog->OnSkinNotify(gbkSkinIni); }

    // The side the communication thread is given (CGameApp::SetStatusDisplay).
    std::shared_ptr<CStatusCommandQueue> Queue() const { return m_queue; }
    CGameCommDlg* Dialog() const { return m_dialog.get(); }

    // IBlockedUiPump
    platform::Event& CommandEvent() override { return m_queue->ReadyEvent(); }
    uint32_t MsUntilNextTimer() override;
    void Pump() override;

    // Runs the waiting commands and the due timers (the Qt loop's part of Pump).
    void RunCommandsAndTimers();
    // True while a close of the window, asked for during a blocked wait, is held back.
    bool HoldsCloseOf(const QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Reschedule();

    std::shared_ptr<CStatusCommandQueue> m_queue = std::make_shared<CStatusCommandQueue>();
    std::unique_ptr<CGameCommDlg> m_dialog;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer;
    bool m_pumping = false;
    std::vector<QPointer<QWidget>> m_closesHeld;
};
