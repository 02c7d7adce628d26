// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waveform input and output devices. Buffers come back to the target window as
// events in exactly the order they were queued: WaveInData (with the header and
// its recorded byte count), WaveOutDone, and WaveOutClose after a close. Every
// call returns 0 on success and a failure code otherwise.
#include <cstdint>

#include "platform/wave_format.h"
#include "platform/window_system.h"

namespace platform {

struct WaveInDevice;
struct WaveOutDevice;
using WaveIn = WaveInDevice*;
using WaveOut = WaveOutDevice*;

constexpr int kWaveOk = 0;
constexpr int kWaveErrorGeneric = 1;     // the call failed
constexpr int kWaveErrorNoDevice = 2;    // there is no such device (no recording device)
constexpr int kWaveErrorInvalidHandle = 5;  // not an open device
constexpr int kWaveErrorBadFormat = 32;  // the device refuses the format
constexpr int kWaveErrorStillPlaying = 33;  // close with buffers still queued
constexpr int kWaveErrorUnprepared = 34;    // header not prepared

class WaveBackend {
public:
    virtual ~WaveBackend() = default;

    virtual int InputDeviceCount() = 0;
    // The input records the CD line (not a sound card's capture).
    virtual bool RecordsCdLine() { return false; }
    virtual int InOpen(WaveIn* device, const WaveFormat* format, WindowHandle target) = 0;
    virtual int InPrepareHeader(WaveIn device, WaveHeader* header) = 0;
    virtual int InUnprepareHeader(WaveIn device, WaveHeader* header) = 0;
    virtual int InAddBuffer(WaveIn device, WaveHeader* header) = 0;
    virtual int InStart(WaveIn device) = 0;
    // Stops recording; every queued buffer comes back, the one being filled with
    // the bytes recorded so far, the others with none.
    virtual int InReset(WaveIn device) = 0;
    virtual int InClose(WaveIn device) = 0;

    virtual int OutOpen(WaveOut* device, const WaveFormat* format, WindowHandle target) = 0;
    virtual int OutPrepareHeader(WaveOut device, WaveHeader* header) = 0;
    virtual int OutUnprepareHeader(WaveOut device, WaveHeader* header) = 0;
    // Plays after the buffers already queued, without a gap.
    virtual int OutWrite(WaveOut device, WaveHeader* header) = 0;
    // Stops at once; every queued buffer comes back as WaveOutDone.
    virtual int OutReset(WaveOut device) = 0;
    // Closes the device; WaveOutClose follows.
    virtual int OutClose(WaveOut device) = 0;
};

void InstallWaveBackend(WaveBackend* backend);
WaveBackend& Waves();

}  // namespace platform
