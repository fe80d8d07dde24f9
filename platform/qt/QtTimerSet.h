// Window timers by id, as a window's numbered timers: setting an id that runs restarts it with
// the new period, every expiry calls the handler with the id, and the timer repeats until it
// is killed. Timers belong to the object that holds the set and stop with it.
// A killed timer is kept stopped for the next Set of its id: a pane that stops and starts one
// timer ten times a second then neither allocates nor has the loop delete a timer each time.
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
    // Killed timers kept for their ids' next Set; never more than kMaxKept.
    size_t KeptCount() const { return m_kept.size(); }
    static constexpr size_t kMaxKept = 8;
    // Runs the handler as if the timer had expired (tests drive timers this way).
    void Fire(int64_t id);

private:
    Handler m_handler;
    std::unique_ptr<QTimer> MakeTimer(int64_t id);

    std::map<int64_t, std::unique_ptr<QTimer>> m_timers;
    std::map<int64_t, std::unique_ptr<QTimer>> m_kept;
};

}  // namespace platform
