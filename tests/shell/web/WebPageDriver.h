// Driving a page of the web engine the way the browser panes' tests do: the page's own script
// run and its answer awaited, and a left click with the mouse where the page draws an element.
// The caller's loop runs while they wait (the Qt loop, and for a whole program its messages).
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <thread>

namespace web_test {

// Runs the loop until the condition holds or the bound passes; the condition's last answer.
template <class Condition>
bool PumpUntil(const std::function<void()>& pump, Condition condition, int milliseconds = 15000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition() && std::chrono::steady_clock::now() < until) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// What the page's script gives back (invalid when it gave nothing in time).
inline QVariant RunPageScript(QWebEnginePage& page, const QString& script, const std::function<void()>& pump)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    PumpUntil(pump, [&] { return done; });
    return result;
}

// A left click at the centre of the element with that id; false when the page has no such
// element or the view nothing to click on.
inline bool ClickPageElement(QWebEngineView& view, const QString& id, const std::function<void()>& pump)
{
    const QVariantList centre =
        RunPageScript(*view.page(),
                      "(function(){var e=document.getElementById('" + id +
                          "');if(!e)return [];var r=e.getBoundingClientRect();"
                          "return [r.left+r.width/2,r.top+r.height/2];})()",
                      pump)
            .toList();
    QWidget* target = view.focusProxy();
    if (centre.size() != 2 || !target)
        return false;
    const QPointF at(centre[0].toDouble(), centre[1].toDouble());
    const QPointF global = target->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

}  // namespace web_test
