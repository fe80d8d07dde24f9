// The one answer of a yes/no popup.
#include "shell/controls/AnswerPopupDlg.h"

#include "shell/controls/ControlSupport.h"

#include "engine/core/EngineLog.h"

#include <QMetaObject>

#include <utility>

// Turns the first call of Answer into one reply: it marks the question as answered, starts hiding
// the popup and posts the handler to the owner pane's event loop.
CAnswerPopupDlg::CAnswerPopupDlg(QWidget* ownerPane, AnswerHandler onAnswer, std::string what)
    : m_ownerPane(ownerPane), m_onAnswer(std::move(onAnswer)), m_what(std::move(what))
{
}

CAnswerPopupDlg::~CAnswerPopupDlg() = default;

void CAnswerPopupDlg::Answer(int32_t askerUserId, int yes)
{
    if (m_answered)
        return;
    m_answered = true;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    controls::PlayControlSound(kAnswerSound);
    StartHide();
    if (!m_onAnswer)
        return;
    if (!m_ownerPane) {
        WriteLog("%s for user %d dropped: the pane is gone", m_what.c_str(), askerUserId);
        return;
    }
    // The queued call holds its own copy of the handler, so it does not need this popup to
    // survive. The pane is its context object: Qt discards the call if the pane is destroyed
    // first.
    AnswerHandler handler = m_onAnswer;
    QMetaObject::invokeMethod(
        m_ownerPane.data(), [handler, askerUserId, yes] { handler(askerUserId, yes); }, Qt::QueuedConnection);
}
