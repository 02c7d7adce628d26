// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs `work` in a child process and gives its one-line answer, "died of
// signal N" when it crashed, or "hung" when none came within `seconds`: a
// hang or crash inside a library fails the test rather than the suite.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

inline std::string AnswerWithin(int seconds, const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string answer = work() + "\n";
        (void)!::write(pipeEnds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    char bytes[256];
    bool closed = false;  // the child's end: it ended, one way or another
    while (answer.find('\n') == std::string::npos && ::poll(&ready, 1, seconds * 1000) == 1) {
        const ssize_t got = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (got <= 0) {
            closed = true;
            break;
        }
        answer.append(bytes, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    const bool done = answer.find('\n') != std::string::npos;
    if (!closed) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!done && closed && WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status));
    if (!done) return "hung";
    answer.pop_back();
    return answer;
}
