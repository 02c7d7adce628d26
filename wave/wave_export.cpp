// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/safe_output.h"
#include "platform/wave_writer.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

int WavePlayer::SaveWaveFile(SavedFile which, const std::string& saveName, const std::function<void(bool)>& busy) {
    const FileRecord& saved = files[static_cast<int>(which)];
    // A device may still own the first buffer, which the copy borrows.
    if (deviceOpen) return kWaveDone;
    if (saved.length == 0) return Fail("No recorded wave data to save!", kWaveDone);

    // Written beside the target and renamed over it when complete, so a
    // failure leaves neither half a file nor a damaged earlier one. A target
    // that is not a regular file, or may not be written, stays as it is.
    platform::files::SafeOutput out;
    std::string reason;
    if (!out.Begin(saveName, reason, saved.path))
        return Fail("Could not open file for write!", kSaveTargetNotOpened);
    if (platform::files::Exists(out.FinalPath())) {
        const platform::files::FileHandle probe = platform::files::OpenReadWrite(out.FinalPath());
        if (probe == platform::files::kInvalidFile)
            return Fail("Could not open file for write!", kSaveTargetNotOpened);
        platform::files::Close(probe);
    }
    platform::WaveWriter riff(out.Handle());

    const auto working = [&](bool on) {
        if (busy) busy(on);
    };
    working(true);
    auto abort = [&](const char* text, int code) {
        out.Abandon();
        working(false);
        return Fail(text, code);
    };

    if (!riff.BeginFile()) return abort("Could not create RIFF wave chunk!", kSaveWaveChunkFailed);

    const platform::FormatChunk block = platform::FormatChunk::Block(format, formatSize);
    if (!riff.BeginFormat(block)) return abort("Could not create RIFF format chunk!", kSaveFormatChunkFailed);
    if (!riff.WriteFormat(block)) return abort("Could not write RIFF format data!", kSaveFormatChunkFailed);

    if (!riff.BeginFact()) return abort("Could not create RIFF 'fact' chunk!", kSaveFactChunkFailed);
    // In 64 bits: length times the rate overflows 32 bits for a few seconds of audio.
    const uint64_t samples = format->avgBytesPerSec
                                 ? uint64_t{saved.length} * format->samplesPerSec / format->avgBytesPerSec
                                 : 0;
    if (!riff.WriteFact(samples)) return abort("Could not write RIFF 'fact' data!", kSaveFactChunkFailed);

    if (!riff.BeginData()) return abort("Could not create RIFF data chunk!", kSaveDataFailed);
    if (CopyWaveData(riff, saved) != kWaveDone || !riff.EndFile() || !out.Commit(reason))
        return abort("Could not write thewave data!", kSaveDataFailed);

    working(false);
    return kWaveDone;
}

int WavePlayer::CopyWaveData(platform::WaveWriter& riffFile, const FileRecord& saved) {
    const platform::files::FileHandle source = platform::files::OpenRead(saved.path);
    if (source == platform::files::kInvalidFile) return kStepFailed;
    int result = kWaveDone;
    for (;;) {
        const int64_t got = platform::files::Read(source, buffers[0], kWaveBufferBytes);
        if (got == 0) break;
        // A read error ends the copy, and so does a write the file refuses.
        if (got < 0 || riffFile.WriteData(buffers[0], static_cast<uint32_t>(got)) != got) {
            result = kStepFailed;
            break;
        }
    }
    platform::files::Close(source);
    return result;
}

}  // namespace wave
