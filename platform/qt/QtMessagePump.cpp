// The UI thread's platform queue driven by a socket notifier on the queue's ready descriptor.
#include "platform/qt/QtMessagePump.h"

#include "platform/MessageQueue.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace platform {

QtMessagePump::QtMessagePump(QObject* parent) : QObject(parent)
{
    MessageQueue& queue = MessageQueue::Current();
    m_notifier = std::make_unique<QSocketNotifier>(queue.Fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { DrainNow(); });
}

QtMessagePump::~QtMessagePump() = default;

int QtMessagePump::DrainNow()
{
    MessageQueue& queue = MessageQueue::Current();
    int handled = 0;
    // A bounded round, so that a handler that posts to itself cannot starve the Qt loop; the
    // descriptor stays readable for what is left.
    constexpr int kMaxPerRound = 256;
    Message message;
    while (handled < kMaxPerRound && queue.Peek(message)) {
        ++handled;
        if (message.target == 0 && message.number == kQuitMessage) {
            m_quitSeen = true;
            m_quitCode = int(message.wParam);
            QCoreApplication::exit(m_quitCode);
            message = Message();
            continue;
        }
        DispatchMessage(message);
        message = Message();
    }
    queue.HandleSent();
    return handled;
}

}  // namespace platform
