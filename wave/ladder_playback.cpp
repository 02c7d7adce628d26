// SPDX-License-Identifier: GPL-3.0-or-later
// The climb of a cycled Real Pitch playback: which file each step plays, the
// switch to the next step at a loop's join, and which step to make next while
// the current one plays. The engine makes no step itself: it asks for the next
// one (StepWanted) and whoever runs conversions hands it out of NextStepJob and
// back to TakeStep; the playback never waits for it: a step not ready at its
// join simply plays again.
#include <utility>

#include "platform/run_folder.h"
#include "wave/wave_player.h"

namespace wave {

namespace {
int SlotOf(conversion::StretchStep step) { return conversion::StepIndex(step); }

std::string PassedByText(conversion::StretchStep step, const char* why) {
    return std::string(conversion::StepName(step)) + " skipped: " + why;
}

const char* Why(conversion::ConversionEnd end) {
    switch (end) {
        case conversion::ConversionEnd::OutOfSpace: return "disk full";
        case conversion::ConversionEnd::WriteFailed: return "write failed";
        case conversion::ConversionEnd::ReadFailed: return "read failed";
        case conversion::ConversionEnd::OpenFailed: return "open failed";
        case conversion::ConversionEnd::OutOfMemory: return "no memory";
        default: return "conversion failed";
    }
}
}  // namespace

const FileRecord& WavePlayer::StepFile(LadderStep step) const {
    if (step == kFullSpeed) return files[0];
    if (step == convertedStep) return files[1];
    return climbSteps[SlotOf(*step)].file;
}

FileRecord* WavePlayer::StepRecord(LadderStep step) { return const_cast<FileRecord*>(&StepFile(step)); }

FileRecord& WavePlayer::PlayedFile() { return climbing ? *StepRecord(ladder.Step()) : files[PlayedFileIndex()]; }

uint32_t WavePlayer::StepKey() const {
    return recordingSerial << 8 | static_cast<uint32_t>(settings.engine) << 4 |
           static_cast<uint32_t>(settings.fftSizeIndex & 0xF);
}

bool WavePlayer::StepReady(LadderStep step) const {
    if (step == kFullSpeed || step == convertedStep) return true;
    const ClimbStep& s = climbSteps[SlotOf(*step)];
    return s.ready && s.madeFrom == StepKey();
}

// The next step up that can be played or made; one that failed is passed by.
LadderStep WavePlayer::NextClimbStep() const {
    LadderStep step = ladder.NextStep();
    while (step != kFullSpeed && step != convertedStep && climbSteps[SlotOf(*step)].failed &&
           climbSteps[SlotOf(*step)].madeFrom == StepKey())
        step = FasterOnLadder(step);
    return step;
}

// The section, set in bytes of the converted file, at the same place of a
// step's file: the steps differ in length only by their stretch.
uint32_t WavePlayer::StepOffset(LadderStep step, uint32_t sectionOffset) const {
    if (step == convertedStep) return sectionOffset;
    const uint32_t length = StepFile(step).length;
    const uint32_t from = files[1].length;
    if (from == 0) return 0;
    const uint32_t align = format->blockAlign ? format->blockAlign : 1;
    uint64_t at = uint64_t{sectionOffset} * length / from;
    at -= at % align;
    return at > length ? length - length % align : static_cast<uint32_t>(at);
}

void WavePlayer::StartClimb(bool leadIn) {
    climbing = settings.climb && cycle && settings.playback == PlaybackMode::RealPitch && convertedStep.has_value() &&
               mainWindow != nullptr && !growing;
    climbLeadIn = climbing && leadIn;
    heardMark[0] = heardMark[1] = false;
    joinDecided = climbAtJoin = false;
    nextHandle = platform::files::kInvalidFile;
    if (!climbing) return;
    ladder.Start(convertedStep, settings.passesPerStep);
    if (leadIn) return;  // the first pass begins at the lead-in's join
    // The first buffer begins the first pass.
    heardMark[0] = true;
    heardFrom[0] = ladder.Position();
}

// Latched once per pass, at the first read that reaches the join, so both
// parts of a join split over two reads fade into the same place.
NextPass WavePlayer::JoinTarget(uint32_t start, uint32_t end, uint32_t at, uint32_t bytes) {
    if (!joinDecided && at + bytes + JoinBytes(*format, start, end) > end) DecideJoin();
    if (joinDecided && climbAtJoin) return NextPass{nextHandle, StepOffset(climbTarget, sectionStart)};
    return NextPass{PlayedFile().handle, start};
}

void WavePlayer::DecideJoin() {
    joinDecided = true;
    climbAtJoin = chosenAtJoin = false;
    // A step key's step, once made, comes before the climb's next.
    if (stepAtJoin && StepReady(*stepAtJoin)) {
        climbTarget = *stepAtJoin;
        chosenAtJoin = true;
    } else {
        if (!climbing || climbLeadIn || !ladder.LastPassOfStep()) return;
        climbTarget = NextClimbStep();
        if (!StepReady(climbTarget)) return;
    }
    nextHandle = platform::files::OpenRead(StepFile(climbTarget).path);
    climbAtJoin = nextHandle != platform::files::kInvalidFile;
    chosenAtJoin = chosenAtJoin && climbAtJoin;
}

// The end of a pass: the same step again from its start, or the next step
// from the same place of its file; the next buffer begins the new pass.
void WavePlayer::WrapClimb() {
    if (!joinDecided) DecideJoin();
    if (climbAtJoin) {
        CloseTempFile(PlayedFile());
        if (chosenAtJoin) {
            // The climb goes on from the chosen step, its passes counted anew.
            TakeChosenStep(*stepAtJoin);
            ladder.Start(convertedStep, settings.passesPerStep);
        } else {
            ladder.ClimbTo(climbTarget);
        }
        PlayedFile().handle = nextHandle;
        nextHandle = platform::files::kInvalidFile;
    } else if (!climbLeadIn) {
        ladder.PassEnded();
    }
    climbLeadIn = false;
    const uint32_t start = climbing ? StepOffset(ladder.Step(), sectionStart) : sectionStart;
    platform::files::Seek(PlayedFile().handle, start);
    byteCount = start;
    heardMark[1 - currentBuffer] = true;
    heardFrom[1 - currentBuffer] = ladder.Position();
    const bool climbed = climbAtJoin;
    joinDecided = climbAtJoin = chosenAtJoin = false;
    if (climbed) RequestNextStep();
}

// `currentBuffer` is the one about to be refilled: the other is now heard.
void WavePlayer::TellHeardPass() {
    const int heard = 1 - currentBuffer;
    if (!heardMark[heard]) return;
    heardMark[heard] = false;
    if (!listener) return;
    WaveEvent e;
    e.kind = WaveEvent::Kind::PassHeard;
    e.heard = heardFrom[heard];
    listener(e);
}

void WavePlayer::RequestNextStep() {
    if (!ClimbWanted() || StepReady(NextClimbStep())) return;
    Tell(WaveEvent::Kind::StepWanted);
}

// The job that makes `step`'s file; none when no file can be had for it
// (passed by, and told).
std::optional<StepJob> WavePlayer::AskForStep(conversion::StretchStep step) {
    ClimbStep& s = climbSteps[SlotOf(step)];
    s.ready = s.failed = false;
    s.madeFrom = StepKey();
    if (s.file.path.empty()) {
        const std::string directory = platform::files::RunFolder();
        if (directory.empty() || !platform::files::CreateTempFile(directory, "fft", s.file.path)) {
            s.file.path.clear();
            s.failed = true;
            Tell(WaveEvent::Kind::StepPassedBy, PassedByText(step, "no temporary file"));
            return std::nullopt;
        }
    }
    s.asked = true;
    return StepJob{step, s.file.path};
}

std::optional<StepJob> WavePlayer::NextStepJob() {
    if (state == WaveState::Playing && stepAtJoin && !StepReady(*stepAtJoin)) {
        if (std::optional<StepJob> job = AskForStep(*stepAtJoin)) return job;
        stepAtJoin.reset();
    }
    for (;;) {
        if (!ClimbWanted()) return std::nullopt;
        const LadderStep step = NextClimbStep();
        if (StepReady(step)) return std::nullopt;
        if (std::optional<StepJob> job = AskForStep(*step)) return job;
        // passed by: look at the one after it
    }
}

bool WavePlayer::ChooseStepAtJoin(conversion::StretchStep step) {
    if (state != WaveState::Playing || settings.playback != PlaybackMode::RealPitch || growing || !convertedStep)
        return false;
    const std::string name = conversion::StepName(step);
    if (StepHeard() == step) {
        // Back to the step being heard: nothing changes at the join.
        stepAtJoin.reset();
        Tell(WaveEvent::Kind::StepNews, "Time Stretch " + name);
        return true;
    }
    stepAtJoin = step;
    Tell(WaveEvent::Kind::StepNews, "Next pass: " + name + (StepReady(step) ? "" : " (being made)"));
    return true;
}

// The chosen step's file becomes the converted file, and the one it replaces
// stays as its own step's, ready; the section keeps its place in the music.
void WavePlayer::TakeChosenStep(conversion::StretchStep step) {
    if (convertedStep && *convertedStep != step) {
        const uint32_t before = files[1].length;
        ClimbStep& old = climbSteps[SlotOf(*convertedStep)];
        std::swap(old.file, files[1]);
        old.ready = true;
        old.failed = old.asked = false;
        old.madeFrom = StepKey();
        ClimbStep& chosen = climbSteps[SlotOf(step)];
        std::swap(chosen.file, files[1]);
        chosen.ready = chosen.failed = chosen.asked = false;
        const uint32_t after = files[1].length;
        const uint32_t align = format && format->blockAlign ? format->blockAlign : 1;
        const auto scale = [&](uint32_t at) {
            if (before == 0) return 0u;
            uint64_t moved = uint64_t{at} * after / before;
            moved -= moved % align;
            return static_cast<uint32_t>(moved > after ? after - after % align : moved);
        };
        sectionStart = scale(sectionStart);
        sectionEnd = scale(sectionEnd);
        // A seek not yet played goes to the same place of the music.
        if (seekTo) seekTo = scale(*seekTo);
        if (startAt) startAt = scale(*startAt);
    }
    convertedStep = step;
    settings.step = step;
    stepAtJoin.reset();
    Tell(WaveEvent::Kind::StepTaken, std::string("Time Stretch ") + conversion::StepName(step));
}

void WavePlayer::TakeStep(conversion::StretchStep step, const conversion::ConversionResult& result) {
    ClimbStep& s = climbSteps[SlotOf(step)];
    if (!s.asked) return;
    s.asked = false;
    if (result.ran) freeDiskBytes -= result.writtenBytes;
    s.file.length = result.writtenBytes;
    if (result.end == conversion::ConversionEnd::Cancelled) return;
    // A step that cannot be made whole is passed by rather than played in part.
    s.ready = result.end == conversion::ConversionEnd::Finished;
    s.failed = !s.ready;
    if (s.failed) Tell(WaveEvent::Kind::StepPassedBy, PassedByText(step, Why(result.end)));
    if (stepAtJoin == step) {
        if (s.failed) stepAtJoin.reset();
        else Tell(WaveEvent::Kind::StepNews, std::string("Next pass: ") + conversion::StepName(step));
    }
    RequestNextStep();
}

void WavePlayer::EndClimb() {
    if (nextHandle != platform::files::kInvalidFile) platform::files::Close(nextHandle);
    nextHandle = platform::files::kInvalidFile;
    climbing = climbLeadIn = false;
    joinDecided = climbAtJoin = chosenAtJoin = false;
    // A step key's step made by the end is the next playback's; one still
    // being made is given up.
    if (stepAtJoin && StepReady(*stepAtJoin)) TakeChosenStep(*stepAtJoin);
    stepAtJoin.reset();
}

void WavePlayer::DeleteStepFiles() {
    for (ClimbStep& s : climbSteps) {
        if (!s.file.path.empty()) platform::files::Delete(s.file.path);
        s = ClimbStep{};
    }
}

}  // namespace wave
