// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "conversion/conversion_job.h"
#include "conversion/stretch_table.h"
#include "conversion/studio_engine.h"
#include "conversion/studio_samples.h"
#include "conversion/worker_pool.h"
#include "tests/conversion/conversion_fixture.h"
#include "tools/analysis/tone_analysis.h"

namespace {

using conversion::ConversionEnd;
using conversion::ConversionRequest;
using conversion::ConversionResult;
using conversion::StretchFactor;
using conversion::StretchEntry;
using conversion::StretchTable;
using conversion::FillStretchTable;

// Runs whole studio conversions through real files and measures what comes out: length, attack
// times, pitch, spectral cleanness, dither error, and equal bytes for different thread counts. The
// fixture writes a synthetic recording, calls RunStudioConversion with a recording progress
// window, and decodes the converted file. That window keeps its counts from one conversion to the
// next, so a test that checks them after an earlier run replaces it first. The thread count
// outlives a conversion too, and the tests that raise it set it back to 1. The rates here stand in
// the order of the stretch table's rate indices.
constexpr int32_t kRates[4] = {8000, 11025, 22050, 44100};

// Records what the engine shows; presses Cancel once the share left falls to a chosen value.
class RecordedProgress final : public conversion::ProgressWindow {
public:
    int opened = 0, closed = 0, updates = 0;
    int cancelAtLeft = -1;  // -1: never
    int cancelledAt = 0;    // the update during which Cancel was pressed
    std::vector<std::string> texts;

    // Has to come before the first SetProgressText, which compares with the last text and so needs
    // one to be there.
    void OpenProgressWindow(const char* text) override {
        ++opened;
        texts.emplace_back(text);
    }
    void SetProgressText(const char* text) override {
        ++updates;
        // Repeated texts are kept once but still counted in updates, so texts shows how often the
        // display changed and updates how often the engine called.
        if (texts.back() != text) texts.emplace_back(text);
        // strtol reads the leading number, so "50 % left!" gives 50. Only the first update at or
        // below the limit is stored; if updates later exceeds cancelledAt, the engine went on
        // after Cancel.
        if (cancelledAt == 0 && std::strtol(text, nullptr, 10) <= cancelAtLeft) cancelledAt = updates;
    }
    bool Cancelled() const override { return cancelledAt != 0; }
    void CloseProgressWindow() override { ++closed; }
};

// The semitones of every step of a column of the stretch table.
std::vector<float> StepSemitones(int rateIndex, int bitsIndex = 1) {
    StretchTable table;
    FillStretchTable(table);
    std::vector<float> steps;
    // Table order is kept, so callers can pick a step by its index. A bitsIndex of 0 is the 8-bit
    // column, 1 the 16-bit one.
    for (const StretchEntry& e : table.rates[rateIndex].widths[bitsIndex].steps) steps.push_back(e.semitones);
    return steps;
}
constexpr float kHundredPercent = -12.0f;  // twice as long

class StudioEngine : public ::testing::Test {
public:
    std::string recordingPath, convertedPath;
    RecordedProgress progress;

    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string safe;
        // The test's name goes into the file names, so that tests sharing a folder do not write
        // over each other. The cast is needed because isalnum is undefined for negative char
        // values.
        for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        recordingPath = TestTempDir() + "/studio_" + safe + ".lnt";
        convertedPath = TestTempDir() + "/studio_" + safe + ".fft";
    }
    void TearDown() override {
        std::remove(recordingPath.c_str());
        std::remove(convertedPath.c_str());
    }

    ConversionResult Convert(const std::vector<uint8_t>& recording, int32_t rate, uint16_t bytesPerSample, float semitones,
                             uint32_t freeDiskBytes = 0xFFFFFFFFu) {
        WriteFileBytes(recordingPath, recording);
        ConversionRequest request;
        request.recordingPath = recordingPath.c_str();
        request.convertedPath = convertedPath.c_str();
        request.recordedBytes = static_cast<uint32_t>(recording.size());
        request.sampleRate = rate;
        request.bytesPerSample = bytesPerSample;
        request.semitones = semitones;
        request.freeDiskBytes = freeDiskBytes;
        return conversion::RunConversionJob(request, progress);
    }
    std::vector<float> Converted(uint16_t bytesPerSample) { return DecodePcm(ReadFileBytes(convertedPath), bytesPerSample); }
};

