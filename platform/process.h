// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process-level services: the single-instance check and the program's own path.
#include <string>

namespace platform::process {

// True when an earlier instance holds the lock. The first caller takes the lock
// (an advisory lock in $XDG_RUNTIME_DIR, else the config folder) and keeps it
// for the life of the process.
// The lock's holder also listens for the paths later starts hand over (see
// path_handoff.h), from then on: a start made while this one is still
// starting waits for its answer instead of being turned away.
bool EarlierInstanceRunning();
// The listening socket of the lock's holder, or -1.
int HandoffListener();
// Where the lock lives: $XDG_RUNTIME_DIR, else the config folder.
std::string InstanceFolder();
// Full path of the running program ("/proc/self/exe").
std::string OwnPath();

}  // namespace platform::process
