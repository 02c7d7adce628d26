// SPDX-License-Identifier: GPL-3.0-or-later
// The waveform strip's costs, printed: the time to a 5-minute FLAC track's
// whole waveform (and to its first piece) read as the program reads it, the
// peaks' memory for an hour of audio, the time to load them from the cache,
// and the time to draw one frame of the strip 1920 pixels wide (and at 200 %).
//
// Usage: bench_waveform [runs]   (default 7; medians are printed)
#include <sndfile.h>
#include <sys/resource.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "disc/path_source.h"
#include "platform/qt/qt_waveform.h"
#include "waveform/peak_builder.h"
#include "waveform/peak_cache.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
// The ull suffix carries the whole product in 64 bits; it comes to 300 * 44100 = 13,230,000
// frames, a whole number of one-second blocks, so WriteTrack's loop ends exactly on it.
constexpr uint64_t kTrackFrames = 5ull * 60 * kRate;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// RUSAGE_SELF adds up user and system time over all threads of the process, so a difference of two
// calls counts work done off the calling thread as well as the caller's own polling.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty; with an
// even count the upper of the two middle values is returned, index 2 of 4.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Music-like enough for FLAC to work at: a few notes that change every half second.
bool WriteTrack(const std::string& path) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<int16_t> block(2 * kRate);
    uint32_t noise = 1;
    for (uint64_t at = 0; at < kTrackFrames; at += kRate) {
        for (int i = 0; i < kRate; ++i) {
            const double t = double(at + i) / kRate;
            const double hz = 220.0 * std::pow(2.0, double((at / (kRate / 2)) % 12) / 12);
            // A generator with a fixed seed that relies on unsigned wraparound, so each run of the
            // program encodes the same samples. Its top 12 bits, 0 to 4095, become -2048 to 2047
            // below. With the two sines the sum stays within 9000 + 3000 + 2048 = 14048, which
            // fits 16 bits without clipping.
            noise = noise * 1664525u + 1013904223u;
            const double v = 9000 * std::sin(2 * M_PI * hz * t) + 3000 * std::sin(2 * M_PI * 1.5 * hz * t) +
                             double(int(noise >> 20) - 2048);
            block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(std::lround(v));
        }
        // The count is in items, not frames: 88200 shorts are one second of stereo.
        sf_write_short(f, block.data(), static_cast<sf_count_t>(block.size()));
    }
    sf_close(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number; the floor of 1 keeps the vectors given to Median
    // from being empty.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lentaro-bench-waveform";
    std::filesystem::create_directories(dir);
    const std::string track = (dir / "five-minutes.flac").string();
    if (!WriteTrack(track)) {
        std::fprintf(stderr, "cannot write %s\n", track.c_str());
        return 1;
    }
    std::printf("track: 5:00 FLAC, %.1f MB\n", double(std::filesystem::file_size(track)) / 1e6);

    std::vector<double> whole, first, work;
    std::shared_ptr<platform::WavePeaks> last;
    for (int r = 0; r < runs; ++r) {
        std::string reason;
        // Opened anew in each run and before the clock starts, so the figures leave out the
        // opening.
        auto source = platform::disc::OpenPathSource(track, &reason);
        if (!source) {
            std::fprintf(stderr, "cannot open %s: %s\n", track.c_str(), reason.c_str());
            return 1;
        }
        // Declared after the source, so it is destroyed first: the callback given to Start holds
        // the source by reference.
        waveform::PeakBuilder builder;
        const double cpu = CpuSeconds();
        const Clock::time_point start = Clock::now();
        auto peaks = builder.Start(0, std::min<uint64_t>(kTrackFrames, source->TotalFrames()),
                                   [&](uint64_t frame, int16_t* out, size_t n) { return source->Read(frame, out, n); });
        while (peaks->ReadyFrames() == 0 && !peaks->Complete()) std::this_thread::yield();
        // The loop above also ends on Complete(), so a build that finishes with no ready frames
        // cannot hold it forever. Both times count from the same start, so the whole includes the
        // first piece.
        first.push_back(Seconds(start));
        builder.Wait();
        whole.push_back(Seconds(start));
        work.push_back(CpuSeconds() - cpu);
        last = peaks;
    }
    std::printf("whole waveform of the 5:00 track: %.3f s (median of %d; CPU %.3f s), first piece after %.1f ms\n",
                Median(whole), runs, Median(work), 1000 * Median(first));

    // Built only for its size, 158,760,000 frames; no audio is read into it.
    platform::WavePeaks hour(3600ull * kRate);
    std::printf("peaks memory per hour of audio: %.0f KB\n", double(hour.MemoryBytes()) / 1024);

    waveform::PeakCache cache((dir / "cache").string());
    const waveform::CacheKey key{track, 1, last->TotalFrames()};
    // If nothing could be stored, the cache figures are left out and the drawing is still
    // measured.
    if (cache.Store(key, *last)) {
        std::vector<double> loads;
        for (int r = 0; r < runs; ++r) {
            const Clock::time_point start = Clock::now();
            if (!cache.Load(key)) return 1;
            loads.push_back(Seconds(start));
        }
        std::printf("cached peaks of the 5:00 track: %.0f KB, loaded in %.2f ms\n",
                    double(std::filesystem::file_size(cache.FileOf(key))) / 1024, 1000 * Median(loads));
    }

    // The strip stays 1920 wide at both scales while the image grows with the scale, to 3840x192
    // at 2; the scale also prints as the hundreds of the percentage.
    for (int scale : {1, 2}) {
        platform::WaveformStrip strip;
        strip.SetTrack(last->TotalFrames());
        strip.SetWidth(1920);
        platform::WaveformMarks marks;
        marks.band = marks.playhead = true;
        marks.bandFirst = last->TotalFrames() / 4;
        marks.bandLast = last->TotalFrames() / 2;
        strip.SetMarks(marks);
        QImage image(1920 * scale, 96 * scale, QImage::Format_RGB32);
        std::vector<double> draws;
        // A draw is short, so many more are taken than builds: 350 by default. The last argument
        // moves on by a tenth of kRate each time, so no two draws get the same one.
        for (int r = 0; r < 50 * runs; ++r) {
            const Clock::time_point start = Clock::now();
            platform::qt::DrawWaveform(image, last.get(), strip, scale, uint64_t(r) * 4410);
            draws.push_back(Seconds(start));
        }
        std::printf("one frame of the strip, 1920 px wide at %d00 %% (%dx%d device pixels): %.3f ms\n", scale,
                    image.width(), image.height(), 1000 * Median(draws));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
