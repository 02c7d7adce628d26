#include "shell/progress_window.h"

bool progressCancelled = false;

// Placeholder until the progress window lands: no window, events still pumped.
platform::WindowHandle OpenProgressWindow(const char*) { return nullptr; }
void SetProgressText(platform::WindowHandle, const char*) { platform::Ui().PumpEvents(); }
void CloseProgressWindow(platform::WindowHandle) {}
