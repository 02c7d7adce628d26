// SPDX-License-Identifier: GPL-3.0-or-later
// The CD pane's two cycle fields: typed mm:ss times limited to the current
// track, committed by Enter. The start lies before the track's last whole
// second; the end may be the track's end itself, so a cycle can take in a
// track's last note.
#include <algorithm>
#include <string>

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

uint32_t Sectors(uint32_t minute, uint32_t second, uint32_t frame) { return (minute * 60 + second) * 75 + frame; }

// A time of `track` past its MSF `length` becomes the track's end.
uint32_t NotPastTheEnd(uint32_t tmsf, uint32_t length) {
    const uint32_t lm = MsfMinute(length), ls = MsfSecond(length), lf = platform::MsfFrame(length);
    if (Sectors(TmsfMinute(tmsf), TmsfSecond(tmsf), platform::TmsfFrame(tmsf)) <= Sectors(lm, ls, lf)) return tmsf;
    return platform::PackTmsf(platform::TmsfTrack(tmsf), lm, ls, lf);
}

}  // namespace

// Rounded to tenths, which may carry into the next second (a track's end
// 74 frames into a second).
void ShowCycleTime(const platform::ControlRef& field, uint32_t tmsf) {
    const int tenths =
        static_cast<int>(TmsfMinute(tmsf) * 60 + TmsfSecond(tmsf)) * 10 + TenthsOfFrames(platform::TmsfFrame(tmsf));
    platform::ShowFieldTime(field, static_cast<uint32_t>(tenths / 600), static_cast<uint32_t>(tenths / 10 % 60),
                            tenths % 10);
}

// A typed fraction that rounded up to ten tenths is the next whole second.
static void CarryRoundedTenths(int& tenths, int& a, int& b, int count) {
    if (tenths != 10) return;
    tenths = 0;
    if (count == 1) {
        ++a;
    } else if (++b == 60) {
        b = 0;
        ++a;
    }
}

bool CDPlayer::ParseCdTime(std::string_view text, uint32_t* tmsf) {
    int a = 0, b = 0, count = 0;
    int tenths = platform::SplitTenths(text);
    if (!platform::ReadTimeTokens(text, &a, &b, &count)) return false;
    CarryRoundedTenths(tenths, a, b, count);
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

bool CDPlayer::ParseCdEndTime(std::string_view text, uint32_t* tmsf) {
    int a = 0, b = 0, count = 0;
    int tenths = platform::SplitTenths(text);
    if (!platform::ReadTimeTokens(text, &a, &b, &count)) return false;
    CarryRoundedTenths(tenths, a, b, count);
    const uint32_t length = LengthOfTrack(currentTrack);
    if (length == 0) return false;
    const int lm = static_cast<int>(MsfMinute(length));
    const int minute = count == 2 ? std::min(a, lm) : 0;
    const int second = std::min(count == 2 ? b : a, 59);
    *tmsf = NotPastTheEnd(platform::PackTmsf(static_cast<uint32_t>(currentTrack), static_cast<uint32_t>(minute),
                                             static_cast<uint32_t>(second), FramesOfTenths(std::max(tenths, 0))),
                          length);
    return true;
}

// A rejected text is replaced by the time in force, an accepted one by its
// normal form.
static void CommitCdField(CDPlayer& cd, platform::WindowHandle mainWindow, int id, uint32_t& time) {
    const platform::ControlRef field{mainWindow, id};
    const std::string text = platform::ReadFieldText(field);
    uint32_t t = 0;
    if (id == ids::kCycleEndField ? cd.ParseCdEndTime(text, &t) : cd.ParseCdTime(text, &t)) time = t;
    ShowCycleTime(field, time);
}

// Moves a cycle time by tenths of a second, from the track's start to its
// last whole second (the start) or to its end (the end).
static void Nudge(CDPlayer& cd, platform::WindowHandle mainWindow, int id, uint32_t& time, int tenths) {
    const uint32_t length = cd.LengthOfTrack(static_cast<int32_t>(platform::TmsfTrack(time)));
    const bool end = id == ids::kCycleEndField;
    const uint32_t lengthSectors = Sectors(MsfMinute(length), MsfSecond(length), platform::MsfFrame(length));
    const int last = end ? static_cast<int>((lengthSectors * 2 + 14) / 15)
                         : static_cast<int>(MsfMinute(length) * 60 + MsfSecond(length)) * 10 - 10;
    if (last < 0 || length == 0) return;
    int at = static_cast<int>(TmsfMinute(time) * 60 + TmsfSecond(time)) * 10 + TenthsOfFrames(platform::TmsfFrame(time));
    at = std::clamp(at + tenths, 0, last);
    time = platform::PackTmsf(platform::TmsfTrack(time), static_cast<uint32_t>(at / 600),
                              static_cast<uint32_t>(at / 10 % 60), FramesOfTenths(at % 10));
    if (end) time = NotPastTheEnd(time, length);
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
