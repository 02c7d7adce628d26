// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/generated_disc.h"

#include <algorithm>
#include <utility>

#include "disc/note_synth.h"

namespace platform::disc {

GeneratedDisc::GeneratedDisc(std::vector<Track> tracks) : tracks_(std::move(tracks)) {
    std::vector<uint32_t> sectors;
    for (const Track& track : tracks_) {
        sectors.push_back(track.seconds * kSectorsPerSecond);
        uint64_t length = 0;
        for (const Step& step : track.pattern) length += step.frames;
        patternFrames_.push_back(length);
    }
    SetTrackLengths(sectors);
}

int16_t GeneratedDisc::Sample(const Track& track, uint64_t frameInTrack) const {
    const uint64_t cycle = patternFrames_[&track - tracks_.data()];
    if (cycle == 0) return 0;
    uint64_t at = frameInTrack % cycle;
    for (const Step& step : track.pattern) {
        if (at < step.frames) {
            // The last note of a track that ends mid-note fades out at the end.
            const uint64_t noteStart = frameInTrack - at;
            const uint64_t trackFrames = uint64_t{track.seconds} * kFramesPerSecond;
            const uint64_t length = std::min<uint64_t>(step.frames, trackFrames - noteStart);
            return NoteSample(step.notes, 3, at, length, track.amplitude);
        }
        at -= step.frames;
    }
    return 0;
}

bool GeneratedDisc::Read(uint64_t firstFrame, int16_t* out, size_t frames) {
    int track = TrackAt(firstFrame);
    for (size_t i = 0; i < frames; ++i) {
        const uint64_t frame = firstFrame + i;
        int16_t value = 0;
        if (frame < TotalFrames()) {
            while (track < TrackCount() && frame >= uint64_t{TrackStart(track + 1)} * kFramesPerSector) {
                ++track;
            }
            const uint64_t start = uint64_t{TrackStart(track)} * kFramesPerSector;
            value = Sample(tracks_[track - 1], frame - start);
        }
        out[2 * i] = value;
        out[2 * i + 1] = value;
    }
    return true;
}

namespace {
constexpr uint32_t kSecond = kFramesPerSecond;
constexpr uint32_t kBeat = kFramesPerSecond / 2;
constexpr double kVoice = 9000.0;
constexpr double kChordVoice = 4000.0;

// MIDI note numbers.
constexpr uint8_t A3 = 57, C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71,
                  C5 = 72;

GeneratedDisc::Step Note(uint8_t note, uint32_t frames) { return {{note, 0, 0}, frames}; }
}  // namespace

std::unique_ptr<DiscSource> MakeDemoDisc() {
    std::vector<GeneratedDisc::Track> tracks;

    // 1: 0:45, the C major scale C4 D4 E4 F4 G4 A4 B4 C5, one note a second,
    // again every 8 s (second k plays note k mod 8).
    GeneratedDisc::Track scale{45, {}, kVoice};
    for (uint8_t n : {C4, D4, E4, F4, G4, A4, B4, C5}) scale.pattern.push_back(Note(n, kSecond));
    tracks.push_back(scale);

    // 2: 1:00, a steady A4 = 440 Hz.
    tracks.push_back({60, {Note(A4, 60 * kSecond)}, kVoice});

    // 3: 0:30, the A minor chord A3 C4 E4 (220, 261.63, 329.63 Hz) held throughout.
    tracks.push_back({30, {{{A3, C4, E4}, 30 * kSecond}}, kChordVoice});

    // 4: 1:20, a melody in half-second notes, an 8 s phrase played ten times:
    // E4 E4 F4 G4 | G4 F4 E4 D4 | C4 C4 D4 E4 | E4 D4 D4 rest.
    GeneratedDisc::Track melody{80, {}, kVoice};
    for (uint8_t n : {E4, E4, F4, G4, G4, F4, E4, D4, C4, C4, D4, E4, E4, D4, D4, uint8_t{0}}) {
        melody.pattern.push_back(Note(n, kBeat));
    }
    tracks.push_back(melody);

    // 5: 0:25, a chromatic climb from A3 (220 Hz) to A5 (880 Hz): second k plays
    // A3 + k semitones.
    GeneratedDisc::Track climb{25, {}, kVoice};
    for (int k = 0; k < 25; ++k) climb.pattern.push_back(Note(static_cast<uint8_t>(A3 + k), kSecond));
    tracks.push_back(climb);

    auto disc = std::make_unique<GeneratedDisc>(std::move(tracks));
    disc->SetTitles("Demo Disc", {"C major scale", "A4, 440 Hz", "A minor chord", "Melody", "Chromatic climb"});
    return disc;
}

std::unique_ptr<DiscSource> MakeSyntheticDisc(const std::vector<uint32_t>& secondsPerTrack) {
    std::vector<GeneratedDisc::Track> tracks;
    for (size_t i = 0; i < secondsPerTrack.size(); ++i) {
        const auto note = static_cast<uint8_t>(A3 + i % 24);
        tracks.push_back({secondsPerTrack[i], {Note(note, secondsPerTrack[i] * kSecond)}, kVoice});
    }
    return std::make_unique<GeneratedDisc>(std::move(tracks));
}

}  // namespace platform::disc
