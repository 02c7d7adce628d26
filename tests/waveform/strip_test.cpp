// SPDX-License-Identifier: GPL-3.0-or-later
// The CD pane's waveform strip in the whole program (headless): a track's
// peaks drawn where its sound is, the cycle dragged by its edges and across
// the strip into the cycle fields and the frames the CD plays, a click that
// moves the position; and the peaks kept in the cache folder between runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/cd_passage.h"
#include "platform/qt/qt_waveform.h"
#include "resources/control_ids.h"
#include "shell/main_window.h"
#include "tests/disc/audio_fixtures.h"
#include "tests/platform/temp_dir.h"
#include "tests/shell/shell_test_support.h"
#include "shell/wave_position.h"
#include "tests/support/harness.h"
#include "waveform/peak_cache.h"

namespace {

namespace fs = std::filesystem;
using platform::PackTmsf;

constexpr int kRate = 44100;

// Two seconds of a loud tone, then two of silence.
std::vector<int16_t> ToneThenSilence() {
    std::vector<int16_t> s(2 * 4 * kRate, 0);
    for (int i = 0; i < 2 * kRate; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440.0 * i / kRate)));
    return s;
}

// Four seconds whose left channel names its own frame (modulo 20000), so
// what the CD plays shows where in the track it comes from.
std::vector<int16_t> Counter() {
    std::vector<int16_t> s(2 * 4 * kRate, 0);
    for (int i = 0; i < 4 * kRate; ++i) s[2 * i] = static_cast<int16_t>(i % 20000 - 10000);
    return s;
}

Harness::Options Playing(const std::string& path) {
    Harness::Options o;
    o.argument = path;
    o.recAtReadSpeed = true;  // the source read beside the player, as in the program
    return o;
}

// The strip's peaks complete and shown.
void PeaksDrawn(Harness& h) {
    shell::TheMainWindow().CdStrip().WaitForPeaks();
    h.Advance(200);
}

TEST(CdStrip, AToneThatStopsHalfwayIsDrawnInTheFirstHalfOnly) {
    TempDir dir;
    const std::string file = dir / "half.wav";
    ASSERT_TRUE(WriteWav(file, kRate, 2, ToneThenSilence()));
    Harness h(Playing(file));
    ASSERT_TRUE(h.Started());
    PeaksDrawn(h);
    const auto columns = h.Ui().WaveformColumns(h.Main(), ids::kCdWaveform);
    const int w = static_cast<int>(columns.size());
    ASSERT_GT(w, 100);
    for (int x = 0; x < w; ++x) {
        const auto [low, high] = columns[static_cast<size_t>(x)];
        ASSERT_LE(low, high) << "column " << x << " is not drawn";
        if (x < w / 2 - 1) {
            EXPECT_GE(high, 55) << x;
            EXPECT_LE(low, -55) << x;
        } else if (x > w / 2 + 1) {
            EXPECT_LE(high - low, 1) << x;
        }
    }
    // The band is the whole track (a new source's cycle), the playhead at its start.
    const platform::WaveformStrip* strip = h.Ui().Waveform(h.Main(), ids::kCdWaveform);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->Marks().band);
    EXPECT_EQ(strip->Marks().bandFirst, 0u);
    EXPECT_EQ(strip->Marks().bandLast, 4u * kRate);
    EXPECT_EQ(strip->Marks().playFrame, 0u);
}

