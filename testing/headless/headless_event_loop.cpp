// SPDX-License-Identifier: GPL-3.0-or-later
// Headless event dispatch on virtual time: delivery and default handling,
// posted events, timers, paints, the event loop, Advance, and the key and
// button state held for a time.
#include "testing/headless/headless_window_state.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace platform::headless {

namespace {
// Events reach a window's procedure through Deliver, which adds the default handling. DispatchOne
// hands out one piece of work, DispatchPending repeats it until none is left, and RunEventLoop,
// Advance and StepAndDispatch alternate such pumps with steps of 1 ms on the shared clock. Timers
// and held keys compare their times with that clock, so they change only as it is stepped.
// Handlers may pump again from inside a delivery, which is why state is updated before a handler
// is called.
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();
}  // namespace

// ---------------------------------------------------------------- events

bool HeadlessWindowSystem::Deliver(Win* w, const Event& e) {
    if (!w->alive) return false;
    bool handled = false;
    if (w->proc) handled = w->proc(Handle(w), e);
    // The default handling is only for events the procedure left unhandled, and only if the window
    // survived the call.
    if (handled || !w->alive) return handled;
    switch (e.type) {
    case EventType::CloseRequest:
        if (w->dialog) {
            // Closing a dialog turns into its cancel command, which goes through Deliver again.
            // The procedure can thus handle it; otherwise a modal dialog ends with kCancelCommand,
            // while a dialog that is not modal stays open.
            DeliverCommand(w, kCancelCommand, 0);
        } else {
            DestroyWindow(Handle(w));
        }
        break;
    case EventType::Command:
        if (w->modal && e.id == kCancelCommand) EndDialog(Handle(w), kCancelCommand);
        break;
    default:
        break;
    }
    return handled;
}

void HeadlessWindowSystem::DeliverCommand(Win* w, int id, int code) {
    Event e;
    e.type = EventType::Command;
    e.id = id;
    e.code = code;
    Deliver(w, e);
}

void HeadlessWindowSystem::CloseRequestOn(Win* w) { Deliver(w, Event{EventType::CloseRequest}); }

void HeadlessWindowSystem::PostEvent(WindowHandle h, const Event& e) {
    // The lock covers the queue alone, so an event can be posted from another thread while this
    // one dispatches.
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(Posted{reinterpret_cast<Win*>(h), e});
}

void HeadlessWindowSystem::PostQuit(int exitCode) {
    // Only sets a flag: RunEventLoop stops before the next event, while PumpEvents goes on until
    // nothing is pending.
    quitPosted_ = true;
    quitCode_ = exitCode;
}

// Posted events first, then due timers, then paints: the order a real queue
// hands them out. Each timer fires at most once per pump, so a handler slower
// than its timer's period cannot keep a pump going for ever.
bool HeadlessWindowSystem::DispatchOne(uint64_t pumpSerial) {
    // Readable descriptors go ahead of posted events. The poll does not wait, and the callback has
    // to read the descriptor or end its watch, or the same pump keeps finding it ready.
    for (auto& [fd, onReady] : watches_) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 0) == 1 && onReady) {
            const std::function<void()> run = onReady;  // it may end its own watch
            run();
            return true;
        }
    }
    std::optional<Posted> next;
    {
        // Released before the delivery, so that the handler can post events itself.
        std::lock_guard<std::mutex> lock(postMutex_);
        if (!posted_.empty()) {
            next = posted_.front();
            posted_.pop_front();
        }
    }
    if (next) {
        Win* w = next->window;
        // The window may have gone since the event was posted. The event is then dropped, but it
        // still counts as work done, so the pump goes on to the next one.
        if (w && known_.count(w) && w->alive) Deliver(w, next->event);
        return true;
    }
    const uint64_t now = Clock().Now();
    for (Timer& t : timers_) {
        if (t.due <= now && t.pumpSerial != pumpSerial) {
            t.pumpSerial = pumpSerial;
            // Counted from now and not from the old due time, so missed periods are not made up: a
            // timer of 10 ms due at 100 and reached at 135 fires once and is next due at 145. It
            // is set before the delivery because the handler may restart or kill the timer.
            t.due = now + t.period;
            Win* w = t.window;
            Event e;
            e.type = EventType::Timer;
            e.id = t.id;
            Deliver(w, e);  // may change timers_: stop walking it
            return true;
        }
    }
    for (const auto& owned : windows_) {
        Win* w = owned.get();
        if (w->alive && w->visible && w->paintPending) {
            // Cleared first, so that an Invalidate made while painting asks for another paint.
            w->paintPending = false;
            // Lives on the stack, so the paint target is valid only during this delivery.
            Paint target{w};
            ++w->paints;
            Event e;
            e.type = EventType::Paint;
            e.paint = reinterpret_cast<PaintTarget*>(&target);
            Deliver(w, e);
            return true;
        }
    }
    return false;
}

