// SPDX-License-Identifier: GPL-3.0-or-later
// Headless windows: built from the templates (controls placed in dialog units,
// menu items, status bar), shown, destroyed and run modally; the focus between
// them; lookup by template, Reset and the process-wide instance.
#include "testing/headless/headless_window_state.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/control_layout.h"

namespace platform::headless {

namespace {

// The bar lies below the client area, from clientH to clientH + 20, so the client height leaves it
// out.
constexpr int kStatusBarHeight = 20;

// Dialog units to pixels with the base units of an 8-point font at 96 dpi.
int UnitsToX(int du) { return (du * 6 + 2) / 4; }
// Adding half the divisor before dividing rounds to the nearest pixel for units of zero and up: 7
// vertical units give 95 / 8 = 11, and 5 horizontal ones give 32 / 4 = 8.
int UnitsToY(int du) { return (du * 13 + 4) / 8; }

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

// ---------------------------------------------------------------- handles

WindowHandle HeadlessWindowSystem::Handle(Win* w) { return reinterpret_cast<WindowHandle>(w); }

// A handle is the address of its Win. The lookup in known_ comes before the read of alive, so a
// pointer that is no window is never dereferenced. Destroyed windows stay in known_ and give null
// here.
HeadlessWindowSystem::Win* HeadlessWindowSystem::Get(WindowHandle h) const {
    auto* w = reinterpret_cast<Win*>(h);
    if (!w || !known_.count(w) || !w->alive) return nullptr;
    return w;
}

// The first control with the id wins, and kNoId matches none. The result points into the window's
// vector, so adding a control there would invalidate it.
HeadlessWindowSystem::Control* HeadlessWindowSystem::Find(WindowHandle h, int id) const {
    Win* w = Get(h);
    if (!w || id == kNoId) return nullptr;
    for (Control& c : w->controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// The window has to be enabled as well as the control: while a modal dialog runs, its owner is
// disabled and none of the owner's controls is found here.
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
    // A template without a menu makes a dialog. This decides whether InitDialog is sent, whether
    // the window can be sized and where its focus goes when it is shown.
    w->dialog = t->menuName == nullptr;
    for (size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& ct = t->controls[i];
        Control c;
        c.id = ct.id;
        c.kind = ct.kind;
        c.style = ct.style;
        c.text = ct.kind == ControlKind::DropDownList ? "" : ct.text;
        // The far edges are converted from the sum, not from a converted width, so that touching
        // controls share an edge. With x 5 and width 5 the right edge is UnitsToX(10) = 15, where
        // 8 + 8 would give 16.
        c.rect = Rect{UnitsToX(ct.x), UnitsToY(ct.y), UnitsToX(ct.x + ct.width), UnitsToY(ct.y + ct.height)};
        // Resize works from this copy each time, so repeated resizing adds up no rounding.
        c.atTemplate = c.rect;
        c.enabled = (ct.style & kStyleDisabled) == 0;
        if (ct.kind == ControlKind::Waveform) c.wave = std::make_shared<Control::Strip>();
        w->controls.push_back(std::move(c));
    }
    w->sizable = !w->dialog && (t->style & kWindowSizable) != 0;
    w->templateW = w->clientW = UnitsToX(t->width);
    w->templateH = w->clientH = UnitsToY(t->height);
    if (t->style & kWindowStatusBar) {
        Control bar;
        bar.id = kStatusBarId;
        bar.kind = ControlKind::Static;
        bar.statusBar = true;
        bar.rect = Rect{0, w->clientH, w->clientW, w->clientH + kStatusBarHeight};
        w->controls.push_back(std::move(bar));
    }
    if (t->menuName) {
        if (const MenuTemplate* m = FindMenuTemplate(t->menuName)) {
            for (size_t i = 0; i < m->entryCount; ++i) {
                // Entries with id 0 can't be looked up and are left out. If an id occurs twice,
                // the later entry replaces the earlier.
                if (m->entries[i].id != 0) w->menu[m->entries[i].id] = Win::MenuItem{false, true, m->entries[i].text};
            }
        }
    }
    // The window is registered before its first event, because Get refuses unknown handles and the
    // window procedure may already use its own during Create.
    known_.insert(w);
    windows_.push_back(std::move(win));

    Deliver(w, Event{EventType::Create});
    // The procedure may destroy the window while handling an event. The Win stays in windows_, so
    // alive can still be read here.
    if (!w->alive) return nullptr;
    if (w->dialog) Deliver(w, Event{EventType::InitDialog});
    if (!w->alive) return nullptr;
    if (t->style & kWindowVisible) ShowWindow(Handle(w));
    return Handle(w);
}

// A window that can't be sized keeps its size but is still laid out, told and repainted. A sizable
// one never gets smaller than its template: 150 asked for with a template width of 200 gives 200.
void HeadlessWindowSystem::Resize(WindowHandle h, int width, int height) {
    Win* w = Get(h);
    if (!w) return;
    if (w->sizable) {
        w->clientW = std::max(width, w->templateW);
        w->clientH = std::max(height, w->templateH);
    }
    for (Control& c : w->controls) {
        if (c.statusBar) {
            c.rect = Rect{0, w->clientH, w->clientW, w->clientH + kStatusBarHeight};
        } else {
            c.rect = GrowRect(c.atTemplate, w->templateW, w->templateH, w->clientW, w->clientH);
        }
    }
    Deliver(w, Event{EventType::Size});
    if (!w->alive) return;
    Invalidate(h, nullptr, true);
    DispatchPending(false);
}

std::pair<int, int> HeadlessWindowSystem::ClientSize(WindowHandle h) const {
    Win* w = Get(h);
    return w ? std::pair{w->clientW, w->clientH} : std::pair{0, 0};
}

void HeadlessWindowSystem::RaiseWindow(WindowHandle h) {
    const Win* w = Get(h);
    if (w && w->visible) ++raises_;
}

// Does nothing on a visible window. The first showing also delivers Size, and shown remembers
// that, so hiding and showing again does not repeat it.
void HeadlessWindowSystem::ShowWindow(WindowHandle h) {
    Win* w = Get(h);
    if (!w || w->visible) return;
    // Set before Size is delivered, so that a handler calling ShowWindow again returns at once.
    w->visible = true;
    if (!w->shown) {
        w->shown = true;
        Deliver(w, Event{EventType::Size});
        if (!w->alive) return;
    }
    w->paintPending = true;
    // Showing activates the window, but for one that leaves the keyboard where
    // it is. A dialog's focus goes to its first tab stop unless its
    // initialisation placed it.
    if ((w->tmpl->style & kWindowNoActivate) && focusWindow_ && focusWindow_ != w) return;
    if (w->dialog) {
        // If the dialog already holds the focus, its initialisation placed it, and looking for a
        // tab stop would move it away.
        if (focusWindow_ != w) FocusFirstTabStop(w);
    } else {
        FocusWindowItself(w);
    }
}

void HeadlessWindowSystem::DropWindowState(Win* w) {
    std::erase_if(timers_, [w](const Timer& t) { return t.window == w; });
    w->paintPending = false;
    w->visible = false;
    // A gone window's handle stays valid, but what its lists held is not
    // kept: a program that opens a dialog again and again holds no more.
    for (Control& c : w->controls) {
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<std::string>().swap(c.items);
        c.wave.reset();
    }
}

// The Destroy event goes out while the window is still alive, so its procedure can read the
// controls a last time. Only then do its timers and lists go. The Win itself stays in windows_, so
// old handles can still be checked.
void HeadlessWindowSystem::DestroyWindow(WindowHandle h) {
    Win* w = Get(h);
    if (!w) return;
    // Noted before the event, whose handler may move the focus.
    const bool hadFocus = focusWindow_ == w;
    Deliver(w, Event{EventType::Destroy});
    w->alive = false;
    DropWindowState(w);
    if (hadFocus) {
        focusWindow_ = nullptr;
        focusId_ = 0;
        // The system activates the main window again when the active one goes.
        Win* main = Get(MainWindow());
        // A main window disabled by a modal dialog is passed over here; RunModalDialog gives it
        // the focus once it is enabled again.
        if (main && main != w && main->visible && main->enabled) FocusWindowItself(main);
    }
}

// No event loop runs here: the script registered for the template plays the user, and a dialog it
// leaves open gets a close request. The result is what EndDialog was given, or -1 if no window
// came to be.
int HeadlessWindowSystem::RunModalDialog(std::string_view templateName, WindowHandle owner, WindowProc proc) {
    Win* ownerWin = Get(owner);
    // Remembered so that a nested dialog does not enable an owner that was disabled before it.
    const bool ownerWasEnabled = ownerWin && ownerWin->enabled;
    if (ownerWin) ownerWin->enabled = false;
    // Recorded first, so the trail also names dialogs that are dismissed or have no template.
    dialogTrail_.emplace_back(templateName);
    if (dismissed_) {
        if (ownerWin && ownerWasEnabled) ownerWin->enabled = true;
        return 2;  // the program is closing: nobody sees the dialog
    }

    WindowHandle h = CreateFromTemplate(templateName, owner, std::move(proc));
    Win* w = Get(h);
    int result = -1;
    if (w) {
        w->modal = true;
        ShowWindow(h);
        auto script = dialogScripts_.find(templateName);
        // A dialog that ended itself during creation or showing skips the script and keeps its
        // result.
        if (script != dialogScripts_.end() && script->second && !w->ended && w->alive) {
            DialogScript run = script->second;  // a script may replace itself
            run(h);
        }
        if (w->alive && !w->ended) CloseRequestOn(w);
        if (w->alive && !w->ended) {
            std::fprintf(stderr, "headless: dialog \"%.*s\" ignored its close request; ended with 2\n",
                         static_cast<int>(templateName.size()), templateName.data());
            // Ending it by force keeps a test from getting stuck on a dialog that refuses to
            // close.
            w->ended = true;
            w->result = kCancelCommand;
        }
        // Readable even if the script destroyed the dialog, since the Win outlives its window.
        result = w->result;
        if (w->alive) DestroyWindow(h);
    }
    if (ownerWin && ownerWin->alive && ownerWasEnabled) ownerWin->enabled = true;
    RestoreFocusAfterModal(ownerWin);
    return result;
}

// Only notes the result; a later call overwrites it. RunModalDialog destroys a modal dialog
// afterwards, while a modeless one is hidden and stays alive.
void HeadlessWindowSystem::EndDialog(WindowHandle h, int result) {
    Win* w = Get(h);
    if (!w) return;
    w->ended = true;
    w->result = result;
    if (!w->modal) w->visible = false;
}

// ---------------------------------------------------------------- focus

void HeadlessWindowSystem::GiveFocus(Win* w, int id) {
    focusWindow_ = w;
    focusId_ = id;
}

// Id 0 stands for the window itself. The focus is set before the event, so the handler sees the
// new state and may pass the focus on to a control.
void HeadlessWindowSystem::FocusWindowItself(Win* w) {
    GiveFocus(w, 0);
    Deliver(w, Event{EventType::FocusGained});
}

// Goes through the controls in template order and sends no event. Without a usable tab stop the
// dialog itself gets the focus.
void HeadlessWindowSystem::FocusFirstTabStop(Win* w) {
    for (Control& c : w->controls) {
        if ((c.style & kStyleTabStop) && c.enabled && TakesFocus(c.kind)) {
            GiveFocus(w, c.id);
            return;
        }
    }
    GiveFocus(w, 0);
}

void HeadlessWindowSystem::RestoreFocusAfterModal(Win* owner) {
    Win* target = owner ? owner : Get(MainWindow());
    if (target && target->alive) FocusWindowItself(target);
}

// Asking for the window itself again sends no second FocusGained. A control that is disabled or
// takes no focus leaves the focus where it was.
void HeadlessWindowSystem::SetFocus(WindowHandle h, int id) {
    Win* w = Get(h);
    if (!w) return;
    if (id == 0) {
        if (focusWindow_ != w || focusId_ != 0) FocusWindowItself(w);
        return;
    }
    Control* c = Find(h, id);
    if (!c || !c->enabled || !TakesFocus(c->kind)) return;
    GiveFocus(w, id);
}

// 0 means either that the window itself has the focus or that it has none.
int HeadlessWindowSystem::FocusedControl(WindowHandle h) {
    Win* w = Get(h);
    return w && focusWindow_ == w ? focusId_ : 0;
}

WindowHandle HeadlessWindowSystem::FocusWindow() const {
    return focusWindow_ && focusWindow_->alive ? Handle(focusWindow_) : nullptr;
}

// ---------------------------------------------------------------- lookup, reset

WindowHandle HeadlessWindowSystem::FindWindow(std::string_view templateName) const {
    // Newest first: of several living windows from one template, the last one created is found.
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

// Also answers for destroyed windows, since it asks known_ and not alive.
std::string HeadlessWindowSystem::TemplateName(WindowHandle h) const {
    auto* w = reinterpret_cast<Win*>(h);
    return w && known_.count(w) ? w->tmpl->name : std::string();
}

// Windows die here without a Destroy event. They stay in windows_ and known_, so a handle kept
// from before reads as dead, and no new window can get the same address.
void HeadlessWindowSystem::Reset() {
    for (auto& w : windows_) {
        w->alive = false;
        DropWindowState(w.get());
    }
    for (auto& b : bitmaps_) b->live = false;
    focusWindow_ = nullptr;
    focusId_ = 0;
    {
        // posted_ is shared under this mutex, so it is cleared under it too.
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.clear();
    }
    timers_.clear();
    settle_ = nullptr;
    watches_.clear();
    dismissed_ = false;
    quitPosted_ = false;
    quitCode_ = 0;
    loopLimitMs_ = 10ull * 60 * 1000;
    spaceUntil_ = leftUntil_ = 0;
    messageAnswers_.clear();
    messageDwell_ = 0;
    messages_.clear();
    raises_ = 0;
    dialogScripts_.clear();
    dialogTrail_.clear();
    saveAnswers_.clear();
    saveRequests_.clear();
    openAnswers_.clear();
    openRequests_.clear();
    helpCalls_.clear();
    waitCursor_ = false;
    waitCursorTrail_.clear();
    draws_.clear();
    Clock().Reset();
}

// One instance serves the whole process. Each call wipes it, so windows and scripts from an
// earlier call are gone even though the reference is the same.
HeadlessWindowSystem& InstallHeadless() {
    static HeadlessWindowSystem system;
    system.Reset();
    InstallWindowSystem(&system);
    return system;
}

}  // namespace platform::headless
