// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The headless window system as the program sees it, with one addition for
// tests: a callback that runs when a running conversion's next notice reaches
// the main window, while the conversion waits for it to be read.
// Through it a test acts "during the conversion": clicks, keys, close
// requests, signals.
#include <functional>
#include <string>
#include <utility>

#include "testing/headless/headless_window_system.h"

// Passes each call of the platform window interface straight to the headless window system it is
// given, except that CreateFromTemplate puts a wrapper around the procedure of a "Lentaro" window.
// That wrapper sees the window's events first: on a ConversionNotice it takes the stored hook out,
// runs it, and then hands the same event to the program's own procedure. The hook is looked up
// when the event arrives, so a test can set it before or after the window is created. The wrapper
// keeps a pointer to this object, which must therefore live as long as such a window can still
// receive events.
class NoticeHookedWindowSystem final : public platform::WindowSystem {
public:
    using WindowHandle = platform::WindowHandle;
    using WindowProc = platform::WindowProc;
    using KeyFilter = platform::KeyFilter;
    using Rect = platform::Rect;
    using Bitmap = platform::Bitmap;
    using PaintTarget = platform::PaintTarget;
    using Event = platform::Event;
    using MessageAnswer = platform::MessageAnswer;
    using MessageButtons = platform::MessageButtons;
    using MessageIcon = platform::MessageIcon;
    using SaveDialogRequest = platform::SaveDialogRequest;

    // Keeps a reference, so `inner` must outlive this object. A window created directly on `inner`
    // never gets the wrapper, so the program under test has to be given this object for the hook
    // to work.
    explicit NoticeHookedWindowSystem(platform::headless::HeadlessWindowSystem& inner) : inner_(inner) {}

    // Runs when the next conversion notice reaches the main window, before
    // the window reads it: the conversion waits for that read, so whatever
    // the hook does happens while it runs, never after it has ended. Cleared
    // with an empty function.
    void SetOnNotice(std::function<void()> hook) { onNotice_ = std::move(hook); }

