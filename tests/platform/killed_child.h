// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs `work` in a child process, then kills the child with SIGKILL once the
// work is done, as a user or a power cut ends a run: no shutdown, no exit
// handlers. True when the work reported success.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

inline bool RunThenKill(const std::function<bool()>& work) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        const char answer = work() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;) ::pause();
    }
    char answer = 0;
    const bool heard = ::read(ready[0], &answer, 1) == 1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    return heard && answer == 'y';
}
