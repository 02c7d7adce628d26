// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windowing system as the engines and the shell see it: windows built from
// templates, controls by (window, id), one window procedure per window, an event
// queue with timers, message boxes, the Save dialog, painting, the clock and the
// key state, and the help viewer. Two backends implement it: Qt (the real
// program) and headless (tests). No toolkit type appears here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wave_format.h"
#include "platform/wave_peaks.h"

namespace platform {

struct Window;                 // owned by the backend
using WindowHandle = Window*;  // nullptr: no window
struct Bitmap;                 // owned by the backend
struct PaintTarget;            // valid only during a Paint event

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A control of a window, for fields that keep one (the wave Rec and Play buttons).
struct ControlRef {
    WindowHandle window = nullptr;
    int id = 0;
};

enum class EventType {
    Create,        // sent while the window is being created, before it is returned
    InitDialog,    // dialogs and the progress window, after Create, before shown
    Destroy,       // sent while the window is being destroyed
    Size,
    FocusGained,   // the window itself (not one of its controls) got the focus
    Paint,         // paint is set; draw with DrawBitmap
    CloseRequest,  // close box, Alt+F4; default: destroy (dialogs: Command 2)
    Command,       // id and code: 0 for a click or a menu choice
    Timer,         // id
    FilesDropped,  // text: the path of the first file or folder dropped on the window
    // Posted by a conversion running off the UI thread: its progress and its
    // end, read back through whoever started it (id: the job's serial).
    ConversionNotice,
    // A waveform strip edited by mouse: id the control, code kWaveformBand or
    // kWaveformSeek (platform/wave_peaks.h), frames in frameFrom and frameTo.
    WaveformEdit,
    WaveOutClose = 956,
    WaveOutDone = 957,
    WaveInData = 960,  // header->bytesRecorded holds the recorded byte count
};

struct Event {
    EventType type = EventType::Command;
    int id = 0;
    int code = 0;
    WaveHeader* header = nullptr;
    PaintTarget* paint = nullptr;
    std::string text = {};
    uint64_t frameFrom = 0, frameTo = 0;
};

// Ids the window system gives a meaning of its own. In a dialog, Enter without
// a default button is Command kOkCommand; Escape and the close box are Command
// kCancelCommand, which also ends a modal dialog whose procedure leaves it
// alone. A window with a status bar has it as control kStatusBarId.
constexpr int kOkCommand = 1;
constexpr int kCancelCommand = 2;
constexpr int kStatusBarId = 2;

// Notification code of the track list when a selection has been confirmed
// (the user picked an entry, by mouse or keyboard).
constexpr int kListSelectionConfirmed = 9;

// Notification code of a slider the user moved: a drag of its thumb, a click
// on its track or a key. A value the program sets sends none.
constexpr int kSliderMoved = 10;

// Returns true when it handled the event; false asks for the default handling.
using WindowProc = std::function<bool(WindowHandle, const Event&)>;

// Virtual key codes the program looks at.
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;

struct KeyEvent {
    int key = 0;        // one of the codes above, or another key's code
    bool shift = false; // Shift down as of this event
};

// Runs on a key-down in a control before the control sees it. Returning true
// passes the key on to the control's own handling; false swallows it.
using KeyFilter = std::function<bool(WindowHandle, int controlId, const KeyEvent&)>;

enum class MessageButtons { Ok, YesNoCancel };
enum class MessageIcon { None, Warning, Exclamation };
enum class MessageAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct SaveDialogRequest {
    std::vector<std::pair<std::string, std::string>> filters;  // (label, pattern)
    int filterIndex = 1;                                        // 1-based
    std::string defaultExtension;                               // added when none typed
    std::string fileName;                                       // in: shown; out: full path
    std::string fileTitle;                                      // out: name without folder
};

// The Open dialog: an existing file (with filters, as the Save dialog's) or,
// with `folder`, an existing folder.
struct OpenDialogRequest {
    bool folder = false;
    std::vector<std::pair<std::string, std::string>> filters;  // (label, patterns separated by ';')
    std::string initialFolder;
    std::string path;  // out: the chosen file or folder, full path
};

// What a backend provides. The free functions below forward to the installed one.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Windows. A template that is not visible stays hidden until ShowWindow.
    virtual WindowHandle CreateFromTemplate(std::string_view templateName, WindowHandle owner,
                                            WindowProc proc) = 0;
    virtual void ShowWindow(WindowHandle w) = 0;
    // Brings a shown window to the front, as a second start of the program asks.
    virtual void RaiseWindow(WindowHandle w) = 0;
    virtual void DestroyWindow(WindowHandle w) = 0;
    // Runs a modal dialog in a nested loop (timers, device events and paints still
    // run) until EndDialog; returns the value given to EndDialog.
    virtual int RunModalDialog(std::string_view templateName, WindowHandle owner, WindowProc proc) = 0;
    virtual void EndDialog(WindowHandle dialog, int result) = 0;

