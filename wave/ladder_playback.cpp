// SPDX-License-Identifier: GPL-3.0-or-later
// The climb of a cycled Real Pitch playback: which file each step plays, the
// switch to the next step at a loop's join, and the conversion of the next
// step while the current one plays.
//
// The conversion runs on the engine's own thread, as every conversion does,
// from an event the playback posts to itself (never inside a device
// completion). Its progress shows nothing but lets the pending events run at
// every update, so the device's completions keep refilling the two queued
// buffers (about a second each) while it works; the playback never waits for
// it: a step not ready at its join simply plays again.
#include <functional>

#include "platform/run_folder.h"
#include "wave/convert_recording.h"
#include "wave/wave_player.h"

namespace wave {

namespace {

class UnseenProgress final : public conversion::ProgressWindow {
public:
    explicit UnseenProgress(std::function<bool()> wanted) : wanted_(std::move(wanted)) {}
    void OpenProgressWindow(const char*) override {}
    void SetProgressText(const char*) override { platform::Ui().PumpEvents(); }
    bool Cancelled() const override { return !wanted_(); }
    void CloseProgressWindow() override {}

private:
    std::function<bool()> wanted_;
};

}  // namespace

const FileRecord& WavePlayer::StepFile(int16_t step) const {
    if (step == kFullSpeed) return files[0];
    if (step == convertedStep) return files[1];
    return climbSteps[step].file;
}

FileRecord* WavePlayer::StepRecord(int16_t step) { return const_cast<FileRecord*>(&StepFile(step)); }

FileRecord& WavePlayer::PlayedFile() { return climbing ? *StepRecord(ladder.Step()) : files[playFile]; }

uint32_t WavePlayer::StepKey() const {
    return recordingSerial << 8 | static_cast<uint32_t>(engine) << 4 | static_cast<uint32_t>(fftSizeIndex & 0xF);
}

bool WavePlayer::StepReady(int16_t step) const {
    if (step == kFullSpeed || step == convertedStep) return true;
    const ClimbStep& s = climbSteps[step];
    return s.ready && s.madeFrom == StepKey();
}

// The next step up that can be played or made; one that failed is passed by.
int16_t WavePlayer::NextClimbStep() const {
    int16_t step = ladder.NextStep();
    while (step != kFullSpeed && step != convertedStep && climbSteps[step].failed &&
           climbSteps[step].madeFrom == StepKey())
        step = step == 0 ? kFullSpeed : static_cast<int16_t>(step - 1);
    return step;
}

// The section, set in bytes of the converted file, at the same place of a
// step's file: the steps differ in length only by their stretch.
uint32_t WavePlayer::StepOffset(int16_t step, uint32_t sectionOffset) const {
    if (step == convertedStep) return sectionOffset;
    const uint32_t length = StepFile(step).length;
    const uint32_t from = files[1].length;
    if (from == 0) return 0;
    const uint32_t align = format->blockAlign ? format->blockAlign : 1;
    uint64_t at = uint64_t{sectionOffset} * length / from;
    at -= at % align;
    return at > length ? length - length % align : static_cast<uint32_t>(at);
}

void WavePlayer::StartClimb(platform::WindowHandle mainWindow) {
    climbing = climb != 0 && cycle != 0 && playFile == 1 && convertedStep >= 0 && mainWindow != nullptr;
    heardMark[0] = heardMark[1] = false;
    joinDecided = climbAtJoin = false;
    nextHandle = platform::files::kInvalidFile;
    stepsStopped = false;
    if (!climbing) return;
    climbWindow = mainWindow;
    ladder.Start(convertedStep, passesPerStep);
    // The first buffer begins the first pass.
    heardMark[0] = true;
    heardFrom[0] = ladder.Position();
}

bool WavePlayer::ClimbWanted() const { return climbing && state == WaveState::Playing && !stepsStopped; }

// Latched once per pass, at the first read that reaches the join, so both
// parts of a join split over two reads fade into the same place.
NextPass WavePlayer::JoinTarget(uint32_t start, uint32_t end, uint32_t at, uint32_t bytes) {
    if (!joinDecided && at + bytes + JoinBytes(*format, start, end) > end) DecideJoin();
    if (joinDecided && climbAtJoin) return NextPass{nextHandle, StepOffset(climbTarget, sectionStart)};
    return NextPass{PlayedFile().handle, start};
}

void WavePlayer::DecideJoin() {
    joinDecided = true;
    climbAtJoin = false;
    if (!ladder.LastPassOfStep()) return;
    climbTarget = NextClimbStep();
    if (!StepReady(climbTarget)) return;
    nextHandle = platform::files::OpenRead(StepFile(climbTarget).path);
    climbAtJoin = nextHandle != platform::files::kInvalidFile;
}

// The end of a pass: the same step again from its start, or the next step
// from the same place of its file; the next buffer begins the new pass.
void WavePlayer::WrapClimb() {
    if (!joinDecided) DecideJoin();
    if (climbAtJoin) {
        CloseTempFile(PlayedFile());
        ladder.ClimbTo(climbTarget);
        PlayedFile().handle = nextHandle;
        nextHandle = platform::files::kInvalidFile;
    } else {
        ladder.PassEnded();
    }
    const uint32_t start = StepOffset(ladder.Step(), sectionStart);
    platform::files::Seek(PlayedFile().handle, start);
    byteCount = start;
    heardMark[1 - currentBuffer] = true;
    heardFrom[1 - currentBuffer] = ladder.Position();
    const bool climbed = climbAtJoin;
    joinDecided = climbAtJoin = false;
    if (climbed) RequestNextStep();
}

// `currentBuffer` is the one about to be refilled: the other is now heard.
void WavePlayer::TellHeardPass(platform::WindowHandle mainWindow) {
    const int heard = 1 - currentBuffer;
    if (!heardMark[heard]) return;
    heardMark[heard] = false;
    if (onLadderPass) onLadderPass(mainWindow, heardFrom[heard]);
}

void WavePlayer::RequestNextStep() {
    if (!ClimbWanted() || stepPosted || StepReady(NextClimbStep())) return;
    stepPosted = true;
    platform::Event e;
    e.type = platform::EventType::Timer;
    e.id = ids::kLadderTimer;
    platform::Ui().PostEvent(climbWindow, e);
}

void WavePlayer::PrepareNextStep(platform::WindowHandle) {
    stepPosted = false;
    // A conversion already running looks for the next step when it ends.
    if (conversionRunning) return;
    while (ClimbWanted()) {
        const int16_t step = NextClimbStep();
        if (StepReady(step) || !ConvertStep(step)) return;
    }
}

// False when the playback ended (or was told to) before the step was made.
bool WavePlayer::ConvertStep(int16_t step) {
    ClimbStep& s = climbSteps[step];
    s.ready = s.failed = false;
    s.madeFrom = StepKey();
    if (s.file.path.empty()) {
        const std::string directory = platform::files::RunFolder();
        if (directory.empty() || !platform::files::CreateTempFile(directory, "fft", s.file.path)) {
            s.file.path.clear();
            s.failed = true;
            return true;
        }
    }
    UnseenProgress progress([this] { return ClimbWanted(); });
    conversionRunning = true;
    const conversion::ConversionResult result = ConvertRecordingAtStep(*this, step, s.file.path.c_str(), progress);
    conversionRunning = false;
    s.file.length = result.writtenBytes;
    if (result.end == conversion::ConversionEnd::Cancelled) return false;
    // A step that cannot be made whole is passed by rather than played in part.
    s.ready = result.end == conversion::ConversionEnd::Finished;
    s.failed = !s.ready;
    return true;
}

void WavePlayer::EndClimb() {
    if (nextHandle != platform::files::kInvalidFile) platform::files::Close(nextHandle);
    nextHandle = platform::files::kInvalidFile;
    climbing = false;
}

void WavePlayer::DeleteStepFiles() {
    for (ClimbStep& s : climbSteps) {
        if (!s.file.path.empty()) platform::files::Delete(s.file.path);
        s = ClimbStep{};
    }
}

}  // namespace wave
