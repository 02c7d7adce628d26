// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/wave_player.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/run_folder.h"
#include "wave/memory_blocks.h"
#include "wave/wave_results.h"

namespace wave {

namespace {

// A new empty file in this run's private folder, so that what a killed run
// leaves is found and removed by the next one.
void KeepTempFile(FileRecord& record, const char* prefix) {
    // CreateTempFile gets nowhere to write when the run has no folder. In that case, or when it
    // fails, `record.path` stays empty and the caller isn't told; ReleaseResources then skips the
    // record when it deletes files.
    const std::string directory = platform::files::RunFolder();
    std::string path;
    if (!directory.empty() && platform::files::CreateTempFile(directory, prefix, path)) record.path = path;
}

}  // namespace

WavePlayer::WavePlayer(platform::WindowHandle window, WaveListener listen)
    : mainWindow(window), listener(std::move(listen)) {
    // Both tables must be filled before the first UpdateFormat or ConversionRequestFor, which look
    // up rates, widths and FFT sizes in them.
    conversion::FillFftSizes(fftSizes);
    conversion::FillStretchTable(stretchTable);
}

// Releases nothing: whoever owns it calls ReleaseResources and FreeExtraBuffer first.
WavePlayer::~WavePlayer() = default;

void WavePlayer::Tell(WaveEvent::Kind kind, std::string text) {
    if (!listener) return;
    WaveEvent e;
    e.kind = kind;
    e.text = std::move(text);
    listener(e);
}

// Unlike Tell, this sets `owned`, so a failure can ask for a box that does not belong to the main
// window.
void WavePlayer::Complain(const char* text, bool owned) {
    if (!listener) return;
    WaveEvent e;
    e.kind = WaveEvent::Kind::Failed;
    e.text = text;
    e.owned = owned;
    listener(e);
}

// Hands `code` back unchanged, so a failing step can tell the listener and return in one
// statement.
int WavePlayer::Fail(const char* text, int code, bool owned) {
    Complain(text, owned);
    return code;
}

// Stops at the first failure and leaves what was already obtained in the members; nothing is
// undone here, that is the job of ReleaseResources.
int WavePlayer::Initialize() {
    formatSize = kFormatBlockBytes;
    formatMemory = ObtainWaveBlock(WaveBlock::Format, formatSize, false);
    if (!formatMemory) return Fail("Could not allocate memory for WaveFormatEx structure!", kStartupNoFormatBlock);
    format = static_cast<platform::WaveFormat*>(LockWaveBlock(WaveBlock::Format, formatMemory));
    if (!format) return Fail("Could not lock WaveFormatEx memory!", kStartupNoFormatBlock);
    // Settings applied before this point found no format block to fill, so they reach the format
    // here.
    UpdateFormat();

    if (platform::Waves().InputDeviceCount() < 1)
        return Fail("Could not find any wave audio recording devices!", kStartupNoFormatBlock);

    const WaveBlock headerBlocks[2] = {WaveBlock::Header0, WaveBlock::Header1};
    for (int i = 0; i < 2; ++i) {
        headerMemory[i] = ObtainWaveBlock(headerBlocks[i], sizeof(platform::WaveHeader), true);
        if (!headerMemory[i]) return Fail("Error allocating wave header memory.", kStartupNoHeaders);
        headers[i] = static_cast<platform::WaveHeader*>(LockWaveBlock(headerBlocks[i], headerMemory[i]));
        if (!headers[i]) return Fail("Couldn't lock header memory for recording.", kStartupNoHeaders);
    }

    const WaveBlock bufferBlocks[2] = {WaveBlock::Buffer0, WaveBlock::Buffer1};
    for (int i = 0; i < 2; ++i) {
        bufferMemory[i] = ObtainWaveBlock(bufferBlocks[i], kWaveBufferBytes, false);
        if (bufferMemory[i])
            buffers[i] = static_cast<uint8_t*>(LockWaveBlock(bufferBlocks[i], bufferMemory[i]));
        // One test covers both a block not obtained and one not locked, since the pointer stays
        // null either way.
        if (!buffers[i]) return Fail("Could not allocate wave buffer memory!", kStartupNoBuffers);
        headers[i]->data = buffers[i];
    }

    // Index 0 is the recording and index 1 its converted file; ConversionRequestFor,
    // PlayedFileIndex and SavedFile count on this order.
    KeepTempFile(files[0], "lnt");
    KeepTempFile(files[1], "fft");
    return kWaveDone;
}

int WavePlayer::AllocExtraBuffer() {
    extraMemory = ObtainWaveBlock(WaveBlock::Extra, kExtraBufferBytes, true);
    if (extraMemory) extraBuffer = static_cast<uint8_t*>(LockWaveBlock(WaveBlock::Extra, extraMemory));
    if (!extraBuffer) return Fail("Error allocating extra wave buffer memory!", kStartupNoExtraBuffer);
    return kWaveDone;
}

// The extra buffer is not included: FreeExtraBuffer releases it. `format`, `buffers` and `headers`
// point into the blocks released here, so they are cleared along with them.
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
    // The climb's step files and the two above go before the run folder is removed.
    DeleteStepFiles();
    platform::files::RemoveRunFolder();
}

void WavePlayer::FreeExtraBuffer() {
    ReleaseWaveBlock(extraMemory);
    extraMemory = nullptr;
    extraBuffer = nullptr;
}

