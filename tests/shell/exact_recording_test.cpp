// SPDX-License-Identifier: GPL-3.0-or-later
// A recording is exactly what the CD played: from the frame at the typed start
// to the frame before the typed end, at every rate and width, with nothing
// added, shifted or lost at either end; a drop-in from the frame where the CD
// stood to the frame where it stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc_source.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::disc::DiscSource;

constexpr uint64_t kHalfSecond = 22050;
constexpr int16_t kClick = 20000;
constexpr int16_t kEndMark = -12000;
constexpr uint64_t kEndMarkBefore = 441;  // 10 ms before every whole second

// One track (20 s unless told): a one-frame click on every half second, a
// smaller mark of the other sign 10 ms before every whole second, and a quiet
// ramp between them, so that any shift or loss of frames changes the bytes.
class ClickDisc : public DiscSource {
public:
    explicit ClickDisc(uint32_t sectors = 20 * 75) { SetTrackLengths({sectors}); }
    static int16_t Frame(uint64_t f) {
        if (f % kHalfSecond == 0) return kClick;
        if ((f + kEndMarkBefore) % (2 * kHalfSecond) == 0) return kEndMark;
        return static_cast<int16_t>(f % 64);
    }
    bool Read(uint64_t first, int16_t* out, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) {
            const uint64_t f = first + i;
            out[2 * i] = out[2 * i + 1] = f < TotalFrames() ? Frame(f) : 0;
        }
        return true;
    }
};

Harness::Options ClickDiscInDrive(uint32_t sectors = 20 * 75, bool readSpeed = false) {
    Harness::Options o;
    o.disc = [sectors] { return std::make_unique<ClickDisc>(sectors); };
    o.recAtReadSpeed = readSpeed;
    o.sourceFromEnvironment = true;
    return o;
}

// The recording file's samples on the 16-bit scale.
std::vector<double> Recorded(Harness& h, int bits) {
    const std::vector<char> raw = ReadAll(h.Wave().File(0).path);
    std::vector<double> x = PcmSamples(std::vector<uint8_t>(raw.begin(), raw.end()), bits);
    if (bits == 8)
        for (double& v : x) v *= 256;
    return x;
}

// The source's frames [from, from + count) as the recording holds them at 44100 Hz.
std::vector<double> SourceFrames(uint64_t from, uint64_t count, int bits) {
    std::vector<double> v;
    for (uint64_t f = from; f < from + count; ++f) {
        const double s = ClickDisc::Frame(f);
        v.push_back(bits == 16 ? s : (std::lrint(s / 256.0) * 256.0));
    }
    return v;
}

struct Format {
    int rateIndex, bitsIndex;
    uint32_t rate;
    int bits;
};
const Format kFormats[] = {
    {0, 0, 8000, 8},  {0, 1, 8000, 16},  {1, 0, 11025, 8}, {1, 1, 11025, 16},
    {2, 0, 22050, 8}, {2, 1, 22050, 16}, {3, 0, 44100, 8}, {3, 1, 44100, 16},
};

// Where a mark of the source lies in a recording that began at `from`.
double At(uint64_t frame, uint64_t from, uint32_t rate) {
    return static_cast<double>(frame - from) * rate / 44100.0;
}

// Every click and end mark of frames [from, to) is in the recording where it
// belongs, to the sample, and nothing else as loud is.
void ExpectMarksInPlace(const std::vector<double>& x, uint64_t from, uint64_t to, const Format& f) {
    std::vector<bool> explained(x.size(), false);
    int found = 0;
    for (uint64_t m = from; m < to; ++m) {
        const int16_t v = ClickDisc::Frame(m);
        if (v != kClick && v != kEndMark) continue;
        const double where = At(m, from, f.rate);
        size_t best = 0;
        double bestValue = 0;
        for (size_t i = where > 2 ? static_cast<size_t>(where - 2) : 0; i < x.size() && i <= where + 2; ++i) {
            if (std::abs(x[i]) > std::abs(bestValue)) bestValue = x[i], best = i;
        }
        ASSERT_LE(std::abs(static_cast<double>(best) - where), 1.0)
            << f.rate << "/" << f.bits << ": the mark of frame " << m << " at " << best << ", not " << where;
        // Below 44100 Hz a one-frame click is spread over a few samples, its
        // peak about rate / 44100 of its height.
        EXPECT_GT(bestValue * v, 0.25 * v * v * f.rate / 44100.0) << f.rate << ": frame " << m;
        for (size_t i = best > 6 ? best - 6 : 0; i < x.size() && i <= best + 6; ++i) explained[i] = true;
        ++found;
    }
    ASSERT_GT(found, 0);
    const double loud = 0.2 * kClick * f.rate / 44100.0;
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE(explained[i] || std::abs(x[i]) < loud) << f.rate << "/" << f.bits << ": " << x[i] << " at " << i;
}

