// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window system for tests: windows and controls in memory, built from the
// same templates as the real program, on virtual time. Besides the interface it
// offers the helpers a test drives the program with (click, hold, type, keys,
// list picks, menu choices, advancing time) and the scripts and trails of the
// boxes and dialogs the program shows.
//
// Window kinds: a template with a menu makes a plain application window; every
// other template makes a dialog (Escape and close requests become Command 2).
//
// The sources, one concern each: headless_windows.cpp (windows from templates,
// focus, Reset), headless_controls.cpp (controls, menus, painting),
// headless_event_loop.cpp (dispatch, timers, virtual time), headless_boxes.cpp
// (boxes and dialogs and their scripts), headless_user_input.cpp (clicks, keys).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/window_system.h"
#include "resources/templates.h"

namespace platform::headless {

// Further key codes the controls understand (the program itself only looks at
// the ones in window_system.h).
constexpr int kKeyBackspace = 8;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

class HeadlessWindowSystem : public WindowSystem {
public:
    HeadlessWindowSystem();
    ~HeadlessWindowSystem() override;

    // ---- WindowSystem ----
    WindowHandle CreateFromTemplate(std::string_view templateName, WindowHandle owner, WindowProc proc) override;
    void ShowWindow(WindowHandle w) override;
    void RaiseWindow(WindowHandle w) override;
    void DestroyWindow(WindowHandle w) override;
    int RunModalDialog(std::string_view templateName, WindowHandle owner, WindowProc proc) override;
    void EndDialog(WindowHandle dialog, int result) override;

    void SetText(WindowHandle w, int id, std::string_view text) override;
    std::string GetText(WindowHandle w, int id) override;
    void SetEditLimit(WindowHandle w, int id, int chars) override;
    void Enable(WindowHandle w, int id, bool enabled) override;
    bool IsEnabled(WindowHandle w, int id) override;
    void SetFocus(WindowHandle w, int id) override;
    int FocusedControl(WindowHandle w) override;
    void ListClear(WindowHandle w, int id) override;
    void ListAppend(WindowHandle w, int id, std::string_view text) override;
    void ListSelect(WindowHandle w, int id, int index) override;
    int ListSelectedIndex(WindowHandle w, int id) override;
    int ListCount(WindowHandle w, int id) override;
    void SetCheck(WindowHandle w, int id, bool checked) override;
    bool GetCheck(WindowHandle w, int id) override;
    bool IsPushed(WindowHandle w, int id) override;
    Rect ControlRect(WindowHandle w, int id) override;
    void SetKeyFilter(WindowHandle w, int id, KeyFilter filter) override;
    void SetSliderRange(WindowHandle w, int id, int low, int high, int page) override;
    void SetSliderValue(WindowHandle w, int id, int value) override;
    int SliderValue(WindowHandle w, int id) override;
    void SetWaveformPeaks(WindowHandle w, int id, std::shared_ptr<const WavePeaks> peaks) override;
    void SetWaveformMarks(WindowHandle w, int id, const WaveformMarks& marks) override;

    void CheckMenuItem(WindowHandle w, int id, bool checked) override;
    void EnableMenuItem(WindowHandle w, int id, bool enabled) override;
    bool IsMenuItemChecked(WindowHandle w, int id) override;
    bool IsMenuItemEnabled(WindowHandle w, int id) override;
    void SetMenuItemText(WindowHandle w, int id, std::string_view text) override;

    void Invalidate(WindowHandle w, const Rect* r, bool erase) override;
    Bitmap* LoadBitmap(std::string_view resourceName) override;
    void DeleteBitmap(Bitmap* b) override;
    void DrawBitmap(PaintTarget* target, Bitmap* b, int x, int y, int side = 16) override;

    int RunEventLoop() override;
    void PostQuit(int exitCode) override;
    void PostEvent(WindowHandle w, const Event& e) override;
    void PumpEvents() override;
    void SetTimer(WindowHandle w, int id, uint32_t periodMs) override;
    void KillTimer(WindowHandle w, int id) override;
    void WatchReadable(int fd, std::function<void()> onReady) override;

