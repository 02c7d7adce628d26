// SPDX-License-Identifier: GPL-3.0-or-later
// Rec of a passage of a digital source at read speed: its frames are taken
// from the source and converted as the CD line's input would convert them,
// with no device and no waiting for them to play.
#include <algorithm>

#include "platform/cd_line_input.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

namespace {
// The UI thread's own, in static storage: no audio memory after start-up.
platform::CdLineInput converter;
}  // namespace

int WavePlayer::TakePassage(platform::CdPassageSource& source, uint64_t from, uint64_t to) {
    if (state != WaveState::Idle || deviceOpen || !extraBuffer) return kStepFailed;
    UpdateFormat();
    PrepareHeaders();  // the buffers' length in this format
    SetRecordLimit();
    currentBuffer = 0;
    byteCount = 0;
    files[0].length = 0;
    if (CreateRecordingFile(files[0]) != kWaveDone) {
        recordLimit = 0;
        return kRecordFileNotCreated;
    }

    const uint32_t align = format->blockAlign;
    const size_t room = bufferLength / align;
    auto* frames = reinterpret_cast<int16_t*>(extraBuffer);
    const size_t framesAtOnce = kExtraBufferBytes / 4;
    converter.Open(format->samplesPerSec, format->bitsPerSample);
    bool failed = false;
    // Converts what was handed in and writes it, up to the passage's length.
    const auto drain = [&](bool ending) {
        for (size_t n; !failed && (n = converter.Convert(buffers[0], room, ending)) > 0;) {
            uint32_t bytes = static_cast<uint32_t>(n * align);
            if (recordLimit != 0) bytes = byteCount >= recordLimit ? 0 : std::min(bytes, recordLimit - byteCount);
            if (bytes == 0) continue;
            if (platform::files::Write(files[0].handle, buffers[0], bytes) != static_cast<int64_t>(bytes)) {
                platform::files::Truncate(files[0].handle, byteCount);
                Fail("Could not write data to temporary file!", kStepFailed, false);
                failed = true;
            } else {
                byteCount += bytes;
            }
        }
    };
    for (uint64_t at = from; at < to && !failed;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(framesAtOnce, to - at));
        source.ReadPassage(at, frames, n);
        converter.StartDirect(frames, n);
        drain(false);
        at += n;
    }
    drain(true);
    CloseRecordingFile();
    Tell(WaveEvent::Kind::StateChanged);
    Tell(WaveEvent::Kind::RecordingFinished);
    return failed ? kStepFailed : kWaveDone;
}

}  // namespace wave