// The Qt backend draws the same peaks in the same columns, at 100 % and at
// 200 % (twice the device pixels, the edge as sharp).
TEST(CdStrip, QtDrawsTheToneInTheFirstHalfAtEveryScale) {
    const std::vector<int16_t> sound = ToneThenSilence();
    platform::WavePeaks peaks(4 * kRate);
    peaks.Add(sound.data(), 4 * kRate, 2);
    platform::WaveformStrip strip;
    strip.SetTrack(4 * kRate);
    strip.SetWidth(400);
    for (int scale : {1, 2}) {
        QImage image(400 * scale, 60 * scale, QImage::Format_RGB32);
        platform::qt::DrawWaveform(image, &peaks, strip, scale, 0);
        const QRgb wave = image.pixel(scale * 10, image.height() / 2 - 10 * scale);
        const int half = image.width() / 2;
        for (int x = 0; x < image.width(); ++x) {
            int lit = 0;
            for (int y = 0; y < image.height(); ++y) lit += image.pixel(x, y) == wave;
            if (x < half - 1) {
                EXPECT_GT(lit, image.height() * 2 / 5) << "scale " << scale << " column " << x;
            } else if (x > half + 2 * scale) {  // a peak's frames past the tone's end
                EXPECT_LE(lit, 2 * scale) << "scale " << scale << " column " << x;
            }
        }
    }
}

// The frame of the track `at` a share of the strip's width, as the fields
// round it: to the tenth, then to its CD frame.
uint64_t SectorOfTenths(int tenths) { return static_cast<uint64_t>((tenths * 15 + 1) / 2); }

// The program on the counter track, its peaks drawn.
class CounterStrip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteWav(file, kRate, 2, Counter()));
        ASSERT_TRUE(h.Start());
        PeaksDrawn(h);
        strip = h.Ui().Waveform(h.Main(), ids::kCdWaveform);
        ASSERT_NE(strip, nullptr);
    }
    // Started once the file is there.
    Harness::Options Deferred() const {
        Harness::Options o = Playing(file);
        o.start = false;
        return o;
    }
    TempDir dir;
    const std::string file = dir / "counter.wav";
    Harness h{Deferred()};
    const platform::WaveformStrip* strip = nullptr;
};

TEST_F(CounterStrip, DraggingTheEdgesAndAcrossSetsTheCycleInTenthsAndTheCdPlaysIt) {
    const int w = strip->Width();
    auto xAt = [&](double seconds) { return static_cast<int>(std::lround(strip->XOf(seconds * kRate))); };
    auto tenthsAt = [&](int x) {
        return static_cast<int>((strip->FrameAt(x) * 10 + kRate / 2) / kRate);
    };
    auto cycleTmsf = [&](int tenths) {
        return PackTmsf(1, static_cast<uint32_t>(tenths / 600), static_cast<uint32_t>(tenths / 10 % 60),
                        static_cast<uint32_t>(SectorOfTenths(tenths % 10)));
    };

    // The end edge from the track's end to 3 s.
    h.Ui().DragWaveform(h.Main(), ids::kCdWaveform, w, xAt(3.0));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03");
    EXPECT_EQ(h.Cd().CycleEnd(), PackTmsf(1, 0, 3, 0));
    EXPECT_EQ(strip->Marks().bandLast, 3u * kRate);
    // The start edge from 0 to about 1.3 s: written in tenths.
    const int startX = xAt(1.3);
    h.Ui().DragWaveform(h.Main(), ids::kCdWaveform, 0, startX);
    const int startTenths = tenthsAt(startX);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:01." + std::to_string(startTenths % 10));
    EXPECT_EQ(h.Cd().CycleStart(), cycleTmsf(startTenths));
    EXPECT_EQ(strip->Marks().bandFirst, SectorOfTenths(startTenths) * 588);

    // Across the strip, away from both edges: a new cycle from 0.2 s to 2.6 s.
    const int from = xAt(0.2), to = xAt(2.6);
    h.Ui().DragWaveform(h.Main(), ids::kCdWaveform, from, to);
    const int a = tenthsAt(from), b = tenthsAt(to);
    EXPECT_EQ(h.Cd().CycleStart(), cycleTmsf(a));
    EXPECT_EQ(h.Cd().CycleEnd(), cycleTmsf(b));
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:00." + std::to_string(a % 10));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:02." + std::to_string(b % 10));

    // Cycled and played: the CD plays those frames, from the first on.
    h.Click(ids::kCdCycleBox);
    h.Disc().CaptureOutput(kRate);
    h.Click(ids::kCdPlay);
    h.Advance(500);
    const std::vector<int16_t> played = h.Disc().CapturedOutput();
    ASSERT_GE(played.size(), 2u * 1000);
    const uint64_t first = SectorOfTenths(a) * 588;
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(played[2 * i], static_cast<int16_t>((first + i) % 20000 - 10000)) << i;
    h.Click(ids::kCdStop);
}

