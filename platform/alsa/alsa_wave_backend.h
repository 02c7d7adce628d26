// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waveform devices on ALSA, for the real program.
//
// Choosing the devices:
//   LENTARO_WAVEOUT  the ALSA PCM that plays ("default" when unset).
//   LENTARO_WAVEIN   unset or "cd": recording listens to the CD line, that is,
//                    to what the disc player plays (the usual case: drives have
//                    no analog cable today). Any other value names an ALSA
//                    capture PCM ("default", "hw:1,0", "plughw:CARD=USB", ...);
//                    there is then one input device if it can be opened, else none.
//
// Each open device has one worker thread that works through its queue in
// order, paced by a steady clock as well as by the PCM, so that a buffer never
// completes before its audio has had time to play or be heard, even on PCMs
// that do not block (null, file). The worker posts each completion to the
// target window; it touches nothing but the device's own guarded state and the
// buffers queued on it.
#include <cstddef>
#include <memory>

#include "platform/wave_device.h"

namespace platform::alsa {

class AlsaWaveBackend final : public WaveBackend {
public:
    static constexpr size_t kMaxDevices = 4;  // of each direction open at once

    AlsaWaveBackend();
    ~AlsaWaveBackend() override;
    AlsaWaveBackend(const AlsaWaveBackend&) = delete;
    AlsaWaveBackend& operator=(const AlsaWaveBackend&) = delete;

    // The process-wide devices, installed as the waveform backend.
    static AlsaWaveBackend& Install();

    int InputDeviceCount() override;
    bool RecordsCdLine() override;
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

    struct Device;

private:
    Device* FindIn(WaveIn device) const;
    Device* FindOut(WaveOut device) const;
    int Open(std::unique_ptr<Device>* slots, const WaveFormat* format, WindowHandle target, Device** opened);
    int Close(Device& d);
    void Reset(Device& d);

    std::unique_ptr<Device> in_[kMaxDevices];
    std::unique_ptr<Device> out_[kMaxDevices];
};

}  // namespace platform::alsa