    MessageAnswer MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon) override;
    bool SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) override;
    bool OpenFileDialog(WindowHandle owner, OpenDialogRequest& request) override;
    // A box in its dwell ends at once; a modal dialog is hidden and ends with 2
    // when its script returns.
    void DismissModals() override;
    void SetWaitCursor(bool waiting) override;

    // The virtual time, then one step on: a busy wait advances time.
    uint32_t NowMs() override;
    uint32_t ReadClockMs() override;
    bool IsSpaceDown() override;
    bool IsLeftButtonDown() override;

    void HelpOpenContents(std::string_view helpFile) override;
    void HelpOpenViewerHelp() override;
    void HelpQuit(std::string_view helpFile) override;

    // ---- Test helpers ----

    // Back to a fresh state: every window gone (without events), queues, timers,
    // scripts, trails and key state cleared, virtual time at 0. Handles from
    // before stay safe to pass (they name dead windows).
    void Reset();

    // The newest live window made from the template; nullptr if none.
    WindowHandle FindWindow(std::string_view templateName) const;
    // The first window made from "Lentaro" (receives the focus after boxes).
    WindowHandle MainWindow() const;
    bool IsAlive(WindowHandle w) const;
    bool IsVisible(WindowHandle w) const;
    std::string TemplateName(WindowHandle w) const;

    // User input. Each does nothing on a disabled control (or a window disabled
    // by a modal box or dialog), gives the control the focus, and dispatches what
    // is pending afterwards.
    // A mouse click: check boxes flip, radio buttons select themselves, then the
    // command is delivered (as a real button does on release).
    void Click(WindowHandle w, int id);
    // Left button down on the control for `ms` of virtual time (pushed meanwhile),
    // then released with its click.
    void Hold(WindowHandle w, int id, uint32_t ms);
    // The space bar held on the control for `ms`, then released (a click on buttons).
    void HoldSpace(WindowHandle w, int id, uint32_t ms);
    // Types into an edit field, replacing its text (the field is entered with its
    // text selected); every character goes through the key filter and the edit
    // limit. Characters beyond the limit are dropped.
    void Type(WindowHandle w, int id, std::string_view text);
    // One key pressed and released in the control.
    void Key(WindowHandle w, int id, int key, bool shift = false);
    // The user picks entry `index` of a list: Command(id, kListSelectionConfirmed).
    void Select(WindowHandle w, int id, int index);
    // The user drags a slider's thumb to `value`, one step at a time as the
    // mouse passes them: Command(id, kSliderMoved) at each, with `msPerStep`
    // of virtual time (events dispatched) between steps.
    void Drag(WindowHandle w, int id, int value, uint32_t msPerStep = 0);
    // Chooses a menu item; false (and nothing happens) when it is greyed, hidden or missing.
    bool ChooseMenu(WindowHandle w, int id);
    // A menu item's key ("F2", "Alt+Left": what follows the tab in its text),
    // pressed wherever the focus is; false when no enabled item has it.
    bool PressMenuKey(WindowHandle w, std::string_view keys);
    std::string MenuItemText(WindowHandle w, int id) const;  // empty: hidden or missing
    // Files or a folder dragged from a file manager and dropped on the window.
    void Drop(WindowHandle w, std::string path);
    // The mouse on a waveform strip, x in pixels from its left edge: pressed
    // at `fromX`, moved in steps to `toX` and released there (a click when
    // the two are the same); the wheel turned by `steps` at x (up: in).
    void DragWaveform(WindowHandle w, int id, int fromX, int toX);
    void ClickWaveform(WindowHandle w, int id, int x) { DragWaveform(w, id, x, x); }
    // The same a step at a time, for what shows while the button is held.
    void PressWaveform(WindowHandle w, int id, double x);
    void MoveWaveform(WindowHandle w, int id, double x);
    void ReleaseWaveform(WindowHandle w, int id, double x);
    void WheelWaveform(WindowHandle w, int id, int x, int steps);
    // What a strip shows: its view and marks, and each pixel column's levels
    // (low > high where nothing is drawn yet).
    const WaveformStrip* Waveform(WindowHandle w, int id) const;
    std::vector<std::pair<int, int>> WaveformColumns(WindowHandle w, int id) const;
    // The close box (or Alt+F4).
    void Close(WindowHandle w);
    // Minimise and restore: a size event and a full repaint.
    void MinimizeAndRestore(WindowHandle w);
    // The user drags the frame until the client area is `width` x `height`
    // (not below the template's size, nor other than it for a fixed window):
    // the controls are laid out again, then a size event and a full repaint.
    void Resize(WindowHandle w, int width, int height);
    // The client area's size, pixels (the status bar below it).
    std::pair<int, int> ClientSize(WindowHandle w) const;

    // Moves virtual time on by `ms`, 1 ms at a time, firing timers and
    // dispatching events after each step. A handler that moves time itself only
    // shortens the remaining steps.
    void Advance(uint64_t ms);
    uint64_t Now() const;

    // Reading controls.
    std::string Text(WindowHandle w, int id) { return GetText(w, id); }
    int Focused(WindowHandle w) { return FocusedControl(w); }
    bool Checked(WindowHandle w, int id) { return GetCheck(w, id); }
    std::vector<std::string> ListItems(WindowHandle w, int id) const;
    int EditLimit(WindowHandle w, int id) const;  // 0: none
    // The window that holds the focus (itself or through a control); nullptr if none.
    WindowHandle FocusWindow() const;

    // The physical key and button state; SetSpaceDown(true) holds until cleared.
    void SetSpaceDown(bool down);
    void SetLeftButtonDown(bool down);

    // Message boxes: answered from the queue, front first; with the queue empty,
    // Ok for an OK box and Cancel for Yes/No/Cancel.
    struct MessageRecord {
        WindowHandle owner = nullptr;
        std::string text;
        std::string caption;
        MessageButtons buttons = MessageButtons::Ok;
        MessageIcon icon = MessageIcon::None;
        MessageAnswer answer = MessageAnswer::Ok;
        uint64_t shownAtMs = 0;
    };
    void QueueMessageAnswer(MessageAnswer answer);
    // Virtual time that passes while each box is up (timers and events still run).
    void SetMessageDwell(uint32_t ms);
    const std::vector<MessageRecord>& Messages() const { return messages_; }
    const MessageRecord* LastMessage() const { return messages_.empty() ? nullptr : &messages_.back(); }
    std::vector<std::string> MessageTexts() const;
    void ClearMessages() { messages_.clear(); }

    // Modal dialogs: the script for a template runs once the dialog is up and
    // initialised (it sets controls and clicks through the helpers). If the
    // dialog is still open afterwards, or there is no script, it gets a close
    // request. Scripts stay until replaced (nullptr clears one).
    using DialogScript = std::function<void(WindowHandle dialog)>;
    void SetDialogScript(std::string_view templateName, DialogScript script);
    const std::vector<std::string>& DialogTrail() const { return dialogTrail_; }

    // The Save dialog: answered from the queue; with it empty, cancelled. A file
    // name without a folder is taken in the current directory; without an
    // extension it gets the default one.
    void QueueSaveAccept(std::string fileName);
    void QueueSaveCancel();
    const std::vector<SaveDialogRequest>& SaveRequests() const { return saveRequests_; }

    // The Open dialog, likewise: the path is taken as chosen, as it stands.
    void QueueOpenAccept(std::string path);
    void QueueOpenCancel();
    const std::vector<OpenDialogRequest>& OpenRequests() const { return openRequests_; }

    // Help viewer calls and the wait cursor.
    struct HelpCall {
        enum Kind { Contents, ViewerHelp, Quit } kind;
        std::string file;
    };
    const std::vector<HelpCall>& HelpCalls() const { return helpCalls_; }
    bool WaitCursorShown() const { return waitCursor_; }
    const std::vector<bool>& WaitCursorTrail() const { return waitCursorTrail_; }

    // Painting: every bitmap drawn, in order.
    struct DrawRecord {
        WindowHandle window = nullptr;
        std::string bitmap;  // resource name
        int x = 0, y = 0;
        uint64_t atMs = 0;
        int side = 16;
    };
    const std::vector<DrawRecord>& Draws() const { return draws_; }
    const DrawRecord* LastDraw() const { return draws_.empty() ? nullptr : &draws_.back(); }
    void ClearDraws() { draws_.clear(); }
    int PaintCount(WindowHandle w) const;     // Paint events delivered
    int RaiseCount() const { return raises_; }  // RaiseWindow calls on shown windows
    int LiveBitmaps() const;                  // loaded and not yet deleted

    // Timers: the period, or 0 when the timer is not set.
    uint32_t TimerPeriod(WindowHandle w, int id) const;

    // Whether a quit event was posted and not yet taken by RunEventLoop.
    bool QuitPosted() const { return quitPosted_; }
    // Virtual time after which RunEventLoop gives up and returns -1.
    void SetEventLoopLimit(uint64_t ms) { loopLimitMs_ = ms; }
    // Runs after the pending events have been dispatched and before virtual
    // time moves on by a millisecond: a test lets work that runs on other
    // threads reach its events there, so that they fall between the same
    // events on every run.
    void SetSettle(std::function<void()> hook) { settle_ = std::move(hook); }

