// SPDX-License-Identifier: GPL-3.0-or-later
// Qt event dispatch: the window procedure and the default handling it leaves,
// events posted from any thread, timers, the event loop and pumping, the
// clock, and the space bar and left button state.
#include "platform/qt/qt_window_system_impl.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace platform::qt {

namespace {

class PostedEvent : public QEvent {
public:
    PostedEvent(WindowHandle w, const Event& e) : QEvent(PostedEventReceiver::Type()), window(w), event(e) {}
    WindowHandle window;
    Event event;
};

// The default handling of an event the window procedure declined.
void DefaultHandling(QtWindowSystem::Impl& sys, QtWindow* w, const Event& e) {
    if (!w->alive) return;
    if (e.type == EventType::CloseRequest) {
        if (w->dialog) {
            Send(w, EventType::Command, kCancelCommand);
        } else {
            sys.Destroy(w);
        }
    } else if (e.type == EventType::Command && e.id == kCancelCommand && w->modal && !w->ended) {
        // A modal dialog whose procedure ignores Cancel still closes on it.
        w->ended = true;
        w->endResult = kCancelCommand;
        static_cast<QDialog*>(w->top)->done(kCancelCommand);
    }
}

}  // namespace

QEvent::Type PostedEventReceiver::Type() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
}

bool PostedEventReceiver::event(QEvent* e) {
    if (e->type() != Type()) return QObject::event(e);
    auto* posted = static_cast<PostedEvent*>(e);
    auto* impl = static_cast<QtWindowSystem::Impl*>(target_);
    if (QtWindow* w = impl->Find(posted->window)) impl->Deliver(w, posted->event);
    return true;
}

bool InputTracker::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Space && !k->isAutoRepeat()) spaceDown = e->type() == QEvent::KeyPress;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) leftDown = true;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) leftDown = false;
        break;
    case QEvent::ApplicationDeactivate:
        spaceDown = leftDown = false;
        break;
    default: break;
    }
    return QObject::eventFilter(watched, e);
}

bool QtWindowSystem::Impl::Dispatch(QtWindow* w, const Event& e) {
    if (!w || !w->alive || !w->proc || !*w->proc) return false;
    const std::shared_ptr<WindowProc> keep = w->proc;  // the window may go during the call
    return (*keep)(w->Handle(), e);
}

void QtWindowSystem::Impl::Deliver(QtWindow* w, const Event& e) {
    if (!Dispatch(w, e)) DefaultHandling(*this, w, e);
}

void QtWindowSystem::Impl::Paint(QtWindow* w, QPainter& painter) {
    QtPaintTarget target{&painter};
    Event paint;
    paint.type = EventType::Paint;
    paint.paint = reinterpret_cast<PaintTarget*>(&target);
    Dispatch(w, paint);
}

int QtWindowSystem::RunEventLoop() {
    if (!d_->quitPosted) d_->app->exec();
    d_->quitPosted = false;
    return d_->quitCode;
}

void QtWindowSystem::PostQuit(int exitCode) {
    d_->quitPosted = true;
    d_->quitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

void QtWindowSystem::PostEvent(WindowHandle w, const Event& e) {
    QCoreApplication::postEvent(d_->receiver.get(), new PostedEvent(w, e));
}

void QtWindowSystem::PumpEvents() {
    // Everything waiting, including what the handlers post meanwhile; the cap
    // only guards against a zero-period timer keeping the queue full forever.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QCoreApplication::sendPostedEvents();
    for (int round = 0; round < 1000; ++round) {
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
}

void QtWindowSystem::SetTimer(WindowHandle h, int id, uint32_t periodMs) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    std::unique_ptr<QTimer>& timer = w->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, w, id] {
            if (!d_->live.count(w)) return;
            Event tick;
            tick.type = EventType::Timer;
            tick.id = id;
            d_->Deliver(w, tick);
        });
    }
    timer->start(static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(periodMs, 1), 0x7FFFFFFF)));
}

void QtWindowSystem::WatchReadable(int fd, std::function<void()> onReady) {
    auto old = d_->watches.find(fd);
    if (old != d_->watches.end()) {
        // Its own callback may be the one asking.
        old->second->setEnabled(false);
        old->second.release()->deleteLater();
        d_->watches.erase(old);
    }
    if (!onReady) return;
    // Socket notifiers are served by every Qt loop: a box's, a dialog's, a pump.
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [run = std::move(onReady)] { run(); });
    d_->watches[fd] = std::move(notifier);
}

void QtWindowSystem::KillTimer(WindowHandle h, int id) {
    QtWindow* w = d_->Find(h);
    if (!w) return;
    auto it = w->timers.find(id);
    if (it == w->timers.end()) return;
    // The timer may be the one whose tick is running now.
    it->second->stop();
    it->second.release()->deleteLater();
    w->timers.erase(it);
}

uint32_t QtWindowSystem::NowMs() {
    const auto elapsed = std::chrono::steady_clock::now() - d_->start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool QtWindowSystem::IsSpaceDown() { return d_->x11 ? d_->x11->SpaceDown() : d_->tracker->spaceDown; }

bool QtWindowSystem::IsLeftButtonDown() { return d_->x11 ? d_->x11->LeftButtonDown() : d_->tracker->leftDown; }

}  // namespace platform::qt