// While the button is held the fields follow the edge; the CD takes the
// cycle once, on release. A drag that ends on an empty band puts the fields back.
TEST_F(CounterStrip, TheFieldsFollowADragAndTheCdTakesItOnRelease) {
    const int w = strip->Width();
    auto xAt = [&](double seconds) { return strip->XOf(seconds * kRate); };
    const uint32_t wholeTrack = h.Cd().CycleEnd();
    h.Ui().PressWaveform(h.Main(), ids::kCdWaveform, w);
    h.Ui().MoveWaveform(h.Main(), ids::kCdWaveform, xAt(3.5));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03.5");
    h.Ui().MoveWaveform(h.Main(), ids::kCdWaveform, xAt(3.0));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03");
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:00");
    EXPECT_EQ(h.Cd().CycleEnd(), wholeTrack);
    h.Ui().ReleaseWaveform(h.Main(), ids::kCdWaveform, xAt(3.0));
    EXPECT_EQ(h.Cd().CycleEnd(), PackTmsf(1, 0, 3, 0));

    // The end dragged onto the start and let go there: nothing changes.
    h.Ui().PressWaveform(h.Main(), ids::kCdWaveform, xAt(3.0));
    h.Ui().MoveWaveform(h.Main(), ids::kCdWaveform, xAt(1.5));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:01.5");
    h.Ui().ReleaseWaveform(h.Main(), ids::kCdWaveform, 0);
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03");
    EXPECT_EQ(h.Cd().CycleEnd(), PackTmsf(1, 0, 3, 0));
    EXPECT_EQ(strip->Marks().bandLast, 3u * kRate);
}

TEST_F(CounterStrip, TypedCycleTimesMoveTheBand) {
    h.Type(ids::kCycleStartField, "0:01.5");
    h.Enter(ids::kCycleStartField);
    h.Type(ids::kCycleEndField, "0:02.3");
    h.Enter(ids::kCycleEndField);
    EXPECT_EQ(strip->Marks().bandFirst, SectorOfTenths(15) * 588);
    EXPECT_EQ(strip->Marks().bandLast, SectorOfTenths(23) * 588);
    // A time the track cannot take is put right in its field, and the band agrees.
    h.Type(ids::kCycleEndField, "0:09");
    h.Enter(ids::kCycleEndField);
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04");
    EXPECT_EQ(strip->Marks().bandLast, 4u * kRate);
}

TEST_F(CounterStrip, AClickMovesThePlayPositionAndTheWheelZoomsAroundThePointer) {
    const int x = strip->Width() / 2;
    h.Ui().ClickWaveform(h.Main(), ids::kCdWaveform, x);
    const uint64_t sector = strip->FrameAt(x) / 588;
    EXPECT_EQ(h.Cd().ShownPosition(), PackTmsf(1, 0, static_cast<uint32_t>(sector / 75), sector % 75));
    EXPECT_EQ(strip->Marks().playFrame, sector * 588);
    // The cycle stays as it was.
    EXPECT_EQ(h.Cd().CycleStart(), PackTmsf(1, 0, 0, 0));

    const uint64_t under = strip->FrameAt(x / 2);
    h.Ui().WheelWaveform(h.Main(), ids::kCdWaveform, x / 2, 3);
    EXPECT_LT(strip->ViewLast() - strip->ViewFirst(), 4u * kRate / 2);
    EXPECT_NEAR(static_cast<double>(strip->FrameAt(x / 2)), static_cast<double>(under), 4.0 * kRate / strip->Width());
    h.Ui().WheelWaveform(h.Main(), ids::kCdWaveform, x / 2, -20);
    EXPECT_EQ(strip->ViewFirst(), 0u);
    EXPECT_EQ(strip->ViewLast(), 4u * kRate);
}

