// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave engine's one object: settings, recording format, audio memory, the
// two temporary PCM files, and the state that recording, playback and export
// share. Fields are read and written directly by ConvertRecording, the time
// fields, the commands, the settings file, the dialogs and the lamp.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "conversion/conversion_job.h"
#include "conversion/progress_window.h"
#include "conversion/stretch_table.h"
#include "platform/files.h"
#include "platform/time_field_text.h"
#include "platform/wave_device.h"
#include "platform/wave_format.h"
#include "platform/window_system.h"
#include "resources/control_ids.h"
#include "wave/loop_join.h"
#include "wave/practice_ladder.h"

namespace wave {

class RiffWriter;

enum class WaveState : int32_t { Idle = 0, Recording = 1, Playing = 2 };

// One of the two temporary PCM files (headerless mono PCM in the current format).
struct FileRecord {
    std::string path;  // any length the file system takes; empty when there is none
    platform::files::FileHandle handle = platform::files::kInvalidFile;
    uint32_t length = 0;
};

constexpr uint32_t kWaveBufferBytes = 64000;
constexpr uint32_t kFormatBlockBytes = 64000;
constexpr uint32_t kExtraBufferBytes = 64100;

class WavePlayer {
public:
    // The fields the conversion job uses come first.
    int16_t slowDownIndex = 0;
    int16_t bitsIndex = 0;
    conversion::StretchTable stretchTable{};
    int16_t rateIndex = 0;
    conversion::FftSizeRow fftSizes[4]{};
    int16_t fftSizeIndex = 0;
    // The rate and width `format` was built from: those of the recording made
    // (the settings above may have changed since; they apply to the next one).
    int16_t recordedRateIndex = 0;
    int16_t recordedBitsIndex = 0;
    // Which conversion engine turns the recording into the converted file;
    // settings key "Engine".
    conversion::ConversionEngine engine = conversion::ConversionEngine::Studio;
    platform::WaveHeader* headers[2] = {nullptr, nullptr};
    void* headerMemory[2] = {nullptr, nullptr};
    void* formatMemory = nullptr;
    platform::WaveIn waveIn = nullptr;
    platform::WaveOut waveOut = nullptr;
    FileRecord files[2];
    int16_t playFile = 1;
    int16_t saveFile = 1;
    int32_t currentBuffer = 0;
    uint32_t bufferLength = 0;
    uint32_t freeDiskBytes = 0;
    int32_t recordingAvailable = 0;
    uint32_t byteCount = 0;
    void* bufferMemory[2] = {nullptr, nullptr};
    uint8_t* buffers[2] = {nullptr, nullptr};
    uint32_t formatSize = 0;
    platform::WaveFormat* format = nullptr;  // the start of the format block
    platform::ControlRef recButton;
    platform::ControlRef playButton;
    platform::Rect lampRect;
    uint8_t* extraBuffer = nullptr;
    void* extraMemory = nullptr;
    WaveState feedState = WaveState::Idle;
    int32_t deviceOpen = 0;
    WaveState state = WaveState::Idle;
    int32_t cycle = 0;
    uint32_t sectionStart = 0;
    uint32_t sectionEnd = 0;
    // Bytes at which the recording ends itself (a passage of known length); 0: none.
    uint32_t recordLimit = 0;
    uint32_t recordSectors = 0;  // asked for the next recording by LimitRecording
    // The climb to full speed of a cycled Real Pitch playback: on or off, and
    // the passes at each step; settings keys "Climb To Full Speed" and
    // "Passes Per Step".
    int32_t climb = 0;
    int16_t passesPerStep = kDefaultPasses;
    // The stretch step the converted file holds; -1 before a conversion.
    int16_t convertedStep = -1;
    // What the conversion shows while it runs; none: it runs unseen.
    conversion::ProgressWindow* progressWindow = nullptr;
    // Who is told, installed by whoever wires the engine: after every change
    // of `state` (the lamp is already invalidated), and after a finished
    // recording has been converted.
    std::function<void(platform::WindowHandle mainWindow)> onStateChange;
    std::function<void(platform::WindowHandle mainWindow)> onRecordingFinished;
    // Told, during a climb, when the pass the listener now hears begins.
    std::function<void(platform::WindowHandle mainWindow, const LadderPosition& heard)> onLadderPass;

    explicit WavePlayer(platform::WindowHandle mainWindow);
    ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    // Object and resources.
    int Initialize(platform::WindowHandle mainWindow);
    int AllocExtraBuffer(platform::WindowHandle mainWindow);
    void ReleaseResources();
    void FreeExtraBuffer();
    // Builds `format` from the chosen rate and width. A recording made keeps
    // its own: the chosen ones then wait for the next recording to start.
    void UpdateFormat();
    void PrepareHeaders();
    void ToggleCycle();

    // Recording.
    int StartRecording(platform::WindowHandle mainWindow);
    int QueueRecordBuffer(platform::WindowHandle mainWindow);
    // `returned` is the header the notification carries: its buffer is the one
    // written (and handed back next), whatever currentBuffer says. Without it
    // the rotation by index decides.
    int WriteRecordedData(uint32_t bytes, const platform::WaveHeader* returned = nullptr);
    void StopRecording(platform::WindowHandle mainWindow);
    void FinishRecording(platform::WindowHandle mainWindow);
    // Converts the recording made again, with the stretch now chosen.
    int Reconvert(platform::WindowHandle mainWindow);
    // Ends the next recording after `sectors` CD frames (1/75 s) of the current
    // format, to the sample; 0 lets it run until it is stopped.
    void LimitRecording(uint32_t sectors);
    bool RecordingLimitReached() const { return recordLimit != 0 && byteCount >= recordLimit; }
    int CreateRecordingFile(FileRecord& file);
    void CloseTempFile(FileRecord& file);

