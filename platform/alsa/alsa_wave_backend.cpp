// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/alsa_wave_backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/cd_line_input.h"
#include "platform/wave_header_queue.h"

namespace platform::alsa {

namespace {

using Clock = std::chrono::steady_clock;

// The PCM's own buffer.
constexpr unsigned kLatencyUs = 100000;
// Failures allowed in one Transfer. With kWaitMs a stalled PCM holds the worker for about 3 * 100
// ms.
constexpr int kRecoverAttempts = 3;
constexpr int kWaitMs = 100;
constexpr size_t kScratchBytes = 8192;

// The worker moves 10 ms at a time; output keeps four of them written ahead.
uint64_t ChunkFrames(uint32_t rate) {
    // 44100 Hz gives 441 frames and 8000 Hz gives 80; rates below 3200 Hz are held at 32. The
    // upper limit is 4096 frames, which at two bytes a mono frame just fills the scratch buffer.
    return std::clamp<uint64_t>(rate / 100, 32, kScratchBytes / 2);
}

// Rounded down, so a wait may end a moment early; the workers check the clock again after each
// wait.
Clock::duration FramesToDuration(uint64_t frames, uint32_t rate) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frames * 1000000000ull / rate));
}

// Whole frames, rounded down: 15 ms at 22050 Hz is 330.75 and gives 330. A time at or before the
// start gives 0, as a negative span would turn into a huge unsigned number.
uint64_t FramesSince(Clock::time_point start, Clock::time_point now, uint32_t rate) {
    if (now <= start) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    return static_cast<uint64_t>(ns) * rate / 1000000000ull;
}

const char* EnvOr(const char* name, const char* fallback) {
    // A variable set to nothing counts as unset.
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The CD line unless LENTARO_WAVEIN names a capture PCM.
const char* CapturePcmName() {
    const char* name = EnvOr("LENTARO_WAVEIN", "cd");
    // Null stands for the CD line throughout this backend: no PCM is opened then, and Device::pcm
    // stays null.
    return std::string_view(name) == "cd" ? nullptr : name;
}

snd_pcm_format_t PcmFormat(const WaveFormat& f) {
    return f.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
}

// Mono at the format's rate, and playback starting as soon as a chunk is there
// (ALSA's default waits for a full buffer, which a short sound never fills).
int Configure(snd_pcm_t* pcm, const WaveFormat& f, bool playback) {
    if (snd_pcm_set_params(pcm, PcmFormat(f), SND_PCM_ACCESS_RW_INTERLEAVED, 1, f.samplesPerSec, 1, kLatencyUs) < 0) {
        return kWaveErrorBadFormat;
    }
    // Playback starts once one chunk, about 10 ms, is in the PCM. If the threshold cannot be set,
    // the device keeps its default and still opens.
    if (playback) {
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm, sw) == 0 &&
            snd_pcm_sw_params_set_start_threshold(pcm, sw, ChunkFrames(f.samplesPerSec)) == 0) {
            snd_pcm_sw_params(pcm, sw);
        }
    }
    return kWaveOk;
}

// Eight-bit samples are unsigned with their middle at 0x80; sixteen-bit samples are signed and
// rest at 0.
void FillSilence(uint8_t* out, size_t bytes, uint16_t bits) { std::memset(out, bits == 8 ? 0x80 : 0, bytes); }

}  // namespace

// One slot for an open wave device, kept and used again after a close; its address is the handle
// the program holds. Calls change the queue and the flags under the mutex and notify `wake`, while
// the worker moves the audio and returns the buffers.
struct AlsaWaveBackend::Device {
    explicit Device(bool isInput) : input(isInput) {}

    const bool input;
    std::mutex mutex;
    std::condition_variable wake;      // the worker waits here
    std::condition_variable resetDone; // the caller of a reset waits here
    std::thread worker;

    // Set while closed, read by the worker only after it starts.
    bool open = false;
    WaveFormat format{};
    WindowHandle target = nullptr;
    snd_pcm_t* pcm = nullptr;  // nullptr: the input listens to the CD line
    CdLineInput line;

