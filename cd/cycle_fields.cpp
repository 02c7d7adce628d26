// SPDX-License-Identifier: GPL-3.0-or-later
// The CD pane's two cycle fields: typed mm:ss times limited to the current
// track, committed by Enter.
#include <algorithm>

#include "cd/cd_player.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"

namespace cd {

using platform::MsfMinute;
using platform::MsfSecond;
using platform::TmsfMinute;
using platform::TmsfSecond;

namespace {

uint32_t FramesOfTenths(int tenths) { return static_cast<uint32_t>((tenths * 15 + 1) / 2); }
int TenthsOfFrames(uint32_t frames) { return static_cast<int>((frames * 2 + 7) / 15); }

void ShowCycleTime(const platform::ControlRef& field, uint32_t tmsf) {
    platform::ShowFieldTime(field, TmsfMinute(tmsf), TmsfSecond(tmsf), TenthsOfFrames(platform::TmsfFrame(tmsf)));
}

}  // namespace

bool CDPlayer::ParseCdTime(std::string_view text, uint32_t* tmsf) {
    int a = 0, b = 0, count = 0;
    int tenths = platform::SplitTenths(text);
    if (!platform::ReadTimeTokens(text, &a, &b, &count)) return false;
    if (tenths == 10) {  // rounded up to the next whole second
        tenths = 0;
        if (count == 1) ++a;
        else if (++b == 60) b = 0, ++a;
    }
    // With no length to limit against (no disc read yet) nothing new is taken.
    const uint32_t length = LengthOfTrack(currentTrack);
    const int lm = static_cast<int>(MsfMinute(length));
    const int ls = static_cast<int>(MsfSecond(length));
    if (lm == 0 && ls == 0) return false;

    int minute = 0, second = a;
    if (count == 2) {
        minute = a < lm ? a : lm;
        second = b;
    }
    if (minute == lm) {
        if (second > ls - 1) second = ls - 1;
        if (second == -1) {
            minute -= 1;
            second = 59;
        }
    } else if (second > 59) {
        second = 59;
    }
    // Tenths past the track's last whole second are not kept.
    const bool lastSecond = minute * 60 + second >= lm * 60 + ls - 1;
    *tmsf = platform::PackTmsf(static_cast<uint32_t>(currentTrack), static_cast<uint32_t>(minute),
                               static_cast<uint32_t>(second), lastSecond ? 0 : FramesOfTenths(tenths));
    return true;
}

// A rejected text is replaced by the time in force, an accepted one by its
// normal form.
static void CommitCdField(CDPlayer& cd, platform::WindowHandle mainWindow, int id, uint32_t& time) {
    const platform::ControlRef field{mainWindow, id};
    uint32_t t = 0;
    if (cd.ParseCdTime(platform::ReadFieldText(field), &t)) time = t;
    ShowCycleTime(field, time);
}

// Moves a cycle time by tenths of a second, within the first and the last
// whole second of the current track.
static void Nudge(CDPlayer& cd, platform::WindowHandle mainWindow, int id, uint32_t& time, int tenths) {
    const uint32_t length = cd.LengthOfTrack(static_cast<int32_t>(platform::TmsfTrack(time)));
    const int last = static_cast<int>(MsfMinute(length) * 60 + MsfSecond(length)) * 10 - 10;
    if (last < 0) return;
    int at = static_cast<int>(TmsfMinute(time) * 60 + TmsfSecond(time)) * 10 + TenthsOfFrames(platform::TmsfFrame(time));
    at = std::clamp(at + tenths, 0, last);
    time = platform::PackTmsf(platform::TmsfTrack(time), static_cast<uint32_t>(at / 600),
                              static_cast<uint32_t>(at / 10 % 60), FramesOfTenths(at % 10));
    ShowCycleTime({mainWindow, id}, time);
}

void CDPlayer::ShowCycleInFields() {
    ShowCycleTime({mainWindow, ids::kCycleStartField}, cycleStart);
    ShowCycleTime({mainWindow, ids::kCycleEndField}, cycleEnd);
}

void CDPlayer::NudgeCycleStart(int tenths) {
    Nudge(*this, mainWindow, ids::kCycleStartField, cycleStart, tenths);
    TellPassage();
}

void CDPlayer::NudgeCycleEnd(int tenths) {
    Nudge(*this, mainWindow, ids::kCycleEndField, cycleEnd, tenths);
    TellPassage();
}

void CDPlayer::CommitCycleStart() {
    CommitCdField(*this, mainWindow, ids::kCycleStartField, cycleStart);
    TellPassage();
}

void CDPlayer::CommitCycleEnd() {
    CommitCdField(*this, mainWindow, ids::kCycleEndField, cycleEnd);
    TellPassage();
}

}  // namespace cd
