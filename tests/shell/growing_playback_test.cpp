// SPDX-License-Identifier: GPL-3.0-or-later
// Play while the recording is still being converted: the converted file plays
// as it is written, never ahead of what the conversion has handed to the
// file; a playback that catches up waits in silence without a click and
// loses no frame; a cycle goes round once the file is whole; a cancelled
// conversion stops the playback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

// A recording format: its rate and the bytes of a sample.
struct Pcm {
    uint32_t rate;
    uint32_t width;
    size_t Ramp() const { return width * (rate / 200); }         // the 5 ms fall and rise of a wait
    size_t Wait() const { return rate * width / 20 / width * width; }  // a wait's 50 ms buffer
    int Value(const uint8_t* p) const {
        return width == 2 ? static_cast<int16_t>(p[0] | p[1] << 8) : static_cast<int>(p[0]) - 128;
    }
    int LargestStep(const std::vector<uint8_t>& v) const {
        int largest = 0;
        for (size_t i = 2 * width; i <= v.size(); i += width)
            largest = std::max(largest, std::abs(Value(&v[i - width]) - Value(&v[i - 2 * width])));
        return largest;
    }
};
constexpr Pcm kFirstRun{22050, 1};  // the first-run format, 22050 Hz 8-bit
constexpr Pcm kCdLike{44100, 2};    // 44100 Hz 16-bit
constexpr uint32_t kRate = kFirstRun.rate;

// What a growing playback did, told as the conversion went.
struct Watch {
    bool playedWhileConverting = false;
    bool readPastWritten = false;
    bool waited = false;  // the playback caught up at least once
};

// Rec of 0:10-0:14 on track 2 (a steady tone), then Play at the conversion's
// first notice; the conversion then moves one notice at a time (lockstep)
// with 1 ms before each until the playback starts, then `stepMs` (a
// conversion that slows down), and `each` runs after every step.
Watch PlayWhileConverting(Harness& h, uint64_t stepMs, const std::function<void()>& each = {},
                          const Pcm& pcm = kFirstRun) {
    Watch watch;
    size_t seen = 0;
    std::function<void()> step = [&] {
        session::Session& s = h.Session();
        if (!s.Converting()) return;
        wave::WavePlayerTestAccess player(s.WaveEngine());
        if (h.Wave().State() == wave::WaveState::Playing) {
            watch.playedWhileConverting = true;
            if (player.byteCount > s.ConvertedSoFar()) watch.readPastWritten = true;
        }
        h.Advance(watch.playedWhileConverting ? stepMs : 1);
        for (; seen < h.Devices().PlayedBuffers().size(); ++seen)
            if (h.Devices().PlayedBuffers()[seen].bytes == pcm.Wait()) watch.waited = true;
        if (each) each();
        h.DuringConversion(step);
    };
    h.DuringConversion([&] {
        EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));
        h.Click(ids::kWavePlay);
        EXPECT_EQ(h.Text(ids::kStatusBar), session::kPlaysWhenAhead);
        h.DuringConversion(step);
    });
    RecordCycle(h, 2, "0:10", "0:14");
    for (int i = 0; i < 100 && h.Wave().State() == wave::WaveState::Recording; ++i) h.Advance(100);
    h.DuringConversion({});
    EXPECT_FALSE(h.Session().Converting());
    return watch;
}

// The output is the file played from its start, with waits put in: a wait is a
// fall to silence, silence, and a rise to the next sample, each buffer of
// it sent whole. Returns how many bytes of the file it played, in order; -1
// when a buffer is neither the file's next bytes nor a wait.
long FilePlayedThroughWaits(const std::vector<uint8_t>& out, const std::vector<platform::sim::PlayedBuffer>& played,
                            const std::vector<uint8_t>& file, const Pcm& pcm) {
    const size_t ramp = pcm.Ramp();
    size_t at = 0;
    for (const platform::sim::PlayedBuffer& b : played) {
        const uint8_t* p = out.data() + b.offset;
        const auto isFile = [&](const uint8_t* q, size_t n) {
            return at + n <= file.size() && std::equal(q, q + n, file.begin() + static_cast<long>(at));
        };
        if (isFile(p, b.bytes)) {
            at += b.bytes;
        } else if (b.bytes >= ramp && isFile(p + ramp, b.bytes - ramp)) {
            at += b.bytes - ramp;  // the rise out of a wait, then the file
        } else if (b.bytes == pcm.Wait() &&
                   std::all_of(p + ramp, p + b.bytes, [&](uint8_t v) { return v == (pcm.width == 2 ? 0 : 128); })) {
            // a wait
        } else if (b.bytes == ramp) {
            // the rise alone, when the file's end came during a wait
        } else {
            return -1;
        }
    }
    return static_cast<long>(at);
}

