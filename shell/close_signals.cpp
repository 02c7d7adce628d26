// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/close_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/shell_services.h"

namespace shell {

namespace {

int pipeEnds[2] = {-1, -1};
bool signalled = false;

extern "C" void OnCloseSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a close request.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = saved;
}

bool DrainPipe() {
    bool any = false;
    char bytes[64];
    while (read(pipeEnds[0], bytes, sizeof bytes) > 0) any = true;
    return any;
}

void AnswerCloseSignal() {
    if (!DrainPipe()) return;
    signalled = true;
    // The box, dialog or Save dialog up now returns, and none is shown again;
    // the close itself waits, as any close does, until the outer operation
    // that showed it has ended (a conversion it ran is cancelled on the way).
    platform::Ui().DismissModals();
    if (platform::WindowHandle w = platform::MainWindow()) {
        platform::Ui().PostEvent(w, platform::Event{platform::EventType::CloseRequest});
    }
}

}  // namespace

void InstallCloseSignals() {
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void WatchCloseSignals() {
    signalled = false;
    if (pipeEnds[0] >= 0) platform::Ui().WatchReadable(pipeEnds[0], AnswerCloseSignal);
}

bool CloseSignalled() { return signalled; }

}  // namespace shell
