// SPDX-License-Identifier: GPL-3.0-or-later
// Headless user input for tests: clicks, holds, typing, keys through the key
// filters and the dialog manager's keys, list picks, menu choices, close box.
#include "testing/headless/headless_window_state.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace platform::headless {

namespace {
// Plays the user's part on the in-memory windows: a typical entry point looks up a usable control,
// moves the focus, changes the control's state, delivers the resulting command and then dispatches
// what is pending, so a test sees the consequences on return. Clicks, holds and key presses on
// buttons meet in PressButton; Key and Type go through ControlKey, which passes a dialog's Escape,
// Enter and Tab to DialogKey. Filters and handlers run in between and may disable or destroy the
// target, so it is looked up again before later steps.
bool IsButton(ControlKind k) {
    return k == ControlKind::PushButton || k == ControlKind::DefPushButton || k == ControlKind::AutoCheckBox ||
           k == ControlKind::AutoRadioButton;
}
}  // namespace

// The check state changes before the command goes out, so a handler that reads it sees the new
// state. c must point into w's controls, since the radio branch derives its position from the
// address.
void HeadlessWindowSystem::PressButton(Win* w, Control* c) {
    const int id = c->id;
    if (c->kind == ControlKind::AutoCheckBox) {
        c->checked = !c->checked;
    } else if (c->kind == ControlKind::AutoRadioButton) {
        // The group: the run of radio buttons around this one, in template order.
        auto self = w->controls.begin() + (c - w->controls.data());
        // Both ends move outward while the neighbour is a radio button too; any other kind of
        // control bounds the group. With radio buttons at positions 3 to 5 and a press on 4, first
        // stops at 3 and last at 5.
        auto first = self, last = self;
        while (first != w->controls.begin() && std::prev(first)->kind == ControlKind::AutoRadioButton) --first;
        while (std::next(last) != w->controls.end() && std::next(last)->kind == ControlKind::AutoRadioButton) ++last;
        for (auto it = first; it != std::next(last); ++it) it->checked = it == self;
    }
    DeliverCommand(w, id, 0);
}

void HeadlessWindowSystem::Click(WindowHandle h, int id) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c) return;
    // Controls that are not buttons take no more from a click than the focus.
    if (TakesFocus(c->kind)) GiveFocus(w, id);
    if (IsButton(c->kind)) PressButton(w, c);
    DispatchPending(false);
}

void HeadlessWindowSystem::DragWaveform(WindowHandle h, int id, int fromX, int toX) {
    constexpr int kSteps = 8;
    PressWaveform(h, id, fromX);
    // Seven moves, with the release as the eighth step: from 0 to 80 they fall at 10, 20 and so on
    // to 70. Dividing by a double keeps fractional positions on short drags.
    for (int i = 1; i < kSteps; ++i) MoveWaveform(h, id, fromX + (toX - fromX) * i / double(kSteps));
    ReleaseWaveform(h, id, toX);
}

WaveformStrip* HeadlessWindowSystem::UsableStrip(WindowHandle h, int id) {
    Control* c = FindUsable(h, id);
    if (!c || !c->wave || !c->wave->peaks) return nullptr;
    // The width is set anew at each lookup, so x is measured against the control's present size.
    c->wave->strip.SetWidth(c->rect.right - c->rect.left);
    return &c->wave->strip;
}

void HeadlessWindowSystem::DeliverStripEdit(WindowHandle h, int id, const WaveformStrip::Edit& edit) {
    // Code 0 means the gesture changed nothing to report; pending events are dispatched all the
    // same.
    if (edit.code != 0) {
        Event e{EventType::WaveformEdit, id, edit.code};
        e.frameFrom = edit.from;
        e.frameTo = edit.to;
        Deliver(Get(h), e);
    }
    DispatchPending(false);
}

void HeadlessWindowSystem::PressWaveform(WindowHandle h, int id, double x) {
    // Only starts the gesture in the strip: no event is delivered until a move or release yields
    // an edit.
    if (WaveformStrip* strip = UsableStrip(h, id)) strip->Press(x, kWaveformGrab);
}

void HeadlessWindowSystem::MoveWaveform(WindowHandle h, int id, double x) {
    WaveformStrip* strip = UsableStrip(h, id);
    if (strip && strip->Dragging()) DeliverStripEdit(h, id, strip->Move(x));
}

void HeadlessWindowSystem::ReleaseWaveform(WindowHandle h, int id, double x) {
    WaveformStrip* strip = UsableStrip(h, id);
    if (strip && strip->Dragging()) DeliverStripEdit(h, id, strip->Release(x));
}

// Works on a strip without peaks too, unlike the gestures that use UsableStrip, and delivers no
// event.
void HeadlessWindowSystem::WheelWaveform(WindowHandle h, int id, int x, int steps) {
    Control* c = FindUsable(h, id);
    if (!c || !c->wave) return;
    c->wave->strip.SetWidth(c->rect.right - c->rect.left);
    c->wave->strip.Zoom(x, steps);
}