void WavePlayer::ApplySettings(const WaveSettings& chosen) {
    settings = Checked(chosen);
    // With a recording present, the new settings are stored but `format` and the recorded indices
    // stay, so the recording is still read at the rate and width it was made with.
    if (!recordingAvailable) UpdateFormat();
}

void WavePlayer::SetSection(uint32_t start, uint32_t end) {
    // Nothing is checked: SeekTo takes the pair as a section only while cycling and when the end
    // lies after the start, else it uses the whole file.
    sectionStart = start;
    sectionEnd = end;
}

void WavePlayer::UpdateFormat() {
    if (!format) return;
    const conversion::StretchRateGroup& rate = stretchTable.rates[settings.rateIndex];
    const uint16_t bits = static_cast<uint16_t>(rate.widths[settings.bitsIndex].bitsPerSample);
    // Whole bytes per sample. With one channel this is also the block size: 16 bits give 2, and at
    // 44100 samples a second 88200 bytes a second.
    const uint16_t bytesPerSample = bits / 8;
    // Clears the whole block of `formatSize` bytes, not just the structure, because an export
    // hands the block over with that size.
    std::memset(format, 0, formatSize);
    format->formatTag = platform::kWaveFormatPcm;
    format->channels = 1;
    format->samplesPerSec = static_cast<uint32_t>(rate.sampleRate);
    format->avgBytesPerSec = bytesPerSample * format->samplesPerSec;
    format->blockAlign = bytesPerSample;
    format->bitsPerSample = bits;
    format->cbSize = 0;
    // Conversions look up these two indices rather than the settings, which may have moved on
    // since the recording.
    recordedRateIndex = settings.rateIndex;
    recordedBitsIndex = settings.bitsIndex;
}

void WavePlayer::PrepareHeaders() {
    const uint32_t align = format->blockAlign ? format->blockAlign : 1;
    // Cut to whole samples so that none is split between two buffers; 64000 divides by 2, so
    // 16-bit audio uses it all.
    bufferLength = kWaveBufferBytes - kWaveBufferBytes % align;
    for (int i = 0; i < 2; ++i) {
        // Wipes what an earlier use left in the header, the data pointer included, so length and
        // data are set again before the device prepares it.
        std::memset(headers[i], 0, sizeof(platform::WaveHeader));
        headers[i]->bufferLength = bufferLength;
        headers[i]->data = buffers[i];
    }
}

WavePlayer::BringUp WavePlayer::BringUpDevice(bool input) {
    platform::WaveBackend& devices = platform::Waves();
    const int opened = input ? devices.InOpen(&waveIn, format, mainWindow) : devices.OutOpen(&waveOut, format, mainWindow);
    if (opened != platform::kWaveOk) {
        // Only the handle of the direction asked for is cleared; the other keeps its value.
        waveIn = input ? nullptr : waveIn;
        waveOut = input ? waveOut : nullptr;
        return BringUp::NotOpened;
    }
    // Set before the headers are prepared, so after HeadersNotPrepared the device is still open
    // and the caller has to close it.
    deviceOpen = true;
    PrepareHeaders();
    for (platform::WaveHeader* header : headers) {
        const int prepared = input ? devices.InPrepareHeader(waveIn, header) : devices.OutPrepareHeader(waveOut, header);
        // If the second header fails, the first is already prepared and stays so.
        if (prepared != platform::kWaveOk) return BringUp::HeadersNotPrepared;
    }
    return BringUp::Ready;
}

conversion::ConversionRequest WavePlayer::ConversionRequestFor(conversion::StretchStep step,
                                                               const std::string& path) const {
    conversion::ConversionRequest request;
    // Rate and width come from the recording, but the FFT size and the engine from the current
    // settings, so a changed choice takes effect without recording again.
    conversion::SelectConversionParameters(request, stretchTable, fftSizes, recordedRateIndex, recordedBitsIndex,
                                           step, settings.fftSizeIndex);
    request.engine = settings.engine;
    // A c_str() pointer holds only while its string lives unchanged, so keep `path` and the
    // recording's path as they are while the request is in use.
    request.recordingPath = files[0].path.c_str();
    request.convertedPath = path.c_str();
    request.recordedBytes = files[0].length;
    request.bytesPerSample = format ? format->blockAlign : 1;
    request.freeDiskBytes = freeDiskBytes;
    return request;
}

bool WavePlayer::TakeConvertedFile(conversion::StretchStep step, const conversion::ConversionResult& result) {
    // A file played as it grew is whole now, or will never be: what is not
    // there is not played.
    const bool grew = std::exchange(growing, nullptr) != nullptr;
    // `growing` is already null here, so StopPlaying no longer sees a file in the making.
    if (grew && result.end != conversion::ConversionEnd::Finished) StopPlaying();
    if (!result.ran) {
        // Forgets the step, so ConvertedStep reports none, though the old length in `files[1]`
        // stays.
        convertedStep.reset();
        return false;
    }
    freeDiskBytes -= result.writtenBytes;
    // A conversion that ran but ended early is taken too, at the length it reached, and the call
    // still returns true.
    files[1].length = result.writtenBytes;
    convertedStep = step;
    // A cycle heard as the file grew climbs from its first round; its steps
    // are asked for by whoever ran this conversion, once it has ended.
    if (grew && state == WaveState::Playing) StartClimb(true);
    return true;
}

}  // namespace wave
