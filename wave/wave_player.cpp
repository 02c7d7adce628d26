// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/wave_player.h"

#include <cstring>
#include <string>

#include "platform/run_folder.h"
#include "platform/shell_services.h"
#include "wave/memory_blocks.h"
#include "wave/wave_results.h"

namespace wave {

namespace {

// A new empty file in this run's private folder, so that what a killed run
// leaves is found and removed by the next one.
void KeepTempFile(FileRecord& record, const char* prefix) {
    // If the folder or the file cannot be made, record.path keeps its value and no error is
    // reported. Initialize still succeeds then, and an empty path stands for no file.
    const std::string directory = platform::files::RunFolder();
    std::string path;
    if (!directory.empty() && platform::files::CreateTempFile(directory, prefix, path)) record.path = path;
}

}  // namespace

// Obtains the format block, checks for a recording device, then obtains headers before buffers,
// since each buffer is hooked into its header. A failure returns at once and leaves the blocks
// already obtained in their members, where ReleaseResources finds them.
int WavePlayer::Initialize(platform::WindowHandle mainWindow) {
    // Must be set before UpdateFormat, which clears this many bytes.
    formatSize = kFormatBlockBytes;
    formatMemory = ObtainWaveBlock(WaveBlock::Format, formatSize, false);
    if (!formatMemory)
        return platform::FailWith(mainWindow, "Could not allocate memory for WaveFormatEx structure!",
                                  kStartupNoFormatBlock);
    format = static_cast<platform::WaveFormat*>(LockWaveBlock(WaveBlock::Format, formatMemory));
    if (!format) return platform::FailWith(mainWindow, "Could not lock WaveFormatEx memory!", kStartupNoFormatBlock);
    UpdateFormat();

    if (platform::Waves().InputDeviceCount() < 1)
        return platform::FailWith(mainWindow, "Could not find any wave audio recording devices!", kStartupNoFormatBlock);

    const WaveBlock headerBlocks[2] = {WaveBlock::Header0, WaveBlock::Header1};
    for (int i = 0; i < 2; ++i) {
        headerMemory[i] = ObtainWaveBlock(headerBlocks[i], sizeof(platform::WaveHeader), true);
        if (!headerMemory[i]) return platform::FailWith(mainWindow, "Error allocating wave header memory.", kStartupNoHeaders);
        headers[i] = static_cast<platform::WaveHeader*>(LockWaveBlock(headerBlocks[i], headerMemory[i]));
        if (!headers[i]) return platform::FailWith(mainWindow, "Couldn't lock header memory for recording.", kStartupNoHeaders);
    }

    const WaveBlock bufferBlocks[2] = {WaveBlock::Buffer0, WaveBlock::Buffer1};
    for (int i = 0; i < 2; ++i) {
        bufferMemory[i] = ObtainWaveBlock(bufferBlocks[i], kWaveBufferBytes, false);
        if (bufferMemory[i])
            buffers[i] = static_cast<uint8_t*>(LockWaveBlock(bufferBlocks[i], bufferMemory[i]));
        // The pointer starts out null, so this one test catches both a block not obtained and a
        // block not locked.
        if (!buffers[i]) {
            platform::ShowMessageBox(mainWindow, "Could not allocate wave buffer memory!");
            return kStartupNoBuffers;
        }
        headers[i]->data = buffers[i];
    }

    KeepTempFile(files[0], "lnt");
    KeepTempFile(files[1], "fft");
    return kWaveDone;
}

// The extra buffer has its own release, FreeExtraBuffer; ReleaseResources leaves it alone. Its
// failure code equals kStartupNoFormatBlock, so only the call made tells the two apart.
int WavePlayer::AllocExtraBuffer(platform::WindowHandle mainWindow) {
    extraMemory = ObtainWaveBlock(WaveBlock::Extra, kExtraBufferBytes, true);
    if (extraMemory) extraBuffer = static_cast<uint8_t*>(LockWaveBlock(WaveBlock::Extra, extraMemory));
    if (!extraBuffer) {
        platform::ShowMessageBox(mainWindow, "Error allocating extra wave buffer memory!");
        return kStartupNoExtraBuffer;
    }
    return kWaveDone;
}

void WavePlayer::ReleaseResources() {
    ReleaseWaveBlock(formatMemory);
    formatMemory = nullptr;
    format = nullptr;
    for (int i = 0; i < 2; ++i) {
        ReleaseWaveBlock(bufferMemory[i]);
        bufferMemory[i] = nullptr;
        buffers[i] = nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        ReleaseWaveBlock(headerMemory[i]);
        headerMemory[i] = nullptr;
        headers[i] = nullptr;
    }
    for (FileRecord& file : files)
        if (!file.path.empty()) platform::files::Delete(file.path);
    DeleteStepFiles();
    // Comes last, once the temporary files made in the folder have been deleted.
    platform::files::RemoveRunFolder();
}

void WavePlayer::FreeExtraBuffer() {
    ReleaseWaveBlock(extraMemory);
    extraMemory = nullptr;
    extraBuffer = nullptr;
}

// Does nothing while there is no format block. Otherwise it overwrites the format without looking
// at whether a recording exists, so callers must pick the moment. At 44100 Hz and 16 bits, a mono
// sample takes 2 bytes, which gives a blockAlign of 2 and 88200 bytes per second.
void WavePlayer::UpdateFormat() {
    if (!format) return;
    const conversion::StretchRateGroup& rate = stretchTable.rates[rateIndex];
    const uint16_t bits = static_cast<uint16_t>(rate.widths[bitsIndex].bitsPerSample);
    const uint16_t bytesPerSample = bits / 8;
    std::memset(format, 0, formatSize);
    format->formatTag = platform::kWaveFormatPcm;
    format->channels = 1;
    format->samplesPerSec = static_cast<uint32_t>(rate.sampleRate);
    format->avgBytesPerSec = bytesPerSample * format->samplesPerSec;
    format->blockAlign = bytesPerSample;
    format->bitsPerSample = bits;
    format->cbSize = 0;
    // Kept apart from the settings, which may change while the recording still has this format.
    recordedRateIndex = rateIndex;
    recordedBitsIndex = bitsIndex;
}

// Rounds the buffer down to whole samples, so that none is split between two buffers: with 2-byte
// samples all 64000 bytes are used, with 3-byte samples 63999. A blockAlign of 0 counts as 1 to
// avoid dividing by zero.
void WavePlayer::PrepareHeaders() {
    const uint32_t align = format->blockAlign ? format->blockAlign : 1;
    bufferLength = kWaveBufferBytes - kWaveBufferBytes % align;
    for (int i = 0; i < 2; ++i) {
        std::memset(headers[i], 0, sizeof(platform::WaveHeader));
        headers[i]->bufferLength = bufferLength;
        // The memset has just wiped the pointer that Initialize stored, so it is set again.
        headers[i]->data = buffers[i];
    }
}

void WavePlayer::ToggleCycle() { cycle = cycle ? 0 : 1; }

// The lamp follows `state`, and whoever listens is told.
void WavePlayer::ShowStateChange(platform::WindowHandle mainWindow) {
    platform::Ui().Invalidate(mainWindow, &lampRect, false);
    // The callback is empty until someone installs one, and calling an empty std::function throws.
    if (onStateChange) onStateChange(mainWindow);
}

}  // namespace wave
