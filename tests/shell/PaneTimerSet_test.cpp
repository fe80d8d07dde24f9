// The numbered window timers on the real Qt loop: a killed timer is silent, the next Set of its
// id runs it again at the new period, from inside its own handler too, and stopping and starting
// one id over and over neither posts the loop a deletion nor keeps more than a few timers.
#include "platform/qt/QtTimerSet.h"

#include "support/QtTestApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the deletions the loop is asked to carry out.
class CDeletionWatch : public QObject
{
public:
    int deletions = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete)
            ++deletions;
        return QObject::eventFilter(watched, event);
    }
};

TEST(PaneTimerSetTest, PaneTimerSet_AKilledTimerIsSilentAndRunsAgainAtItsNewPeriod)
{
    EnsureQtTestApplication();
    std::vector<int64_t> fired;
    platform::QtTimerSet timers([&](int64_t id) { fired.push_back(id); });
    timers.Set(7, 10);
    RunLoopFor(60);
    ASSERT_FALSE(fired.empty());
    EXPECT_TRUE(timers.Kill(7));
    EXPECT_FALSE(timers.IsRunning(7));
    EXPECT_FALSE(timers.Kill(7));
    fired.clear();
    RunLoopFor(60);
    EXPECT_TRUE(fired.empty()) << "a killed timer fired";

    // Set again with a long period: nothing before it, then its ticks.
    timers.Set(7, 150);
    EXPECT_TRUE(timers.IsRunning(7));
    EXPECT_EQ(timers.Count(), 1u);
    QElapsedTimer clock;
    clock.start();
    RunLoopFor(80);
    EXPECT_TRUE(fired.empty()) << "the old period ran on";
    while (fired.empty() && clock.elapsed() < 5000)
        RunLoopFor(20);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], 7);
    EXPECT_GE(clock.elapsed(), 140);
}

TEST(PaneTimerSetTest, PaneTimerSet_AHandlerKillsAndSetsItsOwnTimer)
{
    EnsureQtTestApplication();
    int ticks = 0;
    platform::QtTimerSet* self = nullptr;
    platform::QtTimerSet timers([&](int64_t id) {
        ++ticks;
        self->Kill(id);
        if (ticks < 3)
            self->Set(id, 5);
    });
    self = &timers;
    timers.Set(3, 5);
    QElapsedTimer clock;
    clock.start();
    while (ticks < 3 && clock.elapsed() < 5000)
        RunLoopFor(20);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timers.IsRunning(3));
    RunLoopFor(40);
    EXPECT_EQ(ticks, 3) << "the timer ran on after its last kill";
}

TEST(PaneTimerSetTest, PaneTimerSet_StoppingAndStartingOneTimerAsksTheLoopForNoDeletion)
{
    EnsureQtTestApplication();
    CDeletionWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    int ticks = 0;
    platform::QtTimerSet timers([&](int64_t) { ++ticks; });
    for (int i = 0; i < 50; ++i) {
        timers.Set(11, 100);
        RunLoopFor(1);
        timers.Kill(11);
    }
    RunLoopFor(20);
    EXPECT_EQ(watch.deletions, 0);
    EXPECT_LE(timers.KeptCount(), 1u);

    // Many ids killed: only a few are kept, the rest go (later, through the loop).
    for (int64_t id = 100; id < 130; ++id)
        timers.Set(id, 1000);
    for (int64_t id = 100; id < 130; ++id)
        timers.Kill(id);
    EXPECT_LE(timers.KeptCount(), platform::QtTimerSet::kMaxKept);
    EXPECT_EQ(timers.Count(), 0u);
    RunLoopFor(20);
    EXPECT_GT(watch.deletions, 0);
    QCoreApplication::instance()->removeEventFilter(&watch);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
