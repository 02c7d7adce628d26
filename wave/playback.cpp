// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

int WavePlayer::StartPlaying() {
    if (deviceOpen) return kPlayRefused;

    currentBuffer = 0;
    // A file still being written plays from its start: its section is not known yet.
    byteCount = cycle && !growing ? sectionStart : 0;
    // A place chosen on the strip while stopped; the section may have moved since.
    if (startAt && !growing) {
        const bool section = cycle && sectionEnd > sectionStart;
        byteCount = ClampSeek(*startAt, section ? sectionStart : 0, section ? sectionEnd : PlayedFile().length);
    }
    startAt.reset();
    seekTo.reset();
    seekMark[0] = seekMark[1] = false;
    playedFrom = byteCount;
    doubler.Reset();
    StartClimb();

    switch (BringUpDevice(false)) {
        case BringUp::NotOpened:
            EndClimb();
            return Fail("Could not open the wave out device!", kPlayOutputNotOpened);
        case BringUp::HeadersNotPrepared:
            ClosePlayDevice();
            return Fail("Could not prepare the header for wave playing!", kPlayHeadersNotPrepared);
        case BringUp::Ready: break;
    }

    FileRecord& played = PlayedFile();
    played.handle = platform::files::OpenRead(played.path);
    if (played.handle == platform::files::kInvalidFile) {
        ClosePlayDevice();
        return Fail("Could not open the wave file for reading!", kPlayFileNotOpened);
    }
    if (!growing) platform::files::Seek(played.handle, byteCount);

    if (SendPlayBuffer() != kWaveDone) return kPlayFirstBufferNotSent;
    if (currentBuffer == 0) {
        // Nothing to play (an empty file or an empty section): no completion
        // would ever come to end this playback, so end it now.
        ClosePlayDevice();
        return kWaveDone;
    }

    state = WaveState::Playing;
    feedState = WaveState::Playing;
    Tell(WaveEvent::Kind::StateChanged);
    SendPlayBuffer();
    RequestNextStep();
    return kWaveDone;
}

int WavePlayer::SendPlayBuffer() {
    if (climbing) TellHeardPass();
    TellSeekHeard();
    if (FillPlayBuffer() != 0) return kWaveDone;
    headers[currentBuffer]->flags = platform::kHeaderPrepared;
    if (platform::Waves().OutWrite(waveOut, headers[currentBuffer]) != platform::kWaveOk) {
        StopPlaying();
        return Fail("Could not send the wave buffer!", kStepFailed);
    }
    currentBuffer = 1 - currentBuffer;
    return kWaveDone;
}

int WavePlayer::FillPlayBuffer() {
    if (growing || waitingForMore) return FillGrowingBuffer();
    FileRecord& played = PlayedFile();
    // A climb plays the section at the same place of each step's file. The
    // section's end is kept as typed, which may fall inside a 16-bit sample;
    // a pass ends on the whole sample before it.
    const uint32_t align = format->blockAlign == 2 ? 2 : 1;
    const uint32_t start = !cycle ? 0 : climbing ? StepOffset(ladder.Step(), sectionStart) : sectionStart;
    const uint32_t sectionEndHere = climbing ? StepOffset(ladder.Step(), sectionEnd) : sectionEnd;
    const uint32_t end = !cycle ? played.length : sectionEndHere - sectionEndHere % align;
    uint32_t chunk = format->avgBytesPerSec & ~3u;
    if (chunk > bufferLength) chunk = bufferLength;

    const auto nextPass = [&] { WrapClimb(); };
    // Not inside a join split over two reads: its second part must follow.
    uint8_t lead[kMostJoinBytes];
    const uint32_t leadBytes = seekTo && !(cycle && joinDecided) ? TakeSeek(start, end, lead) : 0;
    if (byteCount >= end) {
        // A cycled section whose end was moved before the read position goes
        // round again from its start; only an empty one ends the playback.
        if (!cycle || start >= end) {
            feedState = WaveState::Idle;
            return 1;
        }
        nextPass();
        return FillPlayBuffer();
    }

    platform::WaveHeader& header = *headers[currentBuffer];
    const bool octaveDown = settings.playback == PlaybackMode::OctaveDown;
    uint8_t* data = octaveDown ? extraBuffer : buffers[currentBuffer];
    uint32_t want = octaveDown ? chunk / 2 : chunk;
    // A cycled pass ends at the section's end, not at the chunk's.
    if (cycle && end - byteCount < want) want = end - byteCount;
    const int64_t got = platform::files::Read(played.handle, data, want);
    // A file shorter than its record says (or a read error) ends the pass
    // rather than queueing empty buffers for ever.
    if (got <= 0) {
        feedState = WaveState::Idle;
        return 1;
    }
    const uint32_t read = static_cast<uint32_t>(got);
    if (leadBytes) CrossfadeFrom(*format, lead, leadBytes, data, read);
    if (cycle) {
        const NextPass next = JoinTarget(start, end, byteCount, read);
        FadeIntoNextPass(played.handle, *format, start, end, byteCount, data, read, next);
    }
    if (octaveDown) {
        doubler.Double(extraBuffer, read, format->blockAlign, buffers[currentBuffer]);
        header.bufferLength = 2 * read;
    } else {
        header.bufferLength = read;
    }
    byteCount += read;

    if (cycle && byteCount >= end) nextPass();
    return 0;
}

void WavePlayer::StopPlaying() {
    if (!deviceOpen || !waveOut) return;
    platform::Waves().OutReset(waveOut);
    feedState = WaveState::Idle;
    state = WaveState::Idle;
    ClosePlayDevice();
    Tell(WaveEvent::Kind::StateChanged);
}

// A buffer has been played: the next one is filled, or the playback ends
// once the feed has nothing more.
void WavePlayer::OnOutputDone() {
    if (feedState != WaveState::Idle)
        SendPlayBuffer();
    else
        StopPlaying();
}

void WavePlayer::ClosePlayDevice() {
    if (platform::Waves().OutUnprepareHeader(waveOut, headers[0]) != platform::kWaveOk ||
        platform::Waves().OutUnprepareHeader(waveOut, headers[1]) != platform::kWaveOk)
        Complain("Could not unprepare wave play header!");
    if (platform::Waves().OutClose(waveOut) != platform::kWaveOk)
        Complain("Could not close the wave play device!", false);
    waveOut = nullptr;
    deviceOpen = false;
    growing = nullptr;
    waitingForMore = false;
    seekTo.reset();
    FileRecord& played = PlayedFile();
    if (played.handle != platform::files::kInvalidFile) CloseTempFile(played);
    EndClimb();
}

// A late close notice must not mark a recording's open input device closed.
void WavePlayer::OnOutputClosed() {
    if (!waveIn) deviceOpen = false;
}

}  // namespace wave
