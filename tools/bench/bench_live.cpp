// SPDX-License-Identifier: GPL-3.0-or-later
// The disc's live path: CPU per second of audio at 44.1 kHz stereo against one
// core, and the delay from a change of pitch to the output that carries it.
// Prints its figures; each is the median of several runs.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "disc/generated_disc.h"
#include "disc/live_stretch.h"

namespace disc = platform::disc;

namespace {

constexpr size_t kRate = 44100;
constexpr size_t kChunk = kRate / 100;  // what the player thread writes at a time

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The demo disc from `frame` on, as the player's feed reads it.
struct DiscFeed {
    std::unique_ptr<disc::DiscSource> source = disc::MakeDemoDisc();
    uint64_t at = 0;
    size_t operator()(int16_t* out, size_t frames) {
        source->Read(at, out, frames);
        at += frames;
        return frames;
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Percent of one core that `seconds` of output take at a speed and pitch.
double CpuShare(int speed, int cents, double seconds) {
    disc::LiveStretch live;
    live.Set(speed, cents);
    DiscFeed feed;
    feed.at = feed.source->TrackStart(4) * 588ull;  // the melody
    std::vector<int16_t> out(2 * kChunk);
    const auto chunks = static_cast<size_t>(seconds * 100);
    const double start = ThreadSeconds();
    for (size_t i = 0; i < chunks; ++i) live.Render(out.data(), kChunk, [&](int16_t* b, size_t n) { return feed(b, n); });
    return 100.0 * (ThreadSeconds() - start) / seconds;
}

double Level(const int16_t* stereo, size_t frames, double hz) {
    const double w = 2.0 * M_PI * hz / kRate, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = stereo[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0));
}

// Milliseconds from an octave-up change, made between two 10 ms writes, to
// the first 5 ms of output in which the octave is twice as loud as the old note.
double ChangeDelayMs(int speed) {
    disc::LiveStretch live;
    live.Set(speed, 1);  // engaged, as it is once the user has moved a control
    DiscFeed feed;
    feed.at = feed.source->TrackStart(2) * 588ull + 10 * kRate;  // a steady A4
    auto read = [&](int16_t* b, size_t n) { return feed(b, n); };
    std::vector<int16_t> out(2 * kRate);
    for (int i = 0; i < 100; ++i) live.Render(out.data(), kChunk, read);
    live.Set(speed, 1200);
    for (size_t i = 0; i < out.size() / (2 * kChunk); ++i) live.Render(out.data() + 2 * kChunk * i, kChunk, read);
    constexpr size_t kWindow = kRate / 200, kStep = kRate / 1000;
    for (size_t at = 0; at + kWindow <= kRate; at += kStep)
        if (Level(out.data() + 2 * at, kWindow, 880.0) > 2.0 * Level(out.data() + 2 * at, kWindow, 440.0))
            return 1000.0 * (at + kWindow / 2) / kRate;
    return -1.0;
}

// The demo disc's scale (one note a second) from its start through the live
// path, as raw 16-bit stereo at 44.1 kHz, for outside tools to measure.
void WriteScale(const char* folder, int speed, int cents, double seconds) {
    disc::LiveStretch live;
    live.Set(speed, cents);
    DiscFeed feed;
    std::vector<int16_t> out(2 * kChunk);
    char path[512];
    std::snprintf(path, sizeof path, "%s/scale_%d_%+d.raw", folder, speed, cents);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "bench_live: cannot write %s\n", path);
        return;
    }
    for (size_t i = 0; i < static_cast<size_t>(seconds * 100); ++i) {
        const size_t n = live.Render(out.data(), kChunk, [&](int16_t* b, size_t k) { return feed(b, k); });
        std::fwrite(out.data(), sizeof(int16_t), 2 * n, f);
    }
    std::fclose(f);
    std::printf("  wrote %s\n", path);
}

}  // namespace

// The whole live path on `seconds` of the demo disc's melody, for timing
// as a whole process beside another stretcher on the same audio.
int RenderOnly(int speed, int cents, double seconds) {
    disc::LiveStretch live;
    live.Set(speed, cents);
    DiscFeed feed;
    feed.at = feed.source->TrackStart(4) * 588ull;
    const uint64_t last = feed.at + static_cast<uint64_t>(seconds * kRate);
    std::vector<int16_t> out(2 * kChunk);
    uint64_t sum = 0;
    while (feed.at < last) {
        live.Render(out.data(), kChunk, [&](int16_t* b, size_t n) { return feed(b, n); });
        sum += static_cast<uint16_t>(out[0]);
    }
    return sum == 1 ? 1 : 0;  // keeps the work from being thrown away
}

// The same melody as raw 16-bit stereo, the other stretcher's input.
void WriteMelody(const char* path, double seconds) {
    DiscFeed feed;
    feed.at = feed.source->TrackStart(4) * 588ull;
    std::vector<int16_t> all(2 * static_cast<size_t>(seconds * kRate));
    feed(all.data(), all.size() / 2);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(all.data(), sizeof(int16_t), all.size(), f);
    std::fclose(f);
}

// With a folder as its argument it also writes the scale at 50 % and at 75 %
// a semitone up there. "--render SPEED CENTS SECONDS" runs the live path
// alone; "--melody PATH SECONDS" writes its input.
int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--render")
        return RenderOnly(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
    if (argc == 4 && std::string(argv[1]) == "--melody") {
        WriteMelody(argv[2], std::atof(argv[3]));
        return 0;
    }
    if (argc > 1) {
        WriteScale(argv[1], 50, 0, 16.0);
        WriteScale(argv[1], 75, 100, 10.7);
    }
    constexpr int kRuns = 5;
    constexpr double kSeconds = 20.0;
    struct Case {
        const char* name;
        int speed, cents;
    };
    std::printf("live path, 44.1 kHz stereo, %d runs of %.0f s of output each, medians\n", kRuns, kSeconds);
    for (const Case c : {Case{"50 %", 50, 0}, Case{"75 % +1 semitone", 75, 100}, Case{"125 %", 125, 0}}) {
        std::vector<double> shares;
        for (int r = 0; r < kRuns; ++r) shares.push_back(CpuShare(c.speed, c.cents, kSeconds));
        std::printf("  %-18s %5.1f %% of one core (goal at most 25 %%; runs %.1f..%.1f)\n", c.name, Median(shares),
                    *std::min_element(shares.begin(), shares.end()), *std::max_element(shares.begin(), shares.end()));
    }
    for (int speed : {50, 100, 125}) {
        std::vector<double> delays;
        for (int r = 0; r < kRuns; ++r) delays.push_back(ChangeDelayMs(speed));
        std::printf("  change to output at %3d %%: %5.1f ms in the stretcher, plus the player's 40 ms lead "
                    "(goal at most 100 ms)\n",
                    speed, Median(delays));
    }
    return 0;
}
