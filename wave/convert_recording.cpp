// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/convert_recording.h"

#include "wave/wave_player.h"

namespace wave {

namespace {

// For a player that was given no window: nothing shown, never cancelled.
class NoProgressWindow final : public conversion::ProgressWindow {
public:
    void OpenProgressWindow(const char*) override {}
    void SetProgressText(const char*) override {}
    bool Cancelled() const override { return false; }
    void CloseProgressWindow() override {}
};

}  // namespace

conversion::ConversionResult ConvertRecordingAtStep(WavePlayer& player, int16_t step, const char* path,
                                                    conversion::ProgressWindow& progress) {
    conversion::ConversionRequest request;
    // An index that StepFromIndex maps to no step falls back to kFirstRunStep, so the job still
    // gets a step.
    conversion::SelectConversionParameters(request, player.stretchTable, player.fftSizes, player.recordedRateIndex,
                                           player.recordedBitsIndex,
                                           conversion::StepFromIndex(step).value_or(conversion::kFirstRunStep),
                                           player.fftSizeIndex);
    request.engine = player.engine;
    // The request only borrows this pointer and path, so both strings must stay unchanged until
    // RunConversionJob returns.
    request.recordingPath = player.files[0].path.c_str();
    request.convertedPath = path;
    request.recordedBytes = player.files[0].length;
    request.bytesPerSample = player.format->blockAlign;
    request.freeDiskBytes = player.freeDiskBytes;
    const conversion::ConversionResult result = conversion::RunConversionJob(request, progress);
    // What a cancelled or stopped run wrote takes up disk space too, so it is subtracted as well.
    if (result.ran) player.freeDiskBytes -= result.writtenBytes;
    return result;
}

int32_t ConvertRecording(WavePlayer& player) {
    NoProgressWindow none;
    // Both branches bind by reference, so none is declared here to live until the conversion is
    // over.
    conversion::ProgressWindow& progress = player.progressWindow ? *player.progressWindow : none;
    // The call above any length bookkeeping leaves files[1] alone, since its path may name another
    // file; storing the length is left to this caller.
    const conversion::ConversionResult result =
        ConvertRecordingAtStep(player, player.slowDownIndex, player.files[1].path.c_str(), progress);
    if (!result.ran) return 0;
    // After a cancelled run this is the length of the part written, so the record matches what
    // that run produced.
    player.files[1].length = result.writtenBytes;
    return 1;
}

}  // namespace wave
