// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGINT, SIGTERM and SIGHUP close the program in its ordinary way (settings
// saved, temporary files deleted) whatever is up at the time: the handler only
// writes to a pipe, which every loop of the window system watches, so a box,
// or a dialog sees it as the main loop does.

namespace shell {

// Installs the handlers (and makes the pipe, once). Call it first thing, so a
// signal that comes during start-up waits in the pipe.
void InstallCloseSignals();

// Start-up calls this once the window system is installed: from then on a
// signal ends every box and dialog that is up or asked for later, and asks
// the main window to close once it exists. Does nothing without the handlers.
void WatchCloseSignals();

// True once a signal has asked the program to close.
bool CloseSignalled();

}  // namespace shell
