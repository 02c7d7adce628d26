#include "shell/progress_window.h"

bool progressCancelled = false;

namespace {

constexpr int kCancelId = 2;
constexpr int kTextId = 1;

// Reports every event as not handled, so the window keeps its default dialog
// handling; a close request or Escape arrives as Cancel and cancels as well.
bool ProgressProc(platform::WindowHandle, const platform::Event& e) {
    if (e.type == platform::EventType::InitDialog) progressCancelled = false;
    if (e.type == platform::EventType::Command && e.id == kCancelId) progressCancelled = true;
    return false;
}

}  // namespace

platform::WindowHandle OpenProgressWindow(const char* text) {
    platform::WindowHandle w = platform::Ui().CreateFromTemplate("StatusDlg", nullptr, ProgressProc);
    if (w) platform::Ui().SetText(w, kTextId, text ? text : "");
    return w;
}

void SetProgressText(platform::WindowHandle window, const char* text) {
    if (window) platform::Ui().SetText(window, kTextId, text ? text : "");
    platform::Ui().PumpEvents();
}

void CloseProgressWindow(platform::WindowHandle window) {
    if (window) platform::Ui().DestroyWindow(window);
}
