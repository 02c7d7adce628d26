// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/conversion_service.h"

#include <utility>

namespace session {

// What the job sees of the service: a progress window that posts what it is
// told and reads the cancel flag.
class ConversionService::Reporter final : public conversion::ProgressWindow {
public:
    explicit Reporter(ConversionService& service) : service_(service) {}
    void OpenProgressWindow(const char* text) override { Tell(ConversionNotice::Kind::Opened, text); }
    void SetProgressText(const char* text) override { Tell(ConversionNotice::Kind::Progress, text); }
    bool Cancelled() const override {
        // Runs on the worker while the window's thread may be setting the flag. The mutex is not
        // recursive, so the job must be run without it held.
        std::lock_guard<std::mutex> lock(service_.mutex_);
        return service_.cancelled_;
    }
    // Nothing to post: the Finished notice marks the end.
    void CloseProgressWindow() override {}

private:
    // Leaves the job serial to Post, and turns a null text into an empty one, since a std::string
    // cannot be built from null.
    void Tell(ConversionNotice::Kind kind, const char* text) {
        ConversionNotice notice;
        notice.kind = kind;
        notice.text = text ? text : "";
        service_.Post(std::move(notice));
    }
    ConversionService& service_;
};

// Room for the notices a job posts before the window's thread reads them, so
// that a run obtains no memory it keeps.
ConversionService::ConversionService(platform::WindowHandle notify) : notify_(notify) { unread_.reserve(16); }

ConversionService::~ConversionService() { Shutdown(); }

// Sets the flags, wakes the worker, joins it, and only then clears what is left. Resetting
// stopping_ last lets a later Start create a new worker.
void ConversionService::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        stopping_ = true;
    }
    workerWaits_.notify_all();
    // Joined with the mutex released, because the worker needs it to see the flags and return.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    unread_.clear();
    hasJob_ = false;
    stopping_ = false;
}

// Refuses until the previous job's Finished notice has been read, even if its work is already
// over.
bool ConversionService::Start(const conversion::ConversionRequest& request, uint32_t job) {
    if (running_) return false;
    recordingPath_ = request.recordingPath ? request.recordingPath : "";
    convertedPath_ = request.convertedPath ? request.convertedPath : "";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = request;
        // The request holds bare pointers, so they are turned to the service's own strings, which
        // stay unchanged until Read sees Finished.
        pending_.recordingPath = recordingPath_.c_str();
        pending_.convertedPath = convertedPath_.c_str();
        pendingJob_ = job;
        hasJob_ = true;
        unread_.clear();
        cancelled_ = false;
    }
    running_ = true;
    job_ = job;
    StartWorker();
    // No wake-up is lost if the worker is not waiting yet: it tests hasJob_ before it sleeps.
    workerWaits_.notify_all();
    return true;
}

// One thread for the service's life: a thread for each job would leave the
// allocator holding what every new thread took.
void ConversionService::StartWorker() {
    if (!worker_.joinable()) worker_ = std::thread(&ConversionService::Work, this);
}

// Changes the engines on the caller's thread without a lock, so call it only while no job runs.
bool ConversionService::Prepare(unsigned threads) {
    StartWorker();
    return engines_.SetThreads(threads);
}

// Only sets the flag; the job still ends with a Finished notice that must be read.
void ConversionService::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
}

void ConversionService::Work() {
    Reporter reporter(*this);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workerWaits_.wait(lock, [this] { return hasJob_ || stopping_; });
        // Tested before the job is taken, so a stop drops one that has not begun.
        if (stopping_) return;
        const conversion::ConversionRequest request = pending_;
        postingJob_ = pendingJob_;
        hasJob_ = false;
        // Released for the whole run, as Post and Cancelled lock it themselves.
        lock.unlock();
        ConversionNotice end;
        end.kind = ConversionNotice::Kind::Finished;
        end.result = conversion::RunConversionJob(engines_, request, reporter);
        Post(std::move(end));
        lock.lock();
    }
}

void ConversionService::Post(ConversionNotice notice) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    notice.job = postingJob_;
    const bool last = notice.kind == ConversionNotice::Kind::Finished;
    unread_.push_back(std::move(notice));
    readerWaits_.notify_all();
    platform::Event e;
    e.type = platform::EventType::ConversionNotice;
    e.id = static_cast<int>(postingJob_);
    platform::Ui().PostEvent(notify_, e);
    // Finished does not wait, so the worker can go back for the next job.
    if (lockstep_ && !last) workerWaits_.wait(lock, [this] { return unread_.empty() || stopping_ || !lockstep_; });
}

ConversionNotice ConversionService::Read(const platform::Event& e) {
    ConversionNotice notice;
    // With job 7 running, an event with id 6 gives Kind::None and leaves the queue alone.
    if (!running_ || e.id != static_cast<int>(job_)) return notice;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unread_.empty()) return notice;
        notice = std::move(unread_.front());
        unread_.erase(unread_.begin());
    }
    workerWaits_.notify_all();
    if (notice.kind == ConversionNotice::Kind::Finished) {
        running_ = false;
        // Swapping with an empty string gives up the buffer, which clear() need not do.
        std::string().swap(recordingPath_);
        std::string().swap(convertedPath_);
    }
    return notice;
}

void ConversionService::SetLockstep(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lockstep_ = on;
    }
    workerWaits_.notify_all();
}

void ConversionService::WaitForNotice() {
    if (!running_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // This ends because a running job still has at least its Finished notice to be read.
    readerWaits_.wait(lock, [this] { return !unread_.empty(); });
}

}  // namespace session
