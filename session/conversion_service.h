// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs one conversion at a time on a worker thread of its own, so that the
// window's thread never waits for one and never pumps events for one. The job
// tells its progress and its end as ConversionNotice events posted to the
// window it was made for; the window's thread hands each back to Read, which
// says what it was. Cancel is a flag the job reads after each update.
#include <condition_variable>
#include <cstdint>
#include <vector>
#include <mutex>
#include <string>
#include <thread>

#include "conversion/conversion_job.h"
#include "platform/window_system.h"

namespace session {

struct ConversionNotice {
    enum class Kind { None, Opened, Progress, Finished };
    Kind kind = Kind::None;
    uint32_t job = 0;  // the serial Start was given
    std::string text;  // Opened, Progress: the job's "... left!" line
    conversion::ConversionResult result;  // Finished
};

class ConversionService {
public:
    explicit ConversionService(platform::WindowHandle notify);
    // Cancels a running job and waits for its thread.
    ~ConversionService();
    ConversionService(const ConversionService&) = delete;
    ConversionService& operator=(const ConversionService&) = delete;

    // Starts `request` (its paths are copied); false, and nothing started,
    // while a job runs.
    bool Start(const conversion::ConversionRequest& request, uint32_t job);
    // Start-up: the threads the runs share (0: every processor) and every
    // buffer they use; false when the memory for them ran out.
    // The worker starts here too, so that no job starts a thread.
    bool Prepare(unsigned threads);
    // From Start until the job's Finished notice has been read.
    bool Running() const { return running_; }
    uint32_t Job() const { return job_; }
    void Cancel();
    // Cancels a running job and waits for its thread; its notices are dropped.
    void Shutdown();
    // The notice an event carries, once: events of an earlier job and events
    // read already give Kind::None.
    ConversionNotice Read(const platform::Event& e);

    // For tests on virtual time: the job waits at each notice until it has
    // been read, and WaitForNotice blocks until one waits to be read, so a
    // job's notices fall between the same events on every run.
    void SetLockstep(bool on);
    void WaitForNotice();

private:
    class Reporter;

    void Post(ConversionNotice notice);
    void StartWorker();
    void Work();

    platform::WindowHandle notify_;
    // Used by one job at a time, on its worker.
    conversion::ConversionEngines engines_;
    // Touched by the window's thread only.
    bool running_ = false;
    uint32_t job_ = 0;
    std::string recordingPath_, convertedPath_;
    std::thread worker_;

    // Shared with the worker; one mutex, and a condition variable for each
    // side that waits.
    mutable std::mutex mutex_;
    std::condition_variable readerWaits_;  // the window's thread, in WaitForNotice
    // The worker: for a job, and for its notice to be read (lockstep).
    std::condition_variable workerWaits_;
    std::vector<ConversionNotice> unread_;  // oldest first
    conversion::ConversionRequest pending_;  // the job Start handed over
    uint32_t pendingJob_ = 0;
    bool hasJob_ = false;
    uint32_t postingJob_ = 0;  // the worker's: the job it runs
    bool cancelled_ = false;
    bool lockstep_ = false;
    bool stopping_ = false;
};

}  // namespace session
