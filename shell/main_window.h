#pragma once
// The main window's procedure: every event of the program's one window turned
// into calls on the engines, and the shutdown when the window is destroyed.
#include "platform/window_system.h"

bool MainWindowProc(platform::WindowHandle mainWindow, const platform::Event& event);

// True while an event of the main window is handled inside another one (a
// conversion's progress pump, a message box, a modal dialog): the outer engine
// operation is unfinished, so nothing may start a recording or playback and a
// close request waits until it has ended.
bool EngineOperationRunning();

// Start-up marks the window as running once it is shown; only then does its
// destruction run the shutdown sequence.
void SetShellRunning(bool running);
