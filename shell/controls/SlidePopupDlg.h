// The base of the small popups that rise from the bottom-right corner of the screen's work
// area, stay for a while and sink back, without taking the focus from the game. Each popup
// stands 10 pixels left of the one opened before it. It moves on numbered timers (10: one slide
// step every 20 ms; 100: the stay) and deletes itself once it has sunk.
#pragma once

#include "platform/qt/QtTimerSet.h"
#include "shell/controls/GradientFill.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

class CSlidePopupDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int64_t kSlideTimer = 10;
    static constexpr int64_t kStayTimer = 100;
    static constexpr uint32_t kSlidePeriodMs = 20;
    static constexpr int kSlideStep = 5;
    // The answer links' top above the popup's bottom: a popup stops rising up to a step short of
    // its height, and the links stay whole in what shows.
    static constexpr int kAnswerLabelRise = 16 + kSlideStep + 1;
    // Sizes beyond this are cut to it, so a bad caller cannot make a window of any size.
    static constexpr int kMaxSide = 2048;
    // Popups open at once at most: other players can ask as often as they like, and the
    // oldest goes to make room for a new one.
    static constexpr int kMaxOpenPopups = 6;

    CSlidePopupDlg();
    ~CSlidePopupDlg() override;

    void SetSize(int width, int height);
    void SetShowTime(int seconds);
    void SetStartColor(uint32_t color) { m_startColor = color & 0x00FFFFFF; }
    void SetEndColor(uint32_t color) { m_endColor = color & 0x00FFFFFF; }

    // Starts the rise. The template names the popup's layout (the derived class builds it in
    // OnInitDialog); the window given is made the foreground window again afterwards; the
    // parent is not used (a popup belongs to the desktop). False when already created.
    bool Create(int templateId, QWidget* keepInFront, QWidget* parent = nullptr);
    // Cuts the stay short and sinks at once.
    void StartHide();

    // Popups open in the process now.
    static int OpenCount();
    // The user whose question the popup shows, 0 for none. A new question of the same kind
    // (the same template) from the same user replaces the one still open.
    virtual int32_t AskerUserId() const { return 0; }
    // Where the work area comes from (tests give a fixed one); empty restores the screen's.
    static void SetWorkAreaSource(std::function<QRect()> source);
    // The screen line that popups stand on when it lies above the work area's bottom: the main
    // window gives the top of its chat input, which a popup must not cover. Empty: none.
    static void SetBaseLineSource(std::function<int()> source);
    // Arms the hooks that fire once per process again (tests).
    static void RearmOnceHooks();

    // State, for the derived popups and tests.
    int TemplateId() const { return m_templateId; }
    bool IsRising() const { return m_rising; }
    int ShowTimeMs() const { return m_showTime; }
    int PopupWidth() const { return m_width; }
    int PopupHeight() const { return m_height; }
    QRect WindowRect() const { return QRect(m_left, m_top, m_right - m_left, m_bottom - m_top); }
    const QRect& WorkArea() const { return m_workArea; }
    CGradientFill& Background() { return m_background; }
    // The period of a running timer in milliseconds, 0 when it does not run.
    uint32_t TimerPeriod(int64_t id) const;
    bool IsTimerRunning(int64_t id) const { return m_timers.IsRunning(id); }
    // One expiry of a timer (tests drive the popup this way, with no waiting); a timer that
    // does not run is ignored, as a late tick after it was killed.
    void FireTimer(int64_t id) { m_timers.Fire(id); }

protected:
    // While sinking, the visible height has come down to two thirds of the height or less.
    virtual void OnSinkThird() {}
    // While rising, the visible height has reached half of the height.
    virtual void OnRiseHalf() {}
    // The popup has finished rising.
    virtual void OnRisen() {}
    // While sinking, the visible height has come down to half of the height or less.
    virtual void OnSinkHalf() {}
    // Builds the popup's controls; called once by Create before the rise begins.
    virtual void OnInitDialog() {}

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTimer(int64_t id);
    void SetTimer(int64_t id, uint32_t periodMs);
    void KillTimer(int64_t id);
    void SlideStep();
    void Destroy();
    // Before a new popup opens: the same asker's question of the same kind goes, and the
    // oldest ones go while the open popups would be more than the cap.
    void MakeRoom();

    uint32_t m_endColor = 0xFFFFFF;
    uint32_t m_startColor = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    QRect m_workArea;
    int m_leftEdge = 0;
    int m_width = 200;
    int m_height = 120;
    int m_showTime = 3000;
    bool m_rising = true;
    CGradientFill m_background;

    int m_templateId = 0;
    bool m_created = false;
    bool m_destroying = false;
    platform::QtTimerSet m_timers;
    std::map<int64_t, uint32_t> m_periods;
};

// A portrait of the lobby's portrait folder ("<folder><number>_0.bmp"); the program's bitmap
// resource of the given number when that file is missing or does not load.
QPixmap LoadPopupPortrait(std::string_view gbkPortraitDir, int32_t portraitNumber, int defaultBitmapResource);
