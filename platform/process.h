// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process-level services: the single-instance check and the program's own path.
#include <string>

namespace platform::process {

// True when an earlier instance holds the lock. The first caller takes the lock
// (an advisory lock in $XDG_RUNTIME_DIR, else the config folder) and keeps it
// for the life of the process.
bool EarlierInstanceRunning();
// Full path of the running program ("/proc/self/exe").
std::string OwnPath();

}  // namespace platform::process
