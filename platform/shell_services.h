// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small services every part of the program calls: the failure boxes with the
// program's caption, the two texts of the main window the CD transport writes,
// the key state, a busy wait. They only wrap the window system, so they sit
// here, where every engine may call them without knowing the shell.
#include <cstdint>

#include "platform/window_system.h"

namespace platform {

// The main window that SetStatusText and the boxes reach; set by start-up.
void RememberMainWindow(WindowHandle mainWindow);
WindowHandle MainWindow();

// A modal box: the text, caption "Lentaro", one OK button, no icon.
MessageAnswer ShowMessageBox(WindowHandle owner, const char* text);
// The same box, then returns `code`.
int FailWith(WindowHandle owner, const char* text, int code);
void SetStatusText(const char* text);
void SetPositionText(WindowHandle mainWindow, const char* text);
bool IsSpaceDown();
bool IsLeftButtonDown();
// Reads the clock until `ms` have passed; neither yields nor dispatches events.
void BusyWait(uint32_t ms);

}  // namespace platform
