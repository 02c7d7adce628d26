// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD transport's one object: the "cdaudio" device, the disc's table of
// contents, the polled track and position, the play flags and the CD cycle.
// It tells its listener its device messages and never shows a box.
//
// Times are packed as the device has them (platform/cd_audio.h): positions and
// the cycle ends are TMSF, track lengths MSF. Positions are handled in whole
// seconds; only the cycle ends may hold frames, for the tenths typed in them.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/cd_audio.h"
#include "platform/window_system.h"

namespace cd {

constexpr int32_t kMaxTracks = 49;             // tracks above this are neither read nor listed
constexpr uint32_t kNoCdDevice = 0xFFFFFFFF;   // deviceId until an open succeeds

// Who hears the transport: its device messages ("Device opened OK!", "No
// Disk"), for the status bar, and the CD passing the end of its cycle, asked
// whether that ended a recording (true: the CD does not return to the cycle
// start). Unset, the messages go nowhere and the cycle simply loops.
struct CdListener {
    std::function<void(const char* text)> status;
    std::function<bool()> cycleEnd;
    // The position display changed (TMSF), while the CD plays or winds.
    std::function<void(uint32_t tmsf)> positionShown;
};

// A cycle time (TMSF) shown in its field as mm:ss, with tenths where it has them.
void ShowCycleTime(const platform::ControlRef& field, uint32_t tmsf);

class CDPlayer {
public:
    // What the shell and the tests read.
    uint32_t DeviceId() const { return deviceId; }
    bool DeviceOpen() const { return deviceOpen != 0; }
    bool DiscPresent() const { return discPresent != 0; }
    bool DoorOpen() const { return doorOpen != 0; }
    int32_t TrackCount() const { return trackCount; }
    int32_t CurrentTrack() const { return currentTrack; }
    int32_t ListTrack() const { return listTrack; }
    uint32_t Position() const { return position; }  // TMSF
    const char* PositionText() const { return positionText; }
    // Where the drive was last seen or sent (TMSF with frames): the waveform's play position.
    uint32_t ShownPosition() const { return shownPosition; }
    bool NotPlaying() const { return notPlaying != 0; }
    bool Paused() const { return paused != 0; }
    bool CycleOn() const { return cycleOn != 0; }
    uint32_t CycleStart() const { return cycleStart; }  // TMSF
    uint32_t CycleEnd() const { return cycleEnd; }      // TMSF
    bool StopsAtCycleEnd() const { return stopAtCycleEnd != 0; }
    // 0: focus to Pause after Play; else to Stop.
    int32_t FocusOnStop() const { return focusOnStop; }
    void SetFocusOnStop(int32_t value) { focusOnStop = value; }

    // Limits the two CD time fields, opens the device and reads the disc if it can.
    CDPlayer(platform::WindowHandle mainWindow, CdListener listener);
    // Stops the CD and closes the device when it is open.
    ~CDPlayer();
    CDPlayer(const CDPlayer&) = delete;
    CDPlayer& operator=(const CDPlayer&) = delete;

    // Device control.
    bool OpenDevice();   // status bar: "Device opened OK!" or the open error
    bool CloseDevice();
    void Refresh();      // the status poll; reads a newly found disc
    bool Play();         // false when the play command failed (nothing changed)
    bool PauseResume();  // always true
    bool Stop();         // always true; leaves the drive at the cycle start or the track start
    bool Eject();        // toggles the door; true when the door command succeeded
    void SeekTo(uint32_t tmsf);
    // The play position moved by hand (TMSF): a playing CD plays on from there.
    void MoveTo(uint32_t tmsf);
    void PlayTrack(int32_t track);  // 1-based; does nothing more than set it while paused
    // A track chosen in the list: played at once while the CD plays, else the
    // drive goes to its start; either way the cycle becomes the whole track.
    void SelectTrack(int32_t track);
    void RefreshButtons();          // CD Play, Pause, Stop
    void SetTimeFormat(uint32_t format);  // platform::kTimeFormatMsf or kTimeFormatTmsf

    // The CD pane.
    void FillTrackList();                     // "Track %02i  [%02i:%02i]"
    void Tick();                              // the CD timer, once a second
    void ShowPlayingPosition();               // the display timer: the position in tenths while playing
    void ToggleCycle();                       // the CD Cycle box
    // Tells the drive the cycle, to loop on (or stop at, while `stopAtCycleEnd`)
    // to the frame; with the cycle off it forgets it.
    void TellPassage();
    void StopAtCycleEnd(bool stop);
    // CD frames (1/75 s) from the cycle start to its end; 0 when it is empty.
    uint32_t CycleSectors() const;
    void ShowTrackInCycleFields(int32_t track);  // the cycle becomes the whole track
    // The cycle set other than by its fields (TMSF); the drive is told.
    void SetCycleEnds(uint32_t start, uint32_t end);
    void ScanForward();                       // the scan timer while Forw is held
    void ScanBackward();                      // the scan timer while Rew is held

