// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Simulated waveform devices on virtual time (testing/virtual_time.h), for tests.
//
// Choosing the devices: there is nothing to choose. Input records the CD line
// (what the disc player plays) unless a test gives its own signal with
// SetInputSignal; SetInputDeviceCount(0) makes a machine with no recording
// device. Output plays into memory (CapturedBytes). LENTARO_WAVEIN and
// LENTARO_WAVEOUT are read by the ALSA devices only.
//
// A buffer of n bytes completes when its playing or recording time has passed,
// counted in exact samples from the moment output began (the first write) or
// input started, buffers back to back without a gap. Completions are posted to
// the target window in queue order. Every call can be made to fail.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cd_line_input.h"
#include "platform/wave_device.h"
#include "platform/wave_header_queue.h"
#include "testing/virtual_time.h"

namespace platform::sim {

enum class SimCall {
    InOpen, InPrepare, InUnprepare, InAddBuffer, InStart, InReset, InClose,
    OutOpen, OutPrepare, OutUnprepare, OutWrite, OutReset, OutClose,
};
constexpr size_t kSimCallCount = static_cast<size_t>(SimCall::OutClose) + 1;

constexpr int kFailAlways = -1;

// Fills `bytes` bytes of input in the open format; `position` counts the bytes
// delivered since the device started.
using InputSignal = std::function<void(uint64_t position, uint8_t* out, size_t bytes)>;

// One buffer as the output device played it.
struct PlayedBuffer {
    const WaveHeader* header = nullptr;
    size_t offset = 0;          // where its bytes begin in CapturedBytes()
    uint32_t bytes = 0;         // bytes heard: fewer than written when a reset cut it
    bool whole = false;         // played to its end
    uint64_t runStartMs = 0;    // virtual time at which this run of back-to-back buffers began
    uint64_t runOffset = 0;     // bytes of the run played before this buffer
    uint32_t bytesPerSec = 0;
    // Virtual time at which the buffer began to play, in (fractional) ms.
    double StartMs() const { return runStartMs + 1000.0 * static_cast<double>(runOffset) / bytesPerSec; }
};

class SimWaveBackend final : public WaveBackend, public VirtualTime::Listener {
public:
    static constexpr size_t kMaxDevices = 4;  // of each direction open at once

    SimWaveBackend();
    ~SimWaveBackend() override;
    SimWaveBackend(const SimWaveBackend&) = delete;
    SimWaveBackend& operator=(const SimWaveBackend&) = delete;

    // The process-wide devices, reset and installed as the waveform backend.
    static SimWaveBackend& Install();

    // Back to a fresh machine: every device forgotten, faults, counters and
    // capture cleared, one input device fed by the CD line.
    void Reset();

    void SetInputDeviceCount(int count);
    void SetInputSignal(InputSignal signal);  // an empty one: the CD line

    // The call fails with `code` `times` times (kFailAlways: every time) after
    // `afterCalls` calls of it have succeeded.
    void InjectFault(SimCall call, int code = kWaveErrorGeneric, int times = 1, int afterCalls = 0);
    void ClearFaults();

    int OpenInputs() const;
    int OpenOutputs() const;
    // Headers prepared and not unprepared, including those a device was closed with.
    int PreparedHeaders() const;

    const std::vector<uint8_t>& CapturedBytes() const { return captured_; }
    const std::vector<PlayedBuffer>& PlayedBuffers() const { return played_; }
    void ClearCapture();

    int InputDeviceCount() override;
    bool RecordsCdLine() override { return !signal_ && inputDeviceCount_ > 0; }
    int InOpen(WaveIn* device, const WaveFormat* format, WindowHandle target) override;
    int InPrepareHeader(WaveIn device, WaveHeader* header) override;
    int InUnprepareHeader(WaveIn device, WaveHeader* header) override;
    int InAddBuffer(WaveIn device, WaveHeader* header) override;
    int InStart(WaveIn device) override;
    int InReset(WaveIn device) override;
    int InClose(WaveIn device) override;

    int OutOpen(WaveOut* device, const WaveFormat* format, WindowHandle target) override;
    int OutPrepareHeader(WaveOut device, WaveHeader* header) override;
    int OutUnprepareHeader(WaveOut device, WaveHeader* header) override;
    int OutWrite(WaveOut device, WaveHeader* header) override;
    int OutReset(WaveOut device) override;
    int OutClose(WaveOut device) override;

    void AdvanceTo(uint64_t nowMs) override;

private:
    struct Fault {
        int code = kWaveOk;
        int times = 0;
        int skip = 0;
    };
    struct InDevice {
        bool open = false;
        WaveFormat format{};
        WindowHandle target = nullptr;
        HeaderQueue queue;
        bool started = false;
        uint64_t startMs = 0;
        uint64_t samplesDone = 0;   // since start
        uint32_t frontFilled = 0;   // bytes recorded into the front buffer
        CdLineInput line;
    };
    struct OutDevice {
        bool open = false;
        WaveFormat format{};
        WindowHandle target = nullptr;
        HeaderQueue queue;
        bool running = false;       // a run of back-to-back buffers is playing
        uint64_t runStartMs = 0;
        uint64_t runDone = 0;       // bytes of the run's completed buffers
    };

    int Check(SimCall call);
    // Finds the open device, applies the call's fault, then runs `op` on it.
    template <class Handle, class Op>
    int Call(Handle device, SimCall call, Op op);
    InDevice* Find(WaveIn device);
    OutDevice* Find(WaveOut device);
    void Record(InDevice& d, uint64_t nowMs);
    void Fill(InDevice& d, uint8_t* out, size_t bytes);
    void Play(OutDevice& d, uint64_t nowMs);
    void Capture(const OutDevice& d, const WaveHeader* h, uint32_t bytes, bool whole);
    uint64_t PlayedBytes(const OutDevice& d, uint64_t nowMs) const;
    void ForgetDevices();

    InDevice in_[kMaxDevices];
    OutDevice out_[kMaxDevices];
    Fault faults_[kSimCallCount];
    int inputDeviceCount_ = 1;
    InputSignal signal_;
    int preparedAtClose_ = 0;
    std::vector<uint8_t> captured_;
    std::vector<PlayedBuffer> played_;
    uint8_t scratch_[4096] = {};  // input heard while no buffer is queued
};

}  // namespace platform::sim
