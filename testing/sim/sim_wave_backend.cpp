// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/sim/sim_wave_backend.h"

#include <algorithm>
#include <utility>

namespace platform::sim {

namespace {

// Room reserved up front so capturing never allocates while audio runs; a test
// that plays longer than this only grows the capture.
constexpr size_t kCaptureReserveBytes = 16u << 20;
constexpr size_t kCaptureReserveBuffers = 4096;

}  // namespace

SimWaveBackend::SimWaveBackend() {
    captured_.reserve(kCaptureReserveBytes);
    played_.reserve(kCaptureReserveBuffers);
    // Registered for as long as the backend exists; Reset leaves this alone, so the instance is
    // never added twice.
    VirtualTime::Instance().AddListener(this, 20);
}

SimWaveBackend::~SimWaveBackend() { VirtualTime::Instance().RemoveListener(this); }

// The one instance is emptied on each call, so devices, faults and captures of an earlier test do
// not carry over.
SimWaveBackend& SimWaveBackend::Install() {
    static SimWaveBackend backend;
    backend.Reset();
    InstallWaveBackend(&backend);
    return backend;
}

void SimWaveBackend::Reset() {
    ForgetDevices();
    ClearFaults();
    ClearCapture();
    inputDeviceCount_ = 1;
    // Without a signal the input devices take their sound from the line.
    signal_ = nullptr;
    preparedAtClose_ = 0;
}

// Devices are closed on the spot: queued headers are dropped without being returned, and no event
// is posted.
void SimWaveBackend::ForgetDevices() {
    for (InDevice& d : in_) {
        d.open = false;
        d.queue.Clear();
        d.started = false;
    }
    for (OutDevice& d : out_) {
        d.open = false;
        d.queue.Clear();
        d.running = false;
    }
}

void SimWaveBackend::SetInputDeviceCount(int count) { inputDeviceCount_ = std::max(count, 0); }
void SimWaveBackend::SetInputSignal(InputSignal signal) { signal_ = std::move(signal); }

// Replaces any earlier fault for the same call. First afterCalls calls pass, then times calls
// fail; a negative times fails for good. With times 2 and afterCalls 1 the calls give ok, code,
// code, ok.
void SimWaveBackend::InjectFault(SimCall call, int code, int times, int afterCalls) {
    faults_[static_cast<size_t>(call)] = Fault{code, times, std::max(afterCalls, 0)};
}

void SimWaveBackend::ClearFaults() {
    for (Fault& f : faults_) f = Fault{};
}

// Every call that gets here uses up one step of the fault, first of skip and then of times. A
// negative times is not counted down, so it never runs out.
int SimWaveBackend::Check(SimCall call) {
    Fault& f = faults_[static_cast<size_t>(call)];
    if (f.times == 0) return kWaveOk;
    if (f.skip > 0) {
        --f.skip;
        return kWaveOk;
    }
    if (f.times > 0) --f.times;
    return f.code;
}

int SimWaveBackend::OpenInputs() const {
    return static_cast<int>(std::count_if(std::begin(in_), std::end(in_), [](const InDevice& d) { return d.open; }));
}

int SimWaveBackend::OpenOutputs() const {
    return static_cast<int>(
        std::count_if(std::begin(out_), std::end(out_), [](const OutDevice& d) { return d.open; }));
}

// Headers still prepared when their device closed stay in the count, so closing does not hide
// them.
int SimWaveBackend::PreparedHeaders() const {
    int n = preparedAtClose_;
    for (const InDevice& d : in_) n += d.open ? static_cast<int>(d.queue.PreparedCount()) : 0;
    for (const OutDevice& d : out_) n += d.open ? static_cast<int>(d.queue.PreparedCount()) : 0;
    return n;
}

void SimWaveBackend::ClearCapture() {
    captured_.clear();
    played_.clear();
}

// A handle is the address of its slot. It is compared and not dereferenced, so a wrong value is
// simply not found, and neither is a closed slot.
SimWaveBackend::InDevice* SimWaveBackend::Find(WaveIn device) {
    for (InDevice& d : in_) {
        if (d.open && reinterpret_cast<WaveIn>(&d) == device) return &d;
    }
    return nullptr;
}

SimWaveBackend::OutDevice* SimWaveBackend::Find(WaveOut device) {
    for (OutDevice& d : out_) {
        if (d.open && reinterpret_cast<WaveOut>(&d) == device) return &d;
    }
    return nullptr;
}

template <class Handle, class Op>
int SimWaveBackend::Call(Handle device, SimCall call, Op op) {
    // The handle is checked before the fault, so a call on a bad handle uses up none of it. A
    // failing call returns before op, leaving the device unchanged.
    auto* d = Find(device);
    if (!d) return kWaveErrorInvalidHandle;
    if (int code = Check(call)) return code;
    return op(*d);
}

// ---- input ----

int SimWaveBackend::InputDeviceCount() { return inputDeviceCount_; }

int SimWaveBackend::InOpen(WaveIn* device, const WaveFormat* format, WindowHandle target) {
    if (!device) return kWaveErrorGeneric;
    if (int code = Check(SimCall::InOpen)) return code;
    if (inputDeviceCount_ == 0) return kWaveErrorNoDevice;
    if (!IsSupportedWaveFormat(format)) return kWaveErrorBadFormat;
    // The slots are a fixed array: when all are open, a further open fails.
    auto slot = std::find_if(std::begin(in_), std::end(in_), [](const InDevice& d) { return !d.open; });
    if (slot == std::end(in_)) return kWaveErrorGeneric;
    InDevice& d = *slot;
    d.open = true;
    d.format = *format;
    d.target = target;
    d.queue.Clear();
    d.started = false;
    d.samplesDone = 0;
    // Counts the bytes already written into the front buffer of the queue.
    d.frontFilled = 0;
    d.line.Open(format->samplesPerSec, format->bitsPerSample);
    *device = reinterpret_cast<WaveIn>(&d);
    return kWaveOk;
}

int SimWaveBackend::InPrepareHeader(WaveIn device, WaveHeader* header) {
    return Call(device, SimCall::InPrepare, [&](auto& d) {
        return d.queue.Prepare(header);
    });
}

int SimWaveBackend::InUnprepareHeader(WaveIn device, WaveHeader* header) {
    return Call(device, SimCall::InUnprepare, [&](auto& d) {
        return d.queue.Unprepare(header);
    });
}

int SimWaveBackend::InAddBuffer(WaveIn device, WaveHeader* header) {
    return Call(device, SimCall::InAddBuffer, [&](auto& d) {
        // A buffer has to hold at least one whole sample block, so that recording always has room
        // to fill. A null header is left for Enqueue to judge.
        if (header && header->bufferLength < d.format.blockAlign) return kWaveErrorGeneric;
        // Has to be read before the header is queued. Only a header that becomes the front starts
        // at zero; otherwise the count belongs to a buffer that is being filled.
        const bool wasEmpty = d.queue.Empty();
        if (int code = d.queue.Enqueue(header)) return code;
        header->bytesRecorded = 0;
        if (wasEmpty) d.frontFilled = 0;
        return kWaveOk;
    });
}

// Starting twice keeps the first start time. Record measures from startMs, so setting it again
// would shift the whole recording.
int SimWaveBackend::InStart(WaveIn device) {
    return Call(device, SimCall::InStart, [&](auto& d) {
        if (d.started) return kWaveOk;
        d.started = true;
        d.startMs = VirtualTime::Instance().Now();
        d.samplesDone = 0;
        if (!signal_) d.line.Start();
        return kWaveOk;
    });
}

int SimWaveBackend::InReset(WaveIn device) {
    return Call(device, SimCall::InReset, [&](auto& d) {
        // What the line still holds was heard before the reset: it is kept.
        if (d.started && !signal_) {
            Record(d, VirtualTime::Instance().Now());
            FillFromLine(d.line, d.queue, d.frontFilled, d.format.blockAlign, d.target, scratch_, sizeof scratch_,
                         d.samplesDone, true);
        }
        // Cleared only after the line is emptied, because Record does nothing on a stopped device.
        d.started = false;
        // The waiting buffers go back to the program; the first may be partly filled, hence
        // frontFilled.
        ReturnInputBuffers(d.queue, d.frontFilled, d.target);
        d.frontFilled = 0;
        return kWaveOk;
    });
}

int SimWaveBackend::InClose(WaveIn device) {
    return Call(device, SimCall::InClose, [&](auto& d) {
        // Buffers still queued block the close, so InReset has to come first.
        if (!d.queue.Empty()) return kWaveErrorStillPlaying;
        preparedAtClose_ += static_cast<int>(d.queue.PreparedCount());
        d.queue.Clear();
        d.open = false;
        d.started = false;
        return kWaveOk;
    });
}

// The signal is asked by byte position since the start, so the sound does not depend on how
// buffers are cut. After 100 samples of 2 bytes it is asked for position 200.
void SimWaveBackend::Fill(InDevice& d, uint8_t* out, size_t bytes) {
    signal_(d.samplesDone * d.format.blockAlign, out, bytes);
}

void SimWaveBackend::Record(InDevice& d, uint64_t nowMs) {
    if (!d.started || nowMs <= d.startMs) return;
    const uint32_t blockAlign = d.format.blockAlign;
    // Counted from the start and not step by step, so rounding down does not add up. At 11025
    // samples per second 30 ms give 330, and a full second still gives 11025.
    const uint64_t due = (nowMs - d.startMs) * d.format.samplesPerSec / 1000;
    if (!signal_) {
        // The line paces itself; the clock counts only silence.
        d.samplesDone = due;
        FillFromLine(d.line, d.queue, d.frontFilled, static_cast<uint16_t>(blockAlign), d.target, scratch_,
                     sizeof scratch_, due, false);
        return;
    }
    while (d.samplesDone < due) {
        const uint64_t left = due - d.samplesDone;
        if (WaveHeader* h = d.queue.Front()) {
            // Only whole blocks are recorded: of 1001 bytes with a block of 4, 1000 are used.
            const uint32_t capacity = h->bufferLength - h->bufferLength % blockAlign;
            // Never zero here: a full front buffer is taken off the queue at once, so there is
            // room for at least one block.
            const uint64_t n = std::min<uint64_t>(left, (capacity - d.frontFilled) / blockAlign);
            Fill(d, h->data + d.frontFilled, n * blockAlign);
            d.frontFilled += static_cast<uint32_t>(n * blockAlign);
            d.samplesDone += n;
            if (d.frontFilled == capacity) {
                d.queue.PopFront();
                // The length is set before the event is posted, so that it is there when the
                // program gets the buffer.
                h->bytesRecorded = capacity;
                d.frontFilled = 0;
                PostWaveEvent(d.target, EventType::WaveInData, h);
            }
        } else {
            // Nothing queued: the sound is lost, as on a real card.
            const uint64_t n = std::min<uint64_t>(left, sizeof scratch_ / blockAlign);
            // The signal is still called, so that its position moves on with time. The scratch
            // size limits each step, and the loop goes on until all due samples are used up.
            Fill(d, scratch_, n * blockAlign);
            d.samplesDone += n;
        }
    }
}

// ---- output ----

int SimWaveBackend::OutOpen(WaveOut* device, const WaveFormat* format, WindowHandle target) {
    if (!device) return kWaveErrorGeneric;
    if (int code = Check(SimCall::OutOpen)) return code;
    if (!IsSupportedWaveFormat(format)) return kWaveErrorBadFormat;
    auto slot = std::find_if(std::begin(out_), std::end(out_), [](const OutDevice& d) { return !d.open; });
    if (slot == std::end(out_)) return kWaveErrorGeneric;
    OutDevice& d = *slot;
    d.open = true;
    d.format = *format;
    d.target = target;
    d.queue.Clear();
    d.running = false;
    *device = reinterpret_cast<WaveOut>(&d);
    return kWaveOk;
}

int SimWaveBackend::OutPrepareHeader(WaveOut device, WaveHeader* header) {
    return Call(device, SimCall::OutPrepare, [&](auto& d) {
        return d.queue.Prepare(header);
    });
}

int SimWaveBackend::OutUnprepareHeader(WaveOut device, WaveHeader* header) {
    return Call(device, SimCall::OutUnprepare, [&](auto& d) {
        return d.queue.Unprepare(header);
    });
}

int SimWaveBackend::OutWrite(WaveOut device, WaveHeader* header) {
    return Call(device, SimCall::OutWrite, [&](auto& d) {
        if (int code = d.queue.Enqueue(header)) return code;
        // The first write to an idle device starts a run at the current time. Later writes join
        // the run and play on without a gap.
        if (!d.running) {
            d.running = true;
            d.runStartMs = VirtualTime::Instance().Now();
            d.runDone = 0;
        }
        return kWaveOk;
    });
}

int SimWaveBackend::OutReset(WaveOut device) {
    return Call(device, SimCall::OutReset, [&](auto& d) {
        if (WaveHeader* h = d.queue.Front()) {
            // What has sounded of the front buffer: the bytes of the run so far less those of
            // finished buffers. With 2500 played and 2000 done, 500 bytes of a 1000-byte buffer
            // are captured, not whole. The buffers behind it are returned without being captured.
            const uint64_t heard = PlayedBytes(d, VirtualTime::Instance().Now()) - d.runDone;
            const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(heard, h->bufferLength));
            Capture(d, h, bytes, bytes == h->bufferLength);
        }
        while (WaveHeader* h = d.queue.PopFront()) PostWaveEvent(d.target, EventType::WaveOutDone, h);
        d.running = false;
        return kWaveOk;
    });
}

