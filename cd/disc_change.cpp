// SPDX-License-Identifier: GPL-3.0-or-later
#include "cd/cd_player.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"

namespace cd {

using platform::PackTmsf;

// Stops play for a disc change, reads the new disc, and sets a cycle that lies within one track.
// The three methods returning bool check their input first and return false before changing any
// state. Once past the checks, they set currentTrack, listTrack and the list selection to the same
// track, then show the cycle and call TellPassage.
void CDPlayer::StopForDiscChange() {
    if (deviceOpen && discPresent) Stop();
}

void CDPlayer::ReadChangedDisc() {
    // With no device open yet, opening it is tried here; if that fails, only the buttons are
    // refreshed.
    if (!deviceOpen) {
        if (OpenDevice()) {
            deviceOpen = 1;
            Refresh();
        }
        RefreshButtons();
        return;
    }
    paused = 0;
    notPlaying = 1;
    newSource = 1;
    discPresent = 0;  // so that the poll reads the new disc: lengths, list, cycle on track 1
    Refresh();
    // The list shows track 1 at once, not at the next tick.
    SelectListEntry(currentTrack);
    listTrack = currentTrack;
    RefreshButtons();
}

bool CDPlayer::KeepCycle() {
    // A cycleStart of zero gives track 0 and is refused, as is a track number beyond the new
    // disc's count.
    const int32_t track = static_cast<int32_t>(platform::TmsfTrack(cycleStart));
    if (track < 1 || track > trackCount || track > kMaxTracks || platform::TmsfTrack(cycleEnd) != platform::TmsfTrack(cycleStart))
        return false;
    SeekTo(PackTmsf(static_cast<uint32_t>(track), 0, 0, 0));
    currentTrack = track;
    listTrack = track;
    SelectListEntry(track);
    ShowCycleInFields();
    TellPassage();
    return true;
}

// Takes times within the track as whole seconds plus frames; does not itself set cycleOn, as
// ChooseCycle does.
bool CDPlayer::RestorePassage(int32_t track, uint32_t startSecond, uint32_t endSecond, uint32_t startFrame,
                              uint32_t endFrame) {
    if (!discPresent || track < 1 || track > trackCount || track > kMaxTracks) return false;
    const uint32_t length = LengthOfTrack(track);
    const uint32_t lengthSeconds = platform::MsfMinute(length) * 60 + platform::MsfSecond(length);
    // Counted in frames, 75 to the second: 65 seconds and 10 frames give 4885.
    const uint32_t from = startSecond * 75 + startFrame, to = endSecond * 75 + endFrame;
    if (startFrame > 74 || endFrame > 74 || from >= to || to > lengthSeconds * 75 + platform::MsfFrame(length))
        return false;
    const uint32_t t = static_cast<uint32_t>(track);
    paused = 0;
    SeekTo(PackTmsf(t, 0, 0, 0));
    currentTrack = track;
    listTrack = track;
    SelectListEntry(track);
    // Seconds are split again for packing: 65 becomes minute 1, second 5.
    cycleStart = PackTmsf(t, startSecond / 60, startSecond % 60, startFrame);
    cycleEnd = PackTmsf(t, endSecond / 60, endSecond % 60, endFrame);
    ShowCycleInFields();
    TellPassage();
    RefreshButtons();
    return true;
}

bool CDPlayer::ChooseCycle(uint32_t start, uint32_t end) {
    const int32_t track = static_cast<int32_t>(platform::TmsfTrack(start));
    if (!discPresent || track < 1 || track > trackCount || track > kMaxTracks ||
        platform::TmsfTrack(end) != platform::TmsfTrack(start))
        return false;
    const auto sectors = [](uint32_t m, uint32_t s, uint32_t f) { return (m * 60 + s) * 75 + f; };
    const uint32_t length = LengthOfTrack(track);
    const uint32_t from = sectors(platform::TmsfMinute(start), platform::TmsfSecond(start), platform::TmsfFrame(start));
    const uint32_t to = sectors(platform::TmsfMinute(end), platform::TmsfSecond(end), platform::TmsfFrame(end));
    // The end may equal the track's length but not pass it: for a track of 3:00 and 0 frames,
    // 13500 is accepted and 13501 refused.
    if (from >= to || to > sectors(platform::MsfMinute(length), platform::MsfSecond(length), platform::MsfFrame(length)))
        return false;
    currentTrack = track;
    listTrack = track;
    SelectListEntry(track);
    cycleStart = start;
    cycleEnd = end;
    cycleOn = 1;
    platform::Ui().SetCheck(mainWindow, ids::kCdCycleBox, true);
    ShowCycleInFields();
    position = start;
    // While playing, Play is called again for the new cycle; otherwise the drive only seeks to its
    // start.
    if (!notPlaying) {
        TellPassage();
        Play();
        return true;
    }
    paused = 0;
    SeekTo(start);
    TellPassage();
    RefreshButtons();
    return true;
}

}  // namespace cd