void HeadlessWindowSystem::Hold(WindowHandle h, int id, uint32_t ms) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c) return;
    if (TakesFocus(c->kind)) GiveFocus(w, id);
    // An absolute virtual time: a hold of 300 ms begun at 1000 ends at 1300. It must be set before
    // Advance, whose timers and events run while the button counts as down.
    const uint64_t release = Clock().Now() + ms;
    leftUntil_ = release;
    if (IsButton(c->kind)) c->pushedUntil = release;
    Advance(ms);
    // Cleared before the lookup, so the early return below cannot leave the button held.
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
    // The filter is called directly because ControlKey would press a button at key-down, while
    // here the press waits for the release. A swallowed key still leaves the space bar down for
    // the whole hold, but nothing is pushed or clicked.
    if (c->filter) passed = c->filter(h, id, KeyEvent{kKeySpace, false});
    c = FindUsable(h, id);
    const bool pushes = passed && c && IsButton(c->kind);
    if (pushes) c->pushedUntil = release;
    Advance(ms);
    spaceUntil_ = 0;
    c = FindUsable(h, id);
    if (!c || !pushes) return;
    c->pushedUntil = 0;
    // The click needs the focus to be still on this control; losing it during the hold cancels the
    // press.
    if (focusWindow_ == w && focusId_ == id) PressButton(w, c);
    DispatchPending(false);
}

// The dialog manager's keys: Escape cancels, Enter presses the focused or the
// default button, Tab walks the tab stops.
void HeadlessWindowSystem::DialogKey(Win* w, Control* c, const KeyEvent& k) {
    if (k.key == kKeyEscape) {
        DeliverCommand(w, kCancelCommand, 0);
    } else if (k.key == kKeyEnter) {
        // A focused push button wins over the default one.
        if (c->kind == ControlKind::PushButton || c->kind == ControlKind::DefPushButton) {
            DeliverCommand(w, c->id, 0);
            return;
        }
        for (Control& d : w->controls) {
            if (d.kind == ControlKind::DefPushButton) {
                // A disabled default button still ends the search, so Enter then does nothing; the
                // OK command is sent only when there is no default button at all.
                if (d.enabled) DeliverCommand(w, d.id, 0);
                return;
            }
        }
        DeliverCommand(w, kOkCommand, 0);
    } else if (k.key == kKeyTab) {
        std::vector<int> stops;
        for (const Control& d : w->controls) {
            if ((d.style & kStyleTabStop) && d.enabled && TakesFocus(d.kind)) stops.push_back(d.id);
        }
        if (stops.empty()) return;
        auto at = std::find(stops.begin(), stops.end(), c->id);
        size_t i = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
        const size_t n = stops.size();
        // Wraps at both ends: with stops 5, 7, 9, Tab from 9 gives (2 + 1) % 3 = 0, so 5, and
        // Shift+Tab from 5 gives (0 + 2) % 3 = 2, so 9. Adding n first keeps the unsigned index
        // from going below zero. From a control that is no stop, Tab goes to the first and
        // Shift+Tab to the last.
        i = k.shift ? (i + n - 1) % n : (at == stops.end() ? 0 : (i + 1) % n);
        GiveFocus(w, stops[i]);
    }
}

