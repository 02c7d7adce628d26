// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helper threads for the conversion job. They exist from Start to Stop and
// only ever run the function a run hands them; between runs they wait.
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace conversion {

class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool() { Stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // `helpers` threads besides the caller's (0: none). Stops earlier ones.
    void Start(unsigned helpers);
    void Stop();
    // The threads that can run now: none before Start, and none in a child
    // process forked since (a fork copies only the forking thread).
    unsigned Helpers() const;

    // Every helper calls task(context) once; Join waits until all have returned.
    void Launch(void (*task)(void*, unsigned helper), void* context);
    void Join();

private:
    void Spawn(unsigned index);
    void Loop(unsigned helper, uint64_t seen);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    struct Thread {
        WorkerPool* pool = nullptr;
        unsigned index = 0;
        uint64_t seen = 0;  // the generation before the first run it may take
        pthread_t id{};
    };
    static void* Run(void* thread);
    std::vector<Thread> threads_;  // sized by Start, so that the helpers never move it
    pid_t owner_ = 0;
    // Changed under the lock; read without it while spinning.
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<unsigned> sleeping_{0};
    unsigned running_ = 0;
    std::atomic<unsigned> unfinished_{0};  // running_, for a spinning Join
    static constexpr std::chrono::microseconds kSpin{20000};
    void (*task_)(void*, unsigned) = nullptr;
    void* context_ = nullptr;
};

// The machine's processors that this process may run on (at least 1).
unsigned AvailableProcessors();

}  // namespace conversion
