// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/session.h"

#include <cstdio>
#include <utility>

#include "platform/cd_line.h"
#include "platform/cd_passage.h"
#include "conversion/studio_engine.h"
#include "session/play_ahead.h"

#include "wave/wave_results.h"

namespace session {

using SK = SessionEvent::Kind;
using WK = wave::WaveEvent::Kind;

namespace {

// Why a conversion made no file at all; the recording is kept either way.
const char* NotConvertedText(conversion::ConversionEnd end) {
    switch (end) {
        case conversion::ConversionEnd::OutOfMemory:
            return "Not enough memory to convert the recording. The recording is kept.";
        case conversion::ConversionEnd::SetupFailed:
            return "The conversion could not be set up. The recording is kept.";
        default: return "Could not create fft file!";
    }
}

}  // namespace

Session::Session(platform::WindowHandle mainWindow, SessionListener listener)
    : mainWindow_(mainWindow),
      listener_(std::move(listener)),
      wave_(std::make_unique<wave::WavePlayer>(mainWindow, [this](const wave::WaveEvent& e) { OnWaveEvent(e); })),
      conversions_(mainWindow) {}

// A session that start-up made and shutdown never reached still gives back
// its memory, files and devices.
Session::~Session() {
    if (!shutDown_) ShutDown();
}

void Session::Send(const SessionEvent& e) {
    if (listener_ && !shutDown_) listener_(e);
}

void Session::Tell(SessionEvent::Kind kind, std::string text) {
    SessionEvent e;
    e.kind = kind;
    e.text = std::move(text);
    Send(e);
}

bool Session::StartWave() {
    if (wave_->Initialize() != wave::kWaveDone || wave_->AllocExtraBuffer() != wave::kWaveDone) return false;
    // The conversion's threads and buffers, obtained with the rest of the audio
    // memory; without them each conversion says so and the recording stays.
    conversions_.Prepare(0);
    return true;
}

void Session::StartCd() {
    cd::CdListener listener;
    listener.status = [this](const char* text) { Tell(SK::Status, text); };
    listener.cycleEnd = [this] { return OnCycleEnd(); };
    listener.positionShown = [this](uint32_t tmsf) {
        SessionEvent e;
        e.kind = SK::CdPositionShown;
        e.tmsf = tmsf;
        Send(e);
    };
    cd_ = std::make_unique<cd::CDPlayer>(mainWindow_, std::move(listener));
}

void Session::ShutDown() {
    if (wave_->State() == wave::WaveState::Recording)
        wave_->StopRecording();
    else if (wave_->State() == wave::WaveState::Playing)
        wave_->StopPlaying();
    // Nothing the engines do from here on reaches the shell.
    shutDown_ = true;
    conversions_.Shutdown();
    wave_->ReleaseResources();
    wave_->FreeExtraBuffer();
    cd_.reset();
}

void Session::ApplyWaveSettings(const wave::WaveSettings& settings) {
    wave_->ApplySettings(settings);
    // The climb's choice and count serve the CD's live speed too.
    if (cd_) cd_->SetLiveClimb(settings.climb, cd_->LiveClimbStep(), settings.passesPerStep);
}

bool Session::RefuseWhileConverting() {
    if (!Converting()) return false;
    Tell(SK::Status, kBusyConverting);
    return true;
}

void Session::RecordPassage() {
    if (!cd_ || wave_->State() != wave::WaveState::Idle || RefuseWhileConverting()) return;
    cd::CDPlayer& cd = *cd_;
    if (TakePassageAtReadSpeed()) return;
    // Under the cycle the drive stops at its end and the recording is the
    // passage's length to the sample.
    cd.StopAtCycleEnd(cd.CycleOn());
    wave_->LimitRecording(cd.CycleOn() ? cd.CycleSectors() : 0);
    cd.Stop();
    cd.HoldLiveAtNormal(true);
    // The recording begins at the frame this play starts from, however late
    // the input device gets going.
    platform::CdLine::Instance().ExpectPlayStart();
    cd.Play();
    wave_->StartRecording();
    if (wave_->State() != wave::WaveState::Recording) {
        platform::CdLine::Instance().ForgetPlayStart();
        cd.StopAtCycleEnd(false);
        cd.HoldLiveAtNormal(false);
        wave_->LimitRecording(0);
    }
}

// A cycle of a digital CD line is taken from the source as fast as it reads:
// the same bytes a recording of it playing would hold, without the wait.
bool Session::TakePassageAtReadSpeed() {
    cd::CDPlayer& cd = *cd_;
    platform::CdPassageSource* source = platform::CdPassages();
    uint64_t from = 0, to = 0;
    if (!cd.CycleOn() || !source || !platform::Waves().RecordsCdLine() ||
        !source->PassageFrames(cd.CycleStart(), cd.CycleEnd(), &from, &to))
        return false;
    cd.Stop();
    wave_->LimitRecording(cd.CycleSectors());
    wave_->TakePassage(*source, from, to);
    return true;
}

void Session::DropIn() {
    if (!cd_) return;
    cd::CDPlayer& cd = *cd_;
    switch (wave_->State()) {
        case wave::WaveState::Recording:
            wave_->StopRecording();
            cd.PauseResume();
            break;
        case wave::WaveState::Idle:
            if (RefuseWhileConverting()) return;
            cd.StopAtCycleEnd(cd.CycleOn());
            wave_->LimitRecording(0);
            cd.HoldLiveAtNormal(true);
            if (cd.NotPlaying()) {
                platform::CdLine::Instance().ExpectPlayStart();
                cd.Play();
            }
            wave_->StartRecording();
            platform::CdLine::Instance().ForgetPlayStart();
            if (wave_->State() != wave::WaveState::Recording) cd.HoldLiveAtNormal(false);
            break;
        case wave::WaveState::Playing:
            break;
    }
}

void Session::PlayBack() {
    if (MayPlayWhileConverting() && wave_->State() == wave::WaveState::Idle) {
        // Octave Down plays the recording, which is whole.
        if (wave_->PlayedFileIndex() == 0) {
            if (cd_) cd_->Stop();
            wave_->StartPlaying();
            return;
        }
        playWhenAhead_ = true;
        Tell(SK::Status, kPlaysWhenAhead);
        StartWhenAhead();
        return;
    }
    if (RefuseWhileConverting()) return;
    if (cd_) cd_->Stop();
    wave_->StartPlaying();
}

void Session::StopWave() {
    playWhenAhead_ = false;
    if (wave_->State() == wave::WaveState::Playing) {
        wave_->StopPlaying();
    } else if (wave_->State() == wave::WaveState::Recording) {
        wave_->StopRecording();
        if (cd_) cd_->Stop();
    }
}

void Session::StopCd() {
    if (wave_->State() == wave::WaveState::Recording) wave_->StopRecording();
    if (cd_) cd_->Stop();
}

bool Session::OnCycleEnd() {
    if (wave_->State() != wave::WaveState::Recording) return false;
    wave_->StopRecording();
    if (cd_) cd_->Stop();
    return true;
}

// The next slower (+1: a longer stretch) or faster (-1) step; the recording
// is converted to it, at once or, while a conversion runs, once it ends.
void Session::Step(int direction) {
    if (wave_->State() == wave::WaveState::Playing) {
        StepWhilePlaying(direction);
        return;
    }
    if (wave_->State() != wave::WaveState::Idle) return;
    wave::WaveSettings settings = wave_->Settings();
    const std::optional<conversion::StretchStep> next =
        direction > 0 ? conversion::SlowerStep(settings.step) : conversion::FasterStep(settings.step);
    if (!next) return;
    settings.step = *next;
    wave_->ApplySettings(settings);
    char text[40];
    std::snprintf(text, sizeof text, "Time Stretch %s", conversion::StepName(*next));
    Tell(SK::Status, text);
    if (!wave_->RecordingAvailable() || wave_->File(0).length == 0) return;
    if (Converting()) {
        reconvertWanted_ = true;
        return;
    }
    ConvertRecording();
}

// While the wave plays, the step changes at the next join: the new step is
// made in the background while the current one goes on; a second key before
// it is ready retargets, and the job for a step no longer wanted is cancelled.
void Session::StepWhilePlaying(int direction) {
    if (Converting() && !job_.step) {
        Tell(SK::Status, kBusyConverting);
        return;
    }
    const wave::LadderStep heard = wave_->StepAtJoin() ? wave_->StepAtJoin() : wave_->StepHeard();
    // A climb at full speed goes a step slower to its fastest step.
    const std::optional<conversion::StretchStep> next =
        !heard ? (direction > 0 ? std::optional(conversion::StretchStep::Longer20) : std::nullopt)
        : direction > 0 ? conversion::SlowerStep(*heard)
                        : conversion::FasterStep(*heard);
    if (!next) return;
    if (!wave_->ChooseStepAtJoin(*next)) {
        Tell(SK::Status, "Octave Down plays the recording: the step changes in Real Pitch");
        return;
    }
    if (Converting()) {
        if (job_.stretch != *next) conversions_.Cancel();
        return;  // the wanted step is made once the running job has ended
    }
    MakeNextStep();
}

bool Session::OpenSource(const std::function<bool(std::string* reason)>& open, std::string* reason) {
    if (!MayOpenSource() || !open(reason)) return false;
    cd_->ReadChangedDisc();
    return true;
}

int Session::Save(wave::SavedFile which, const std::string& path, const std::function<void(bool)>& busy) {
    if (RefuseWhileConverting()) return wave::kWaveDone;
    return wave_->SaveWaveFile(which, path, busy);
}

bool Session::Run(const conversion::ConversionRequest& request, Job job) {
    if (!conversions_.Start(request, ++jobSerial_)) return false;
    job_ = job;
    return true;
}

void Session::ConvertRecording() {
    reconvertWanted_ = false;
    const conversion::StretchStep step = wave_->Settings().step;
    conversion::ConversionRequest request = wave_->ConvertedFileRequest(step);
    convertedSoFar_.store(0);
    request.writtenSoFar = &convertedSoFar_;
    convertStartMs_ = platform::Ui().ReadClockMs();
    convertedExpected_ = static_cast<uint32_t>(request.recordedBytes * conversion::StretchFactor(request.semitones));
    if (!Run(request, Job{false, true, false, step})) return;
    Tell(SK::WaveStateChanged);
}

void Session::StartWhenAhead() {
    if (!playWhenAhead_ || !MayPlayWhileConverting() || wave_->State() != wave::WaveState::Idle) return;
    const platform::WaveFormat* format = wave_->Format();
    const double elapsed = (platform::Ui().ReadClockMs() - convertStartMs_) / 1000.0;
    if (!format || !StaysAhead(convertedSoFar_.load(std::memory_order_acquire), convertedExpected_, elapsed,
                               format->avgBytesPerSec, wave_->GrowingStartBytes()))
        return;
    playWhenAhead_ = false;
    if (cd_) cd_->Stop();
    wave_->StartPlayingGrowing(&convertedSoFar_);
}

void Session::MakeNextStep() {
    if (Converting()) return;  // looked for again when the running job ends
    const std::optional<wave::StepJob> next = wave_->NextStepJob();
    if (!next) return;
    Run(wave_->ConversionRequestFor(next->step, next->path), Job{true, false, false, next->step});
}

void Session::OnWaveEvent(const wave::WaveEvent& e) {
    switch (e.kind) {
        case WK::StateChanged:
            // A step made for a playback that has ended is of no use.
            if (Converting() && job_.step && !wave_->StepsWanted()) conversions_.Cancel();
            if (cd_) cd_->HoldLiveAtNormal(wave_->State() == wave::WaveState::Recording);
            Tell(SK::WaveStateChanged);
            break;
        case WK::RecordingFinished:
            // A recording that ended itself at the cycle end leaves the CD there.
            if (cd_ && cd_->StopsAtCycleEnd()) {
                cd_->StopAtCycleEnd(false);
                if (!cd_->Paused()) cd_->Stop();
            }
            ConvertRecording();
            break;
        case WK::PassHeard: {
            SessionEvent heard;
            heard.kind = SK::PassHeard;
            heard.heard = e.heard;
            Send(heard);
            break;
        }
        case WK::SeekHeard: {
            SessionEvent heard;
            heard.kind = SK::WaveSeekHeard;
            heard.byte = e.byte;
            Send(heard);
            break;
        }
        case WK::StepWanted: MakeNextStep(); break;
        case WK::StepPassedBy: Tell(SK::StepPassedBy, e.text); break;
        case WK::StepNews: Tell(SK::Status, e.text); break;
        case WK::StepTaken: Tell(SK::StepTaken, e.text); break;
        case WK::Failed: {
            SessionEvent failed;
            failed.kind = SK::Failed;
            failed.text = e.text;
            failed.owned = e.owned;
            Send(failed);
            break;
        }
    }
}

void Session::OnDeviceEvent(const platform::Event& e) {
    switch (e.type) {
        case platform::EventType::WaveInData: wave_->OnInputData(e.header); break;
        case platform::EventType::WaveOutDone: wave_->OnOutputDone(); break;
        case platform::EventType::WaveOutClose: wave_->OnOutputClosed(); break;
        default: break;
    }
}

void Session::OnConversionNotice(const platform::Event& e) {
    const ConversionNotice notice = conversions_.Read(e);
    switch (notice.kind) {
        case ConversionNotice::Kind::None: return;
        case ConversionNotice::Kind::Opened:
            if (job_.shown && !job_.cancelled) Tell(SK::ConversionShown, notice.text);
            return;
        case ConversionNotice::Kind::Progress:
            if (job_.shown) Tell(SK::ConversionProgress, notice.text);
            StartWhenAhead();
            return;
        case ConversionNotice::Kind::Finished: TakeJobResult(notice.result); return;
    }
}

void Session::TakeJobResult(const conversion::ConversionResult& result) {
    const Job job = job_;
    if (job.step) {
        wave_->TakeStep(job.stretch, result);
        // A step given up at Stop held the files until now: the controls
        // greyed for it come back.
        if (wave_->State() == wave::WaveState::Idle) Tell(SK::WaveStateChanged);
    } else {
        if (!wave_->TakeConvertedFile(job.stretch, result)) Tell(SK::Failed, NotConvertedText(result.end));
        Tell(SK::ConversionEnded);
        // A Play that waited for enough of the file has all of it now.
        if (std::exchange(playWhenAhead_, false) && result.end == conversion::ConversionEnd::Finished &&
            wave_->State() == wave::WaveState::Idle) {
            if (cd_) cd_->Stop();
            wave_->StartPlaying();
        }
    }
    // What waited for the service: a step key's new step, then the climb.
    if (reconvertWanted_ && wave_->State() == wave::WaveState::Idle && wave_->RecordingAvailable()) {
        if (wave_->ConvertedStep() != wave_->Settings().step) {
            ConvertRecording();
            return;
        }
        reconvertWanted_ = false;
    }
    if (wave_->StepsWanted()) MakeNextStep();
}

}  // namespace session
