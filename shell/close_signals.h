#pragma once

namespace shell {

// SIGINT, SIGTERM and SIGHUP ask the main window to close, so the settings are
// saved and the temporary files deleted. The handler only raises a flag; the
// main window polls it on a timer and closes through its ordinary path.
void InstallCloseSignals();
// True once for each arrival of one of the signals.
bool TakeCloseSignal();

}  // namespace shell
