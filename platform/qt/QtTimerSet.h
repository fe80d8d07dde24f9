// Window timers by id, as a window's numbered timers: setting an id that runs restarts it with
// the new period, every expiry calls the handler with the id, and the timer repeats until it
// is killed. Timers belong to the object that holds the set and stop with it.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace platform {

class QtTimerSet : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(int64_t id)>;
    explicit QtTimerSet(Handler handler, QObject* parent = nullptr);
    ~QtTimerSet() override;

    // A period of 0 runs as soon as the loop is idle, and again each time.
    void Set(int64_t id, uint32_t periodMs);
    // False when no timer of that id runs.
    bool Kill(int64_t id);
    void KillAll();
    bool IsRunning(int64_t id) const;
    size_t Count() const { return m_timers.size(); }
    // Runs the handler as if the timer had expired (tests drive timers this way).
    void Fire(int64_t id);

private:
    Handler m_handler;
    std::map<int64_t, std::unique_ptr<QTimer>> m_timers;
};

}  // namespace platform
