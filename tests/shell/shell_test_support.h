#pragma once
// Small steps that many shell tests take on the harness.
#include <cstdint>

#include "tests/support/harness.h"
#include "wave/wave_player.h"

// Rec with the CD cycle off, `ms` of recording, wave Stop, and time for the
// returned buffer to arrive and the conversion to run.
inline void RecordFor(Harness& h, uint32_t ms) {
    h.Click(213);
    h.Advance(ms);
    h.Click(212);
    h.Advance(50);
}