// Amplitudes are on the 16-bit scale, so the default 16000 is just under half of full scale. A
// fractional sample at the end is cut off.
std::vector<float> Tone(double hz, int32_t rate, double seconds, double amplitude = 16000.0) {
    std::vector<float> x(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return x;
}

// Plucked notes: a few harmonics that start at once and die away.
std::vector<float> Plucks(int32_t rate, const std::vector<double>& starts, const std::vector<double>& pitches, double seconds) {
    std::vector<float> x(static_cast<size_t>(seconds * rate), 0.0f);
    // Note k takes starts[k] and pitches[k], so pitches must be at least as long as starts. Each
    // note is added on top of those still sounding and rings to the end of the recording.
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t first = static_cast<size_t>(starts[k] * rate);
        for (size_t i = first; i < x.size(); ++i) {
            const double t = static_cast<double>(i - first) / rate;
            double v = 0;
            // Harmonic h has amplitude 1/h, so the four sum to at most 1 + 1/2 + 1/3 + 1/4 = 2.08.
            // Times 9000 that is 18750, which leaves room below 32767 for the remains of earlier
            // notes.
            for (int h = 1; h <= 4; ++h) v += std::sin(2 * std::numbers::pi * pitches[k] * h * t) / h;
            // The level falls to 1/e in 1/12 s, about 83 ms; after 0.25 s some 5 % is left, so the
            // next attack stands out.
            x[i] += static_cast<float>(9000.0 * v * std::exp(-12.0 * t));
        }
    }
    return x;
}

// The library's offline stretch of the whole recording in one go, handed to
// it in blocks as the command-line tool hands them (its output depends on
// them): the mark that Studio, sharing it out, must meet.
std::vector<float> WholeStretch(const std::vector<float>& in, int32_t rate, double factor) {
    constexpr size_t kBlock = 1024;
    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher stretcher(static_cast<size_t>(rate), 1,
                        Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever,
                        factor, 1.0);
    std::vector<float> scaled(in.size()), out;
    for (size_t i = 0; i < in.size(); ++i) scaled[i] = std::nearbyint(in[i]) / 32768.0f;
    stretcher.setMaxProcessSize(kBlock);
    stretcher.setExpectedInputDuration(in.size());
    for (size_t at = 0; at < scaled.size();) {
        const size_t n = std::min<size_t>(kBlock, scaled.size() - at);
        const float* part[1] = {scaled.data() + at};
        at += n;
        stretcher.study(part, n, at == scaled.size());
    }
    for (size_t at = 0; at < scaled.size();) {
        const size_t n = std::min<size_t>(kBlock, scaled.size() - at);
        const float* part[1] = {scaled.data() + at};
        at += n;
        stretcher.process(part, n, at == scaled.size());
        for (int available; (available = stretcher.available()) > 0;) {
            std::vector<float> got(static_cast<size_t>(available));
            float* into[1] = {got.data()};
            stretcher.retrieve(into, got.size());
            for (float v : got) out.push_back(v * 32768.0f);
        }
    }
    return out;
}

TEST_F(StudioEngine, ARecordingInOnePartIsTheLibrarysOwnStretch) {
    // Too short to share out: what comes out is the library's stretch as the
    // command-line tool makes it, to the rounding. Handed over in larger
    // blocks it came out up to 17 samples off, 2 dB apart.
    for (const int32_t rate : {44100, 22050}) {
        const std::vector<uint8_t> recording = EncodePcm16(Plucks(rate, {0.037, 0.3, 0.52, 0.81}, {196.0, 330.0, 262.0, 440.0}, 1.2));
        const std::vector<float> in = DecodePcm(recording, 2);
        for (const float semitones : {-3.35f, -12.0f}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + " semitones " + std::to_string(semitones));
            const double factor = StretchFactor(semitones);
            ASSERT_TRUE(Convert(recording, rate, 2, semitones).ran);
            const std::vector<float> out = Converted(2);
            const std::vector<float> whole = WholeStretch(in, rate, factor);
            ASSERT_EQ(out.size(), static_cast<size_t>(std::llround(in.size() * factor)));
            ASSERT_GE(whole.size(), out.size());
            float worst = 0.0f;
            for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - whole[i]));
            EXPECT_LE(worst, 0.51f);  // half a step, the writer's rounding
        }
    }
}

