// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which note of the demo disc's scale sounds when, in captured stereo output,
// and the lengths of its notes: a live speed shows in them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/disc/tone_measure.h"

constexpr double kScale[] = {261.63, 293.66, 329.63, 349.23, 392.0, 440.0, 493.88, 523.25};

constexpr size_t kHop = 44100 / 500;  // 2 ms

// The scale note (index into kScale) loudest at each 2 ms of the output,
// judged over the 100 ms around it; -1 where nothing sounds.
inline std::vector<int> NoteTrack(const std::vector<int16_t>& out, double shift) {
    constexpr size_t kWindow = 44100 / 10;
    std::vector<int> notes;
    for (size_t at = 0; at + kWindow <= out.size() / 2; at += kHop) {
        int best = -1;
        double most = 500.0;
        for (int n = 0; n < 8; ++n) {
            const double level = ToneLevel(out.data() + 2 * at, kWindow, kScale[n] * shift);
            if (level > most) most = level, best = n;
        }
        notes.push_back(best);
    }
    return notes;
}

// Lengths in seconds of the whole runs of one note that holds at least 50 ms
// (the first and last runs, cut by the capture, left out).
inline std::vector<double> RunLengths(const std::vector<int>& notes) {
    constexpr size_t kSteady = 25;
    std::vector<size_t> changes;
    int current = -2;
    for (size_t i = 0; i + kSteady <= notes.size(); ++i) {
        if (notes[i] < 0 || notes[i] == current) continue;
        bool steady = true;
        for (size_t j = i; j < i + kSteady; ++j) steady = steady && notes[j] == notes[i];
        if (!steady) continue;
        if (current != -2) changes.push_back(i);
        current = notes[i];
    }
    std::vector<double> lengths;
    for (size_t i = 1; i < changes.size(); ++i)
        lengths.push_back(static_cast<double>((changes[i] - changes[i - 1]) * kHop) / 44100.0);
    return lengths;
}

// The largest step from one left sample to the next in frames [from, to).
inline int LargestStep(const std::vector<int16_t>& stereo, size_t from, size_t to) {
    int most = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        most = std::max(most, std::abs(stereo[2 * i] - stereo[2 * (i - 1)]));
    return most;
}

inline double Rms(const std::vector<int16_t>& stereo, size_t from, size_t frames) {
    double sum = 0.0;
    for (size_t i = from; i < from + frames; ++i) sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
    return std::sqrt(sum / frames);
}