private:
    struct Control;
    struct Win;
    struct Bmp;
    struct Paint;
    struct Timer {
        Win* window;
        int id;
        uint32_t period;
        uint64_t due;
        uint64_t pumpSerial;  // the pump that last fired it
    };
    struct Posted {
        Win* window;
        Event event;
    };
    struct SaveAnswer {
        bool accept;
        std::string fileName;
    };

    Win* Get(WindowHandle w) const;
    Control* Find(WindowHandle w, int id) const;
    Control* FindUsable(WindowHandle w, int id) const;  // exists, enabled, window enabled
    WaveformStrip* UsableStrip(WindowHandle w, int id);  // a usable strip with peaks, sized
    void DeliverStripEdit(WindowHandle w, int id, const WaveformStrip::Edit& edit);
    static WindowHandle Handle(Win* w);

    bool Deliver(Win* w, const Event& e);  // the proc's answer, after default handling
    void DeliverCommand(Win* w, int id, int code);
    void CloseRequestOn(Win* w);
    void GiveFocus(Win* w, int id);
    void FocusWindowItself(Win* w);  // and FocusGained
    void RestoreFocusAfterModal(Win* owner);
    void FocusFirstTabStop(Win* w);
    void PressButton(Win* w, Control* c);  // what a click or Space release does
    void DialogKey(Win* w, Control* c, const KeyEvent& k);
    bool ControlKey(Win* w, Control* c, const KeyEvent& k);  // filter, then the control
    bool DispatchOne(uint64_t pumpSerial);
    void DispatchPending(bool stopOnQuit);
    void StepAndDispatch();
    void DropWindowState(Win* w);

    std::vector<std::unique_ptr<Win>> windows_;  // never shrinks: stale handles stay valid
    std::unordered_set<const Win*> known_;
    std::vector<std::unique_ptr<Bmp>> bitmaps_;
    Win* focusWindow_ = nullptr;
    int focusId_ = 0;

    std::mutex postMutex_;
    std::deque<Posted> posted_;
    std::vector<Timer> timers_;
    std::map<int, std::function<void()>> watches_;  // by descriptor
    uint64_t pumpSerial_ = 0;
    bool quitPosted_ = false;
    int quitCode_ = 0;
    uint64_t loopLimitMs_ = 10ull * 60 * 1000;
    std::function<void()> settle_;

    uint64_t spaceUntil_ = 0;  // down while virtual time is below
    uint64_t leftUntil_ = 0;

    std::deque<MessageAnswer> messageAnswers_;
    uint32_t messageDwell_ = 0;
    bool dismissed_ = false;
    std::vector<MessageRecord> messages_;
    int raises_ = 0;
    std::map<std::string, DialogScript, std::less<>> dialogScripts_;
    std::vector<std::string> dialogTrail_;
    std::deque<SaveAnswer> saveAnswers_;
    std::vector<SaveDialogRequest> saveRequests_;
    std::deque<SaveAnswer> openAnswers_;
    std::vector<OpenDialogRequest> openRequests_;
    std::vector<HelpCall> helpCalls_;
    bool waitCursor_ = false;
    std::vector<bool> waitCursorTrail_;
    std::vector<DrawRecord> draws_;
};

// The process-wide headless window system: made on first use, installed as
// platform::Ui(), and Reset on every call.
HeadlessWindowSystem& InstallHeadless();

}  // namespace platform::headless
