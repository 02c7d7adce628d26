// SPDX-License-Identifier: GPL-3.0-or-later
// The CD pane's two cycle fields: typed mm:ss times limited to the current
// track, committed by Enter.
#include "cd/cd_player.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"

namespace cd {

using platform::MsfMinute;
using platform::MsfSecond;
using platform::TmsfMinute;
using platform::TmsfSecond;

bool CDPlayer::ParseCdTime(std::string_view text, uint32_t* tmsf) {
    int a = 0, b = 0, count = 0;
    if (!platform::ReadTimeTokens(text, &a, &b, &count)) return false;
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
    *tmsf = platform::PackTmsf(static_cast<uint32_t>(currentTrack), static_cast<uint32_t>(minute),
                               static_cast<uint32_t>(second), 0);
    return true;
}

// A rejected text is replaced by the time in force, an accepted one by its
// normal form.
static void CommitCdField(CDPlayer& cd, int id, uint32_t& time) {
    const platform::ControlRef field{cd.mainWindow, id};
    uint32_t t = 0;
    if (cd.ParseCdTime(platform::ReadFieldText(field), &t)) time = t;
    platform::ShowFieldTime(field, TmsfMinute(time), TmsfSecond(time));
}

void CDPlayer::CommitCycleStart() {
    CommitCdField(*this, ids::kCycleStartField, cycleStart);
    TellPassage();
}

void CDPlayer::CommitCycleEnd() {
    CommitCdField(*this, ids::kCycleEndField, cycleEnd);
    TellPassage();
}

}  // namespace cd
