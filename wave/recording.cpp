// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <utility>

#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

namespace {
constexpr uint32_t kFallbackFreeBytes = 1000000;
}

int WavePlayer::StartRecording() {
    // A new recording takes the format chosen since the last one.
    UpdateFormat();
    SetRecordLimit();
    currentBuffer = 0;
    byteCount = 0;
    files[0].length = 0;
    startAt.reset();

    switch (BringUpDevice(true)) {
        case BringUp::NotOpened: return Fail("Could not open the input device for recording!", kRecordInputNotOpened);
        case BringUp::HeadersNotPrepared:
            FinishRecording();
            return Fail("Could not prepare wave recording header!", kRecordHeadersNotPrepared);
        case BringUp::Ready: break;
    }

    if (QueueRecordBuffer() != kWaveDone) {
        // Nothing is queued, so no notification will ever finish this
        // recording: release the device here, or playback stays refused.
        CloseRecordDevice();
        return kRecordFirstBufferNotQueued;
    }

    if (CreateRecordingFile(files[0]) != kWaveDone) {
        FinishRecording();
        return kRecordFileNotCreated;
    }

    if (platform::Waves().InStart(waveIn) != platform::kWaveOk) {
        FinishRecording();
        return Fail("Could not start wave recording!", kRecordNotStarted);
    }

    state = WaveState::Recording;
    if (QueueRecordBuffer() != kWaveDone) return kRecordSecondBufferNotQueued;

    Tell(WaveEvent::Kind::StateChanged);
    return kWaveDone;
}

// A buffer came back full (or, after a reset, with what it holds): keep its
// bytes, then queue it again or end the recording.
void WavePlayer::OnInputData(const platform::WaveHeader* returned) {
    const uint32_t bytes = returned ? returned->bytesRecorded : 0;
    if (WriteRecordedData(bytes, returned) != kWaveDone || RecordingLimitReached()) StopRecording();
    if (state == WaveState::Recording)
        QueueRecordBuffer();
    else
        FinishRecording();
}

int WavePlayer::QueueRecordBuffer() {
    if (platform::Waves().InAddBuffer(waveIn, headers[currentBuffer]) != platform::kWaveOk) {
        StopRecording();
        return Fail("Error waveInAddBuffer!", kStepFailed);
    }
    currentBuffer = 1 - currentBuffer;
    return kWaveDone;
}

int WavePlayer::WriteRecordedData(uint32_t bytes, const platform::WaveHeader* returned) {
    if (bytes == 0) return kWaveDone;
    // A late notification after the recording was finished: the file it
    // belongs to is closed, and the bytes must not reach whatever comes next.
    if (!waveIn || files[0].handle == platform::files::kInvalidFile) return kWaveDone;

    // The device returns buffers in queue order, but after a failed hand-back
    // the index no longer names the returned buffer; its header does.
    for (int i = 0; i < 2; ++i)
        if (returned && returned == headers[i]) currentBuffer = i;
    if (bytes > bufferLength) bytes = bufferLength;
    if (recordLimit != 0) bytes = byteCount >= recordLimit ? 0 : std::min(bytes, recordLimit - byteCount);
    if (bytes == 0) return kWaveDone;

    const int64_t written = platform::files::Write(files[0].handle, buffers[currentBuffer], bytes);
    if (written != static_cast<int64_t>(bytes)) {
        // A failed write may still have stored part of the buffer; cut it off so
        // the file holds exactly the bytes counted, which export and conversion read.
        platform::files::Truncate(files[0].handle, byteCount);
        platform::files::Seek(files[0].handle, byteCount);
        return Fail("Could not write data to temporary file!", kStepFailed, false);
    }
    byteCount += bytes;
    return kWaveDone;
}

void WavePlayer::StopRecording() {
    state = WaveState::Idle;
    if (!waveIn) return;
    if (platform::Waves().InReset(waveIn) != platform::kWaveOk) Complain("Could not reset wave in device!");
}

void WavePlayer::FinishRecording() {
    if (!deviceOpen) return;
    // Takes back a buffer the device may still hold (after a refused reset it
    // goes on recording), so it can be released and closed; its late notice
    // then finds the recording finished.
    platform::Waves().InReset(waveIn);
    UnprepareRecordHeaders();
    CloseRecordingFile();
    CloseInputDevice();
    Tell(WaveEvent::Kind::StateChanged);
    Tell(WaveEvent::Kind::RecordingFinished);
}

// The recording file holds what was recorded: its length is known, and the
// converted file and the climb's steps no longer belong to it.
void WavePlayer::CloseRecordingFile() {
    files[0].length = byteCount;
    ForgetSteps();
    recordLimit = 0;
    recordingAvailable = true;
    // The converted file no longer belongs to this recording.
    convertedStep.reset();
    files[1].length = 0;
    if (files[0].handle != platform::files::kInvalidFile) CloseTempFile(files[0]);
}

void WavePlayer::SetRecordLimit() {
    const uint32_t sectors = std::exchange(recordSectors, 0u);
    if (sectors == 0 || !format) {
        recordLimit = 0;
        return;
    }
    const uint64_t samples = uint64_t{sectors} * 588 * format->samplesPerSec / 44100;
    const uint64_t bytes = samples * format->blockAlign;
    recordLimit = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// Releases an input device that never got a buffer queued.
void WavePlayer::CloseRecordDevice() {
    UnprepareRecordHeaders();
    CloseInputDevice();
    state = WaveState::Idle;
    Tell(WaveEvent::Kind::StateChanged);
}

void WavePlayer::UnprepareRecordHeaders() {
    if (platform::Waves().InUnprepareHeader(waveIn, headers[0]) != platform::kWaveOk)
        Complain("Error in waveInUnprepareHeader[0]!");
    if (platform::Waves().InUnprepareHeader(waveIn, headers[1]) != platform::kWaveOk)
        Complain("Error in waveInUnprepareHeader[1]!");
}

void WavePlayer::CloseInputDevice() {
    if (platform::Waves().InClose(waveIn) != platform::kWaveOk) Complain("Could not close input device!");
    waveIn = nullptr;
    deviceOpen = false;
}

int WavePlayer::CreateRecordingFile(FileRecord& file) {
    file.handle = platform::files::Create(file.path);
    if (file.handle == platform::files::kInvalidFile) return Fail("Could not create temporary file!", kStepFailed, false);

    // Measured on the file system that holds the file; the platform clamps
    // anything above 4 GiB to the largest 32-bit value.
    const uint32_t free = platform::files::FreeBytes(file.path);
    if (free == 0) {
        Complain("GetDiskFreeSpace() failing!", false);
        freeDiskBytes = kFallbackFreeBytes;
    } else {
        freeDiskBytes = free;
    }
    return kWaveDone;
}

void WavePlayer::CloseTempFile(FileRecord& file) {
    const bool closed = platform::files::Close(file.handle);
    file.handle = platform::files::kInvalidFile;
    if (!closed) Complain("Could not close temporary file!", false);
}

}  // namespace wave