int SimWaveBackend::OutClose(WaveOut device) {
    return Call(device, SimCall::OutClose, [&](auto& d) {
        // As with the inputs, queued buffers block the close until OutReset has returned them.
        if (!d.queue.Empty()) return kWaveErrorStillPlaying;
        preparedAtClose_ += static_cast<int>(d.queue.PreparedCount());
        d.queue.Clear();
        d.open = false;
        d.running = false;
        PostWaveEvent(d.target, EventType::WaveOutClose, nullptr);
        return kWaveOk;
    });
}

// Counted from the start of the run and rounded down: at 22050 bytes per second 10 ms give 220.
// The result follows the clock alone and may exceed what is queued.
uint64_t SimWaveBackend::PlayedBytes(const OutDevice& d, uint64_t nowMs) const {
    if (!d.running || nowMs <= d.runStartMs) return 0;
    return (nowMs - d.runStartMs) * d.format.avgBytesPerSec / 1000;
}

void SimWaveBackend::Capture(const OutDevice& d, const WaveHeader* h, uint32_t bytes, bool whole) {
    PlayedBuffer p;
    p.header = h;
    // An offset and not a pointer, since captured_ may move when it grows. It has to be taken
    // before the bytes are added.
    p.offset = captured_.size();
    p.bytes = bytes;
    p.whole = whole;
    p.runStartMs = d.runStartMs;
    p.runOffset = d.runDone;
    p.bytesPerSec = d.format.avgBytesPerSec;
    // Copied now, because the program may fill the buffer anew once it is done.
    captured_.insert(captured_.end(), h->data, h->data + bytes);
    played_.push_back(p);
}

void SimWaveBackend::Play(OutDevice& d, uint64_t nowMs) {
    if (!d.running) return;
    const uint64_t played = PlayedBytes(d, nowMs);
    while (WaveHeader* h = d.queue.Front()) {
        // A buffer is done only when its last byte has played. With buffers of 1000 bytes and 2500
        // played, two are returned and the third waits.
        if (d.runDone + h->bufferLength > played) break;
        Capture(d, h, h->bufferLength, true);
        // Advanced after Capture, which stores runDone as the buffer's place within the run.
        d.runDone += h->bufferLength;
        d.queue.PopFront();
        PostWaveEvent(d.target, EventType::WaveOutDone, h);
    }
    // The queue ran dry: the next write starts a new run.
    if (d.queue.Empty()) d.running = false;
}

// Inputs go before outputs, each in slot order, so events posted for the same moment always come
// in the same sequence.
void SimWaveBackend::AdvanceTo(uint64_t nowMs) {
    for (InDevice& d : in_) {
        if (d.open) Record(d, nowMs);
    }
    for (OutDevice& d : out_) {
        if (d.open) Play(d, nowMs);
    }
}

}  // namespace platform::sim
