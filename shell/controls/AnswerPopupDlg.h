// A slide-up popup that asks this player a yes/no question about another player (may he look at
// my cards, may he leave) and answers it once: the answer is queued to the owner pane.
#pragma once

#include "shell/controls/SlidePopupDlg.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class CAnswerPopupDlg : public CSlidePopupDlg
{
    Q_OBJECT

public:
    static constexpr int kAnswerSound = 29010;

    // Receives (asker's user id, 1 yes / 0 no) on the owner pane's thread after the click.
    using AnswerHandler = std::function<void(int32_t userId, int yes)>;

    // what names the question in the log line of an answer that finds its pane gone.
    CAnswerPopupDlg(QWidget* ownerPane, AnswerHandler onAnswer, std::string what);
    ~CAnswerPopupDlg() override;

    bool IsAnswered() const { return m_answered; }

protected:
    // Releases the mouse, plays the answer sound, starts sinking and queues the answer to the
    // owner pane. One answer per question: a second click while the popup sinks would
    // contradict the first.
    void Answer(int32_t askerUserId, int yes);

private:
    QPointer<QWidget> m_ownerPane;
    AnswerHandler m_onAnswer;
    std::string m_what;
    bool m_answered = false;
};
