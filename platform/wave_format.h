// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace platform {

#pragma pack(push, 1)
// The leading bytes of the format block; the exported "fmt " chunk copies it as it is.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

constexpr uint16_t kWaveFormatPcm = 1;

// One buffer handed to a waveform device. The data is the engine's own memory.
struct WaveHeader {
    uint8_t* data;
    uint32_t bufferLength;
    uint32_t bytesRecorded;
    uint32_t flags;
    uint32_t reserved;  // device-private bookkeeping
};

constexpr uint32_t kHeaderDone = 0x1;
constexpr uint32_t kHeaderPrepared = 0x2;
constexpr uint32_t kHeaderInQueue = 0x10;

}  // namespace platform
