#pragma once
// The conversion's progress window. Its text update is also the one place where
// a running conversion lets other events run.
#include "platform/window_system.h"

// Cleared when a progress window opens; set by its Cancel button.
extern bool progressCancelled;

// nullptr when the window cannot be made (the conversion goes on regardless).
platform::WindowHandle OpenProgressWindow(const char* text);
// Sets the text, then dispatches every pending event without waiting.
void SetProgressText(platform::WindowHandle window, const char* text);
void CloseProgressWindow(platform::WindowHandle window);