    // Guarded by mutex.
    HeaderQueue queue;
    bool quit = false;
    bool resetRequested = false;
    bool started = false;       // input
    bool startPending = false;  // input: the worker has not begun the run yet
    uint32_t frontFilled = 0;   // input: bytes recorded into the front buffer
    // Buffers before this index are fully written but stay queued until they have been heard, so
    // it must drop by one whenever the front is popped.
    size_t writeIndex = 0;      // output: queue index of the buffer being written
    uint64_t writeOffset = 0;   // output: frames of it written

    uint8_t scratch[kScratchBytes] = {};  // input heard while no buffer is queued

    void RunOutput();
    void RunInput();
    bool Transfer(uint8_t* data, uint64_t frames);
    void ReadFrames(uint8_t* data, uint64_t frames);
};

// ---- workers ----

// Non-blocking I/O with bounded waits, so that a PCM that stops moving can hold
// the worker (and a reset waiting for it) only briefly.
bool AlsaWaveBackend::Device::Transfer(uint8_t* data, uint64_t frames) {
    const uint32_t align = format.blockAlign;
    int failures = 0;
    // Failures add up over the whole call and are not cleared by progress, so a PCM that keeps
    // breaking cannot hold the worker without end.
    while (frames > 0 && failures < kRecoverAttempts) {
        const snd_pcm_sframes_t n = input ? snd_pcm_readi(pcm, data, frames) : snd_pcm_writei(pcm, data, frames);
        if (n == -EAGAIN) {
            const int ready = snd_pcm_wait(pcm, kWaitMs);
            // Zero means the wait timed out, which counts as a failure but needs no recovery; a
            // negative value is an error to recover from.
            if (ready <= 0) {
                ++failures;
                if (ready < 0) snd_pcm_recover(pcm, ready, 1);
            }
            continue;
        }
        if (n < 0) {
            // Underrun, overrun or suspend: recover and go on; what was lost is lost.
            ++failures;
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) break;
            continue;
        }
        // A call may move fewer frames than asked: if 200 of 441 are taken in 16-bit mono, the
        // pointer moves 400 bytes and 241 frames remain.
        data += static_cast<uint64_t>(n) * align;
        frames -= static_cast<uint64_t>(n);
    }
    return frames == 0;
}

// Fills the whole span whatever the PCM does, so the caller can count `frames` as recorded. After
// a failure even the part that was read is overwritten with silence.
void AlsaWaveBackend::Device::ReadFrames(uint8_t* data, uint64_t frames) {
    if (!Transfer(data, frames)) {
        // The capture PCM fell silent: the buffer still fills, with silence.
        FillSilence(data, frames * format.blockAlign, format.bitsPerSample);
    }
}

