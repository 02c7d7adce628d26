// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd/cd_player.h"

#include <algorithm>
#include <iterator>

#include <utility>

#include "platform/time_field_text.h"
#include "resources/control_ids.h"

namespace cd {

using platform::CdAudio;
using platform::CdStatusItem;
using platform::PackTmsf;
using platform::Ui;

namespace {
// Track numbers on an audio CD end at 99, so this bounds the loop in DiscLength even if the drive
// reports a larger count.
constexpr int32_t kMostTracksOnADisc = 99;
}  // namespace

// A failed open still leaves a usable object: deviceOpen stays 0, and Tick tries OpenDevice again
// on its next call.
CDPlayer::CDPlayer(platform::WindowHandle window, CdListener listen) : mainWindow(window), listener(std::move(listen)) {
    Ui().SetEditLimit(mainWindow, ids::kCycleStartField, platform::kTimeFieldChars);
    Ui().SetEditLimit(mainWindow, ids::kCycleEndField, platform::kTimeFieldChars);
    if (OpenDevice()) {
        deviceOpen = 1;
        Refresh();
    }
    RefreshButtons();
}

CDPlayer::~CDPlayer() {
    if (deviceOpen) {
        Stop();
        CloseDevice();
    }
}

// Sets deviceId but not deviceOpen; the constructor and Tick set that flag themselves when this
// returns true, before they call Refresh.
bool CDPlayer::OpenDevice() {
    uint32_t id = kNoCdDevice;
    const int code = CdAudio().Open(&id);
    switch (code) {
    case platform::kCdOk:
        deviceId = id;
        TellLive();
        Status("Device opened OK!");
        return true;
    case platform::kCdErrorCannotLoadDriver:
        Status("MCIERR_CANNOT_LOAD_DRIVER");
        break;
    case platform::kCdErrorDeviceOpen:
        Status("MCIERR_DEVICE_OPEN");
        break;
    case platform::kCdErrorDuplicateAlias:
        Status("MCIERR_DUPLICATE_ALIAS");
        break;
    case platform::kCdErrorMustUseShareable:
        Status("The device is already open");
        break;
    default:
        Status("Unknown open error");
        break;
    }
    return false;
}

void CDPlayer::Status(const char* text) {
    if (listener.status) listener.status(text);
}

bool CDPlayer::CloseDevice() { return CdAudio().Close(deviceId) == platform::kCdOk; }

uint32_t CDPlayer::Query(CdStatusItem item) {
    uint32_t value = 0;
    if (CdAudio().Status(deviceId, item, &value) != platform::kCdOk) return 0;
    return value;
}

// Works in two stages. While no disc is known it looks for one and reads its table of contents;
// once one is known it copies the drive's state into the members. A disc found by the first stage
// goes through the second in the same call.
void CDPlayer::Refresh() {
    if (!discPresent) {
        if (Query(CdStatusItem::MediaPresent) != 0) {
            // The old count and lengths are saved first, because the next query and FillTrackList
            // overwrite them and the same-disc test needs both sets.
            const int32_t oldCount = trackCount;
            uint32_t oldLengths[kMaxTracks];
            std::copy(std::begin(trackLengths), std::end(trackLengths), oldLengths);
            trackCount = static_cast<int32_t>(Query(CdStatusItem::NumberOfTracks));
            FillTrackList();
            currentTrack = 1;
            // The disc that was ejected, back in the drive, keeps its passage;
            // a source opened in its place starts from its first track.
            const bool sameDisc = !newSource && oldCount > 0 && oldCount == trackCount &&
                                  std::equal(std::begin(oldLengths), std::end(oldLengths), std::begin(trackLengths));
            newSource = 0;
            position = PackTmsf(1, 0, 0, 0);
            discPresent = 1;
            doorOpen = 0;
            // KeepCycle is tried only for the same disc; when it returns false, the cycle becomes
            // the whole of track 1, as for a new disc.
            if (!sameDisc || !KeepCycle()) ShowTrackInCycleFields(1);
        }
        Status(discPresent ? "Disk OK!" : "No Disk!");
    }
    if (discPresent) {
        if (Query(CdStatusItem::MediaPresent) != 0) {
            currentTrack = static_cast<int32_t>(Query(CdStatusItem::CurrentTrack));
            // FillTrackList and DiscLength leave the device in MSF, so the format is set again
            // before the position is read as TMSF.
            SetTimeFormat(platform::kTimeFormatTmsf);
            position = Query(CdStatusItem::Position);
            // The drive decides notPlaying, but paused is left alone: only that flag tells a
            // paused CD from a stopped one.
            notPlaying = Query(CdStatusItem::Mode) != platform::kModePlay;
            doorOpen = 0;
        } else {
            // The old disc's tracks and cycle stay until another disc is read.
            discPresent = 0;
        }
    }
}

// A paused CD resumes where it is, with no seek and no new climb. A stopped one plays from where
// the drive stands, after a seek to the cycle start if the cycle is on. One already playing is
// restarted from `position`, which is how PlayTrack jumps to another track.
bool CDPlayer::Play() {
    if (cycleOn && !paused) SeekTo(cycleStart);
    if (!paused) StartClimb();
    SetTimeFormat(platform::kTimeFormatTmsf);
    if (notPlaying) {
        if (CdAudio().Play(deviceId) != platform::kCdOk) return false;
    } else if (!paused) {
        if (CdAudio().PlayFrom(deviceId, position) != platform::kCdOk) return false;
    }
    notPlaying = 0;
    paused = 0;
    RefreshButtons();
    return true;
}

bool CDPlayer::PauseResume() {
    if (!paused) {
        CdAudio().Pause(deviceId);
        paused = 1;
        notPlaying = 1;
    } else {
        CdAudio().Play(deviceId);
        paused = 0;
        notPlaying = 0;
    }
    RefreshButtons();
    return true;
}

bool CDPlayer::Stop() {
    CdAudio().Stop(deviceId);
    SeekTo(cycleOn ? cycleStart : PackTmsf(static_cast<uint32_t>(currentTrack), 0, 0, 0));
    paused = 0;
    notPlaying = 1;
    RefreshButtons();
    return true;
}

bool CDPlayer::Eject() {
    int code;
    if (!doorOpen) {
        Stop();
        code = CdAudio().DoorOpen(deviceId);
        doorOpen = 1;
    } else {
        code = CdAudio().DoorClosed(deviceId);
        doorOpen = 0;
    }
    return code == platform::kCdOk;
}

// The device reads the packed time in its current format, hence TMSF first. A failed seek leaves
// shownPosition where it was.
void CDPlayer::SeekTo(uint32_t tmsf) {
    SetTimeFormat(platform::kTimeFormatTmsf);
    if (CdAudio().Seek(deviceId, tmsf) == platform::kCdOk) shownPosition = tmsf;
}

void CDPlayer::MoveTo(uint32_t tmsf) {
    if (!deviceOpen || !discPresent) return;
    // Remembered before the first PauseResume changes notPlaying. That call sets paused, so the
    // second one resumes; a CD that was not playing is only moved.
    const bool wasPlaying = !notPlaying;
    if (wasPlaying) PauseResume();
    SeekTo(tmsf);
    if (wasPlaying) PauseResume();
}

void CDPlayer::PlayTrack(int32_t track) {
    currentTrack = track;
    if (paused) return;
    position = PackTmsf(static_cast<uint32_t>(track), 0, 0, 0);
    Play();
}

void CDPlayer::SelectTrack(int32_t track) {
    if (notPlaying) {
        paused = 0;  // a paused CD becomes a stopped one
        RefreshButtons();
        SeekTo(PackTmsf(static_cast<uint32_t>(track), 0, 0, 0));
        currentTrack = track;  // a time typed before the next poll belongs to this track
    } else {
        PlayTrack(track);
    }
    // Marks the entry as already selected, so Tick does not select it again for this track.
    listTrack = track;
    // Choosing the track the passage lies in again keeps the passage.
    if (platform::TmsfTrack(cycleStart) != static_cast<uint32_t>(track) ||
        platform::TmsfTrack(cycleEnd) != static_cast<uint32_t>(track))
        ShowTrackInCycleFields(track);
}

void CDPlayer::SetCycleEnds(uint32_t start, uint32_t end) {
    cycleStart = start;
    cycleEnd = end;
    TellPassage();
}

void CDPlayer::RefreshButtons() {
    // A paused CD also has notPlaying set, so without this case Stop and Pause would be disabled.
    if (paused) {
        Ui().Enable(mainWindow, ids::kCdPause, true);
        Ui().Enable(mainWindow, ids::kCdPlay, true);
        Ui().Enable(mainWindow, ids::kCdStop, true);
    } else {
        Ui().Enable(mainWindow, ids::kCdStop, !notPlaying);
        Ui().Enable(mainWindow, ids::kCdPause, !notPlaying);
        Ui().Enable(mainWindow, ids::kCdPlay, notPlaying);
    }
}

void CDPlayer::SetTimeFormat(uint32_t format) { CdAudio().SetTimeFormat(deviceId, format); }

uint32_t CDPlayer::LengthOfTrack(int32_t track) {
    if (track < 1 || track > trackCount) return 0;
    if (track <= kMaxTracks) return trackLengths[track - 1];
    return DiscLength();
}

// Only tracks above 49 need this, and their lengths are not kept: the disc's
// length is the one bound a time in such a track certainly keeps within.
uint32_t CDPlayer::DiscLength() {
    SetTimeFormat(platform::kTimeFormatMsf);
    uint32_t seconds = 0;
    for (int32_t n = 1; n <= trackCount && n <= kMostTracksOnADisc; ++n) {
        uint32_t msf = 0;
        if (CdAudio().TrackLength(deviceId, static_cast<uint32_t>(n), &msf) != platform::kCdOk) msf = 0;
        // Each track counts in whole seconds: 3:20 and 4:50 give 200 + 290 = 490, returned as
        // 8:10.
        seconds += platform::MsfMinute(msf) * 60 + platform::MsfSecond(msf);
    }
    // The minutes of a packed time fit one byte, so a longer sum is capped: 15370 seconds, or
    // 256:10, becomes 255:59.
    const uint32_t minutes = seconds / 60 > 255 ? 255 : seconds / 60;
    return platform::PackMsf(minutes, seconds / 60 > 255 ? 59 : seconds % 60, 0);
}

}  // namespace cd
