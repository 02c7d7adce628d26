// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave engine's one object: the settings it records and converts with,
// the recording format, audio memory, the two temporary PCM files, and the
// state that recording, playback and export share. It opens no box, dialog
// or status text: it tells its listener what happened, and whoever wires it
// shows that. Conversions are not run here: the engine says which request a
// file needs and takes the result.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "conversion/conversion_job.h"
#include "conversion/stretch_step.h"
#include "conversion/stretch_table.h"
#include "platform/cd_passage.h"
#include "platform/files.h"
#include "platform/wave_device.h"
#include "platform/wave_format.h"
#include "platform/window_system.h"
#include "wave/loop_join.h"
#include "wave/octave_doubler.h"
#include "wave/practice_ladder.h"
#include "wave/wave_settings.h"

namespace platform { class WaveWriter; }

namespace wave {

enum class WaveState : int32_t { Idle = 0, Recording = 1, Playing = 2 };

// One of the two temporary PCM files (headerless mono PCM in the current format).
struct FileRecord {
    std::string path;  // any length the file system takes; empty when there is none
    platform::files::FileHandle handle = platform::files::kInvalidFile;
    uint32_t length = 0;
};

// Which file an export writes.
enum class SavedFile { Unconverted = 0, Converted = 1 };

constexpr uint32_t kWaveBufferBytes = 64000;
constexpr uint32_t kFormatBlockBytes = 64000;
constexpr uint32_t kExtraBufferBytes = 64100;

struct WaveEvent {
    enum class Kind {
        StateChanged,       // `State()` changed
        RecordingFinished,  // a recording ended and its file is closed: it wants converting
        PassHeard,          // a climb's pass (`heard`) is now being heard
        StepWanted,         // a climb needs its next step made (NextStepJob)
        StepPassedBy,       // a climb step could not be made and is passed by; `text` says which and why
        StepNews,           // a step key's step while playing: coming or made; `text` says it
        StepTaken,          // ... and now played: the converted file and the section are its own; `text` says it
        SeekHeard,          // the sound from a seek's place (`byte` of the played file) is now being heard
        Failed,             // `text` says what failed, for a box
    };
    Kind kind = Kind::StateChanged;
    std::string text;
    bool owned = true;  // Failed: the box belongs to the main window (else to none)
    LadderPosition heard;
    uint32_t byte = 0;
};
using WaveListener = std::function<void(const WaveEvent&)>;

// A climb step to convert: its stretch, and the file it goes to.
struct StepJob {
    conversion::StretchStep step = conversion::kFirstRunStep;
    std::string path;
};

// The rise out of (and fall into) a wait for more of a growing file.
uint32_t CatchUpRampBytes(const platform::WaveFormat& format);

class WavePlayer {
public:
    // With no main window (tools, tests of the conversion) nothing is opened.
    explicit WavePlayer(platform::WindowHandle mainWindow, WaveListener listener = {});
    ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    // Object and resources.
    int Initialize();
    int AllocExtraBuffer();
    void ReleaseResources();
    void FreeExtraBuffer();

    // Settings. A recording made keeps its own format: a new rate or width
    // waits for the next recording.
    const WaveSettings& Settings() const { return settings; }
    void ApplySettings(const WaveSettings& chosen);
    void ToggleCycle() { cycle = !cycle; }
    // The section, in bytes of the played file; the engine takes it as given.
    void SetSection(uint32_t start, uint32_t end);

    // Recording.
    int StartRecording();
    void StopRecording();
    // Ends the next recording after `sectors` CD frames (1/75 s) of the current
    // format, to the sample; 0 lets it run until it is stopped.
    void LimitRecording(uint32_t sectors) { recordSectors = sectors; }
    // Records the passage of the disc's frames [from, to) straight from a
    // digital source, at read speed: the bytes a recording of the CD line
    // would hold. Ends as a recording ends (RecordingFinished).
    int TakePassage(platform::CdPassageSource& source, uint64_t from, uint64_t to);

    // Playback.
    int StartPlaying();
    void StopPlaying();
    // Real Pitch playback of the converted file while a conversion still
    // writes it, never past the `written` bytes on file: it waits in silence
    // when it catches up, and a cycle goes round once the file is whole.
    // TakeConvertedFile ends the wait: a whole file plays on, else it stops.
    int StartPlayingGrowing(const std::atomic<uint32_t>* written);
    bool PlaysGrowingFile() const { return growing != nullptr; }
    // A click on the played file's strip: playback goes on from `byte` of
    // the played file (crossfaded in at the next buffer), or the next Play
    // starts there. While cycling, a place outside the section is its start.
    // The byte it plays from; none while recording or while the file is
    // still being converted.
    std::optional<uint32_t> SeekTo(uint32_t byte);
    // Where the current (or last) playback began in the played file.
    uint32_t PlayedFrom() const { return playedFrom; }
    // What such a playback takes from the file as it starts: the two buffers
    // the device is given, and the least run a later buffer waits for.
    uint32_t GrowingStartBytes() const;

