// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave engine's own state, for tests that set up a case no user action
// reaches directly (a recording file of given bytes, a section at a byte, an
// almost full disk) or that look at its buffers.
#include "wave/wave_player.h"

namespace wave {

struct WavePlayerTestAccess {
    explicit WavePlayerTestAccess(WavePlayer& p)
        : files(p.files),
          sectionStart(p.sectionStart),
          sectionEnd(p.sectionEnd),
          freeDiskBytes(p.freeDiskBytes),
          cycle(p.cycle),
          recordingAvailable(p.recordingAvailable),
          deviceOpen(p.deviceOpen),
          headers(p.headers),
          buffers(p.buffers),
          bufferLength(p.bufferLength),
          byteCount(p.byteCount),
          convertedStep(p.convertedStep),
          settings(p.settings) {}

    FileRecord (&files)[2];
    uint32_t& sectionStart;
    uint32_t& sectionEnd;
    uint32_t& freeDiskBytes;
    bool& cycle;
    bool& recordingAvailable;
    bool& deviceOpen;
    platform::WaveHeader* (&headers)[2];
    uint8_t* (&buffers)[2];
    uint32_t& bufferLength;
    uint32_t& byteCount;  // playback: the next byte of the played file to read
    std::optional<conversion::StretchStep>& convertedStep;
    // As the engine holds them, unchecked; ApplySettings is the user's way.
    WaveSettings& settings;
};

}  // namespace wave