TEST_F(StudioEngine, LengthIsTheRecordingTimesTheFactorAndEveryAttackLandsOnTime) {
    // The first attack comes a little after the start, as when a recording
    // begins just before a note; long enough to be shared out in parts.
    const std::vector<double> starts = {0.037, 0.30, 0.52, 0.81, 1.07, 1.61, 2.18, 2.66, 3.12, 3.49};
    const std::vector<double> pitches = {196.0, 330.0, 262.0, 440.0, 294.0, 392.0, 220.0, 349.0, 247.0, 523.0};
    // Where the rise of each note passes a fifth of its peak.
    const float kShare = 0.2f;
    for (int rateIndex = 0; rateIndex < 4; ++rateIndex) {
        const int32_t rate = kRates[rateIndex];
        const std::vector<float> in = Plucks(rate, starts, pitches, 3.8);
        std::vector<double> beyond;  // ms further from its place than in the whole stretch
        const std::vector<uint8_t> recording = EncodePcm16(in);
        for (float semitones : StepSemitones(rateIndex)) {
            const double factor = StretchFactor(semitones);
            SCOPED_TRACE("rate " + std::to_string(rate) + " factor " + std::to_string(factor));
            const ConversionResult result = Convert(recording, rate, 2, semitones);
            ASSERT_TRUE(result.ran);
            EXPECT_EQ(result.end, ConversionEnd::Finished);
            const std::vector<float> out = Converted(2);
            EXPECT_EQ(static_cast<int64_t>(out.size()), std::llround(in.size() * factor));
            EXPECT_EQ(result.writtenBytes, out.size() * 2);
            // The stretch smears a sudden attack ahead of its time (at 8000 Hz
            // by up to 45 ms, where its window is 128 ms), and the library's
            // stretch of the whole recording in one go sets the mark: as
            // close on the median, wherever the parts were joined. The two
            // differ by a few milliseconds either way from attack to attack
            // (measured: 4.4 ms at 44100 Hz, 7.6 at 22050, 12.6 at 8000; at
            // 11025 Hz, stretched at 44100 Hz, Studio is closer).
            const double leeway = rate == 8000 ? 13.5 : 8.5;
            const std::vector<float> whole = WholeStretch(in, rate, factor);
            for (double start : starts) {
                const int64_t at = static_cast<int64_t>(start * rate);
                const double inCross = static_cast<double>(PeakShareCrossing(in, at - rate / 100, at + rate / 20, kShare));
                const int64_t expected = std::llround(inCross * factor);
                const int64_t outCross = PeakShareCrossing(out, expected - rate / 20, expected + rate / 20, kShare);
                const int64_t wholeCross = PeakShareCrossing(whole, expected - rate / 20, expected + rate / 20, kShare);
                const double error = std::fabs((outCross - expected) * 1000.0 / rate);
                const double mark = std::fabs((wholeCross - expected) * 1000.0 / rate);
                EXPECT_LE(error, mark + leeway) << "attack at " << start << " s";
                beyond.push_back(error - mark);
            }
        }
        std::sort(beyond.begin(), beyond.end());
        EXPECT_LE(beyond[beyond.size() / 2], 0.5) << "rate " << rate;
    }
}