    // A new source in the drive (opened from the File menu, dropped on the
    // window, given at start): the CD stops first, then the new disc is read as
    // any disc put in is; a device that could not open until now opens.
    void StopForDiscChange();
    void ReadChangedDisc();
    // Makes `track` current and the passage within it the cycle, as a track
    // selection and two typed times would; false (nothing changed) when the
    // disc has no such track or the times do not fit in it.
    // `startFrame` and `endFrame` (0..74) are CD frames into those seconds.
    bool RestorePassage(int32_t track, uint32_t startSecond, uint32_t endSecond, uint32_t startFrame = 0,
                        uint32_t endFrame = 0);
    // Makes the passage from `start` to `end` (TMSF, within one track) the
    // cycle, with Cycle ticked: a playing CD goes on from its start, a stopped
    // or paused one waits there. False (nothing changed) when the disc has no
    // such passage.
    bool ChooseCycle(uint32_t start, uint32_t end);

    // The CD time fields, committed by Enter. A text is read up to
    // 5 characters; the field is always rewritten with the time in force.
    // True and *tmsf set when accepted; limited to the current track.
    bool ParseCdTime(std::string_view text, uint32_t* tmsf);
    // The same for the cycle end, which may be the track's end: a time past
    // it is the track's end.
    bool ParseCdEndTime(std::string_view text, uint32_t* tmsf);
    void CommitCycleStart();  // the cycle start field of the main window
    void CommitCycleEnd();    // the cycle end field
    // Moves the cycle start or end by `tenths` of a second within the track.
    void NudgeCycleStart(int tenths);
    void NudgeCycleEnd(int tenths);

    // Live speed (percent of the original tempo, 25..150) and pitch (cents,
    // -1200..1200) of what the drive plays, clamped into range and told to the
    // drive at once, while it plays too.
    void SetLive(int speedPercent, int cents);
    int LiveSpeed() const { return liveSpeed; }
    int LivePitch() const { return livePitch; }
    // While a recording takes the drive's frames it plays at 100 % and 0, so
    // the recording is the source's own frames at their own speed; the chosen
    // speed and pitch come back when it ends.
    void HoldLiveAtNormal(bool hold);
    // The climb: a looped cycle played from its start begins at the chosen
    // speed and rises by `stepPercent` after every `passesPerStep` passes, up
    // to 100 %; the status bar says speed and pass. The chosen speed stays.
    void SetLiveClimb(bool on, int stepPercent, int passesPerStep);
    int LiveClimbStep() const { return climbStep; }
    int HeardLiveSpeed() const { return climbing ? climbSpeed : liveSpeed; }

    // The MSF length the current track's times are limited by: the read length
    // for tracks 1 to 49, the disc's length above that, 0 when unknown.
    uint32_t LengthOfTrack(int32_t track);

private:
    friend struct CDPlayerTestAccess;
    char positionText[50] = {};          // last text written to the position display
    uint32_t deviceId = kNoCdDevice;
    int32_t trackCount = 0;              // 0 until a disc has been read
    uint32_t trackLengths[kMaxTracks] = {};  // MSF; entry n - 1 is track n; 0 until read
    int32_t currentTrack = 1;
    uint32_t position = platform::PackTmsf(1, 0, 0, 0);
    uint32_t shownPosition = platform::PackTmsf(1, 0, 0, 0);
    void PositionShown(uint32_t tmsf);
    int32_t deviceOpen = 0;
    int32_t discPresent = 0;
    int32_t doorOpen = 0;                // Eject opened the door and no disc was seen since
    int32_t cycleOn = 0;
    platform::WindowHandle mainWindow = nullptr;
    uint32_t cycleStart = platform::PackTmsf(1, 0, 0, 0);
    uint32_t cycleEnd = platform::PackTmsf(1, 0, 0, 0);
    int32_t focusOnStop = 0;             // 0: focus to Pause after Play; else to Stop
    int32_t notPlaying = 1;              // stopped or paused
    int32_t paused = 0;
    int32_t listTrack = 1;               // the track whose list entry was last selected
    int32_t stopAtCycleEnd = 0;          // a recording runs: the drive stops at the cycle end
    int liveSpeed = 100;
    int livePitch = 0;
    bool liveHeld = false;
    bool climbOn = false;
    bool climbing = false;     // a climb runs: climbSpeed is heard, to 100 % and there
    int climbStep = 5;
    int climbPasses = 3;
    int climbSpeed = 100;
    int climbPass = 0;         // passes heard since the climb began
    int32_t newSource = 0;               // the disc next read is another source, not the ejected one
    CdListener listener;
    void Status(const char* text);
    void TellLive();
    void StartClimb();
    void ClimbTick(uint32_t before);
    uint32_t Query(platform::CdStatusItem item);  // a failed query counts as 0
    void SelectListEntry(int32_t track);          // no entry for tracks not listed
    // The cycle stays on the disc read again: its track made current, its
    // times shown. False when it does not lie within one track of the disc.
    bool KeepCycle();
    void ShowCycleInFields();
    void ShowPosition(int32_t track, int minute, int second);
    void Scan(bool forward);
    uint32_t DiscLength();                        // MSF, from every track's length
};

}  // namespace cd