void ChooseClassic(Harness& h) {
    h.OnDialog("WaveSettings", [&h](platform::WindowHandle d) {
        h.Ui().Click(d, ids::kClassicEngineRadio);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
}

TEST(GrowingPlayback, PlaysTheFileAsItIsWrittenAndWaitsWithoutAClickWhenItCatchesUp) {
    const struct {
        bool classic;     // else Studio; both write the file in order
        uint64_t stepMs;  // playback between two of the conversion's notices
        bool waits;       // the playback outruns the conversion
        Pcm pcm;
    } cases[] = {{false, 1, false, kFirstRun}, {false, 400, true, kFirstRun}, {true, 1, false, kFirstRun},
                 {true, 400, true, kFirstRun}, {false, 400, true, kCdLike}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.classic ? "Classic " : "Studio ") << c.stepMs << " ms, "
                                        << c.pcm.width * 8 << "-bit");
        Harness h;
        if (c.classic) ChooseClassic(h);
        if (c.pcm.width == 2) ChooseFormat(h, 3, 1);
        h.Devices().ClearCapture();
        const Watch watch = PlayWhileConverting(h, c.stepMs, {}, c.pcm);
        EXPECT_TRUE(watch.playedWhileConverting);
        EXPECT_FALSE(watch.readPastWritten);
        EXPECT_EQ(watch.waited, c.waits);
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
        h.Advance(8000);  // to the end of the 6 s file
        EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);

        const std::vector<uint8_t> file = ReadBytes(h.Wave().File(1).path);
        ASSERT_GT(file.size(), 5u * c.pcm.rate * c.pcm.width);
        const std::vector<uint8_t>& out = h.Devices().CapturedBytes();
        // Every frame of the file, in order, none lost, nothing else but waits.
        EXPECT_EQ(FilePlayedThroughWaits(out, h.Devices().PlayedBuffers(), file, c.pcm),
                  static_cast<long>(file.size()));
        // No click: no step between samples larger than the file's own or
        // than a 5 ms fall from full scale.
        const int fall = (c.pcm.width == 2 ? 32768 : 128) / static_cast<int>(c.pcm.Ramp() / c.pcm.width) + 1;
        EXPECT_LE(c.pcm.LargestStep(out), std::max(c.pcm.LargestStep(file), fall) + 1);
    }
}

TEST(GrowingPlayback, ACycleGoesRoundOnceTheFileIsWholeThroughTheCrossfade) {
    Harness h;
    // The section's box comes with the first recording.
    RecordCycle(h, 2, "0:10", "0:14");
    for (int i = 0; i < 100 && h.Wave().State() == wave::WaveState::Recording; ++i) h.Advance(100);
    h.Click(ids::kSectionCycleBox);
    ASSERT_TRUE(h.Wave().Cycle());
    h.Devices().ClearCapture();
    const Watch watch = PlayWhileConverting(h, 400);
    EXPECT_TRUE(watch.playedWhileConverting);
    EXPECT_FALSE(watch.readPastWritten);
    const size_t whole = h.Devices().CapturedBytes().size();
    h.Advance(13000);  // two passes more
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
    h.Click(ids::kWaveStop);
    const std::vector<uint8_t>& out = h.Devices().CapturedBytes();
    const std::vector<uint8_t> file = ReadBytes(h.Wave().File(1).path);
    ASSERT_GT(out.size(), whole + 2 * file.size());
    // The waits end within a buffer or two of the file being whole (those
    // filled before the end was read); from then on a steady tone is never
    // silent for longer than the 5 ms join.
    const auto& played = h.Devices().PlayedBuffers();
    size_t from = 0;
    for (size_t i = 0; i < played.size(); ++i)
        if (played[i].bytes == kRate / 20) from = i + 1;
    ASSERT_LT(from, played.size());
    EXPECT_LT(played[from].offset, whole + kRate);
    EXPECT_LE(LongestSilence(out, played[from].offset + kRate / 200), kRate / 200);
    // The join mixes two places of the tone, so it moves at most as both do.
    EXPECT_LE(kFirstRun.LargestStep(out), 2 * std::max(kFirstRun.LargestStep(file), 2) + 2);
}

