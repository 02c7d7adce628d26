// SPDX-License-Identifier: GPL-3.0-or-later
// The CD pane: track list, position display, the once-a-second update with the
// cycle check, and the two scans that wind the CD while Rew or Forw is held.
#include <cstdio>
#include <cstring>

#include "cd/cd_player.h"
#include "platform/shell_services.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"

namespace cd {

using platform::CdAudio;
using platform::MsfMinute;
using platform::MsfSecond;
using platform::PackTmsf;
using platform::ShowFieldTime;
using platform::TmsfMinute;
using platform::TmsfSecond;
using platform::TmsfTrack;
using platform::Ui;

namespace {

// Scan takes a step off before it waits, so the waits run 190, 180 and so on; the fifteenth is 50,
// and it stays there while the button is held.
constexpr uint32_t kScanFirstDelayMs = 200;
constexpr uint32_t kScanDelayStepMs = 10;
constexpr uint32_t kScanShortestDelayMs = 50;

// Tenths of a second, truncated: a tenth is shown once it has been heard.
void FormatPosition(char (&text)[50], int32_t track, int minute, int second, int tenth) {
    std::snprintf(text, sizeof text, "Trk %i  [%02i:%02i.%i]", static_cast<int>(track), minute, second, tenth);
}

int TenthOf(uint32_t tmsf) { return static_cast<int>(platform::TmsfFrame(tmsf) * 10 / 75); }
}  // namespace

// trackCount must be set before the call, because it bounds both loops. The lengths are asked for
// in MSF and the device is left in that format, so code that reads or seeks a position afterwards
// has to set TMSF first.
void CDPlayer::FillTrackList() {
    Ui().ListClear(mainWindow, ids::kTrackList);
    SetTimeFormat(platform::kTimeFormatMsf);
    for (int32_t n = 1; n <= trackCount && n <= kMaxTracks; ++n) {
        uint32_t msf = 0;
        // A track whose length cannot be read counts as 0:00 but still gets its line, so that list
        // index n - 1 remains track n.
        if (CdAudio().TrackLength(deviceId, static_cast<uint32_t>(n), &msf) != platform::kCdOk) msf = 0;
        trackLengths[n - 1] = msf;
        char text[40];
        std::snprintf(text, sizeof text, "Track %02i  [%02i:%02i]", static_cast<int>(n),
                      static_cast<int>(MsfMinute(msf)), static_cast<int>(MsfSecond(msf)));
        Ui().ListAppend(mainWindow, ids::kTrackList, text);
    }
    // Tracks the new disc does not have keep their old length out of sight.
    for (int32_t n = trackCount < 0 ? 0 : trackCount; n < kMaxTracks; ++n) trackLengths[n] = 0;
    SelectListEntry(currentTrack);
    listTrack = currentTrack;
}

void CDPlayer::SelectListEntry(int32_t track) {
    // Tracks above 49 have no entry: on a disc of 60, track 49 selects index 48 and track 50
    // passes -1.
    const int32_t listed = trackCount < kMaxTracks ? trackCount : kMaxTracks;
    Ui().ListSelect(mainWindow, ids::kTrackList, track >= 1 && track <= listed ? track - 1 : -1);
}

void CDPlayer::ShowTrackInCycleFields(int32_t track) {
    const uint32_t t = static_cast<uint32_t>(track);
    cycleStart = PackTmsf(t, 0, 0, 0);
    ShowFieldTime({mainWindow, ids::kCycleStartField}, 0, 0);
    // The whole track, to its last frame (a length of 0:00, unknown, leaves
    // the end at the start).
    const uint32_t length = LengthOfTrack(track);
    cycleEnd = PackTmsf(t, MsfMinute(length), MsfSecond(length), platform::MsfFrame(length));
    ShowCycleTime({mainWindow, ids::kCycleEndField}, cycleEnd);
    TellPassage();
}

void CDPlayer::ToggleCycle() {
    cycleOn = !cycleOn;
    TellPassage();
}

void CDPlayer::StopAtCycleEnd(bool stop) {
    stopAtCycleEnd = stop;
    TellPassage();
}

void CDPlayer::TellPassage() {
    if (!deviceOpen) return;
    const platform::PassageEnd atEnd = !cycleOn         ? platform::PassageEnd::None
                                       : stopAtCycleEnd ? platform::PassageEnd::Stop
                                                        : platform::PassageEnd::Loop;
    CdAudio().SetPassage(deviceId, cycleStart, cycleEnd, atEnd);
}

uint32_t CDPlayer::CycleSectors() const {
    using platform::TmsfSectors;
    return TmsfSectors(cycleEnd) > TmsfSectors(cycleStart) ? TmsfSectors(cycleEnd) - TmsfSectors(cycleStart) : 0;
}

void CDPlayer::Tick() {
    if (!deviceOpen) {
        if (!OpenDevice()) return;
        deviceOpen = 1;
        Refresh();
    }
    const bool wasPlaying = !notPlaying;
    const uint32_t before = position;
    Refresh();
    if (!discPresent) {
        Status("No Disk");
        return;
    }

    // The drive stopped itself at the cycle end under a recording: the
    // recording ends there too (a whole one has ended itself already).
    if (wasPlaying && notPlaying && !paused && cycleOn && stopAtCycleEnd) {
        if (!(listener.cycleEnd && listener.cycleEnd())) Stop();
    }

    // The drive loops the cycle itself; this is for play that starts past
    // its end or leaves its track.
    if (cycleOn && !paused && !notPlaying) {
        const uint32_t p = platform::TmsfSectors(position);
        const uint32_t s = platform::TmsfSectors(cycleStart);
        const uint32_t e = platform::TmsfSectors(cycleEnd);
        const bool outsideEndTrack = static_cast<int32_t>(TmsfTrack(cycleEnd)) != currentTrack;
        if ((outsideEndTrack || (p >= e && e > s)) && !(listener.cycleEnd && listener.cycleEnd())) {
            CdAudio().Pause(deviceId);
            position = cycleStart;
            currentTrack = static_cast<int32_t>(TmsfTrack(cycleStart));
            SeekTo(cycleStart);
            CdAudio().Play(deviceId);
        }
    }

    ClimbTick(before);

    char text[sizeof positionText];
    FormatPosition(text, currentTrack, static_cast<int>(TmsfMinute(position)),
                   static_cast<int>(TmsfSecond(position)), TenthOf(position));
    if (listTrack != currentTrack) {
        listTrack = currentTrack;
        SelectListEntry(currentTrack);
    }
    if (std::strcmp(text, positionText) != 0) {
        std::memcpy(positionText, text, sizeof positionText);
        platform::SetPositionText(mainWindow, positionText);
    }
    PositionShown(position);
}

void CDPlayer::ShowPosition(int32_t track, int minute, int second) {
    FormatPosition(positionText, track, minute, second, 0);
    platform::SetPositionText(mainWindow, positionText);
    PositionShown(PackTmsf(static_cast<uint32_t>(track), static_cast<uint32_t>(minute), static_cast<uint32_t>(second), 0));
}

void CDPlayer::PositionShown(uint32_t tmsf) {
    shownPosition = tmsf;
    if (listener.positionShown) listener.positionShown(tmsf);
}

void CDPlayer::ShowPlayingPosition() {
    // Only the display: the poll keeps the state, the cycle and the list.
    if (!deviceOpen || !discPresent || notPlaying) return;
    SetTimeFormat(platform::kTimeFormatTmsf);
    const uint32_t at = Query(platform::CdStatusItem::Position);
    const int32_t track = static_cast<int32_t>(TmsfTrack(at));
    if (track < 1) return;
    char text[sizeof positionText];
    FormatPosition(text, track, static_cast<int>(TmsfMinute(at)), static_cast<int>(TmsfSecond(at)), TenthOf(at));
    if (std::strcmp(text, positionText) != 0) {
        std::memcpy(positionText, text, sizeof positionText);
        platform::SetPositionText(mainWindow, positionText);
    }
    PositionShown(at);
}

void CDPlayer::ScanForward() { Scan(true); }
void CDPlayer::ScanBackward() { Scan(false); }

// Winds one second a step while the button (or the space bar) stays down,
// without dispatching events; the drive moves only once, when it is released.
void CDPlayer::Scan(bool forward) {
    // Without a device or a disc there is no position to wind from.
    if (!deviceOpen || !discPresent) return;

    const bool wasPlaying = !notPlaying;
    // PauseResume also sets the flags, so the second call at the end resumes. Both calls are left
    // out when the CD was not playing, since the toggle would start a paused one.
    if (wasPlaying) PauseResume();

    SetTimeFormat(platform::kTimeFormatTmsf);
    const uint32_t at = Query(platform::CdStatusItem::Position);
    int32_t t = static_cast<int32_t>(TmsfTrack(at));
    int m = static_cast<int8_t>(TmsfMinute(at));
    int s = static_cast<int8_t>(TmsfSecond(at));
    // A failed query gives 0 and so track 0; the wind then starts at track 1, 0:00.
    if (t < 1) {
        t = 1;
        m = 0;
        s = 0;
    }

    uint32_t delay = kScanFirstDelayMs;
    while (platform::IsLeftButtonDown() || platform::IsSpaceDown()) {
        if (forward) {
            if (++s > 59) {
                s = 0;
                ++m;
            }
            const uint32_t length = LengthOfTrack(t);
            // In a track of 3:25, the step to 3:26 becomes 0:00 of the next track. Past the last
            // track, the block below holds the time at that track's full length.
            if (m * 60 + s > static_cast<int>(MsfMinute(length) * 60 + MsfSecond(length))) {
                currentTrack = ++t;
                m = 0;
                s = 0;
            }
            if (t > trackCount) {
                t = trackCount;
                currentTrack = t;
                const uint32_t last = LengthOfTrack(t);
                m = static_cast<int>(MsfMinute(last));
                s = static_cast<int>(MsfSecond(last));
            }
        } else {
            if (--s < 0) {
                s = 59;
                --m;
            }
            // Going below 0:00 continues at the full length of the track before; in track 1 the
            // time stays at 0:00.
            if (m < 0) {
                --t;
                if (t >= 1) {
                    currentTrack = t;
                    const uint32_t length = LengthOfTrack(t);
                    m = static_cast<int>(MsfMinute(length));
                    s = static_cast<int>(MsfSecond(length));
                } else {
                    t = 1;
                    currentTrack = 1;
                    m = 0;
                    s = 0;
                }
            }
        }

        ShowPosition(t, m, s);
        if (Ui().ListSelectedIndex(mainWindow, ids::kTrackList) + 1 != currentTrack) {
            listTrack = currentTrack;
            SelectListEntry(currentTrack);
        }
        delay = delay - kScanDelayStepMs < kScanShortestDelayMs ? kScanShortestDelayMs
                                                                 : delay - kScanDelayStepMs;
        platform::BusyWait(delay);
    }

    // LengthOfTrack may have left the device in MSF for a track above 49; SeekTo sets TMSF again.
    // The seek must come before the resume, so that play goes on from the wound position.
    SeekTo(PackTmsf(static_cast<uint32_t>(t), static_cast<uint32_t>(m), static_cast<uint32_t>(s), 0));
    if (wasPlaying) PauseResume();
}

}  // namespace cd