TEST_F(StudioEngine, TonesKeepTheirPitchWithACleanSpectrumAtEveryRateAndStep) {
    const double notes[3] = {110.0, 440.0, 1760.0};  // A2, A4, A6
    for (int rateIndex = 0; rateIndex < 4; ++rateIndex) {
        const int32_t rate = kRates[rateIndex];
        for (double hz : notes) {
            // The highest note, 1760 Hz, lies well below the 4000 Hz Nyquist frequency of the
            // lowest rate, so the same three notes serve all four rates.
            const std::vector<uint8_t> recording = EncodePcm16(Tone(hz, rate, 1.0));
            for (float semitones : StepSemitones(rateIndex)) {
                SCOPED_TRACE(std::to_string(hz) + " Hz at " + std::to_string(rate) + " Hz, " + std::to_string(semitones) + " semitones");
                ASSERT_TRUE(Convert(recording, rate, 2, semitones).ran);
                const std::vector<float> out = Converted(2);
                const double cents = Cents(StrongestPartialHz(out, rate), hz);
                const double clean = CleanDb(out, rate, {hz});
                // Measured: within 0.1 cent, and 23 dB clean at the worst (A6
                // stretched 2.5 and 3 times where the stretch runs at 44100 Hz),
                // most rows above 40 dB.
                EXPECT_NEAR(cents, 0.0, 1.0);
                // The limit lies 3 dB under the measured worst case, which leaves little room for
                // a loss of quality.
                EXPECT_GE(clean, 20.0);
            }
        }
    }
}

TEST_F(StudioEngine, ChordsStayClean) {
    // 11025 Hz is stretched at 44100 Hz, where an upsampled recording is
    // silent above its own band; the stretcher, left to that, smears a chord
    // to 14 to 24 dB. 22050 Hz and 44100 Hz are stretched as they are: on
    // sampled instruments the doubled rate gained nothing for four times the
    // work, though a pure triad at 22050 Hz measures 32 to 36 dB where it
    // measured 51 to 56.
    const double triad[3] = {261.63, 329.63, 392.00};
    const double cleanest[4] = {0, 45.0, 30.0, 45.0};
    for (int rateIndex : {1, 2, 3}) {
        const int32_t rate = kRates[rateIndex];
        std::vector<float> chord(static_cast<size_t>(rate), 0.0f);
        for (double hz : triad) {
            const std::vector<float> tone = Tone(hz, rate, 1.0, 14000.0 / 3);
            for (size_t i = 0; i < chord.size(); ++i) chord[i] += tone[i];
        }
        const std::vector<uint8_t> recording = EncodePcm16(chord);
        for (float semitones : {StepSemitones(rateIndex)[3], kHundredPercent}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(semitones) + " semitones");
            ASSERT_TRUE(Convert(recording, rate, 2, semitones).ran);
            EXPECT_GE(CleanDb(Converted(2), rate, {triad[0], triad[1], triad[2]}), cleanest[rateIndex]);
        }
    }
}

// The level of one partial in a Hann-windowed frame of `samples` centred at `at`, in dB.
double PartialDb(const std::vector<float>& samples, int32_t rate, double hz, int64_t at, int64_t length) {
    double re = 0, im = 0;
    for (int64_t k = 0; k < length; ++k) {
        const int64_t i = at - length / 2 + k;
        if (i < 0 || i >= static_cast<int64_t>(samples.size())) continue;
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (k + 0.5) / length);
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += w * samples[static_cast<size_t>(i)] * std::cos(phase);
        im += w * samples[static_cast<size_t>(i)] * std::sin(phase);
    }
    return 10 * std::log10(re * re + im * im + 1e-9);
}

// The energy above `hz` in frames of 256 samples, the loudest frame, in dB.
double LoudestAboveDb(const std::vector<float>& samples, int32_t rate, double hz, int64_t from, int64_t to) {
    double loudest = 0;
    for (int64_t at = from; at + 256 <= to; at += 128) {
        double sum = 0;
        for (int bin = static_cast<int>(std::ceil(hz * 256 / rate)); bin < 128; ++bin) {
            double re = 0, im = 0;
            for (int k = 0; k < 256; ++k) {
                const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (k + 0.5) / 256);
                re += w * samples[static_cast<size_t>(at + k)] * std::cos(2 * std::numbers::pi * bin * k / 256);
                im += w * samples[static_cast<size_t>(at + k)] * std::sin(2 * std::numbers::pi * bin * k / 256);
            }
            sum += re * re + im * im;
        }
        loudest = std::max(loudest, sum);
    }
    return 10 * std::log10(loudest + 1e-9);
}