// Plays the queue by the steady clock, not by the PCM's own position. A run begins when a buffer
// arrives in an empty queue; buffers are written up to `lead` frames ahead and returned when the
// clock says they have been heard.
void AlsaWaveBackend::Device::RunOutput() {
    const uint32_t rate = format.samplesPerSec;
    const uint32_t align = format.blockAlign;
    const uint64_t chunk = ChunkFrames(rate);
    // At 44100 Hz this is 4 * 441 = 1764 frames, or 40 ms.
    const uint64_t lead = 4 * chunk;
    bool running = false;
    Clock::time_point runStart;
    uint64_t written = 0;     // frames of this run handed to the PCM
    uint64_t frontStart = 0;  // frames of this run before the front buffer

    std::unique_lock lock(mutex);
    while (!quit) {
        if (resetRequested) {
            // Drop throws away what is still unheard and stops the PCM; it must be prepared again
            // before the next write. The buffers then go back in queue order, and only after that
            // is the waiting caller released.
            snd_pcm_drop(pcm);
            snd_pcm_prepare(pcm);
            while (WaveHeader* h = queue.PopFront()) PostWaveEvent(target, EventType::WaveOutDone, h);
            running = false;
            resetRequested = false;
            resetDone.notify_all();
            continue;
        }
        if (queue.Empty()) {
            // An empty queue ends the run, so time spent idle is not counted as heard when the
            // next buffer comes.
            running = false;
            wake.wait(lock);
            continue;
        }
        if (!running) {
            running = true;
            runStart = Clock::now();
            written = frontStart = 0;
            writeIndex = 0;
            writeOffset = 0;
        }
        const uint64_t heard = FramesSince(runStart, Clock::now(), rate);
        WaveHeader* front = queue.Front();
        // Ends add up from the run's start, so rounding does not build up: two buffers of 4410
        // frames at 44100 Hz are due back at 100 ms and 200 ms.
        const uint64_t frontEnd = frontStart + front->bufferLength / align;
        // A buffer goes back when it has been both written in full (writeIndex is past it) and
        // heard. The program may reuse its memory from then on.
        if (writeIndex > 0 && heard >= frontEnd) {
            queue.PopFront();
            --writeIndex;
            frontStart = frontEnd;
            PostWaveEvent(target, EventType::WaveOutDone, front);
            continue;
        }
        if (writeIndex < queue.Size() && written < heard + lead) {
            const WaveHeader* h = queue.At(writeIndex);
            const uint64_t frames = h->bufferLength / align;
            // Also passes over a buffer too short for one frame: it counts as 0 frames and goes
            // back as soon as it reaches the front and its turn has come.
            if (writeOffset >= frames) {
                ++writeIndex;
                writeOffset = 0;
                continue;
            }
            const uint64_t n = std::min(chunk, frames - writeOffset);
            uint8_t* data = h->data + writeOffset * align;
            // The lock is released while the PCM may block, so calls can queue more meanwhile. The
            // buffer stays queued, and handing it back is this worker's job, so it is not returned
            // in the middle of the write.
            lock.unlock();
            Transfer(data, n);
            lock.lock();
            // The reset at the top of the loop ends this run, so its counts no longer matter.
            if (resetRequested) continue;
            // Counted even if Transfer failed: the clock runs on, and the buffers are returned on
            // time with a PCM that takes nothing.
            writeOffset += n;
            written += n;
            continue;
        }
        // Sleeps until the front is due back or the lead has room, whichever is sooner. One of the
        // two applies, since the queue is not empty. In the second case written is at least heard
        // + lead, so written - lead cannot wrap.
        Clock::time_point next = Clock::time_point::max();
        if (writeIndex > 0) next = runStart + FramesToDuration(frontEnd, rate);
        if (writeIndex < queue.Size()) next = std::min(next, runStart + FramesToDuration(written - lead, rate));
        wake.wait_until(lock, next);
    }
}

