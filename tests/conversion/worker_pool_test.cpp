// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "conversion/worker_pool.h"

namespace {

struct Masks {
    std::atomic<int> helpers{0};
    std::atomic<int> takingProcessSignals{0};
    std::atomic<int> blockingFaults{0};
};

void RecordMask(void* context, unsigned) {
    Masks& masks = *static_cast<Masks*>(context);
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    ++masks.helpers;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (!sigismember(&mask, sig)) ++masks.takingProcessSignals;
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        if (sigismember(&mask, fault)) ++masks.blockingFaults;
}

// A signal sent to the process must reach the thread whose blocking read it
// is there to interrupt; a helper that took it would leave that read waiting.
TEST(WorkerPool, HelpersTakeNoSignalSentToTheProcessButStillTheirFaults) {
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    conversion::WorkerPool pool;
    pool.Start(6);  // helpers started by helpers too
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << "the caller's mask changed for " << sig;

    Masks masks;
    pool.Launch(RecordMask, &masks);
    pool.Join();
    EXPECT_EQ(masks.helpers.load(), 6);
    EXPECT_EQ(masks.takingProcessSignals.load(), 0);
    EXPECT_EQ(masks.blockingFaults.load(), 0);
}

}  // namespace