    // The device's completions, in the order the device returns them.
    void OnInputData(const platform::WaveHeader* returned);
    void OnOutputDone();
    void OnOutputClosed();

    // Conversion: the request that turns the recording into the converted
    // file at `step` (or into `path`, for a climb step), and the result back.
    conversion::ConversionRequest ConversionRequestFor(conversion::StretchStep step,
                                                       const std::string& path) const;
    conversion::ConversionRequest ConvertedFileRequest(conversion::StretchStep step) const {
        return ConversionRequestFor(step, files[1].path);
    }
    // False when the file could not be made at all (nothing ran).
    bool TakeConvertedFile(conversion::StretchStep step, const conversion::ConversionResult& result);
    // The next climb step to make while the current one plays, if any.
    std::optional<StepJob> NextStepJob();
    void TakeStep(conversion::StretchStep step, const conversion::ConversionResult& result);
    bool ClimbWanted() const { return climbing && state == WaveState::Playing; }
    // A step key while the wave plays: `step` takes over at the first join
    // once it is made (NextStepJob hands it out before the climb's), or at
    // the playback's end; a later key retargets. False when this playback
    // cannot change step (Octave Down, a file still being made).
    bool ChooseStepAtJoin(conversion::StretchStep step);
    std::optional<conversion::StretchStep> StepAtJoin() const { return stepAtJoin; }
    // The step being heard: the climb's, else the converted file's.
    LadderStep StepHeard() const { return climbing ? ladder.Step() : convertedStep; }
    // A step job would serve the playback now.
    bool StepsWanted() const {
        return ClimbWanted() || (state == WaveState::Playing && stepAtJoin && !StepReady(*stepAtJoin));
    }

    // Export of the recording or its converted file to `path`, written beside
    // it and renamed over it when whole. `busy` is told when the writing
    // starts (true) and ends (false), for a wait cursor.
    int SaveWaveFile(SavedFile which, const std::string& path, const std::function<void(bool)>& busy = {});

    // What the shell and the tests read.
    WaveState State() const { return state; }
    WaveState FeedState() const { return feedState; }
    bool DeviceOpen() const { return deviceOpen; }
    bool RecordingAvailable() const { return recordingAvailable; }
    bool Cycle() const { return cycle; }
    const FileRecord& File(int index) const { return files[index]; }
    // The file Play plays: the recording (Octave Down) or the converted one.
    int PlayedFileIndex() const { return settings.playback == PlaybackMode::OctaveDown ? 0 : 1; }
    const platform::WaveFormat* Format() const { return format; }
    uint32_t FormatSize() const { return formatSize; }
    uint32_t SectionStart() const { return sectionStart; }
    uint32_t SectionEnd() const { return sectionEnd; }
    uint32_t FreeDiskBytes() const { return freeDiskBytes; }
    // The step the converted file holds; none before a conversion.
    std::optional<conversion::StretchStep> ConvertedStep() const { return convertedStep; }
    bool Climbing() const { return climbing; }
    const LadderPosition& ClimbPosition() const { return ladder.Position(); }
    // The file a step plays (full speed: the recording), whether ready or not.
    const FileRecord& StepFile(LadderStep step) const;
    const conversion::StretchTable& Table() const { return stretchTable; }
    const conversion::FftSizeRow (&FftSizes() const)[4] { return fftSizes; }

private:
    friend struct WavePlayerTestAccess;

    platform::WindowHandle mainWindow;
    WaveListener listener;
    WaveSettings settings;
    conversion::StretchTable stretchTable{};
    conversion::FftSizeRow fftSizes[4]{};
    // The rate and width `format` was built from: those of the recording made.
    int16_t recordedRateIndex = 0;
    int16_t recordedBitsIndex = 0;
    platform::WaveHeader* headers[2] = {nullptr, nullptr};
    void* headerMemory[2] = {nullptr, nullptr};
    void* formatMemory = nullptr;
    platform::WaveIn waveIn = nullptr;
    platform::WaveOut waveOut = nullptr;
    FileRecord files[2];
    int32_t currentBuffer = 0;
    uint32_t bufferLength = 0;
    uint32_t freeDiskBytes = 0;
    bool recordingAvailable = false;
    uint32_t byteCount = 0;
    void* bufferMemory[2] = {nullptr, nullptr};
    uint8_t* buffers[2] = {nullptr, nullptr};
    uint32_t formatSize = 0;
    platform::WaveFormat* format = nullptr;  // the start of the format block
    uint8_t* extraBuffer = nullptr;
    void* extraMemory = nullptr;
    OctaveDoubler doubler;  // Octave Down's, one playback long
    WaveState feedState = WaveState::Idle;
    bool deviceOpen = false;
    WaveState state = WaveState::Idle;
    bool cycle = false;
    uint32_t sectionStart = 0;
    uint32_t sectionEnd = 0;
    // Bytes at which the recording ends itself (a passage of known length); 0: none.
    uint32_t recordLimit = 0;
    uint32_t recordSectors = 0;  // asked for the next recording by LimitRecording
    std::optional<conversion::StretchStep> convertedStep;

