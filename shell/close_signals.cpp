#include "shell/close_signals.h"

#include <csignal>
#include <initializer_list>

namespace shell {

namespace {
volatile std::sig_atomic_t closeSignal = 0;

extern "C" void OnCloseSignal(int) { closeSignal = 1; }
}  // namespace

void InstallCloseSignals() {
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool TakeCloseSignal() {
    if (!closeSignal) return false;
    closeSignal = 0;
    return true;
}

}  // namespace shell
