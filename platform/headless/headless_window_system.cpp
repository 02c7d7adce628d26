/*
 * Simulates a window system in memory, with windows, controls, menus, timers and bitmaps held as
 * plain records and time read from the virtual clock. Events reach a window procedure through
 * Deliver, which then adds default handling for what the procedure left unhandled. Calls that act
 * as the user, such as Click, Key or Close, change the state, deliver events and then drain
 * whatever is pending. Modal dialogs and message boxes run to completion inside the call, fed by
 * scripts and queued answers. Handles are pointers to records kept after destruction, so a stale
 * handle can still be recognised.
 */
#include "platform/headless/headless_window_system.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "platform/virtual_time.h"

namespace platform::headless {

namespace {

// As an end time this keeps "now < until" true, which is how a key or button stays down until it
// is explicitly released.
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();
constexpr int kStatusBarId = 2;
constexpr int kStatusBarHeight = 20;

// Dialog units to pixels with the base units of an 8-point font at 96 dpi.
int UnitsToX(int du) { return (du * 6 + 2) / 4; }
// Adding half the divisor rounds to the nearest pixel for non-negative input: 3 units high gives
// (39 + 4) / 8 = 5, where plain division would give 4.
int UnitsToY(int du) { return (du * 13 + 4) / 8; }

// Lists the kinds that refuse focus, so a newly added ControlKind can take it unless it is named
// here.
bool TakesFocus(ControlKind k) {
    return k != ControlKind::Static && k != ControlKind::GroupBox && k != ControlKind::EtchedLine;
}
bool IsButton(ControlKind k) {
    return k == ControlKind::PushButton || k == ControlKind::DefPushButton || k == ControlKind::AutoCheckBox ||
           k == ControlKind::AutoRadioButton;
}

VirtualTime& Clock() { return VirtualTime::Instance(); }

}  // namespace

// Pointers to a Control stay good for the life of its window, because controls are added only in
// CreateFromTemplate, before the window procedure first runs.
struct HeadlessWindowSystem::Control {
    int id = kNoId;
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;
    std::string text;
    Rect rect;
    bool enabled = true;
    bool checked = false;
    std::vector<std::string> items;
    // Index into items, or -1 for no selection. ListClear and ListSelect keep it in range, which
    // lets GetText index items without a check.
    int selected = -1;
    // Largest number of bytes that typing may reach; 0 means no limit.
    int limit = 0;
    // Virtual time at which a held button stops counting as pushed; 0 means not pushed.
    uint64_t pushedUntil = 0;
    KeyFilter filter;
};

struct HeadlessWindowSystem::Win {
    const WindowTemplate* tmpl = nullptr;
    std::string title;
    Win* owner = nullptr;
    WindowProc proc;
    // Cleared on destruction while the record itself stays, so code holding a Win* across a
    // callback can still read this flag.
    bool alive = true;
    bool visible = false;
    bool enabled = true;
    bool dialog = false;
    // Set by RunModalDialog only after creation, so during Create and InitDialog the window still
    // behaves as modeless.
    bool modal = false;
    // Tells RunModalDialog that result is final and that no close request is needed.
    bool ended = false;
    int result = 0;
    // Remembers the first showing, so that the Size event of ShowWindow is sent once even if the
    // window is hidden and shown again.
    bool shown = false;
    std::vector<Control> controls;
    struct MenuItem {
        bool checked = false;
        bool enabled = true;
    };
    std::map<int, MenuItem> menu;
    bool paintPending = false;
    int paints = 0;
};

struct HeadlessWindowSystem::Bmp {
    std::string name;
    bool live = true;
};

// What a PaintTarget points at. It lives on the stack of DispatchOne, so a target must not be kept
// after the Paint event returns.
struct HeadlessWindowSystem::Paint {
    Win* window;
};

HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

// ---------------------------------------------------------------- handles

WindowHandle HeadlessWindowSystem::Handle(Win* w) { return reinterpret_cast<WindowHandle>(w); }

HeadlessWindowSystem::Win* HeadlessWindowSystem::Get(WindowHandle h) const {
    auto* w = reinterpret_cast<Win*>(h);
    // The lookup in known_ must come before the alive test: only a registered pointer may be
    // dereferenced. A destroyed window gives null, just like an unknown handle.
    if (!w || !known_.count(w) || !w->alive) return nullptr;
    return w;
}

HeadlessWindowSystem::Control* HeadlessWindowSystem::Find(WindowHandle h, int id) const {
    Win* w = Get(h);
    // kNoId marks controls that cannot be addressed and may be shared by several, so it finds
    // nothing. For any other duplicated id the first control wins.
    if (!w || id == kNoId) return nullptr;
    for (Control& c : w->controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// The gate for simulated user input: both the window and the control must be enabled. Program
// calls such as SetText go through Find instead and also reach disabled controls.
HeadlessWindowSystem::Control* HeadlessWindowSystem::FindUsable(WindowHandle h, int id) const {
    Win* w = Get(h);
    Control* c = Find(h, id);
    if (!w || !c || !c->enabled || !w->enabled) return nullptr;
    return c;
}

// ---------------------------------------------------------------- windows

WindowHandle HeadlessWindowSystem::CreateFromTemplate(std::string_view templateName, WindowHandle owner,
                                                      WindowProc proc) {
    const WindowTemplate* t = FindWindowTemplate(templateName);
    if (!t) return nullptr;
    auto win = std::make_unique<Win>();
    Win* w = win.get();
    w->tmpl = t;
    w->title = t->title;
    w->owner = Get(owner);
    w->proc = std::move(proc);
    // A template without a menu name is treated as a dialog. That decides whether InitDialog is
    // sent, how a close request is handled and whether the dialog keys work.
    w->dialog = t->menuName == nullptr;
    for (size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& ct = t->controls[i];
        Control c;
        c.id = ct.id;
        c.kind = ct.kind;
        c.style = ct.style;
        // A drop-down list's text comes from its selected item, so the template text is dropped.
        c.text = ct.kind == ControlKind::DropDownList ? "" : ct.text;
        // The far edges are converted from their own coordinates rather than from the size, so
        // neighbouring controls meet without rounding gaps. With x = 5 and width = 5 the edges are
        // 8 and 15, while adding two rounded widths would give 16.
        c.rect = Rect{UnitsToX(ct.x), UnitsToY(ct.y), UnitsToX(ct.x + ct.width), UnitsToY(ct.y + ct.height)};
        c.enabled = (ct.style & kStyleDisabled) == 0;
        w->controls.push_back(std::move(c));
    }
    if (t->style & kWindowStatusBar) {
        Control bar;
        bar.id = kStatusBarId;
        bar.kind = ControlKind::Static;
        const int clientW = UnitsToX(t->width), clientH = UnitsToY(t->height);
        // The bar lies directly below the template's client area, so it covers none of the
        // template's space.
        bar.rect = Rect{0, clientH, clientW, clientH + kStatusBarHeight};
        w->controls.push_back(std::move(bar));
    }
    if (t->menuName) {
        if (const MenuTemplate* m = FindMenuTemplate(t->menuName)) {
            for (size_t i = 0; i < m->entryCount; ++i) {
                // Entries with id 0 cannot be chosen, checked or enabled, so they get no state.
                if (m->entries[i].id != 0) w->menu[m->entries[i].id] = Win::MenuItem{};
            }
        }
    }
    // Registration has to precede the first event: Get rejects unknown pointers, so calls the
    // procedure makes with its own handle during Create would otherwise do nothing.
    known_.insert(w);
    windows_.push_back(std::move(win));

    Deliver(w, Event{EventType::Create});
    // The procedure may have destroyed the window while handling the event. The record is still
    // owned by windows_, so reading alive through w is valid.
    if (!w->alive) return nullptr;
    if (w->dialog) Deliver(w, Event{EventType::InitDialog});
    if (!w->alive) return nullptr;
    if (t->style & kWindowVisible) ShowWindow(Handle(w));
    return Handle(w);
}

void HeadlessWindowSystem::ShowWindow(WindowHandle h) {
    Win* w = Get(h);
    if (!w || w->visible) return;
    w->visible = true;
    if (!w->shown) {
        w->shown = true;
        Deliver(w, Event{EventType::Size});
        // The Size handler may destroy the window, and a dead one must get neither a pending paint
        // nor the focus.
        if (!w->alive) return;
    }
    w->paintPending = true;
    // Showing activates the window. A dialog's focus goes to its first tab stop
    // unless its initialisation placed it.
    if (w->dialog) {
        if (focusWindow_ != w) FocusFirstTabStop(w);
    } else {
        FocusWindowItself(w);
    }
}

// Removes what could still make a dead window receive timers or paints. It erases from timers_, so
// a loop that delivers timer events must not go on walking that list afterwards.
void HeadlessWindowSystem::DropWindowState(Win* w) {
    std::erase_if(timers_, [w](const Timer& t) { return t.window == w; });
    w->paintPending = false;
    w->visible = false;
}

void HeadlessWindowSystem::DestroyWindow(WindowHandle h) {
    Win* w = Get(h);
    if (!w) return;
    const bool hadFocus = focusWindow_ == w;
    // Sent while the window is still alive, so the procedure can use its handle, for instance to
    // read controls. State is dropped afterwards, which also removes a timer started by this
    // handler.
    Deliver(w, Event{EventType::Destroy});
    w->alive = false;
    DropWindowState(w);
    if (hadFocus) {
        focusWindow_ = nullptr;
        focusId_ = 0;
        // The system activates the main window again when the active one goes.
        Win* main = Get(MainWindow());
        // While a modal dialog runs, its owner is disabled. If the main window is that owner it is
        // skipped here and gets the focus from RestoreFocusAfterModal instead.
        if (main && main != w && main->visible && main->enabled) FocusWindowItself(main);
    }
}

// Runs a whole dialog synchronously: create, show, run the script registered for the template,
// then close it if it is still open. Returns the value given to EndDialog, -1 if no window came
// out of creation, or 0 if the window was destroyed without being ended.
int HeadlessWindowSystem::RunModalDialog(std::string_view templateName, WindowHandle owner, WindowProc proc) {
    Win* ownerWin = Get(owner);
    const bool ownerWasEnabled = ownerWin && ownerWin->enabled;
    if (ownerWin) ownerWin->enabled = false;
    // Recorded before creation, so the trail also holds names whose template was not found.
    dialogTrail_.emplace_back(templateName);

    WindowHandle h = CreateFromTemplate(templateName, owner, std::move(proc));
    Win* w = Get(h);
    int result = -1;
    if (w) {
        w->modal = true;
        ShowWindow(h);
        auto script = dialogScripts_.find(templateName);
        // The script is skipped when the dialog already ended itself, for example by calling
        // EndDialog from InitDialog.
        if (script != dialogScripts_.end() && script->second && !w->ended && w->alive) {
            DialogScript run = script->second;  // a script may replace itself
            run(h);
        }
        // If the procedure leaves this unhandled, Deliver turns it into command 2, and that
        // command's default ends the modal dialog with result 2.
        if (w->alive && !w->ended) CloseRequestOn(w);
        if (w->alive && !w->ended) {
            std::fprintf(stderr, "headless: dialog \"%.*s\" ignored its close request; ended with 2\n",
                         static_cast<int>(templateName.size()), templateName.data());
            w->ended = true;
            w->result = 2;
        }
        // Read before DestroyWindow, so an EndDialog call made while handling Destroy cannot
        // change the returned value.
        result = w->result;
        if (w->alive) DestroyWindow(h);
    }
    // The owner is enabled only if it was enabled on entry. With nested dialogs on one owner,
    // closing the inner one must leave the owner blocked for the outer one.
    if (ownerWin && ownerWin->alive && ownerWasEnabled) ownerWin->enabled = true;
    RestoreFocusAfterModal(ownerWin);
    return result;
}

// Only records the result for a modal dialog; RunModalDialog destroys the window later, so the
// caller may go on using it. A modeless dialog is hidden and stays alive.
void HeadlessWindowSystem::EndDialog(WindowHandle h, int result) {
    Win* w = Get(h);
    if (!w) return;
    w->ended = true;
    w->result = result;
    if (!w->modal) w->visible = false;
}

// ---------------------------------------------------------------- events

bool HeadlessWindowSystem::Deliver(Win* w, const Event& e) {
    if (!w->alive) return false;
    bool handled = false;
    if (w->proc) handled = w->proc(Handle(w), e);
    // Default handling is skipped when the procedure handled the event or destroyed the window in
    // the process.
    if (handled || !w->alive) return handled;
    switch (e.type) {
    case EventType::CloseRequest:
        if (w->dialog) {
            // Closing a dialog takes the same route as Escape, so a procedure that handles command
            // 2 covers both.
            DeliverCommand(w, 2, 0);
        } else {
            DestroyWindow(Handle(w));
        }
        break;
    case EventType::Command:
        // Only a modal dialog has this default. In a modeless one an unhandled command 2 does
        // nothing.
        if (w->modal && e.id == 2) EndDialog(Handle(w), 2);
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

// Touches only posted_, under its mutex, so other threads can post. The handle is stored unchecked
// because known_ is not covered by that lock; DispatchOne checks it on delivery.
void HeadlessWindowSystem::PostEvent(WindowHandle h, const Event& e) {
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(Posted{reinterpret_cast<Win*>(h), e});
}

// Only sets a flag, which RunEventLoop looks at between events. A second call before that replaces
// the exit code.
void HeadlessWindowSystem::PostQuit(int exitCode) {
    quitPosted_ = true;
    quitCode_ = exitCode;
}

// Posted events first, then due timers, then paints: the order a real queue
// hands them out. Each timer fires at most once per pump, so a handler slower
// than its timer's period cannot keep a pump going for ever.
bool HeadlessWindowSystem::DispatchOne(uint64_t pumpSerial) {
    std::optional<Posted> next;
    {
        // The lock ends with this block, before delivery. A handler may call PostEvent, which
        // would otherwise lock a mutex its own thread already holds.
        std::lock_guard<std::mutex> lock(postMutex_);
        if (!posted_.empty()) {
            next = posted_.front();
            posted_.pop_front();
        }
    }
    if (next) {
        Win* w = next->window;
        // An event for a window that has since died is discarded, yet it counts as dispatched so
        // that the pump goes on to the next one.
        if (w && known_.count(w) && w->alive) Deliver(w, next->event);
        return true;
    }
    const uint64_t now = Clock().Now();
    for (Timer& t : timers_) {
        if (t.due <= now && t.pumpSerial != pumpSerial) {
            t.pumpSerial = pumpSerial;
            // The next due time counts from now, not from the missed one, so late ticks are
            // dropped instead of fired in a burst. With a period of 10 and a due time of 100, a
            // timer served at 135 is next due at 145.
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
            // Cleared before delivery, so an Invalidate made inside the Paint handler is kept and
            // leads to another paint.
            w->paintPending = false;
            Paint target{w};
            ++w->paints;
            Event e;
            e.type = EventType::Paint;
            e.paint = reinterpret_cast<PaintTarget*>(&target);
            Deliver(w, e);
            // Returning at once also protects the walk: the handler may have created a window and
            // so changed windows_.
            return true;
        }
    }
    return false;
}

void HeadlessWindowSystem::DispatchPending(bool stopOnQuit) {
    // Each pump has its own serial. A pump nested in a handler, such as a message box's loop, can
    // therefore fire timers that the outer pump has already served.
    const uint64_t serial = ++pumpSerial_;
    while (!(stopOnQuit && quitPosted_) && DispatchOne(serial)) {
    }
}

void HeadlessWindowSystem::PumpEvents() { DispatchPending(false); }

// Moves time by a single step before dispatching, so that timers fire close to their due times
// instead of all at the end of a long wait.
void HeadlessWindowSystem::StepAndDispatch() {
    Clock().Step(1);
    DispatchPending(false);
}

// Alternates between draining events and stepping the clock until a quit is posted. The limit
// turns a program that never quits into a return of -1 instead of an endless loop.
int HeadlessWindowSystem::RunEventLoop() {
    const uint64_t limit = Clock().Now() + loopLimitMs_;
    for (;;) {
        DispatchPending(true);
        if (quitPosted_) {
            // The flag is consumed so that a later RunEventLoop call does not return at once.
            quitPosted_ = false;
            return quitCode_;
        }
        if (Clock().Now() >= limit) {
            std::fprintf(stderr, "headless: no quit event after %llu ms of virtual time; giving up\n",
                         static_cast<unsigned long long>(loopLimitMs_));
            return -1;
        }
        Clock().Step(1);
    }
}

void HeadlessWindowSystem::SetTimer(WindowHandle h, int id, uint32_t periodMs) {
    Win* w = Get(h);
    if (!w) return;
    // A period of 0 becomes 1, so a timer's next due time is always later than the moment it was
    // set or fired.
    const uint32_t period = std::max<uint32_t>(periodMs, 1);
    const uint64_t due = Clock().Now() + period;
    for (Timer& t : timers_) {
        // Setting an existing timer restarts it with the new period rather than adding a second
        // one with the same id.
        if (t.window == w && t.id == id) {
            t.period = period;
            t.due = due;
            return;
        }
    }
    timers_.push_back(Timer{w, id, period, due, 0});
}

void HeadlessWindowSystem::KillTimer(WindowHandle h, int id) {
    // The pointer is only compared, never dereferenced, so no check through Get is needed.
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

// Serves what is due now, then steps until the target time. Handlers that move the clock
// themselves, as NowMs does, use up part of the span: from 100, Advance(5) ends once the clock
// reads 105 or more.
void HeadlessWindowSystem::Advance(uint64_t ms) {
    const uint64_t target = Clock().Now() + ms;
    DispatchPending(false);
    while (Clock().Now() < target) StepAndDispatch();
}

uint64_t HeadlessWindowSystem::Now() const { return Clock().Now(); }

// Every reading moves the clock on by one, so code that polls until some time has passed will
// finish. It dispatches no events, and the value wraps at 32 bits. Now reads without stepping.
uint32_t HeadlessWindowSystem::NowMs() {
    const auto now = static_cast<uint32_t>(Clock().Now());
    Clock().Step(1);
    return now;
}

// ---------------------------------------------------------------- controls

void HeadlessWindowSystem::SetText(WindowHandle h, int id, std::string_view text) {
    // Id 0 addresses the window itself, here its title. GetText, IsEnabled and SetFocus use the
    // same rule.
    if (id == 0) {
        if (Win* w = Get(h)) w->title = std::string(text);
        return;
    }
    Control* c = Find(h, id);
    if (!c || c->kind == ControlKind::DropDownList) return;
    c->text = std::string(text);  // the edit limit binds typing only
}

std::string HeadlessWindowSystem::GetText(WindowHandle h, int id) {
    if (id == 0) {
        Win* w = Get(h);
        return w ? w->title : std::string();
    }
    Control* c = Find(h, id);
    if (!c) return {};
    if (c->kind == ControlKind::DropDownList) {
        return c->selected >= 0 ? c->items[static_cast<size_t>(c->selected)] : std::string();
    }
    return c->text;
}

void HeadlessWindowSystem::SetEditLimit(WindowHandle h, int id, int chars) {
    if (Control* c = Find(h, id)) c->limit = std::max(chars, 0);
}

int HeadlessWindowSystem::EditLimit(WindowHandle h, int id) const {
    Control* c = Find(h, id);
    return c ? c->limit : 0;
}

void HeadlessWindowSystem::Enable(WindowHandle h, int id, bool enabled) {
    Control* c = Find(h, id);
    if (!c) return;
    c->enabled = enabled;
    if (!enabled) {
        // Without this, a control disabled and enabled again during a hold would show as pushed
        // once more.
        c->pushedUntil = 0;
        // Focus never rests on a disabled control.
        if (focusWindow_ == Get(h) && focusId_ == id) {
            focusWindow_ = nullptr;
            focusId_ = 0;
        }
    }
}

bool HeadlessWindowSystem::IsEnabled(WindowHandle h, int id) {
    if (id == 0) {
        Win* w = Get(h);
        return w && w->enabled;
    }
    Control* c = Find(h, id);
    return c && c->enabled;
}

// Moves the focus silently; id 0 means the window itself. FocusWindowItself is the variant that
// also sends FocusGained.
void HeadlessWindowSystem::GiveFocus(Win* w, int id) {
    focusWindow_ = w;
    focusId_ = id;
}

void HeadlessWindowSystem::FocusWindowItself(Win* w) {
    GiveFocus(w, 0);
    Deliver(w, Event{EventType::FocusGained});
}

void HeadlessWindowSystem::FocusFirstTabStop(Win* w) {
    for (Control& c : w->controls) {
        if ((c.style & kStyleTabStop) && c.enabled && TakesFocus(c.kind)) {
            GiveFocus(w, c.id);
            return;
        }
    }
    // With no usable tab stop the window itself holds the focus, without a FocusGained event.
    GiveFocus(w, 0);
}

// Falls back to the main window when there was no owner. FocusGained is delivered even if the
// target already had the focus.
void HeadlessWindowSystem::RestoreFocusAfterModal(Win* owner) {
    Win* target = owner ? owner : Get(MainWindow());
    if (target && target->alive) FocusWindowItself(target);
}

void HeadlessWindowSystem::SetFocus(WindowHandle h, int id) {
    Win* w = Get(h);
    if (!w) return;
    if (id == 0) {
        // Does nothing if the window itself already has the focus. A FocusGained handler that
        // calls SetFocus on its own window therefore does not recurse.
        if (focusWindow_ != w || focusId_ != 0) FocusWindowItself(w);
        return;
    }
    Control* c = Find(h, id);
    if (!c || !c->enabled || !TakesFocus(c->kind)) return;
    GiveFocus(w, id);
}

int HeadlessWindowSystem::FocusedControl(WindowHandle h) {
    Win* w = Get(h);
    return w && focusWindow_ == w ? focusId_ : 0;
}

WindowHandle HeadlessWindowSystem::FocusWindow() const {
    return focusWindow_ && focusWindow_->alive ? Handle(focusWindow_) : nullptr;
}

void HeadlessWindowSystem::ListClear(WindowHandle h, int id) {
    if (Control* c = Find(h, id)) {
        c->items.clear();
        c->selected = -1;
    }
}

void HeadlessWindowSystem::ListAppend(WindowHandle h, int id, std::string_view text) {
    if (Control* c = Find(h, id)) c->items.emplace_back(text);
}

void HeadlessWindowSystem::ListSelect(WindowHandle h, int id, int index) {
    Control* c = Find(h, id);
    if (!c) return;
    // An index outside the list clears the selection: with 3 items, index 3 gives -1. No command
    // is sent, unlike a choice made through Select.
    c->selected = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

int HeadlessWindowSystem::ListSelectedIndex(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c ? c->selected : -1;
}

int HeadlessWindowSystem::ListCount(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c ? static_cast<int>(c->items.size()) : 0;
}

std::vector<std::string> HeadlessWindowSystem::ListItems(WindowHandle h, int id) const {
    Control* c = Find(h, id);
    return c ? c->items : std::vector<std::string>{};
}

void HeadlessWindowSystem::SetCheck(WindowHandle h, int id, bool checked) {
    // Sets this one control only. Other radio buttons of the group keep their state and no command
    // is sent; PressButton does both.
    if (Control* c = Find(h, id)) c->checked = checked;
}

bool HeadlessWindowSystem::GetCheck(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c && c->checked;
}

bool HeadlessWindowSystem::IsPushed(WindowHandle h, int id) {
    Control* c = Find(h, id);
    // The push expires with the clock, so a button shows as released once the hold time is over,
    // even before the field is reset.
    return c && c->enabled && Clock().Now() < c->pushedUntil;
}

Rect HeadlessWindowSystem::ControlRect(WindowHandle h, int id) {
    Control* c = Find(h, id);
    return c ? c->rect : Rect{};
}

void HeadlessWindowSystem::SetKeyFilter(WindowHandle h, int id, KeyFilter filter) {
    if (Control* c = Find(h, id)) c->filter = std::move(filter);
}

// ---------------------------------------------------------------- menus

namespace {
template <typename Menu>
auto* MenuItemOf(Menu* menu, int id) {
    // The decltype operand is not evaluated, so the null menu is never touched. The cast is needed
    // because a function returning auto* must deduce the same pointer type from both return
    // statements.
    if (!menu) return static_cast<decltype(&menu->begin()->second)>(nullptr);
    auto it = menu->find(id);
    return it == menu->end() ? nullptr : &it->second;
}
}  // namespace

void HeadlessWindowSystem::CheckMenuItem(WindowHandle h, int id, bool checked) {
    Win* w = Get(h);
    if (auto* item = MenuItemOf(w ? &w->menu : nullptr, id)) item->checked = checked;
}

void HeadlessWindowSystem::EnableMenuItem(WindowHandle h, int id, bool enabled) {
    Win* w = Get(h);
    if (auto* item = MenuItemOf(w ? &w->menu : nullptr, id)) item->enabled = enabled;
}

bool HeadlessWindowSystem::IsMenuItemChecked(WindowHandle h, int id) {
    Win* w = Get(h);
    auto* item = MenuItemOf(w ? &w->menu : nullptr, id);
    return item && item->checked;
}

bool HeadlessWindowSystem::IsMenuItemEnabled(WindowHandle h, int id) {
    Win* w = Get(h);
    auto* item = MenuItemOf(w ? &w->menu : nullptr, id);
    // An unknown item counts as disabled, which makes ChooseMenu refuse it.
    return item && item->enabled;
}

// ---------------------------------------------------------------- painting

void HeadlessWindowSystem::Invalidate(WindowHandle h, const Rect*, bool) {
    // The rectangle is ignored: the whole window gets one pending paint, and repeated calls before
    // the next pump merge into it.
    if (Win* w = Get(h)) w->paintPending = true;
}

Bitmap* HeadlessWindowSystem::LoadBitmap(std::string_view resourceName) {
    const BitmapResource* r = FindBitmapResource(resourceName);
    if (!r) return nullptr;
    auto b = std::make_unique<Bmp>();
    b->name = r->name;
    // The handle is the address of the heap object, so it stays valid while bitmaps_ grows.
    // Loading the same resource twice gives two separate handles.
    bitmaps_.push_back(std::move(b));
    return reinterpret_cast<Bitmap*>(bitmaps_.back().get());
}

void HeadlessWindowSystem::DeleteBitmap(Bitmap* bitmap) {
    for (auto& b : bitmaps_) {
        // The record is kept, so its address is not handed out again for a later bitmap and a
        // stale handle cannot match a new one.
        if (reinterpret_cast<Bitmap*>(b.get()) == bitmap) b->live = false;
    }
}

int HeadlessWindowSystem::LiveBitmaps() const {
    return static_cast<int>(std::count_if(bitmaps_.begin(), bitmaps_.end(), [](const auto& b) { return b->live; }));
}

void HeadlessWindowSystem::DrawBitmap(PaintTarget* target, Bitmap* bitmap, int x, int y) {
    auto* paint = reinterpret_cast<Paint*>(target);
    if (!paint || !bitmap) return;
    const Bmp* b = nullptr;
    for (const auto& owned : bitmaps_) {
        // The handle is matched by address against the owned records and never dereferenced
        // directly, so an unknown or deleted bitmap draws nothing.
        if (reinterpret_cast<Bitmap*>(owned.get()) == bitmap && owned->live) b = owned.get();
    }
    if (!b) return;
    draws_.push_back(DrawRecord{Handle(paint->window), b->name, x, y, Clock().Now()});
}

int HeadlessWindowSystem::PaintCount(WindowHandle h) const {
    auto* w = reinterpret_cast<Win*>(h);
    // Checks known_ but not alive, so the count can still be read after the window is destroyed.
    return w && known_.count(w) ? w->paints : 0;
}

// ---------------------------------------------------------------- boxes and dialogs

MessageAnswer HeadlessWindowSystem::MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                                               MessageButtons buttons, MessageIcon icon) {
    MessageRecord record;
    record.owner = owner;
    record.text = std::string(text);
    record.caption = std::string(caption);
    record.buttons = buttons;
    record.icon = icon;
    record.shownAtMs = Clock().Now();
    // The answer given when nothing is queued: Ok for a box with only that button, Cancel for the
    // others.
    const MessageAnswer fallback = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    record.answer = fallback;
    if (!messageAnswers_.empty()) {
        const MessageAnswer scripted = messageAnswers_.front();
        messageAnswers_.pop_front();
        // An Ok box accepts only Ok, and the other boxes accept anything but Ok. An answer that
        // does not fit has already left the queue, so it is not offered to the next box.
        const bool fits = buttons == MessageButtons::Ok ? scripted == MessageAnswer::Ok
                                                        : scripted != MessageAnswer::Ok;
        if (fits) {
            record.answer = scripted;
        } else {
            std::fprintf(stderr, "headless: scripted answer %d does not fit the box \"%s\"; answered %d\n",
                         static_cast<int>(scripted), record.text.c_str(), static_cast<int>(fallback));
        }
    }
    // Copied out because the record is moved into messages_ just below.
    const MessageAnswer answer = record.answer;
    // Logged before the wait, so a box opened by a timer during the wait comes after this one in
    // the log.
    messages_.push_back(std::move(record));

    Win* ownerWin = Get(owner);
    const bool ownerWasEnabled = ownerWin && ownerWin->enabled;
    if (ownerWin) ownerWin->enabled = false;
    focusWindow_ = nullptr;  // the box has it
    focusId_ = 0;
    // The box's own loop: time passes, timers and device events still run.
    const uint64_t until = Clock().Now() + messageDwell_;
    while (Clock().Now() < until) StepAndDispatch();
    // Same rule as in RunModalDialog: an owner that was disabled on entry stays disabled.
    if (ownerWin && ownerWin->alive && ownerWasEnabled) ownerWin->enabled = true;
    RestoreFocusAfterModal(ownerWin);
    return answer;
}

void HeadlessWindowSystem::QueueMessageAnswer(MessageAnswer answer) { messageAnswers_.push_back(answer); }
// With a dwell of 0 a message box returns without stepping the clock or dispatching pending
// events.
void HeadlessWindowSystem::SetMessageDwell(uint32_t ms) { messageDwell_ = ms; }

std::vector<std::string> HeadlessWindowSystem::MessageTexts() const {
    std::vector<std::string> texts;
    for (const MessageRecord& m : messages_) texts.push_back(m.text);
    return texts;
}

void HeadlessWindowSystem::SetDialogScript(std::string_view templateName, DialogScript script) {
    if (script) {
        dialogScripts_[std::string(templateName)] = std::move(script);
    } else {
        // An empty script unregisters the dialog, which RunModalDialog then closes by a close
        // request alone.
        auto it = dialogScripts_.find(templateName);
        if (it != dialogScripts_.end()) dialogScripts_.erase(it);
    }
}

bool HeadlessWindowSystem::SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) {
    // Logged before the request is filled in, so the log shows what the caller asked for. With no
    // queued answer the dialog counts as cancelled.
    saveRequests_.push_back(request);
    bool accepted = false;
    if (!saveAnswers_.empty()) {
        SaveAnswer a = saveAnswers_.front();
        saveAnswers_.pop_front();
        if (a.accept && !a.fileName.empty()) {
            std::filesystem::path p(a.fileName);
            // The default extension is given without its dot and is added only when the name has
            // none: with "txt", "log" becomes "log.txt" while "log.csv" stays as it is.
            if (!p.has_extension() && !request.defaultExtension.empty()) {
                p += "." + request.defaultExtension;
            }
            // Only a bare file name is placed in the current directory. A name such as
            // "out/log.txt" has a parent path and stays relative.
            if (!p.has_parent_path()) p = std::filesystem::current_path() / p;
            request.fileName = p.string();
            request.fileTitle = p.filename().string();
            accepted = true;
        }
    }
    RestoreFocusAfterModal(Get(owner));
    return accepted;
}

void HeadlessWindowSystem::QueueSaveAccept(std::string fileName) {
    saveAnswers_.push_back(SaveAnswer{true, std::move(fileName)});
}
void HeadlessWindowSystem::QueueSaveCancel() { saveAnswers_.push_back(SaveAnswer{false, {}}); }

void HeadlessWindowSystem::SetWaitCursor(bool waiting) {
    waitCursor_ = waiting;
    // Every call is logged, including one that repeats the current state.
    waitCursorTrail_.push_back(waiting);
}

// ---------------------------------------------------------------- key state, help

bool HeadlessWindowSystem::IsSpaceDown() { return Clock().Now() < spaceUntil_; }
bool HeadlessWindowSystem::IsLeftButtonDown() { return Clock().Now() < leftUntil_; }
// Stays down until released. HoldSpace writes the same field and clears it at its end, so it also
// ends a press made here; Hold does likewise for the left button.
void HeadlessWindowSystem::SetSpaceDown(bool down) { spaceUntil_ = down ? kForever : 0; }
void HeadlessWindowSystem::SetLeftButtonDown(bool down) { leftUntil_ = down ? kForever : 0; }

void HeadlessWindowSystem::HelpOpenContents(std::string_view helpFile) {
    helpCalls_.push_back(HelpCall{HelpCall::Contents, std::string(helpFile)});
}
void HeadlessWindowSystem::HelpOpenViewerHelp() { helpCalls_.push_back(HelpCall{HelpCall::ViewerHelp, {}}); }
void HeadlessWindowSystem::HelpQuit(std::string_view helpFile) {
    helpCalls_.push_back(HelpCall{HelpCall::Quit, std::string(helpFile)});
}

// ---------------------------------------------------------------- user input

void HeadlessWindowSystem::PressButton(Win* w, Control* c) {
    const int id = c->id;
    if (c->kind == ControlKind::AutoCheckBox) {
        // State changes before the command is delivered, so a handler that calls GetCheck sees the
        // new value.
        c->checked = !c->checked;
    } else if (c->kind == ControlKind::AutoRadioButton) {
        // The group: the run of radio buttons around this one, in template order.
        auto self = w->controls.begin() + (c - w->controls.data());
        auto first = self, last = self;
        while (first != w->controls.begin() && std::prev(first)->kind == ControlKind::AutoRadioButton) --first;
        while (std::next(last) != w->controls.end() && std::next(last)->kind == ControlKind::AutoRadioButton) ++last;
        // Checks the pressed button and clears the rest of its run. For radio A, radio B, an edit
        // and radio C, pressing B clears A and leaves C alone, because the edit ends the run.
        for (auto it = first; it != std::next(last); ++it) it->checked = it == self;
    }
    DeliverCommand(w, id, 0);
}

void HeadlessWindowSystem::Click(WindowHandle h, int id) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c) return;
    if (TakesFocus(c->kind)) GiveFocus(w, id);
    // Controls that are not buttons only take the focus from a click.
    if (IsButton(c->kind)) PressButton(w, c);
    DispatchPending(false);
}

void HeadlessWindowSystem::Hold(WindowHandle h, int id, uint32_t ms) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c) return;
    if (TakesFocus(c->kind)) GiveFocus(w, id);
    const uint64_t release = Clock().Now() + ms;
    leftUntil_ = release;
    if (IsButton(c->kind)) c->pushedUntil = release;
    // Timers and posted events run while the button is down, so handlers that poll IsPushed or
    // IsLeftButtonDown see the hold.
    Advance(ms);
    // Released before the command goes out, so its handler finds the button up.
    leftUntil_ = 0;
    c = FindUsable(h, id);  // the hold may have disabled or destroyed it
    if (!c) return;
    c->pushedUntil = 0;
    if (IsButton(c->kind)) PressButton(w, c);
    DispatchPending(false);
}

void HeadlessWindowSystem::HoldSpace(WindowHandle h, int id, uint32_t ms) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c) return;
    if (TakesFocus(c->kind)) GiveFocus(w, id);
    const uint64_t release = Clock().Now() + ms;
    spaceUntil_ = release;
    bool passed = true;
    if (c->filter) passed = c->filter(h, id, KeyEvent{kKeySpace, false});
    // The filter may have disabled the control or destroyed its window, so the pointer is looked
    // up again before use.
    c = FindUsable(h, id);
    const bool pushes = passed && c && IsButton(c->kind);
    if (pushes) c->pushedUntil = release;
    Advance(ms);
    spaceUntil_ = 0;
    c = FindUsable(h, id);
    if (!c || !pushes) return;
    c->pushedUntil = 0;
    // Unlike a mouse hold, the press counts only if the focus is still on the control when the key
    // comes up.
    if (focusWindow_ == w && focusId_ == id) PressButton(w, c);
    DispatchPending(false);
}

