// SPDX-License-Identifier: GPL-3.0-or-later
// A seek of the wave playback. The two buffers with the device cannot be
// taken back without a cut (and a click), so the seek begins with the next
// buffer filled: its first few milliseconds fade from what would have come
// next into the new place, as a loop's join does.
#include <algorithm>

#include "platform/loop_crossfade.h"
#include "wave/loop_join.h"
#include "wave/wave_player.h"

namespace wave {

std::optional<uint32_t> WavePlayer::SeekTo(uint32_t byte) {
    // A file still being written has no section yet, and its strip is not shown.
    if (!format || state == WaveState::Recording || growing) return std::nullopt;
    const FileRecord& file = files[PlayedFileIndex()];
    const bool section = cycle && sectionEnd > sectionStart;
    const uint32_t at = ClampSeek(byte, section ? sectionStart : 0, section ? sectionEnd : file.length);
    if (state == WaveState::Playing) seekTo = at;
    else startAt = at;
    return at;
}

// Within [start, end) on a whole sample. Outside a cycled section it is the
// section's start, where the loop would go round to; past a file's end, its
// last sample.
uint32_t WavePlayer::ClampSeek(uint32_t byte, uint32_t start, uint32_t end) const {
    const uint32_t align = format->blockAlign == 2 ? 2 : 1;
    end -= end % align;
    if (byte < start || (cycle && byte >= end)) return start;
    const uint32_t last = end > start + align ? end - align : start;
    byte = std::min(byte, last);
    return byte - byte % align;
}

// Moves the read to the seek's place within [start, end) of the file played
// now and fills `lead` with what would have been read next; its length.
uint32_t WavePlayer::TakeSeek(uint32_t start, uint32_t end, uint8_t* lead) {
    FileRecord& played = PlayedFile();
    const uint32_t to = ClampSeek(climbing ? StepOffset(ladder.Step(), *seekTo) : *seekTo, start, end);
    seekMark[currentBuffer] = true;
    seekFrom[currentBuffer] = *seekTo;
    seekTo.reset();
    uint32_t leadBytes = byteCount < end ? std::min(JoinBytes(*format, byteCount, end), kMostJoinBytes) : 0;
    const int64_t got = leadBytes ? platform::files::Read(played.handle, lead, leadBytes) : 0;
    leadBytes = got > 0 ? static_cast<uint32_t>(got) : 0;
    platform::files::Seek(played.handle, to);
    byteCount = to;
    return leadBytes;
}

// `currentBuffer` is the one about to be refilled: the other is now heard.
void WavePlayer::TellSeekHeard() {
    const int heard = 1 - currentBuffer;
    if (!seekMark[heard]) return;
    seekMark[heard] = false;
    if (!listener) return;
    WaveEvent e;
    e.kind = WaveEvent::Kind::SeekHeard;
    e.byte = seekFrom[heard];
    listener(e);
}

void CrossfadeFrom(const platform::WaveFormat& format, const uint8_t* lead, uint32_t leadBytes, uint8_t* data,
                   uint32_t bytes) {
    const uint32_t align = format.blockAlign == 2 ? 2 : 1;
    const uint32_t count = std::min(leadBytes, bytes) / align;
    for (uint32_t i = 0; i < count; ++i) {
        const float mixed =
            platform::CrossfadeMix(SampleValue(lead + i * align, align), SampleValue(data + i * align, align), i, count);
        PutSampleValue(data + i * align, align, mixed);
    }
}

}  // namespace wave