TEST(ExactRecording, RecIsThePassageFromItsFirstFrameToTheFrameBeforeItsEnd) {
    // 0:03 to 0:07: clicks at 3.0 to 6.5 s, the last mark 10 ms before the end.
    const uint64_t from = 3 * 44100, to = 7 * 44100;
    for (const Format& f : kFormats) {
        Harness h(ClickDiscInDrive());
        ChooseFormat(h, f.rateIndex, f.bitsIndex);
        // Twice: the first recording after start and a later one are alike.
        for (int take = 0; take < 2; ++take) {
            RecordCycle(h, 1, "0:03", "0:07");
            ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording);
            h.Advance(5500);
            ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle) << f.rate;
            const std::vector<double> x = Recorded(h, f.bits);
            ASSERT_EQ(x.size(), 4u * f.rate) << f.rate << "/" << f.bits << " take " << take;
            if (f.rate == 44100) {
                ASSERT_EQ(x, SourceFrames(from, to - from, f.bits)) << f.bits << " take " << take;
            } else {
                ExpectMarksInPlace(x, from, to, f);
            }
        }
    }
}

TEST(ExactRecording, DropInHoldsEveryFrameFromWhereTheCdStoodToWhereItStopped) {
    for (const Format& f : {kFormats[7], kFormats[2]}) {
        Harness h(ClickDiscInDrive());
        ChooseFormat(h, f.rateIndex, f.bitsIndex);
        h.Click(ids::kCdPlay);
        h.Advance(2337);
        h.Click(ids::kCdPause);
        const uint64_t from = h.Disc().PositionFrame();
        h.Click(ids::kWaveDrop);
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording);
        h.Advance(3000);
        const uint64_t to = h.Disc().PositionFrame();
        h.Click(ids::kWaveDrop);
        h.Advance(50);
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
        const std::vector<double> x = Recorded(h, f.bits);
        if (f.rate == 44100) {
            ASSERT_EQ(x, SourceFrames(from, to - from, f.bits));
        } else {
            EXPECT_EQ(x.size(), static_cast<size_t>(std::ceil(At(to, from, f.rate))));
            ExpectMarksInPlace(x, from, to, f);
        }
    }
}

TEST(ExactRecording, APassageTakenAtReadSpeedHoldsTheBytesOfItsRecordingInRealTime) {
    for (const Format& f : kFormats) {
        Harness h(ClickDiscInDrive(20 * 75, true));
        ChooseFormat(h, f.rateIndex, f.bitsIndex);
        h.Disc().RefuseDirectReads(true);
        RecordCycle(h, 1, "0:03", "0:07");
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording);
        h.Advance(5500);
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
        const std::vector<char> played = ReadAll(h.Wave().File(0).path);

        h.Disc().RefuseDirectReads(false);
        h.Click(ids::kWaveRec);
        // Ready at once: nothing waited for the disc to play.
        EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
        EXPECT_TRUE(h.Cd().NotPlaying());
        ASSERT_EQ(h.Wave().File(0).length, played.size()) << f.rate << "/" << f.bits;
        EXPECT_TRUE(ReadAll(h.Wave().File(0).path) == played) << f.rate << "/" << f.bits;
        // And converted, as after a recording.
        h.Advance(100);
        EXPECT_GT(h.Wave().File(1).length, 0u);
    }
}

TEST(ExactRecording, ACycleMayEndAtTheTracksLastFrame) {
    // 62.565 s: 62 s and 42 CD frames.
    constexpr uint32_t kSectors = 62 * 75 + 42;
    Harness h(ClickDiscInDrive(kSectors));
    ChooseFormat(h, 3, 1);
    RecordCycle(h, 1, "0:58", "1:05");
    // A time past the track's end is its end, shown with tenths.
    EXPECT_EQ(h.Text(ids::kCycleEndField), "01:02.6");
    EXPECT_EQ(h.Cd().CycleEnd(), platform::PackTmsf(1, 1, 2, 42));
    h.Advance(6000);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
    const uint64_t from = 58 * 44100, to = uint64_t{kSectors} * 588;
    EXPECT_EQ(Recorded(h, 16), SourceFrames(from, to - from, 16));

    const struct {
        const char* typed;
        const char* shown;
        uint32_t end;
    } rows[] = {
        {"1:02.5", "01:02.5", platform::PackTmsf(1, 1, 2, 38)},
        {"1:02.6", "01:02.6", platform::PackTmsf(1, 1, 2, 42)},
        {"1:02", "01:02", platform::PackTmsf(1, 1, 2, 0)},
        {"99:99", "01:02.6", platform::PackTmsf(1, 1, 2, 42)},
    };
    for (const auto& row : rows) {
        h.Type(ids::kCycleEndField, row.typed);
        h.Enter(ids::kCycleEndField);
        EXPECT_EQ(h.Text(ids::kCycleEndField), row.shown) << row.typed;
        EXPECT_EQ(h.Cd().CycleEnd(), row.end) << row.typed;
    }
    // A nudge goes up to the end and no further.
    h.Type(ids::kCycleEndField, "1:02.4");
    h.Enter(ids::kCycleEndField);
    for (int i = 0; i < 3; ++i) h.Session().Cd()->NudgeCycleEnd(1);
    EXPECT_EQ(h.Cd().CycleEnd(), platform::PackTmsf(1, 1, 2, 42));
    h.Session().Cd()->NudgeCycleEnd(-1);
    EXPECT_EQ(h.Text(ids::kCycleEndField), "01:02.5");
}

}  // namespace
