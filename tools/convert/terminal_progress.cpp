// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/terminal_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t interruptibleInput = -1;
int endOfInput = -1;  // the null device, put in place of a blocked input

void OnInterrupt(int) {
    const int saved = errno;
    interrupted = 1;
    if (interruptibleInput >= 0 && endOfInput >= 0) dup2(endOfInput, interruptibleInput);
    errno = saved;
}

}  // namespace

void InstallInterruptAsCancel() {
    if (endOfInput < 0) endOfInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait of our own (opening a FIFO) ends with EINTR.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool WasInterrupted() { return interrupted != 0; }

void SetInterruptibleInput(int fd) { interruptibleInput = fd; }

void TerminalProgress::Draw(const char* text) {
    if (!drawing_) return;
    // The text is "<n> % left!"; the bar shows what is done.
    long left = std::strtol(text, nullptr, 10);
    if (left < 0) left = 0;
    if (left > 100) left = 100;
    constexpr int kWidth = 40;
    const int filled = static_cast<int>((100 - left) * kWidth / 100);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3ld%%", bar, 100 - left);
    std::fflush(stderr);
}

void TerminalProgress::OpenProgressWindow(const char* text) {
    progressCancelled = false;
    drawing_ = enabled_ && isatty(STDERR_FILENO);
    Draw(text);
}

void TerminalProgress::SetProgressText(const char* text) {
    if (interrupted) progressCancelled = true;
    Draw(text);
}

void TerminalProgress::CloseProgressWindow() {
    if (drawing_) std::fputs("\r\033[K", stderr);
    drawing_ = false;
}