// Climb on, Play while the file grows: the part heard before the file is
// whole is no pass; from the first join the climb counts its passes and
// climbs as one started after the conversion, and its steps are made only
// once the conversion has ended.
TEST(GrowingPlayback, AClimbStartsAtTheFirstJoinOnceTheFileIsWhole) {
    Harness h;
    ChooseClimb(h, true, 2, 1);  // "30%", two passes each
    RecordCycle(h, 2, "0:10", "0:14");
    for (int i = 0; i < 100 && h.Wave().State() == wave::WaveState::Recording; ++i) h.Advance(100);
    h.Advance(4000);
    h.Click(ids::kSectionCycleBox);
    ASSERT_TRUE(h.Wave().Cycle());
    // The status bar and the time each text came; the step jobs run while
    // the playback goes on, so it is watched from the conversion's start.
    std::vector<std::string> shown{h.Text(ids::kStatusBar)};
    std::vector<uint64_t> at{0};
    const auto look = [&] {
        if (h.Text(ids::kStatusBar) == shown.back()) return;
        shown.push_back(h.Text(ids::kStatusBar));
        at.push_back(platform::Ui().ReadClockMs());
    };
    uint32_t mainJob = 0;
    bool climbedEarly = false;
    const Watch watch = PlayWhileConverting(h, 400, [&] {
        if (!mainJob) mainJob = h.Session().Conversions().Job();
        if (h.Session().Conversions().Job() == mainJob && h.Wave().Climbing()) climbedEarly = true;
        look();
    });
    ASSERT_TRUE(watch.playedWhileConverting);
    EXPECT_FALSE(climbedEarly);
    for (int i = 0; i < 1200 && shown.back() != "Full speed: pass 2"; ++i) {
        h.Advance(50);
        look();
    }
    // From the first pass on: what came before is the wait for the file.
    const auto first = std::find(shown.begin(), shown.end(), "30%: pass 1 of 2");
    ASSERT_NE(first, shown.end());
    at.erase(at.begin(), at.begin() + (first - shown.begin()));
    shown.erase(shown.begin(), first);
    EXPECT_EQ(shown, (std::vector<std::string>{"30%: pass 1 of 2", "30%: pass 2 of 2", "20%: pass 1 of 2",
                                                "20%: pass 2 of 2", "Full speed: pass 1", "Full speed: pass 2"}));
    ASSERT_EQ(at.size(), 6u);
    // Each pass is a whole pass of its step's file (4 s of music at 1.3, 1.2
    // and 1 times), heard within a buffer of where it should be; a step's
    // last pass plays again until the next step is made.
    const double pass[] = {5200, 5200, 4800, 4800, 4000};
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const double took = static_cast<double>(at[i + 1] - at[i]);
        const double passes = std::max(1.0, std::round(took / pass[i]));
        EXPECT_NEAR(took, passes * pass[i], 1100) << shown[i];
        if (i % 2 == 0) {
            EXPECT_EQ(passes, 1) << shown[i];
        }
    }
    h.Click(ids::kWaveStop);
    EXPECT_FALSE(h.Wave().Climbing());
}

TEST(GrowingPlayback, CancelOfTheConversionStopsThePlayback) {
    Harness h;
    bool cancelled = false;
    PlayWhileConverting(h, 5, [&] {
        if (cancelled || h.Wave().State() != wave::WaveState::Playing) return;
        cancelled = true;
        h.Session().CancelConversion();
    });
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(h.Session().Converting());
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Devices().OpenOutputs(), 0);
    EXPECT_TRUE(h.Messages().empty());
}

}  // namespace