    WindowHandle CreateFromTemplate(std::string_view templateName, WindowHandle owner, WindowProc proc) override {
        // The name is compared exactly. Any other template keeps its procedure as it came, so a
        // notice sent to such a window neither runs the hook nor uses it up.
        if (templateName != "Lentaro") return inner_.CreateFromTemplate(templateName, owner, proc);
        // `proc` is captured by value because the parameter is gone once this call returns, while
        // the window goes on calling the lambda. `this` is captured rather than the hook, so that
        // a later SetOnNotice still takes effect.
        return inner_.CreateFromTemplate(templateName, owner, [this, proc](WindowHandle w, const Event& e) {
            // Other events leave a waiting hook in place, and a notice that finds no hook goes
            // straight to the program.
            if (e.type == platform::EventType::ConversionNotice && onNotice_) {
                // The hook runs from a local variable: if it ran from the member, a SetOnNotice
                // call inside it would replace the function while it is still executing.
                auto hook = std::move(onNotice_);  // once; the hook may set another
                // A moved-from std::function is valid but its content is unspecified, so it is
                // emptied here. This has to come before the call, or it would wipe out a hook set
                // by the running one.
                onNotice_ = {};
                // Runs to its end inside the delivery of the event. If it causes another notice to
                // be delivered meanwhile, that one finds the slot empty, unless the hook has
                // filled it again.
                hook();
            }
            // Once the hook has returned, the program still gets the event and its answer goes
            // back unchanged, so a hook can delay a notice but not swallow it.
            return proc(w, e);
        });
    }
    void SetWaveformPeaks(WindowHandle w, int id, std::shared_ptr<const platform::WavePeaks> p) override {
        inner_.SetWaveformPeaks(w, id, std::move(p));
    }
    void SetWaveformMarks(WindowHandle w, int id, const platform::WaveformMarks& m) override {
        inner_.SetWaveformMarks(w, id, m);
    }
    void ShowWindow(WindowHandle w) override { inner_.ShowWindow(w); }
    void RaiseWindow(WindowHandle w) override { inner_.RaiseWindow(w); }
    void DestroyWindow(WindowHandle w) override { inner_.DestroyWindow(w); }
    // The dialog's procedure is passed on unwrapped, whatever the template is called, so a notice
    // delivered to a modal dialog does not run the hook.
    int RunModalDialog(std::string_view templateName, WindowHandle owner, WindowProc proc) override { return inner_.RunModalDialog(templateName, owner, proc); }
    void EndDialog(WindowHandle dialog, int result) override { inner_.EndDialog(dialog, result); }
    void SetText(WindowHandle w, int id, std::string_view text) override { inner_.SetText(w, id, text); }
    std::string GetText(WindowHandle w, int id) override { return inner_.GetText(w, id); }
    void SetEditLimit(WindowHandle w, int id, int chars) override { inner_.SetEditLimit(w, id, chars); }
    void Enable(WindowHandle w, int id, bool enabled) override { inner_.Enable(w, id, enabled); }
    bool IsEnabled(WindowHandle w, int id) override { return inner_.IsEnabled(w, id); }
    void SetFocus(WindowHandle w, int id) override { inner_.SetFocus(w, id); }
    int FocusedControl(WindowHandle w) override { return inner_.FocusedControl(w); }
    void ListClear(WindowHandle w, int id) override { inner_.ListClear(w, id); }
    void ListAppend(WindowHandle w, int id, std::string_view text) override { inner_.ListAppend(w, id, text); }
    void ListSelect(WindowHandle w, int id, int index) override { inner_.ListSelect(w, id, index); }
    int ListSelectedIndex(WindowHandle w, int id) override { return inner_.ListSelectedIndex(w, id); }
    int ListCount(WindowHandle w, int id) override { return inner_.ListCount(w, id); }
    void SetCheck(WindowHandle w, int id, bool checked) override { inner_.SetCheck(w, id, checked); }
    bool GetCheck(WindowHandle w, int id) override { return inner_.GetCheck(w, id); }
    bool IsPushed(WindowHandle w, int id) override { return inner_.IsPushed(w, id); }
    Rect ControlRect(WindowHandle w, int id) override { return inner_.ControlRect(w, id); }
    void SetKeyFilter(WindowHandle w, int id, KeyFilter filter) override { inner_.SetKeyFilter(w, id, filter); }
    void SetSliderRange(WindowHandle w, int id, int low, int high, int page) override {
        inner_.SetSliderRange(w, id, low, high, page);
    }
    void SetSliderValue(WindowHandle w, int id, int value) override { inner_.SetSliderValue(w, id, value); }
    int SliderValue(WindowHandle w, int id) override { return inner_.SliderValue(w, id); }
    void CheckMenuItem(WindowHandle w, int id, bool checked) override { inner_.CheckMenuItem(w, id, checked); }
    void EnableMenuItem(WindowHandle w, int id, bool enabled) override { inner_.EnableMenuItem(w, id, enabled); }
    bool IsMenuItemChecked(WindowHandle w, int id) override { return inner_.IsMenuItemChecked(w, id); }
    bool IsMenuItemEnabled(WindowHandle w, int id) override { return inner_.IsMenuItemEnabled(w, id); }
    void SetMenuItemText(WindowHandle w, int id, std::string_view text) override { inner_.SetMenuItemText(w, id, text); }
    void Invalidate(WindowHandle w, const Rect* r, bool erase) override { inner_.Invalidate(w, r, erase); }
    Bitmap* LoadBitmap(std::string_view resourceName) override { return inner_.LoadBitmap(resourceName); }
    void DeleteBitmap(Bitmap* b) override { inner_.DeleteBitmap(b); }
    // C++ takes a default argument from the static type of the call, so this 16 applies only to
    // calls made through this class, not to those made through the base interface.
    void DrawBitmap(PaintTarget* target, Bitmap* b, int x, int y, int side = 16) override {
        inner_.DrawBitmap(target, b, x, y, side);
    }
    // Needs no hook code of its own: the wrapped procedure was handed to inner_ when the window
    // was created, so events dispatched from there pass through it.
    int RunEventLoop() override { return inner_.RunEventLoop(); }
    void PostQuit(int exitCode) override { inner_.PostQuit(exitCode); }
    // Posting a notice does not run the hook; that happens when the event is delivered to the
    // window's procedure.
    void PostEvent(WindowHandle w, const Event& e) override { inner_.PostEvent(w, e); }
    void PumpEvents() override { inner_.PumpEvents(); }
    void SetTimer(WindowHandle w, int id, uint32_t periodMs) override { inner_.SetTimer(w, id, periodMs); }
    void KillTimer(WindowHandle w, int id) override { inner_.KillTimer(w, id); }
    void WatchReadable(int fd, std::function<void()> onReady) override { inner_.WatchReadable(fd, std::move(onReady)); }
    MessageAnswer MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, MessageButtons buttons, MessageIcon icon) override { return inner_.MessageBox(owner, text, caption, buttons, icon); }
    bool SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) override { return inner_.SaveFileDialog(owner, request); }
    bool OpenFileDialog(WindowHandle owner, platform::OpenDialogRequest& request) override { return inner_.OpenFileDialog(owner, request); }
    void DismissModals() override { inner_.DismissModals(); }
    void SetWaitCursor(bool waiting) override { inner_.SetWaitCursor(waiting); }
    uint32_t NowMs() override { return inner_.NowMs(); }
    uint32_t ReadClockMs() override { return inner_.ReadClockMs(); }
    bool IsSpaceDown() override { return inner_.IsSpaceDown(); }
    bool IsLeftButtonDown() override { return inner_.IsLeftButtonDown(); }
    void HelpOpenContents(std::string_view helpFile) override { inner_.HelpOpenContents(helpFile); }
    void HelpOpenViewerHelp() override { inner_.HelpOpenViewerHelp(); }
    void HelpQuit(std::string_view helpFile) override { inner_.HelpQuit(helpFile); }
private:
    platform::headless::HeadlessWindowSystem& inner_;
    // The single slot for a hook, empty when none is waiting. Setting a second one before a notice
    // arrives replaces the first, and one that was never used stays for a later notice.
    std::function<void()> onNotice_;
};