// One key-down in a control: the filter first, then the control's own handling.
// Returns false when the key was swallowed or the control went away.
bool HeadlessWindowSystem::ControlKey(Win* w, Control* c, const KeyEvent& k) {
    // Copied because c may dangle once the filter has run.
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
            // A limit of 0 means none. A full field drops the character but the key still counts
            // as handled.
            if (c->limit == 0 || static_cast<int>(c->text.size()) < c->limit) c->text.push_back(static_cast<char>(k.key));
            return true;
        }
        break;
    case ControlKind::DropDownList: {
        const int count = static_cast<int>(c->items.size());
        int to = c->selected;
        if (k.key == kKeyDown || k.key == kKeyRight) to = std::min(c->selected + 1, count - 1);
        // With nothing selected (-1), Up picks the first entry, as Down does through -1 + 1.
        if (k.key == kKeyUp || k.key == kKeyLeft) to = c->selected < 0 ? 0 : std::max(c->selected - 1, 0);
        if (k.key == kKeyHome) to = 0;
        if (k.key == kKeyEnd) to = count - 1;
        // A key that leaves the selection where it is sends no command; the count check keeps End
        // on an empty list from acting.
        if (count > 0 && to != c->selected && to >= 0) {
            c->selected = to;
            DeliverCommand(w, id, kListSelectionConfirmed);
            return true;
        }
        break;
    }
    case ControlKind::Slider: {
        int to = c->value;
        if (k.key == kKeyLeft || k.key == kKeyDown) to = c->value - 1;
        if (k.key == kKeyRight || k.key == kKeyUp) to = c->value + 1;
        if (k.key == kKeyPageDown) to = c->value - c->page;
        if (k.key == kKeyPageUp) to = c->value + c->page;
        if (k.key == kKeyHome) to = c->low;
        if (k.key == kKeyEnd) to = c->high;
        // With a range of 0 to 100 and a page of 10, Page Up at 95 gives 105, cut to 100. At the
        // end of the range the value stays and no command is sent. low must not exceed high.
        to = std::clamp(to, c->low, c->high);
        if (to != c->value) {
            c->value = to;
            DeliverCommand(w, id, kSliderMoved);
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
        // Outside dialogs Enter presses a focused push button as Space does.
        if (k.key == kKeyEnter && !w->dialog &&
            (c->kind == ControlKind::PushButton || c->kind == ControlKind::DefPushButton)) {
            PressButton(w, c);
            return true;
        }
        break;
    default:
        break;
    }
    // Reached by keys the control did not use up, such as Enter on a button in a dialog.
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

// With a limit of 3 and no filter, typing 12345 leaves 123; an empty text just clears the field.
void HeadlessWindowSystem::Type(WindowHandle h, int id, std::string_view text) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c || c->kind != ControlKind::Edit) return;
    GiveFocus(w, id);
    c->text.clear();  // entered with its text selected: typing replaces it
    for (char ch : text) {
        // A filter may close the window or move the focus at any character; the rest of the text
        // is then dropped.
        c = FindUsable(h, id);
        if (!c || focusWindow_ != w || focusId_ != id) break;
        // The cast keeps bytes above 127 from turning into negative key codes.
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
    // Sent even when the entry was already selected, unlike with the arrow keys.
    DeliverCommand(w, id, kListSelectionConfirmed);
    DispatchPending(false);
}

void HeadlessWindowSystem::Drag(WindowHandle h, int id, int value, uint32_t msPerStep) {
    Win* w = Get(h);
    Control* c = FindUsable(h, id);
    if (!c || c->kind != ControlKind::Slider) return;
    GiveFocus(w, id);
    const int to = std::clamp(value, c->low, c->high);
    SetLeftButtonDown(true);
    // Dragging from 3 to 6 sends three commands, at 4, 5 and 6. The value is read afresh each
    // time, so a handler that sets the slider changes the steps left, and one that disables it
    // ends the drag.
    while ((c = FindUsable(h, id)) && c->value != to) {
        c->value += c->value < to ? 1 : -1;
        DeliverCommand(w, id, kSliderMoved);
        if (msPerStep) Advance(msPerStep);
        else DispatchPending(false);
    }
    SetLeftButtonDown(false);
    DispatchPending(false);
}

bool HeadlessWindowSystem::ChooseMenu(WindowHandle h, int id) {
    Win* w = Get(h);
    // An empty text stands for a hidden or missing item.
    if (!w || !w->enabled || !IsMenuItemEnabled(h, id) || MenuItemText(h, id).empty()) return false;
    DeliverCommand(w, id, 0);
    DispatchPending(false);
    return true;
}

bool HeadlessWindowSystem::PressMenuKey(WindowHandle h, std::string_view keys) {
    // Menu ids lie below 1000; a key belongs to the item whose text names it.
    for (int id = 1; id < 1000; ++id) {
        const std::string text = MenuItemText(h, id);
        // Every key after a tab chooses the item; the first is the one shown.
        for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', tab + 1)) {
            const size_t end = text.find('\t', tab + 1);
            // In "Play\tF2\tSpace" the first tab is at 4 and the next at 7, so the key has 7 - 4 -
            // 1 = 2 characters; the last key runs to the end of the text. The first item that
            // matches decides, even if it is greyed and the answer is false.
            if (std::string_view(text).substr(tab + 1, end == std::string::npos ? end : end - tab - 1) == keys)
                return ChooseMenu(h, id);
        }
    }
    return false;
}

void HeadlessWindowSystem::Drop(WindowHandle h, std::string path) {
    Win* w = Get(h);
    if (!w || !w->enabled) return;
    Event e{EventType::FilesDropped};
    e.text = std::move(path);
    // Posted rather than delivered, so the drop goes through the event queue.
    PostEvent(h, e);
    DispatchPending(false);
}

void HeadlessWindowSystem::Close(WindowHandle h) {
    Win* w = Get(h);
    // A window disabled by a modal box ignores its close box.
    if (!w || !w->enabled) return;
    CloseRequestOn(w);
    DispatchPending(false);
}

void HeadlessWindowSystem::MinimizeAndRestore(WindowHandle h) {
    Win* w = Get(h);
    if (!w) return;
    Deliver(w, Event{EventType::Size});
    // The size handler may have destroyed the window; its record remains, so the flag can still be
    // read.
    if (!w->alive) return;
    Invalidate(h, nullptr, true);
    DispatchPending(false);
}

}  // namespace platform::headless
