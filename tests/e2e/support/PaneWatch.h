// Watching the table pane from outside, as the program runs its loop: a filter that counts the
// paints a widget receives and the area they cover, and loop runs bounded by wall time.
#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>

#include <chrono>

namespace card_program_test {

// Counts the paint events a widget receives and the area they cover.
class CPaintWatch : public QObject
{
public:
    int paints = 0;
    QRegion painted;

    void Reset()
    {
        paints = 0;
        painted = QRegion();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The loop as the program runs it for that long: it sleeps until something is due.
inline void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the loop until the watched widget has had no paint for the quiet span; false past the
// bound.
inline bool RunUntilQuiet(const CPaintWatch& watch, std::chrono::milliseconds quiet,
                          std::chrono::steady_clock::duration bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    int seen = watch.paints;
    auto lastPaint = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        RunLoopFor(50);
        const auto now = std::chrono::steady_clock::now();
        if (watch.paints != seen) {
            seen = watch.paints;
            lastPaint = now;
        } else if (now - lastPaint >= quiet) {
            return true;
        }
    }
    return false;
}

}  // namespace card_program_test
