// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window system of the real program, on Qt 6 widgets. No Qt type appears
// here, so the program's main() can include it without pulling in Qt.
//
//     int main(int argc, char** argv) {
//         auto ui = platform::qt::CreateQtWindowSystem(argc, argv);
//         if (!ui) return 1;                 // the reason is on stderr already
//         platform::InstallWindowSystem(ui.get());
//         ...
//         return ui->RunEventLoop();
//     }
//
// The object owns the QApplication; destroy it last, after every window.
//
// Events behave as on the headless backend: Create, then InitDialog for
// dialogs, inside creation; Destroy inside DestroyWindow; a close box asks the
// window procedure first (CloseRequest), and when it declines, a plain window
// is destroyed and a dialog gets Command 2, as Escape gives; a modal dialog
// ends on an unanswered Command 2. A plain window gains the focus itself
// (FocusGained) when shown, when activated again, and after a box or modal
// dialog it owns closes; activation may repeat it. Tab in a plain window moves
// no focus of Qt's own: the key filter decides.
//
// The sources: qt_window_system.cpp (the application, teardown), qt_windows.cpp
// (window lifetime), qt_template_widgets.cpp (widgets from the templates),
// qt_controls.cpp (controls, menus, painting), qt_event_loop.cpp (dispatch,
// timers), qt_boxes.cpp (boxes, Save dialog, help). Test input and the boxes'
// scripts are in qt_test_hooks.
#include <memory>

#include "platform/window_system.h"

namespace platform::qt {

class QtTestHooks;

class QtWindowSystem final : public WindowSystem {
public:
    ~QtWindowSystem() override;

    WindowHandle CreateFromTemplate(std::string_view templateName, WindowHandle owner, WindowProc proc) override;
    void ShowWindow(WindowHandle w) override;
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
    void RaiseWindow(WindowHandle w) override;

    MessageAnswer MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon) override;
    bool SaveFileDialog(WindowHandle owner, SaveDialogRequest& request) override;
    bool OpenFileDialog(WindowHandle owner, OpenDialogRequest& request) override;
    void DismissModals() override;
    void SetWaitCursor(bool waiting) override;

    uint32_t NowMs() override;
    uint32_t ReadClockMs() override { return NowMs(); }
    bool IsSpaceDown() override;
    bool IsLeftButtonDown() override;

    void HelpOpenContents(std::string_view helpFile) override;
    void HelpOpenViewerHelp() override;
    void HelpQuit(std::string_view helpFile) override;

    struct Impl;

private:
    friend std::unique_ptr<QtWindowSystem> CreateQtWindowSystem(int& argc, char** argv);
    friend class QtTestHooks;
    QtWindowSystem();
    std::unique_ptr<Impl> d_;
};

// Creates the QApplication on argc/argv (argc must outlive the returned object,
// as main's own does) and the window system on it. When there is no display it
// prints "lentaro: cannot open a display: <reason>" on standard error and
// returns nullptr, before Qt could abort. QT_QPA_PLATFORM=offscreen needs none.
std::unique_ptr<QtWindowSystem> CreateQtWindowSystem(int& argc, char** argv);

}  // namespace platform::qt