// The dialog manager's keys: Escape cancels, Enter presses the focused or the
// default button, Tab walks the tab stops.
void HeadlessWindowSystem::DialogKey(Win* w, Control* c, const KeyEvent& k) {
    if (k.key == kKeyEscape) {
        DeliverCommand(w, 2, 0);
    } else if (k.key == kKeyEnter) {
        // A focused push button takes Enter ahead of the default button.
        if (c->kind == ControlKind::PushButton || c->kind == ControlKind::DefPushButton) {
            DeliverCommand(w, c->id, 0);
            return;
        }
        for (Control& d : w->controls) {
            if (d.kind == ControlKind::DefPushButton) {
                if (d.enabled) DeliverCommand(w, d.id, 0);
                // A disabled default button swallows Enter; command 1 is sent only when the dialog
                // has no default button at all.
                return;
            }
        }
        DeliverCommand(w, 1, 0);
    } else if (k.key == kKeyTab) {
        std::vector<int> stops;
        for (const Control& d : w->controls) {
            if ((d.style & kStyleTabStop) && d.enabled && TakesFocus(d.kind)) stops.push_back(d.id);
        }
        if (stops.empty()) return;
        auto at = std::find(stops.begin(), stops.end(), c->id);
        size_t i = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
        const size_t n = stops.size();
        // Wraps at both ends. With three stops, Tab from the last gives (2 + 1) % 3 = 0, and
        // Shift+Tab from the first gives (0 + 3 - 1) % 3 = 2; adding n keeps the unsigned value
        // from going below zero. From a control that is not a stop, Tab goes to the first and
        // Shift+Tab to the last.
        i = k.shift ? (i + n - 1) % n : (at == stops.end() ? 0 : (i + 1) % n);
        GiveFocus(w, stops[i]);
    }
}

