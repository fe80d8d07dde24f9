// Runs the UI thread's platform message queue inside the Qt event loop: posted messages to the
// thread's targets (the main frame's server messages, its own posted requests) and synchronous
// sends are handled as soon as the queue's descriptor becomes readable, with no polling.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

class QtMessagePump : public QObject
{
    Q_OBJECT

public:
    // Create on the UI thread; it serves that thread's queue.
    explicit QtMessagePump(QObject* parent = nullptr);
    ~QtMessagePump() override;

    // Handles every message that waits now; returns how many posted ones were dispatched.
    // A quit message ends the Qt loop with its exit code.
    int DrainNow();
    bool QuitSeen() const { return m_quitSeen; }
    int QuitCode() const { return m_quitCode; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_quitSeen = false;
    int m_quitCode = 0;
};

}  // namespace platform