    // Playback.
    int StartPlaying(platform::WindowHandle mainWindow);
    int SendPlayBuffer(platform::WindowHandle mainWindow);
    int FillPlayBuffer();
    void StopPlaying(platform::WindowHandle mainWindow);
    void ClosePlayDevice(platform::WindowHandle mainWindow);
    void DeviceClosed();

    // The climb (ladder_playback.cpp). The main window calls PrepareNextStep
    // for the timer event kLadderTimer that a climbing playback posts: it
    // converts the next step while the current one plays, letting the events
    // run (the device's completions keep feeding the playback), and gives up
    // as soon as the playback ends or StopPreparingSteps is called.
    void PrepareNextStep(platform::WindowHandle mainWindow);
    void StopPreparingSteps() { stepsStopped = true; }
    bool Climbing() const { return climbing; }
    const LadderPosition& ClimbPosition() const { return ladder.Position(); }
    // The file a step plays (full speed: the recording), whether ready or not.
    const FileRecord& StepFile(int16_t step) const;

    // Export.
    int SaveWaveFile(platform::WindowHandle mainWindow);
    bool AskSaveFileName(platform::WindowHandle mainWindow);
    int CopyWaveData(RiffWriter& riffFile);
    // What the Save dialog proposes at the next save in place of the last name
    // (the shell's folder and a name of the source and passage); taken once.
    void ProposeSaveName(std::string path) { proposedName = std::move(path); }
    // The full path of the last export that succeeded; empty before one.
    std::string LastSavedPath() const { return savedOnce ? saveName : std::string(); }

private:
    // Set while ConvertRecording runs: its progress pump lets commands through,
    // and nothing may touch the two temporary files then.
    bool conversionRunning = false;
    // The export's memory, for the player's (that is, the program's) life: the
    // name the Save dialog proposes next, and whether an export has succeeded.
    std::string saveName = "Untitled.wav";
    bool savedOnce = false;
    std::string proposedName;

    // A step's own converted file, made when the climb first needs it, and
    // what it was made from (a recording, an engine, an FFT size).
    struct ClimbStep {
        FileRecord file;
        uint32_t madeFrom = 0;
        bool ready = false;
        bool failed = false;  // could not be converted: the climb passes it by
    };
    ClimbStep climbSteps[conversion::kStretchSteps];
    uint32_t recordingSerial = 1;  // counts recordings, so no step of an old one is played
    bool climbing = false;
    PracticeLadder ladder;
    platform::WindowHandle climbWindow = nullptr;
    // The decision, latched once a pass reaches its join, to climb at its end,
    // and the next step's file opened for it.
    bool joinDecided = false;
    bool climbAtJoin = false;
    int16_t climbTarget = kFullSpeed;
    platform::files::FileHandle nextHandle = platform::files::kInvalidFile;
    // The pass that begins with each buffer, told when that buffer is heard.
    bool heardMark[2] = {false, false};
    LadderPosition heardFrom[2];
    bool stepPosted = false;
    bool stepsStopped = false;

    uint32_t StepKey() const;
    FileRecord& PlayedFile();
    FileRecord* StepRecord(int16_t step);
    bool StepReady(int16_t step) const;
    int16_t NextClimbStep() const;
    uint32_t StepOffset(int16_t step, uint32_t sectionOffset) const;
    void StartClimb(platform::WindowHandle mainWindow);
    NextPass JoinTarget(uint32_t start, uint32_t end, uint32_t at, uint32_t bytes);
    void DecideJoin();
    void WrapClimb();
    void TellHeardPass(platform::WindowHandle mainWindow);
    void RequestNextStep();
    void EndClimb();
    bool ClimbWanted() const;
    bool ConvertStep(int16_t step);
    void ForgetSteps() { ++recordingSerial; }
    void DeleteStepFiles();
    void SetRecordLimit();
    void ConvertAndTell(platform::WindowHandle mainWindow);
    void CloseRecordDevice(platform::WindowHandle mainWindow);
    void UnprepareRecordHeaders(platform::WindowHandle mainWindow);
    void CloseInputDevice(platform::WindowHandle mainWindow);
    void ShowStateChange(platform::WindowHandle mainWindow);
};

// Construction is inline so that the conversion engine and its tools can make
// a WavePlayer without the rest of the wave engine. With no main window there
// are no section fields to limit.
inline WavePlayer::WavePlayer(platform::WindowHandle mainWindow) {
    conversion::FillFftSizes(fftSizes);
    conversion::FillStretchTable(stretchTable);
    if (mainWindow) {
        platform::Ui().SetEditLimit(mainWindow, ids::kSectionEndField, platform::kTimeFieldChars);
        platform::Ui().SetEditLimit(mainWindow, ids::kSectionStartField, platform::kTimeFieldChars);
    }
}

// Releases nothing: the shell calls ReleaseResources and FreeExtraBuffer first.
inline WavePlayer::~WavePlayer() = default;

}  // namespace wave
