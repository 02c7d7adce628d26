// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice core: it owns the CD transport, the wave engine, the climb and
// the conversion service, and offers what a user does as calls. What happens
// comes back as SessionEvents; the session opens no box, dialog or status
// text itself. It lives on the window's thread; only its conversion service
// has a thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cd/cd_player.h"
#include "conversion/stretch_step.h"
#include "session/conversion_service.h"
#include "session/session_events.h"
#include "wave/wave_player.h"
#include "wave/wave_settings.h"

namespace session {

using SessionListener = std::function<void(const SessionEvent&)>;

// The status text for a command refused while a conversion runs.
inline constexpr const char* kBusyConverting = "Converting: wait until it is done";
// Play while the recording is converted: it starts once enough is made.
inline constexpr const char* kPlaysWhenAhead = "Converting: plays as soon as enough is made";

class Session {
public:
    Session(platform::WindowHandle mainWindow, SessionListener listener);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Start-up: the wave engine's memory and files (false: its own failure
    // has been told), then the CD transport once the source is in the drive.
    bool StartWave();
    void StartCd();
    // Stops what plays or records, cancels a conversion and waits for it,
    // releases the wave engine's memory and files, then ends the CD.
    void ShutDown();

    // The engines, read by the shell (and driven directly for the plain CD
    // transport commands, which touch nothing else).
    const wave::WavePlayer& Wave() const { return *wave_; }
    wave::WavePlayer& WaveEngine() { return *wave_; }
    cd::CDPlayer* Cd() { return cd_.get(); }
    const cd::CDPlayer* Cd() const { return cd_.get(); }

    const wave::WaveSettings& WaveSettings() const { return wave_->Settings(); }
    void ApplyWaveSettings(const wave::WaveSettings& settings);

    // What the user does.
    void RecordPassage();  // Rec: the CD cycle (or the track) from its start
    void DropIn();         // Drop: starts or ends a recording where the CD is
    void PlayBack();       // wave Play
    void StopWave();       // wave Stop
    void StopCd();         // CD Stop, which also ends a recording
    void StepSlower() { Step(+1); }
    void StepFaster() { Step(-1); }
    // A new source in the drive, as the File menu opens one: `open` puts it
    // there (false, and why, when it cannot: the old one stays); the CD then
    // reads it as a changed disc. The recording stays. Not while recording
    // or playing.
    bool MayOpenSource() const { return cd_ && wave_->State() == wave::WaveState::Idle; }
    bool OpenSource(const std::function<bool(std::string* reason)>& open, std::string* reason);
    // The CD's live speed (percent) and pitch (cents), heard while it plays;
    // the step keys move the speed by kLiveSpeedStep within its range.
    void SetLive(int speedPercent, int cents);
    void LiveSlower() { StepLive(-kLiveSpeedStep); }
    void LiveFaster() { StepLive(+kLiveSpeedStep); }
    static constexpr int kLiveSpeedStep = 5;
    // An export of the recording or the converted file to `path`; `busy` as
    // the engine's export has it.
    int Save(wave::SavedFile which, const std::string& path, const std::function<void(bool)>& busy = {});

    // A conversion runs: the recording and converted files are in use, and
    // Rec, Drop, Play and the saves are refused.
    bool Converting() const { return conversions_.Running(); }
    // A conversion the user waits for (the progress window is up).
    bool ConversionShown() const { return Converting() && job_.shown; }
    // The converted file is being made: Play may start it as it grows.
    bool MayPlayWhileConverting() const { return Converting() && !job_.step && !job_.cancelled; }
    // Bytes of the converted file its running conversion has handed to the file.
    uint32_t ConvertedSoFar() const { return convertedSoFar_.load(std::memory_order_acquire); }
    void CancelConversion() {
        job_.cancelled = true;
        playWhenAhead_ = false;
        conversions_.Cancel();
    }

    // Events for the session, from the main window's procedure.
    void OnDeviceEvent(const platform::Event& e);
    void OnConversionNotice(const platform::Event& e);
    // The CD passed its cycle end; true when that ended a recording.
    bool OnCycleEnd();

    ConversionService& Conversions() { return conversions_; }

private:
    // The job the service runs: the converted file, or a climb step's file.
    struct Job {
        bool step = false;
        bool shown = false;
        bool cancelled = false;  // a job cancelled before it showed itself is not shown
        conversion::StretchStep stretch = conversion::kFirstRunStep;
    };

    // Nothing reaches the listener once shutdown has begun.
    void Send(const SessionEvent& e);
    void Tell(SessionEvent::Kind kind, std::string text = {});
    void OnWaveEvent(const wave::WaveEvent& e);
    bool RefuseWhileConverting();
    bool TakePassageAtReadSpeed();
    void Step(int direction);
    void StepWhilePlaying(int direction);
    void StepLive(int percent);
    void ConvertRecording();
    void StartWhenAhead();
    void MakeNextStep();
    void TakeJobResult(const conversion::ConversionResult& result);
    bool Run(const conversion::ConversionRequest& request, Job job);

    platform::WindowHandle mainWindow_;
    SessionListener listener_;
    std::unique_ptr<wave::WavePlayer> wave_;
    std::unique_ptr<cd::CDPlayer> cd_;
    ConversionService conversions_;
    Job job_;
    uint32_t jobSerial_ = 0;
    // A step key pressed while a conversion ran: the converted file is made
    // again at the chosen step once it ends.
    bool reconvertWanted_ = false;
    // The converted file as its conversion writes it: the bytes on file, when
    // the job began and about how long the file will be; and a Play that
    // waits for enough of it.
    std::atomic<uint32_t> convertedSoFar_{0};
    uint32_t convertStartMs_ = 0;
    uint32_t convertedExpected_ = 0;
    bool playWhenAhead_ = false;
    bool shutDown_ = false;
};

}  // namespace session