// Records in one of two ways: from a capture PCM, a chunk at a time as the clock makes it due, or
// from the CD line, polled every few milliseconds. In both, audio that finds no buffer queued goes
// to scratch and is lost.
void AlsaWaveBackend::Device::RunInput() {
    const uint32_t rate = format.samplesPerSec;
    const uint32_t align = format.blockAlign;
    const uint64_t chunk = ChunkFrames(rate);
    Clock::time_point runStart;
    uint64_t heard = 0;  // frames of this run read

    std::unique_lock lock(mutex);
    while (!quit) {
        if (resetRequested) {
            if (pcm) {
                // Stops the capture and readies the PCM for a later InStart. The half-filled front
                // buffer is kept and goes back with the others below.
                snd_pcm_drop(pcm);
                snd_pcm_prepare(pcm);
            } else if (started && !startPending) {
                // What the line still holds was played before the reset: it is kept.
                FillFromLine(line, queue, frontFilled, static_cast<uint16_t>(align), target, scratch, sizeof scratch,
                             FramesSince(runStart, Clock::now(), rate), true);
            }
            ReturnInputBuffers(queue, frontFilled, target);
            frontFilled = 0;
            // Recording stays off after a reset until InStart is called again; buffers may be
            // queued before that.
            started = startPending = false;
            resetRequested = false;
            resetDone.notify_all();
            continue;
        }
        if (startPending) {
            // The run's clock starts here on the worker, together with the PCM or the line, not at
            // the moment InStart was called.
            startPending = false;
            runStart = Clock::now();
            heard = 0;
            if (pcm) {
                snd_pcm_start(pcm);
            } else {
                line.Start();
            }
            continue;
        }
        if (!started) {
            wake.wait(lock);
            continue;
        }
        if (!pcm) {
            // The line paces itself; the clock counts only silence.
            FillFromLine(line, queue, frontFilled, static_cast<uint16_t>(align), target, scratch, sizeof scratch,
                         FramesSince(runStart, Clock::now(), rate), false);
            wake.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        // A chunk is read once it should have been recorded: at 44100 Hz the first at 10 ms, the
        // second at 20 ms. After a delay the loop catches up without sleeping.
        const Clock::time_point due = runStart + FramesToDuration(heard + chunk, rate);
        if (Clock::now() < due) {
            wake.wait_until(lock, due);
            continue;
        }
        WaveHeader* h = queue.Front();
        uint8_t* data = scratch;
        uint64_t n = chunk;
        uint32_t capacity = 0;
        if (h) {
            // Whole frames only: 1001 bytes of 16-bit mono count as 1000. The read is cut to what
            // the buffer still lacks, so 1000 frames at 44100 Hz fill as 441, 441 and 118.
            capacity = h->bufferLength - h->bufferLength % align;
            n = std::min<uint64_t>(chunk, (capacity - frontFilled) / align);
            data = h->data + frontFilled;
        }
        // Queueing and resets stay possible during the read. A reset waits for the next turn of
        // the loop, so the frames just read are still counted into the front buffer.
        lock.unlock();
        ReadFrames(data, n);
        lock.lock();
        heard += n;
        // The frames went to scratch. A buffer queued during the read starts with the next chunk.
        if (!h) continue;
        frontFilled += static_cast<uint32_t>(n * align);
        if (frontFilled == capacity) {
            // Popped and given its length before the event is posted, so whoever receives the
            // event finds a finished header.
            queue.PopFront();
            h->bytesRecorded = capacity;
            frontFilled = 0;
            PostWaveEvent(target, EventType::WaveInData, h);
        }
    }
}

// ---- the backend ----

AlsaWaveBackend::AlsaWaveBackend() {
    // The slots exist from the start, but no PCM is opened and no worker runs until Open.
    for (auto& d : in_) d = std::make_unique<Device>(true);
    for (auto& d : out_) d = std::make_unique<Device>(false);
}

AlsaWaveBackend::~AlsaWaveBackend() {
    // Whatever the program left open is closed, its buffers forgotten.
    for (auto* slots : {in_, out_}) {
        for (size_t i = 0; i < kMaxDevices; ++i) {
            Device& d = *slots[i];
            if (!d.open) continue;
            {
                std::lock_guard lock(d.mutex);
                // Close refuses a device with buffers queued, so the queue is emptied first. No
                // events are posted for these buffers.
                d.queue.Clear();
            }
            Close(d);
        }
    }
}

AlsaWaveBackend& AlsaWaveBackend::Install() {
    // Built on the first call and destroyed at normal program exit, when the destructor closes
    // what is still open.
    static AlsaWaveBackend backend;
    InstallWaveBackend(&backend);
    return backend;
}

AlsaWaveBackend::Device* AlsaWaveBackend::FindIn(WaveIn device) const {
    for (const auto& d : in_) {
        // The handle is compared with the addresses of open slots and not followed, so an unknown
        // or closed one gives null.
        if (d->open && reinterpret_cast<WaveIn>(d.get()) == device) return d.get();
    }
    return nullptr;
}

AlsaWaveBackend::Device* AlsaWaveBackend::FindOut(WaveOut device) const {
    for (const auto& d : out_) {
        if (d->open && reinterpret_cast<WaveOut>(d.get()) == device) return d.get();
    }
    return nullptr;
}

bool AlsaWaveBackend::RecordsCdLine() { return CapturePcmName() == nullptr; }

int AlsaWaveBackend::InputDeviceCount() {
    const char* name = CapturePcmName();
    if (!name) return 1;
    snd_pcm_t* pcm = nullptr;
    // Opened just to see whether it can be. Non-blocking mode makes a busy PCM fail at once, so
    // one held elsewhere for exclusive use counts as absent.
    if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return 0;
    snd_pcm_close(pcm);
    return 1;
}

// Takes the first closed slot, opens and sets up the PCM, and starts the worker last. The slot is
// marked open only after everything that can be refused has succeeded, so an error leaves it free.
int AlsaWaveBackend::Open(std::unique_ptr<Device>* slots, const WaveFormat* format, WindowHandle target,
                          Device** opened) {
    if (!IsSupportedWaveFormat(format)) return kWaveErrorBadFormat;
    Device* d = nullptr;
    for (size_t i = 0; i < kMaxDevices && !d; ++i) {
        if (!slots[i]->open) d = slots[i].get();
    }
    if (!d) return kWaveErrorGeneric;

    snd_pcm_t* pcm = nullptr;
    const char* name = d->input ? CapturePcmName() : EnvOr("LENTARO_WAVEOUT", "default");
    // Null only for an input on the CD line, which needs no PCM.
    if (name) {
        const int rc =
            snd_pcm_open(&pcm, name, d->input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (rc < 0) {
            std::fprintf(stderr, "lentaro: wave %s device %s: %s\n", d->input ? "in" : "out", name, snd_strerror(rc));
            return kWaveErrorNoDevice;
        }
        if (int code = Configure(pcm, *format, !d->input)) {
            std::fprintf(stderr, "lentaro: wave %s device %s does not take %u Hz %u-bit mono\n",
                         d->input ? "in" : "out", name, format->samplesPerSec, format->bitsPerSample);
            // The slot does not own the PCM yet, so it is closed here.
            snd_pcm_close(pcm);
            return code;
        }
    } else {
        d->line.Open(format->samplesPerSec, format->bitsPerSample);
    }

    d->format = *format;
    d->target = target;
    d->pcm = pcm;
    // The slot may carry state from an earlier use. No worker runs on it now, so no lock is taken,
    // and all of this must be in place before the thread starts.
    d->queue.Clear();
    d->quit = d->resetRequested = d->started = d->startPending = false;
    d->frontFilled = 0;
    d->writeIndex = 0;
    d->writeOffset = 0;
    d->open = true;
    d->worker = std::thread([d] { d->input ? d->RunInput() : d->RunOutput(); });
    *opened = d;
    return kWaveOk;
}

// Fails while buffers are queued, so the program must wait for them or reset first. Otherwise it
// ends the worker, then closes the PCM and frees the slot.
int AlsaWaveBackend::Close(Device& d) {
    {
        std::lock_guard lock(d.mutex);
        if (!d.queue.Empty()) return kWaveErrorStillPlaying;
        d.quit = true;
    }
    d.wake.notify_all();
    // Joined without holding the mutex, which the worker needs to see `quit`. Afterwards nothing
    // else uses the PCM, so it can be drained and closed.
    d.worker.join();
    if (d.pcm) {
        // Playback: let the last frames out (a file PCM writes them now).
        if (!d.input && snd_pcm_nonblock(d.pcm, 0) == 0) snd_pcm_drain(d.pcm);
        snd_pcm_close(d.pcm);
        d.pcm = nullptr;
    }
    d.open = false;
    return kWaveOk;
}

// Leaves the work to the worker, the one thread that touches the PCM during a run, and returns
// once it is done. The worker may first have to finish a Transfer, which its failure limit keeps
// short.
void AlsaWaveBackend::Reset(Device& d) {
    std::unique_lock lock(d.mutex);
    d.resetRequested = true;
    d.wake.notify_all();
    // Waiting gives up the mutex so that the worker can take it; the condition is tested again
    // after each wake-up.
    d.resetDone.wait(lock, [&d] { return !d.resetRequested; });
}

// ---- the calls ----

namespace {

// Runs `op` on an open device under its lock.
template <class Op>
int Locked(AlsaWaveBackend::Device* d, Op op) {
    // The Find functions give null for a handle that is not open, which becomes an error here for
    // every call that uses this helper.
    if (!d) return kWaveErrorInvalidHandle;
    std::lock_guard lock(d->mutex);
    return op(*d);
}

}  // namespace

int AlsaWaveBackend::InOpen(WaveIn* device, const WaveFormat* format, WindowHandle target) {
    if (!device) return kWaveErrorGeneric;
    // Asked before Open, so a missing device is reported even when the format is bad as well.
    if (InputDeviceCount() == 0) return kWaveErrorNoDevice;
    Device* d = nullptr;
    if (int code = Open(in_, format, target, &d)) return code;
    *device = reinterpret_cast<WaveIn>(d);
    return kWaveOk;
}

int AlsaWaveBackend::InPrepareHeader(WaveIn device, WaveHeader* header) {
    return Locked(FindIn(device), [&](Device& d) { return d.queue.Prepare(header); });
}

int AlsaWaveBackend::InUnprepareHeader(WaveIn device, WaveHeader* header) {
    return Locked(FindIn(device), [&](Device& d) { return d.queue.Unprepare(header); });
}

int AlsaWaveBackend::InAddBuffer(WaveIn device, WaveHeader* header) {
    return Locked(FindIn(device), [&](Device& d) {
        // A buffer without room for one frame could not take any audio. A null header is left for
        // Enqueue to judge.
        if (header && header->bufferLength < d.format.blockAlign) return kWaveErrorGeneric;
        if (int code = d.queue.Enqueue(header)) return code;
        // The lock is still held, so the worker cannot take the buffer before its count is
        // cleared.
        header->bytesRecorded = 0;
        d.wake.notify_all();
        return kWaveOk;
    });
}

int AlsaWaveBackend::InStart(WaveIn device) {
    return Locked(FindIn(device), [](Device& d) {
        // A second start during a run changes nothing; setting startPending again would restart
        // the clock.
        if (!d.started) {
            d.started = d.startPending = true;
            d.wake.notify_all();
        }
        return kWaveOk;
    });
}

int AlsaWaveBackend::InReset(WaveIn device) {
    // Not run through Locked: Reset takes the mutex itself, and locking it twice from one thread
    // would hang.
    Device* d = FindIn(device);
    if (!d) return kWaveErrorInvalidHandle;
    Reset(*d);
    return kWaveOk;
}

int AlsaWaveBackend::InClose(WaveIn device) {
    Device* d = FindIn(device);
    return d ? Close(*d) : kWaveErrorInvalidHandle;
}

int AlsaWaveBackend::OutOpen(WaveOut* device, const WaveFormat* format, WindowHandle target) {
    if (!device) return kWaveErrorGeneric;
    Device* d = nullptr;
    if (int code = Open(out_, format, target, &d)) return code;
    *device = reinterpret_cast<WaveOut>(d);
    return kWaveOk;
}

int AlsaWaveBackend::OutPrepareHeader(WaveOut device, WaveHeader* header) {
    return Locked(FindOut(device), [&](Device& d) { return d.queue.Prepare(header); });
}

int AlsaWaveBackend::OutUnprepareHeader(WaveOut device, WaveHeader* header) {
    return Locked(FindOut(device), [&](Device& d) { return d.queue.Unprepare(header); });
}

int AlsaWaveBackend::OutWrite(WaveOut device, WaveHeader* header) {
    return Locked(FindOut(device), [&](Device& d) {
        // This alone starts playback if the queue was empty. During a run the buffer follows the
        // one before it without a gap.
        if (int code = d.queue.Enqueue(header)) return code;
        d.wake.notify_all();
        return kWaveOk;
    });
}

int AlsaWaveBackend::OutReset(WaveOut device) {
    Device* d = FindOut(device);
    if (!d) return kWaveErrorInvalidHandle;
    Reset(*d);
    return kWaveOk;
}

int AlsaWaveBackend::OutClose(WaveOut device) {
    Device* d = FindOut(device);
    if (!d) return kWaveErrorInvalidHandle;
    // Read before the close, since the slot may be opened again with another window afterwards.
    // The close event is posted only when Close succeeds.
    const WindowHandle target = d->target;
    if (int code = Close(*d)) return code;
    PostWaveEvent(target, EventType::WaveOutClose, nullptr);
    return kWaveOk;
}

}  // namespace platform::alsa
