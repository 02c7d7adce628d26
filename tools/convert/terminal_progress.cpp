#include "tools/convert/terminal_progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

void InstallInterruptAsCancel() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool WasInterrupted() { return interrupted != 0; }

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
