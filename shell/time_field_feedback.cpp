// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/time_field_feedback.h"

#include <tuple>

#include "cd/cd_player.h"
#include "platform/cd_audio.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"
#include "shell/status_note.h"
#include "wave/section_fields.h"

namespace shell {

namespace {

bool IsTime(std::string_view text) {
    int a = 0, b = 0, count = 0;
    platform::SplitTenths(text);
    return platform::ReadTimeTokens(text, &a, &b, &count);
}

// Compares by track, then minute, second and frame, so track 2 at 0:05 comes after track 1 at 3:00
// however the number packs them.
auto Order(uint32_t tmsf) {
    return std::make_tuple(platform::TmsfTrack(tmsf), platform::TmsfMinute(tmsf), platform::TmsfSecond(tmsf),
                           platform::TmsfFrame(tmsf));
}

}  // namespace

void CommitTimeField(session::Session& session, platform::WindowHandle w, int id) {
    // Taken before the commit, so the check below judges what was typed even if the commit
    // rewrites the field.
    const std::string typed = platform::ReadFieldText({w, id});
    const bool cdField = id == ids::kCycleStartField || id == ids::kCycleEndField;
    switch (id) {
        case ids::kSectionStartField: wave::CommitSectionStart(session.WaveEngine(), w); break;
        case ids::kSectionEndField: wave::CommitSectionEnd(session.WaveEngine(), w); break;
        case ids::kCycleStartField: session.Cd()->CommitCycleStart(); break;
        case ids::kCycleEndField: session.Cd()->CommitCycleEnd(); break;
        // Another control's id commits nothing and leaves a standing note alone.
        default: return;
    }
    // Comes after the commit, so the comparisons below see the limits that now hold.
    if (!IsTime(typed)) {
        ShowStatusNote("Not a time: \"" + typed + "\" (type m:ss, as 1:30)");
    } else if (cdField && Order(session.Cd()->CycleEnd()) <= Order(session.Cd()->CycleStart())) {
        // Equal ends count too: 1:30 to 1:30 in one track gives this note.
        ShowStatusNote("The cycle ends before it starts: no loop");
    } else if (!cdField && session.Wave().SectionEnd() <= session.Wave().SectionStart()) {
        ShowStatusNote("The section ends where it starts");
    } else {
        // Takes down the note an earlier entry left.
        EndStatusNote();
    }
}

}  // namespace shell
