// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small steps that many shell tests take on the harness.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/control_ids.h"
#include "session/session.h"
#include "tests/support/harness.h"
#include "tests/support/wave_access.h"
#include "wave/wave_player.h"

// The recording format, chosen in the Wave Settings dialog.
inline void ChooseFormat(Harness& h, int rateIndex, int bitsIndex) {
    h.OnDialog("WaveSettings", [&h, rateIndex, bitsIndex](platform::WindowHandle d) {
        h.Ui().ListSelect(d, ids::kSampleFrequencyList, rateIndex);
        h.Ui().ListSelect(d, ids::kBitsPerSampleList, bitsIndex);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
}

// The climb chosen in Wave Settings: on or off, passes per step, and the step.
inline void ChooseClimb(Harness& h, bool on, int passes, int stretchIndex) {
    h.OnDialog("WaveSettings", [&h, on, passes, stretchIndex](platform::WindowHandle d) {
        if (h.Ui().Checked(d, ids::kClimbCheckBox) != on) h.Ui().Click(d, ids::kClimbCheckBox);
        h.Ui().Select(d, ids::kPassesPerStepList, passes - 1);
        h.Ui().Select(d, ids::kTimeStretchList, stretchIndex);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
}

// Rec with the CD cycle off, `ms` of recording, wave Stop, and time for the
// returned buffer to arrive and the conversion to run.
inline void RecordFor(Harness& h, uint32_t ms) {
    h.Click(ids::kWaveRec);
    h.Advance(ms);
    h.Click(ids::kWaveStop);
    h.Advance(50);
}

// Track `track`, the CD cycle typed and ticked, and Rec: the cycle is
// recorded once.
// The CD cycle typed into its fields, of `track`, and ticked.
inline void SetCycle(Harness& h, int track, const char* start, const char* end) {
    h.Select(ids::kTrackList, track - 1);
    h.Advance(1100);  // the poll makes the track current
    h.Type(ids::kCycleStartField, start);
    h.Enter(ids::kCycleStartField);
    h.Type(ids::kCycleEndField, end);
    h.Enter(ids::kCycleEndField);
    if (!h.Checked(ids::kCdCycleBox)) h.Click(ids::kCdCycleBox);
}

inline void RecordCycle(Harness& h, int track, const char* start, const char* end) {
    SetCycle(h, track, start, end);
    h.Click(ids::kWaveRec);
}

inline std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::vector<char> all = ReadAll(path);
    return std::vector<uint8_t>(all.begin(), all.end());
}

// The longest run of samples at the silent level in 8-bit output, from `from` on.
inline size_t LongestSilence(const std::vector<uint8_t>& out, size_t from = 0) {
    size_t longest = 0, run = 0;
    for (size_t i = from; i < out.size(); ++i) {
        run = (out[i] >= 127 && out[i] <= 129) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The names of the files anywhere below `dir` (the temporary files sit in
// the run's private folder there), sorted.
inline std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names in `dir`, sorted.
inline std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
