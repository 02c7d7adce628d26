// SPDX-License-Identifier: GPL-3.0-or-later
// Playback of the converted file while its conversion still writes it. No
// byte is read before the conversion has handed it to the file. When the
// playback catches up, the last sample sent falls to silence, silence goes
// out until enough is written, then the sound rises from silence to the next
// sample: a wait is heard as a gap, never as a click, and no frame is lost.
// A cycle goes round only once the file is whole: until then its last few
// milliseconds wait, so the join can fade there once the end is known.
// A climb starts there too: what was heard before that join is no pass.
#include <algorithm>

#include "wave/loop_join.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

namespace {
constexpr uint32_t kRampDivisor = 200;     // 5 ms into and out of a wait
constexpr uint32_t kWaitDivisor = 20;      // 50 ms of silence each time too little is written
constexpr uint32_t kLeastRunDivisor = 4;   // 250 ms: a shorter buffer could run the device dry
}  // namespace

uint32_t CatchUpRampBytes(const platform::WaveFormat& format) {
    const uint32_t align = format.blockAlign == 2 ? 2 : 1;
    return align * std::max(1u, format.samplesPerSec / kRampDivisor);
}

uint32_t WavePlayer::GrowingStartBytes() const {
    if (!format) return 0;
    const uint32_t chunk = std::min(format->avgBytesPerSec & ~3u, kWaveBufferBytes);
    return 2 * chunk + format->avgBytesPerSec / kLeastRunDivisor;
}

int WavePlayer::StartPlayingGrowing(const std::atomic<uint32_t>* written) {
    if (deviceOpen || !written || settings.playback != PlaybackMode::RealPitch) return kPlayRefused;
    growing = written;
    waitingForMore = false;
    lastSent = 0.0f;
    const int started = StartPlaying();
    if (state != WaveState::Playing) growing = nullptr;
    return started;
}

int WavePlayer::FillGrowingBuffer() {
    FileRecord& played = PlayedFile();
    const uint32_t align = format->blockAlign == 2 ? 2 : 1;
    const bool whole = growing == nullptr;
    uint32_t end = whole ? played.length : growing->load(std::memory_order_acquire);
    if (whole && cycle) end = std::min(end, sectionEnd);
    end -= end % align;
    // The join's bytes are left to the cycled playback once the file is whole.
    if (cycle) {
        const uint32_t join = JoinBytes(*format, 0, end);
        end = end > join ? end - join : 0;
    }
    const uint32_t ramp = CatchUpRampBytes(*format);
    const uint32_t rampSamples = ramp / align;
    uint32_t chunk = format->avgBytesPerSec & ~3u;
    if (chunk > bufferLength) chunk = bufferLength;
    const uint32_t room = waitingForMore ? chunk - ramp : chunk;
    const uint32_t have = end > byteCount ? end - byteCount : 0;
    uint32_t least = std::min(room, format->avgBytesPerSec / kLeastRunDivisor);
    least = std::max(least - least % align, align);
    platform::WaveHeader& header = *headers[currentBuffer];
    uint8_t* out = buffers[currentBuffer];

    if (!whole && have < least) {
        const uint32_t samples = std::max(rampSamples, format->avgBytesPerSec / kWaitDivisor / align);
        for (uint32_t i = 0; i < samples; ++i) {
            const float v = i < rampSamples ? lastSent * static_cast<float>(rampSamples - 1 - i) / rampSamples : 0.0f;
            PutSampleValue(out + i * align, align, v);
        }
        header.bufferLength = samples * align;
        lastSent = 0.0f;
        waitingForMore = true;
        return 0;
    }

    uint32_t want = std::min(room, have);
    want -= want % align;
    uint8_t* data = waitingForMore ? out + ramp : out;
    const int64_t got = want ? platform::files::Read(played.handle, data, want) : 0;
    if (got < 0) {
        feedState = WaveState::Idle;
        return 1;
    }
    uint32_t read = static_cast<uint32_t>(got);
    read -= read % align;
    uint32_t lead = 0;
    if (waitingForMore) {
        // Up from silence to the sample that comes next.
        float target = 0.0f;
        if (read > 0) {
            target = SampleValue(data, align);
        } else {
            uint8_t next[2] = {};
            if (platform::files::Read(played.handle, next, align) == align) target = SampleValue(next, align);
            platform::files::Seek(played.handle, byteCount);
        }
        for (uint32_t i = 0; i < rampSamples; ++i)
            PutSampleValue(out + i * align, align, target * static_cast<float>(i + 1) / (rampSamples + 1));
        lead = ramp;
        lastSent = target;
        waitingForMore = false;
    }
    if (read > 0) lastSent = SampleValue(data + read - align, align);
    if (lead + read == 0) {
        feedState = WaveState::Idle;
        return 1;
    }
    header.bufferLength = lead + read;
    byteCount += read;
    return 0;
}

}  // namespace wave
