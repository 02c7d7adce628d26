// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start-up of the program, split so that a test can run everything up to the
// shown window and then drive events itself instead of blocking in the loop.
#include <string>

namespace shell {

// Exit statuses of the program.
constexpr int kExitClosed = 0;          // closed by the user or by a signal
constexpr int kExitStartFailed = 1;     // no display, no recording device, no memory
constexpr int kExitAlreadyRunning = 2;  // an earlier instance runs

// Steps 1 to 15: single-instance check, main window, both engines, settings,
// help path, timers, show. Returns false when the program must end at once
// (exitCode then holds its exit status); the window is never shown then and
// nothing is left behind. `argument` is the source the program was started
// with (`lentaro PATH`), or empty.
bool StartLentaro(int& exitCode, const std::string& argument = {});
// Step 16: the event loop, until the quit event; returns its exit code.
int RunLentaroLoop();
// Both, as the real program runs them.
int RunLentaro(const std::string& argument = {});

}  // namespace shell
