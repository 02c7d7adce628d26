#pragma once
// Small services every part of the program calls: the failure boxes, the two
// texts of the main window the CD transport writes, the key state, a busy wait.
#include <cstdint>

#include "platform/window_system.h"

// The main window that SetStatusText and the boxes reach; set by start-up.
void RememberMainWindow(platform::WindowHandle mainWindow);
platform::WindowHandle MainWindow();

// A modal box: the text, caption "Lentaro", one OK button, no icon.
platform::MessageAnswer ShowMessageBox(platform::WindowHandle owner, const char* text);
// The same box, then returns `code`.
int FailWith(platform::WindowHandle owner, const char* text, int code);
void SetStatusText(const char* text);
void SetPositionText(platform::WindowHandle mainWindow, const char* text);
bool IsSpaceDown();
bool IsLeftButtonDown();
// Reads the clock until `ms` have passed; neither yields nor dispatches events.
void BusyWait(uint32_t ms);
