// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the practice core tells whoever shows it: the shell turns each into a
// box, a status text, the progress window or control states.
#include <string>

#include "wave/practice_ladder.h"

namespace session {

struct SessionEvent {
    enum class Kind {
        WaveStateChanged,    // recording or playing began or ended
        Failed,              // `text`: a box
        Status,              // `text`: the status bar
        ConversionShown,     // a conversion the user waits for began; `text`: its first line
        ConversionProgress,  // `text`: how much is left
        ConversionEnded,     // that conversion ended (made or not); the converted file is as it is
        PassHeard,           // `heard`: the climb's pass now heard
        StepPassedBy,        // `text`: a climb step that could not be made, and why
        StepTaken,           // `text`: a step key's step is now played; the section is moved to its file
        CdPositionShown,     // `tmsf`: the CD's position as its display now shows it
        WaveSeekHeard,       // `byte`: the played file's place a seek went to is now heard
    };
    Kind kind = Kind::WaveStateChanged;
    std::string text;
    bool owned = true;  // Failed: the box belongs to the main window (else to none)
    wave::LadderPosition heard;
    uint32_t tmsf = 0;
    uint32_t byte = 0;
};

}  // namespace session
