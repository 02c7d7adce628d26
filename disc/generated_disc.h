// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disc made of notes, computed from the frame index when read: nothing is
// held in memory but the plan, so it costs nothing at start-up.
#include <cstdint>
#include <memory>
#include <vector>

#include "disc/disc_source.h"

namespace platform::disc {

class GeneratedDisc : public DiscSource {
public:
    struct Step {
        uint8_t notes[3];  // MIDI notes sounding together; 0 for none (a rest)
        uint32_t frames;   // how long, in 44100 Hz frames
    };
    struct Track {
        uint32_t seconds;
        std::vector<Step> pattern;  // repeated from the track's start to its end
        double amplitude;           // peak of one voice
    };

    explicit GeneratedDisc(std::vector<Track> tracks);
    bool Read(uint64_t firstFrame, int16_t* out, size_t frames) override;

private:
    int16_t Sample(const Track& track, uint64_t frameInTrack) const;

    std::vector<Track> tracks_;
    std::vector<uint64_t> patternFrames_;
};

// The built-in demo disc (its tracks are listed in disc_player.h).
std::unique_ptr<DiscSource> MakeDemoDisc();

// A test disc: track n (1-based) lasts lengths[n-1] seconds and holds one
// steady note, MIDI 57 + (n - 1) % 24 (A3 = 220 Hz upward by semitones).
std::unique_ptr<DiscSource> MakeSyntheticDisc(const std::vector<uint32_t>& secondsPerTrack);

}  // namespace platform::disc