// ---- the cache ----------------------------------------------------------

ino_t InodeOf(const std::string& path) {
    struct stat s{};
    return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// One run of the program on `file`: its peaks drawn; the strip's columns.
std::vector<std::pair<int, int>> RunOn(const std::string& file, const std::string& cache) {
    Harness::Options o = Playing(file);
    o.start = false;
    Harness h(o);
    ScopedEnv env("XDG_CACHE_HOME", cache);
    EXPECT_TRUE(h.Start());
    PeaksDrawn(h);
    return h.Ui().WaveformColumns(h.Main(), ids::kCdWaveform);
}

TEST(CdStrip, PeaksComeFromTheCacheUntilTheFileChangesAndADamagedOneIsMadeAgain) {
    TempDir dir;
    const std::string file = dir / "song.wav", cache = dir / "cache";
    ASSERT_TRUE(WriteWav(file, kRate, 2, ToneThenSilence()));
    const auto first = RunOn(file, cache);
    waveform::PeakCache peaks(cache + "/lentaro");
    const std::string stored = peaks.FileOf({fs::weakly_canonical(file).string(), 1, 4u * kRate});
    const ino_t made = InodeOf(stored);
    ASSERT_NE(made, 0u) << "no cache file " << stored;

    // Used as it is: not written again, the same picture.
    EXPECT_EQ(RunOn(file, cache), first);
    EXPECT_EQ(InodeOf(stored), made);

    // The file changes (silence first, then the tone): made again, and drawn so.
    std::vector<int16_t> turned = ToneThenSilence();
    std::rotate(turned.begin(), turned.begin() + static_cast<long>(turned.size() / 2), turned.end());
    ASSERT_TRUE(WriteWav(file, kRate, 2, turned));
    const auto renewed = RunOn(file, cache);
    EXPECT_NE(InodeOf(stored), made);
    ASSERT_FALSE(renewed.empty());
    EXPECT_LE(renewed.front().second - renewed.front().first, 1);
    EXPECT_GE(renewed.back().second, 55);

    // A damaged byte in the peaks: ignored, the file's own peaks drawn and stored.
    const ino_t before = InodeOf(stored);
    {
        std::fstream f(stored, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-20, std::ios::end);
        f.put(static_cast<char>(0x7F));
    }
    EXPECT_EQ(RunOn(file, cache), renewed);
    EXPECT_NE(InodeOf(stored), before);
}

}  // namespace

namespace {

// A recorded passage of the demo disc, drawn on the WAVE pane's strip.
class WaveStrip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Started());
        RecordCycle(h, 2, "0:10", "0:12");
        h.Advance(3000);
        ASSERT_TRUE(h.Wave().RecordingAvailable());
        h.Advance(200);  // the strip reads a few seconds after each event
        strip = h.Ui().Waveform(h.Main(), ids::kWaveWaveform);
        ASSERT_NE(strip, nullptr);
    }
    Harness h;
    const platform::WaveformStrip* strip = nullptr;
};

