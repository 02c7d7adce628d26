// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/handed_paths.h"

#include "platform/path_handoff.h"
#include "platform/process.h"

namespace shell {

namespace {

namespace handoff = platform::handoff;
using platform::Ui;

platform::WindowHandle window = nullptr;

void TakeFrom(int connection) {
    const std::optional<std::string> path = handoff::Receive(connection);
    if (!path) return;  // its message has not come yet
    Ui().WatchReadable(connection, nullptr);
    handoff::Close(connection);
    if (path->empty() || !window) return;
    Ui().RaiseWindow(window);
    platform::Event drop{platform::EventType::FilesDropped};
    drop.text = *path;
    Ui().PostEvent(window, drop);
}

void AcceptOne() {
    const int connection = handoff::Accept(platform::process::HandoffListener());
    if (connection >= 0) Ui().WatchReadable(connection, [connection] { TakeFrom(connection); });
}

}  // namespace

void ListenForHandedPaths(platform::WindowHandle mainWindow) {
    window = mainWindow;
    if (platform::process::HandoffListener() >= 0) Ui().WatchReadable(platform::process::HandoffListener(), AcceptOne);
}

// The socket stays with the lock; a start made now waits briefly, then is told
// the program is running.
void StopListeningForHandedPaths() {
    window = nullptr;
    if (platform::process::HandoffListener() >= 0) Ui().WatchReadable(platform::process::HandoffListener(), nullptr);
}

}  // namespace shell