TEST_F(StudioEngine, AHeldChordRingsEvenlyThroughTheJoins) {
    // A held chord, soft plucks over it for a while (the recording is shared
    // out at them), then the chord alone (shared out at seams). Restarting
    // each part from silence made the chord fade and swell at every join;
    // pasting the plucks' attacks in as recorded clicked over it, and a
    // sampled ensemble showed those clicks as a third more onsets.
    const int32_t rate = 44100;
    const double chord[3] = {196.0, 293.66, 392.0};
    std::vector<float> in(static_cast<size_t>(6.0 * rate), 0.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        for (double hz : chord) in[i] += static_cast<float>(3000.0 * std::sin(2 * std::numbers::pi * hz * t));
        for (int k = 0; k < 5; ++k) {
            const double u = t - (0.4 + 0.75 * k);
            if (u < 0) continue;
            for (int h = 1; h <= 3; ++h)
                in[i] += static_cast<float>(6000.0 / h * std::sin(2 * std::numbers::pi * 880.0 * h * u) * std::exp(-8.0 * u));
        }
    }
    const float fiftyPercent = StepSemitones(3)[3];
    const double factor = StretchFactor(fiftyPercent);
    ASSERT_TRUE(Convert(EncodePcm16(in), rate, 2, fiftyPercent).ran);
    const std::vector<float> out = Converted(2);
    ASSERT_EQ(static_cast<int64_t>(out.size()), std::llround(in.size() * factor));

    // The chord's lowest partial, frame by frame, against its level in the middle of the recording.
    const int64_t frame = rate / 20;
    const double steady = PartialDb(in, rate, chord[0], static_cast<int64_t>(in.size() / 2), frame);
    double lowest = 1e9, highest = -1e9;
    for (int64_t at = rate / 5; at + rate / 5 < static_cast<int64_t>(out.size()); at += rate / 200) {
        const double db = PartialDb(out, rate, chord[0], at, frame) - steady;
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
    }
    // Measured: -0.5 to +0.3 dB (-15 dB at a join where the stretches met out of step).
    EXPECT_GE(lowest, -1.0);
    EXPECT_LE(highest, 1.0);
    // Little of the recording lies above 6 kHz (the plucks' starts): a click at a join would.
    const double inHigh = LoudestAboveDb(in, rate, 6000.0, 0, static_cast<int64_t>(in.size()));
    const double outHigh = LoudestAboveDb(out, rate, 6000.0, 0, static_cast<int64_t>(out.size()));
    EXPECT_LE(outHigh, inHigh + 3.0);
}

TEST_F(StudioEngine, AHeldBassNoteRingsEvenlyThroughTheSeams) {
    // Nothing to cut at: the parts meet at seams, where the later one moves
    // by up to half the bass note's period to meet the earlier in step (at
    // most 2.5 ms, as for a violin's line, the 55 Hz partial dipped by 6.6 dB).
    const int32_t rate = 44100;
    std::vector<float> in(static_cast<size_t>(6.0 * rate), 0.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        in[i] = static_cast<float>(9000.0 * std::sin(2 * std::numbers::pi * 55.0 * t) +
                                   3000.0 * std::sin(2 * std::numbers::pi * 110.0 * t));
    }
    const float fiftyPercent = StepSemitones(3)[3];
    ASSERT_TRUE(Convert(EncodePcm16(in), rate, 2, fiftyPercent).ran);
    const std::vector<float> out = Converted(2);
    const int64_t frame = rate / 20;
    const double steady = PartialDb(in, rate, 55.0, static_cast<int64_t>(in.size() / 2), frame);
    double lowest = 1e9;
    for (int64_t at = rate / 5; at + rate / 5 < static_cast<int64_t>(out.size()); at += rate / 200)
        lowest = std::min(lowest, PartialDb(out, rate, 55.0, at, frame) - steady);
    EXPECT_GE(lowest, -1.0);  // measured -0.2 dB
}

