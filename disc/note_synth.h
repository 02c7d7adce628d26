// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tuned notes for the generated discs: equal temperament, A4 (MIDI 69) = 440 Hz.
#include <cstdint>

namespace platform::disc {

double NoteFrequency(int midiNote);

// One sample of up to three notes sounding together for `noteFrames` frames,
// `frame` frames after they began, with 10 ms fades at both ends so that note
// changes do not click. Note 0 is silent. `amplitude` is the peak of one voice.
int16_t NoteSample(const uint8_t* notes, int count, uint64_t frame, uint64_t noteFrames,
                   double amplitude);

}  // namespace platform::disc