// One key-down in a control: the filter first, then the control's own handling.
// Returns false when the key was swallowed or the control went away.
bool HeadlessWindowSystem::ControlKey(Win* w, Control* c, const KeyEvent& k) {
    const int id = c->id;
    if (c->filter && !c->filter(Handle(w), id, k)) return false;
    c = FindUsable(Handle(w), id);
    if (!c || focusWindow_ != w || focusId_ != id) return false;  // the filter moved the focus away
    switch (c->kind) {
    case ControlKind::Edit:
        if (k.key == kKeyBackspace) {
            if (!c->text.empty()) c->text.pop_back();
            return true;
        }
        if (k.key >= 32 && k.key < 127) {
            // A character beyond the limit is dropped, but the key still counts as handled: with a
            // limit of 3, typing "abcd" leaves "abc".
            if (c->limit == 0 || static_cast<int>(c->text.size()) < c->limit) c->text.push_back(static_cast<char>(k.key));
            return true;
        }
        break;
    case ControlKind::DropDownList: {
        const int count = static_cast<int>(c->items.size());
        int to = c->selected;
        if (k.key == kKeyDown || k.key == kKeyRight) to = std::min(c->selected + 1, count - 1);
        // With nothing selected, Up goes to the first entry, as Down does, since -1 + 1 is 0.
        if (k.key == kKeyUp || k.key == kKeyLeft) to = c->selected < 0 ? 0 : std::max(c->selected - 1, 0);
        if (k.key == kKeyHome) to = 0;
        if (k.key == kKeyEnd) to = count - 1;
        // Guards the empty list, where Home would give 0 and End -1. A key that leaves the
        // selection where it was sends no command.
        if (count > 0 && to != c->selected && to >= 0) {
            c->selected = to;
            DeliverCommand(w, id, kListSelectionConfirmed);
            return true;
        }
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::AutoCheckBox:
    case ControlKind::AutoRadioButton:
        if (k.key == kKeySpace) {
            PressButton(w, c);
            return true;
        }
        break;
    default:
        break;
    }
    // Reached only by keys the control did not use itself, and only in dialogs; other windows
    // ignore Escape, Enter and Tab here.
    if (w->dialog && (k.key == kKeyEscape || k.key == kKeyEnter || k.key == kKeyTab)) DialogKey(w, c, k);
    return true;
}

void HeadlessWindowSystem::Key(WindowHandle h, int id, int key, bool shift) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c || !TakesFocus(c->kind)) return;
    GiveFocus(w, id);
    ControlKey(w, c, KeyEvent{key, shift});
    DispatchPending(false);
}