void HeadlessWindowSystem::DispatchPending(bool stopOnQuit) {
    // Each pump has its own number, so one nested in a timer's handler, such as a message box's
    // loop, can fire that timer again when it is due.
    const uint64_t serial = ++pumpSerial_;
    while (!(stopOnQuit && quitPosted_) && DispatchOne(serial)) {
    }
    if (settle_) settle_();
}

void HeadlessWindowSystem::PumpEvents() { DispatchPending(false); }

void HeadlessWindowSystem::StepAndDispatch() {
    // Runs before the step, while the clock still shows the old time.
    if (settle_) settle_();
    Clock().Step(1);
    DispatchPending(false);
}

int HeadlessWindowSystem::RunEventLoop() {
    // A limit in virtual time, so a program that never quits ends the loop with -1 instead of
    // hanging the test.
    const uint64_t limit = Clock().Now() + loopLimitMs_;
    for (;;) {
        DispatchPending(true);
        if (quitPosted_) {
            // Used up here, so that a later event loop does not stop at once.
            quitPosted_ = false;
            return quitCode_;
        }
        if (Clock().Now() >= limit) {
            std::fprintf(stderr, "headless: no quit event after %llu ms of virtual time; giving up\n",
                         static_cast<unsigned long long>(loopLimitMs_));
            return -1;
        }
        if (settle_) settle_();
        Clock().Step(1);
    }
}

void HeadlessWindowSystem::SetTimer(WindowHandle h, int id, uint32_t periodMs) {
    Win* w = Get(h);
    if (!w) return;
    const uint32_t period = std::max<uint32_t>(periodMs, 1);
    const uint64_t due = Clock().Now() + period;
    for (Timer& t : timers_) {
        if (t.window == w && t.id == id) {
            // The same window and id restart the existing timer, so there is one timer for each
            // pair.
            t.period = period;
            t.due = due;
            return;
        }
    }
    timers_.push_back(Timer{w, id, period, due, 0});
}

void HeadlessWindowSystem::WatchReadable(int fd, std::function<void()> onReady) {
    if (onReady) watches_[fd] = std::move(onReady);
    else watches_.erase(fd);
}

void HeadlessWindowSystem::KillTimer(WindowHandle h, int id) {
    // The handle is only compared and not looked up, so timers of a window that is no longer alive
    // can be removed too.
    Win* w = reinterpret_cast<Win*>(h);
    std::erase_if(timers_, [w, id](const Timer& t) { return t.window == w && t.id == id; });
}

uint32_t HeadlessWindowSystem::TimerPeriod(WindowHandle h, int id) const {
    Win* w = reinterpret_cast<Win*>(h);
    for (const Timer& t : timers_) {
        if (t.window == w && t.id == id) return t.period;
    }
    return 0;
}

void HeadlessWindowSystem::Advance(uint64_t ms) {
    const uint64_t target = Clock().Now() + ms;
    // Work due at the present time is done before the clock moves, so Advance(0) still dispatches
    // it.
    DispatchPending(false);
    while (Clock().Now() < target) StepAndDispatch();
}

uint64_t HeadlessWindowSystem::Now() const { return Clock().Now(); }

// Wraps to 0 after 2^32 ms, about 49.7 days of virtual time.
uint32_t HeadlessWindowSystem::ReadClockMs() { return static_cast<uint32_t>(Clock().Now()); }

uint32_t HeadlessWindowSystem::NowMs() {
    const auto now = static_cast<uint32_t>(Clock().Now());
    // Each reading moves time on by 1 ms, so a loop that waits by reading this clock comes to an
    // end. ReadClockMs leaves the time alone.
    Clock().Step(1);
    return now;
}

// ---------------------------------------------------------------- key and button state

bool HeadlessWindowSystem::IsSpaceDown() { return Clock().Now() < spaceUntil_; }
bool HeadlessWindowSystem::IsLeftButtonDown() { return Clock().Now() < leftUntil_; }
// Held until released by a call with false, as no clock value gets past kForever.
void HeadlessWindowSystem::SetSpaceDown(bool down) { spaceUntil_ = down ? kForever : 0; }
void HeadlessWindowSystem::SetLeftButtonDown(bool down) { leftUntil_ = down ? kForever : 0; }

}  // namespace platform::headless