// The WAVE pane's strip: a recorded passage of the demo disc drawn whole,
// its section the band, a drag across it the new section, in tenths.
TEST_F(WaveStrip, ARecordingIsDrawnWithItsSectionAndADragSetsTheSection) {
    const platform::WaveFormat& f = *h.Wave().Format();
    const uint64_t frames = h.Wave().File(h.Wave().PlayedFileIndex()).length / f.blockAlign;
    ASSERT_GT(frames, f.samplesPerSec);
    EXPECT_EQ(strip->ViewLast(), frames);
    for (const auto& [low, high] : h.Ui().WaveformColumns(h.Main(), ids::kWaveWaveform)) ASSERT_LE(low, high);
    EXPECT_TRUE(strip->Marks().band);
    EXPECT_EQ(strip->Marks().bandFirst, 0u);
    EXPECT_EQ(strip->Marks().bandLast, h.Wave().SectionEnd() / f.blockAlign);

    const int w = strip->Width();
    const uint64_t from = strip->FrameAt(w / 4), to = strip->FrameAt(3 * w / 4);
    h.Ui().DragWaveform(h.Main(), ids::kWaveWaveform, w / 4, 3 * w / 4);
    const uint64_t perSecond = h.Wave().PlayedFileIndex() == 0 ? f.samplesPerSec / 2 : f.samplesPerSec;
    auto tenths = [&](uint64_t frame) { return (frame * 10 + perSecond / 2) / perSecond; };
    EXPECT_EQ(h.Text(ids::kSectionStartField), shell::TenthsText(tenths(from)));
    EXPECT_EQ(h.Text(ids::kSectionEndField), shell::TenthsText(tenths(to)));
    EXPECT_NEAR(double(h.Wave().SectionStart() / f.blockAlign), double(from), perSecond / 10.0);
    EXPECT_NEAR(double(h.Wave().SectionEnd() / f.blockAlign), double(to), perSecond / 10.0);
    EXPECT_EQ(strip->Marks().bandFirst, h.Wave().SectionStart() / f.blockAlign);
    EXPECT_EQ(strip->Marks().bandLast, h.Wave().SectionEnd() / f.blockAlign);

    // The section fields follow a drag; the engine takes the section on release.
    const uint32_t start = h.Wave().SectionStart();
    h.Ui().PressWaveform(h.Main(), ids::kWaveWaveform, strip->XOf(from));
    h.Ui().MoveWaveform(h.Main(), ids::kWaveWaveform, strip->XOf(from / 2));
    EXPECT_EQ(h.Text(ids::kSectionStartField), shell::TenthsText(tenths(from / 2)));
    EXPECT_EQ(h.Wave().SectionStart(), start);
    h.Ui().ReleaseWaveform(h.Main(), ids::kWaveWaveform, strip->XOf(from / 2));
    EXPECT_NEAR(double(h.Wave().SectionStart() / f.blockAlign), double(from / 2), perSecond / 10.0);
}

// A click on the WAVE strip while stopped: the display shows the place, and
// Play starts there; clicked while playing, the display follows once it is heard.
TEST_F(WaveStrip, AClickSetsWhereTheWavePlaysFrom) {
    const platform::WaveFormat& f = *h.Wave().Format();
    const int x = strip->Width() / 4;
    const uint64_t frame = strip->FrameAt(x);
    h.Ui().ClickWaveform(h.Main(), ids::kWaveWaveform, x);
    const uint64_t perSecond = h.Wave().PlayedFileIndex() == 0 ? f.samplesPerSec / 2 : f.samplesPerSec;
    EXPECT_EQ(h.Text(ids::kWavePositionDisplay), shell::TenthsText(frame * 10 / perSecond));
    EXPECT_EQ(strip->Marks().playFrame, frame);

    h.Click(ids::kWavePlay);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
    EXPECT_EQ(h.Wave().PlayedFrom(), frame * f.blockAlign);
    // Back to an eighth (clear of the band's edge): the display goes back there once it is heard.
    const uint64_t back = strip->FrameAt(x / 2);
    h.Ui().ClickWaveform(h.Main(), ids::kWaveWaveform, x / 2);
    const std::string clickedAt = shell::TenthsText(frame * 10 / perSecond);
    for (int ms = 0; ms < 3000 && h.Text(ids::kWavePositionDisplay) >= clickedAt; ms += 10) h.Advance(10);
    const std::string shown = h.Text(ids::kWavePositionDisplay);
    EXPECT_GE(shown, shell::TenthsText(back * 10 / perSecond));
    EXPECT_LE(shown, shell::TenthsText(back * 10 / perSecond + 1));
    if (h.Wave().State() == wave::WaveState::Playing) h.Click(ids::kWaveStop);
}

}  // namespace