TEST_F(StudioEngine, ProgressMovesAndCancelStopsWithinAChunk) {
    const std::vector<uint8_t> recording = EncodePcm16(Tone(440.0, 22050, 3.0));
    ConversionResult whole = Convert(recording, 22050, 2, kHundredPercent);
    ASSERT_TRUE(whole.ran);
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(progress.texts.front(), "100 % left!");
    EXPECT_EQ(progress.texts.back(), "0 % left!");
    EXPECT_GT(progress.texts.size(), 10u);  // the window moves on the way

    // A fresh recorder, since the counts of the first run would otherwise add up: closed would be
    // 2 below.
    progress = RecordedProgress{};
    progress.cancelAtLeft = 50;
    const ConversionResult cancelled = Convert(recording, 22050, 2, kHundredPercent);
    ASSERT_TRUE(cancelled.ran);
    EXPECT_EQ(cancelled.end, ConversionEnd::Cancelled);
    EXPECT_EQ(progress.updates, progress.cancelledAt);  // not one chunk more
    EXPECT_EQ(progress.closed, 1);
    // The partial file stays, whole samples, its length as counted.
    EXPECT_EQ(ReadFileBytes(convertedPath).size(), cancelled.writtenBytes);
    EXPECT_GT(cancelled.writtenBytes, 0u);
    EXPECT_LT(cancelled.writtenBytes, whole.writtenBytes);
    EXPECT_EQ(cancelled.writtenBytes % 2, 0u);
}

TEST_F(StudioEngine, StopsNearTheFreeDiskMargin) {
    const std::vector<uint8_t> recording = EncodePcm16(Tone(440.0, 22050, 3.0));
    // With 1020000 bytes free, the run has to stop soon after 20000 written bytes. Left alone it
    // would write 3 s × 22050 × 2 bytes × 2 = 264600, so it cannot finish by itself first.
    const uint32_t room = 20000;  // bytes beyond the 1000000-byte margin
    const ConversionResult result = Convert(recording, 22050, 2, kHundredPercent, 1000000 + room);
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.end, ConversionEnd::OutOfSpace);
    // The stop comes after the chunk that crosses the limit, not before it. With the bound below,
    // 4096 samples doubled at 2 bytes each, the result lies between 20001 and 36384 bytes.
    EXPECT_GT(result.writtenBytes, room);
    // At most one chunk of output beyond the margin.
    EXPECT_LE(result.writtenBytes, room + 2 * static_cast<uint32_t>(4096 * 2.0));
    EXPECT_EQ(ReadFileBytes(convertedPath).size(), result.writtenBytes);
}

TEST_F(StudioEngine, EightBitRecordingIsRoundedWithoutBias) {
    // The same tone as 8-bit and as 16-bit samples of identical values.
    std::vector<float> tone = Tone(330.0, 11025, 1.0, 12000.0);
    std::vector<uint8_t> eight;
    for (float& v : tone) {
        const int b = std::clamp(static_cast<int>(std::lround(v / 256.0f)) + 128, 0, 255);
        eight.push_back(static_cast<uint8_t>(b));
        v = static_cast<float>((b - 128) * 256);
    }
    const float fiftyPercent = StepSemitones(1, 0)[3];
    const ConversionResult wide = Convert(EncodePcm16(tone), 11025, 2, fiftyPercent);
    ASSERT_TRUE(wide.ran);
    const std::vector<float> reference = Converted(2);
    const ConversionResult narrow = Convert(eight, 11025, 1, fiftyPercent);
    ASSERT_TRUE(narrow.ran);
    const std::vector<float> out = Converted(1);
    ASSERT_EQ(out.size(), reference.size());
    EXPECT_EQ(narrow.writtenBytes, out.size());
    EXPECT_NEAR(Cents(StrongestPartialHz(out, 11025), 330.0), 0.0, 1.0);

    // The error of the reduction, in 8-bit steps: no offset (truncation would
    // give half a step), the power of rounding (a twelfth of a step squared:
    // the recording's own rounding noise, stretched, spreads the error evenly
    // over the step), and no share of the signal in it.
    double mean = 0, power = 0, withSignal = 0, signal = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double e = (out[i] - reference[i]) / 256.0;
        mean += e;
        power += e * e;
        withSignal += e * reference[i];
        signal += static_cast<double>(reference[i]) * reference[i];
    }
    mean /= static_cast<double>(out.size());
    power /= static_cast<double>(out.size());
    EXPECT_NEAR(mean, 0.0, 0.02);
    EXPECT_NEAR(power, 1.0 / 12, 0.015);
    EXPECT_NEAR(withSignal / std::sqrt(signal * power * static_cast<double>(out.size())), 0.0, 0.03);
}

