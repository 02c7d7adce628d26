// SPDX-License-Identifier: GPL-3.0-or-later
// The peak cache's own rules: a source with nothing to date it by is never
// stored, and the folder stays under its size, the least recently used
// files going first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/platform/temp_dir.h"
#include "waveform/peak_cache.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<platform::WavePeaks> Full(uint64_t frames) {
    auto peaks = std::make_shared<platform::WavePeaks>(frames);
    const std::vector<int16_t> sound(2 * frames, 1000);
    peaks->Add(sound.data(), frames, 2);
    return peaks;
}

TEST(PeakCache, KeepsUnderItsSizeDroppingTheLeastRecentlyUsed) {
    TempDir dir;
    const std::string source = dir / "song.wav";
    std::ofstream(source) << "audio";
    constexpr uint64_t kFrames = 441000;  // about 1.7 KB of peaks a track
    const auto peaks = Full(kFrames);
    // Room for two tracks' files, not three.
    waveform::PeakCache cache(dir / "cache", 4000);
    auto key = [&](int track) { return waveform::CacheKey{source, track, kFrames}; };
    ASSERT_TRUE(cache.Store(key(1), *peaks));
    ASSERT_TRUE(cache.Store(key(2), *peaks));
    // Track 1 used again: track 2 is now the oldest.
    fs::last_write_time(cache.FileOf(key(2)), fs::last_write_time(cache.FileOf(key(1))) - std::chrono::hours(1));
    ASSERT_NE(cache.Load(key(1)), nullptr);
    ASSERT_TRUE(cache.Store(key(3), *peaks));
    EXPECT_TRUE(fs::exists(cache.FileOf(key(1))));
    EXPECT_FALSE(fs::exists(cache.FileOf(key(2))));
    EXPECT_TRUE(fs::exists(cache.FileOf(key(3))));
    // Named by a hash, never by the path.
    EXPECT_EQ(cache.FileOf(key(1)).find("song"), std::string::npos);
}

TEST(PeakCache, ASourceWithoutSizeAndTimeOrUnfinishedPeaksIsNotStored) {
    TempDir dir;
    waveform::PeakCache cache(dir / "cache");
    EXPECT_FALSE(cache.Store({"/dev/null", 1, 1000}, *Full(1000)));  // a device: nothing dates it
    EXPECT_FALSE(cache.Store({dir / "gone.wav", 1, 1000}, *Full(1000)));
    const std::string source = dir / "song.wav";
    std::ofstream(source) << "audio";
    platform::WavePeaks half(1000);
    const std::vector<int16_t> sound(2 * 500, 1000);
    half.Add(sound.data(), 500, 2);
    EXPECT_FALSE(cache.Store({source, 1, 1000}, half));
    EXPECT_FALSE(fs::exists(dir / "cache"));
}

}  // namespace
