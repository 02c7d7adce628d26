// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/note_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "disc/disc_source.h"

namespace platform::disc {

namespace {
constexpr uint64_t kFadeFrames = kFramesPerSecond / 100;
}

double NoteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

namespace {
// pow per sample would dominate the cost of a read.
struct FrequencyTable {
    double hz[128];
    FrequencyTable() {
        for (int n = 0; n < 128; ++n) hz[n] = NoteFrequency(n);
    }
};
// The table is built on the first call; the language makes that happen once even if two threads
// arrive together.
const FrequencyTable& Frequencies() {
    static const FrequencyTable table;
    return table;
}
}  // namespace

int16_t NoteSample(const uint8_t* notes, int count, uint64_t frame, uint64_t noteFrames,
                   double amplitude) {
    // Zero at or past the note's end, where the unsigned subtraction would wrap to a huge number.
    const uint64_t fromEnd = noteFrames > frame ? noteFrames - frame : 0;
    // The nearer end of the note decides the fade: frame 220 of a long note, or 220 frames before
    // its end, gives 220 / 441, about 0.5.
    const uint64_t edge = std::min(frame, fromEnd);
    const double envelope = edge >= kFadeFrames ? 1.0 : static_cast<double>(edge) / kFadeFrames;
    if (envelope <= 0.0) return 0;
    const double t = static_cast<double>(frame) / kFramesPerSecond;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        if (notes[i] == 0) continue;
        // The mask keeps a note number above 127 within the table.
        sum += std::sin(2.0 * std::numbers::pi * Frequencies().hz[notes[i] & 0x7F] * t);
    }
    const double value = std::clamp(amplitude * envelope * sum, -32767.0, 32767.0);
    return static_cast<int16_t>(std::lround(value));
}

}  // namespace platform::disc
