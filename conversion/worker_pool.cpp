// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/worker_pool.h"

#include "conversion/spin_wait.h"

#include <pthread.h>
#include <signal.h>
#include <sched.h>
#include <unistd.h>


namespace conversion {

void WorkerPool::Start(unsigned helpers) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        owner_ = getpid();
        leftOut_ = 0;
        // Each helper waits for the first run after this one, even if it is slow to start.
        threads_.resize(helpers);
        for (unsigned i = 0; i < helpers; ++i) threads_[i] = Thread{this, i, generation_, {}, false};
    }
    // Helpers, and the helpers they start, take no signal sent to the
    // process: it goes to a thread of the program's own, whose blocking
    // calls it is there to interrupt. Faults still reach the thread that
    // caused them.
    sigset_t helperMask, previous;
    sigfillset(&helperMask);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&helperMask, fault);
    pthread_sigmask(SIG_SETMASK, &helperMask, &previous);
    Spawn(0);
    Spawn(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void WorkerPool::Spawn(unsigned index) {
    if (index >= threads_.size()) return;
    // Each helper starts two more before it waits, so that starting many
    // takes a few thread starts' time, not one after another on this
    // thread, which has a run to begin. (Stop joins a helper only after the
    // one that started it; the threads' own calls allocate nothing.)
    Thread& t = threads_[index];
    if (pthread_create(&t.id, nullptr, &WorkerPool::Run, &t) != 0) {
        LeaveOut(index);
        return;
    }
    t.started = true;
}

void WorkerPool::LeaveOut(unsigned index) {
    if (index >= threads_.size()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++leftOut_;
        // A run launched meanwhile counted on it.
        if (task_) {
            --unfinished_;
            if (--running_ == 0) finished_.notify_all();
        }
    }
    LeaveOut(2 * index + 2);
    LeaveOut(2 * index + 3);
}

void* WorkerPool::Run(void* thread) {
    Thread& t = *static_cast<Thread*>(thread);
    t.pool->Spawn(2 * t.index + 2);
    t.pool->Spawn(2 * t.index + 3);
    t.pool->Loop(t.index + 1, t.seen);
    return nullptr;
}

void WorkerPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // In a forked child the threads are not there to join.
    if (getpid() == owner_) {
        for (Thread& t : threads_) {
            if (t.started) pthread_join(t.id, nullptr);
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
}

unsigned WorkerPool::Helpers() {
    if (threads_.empty() || getpid() != owner_) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(threads_.size()) - leftOut_;
}

void WorkerPool::Launch(void (*task)(void*, unsigned), void* context) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        context_ = context;
        running_ = static_cast<unsigned>(threads_.size()) - leftOut_;
        unfinished_ = running_;
        ++generation_;
    }
    // Helpers still spinning from the last run (or from their start) see the
    // new generation by themselves.
    if (sleeping_.load() > 0) wake_.notify_all();
}

void WorkerPool::Join() {
    SpinUntil([this] { return unfinished_.load() == 0; }, kSpin);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
    task_ = nullptr;
    context_ = nullptr;
}

void WorkerPool::Loop(unsigned helper, uint64_t seen) {
    const auto changed = [&] { return stopping_.load() || generation_.load() != seen; };
    // Helpers sleep until a run wakes them. Spinning for the first one, as a
    // command-line conversion starts at once, saved no measurable time and
    // cost every thread its 20 ms of a processor, as much as a Studio run of
    // a few seconds of 22050 Hz audio takes in all.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++sleeping_;
        wake_.wait(lock, changed);
        --sleeping_;
        if (stopping_) return;
        seen = generation_;
        void (*task)(void*, unsigned) = task_;
        void* context = context_;
        lock.unlock();
        task(context, helper);
        lock.lock();
        --unfinished_;
        if (--running_ == 0) finished_.notify_all();
    }
}

unsigned AvailableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

}  // namespace conversion