void HeadlessWindowSystem::Type(WindowHandle h, int id, std::string_view text) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c || c->kind != ControlKind::Edit) return;
    GiveFocus(w, id);
    c->text.clear();  // entered with its text selected: typing replaces it
    // Each character passes through ControlKey, so the key filter and the edit limit apply as for
    // single keys. Typing stops once a filter disables the control or moves the focus.
    for (char ch : text) {
        c = FindUsable(h, id);
        if (!c || focusWindow_ != w || focusId_ != id) break;
        // The cast keeps bytes above 127 positive. They still reach the filter, but ControlKey
        // adds only codes 32 to 126 to the text.
        ControlKey(w, c, KeyEvent{static_cast<unsigned char>(ch), false});
    }
    DispatchPending(false);
}

void HeadlessWindowSystem::Select(WindowHandle h, int id, int index) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c || c->kind != ControlKind::DropDownList) return;
    if (index < 0 || index >= static_cast<int>(c->items.size())) {
        std::fprintf(stderr, "headless: list %d has no entry %d\n", id, index);
        return;
    }
    GiveFocus(w, id);
    c->selected = index;
    // Sent even if the entry was already selected, whereas the arrow keys in ControlKey report
    // real changes only.
    DeliverCommand(w, id, kListSelectionConfirmed);
    DispatchPending(false);
}

