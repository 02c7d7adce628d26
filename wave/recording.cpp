// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/shell_services.h"
#include "wave/convert_recording.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

namespace {
constexpr uint32_t kFallbackFreeBytes = 1000000;
}

int WavePlayer::StartRecording(platform::WindowHandle mainWindow) {
    // The conversion reads the recording file and writes the converted one.
    if (conversionRunning) return kRecordRefused;

    // A new recording takes the format chosen since the last one.
    UpdateFormat();
    SetRecordLimit();
    currentBuffer = 0;
    byteCount = 0;
    files[0].length = 0;

    if (platform::Waves().InOpen(&waveIn, format, mainWindow) != platform::kWaveOk) {
        waveIn = nullptr;
        return platform::FailWith(mainWindow, "Could not open the input device for recording!", kRecordInputNotOpened);
    }
    deviceOpen = 1;
    PrepareHeaders();

    if (platform::Waves().InPrepareHeader(waveIn, headers[0]) != platform::kWaveOk ||
        platform::Waves().InPrepareHeader(waveIn, headers[1]) != platform::kWaveOk) {
        FinishRecording(mainWindow);
        return platform::FailWith(mainWindow, "Could not prepare wave recording header!", kRecordHeadersNotPrepared);
    }

    if (QueueRecordBuffer(mainWindow) != kWaveDone) {
        // Nothing is queued, so no notification will ever finish this
        // recording: release the device here, or playback stays refused.
        CloseRecordDevice(mainWindow);
        return kRecordFirstBufferNotQueued;
    }

    if (CreateRecordingFile(files[0]) != kWaveDone) {
        FinishRecording(mainWindow);
        return kRecordFileNotCreated;
    }

    if (platform::Waves().InStart(waveIn) != platform::kWaveOk) {
        FinishRecording(mainWindow);
        return platform::FailWith(mainWindow, "Could not start wave recording!", kRecordNotStarted);
    }

    state = WaveState::Recording;
    if (QueueRecordBuffer(mainWindow) != kWaveDone) return kRecordSecondBufferNotQueued;

    ShowStateChange(mainWindow);
    return kWaveDone;
}

int WavePlayer::QueueRecordBuffer(platform::WindowHandle mainWindow) {
    if (platform::Waves().InAddBuffer(waveIn, headers[currentBuffer]) != platform::kWaveOk) {
        StopRecording(mainWindow);
        return platform::FailWith(mainWindow, "Error waveInAddBuffer!", kStepFailed);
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
        return platform::FailWith(nullptr, "Could not write data to temporary file!", kStepFailed);
    }
    byteCount += bytes;
    return kWaveDone;
}

void WavePlayer::StopRecording(platform::WindowHandle mainWindow) {
    state = WaveState::Idle;
    if (!waveIn) return;
    if (platform::Waves().InReset(waveIn) != platform::kWaveOk)
        platform::ShowMessageBox(mainWindow, "Could not reset wave in device!");
}

void WavePlayer::FinishRecording(platform::WindowHandle mainWindow) {
    if (!deviceOpen) return;
    // Takes back a buffer the device may still hold (after a refused reset it
    // goes on recording), so it can be released and closed; its late notice
    // then finds the recording finished.
    platform::Waves().InReset(waveIn);
    UnprepareRecordHeaders(mainWindow);
    files[0].length = byteCount;
    ForgetSteps();
    recordLimit = 0;
    recordingAvailable = 1;
    if (files[0].handle != platform::files::kInvalidFile) CloseTempFile(files[0]);
    CloseInputDevice(mainWindow);
    platform::Ui().Invalidate(mainWindow, &lampRect, false);
    ConvertAndTell(mainWindow);
}

int WavePlayer::Reconvert(platform::WindowHandle mainWindow) {
    if (conversionRunning || deviceOpen || !recordingAvailable || files[0].length == 0) return kRecordRefused;
    ConvertAndTell(mainWindow);
    return kWaveDone;
}

void WavePlayer::ConvertAndTell(platform::WindowHandle mainWindow) {
    conversionRunning = true;
    const int32_t converted = ConvertRecording(*this);
    conversionRunning = false;
    convertedStep = converted != 0 ? slowDownIndex : static_cast<int16_t>(-1);
    if (converted == 0) platform::ShowMessageBox(mainWindow, "Could not create fft file!");

    if (onStateChange) onStateChange(mainWindow);
    if (onRecordingFinished) onRecordingFinished(mainWindow);
}

void WavePlayer::LimitRecording(uint32_t sectors) { recordSectors = sectors; }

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
void WavePlayer::CloseRecordDevice(platform::WindowHandle mainWindow) {
    UnprepareRecordHeaders(mainWindow);
    CloseInputDevice(mainWindow);
    state = WaveState::Idle;
    ShowStateChange(mainWindow);
}

void WavePlayer::UnprepareRecordHeaders(platform::WindowHandle mainWindow) {
    if (platform::Waves().InUnprepareHeader(waveIn, headers[0]) != platform::kWaveOk)
        platform::ShowMessageBox(mainWindow, "Error in waveInUnprepareHeader[0]!");
    if (platform::Waves().InUnprepareHeader(waveIn, headers[1]) != platform::kWaveOk)
        platform::ShowMessageBox(mainWindow, "Error in waveInUnprepareHeader[1]!");
}

void WavePlayer::CloseInputDevice(platform::WindowHandle mainWindow) {
    if (platform::Waves().InClose(waveIn) != platform::kWaveOk)
        platform::ShowMessageBox(mainWindow, "Could not close input device!");
    waveIn = nullptr;
    deviceOpen = 0;
}

int WavePlayer::CreateRecordingFile(FileRecord& file) {
    file.handle = platform::files::Create(file.path);
    if (file.handle == platform::files::kInvalidFile)
        return platform::FailWith(nullptr, "Could not create temporary file!", kStepFailed);

    // Measured on the file system that holds the file; the platform clamps
    // anything above 4 GiB to the largest 32-bit value.
    const uint32_t free = platform::files::FreeBytes(file.path);
    if (free == 0) {
        platform::ShowMessageBox(nullptr, "GetDiskFreeSpace() failing!");
        freeDiskBytes = kFallbackFreeBytes;
    } else {
        freeDiskBytes = free;
    }
    return kWaveDone;
}

void WavePlayer::CloseTempFile(FileRecord& file) {
    const bool closed = platform::files::Close(file.handle);
    file.handle = platform::files::kInvalidFile;
    if (!closed) platform::ShowMessageBox(nullptr, "Could not close temporary file!");
}

}  // namespace wave