TEST(StudioSamples, RoundAndClipToTheWidth) {
    struct Case {
        float value;
        std::vector<uint8_t> sixteen;
    };
    // Expected bytes are low byte first: -1.6 rounds to -2, which is 0xFFFE and so stored as FE
    // FF. Truncation would give -1. A value that is not a number becomes silence.
    const Case cases[] = {
        {0.0f, {0x00, 0x00}},       {1.4f, {0x01, 0x00}},        {-1.6f, {0xFE, 0xFF}},
        {32767.4f, {0xFF, 0x7F}},   {40000.0f, {0xFF, 0x7F}},    {-40000.0f, {0x00, 0x80}},
        {-32768.0f, {0x00, 0x80}},  {std::nanf(""), {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // A new encoder for each value, so that no state carries over from one case to the next.
        conversion::StudioSampleEncoder encoder(2);
        uint8_t bytes[2];
        encoder.Encode(&c.value, 1, bytes);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2), c.sixteen) << c.value;
    }
    // 8 bits: full scale stays at the ends whatever the dither.
    conversion::StudioSampleEncoder encoder(1);
    // 40000 is 156 steps of 256 where the top code is 127 steps above the middle, so it must clip
    // whatever the dither adds. The values right at the ends of the range may come out one code
    // inside.
    const float loud[4] = {40000.0f, 32767.0f, -40000.0f, -32768.0f};
    uint8_t bytes[4];
    encoder.Encode(loud, 4, bytes);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_GE(bytes[1], 0xFE);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_LE(bytes[3], 0x01);
}

TEST_F(StudioEngine, EmptyRecordingAndFilesThatCannotBeOpened) {
    // Nothing to convert is still a successful run, unlike a file that cannot be opened.
    const ConversionResult empty = Convert({}, 22050, 1, kHundredPercent);
    EXPECT_TRUE(empty.ran);
    EXPECT_EQ(empty.writtenBytes, 0u);
    EXPECT_TRUE(ReadFileBytes(convertedPath).empty());

    // Reset so that the zero checked below speaks of the failing run alone: no window may open
    // when the output file cannot be created.
    progress = RecordedProgress{};
    convertedPath = TestTempDir() + "/no/such/dir.fft";
    EXPECT_FALSE(Convert(EncodePcm16(Tone(440.0, 22050, 0.2)), 22050, 2, kHundredPercent).ran);
    EXPECT_EQ(progress.opened, 0);
}

// One thread, two, and every processor.
std::vector<unsigned> StudioThreadCounts() {
    // Two threads are tried even on a single processor, so a helper is asked for on every machine.
    std::vector<unsigned> counts = {1, 2};
    if (conversion::AvailableProcessors() > 2) counts.push_back(conversion::AvailableProcessors());
    return counts;
}

// Several attacks, the second segment long enough (at the higher rates) to
// fill a helper's slot while the job's thread is still on the first.
std::vector<float> ThreadedPlucks(int32_t rate) {
    return Plucks(rate, {0.037, 0.25, 1.2, 1.4}, {196.0, 330.0, 262.0, 440.0}, 1.6);
}