// Returns whether the command was sent, not whether the procedure handled it. A disabled window,
// such as the owner of an open modal dialog, refuses the choice.
bool HeadlessWindowSystem::ChooseMenu(WindowHandle h, int id) {
    Win* w = Get(h);
    if (!w || !w->enabled || !IsMenuItemEnabled(h, id)) return false;
    DeliverCommand(w, id, 0);
    DispatchPending(false);
    return true;
}

void HeadlessWindowSystem::Close(WindowHandle h) {
    Win* w = Get(h);
    // A disabled window cannot be closed by the user, which protects an owner while its modal
    // dialog is open.
    if (!w || !w->enabled) return;
    CloseRequestOn(w);
    DispatchPending(false);
}

// Models only the effects the program sees, a Size event and a full repaint; the visible flag does
// not change.
void HeadlessWindowSystem::MinimizeAndRestore(WindowHandle h) {
    Win* w = Get(h);
    if (!w) return;
    Deliver(w, Event{EventType::Size});
    if (!w->alive) return;
    Invalidate(h, nullptr, true);
    DispatchPending(false);
}

// ---------------------------------------------------------------- lookup, reset

WindowHandle HeadlessWindowSystem::FindWindow(std::string_view templateName) const {
    // Searches from the newest window back, so the latest of several windows made from one
    // template is found.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if ((*it)->alive && templateName == (*it)->tmpl->name) return Handle(it->get());
    }
    return nullptr;
}