    // Controls by id. kStatusBarId of the main window is its status bar.
    virtual void SetText(WindowHandle w, int id, std::string_view text) = 0;
    virtual std::string GetText(WindowHandle w, int id) = 0;
    virtual void SetEditLimit(WindowHandle w, int id, int chars) = 0;
    virtual void Enable(WindowHandle w, int id, bool enabled) = 0;
    virtual bool IsEnabled(WindowHandle w, int id) = 0;
    virtual void SetFocus(WindowHandle w, int id) = 0;  // id 0: the window itself
    virtual int FocusedControl(WindowHandle w) = 0;     // 0 when no control of w has it
    virtual void ListClear(WindowHandle w, int id) = 0;
    virtual void ListAppend(WindowHandle w, int id, std::string_view text) = 0;
    virtual void ListSelect(WindowHandle w, int id, int index) = 0;  // -1: none
    virtual int ListSelectedIndex(WindowHandle w, int id) = 0;       // -1: none
    virtual int ListCount(WindowHandle w, int id) = 0;
    virtual void SetCheck(WindowHandle w, int id, bool checked) = 0;
    virtual bool GetCheck(WindowHandle w, int id) = 0;
    virtual bool IsPushed(WindowHandle w, int id) = 0;  // held down by mouse or space bar
    virtual Rect ControlRect(WindowHandle w, int id) = 0;  // client coordinates, pixels
    virtual void SetKeyFilter(WindowHandle w, int id, KeyFilter filter) = 0;
    // Sliders hold a whole value from `low` to `high`: Left and Down take one
    // off, Right and Up add one, Page Down and Page Up move by `page`, Home
    // and End go to the ends. A value set is brought into the range.
    virtual void SetSliderRange(WindowHandle w, int id, int low, int high, int page) = 0;
    virtual void SetSliderValue(WindowHandle w, int id, int value) = 0;
    virtual int SliderValue(WindowHandle w, int id) = 0;
    // A waveform strip: the peaks it draws (null: none; a new track shows
    // whole) and its marks. It redraws as more peaks become ready.
    virtual void SetWaveformPeaks(WindowHandle w, int id, std::shared_ptr<const WavePeaks> peaks) = 0;
    virtual void SetWaveformMarks(WindowHandle w, int id, const WaveformMarks& marks) = 0;

    // Menu items by id.
    virtual void CheckMenuItem(WindowHandle w, int id, bool checked) = 0;
    virtual void EnableMenuItem(WindowHandle w, int id, bool enabled) = 0;
    virtual bool IsMenuItemChecked(WindowHandle w, int id) = 0;
    virtual bool IsMenuItemEnabled(WindowHandle w, int id) = 0;
    // Replaces an item's text ("&" marks the access key); an empty text hides the item.
    virtual void SetMenuItemText(WindowHandle w, int id, std::string_view text) = 0;

    // Painting. A null rect means the whole client area.
    virtual void Invalidate(WindowHandle w, const Rect* r, bool erase) = 0;
    virtual Bitmap* LoadBitmap(std::string_view resourceName) = 0;  // nullptr if unknown
    virtual void DeleteBitmap(Bitmap* b) = 0;
    // Drawn `side` pixels square; the resources' pictures are 16.
    virtual void DrawBitmap(PaintTarget* target, Bitmap* b, int x, int y, int side = 16) = 0;

    // Events and timers.
    virtual int RunEventLoop() = 0;  // until PostQuit; returns its code
    virtual void PostQuit(int exitCode) = 0;
    virtual void PostEvent(WindowHandle w, const Event& e) = 0;  // any thread
    virtual void PumpEvents() = 0;  // dispatch everything pending, without waiting
    virtual void SetTimer(WindowHandle w, int id, uint32_t periodMs) = 0;
    virtual void KillTimer(WindowHandle w, int id) = 0;
    // Calls `onReady` on the UI thread whenever `fd` has something to read,
    // from whichever loop runs then: the event loop, a box's or a dialog's
    // own, a pump. `onReady` reads what is there. A null `onReady` ends it.
    virtual void WatchReadable(int fd, std::function<void()> onReady) = 0;

    // Boxes and dialogs, modal with a nested loop.
    virtual MessageAnswer MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    virtual bool SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) = 0;
    // False when cancelled.
    virtual bool OpenFileDialog(WindowHandle owner, OpenDialogRequest& request) = 0;
    // The program is closing at once: every box, modal dialog and Save or Open
    // dialog that is up ends as Escape would end it (Ok or Cancel, dialog
    // result 2, nothing chosen), and those asked for from now on end so at
    // once, unseen.
    virtual void DismissModals() = 0;
    virtual void SetWaitCursor(bool waiting) = 0;

    // Clock and the key state at the moment of the call.
    virtual uint32_t NowMs() = 0;
    // The same clock read for a display: where a busy wait's reading moves
    // simulated time on, this one leaves it.
    virtual uint32_t ReadClockMs() = 0;
    virtual bool IsSpaceDown() = 0;
    virtual bool IsLeftButtonDown() = 0;

    // Help viewer.
    virtual void HelpOpenContents(std::string_view helpFile) = 0;
    virtual void HelpOpenViewerHelp() = 0;
    virtual void HelpQuit(std::string_view helpFile) = 0;
};

// The installed backend; the program installs exactly one before start-up.
void InstallWindowSystem(WindowSystem* system);
WindowSystem& Ui();

}  // namespace platform
