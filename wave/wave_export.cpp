// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/safe_output.h"
#include "platform/shell_services.h"
#include "platform/wave_writer.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wave {

// The name the player's header gives the writer it copies the samples with.
class RiffWriter : public platform::WaveWriter {
public:
    using WaveWriter::WaveWriter;
};

int WavePlayer::SaveWaveFile(platform::WindowHandle mainWindow) {
    // The conversion may still be writing the file, and a device may still
    // own the first buffer, which the copy borrows.
    if (conversionRunning || deviceOpen) return kWaveDone;

    if (files[saveFile].length == 0) return platform::FailWith(mainWindow, "No recorded wave data to save!", kWaveDone);
    if (!AskSaveFileName(mainWindow)) return kWaveDone;

    // Written beside the target and renamed over it when complete, so a
    // failure leaves neither half a file nor a damaged earlier one. A target
    // that is not a regular file, or may not be written, stays as it is.
    platform::files::SafeOutput out;
    std::string reason;
    if (!out.Begin(saveName, reason, files[saveFile].path))
        return platform::FailWith(mainWindow, "Could not open file for write!", kSaveTargetNotOpened);
    if (platform::files::Exists(out.FinalPath())) {
        const platform::files::FileHandle probe = platform::files::OpenReadWrite(out.FinalPath());
        if (probe == platform::files::kInvalidFile)
            return platform::FailWith(mainWindow, "Could not open file for write!", kSaveTargetNotOpened);
        platform::files::Close(probe);
    }
    RiffWriter riff(out.Handle());

    platform::Ui().SetWaitCursor(true);
    auto abort = [&](const char* text, int code) {
        out.Abandon();
        platform::Ui().SetWaitCursor(false);
        return platform::FailWith(mainWindow, text, code);
    };

    if (!riff.BeginFile()) return abort("Could not create RIFF wave chunk!", kSaveWaveChunkFailed);

    const platform::FormatChunk block = platform::FormatChunk::Block(format, formatSize);
    if (!riff.BeginFormat(block)) return abort("Could not create RIFF format chunk!", kSaveFormatChunkFailed);
    if (!riff.WriteFormat(block)) return abort("Could not write RIFF format data!", kSaveFormatChunkFailed);

    if (!riff.BeginFact()) return abort("Could not create RIFF 'fact' chunk!", kSaveFactChunkFailed);
    // In 64 bits: length times the rate overflows 32 bits for a few seconds of audio.
    const uint64_t samples = format->avgBytesPerSec
                                 ? uint64_t{files[saveFile].length} * format->samplesPerSec / format->avgBytesPerSec
                                 : 0;
    if (!riff.WriteFact(samples)) return abort("Could not write RIFF 'fact' data!", kSaveFactChunkFailed);

    if (!riff.BeginData()) return abort("Could not create RIFF data chunk!", kSaveDataFailed);
    if (CopyWaveData(riff) != kWaveDone || !riff.EndFile() || !out.Commit(reason))
        return abort("Could not write thewave data!", kSaveDataFailed);

    platform::Ui().SetWaitCursor(false);
    savedOnce = true;
    return kWaveDone;
}

bool WavePlayer::AskSaveFileName(platform::WindowHandle mainWindow) {
    if (!proposedName.empty()) saveName = std::exchange(proposedName, std::string());
    for (;;) {
        platform::SaveDialogRequest request;
        request.filters = {{"Wave Files (*.wav)", "*.wav"}, {"All Files (*.*)", "*.*"}};
        request.filterIndex = 1;
        request.defaultExtension = "WAV";
        request.fileName = saveName;
        if (!platform::Ui().SaveFileDialog(mainWindow, request)) return false;
        saveName = request.fileName;
        if (saveName.empty()) continue;

        if (platform::files::Exists(saveName)) {
            const std::string question = "File " + saveName + " exists, overwite?";
            const platform::MessageAnswer answer =
                platform::Ui().MessageBox(mainWindow, question, "Save wave file",
                                          platform::MessageButtons::YesNoCancel, platform::MessageIcon::None);
            if (answer == platform::MessageAnswer::No) continue;
            return answer == platform::MessageAnswer::Yes;
        }
        return true;
    }
}

int WavePlayer::CopyWaveData(RiffWriter& riffFile) {
    const platform::files::FileHandle source = platform::files::OpenRead(files[saveFile].path);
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