WindowHandle HeadlessWindowSystem::MainWindow() const {
    for (const auto& w : windows_) {
        if (w->alive && std::string_view(w->tmpl->name) == "Lentaro") return Handle(w.get());
    }
    return nullptr;
}

bool HeadlessWindowSystem::IsAlive(WindowHandle h) const { return Get(h) != nullptr; }

bool HeadlessWindowSystem::IsVisible(WindowHandle h) const {
    Win* w = Get(h);
    return w && w->visible;
}

std::string HeadlessWindowSystem::TemplateName(WindowHandle h) const {
    auto* w = reinterpret_cast<Win*>(h);
    // Also answers for destroyed windows, whose records keep their template.
    return w && known_.count(w) ? w->tmpl->name : std::string();
}

// Ends all windows without sending Destroy, so no window procedure runs. Window and bitmap records
// are kept, which means handles from before the reset are still recognised as dead.
void HeadlessWindowSystem::Reset() {
    for (auto& w : windows_) {
        w->alive = false;
        DropWindowState(w.get());
    }
    for (auto& b : bitmaps_) b->live = false;
    focusWindow_ = nullptr;
    focusId_ = 0;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.clear();
    }
    timers_.clear();
    quitPosted_ = false;
    quitCode_ = 0;
    // Ten minutes of virtual time, the limit RunEventLoop then uses.
    loopLimitMs_ = 10ull * 60 * 1000;
    spaceUntil_ = leftUntil_ = 0;
    messageAnswers_.clear();
    messageDwell_ = 0;
    messages_.clear();
    dialogScripts_.clear();
    dialogTrail_.clear();
    saveAnswers_.clear();
    saveRequests_.clear();
    helpCalls_.clear();
    waitCursor_ = false;
    waitCursorTrail_.clear();
    draws_.clear();
    Clock().Reset();
}

// Every call returns the same instance, reset first, so handles and queued answers from an earlier
// use no longer have any effect.
HeadlessWindowSystem& InstallHeadless() {
    static HeadlessWindowSystem system;
    system.Reset();
    InstallWindowSystem(&system);
    return system;
}

}  // namespace platform::headless