    // A step's own converted file, made when the climb first needs it, and
    // what it was made from (a recording, an engine, an FFT size).
    struct ClimbStep {
        FileRecord file;
        uint32_t madeFrom = 0;
        bool ready = false;
        bool failed = false;  // could not be converted: the climb passes it by
        bool asked = false;   // handed out by NextStepJob, not yet taken back
    };
    ClimbStep climbSteps[conversion::kStretchSteps];
    uint32_t recordingSerial = 1;  // counts recordings, so no step of an old one is played
    bool climbing = false;
    bool climbLeadIn = false;  // up to the first join: not one of the climb's passes
    PracticeLadder ladder;
    // The decision, latched once a pass reaches its join, to climb at its end,
    // and the next step's file opened for it.
    bool joinDecided = false;
    bool climbAtJoin = false;
    LadderStep climbTarget = kFullSpeed;
    // A step key's step, and whether the latched join goes to it.
    std::optional<conversion::StretchStep> stepAtJoin;
    bool chosenAtJoin = false;
    platform::files::FileHandle nextHandle = platform::files::kInvalidFile;
    // The converted file being written while it plays: its bytes on file
    // (none once it is whole), whether the last buffer sent was silence
    // waiting for more, and the last sample sent, which a wait fades out of.
    const std::atomic<uint32_t>* growing = nullptr;
    bool waitingForMore = false;
    float lastSent = 0.0f;
    // A seek waiting for the next buffer (while playing) or the next Play;
    // the buffer a seek's sound begins with, told when it is heard.
    std::optional<uint32_t> seekTo;
    std::optional<uint32_t> startAt;
    uint32_t playedFrom = 0;
    bool seekMark[2] = {false, false};
    uint32_t seekFrom[2] = {0, 0};
    // The pass that begins with each buffer, told when that buffer is heard.
    bool heardMark[2] = {false, false};
    LadderPosition heardFrom[2];

    void Tell(WaveEvent::Kind kind, std::string text = {});
    // A box for `text`; `owned`: the main window's.
    void Complain(const char* text, bool owned = true);
    int Fail(const char* text, int code, bool owned = true);
    void UpdateFormat();
    void PrepareHeaders();
    // What recording and playback share to start: the device opened in the
    // recording's format and both headers prepared for it.
    enum class BringUp { Ready, NotOpened, HeadersNotPrepared };
    BringUp BringUpDevice(bool input);
    int QueueRecordBuffer();
    int WriteRecordedData(uint32_t bytes, const platform::WaveHeader* returned);
    void FinishRecording();
    void CloseRecordingFile();
    bool RecordingLimitReached() const { return recordLimit != 0 && byteCount >= recordLimit; }
    int CreateRecordingFile(FileRecord& file);
    void CloseTempFile(FileRecord& file);
    int SendPlayBuffer();
    int FillPlayBuffer();
    int FillGrowingBuffer();
    uint32_t ClampSeek(uint32_t byte, uint32_t start, uint32_t end) const;
    uint32_t TakeSeek(uint32_t start, uint32_t end, uint8_t* lead);
    void TellSeekHeard();
    void ClosePlayDevice();
    int CopyWaveData(platform::WaveWriter& riffFile, const FileRecord& source);

    uint32_t StepKey() const;
    FileRecord& PlayedFile();
    FileRecord* StepRecord(LadderStep step);
    bool StepReady(LadderStep step) const;
    LadderStep NextClimbStep() const;
    uint32_t StepOffset(LadderStep step, uint32_t sectionOffset) const;
    // `leadIn`: the playback has already run (a file that grew as it played),
    // so the climb's first pass begins at the next join.
    void StartClimb(bool leadIn = false);
    NextPass JoinTarget(uint32_t start, uint32_t end, uint32_t at, uint32_t bytes);
    void DecideJoin();
    void WrapClimb();
    void TellHeardPass();
    void RequestNextStep();
    std::optional<StepJob> AskForStep(conversion::StretchStep step);
    void TakeChosenStep(conversion::StretchStep step);
    void EndClimb();
    void ForgetSteps() { ++recordingSerial; }
    void DeleteStepFiles();
    void SetRecordLimit();
    void CloseRecordDevice();
    void UnprepareRecordHeaders();
    void CloseInputDevice();
};

}  // namespace wave