TEST_F(StudioEngine, SameBytesWhateverTheThreads) {
    struct Case {
        int rateIndex;
        uint16_t bytesPerSample;
    };
    const Case cases[] = {{0, 2}, {1, 2}, {2, 1}, {3, 2}};
    for (const Case& c : cases) {
        const int32_t rate = kRates[c.rateIndex];
        std::vector<uint8_t> recording = EncodePcm16(ThreadedPlucks(rate));
        if (c.bytesPerSample == 1) recording = ToEightBit(recording);
        // Bytes per sample minus one is the table's width index: 1 byte gives column 0, 2 bytes
        // column 1.
        const std::vector<float> steps = StepSemitones(c.rateIndex, c.bytesPerSample - 1);
        // The first and last steps are the mildest and the strongest stretch of the column.
        for (float semitones : {steps.front(), steps.back()}) {
            std::vector<uint8_t> first;
            for (unsigned threads : StudioThreadCounts()) {
                SCOPED_TRACE("rate " + std::to_string(rate) + " bytes " + std::to_string(c.bytesPerSample) +
                             " semitones " + std::to_string(semitones) + " threads " + std::to_string(threads));
                conversion::SetConversionThreads(threads);
                const ConversionResult result = Convert(recording, rate, c.bytesPerSample, semitones);
                ASSERT_TRUE(result.ran);
                EXPECT_EQ(result.end, ConversionEnd::Finished);
                const std::vector<uint8_t> bytes = ReadFileBytes(convertedPath);
                EXPECT_EQ(result.writtenBytes, bytes.size());
                // The single-threaded run comes first and sets the bytes the others must match.
                // One of the cases is 8-bit, so the dither must not depend on the thread count
                // either. Comparing inside EXPECT_TRUE keeps a mismatch from printing whole files.
                if (first.empty()) first = bytes;
                else EXPECT_TRUE(bytes == first);
            }
        }
    }
    conversion::SetConversionThreads(1);
}

TEST_F(StudioEngine, CancelWithHelpersLeavesTheStartOfTheWholeOutput) {
    const std::vector<uint8_t> recording = EncodePcm16(ThreadedPlucks(22050));
    // At least two threads, so that Cancel is also tested with a helper on a machine with one
    // processor.
    conversion::SetConversionThreads(conversion::AvailableProcessors() > 2 ? conversion::AvailableProcessors() : 2);
    const ConversionResult whole = Convert(recording, 22050, 2, kHundredPercent);
    ASSERT_EQ(whole.end, ConversionEnd::Finished);
    // Read now, because the cancelled runs below write to the same path.
    const std::vector<uint8_t> wholeBytes = ReadFileBytes(convertedPath);

    // One Cancel early in the run and one past the middle.
    for (int left : {90, 40}) {
        progress = RecordedProgress{};
        progress.cancelAtLeft = left;
        const ConversionResult cancelled = Convert(recording, 22050, 2, kHundredPercent);
        ASSERT_TRUE(cancelled.ran);
        EXPECT_EQ(cancelled.end, ConversionEnd::Cancelled);
        EXPECT_EQ(progress.updates, progress.cancelledAt);  // nothing shown after Cancel
        EXPECT_EQ(progress.closed, 1);
        const std::vector<uint8_t> bytes = ReadFileBytes(convertedPath);
        EXPECT_EQ(bytes.size(), cancelled.writtenBytes);
        EXPECT_LT(bytes.size(), wholeBytes.size());
        // Compares only as many bytes as the cancelled file holds, so it passes when that file is
        // an unbroken start of the whole output. A piece missing or out of order would show here.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), wholeBytes.begin())) << "left " << left;
    }
    // The helpers came back: the next run is whole again.
    progress = RecordedProgress{};
    EXPECT_EQ(Convert(recording, 22050, 2, kHundredPercent).writtenBytes, wholeBytes.size());
    conversion::SetConversionThreads(1);
}

}  // namespace
