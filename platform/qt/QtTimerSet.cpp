// Numbered window timers on QTimer.
#include "platform/qt/QtTimerSet.h"

#include <QTimer>

#include <algorithm>

namespace platform {

QtTimerSet::QtTimerSet(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

QtTimerSet::~QtTimerSet()
{
    // No handler runs any more: the timers go with the set.
    for (auto& [id, timer] : m_timers)
        timer->stop();
    m_timers.clear();
    m_kept.clear();
}

std::unique_ptr<QTimer> QtTimerSet::MakeTimer(int64_t id)
{
    if (auto kept = m_kept.find(id); kept != m_kept.end()) {
        std::unique_ptr<QTimer> timer = std::move(kept->second);
        m_kept.erase(kept);
        return timer;
    }
    auto timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] { Fire(id); });
    return timer;
}

void QtTimerSet::Set(int64_t id, uint32_t periodMs)
{
    auto& slot = m_timers[id];
    if (!slot) {
        slot = MakeTimer(id);
        slot->setTimerType(periodMs < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    }
    // Longer periods than a signed int holds are capped; nothing waits that long.
    slot->start(int(std::min<uint32_t>(periodMs, 0x7FFFFFFF)));
}

bool QtTimerSet::Kill(int64_t id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    // A stopped timer emits nothing more, so one killed from its own handler may be kept and
    // started again. Past the limit it goes, deleted later: not under its own signal.
    it->second->stop();
    if (m_kept.size() < kMaxKept)
        m_kept[id] = std::move(it->second);
    else
        it->second.release()->deleteLater();
    m_timers.erase(it);
    return true;
}

void QtTimerSet::KillAll()
{
    while (!m_timers.empty())
        Kill(m_timers.begin()->first);
}

bool QtTimerSet::IsRunning(int64_t id) const { return m_timers.count(id) != 0; }

void QtTimerSet::Fire(int64_t id)
{
    if (m_handler)
        m_handler(id);
}

}  // namespace platform
