// SPDX-License-Identifier: GPL-3.0-or-later
// How clean and how true to pitch each engine's result is, beside SoundTouch's
// soundstretch and Rubber Band's command-line tool (R2 and R3) on the same
// inputs, and how long 30 s recordings take on one thread and on every core.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "conversion/conversion_job.h"
#include "conversion/studio_engine.h"
#include "conversion/worker_pool.h"
#include "disc/live_stretch.h"
#include "tools/analysis/tone_analysis.h"
#include "tools/convert/terminal_progress.h"

namespace {

using conversion::FftSizeRow;
using conversion::StretchTable;

constexpr int kRuns = 3;  // the time is the median of these

struct Signal {
    std::string name;
    std::vector<float> samples;  // 16-bit scale
    std::vector<double> wanted;  // the partials that belong to it
    // Notes that start within it (empty for a held sound): the seconds of
    // each attack and its partials.
    std::vector<double> attacks;
    std::vector<std::vector<double>> notePartials;
};

double Pi2() { return 2 * std::numbers::pi; }

// `factor` > 1 gives the ideal stretch: the same sound held that much longer.
Signal Steady(const std::string& name, int rate, double seconds, const std::vector<double>& notes, int harmonics,
              double factor = 1.0) {
    Signal s{name, std::vector<float>(static_cast<size_t>(std::llround(static_cast<double>(static_cast<size_t>(seconds * rate)) * factor))), {}, {}, {}};
    for (double f : notes)
        for (int h = 1; h <= harmonics && f * h < 0.45 * rate; ++h) s.wanted.push_back(f * h);
    const double scale = 14000.0 / static_cast<double>(notes.size());
    for (size_t i = 0; i < s.samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        for (double f : notes)
            for (int h = 1; h <= harmonics && f * h < 0.45 * rate; ++h) v += std::sin(Pi2() * f * h * t) / h;
        s.samples[i] = static_cast<float>(scale * v);
    }
    return s;
}

// Eight plucked notes of a C major scale, each with four harmonics dying away;
// with `factor`, the ideal stretch: attacks that much later, decays that much slower.
Signal Melody(int rate, double factor = 1.0) {
    const double notes[8] = {261.63, 293.66, 329.63, 349.23, 392.00, 440.00, 493.88, 523.25};
    const auto length = static_cast<size_t>(std::llround(static_cast<double>(static_cast<size_t>(2.6 * rate)) * factor));
    Signal s{"plucked melody", std::vector<float>(length, 0.0f), {}, {}, {}};
    for (int k = 0; k < 8; ++k) {
        s.notePartials.emplace_back();
        for (int h = 1; h <= 4; ++h) {
            s.wanted.push_back(notes[k] * h);
            s.notePartials.back().push_back(notes[k] * h);
        }
        s.attacks.push_back(static_cast<double>(static_cast<size_t>((0.05 + 0.3 * k) * rate)) / rate);
        const auto first = static_cast<size_t>(std::llround(s.attacks.back() * rate * factor));
        for (size_t i = first; i < s.samples.size(); ++i) {
            const double t = static_cast<double>(i - first) / rate / factor;
            double v = 0;
            for (int h = 1; h <= 4; ++h) v += std::sin(Pi2() * notes[k] * h * t * factor) / h;
            s.samples[i] += static_cast<float>(9000.0 * v * std::exp(-6.0 * t));
        }
    }
    return s;
}

std::string TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lnt-quality-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) std::abort();
    return name.data();
}

void WritePcm(const std::string& path, const std::vector<float>& samples) {
    const std::vector<uint8_t> bytes = EncodePcm16(samples);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<float> ReadPcm(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return DecodePcm(bytes, 2);
}

void WriteWave(const std::string& path, const std::vector<float>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) std::abort();
    std::vector<short> pcm;
    for (float v : samples) pcm.push_back(static_cast<short>(std::lround(std::clamp(v, -32768.0f, 32767.0f))));
    sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);
}

std::vector<float> ReadWave(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> pcm(static_cast<size_t>(info.frames * info.channels));
    sf_read_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);
    std::vector<float> samples;
    for (size_t i = 0; i < pcm.size(); i += static_cast<size_t>(info.channels)) samples.push_back(pcm[i]);
    return samples;
}

bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}


struct Setting {
    int rateIndex;
    int slowDownIndex;
    const char* label;
};

constexpr int kRatesHz[4] = {8000, 11025, 22050, 44100};

// One engine: converts `input` (a headerless PCM file and a WAVE of the same
// audio) and leaves the result in `output`; false when it cannot run.
using Engine = std::function<bool(const std::string& dir, const Setting&, uint32_t samples, std::vector<float>& out)>;

StretchTable Table() {
    StretchTable table{};
    conversion::FillStretchTable(table);
    return table;
}

conversion::StretchStep Step(const Setting& s) { return *conversion::StepFromIndex(s.slowDownIndex); }

double Factor(const Setting& s) {
    return conversion::StepTimeFactor(Table(), Step(s), s.rateIndex, 1);
}

// Either engine on the headless PCM file, at the first-run block size 512.
bool RunEngine(conversion::ConversionEngine engine, const std::string& dir, const Setting& s, uint32_t samples,
               std::vector<float>& out) {
    const std::string in = dir + "/in.pcm", converted = dir + "/out.pcm";
    FftSizeRow fftSizes[4]{};
    conversion::FillFftSizes(fftSizes);
    conversion::ConversionRequest request;
    conversion::SelectConversionParameters(request, Table(), fftSizes, static_cast<int16_t>(s.rateIndex), 1,
                                           Step(s), 1);
    request.engine = engine;
    request.recordingPath = in.c_str();
    request.convertedPath = converted.c_str();
    request.recordedBytes = samples * 2;
    request.bytesPerSample = 2;
    request.freeDiskBytes = 0xFFFFFFFFu;
    TerminalProgress progress(false);
    if (!conversion::RunConversionJob(request, progress).ran) return false;
    out = ReadPcm(converted);
    return true;
}

bool RunClassic(const std::string& dir, const Setting& s, uint32_t samples, std::vector<float>& out) {
    return RunEngine(conversion::ConversionEngine::Classic, dir, s, samples, out);
}

bool RunStudio(const std::string& dir, const Setting& s, uint32_t samples, std::vector<float>& out) {
    return RunEngine(conversion::ConversionEngine::Studio, dir, s, samples, out);
}

// The CD's live path on the same audio, at the nearest whole percent of the
// step's speed; it runs at 44100 Hz only.
bool RunLive(const std::string& dir, const Setting& s, uint32_t, std::vector<float>& out) {
    if (kRatesHz[s.rateIndex] != 44100) return false;
    const std::vector<float> in = ReadWave(dir + "/in.wav");
    platform::disc::LiveStretch live;
    live.Set(static_cast<int>(std::lround(100.0 / Factor(s))), 0);
    size_t at = 0;
    auto feed = [&](int16_t* stereo, size_t frames) {
        const size_t n = std::min(frames, in.size() - at);
        for (size_t i = 0; i < n; ++i) {
            const float v = std::clamp(in[at + i], -32768.0f, 32767.0f);
            stereo[2 * i] = stereo[2 * i + 1] = static_cast<int16_t>(std::lrint(v));
        }
        at += n;
        return n;
    };
    out.clear();
    int16_t chunk[2 * 441];
    for (size_t n = 441; n == 441;) {
        n = live.Render(chunk, 441, feed);
        for (size_t i = 0; i < n; ++i) out.push_back(chunk[2 * i]);
    }
    return true;
}

// `optionsLast`: the program takes its options after the file names (soundstretch).
Engine External(const char* program, std::function<std::string(double factor)> arguments, bool optionsLast = false) {
    return [program, arguments, optionsLast](const std::string& dir, const Setting& s, uint32_t, std::vector<float>& out) {
        if (!Installed(program)) return false;
        const std::string files = "'" + dir + "/in.wav' '" + dir + "/out.wav'";
        const std::string options = arguments(Factor(s));
        const std::string command = std::string(program) + " " + (optionsLast ? files + " " + options : options + " " + files) +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        out = ReadWave(dir + "/out.wav");
        return true;
    };
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

struct Measured {
    bool ran = false;
    double clean = 0, cents = 0, seconds = 0;
    int64_t lengthError = 0;
};

// How clean `out` is: a held sound over the middle of it; a melody between
// its attacks, where each should have landed (from 20 ms after one to 5 ms
// before the next), so that the attacks themselves, broadband in any
// recording, do not hide what the stretch did to the notes, and an attack
// smeared or moved spoils the stretch beside it.
double Clean(const std::vector<float>& out, int rate, double factor, const Signal& signal) {
    if (signal.attacks.empty()) return CleanDb(out, rate, signal.wanted);
    std::vector<Span> spans;
    std::vector<double> sounding;
    for (size_t k = 0; k < signal.attacks.size(); ++k) {
        sounding.insert(sounding.end(), signal.notePartials[k].begin(), signal.notePartials[k].end());
        const double end = k + 1 < signal.attacks.size() ? signal.attacks[k + 1] * factor - 0.005
                                                         : static_cast<double>(out.size()) / rate - 0.020;
        spans.push_back({std::llround((signal.attacks[k] * factor + 0.020) * rate), std::llround(end * rate), sounding});
    }
    return CleanDbBetween(out, rate, spans);
}

Measured Judge(const std::vector<float>& out, const Setting& s, const Signal& signal) {
    Measured m;
    m.ran = true;
    const int rate = kRatesHz[s.rateIndex];
    m.clean = Clean(out, rate, Factor(s), signal);
    const double strongest = StrongestPartialHz(out, rate);
    double nearest = signal.wanted.front();
    for (double f : signal.wanted)
        if (std::fabs(Cents(strongest, f)) < std::fabs(Cents(strongest, nearest))) nearest = f;
    m.cents = Cents(strongest, nearest);
    m.lengthError = static_cast<int64_t>(out.size()) - std::llround(static_cast<double>(signal.samples.size()) * Factor(s));
    return m;
}

Measured Measure(const Engine& engine, const std::string& dir, const Setting& s, const Signal& signal) {
    std::vector<double> times;
    std::vector<float> out;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!engine(dir, s, static_cast<uint32_t>(signal.samples.size()), out)) return {};
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    Measured m = Judge(out, s, signal);
    m.seconds = times[kRuns / 2];
    return m;
}

void Print(const Signal& signal, const Setting& s, const char* engine, const Measured& m) {
    if (!m.ran) {
        std::printf("%-16s %-15s %-14s %9s\n", signal.name.c_str(), s.label, engine, "(not run)");
        return;
    }
    std::printf("%-16s %-15s %-14s %9.1f %+9.1f %+8lld %8.3f\n", signal.name.c_str(), s.label, engine, m.clean, m.cents,
                static_cast<long long>(m.lengthError), m.seconds);
}

void QualityTable(const std::string& dir) {
    struct Named {
        const char* name;
        Engine engine;
    };
    const Named engines[] = {
        {"Classic", RunClassic},
        {"Studio", RunStudio},
        {"soundstretch", External("soundstretch", [](double f) { return "-tempo=" + Number((1.0 / f - 1.0) * 100.0); }, true)},
        {"rubberband R2", External("rubberband", [](double f) { return "-q -t " + Number(f); })},
        {"rubberband -3", External("rubberband", [](double f) { return "-q -3 -t " + Number(f); })},
        {"live (CD)", RunLive},
    };
    const Setting settings[] = {{2, 3, "22050 Hz, 50%"}, {2, 4, "22050 Hz, 100%"}, {3, 3, "44100 Hz, 50%"}, {3, 4, "44100 Hz, 100%"}};
    // Each input at a rate, and (with a factor) its ideal stretch.
    const std::function<Signal(int rate, double factor)> inputs[] = {
        [](int rate, double f) { return Steady("steady tone A4", rate, 2.0, {440.0}, 1, f); },
        [](int rate, double f) { return Steady("C major triad", rate, 2.0, {261.63, 329.63, 392.00}, 1, f); },
        [](int rate, double f) { return Steady("sawtooth A3", rate, 2.0, {220.0}, 40, f); },
        [](int rate, double f) { return Melody(rate, f); },
    };
    std::printf("%-16s %-15s %-14s %9s %9s %8s %8s\n", "input", "setting", "engine", "clean dB", "cents", "length", "seconds");
    for (const Setting& s : settings) {
        const int rate = kRatesHz[s.rateIndex];
        for (const auto& input : inputs) {
            const Signal signal = input(rate, 1.0);
            WritePcm(dir + "/in.pcm", signal.samples);
            WriteWave(dir + "/in.wav", signal.samples, rate);
            // What a perfect stretch would measure: the ceiling of the row.
            Print(signal, s, "(ideal)", Judge(input(rate, Factor(s)).samples, s, signal));
            Measured studio, live;
            for (const Named& e : engines) {
                const Measured m = Measure(e.engine, dir, s, signal);
                Print(signal, s, e.name, m);
                if (std::string(e.name) == "Studio") studio = m;
                if (std::string(e.name) == "live (CD)") live = m;
            }
            // The live path's goal: no more than 3 dB less clean than Studio
            // (cleaner is better, not a miss) and true to 2 cents.
            if (studio.ran && live.ran)
                std::printf("%-16s %-15s %-14s %+9.1f %+9.1f  %s\n", signal.name.c_str(), s.label, "live-Studio",
                            live.clean - studio.clean, live.cents,
                            live.clean - studio.clean >= -3.0 && std::fabs(live.cents) <= 2.0 ? "meets the goal"
                                                                                                : "MISSES the goal");
        }
        std::printf("\n");
    }
}

void ThirtySeconds(const std::string& dir) {
    // 22050 Hz is the first run's rate; 44100 Hz shows the cost of stretching at 88200 Hz.
    const unsigned cores = conversion::AvailableProcessors();
    for (int rateIndex : {2, 3}) {
        const int rate = kRatesHz[rateIndex];
        // A held chord under the melody, repeated: music rather than a test tone,
        // with an attack every few tenths of a second. The steady tone has
        // none: one segment, which only one thread can stretch.
        const Signal chord = Steady("", rate, 30.0, {130.81, 196.00, 261.63}, 6);
        const Signal tune = Melody(rate);
        std::vector<float> melody = chord.samples;
        for (size_t i = 0; i < melody.size(); ++i) melody[i] = 0.4f * melody[i] + tune.samples[i % tune.samples.size()];
        const std::vector<float> tone = Steady("", rate, 30.0, {440.0}, 1).samples;
        for (const auto& [inputName, samples] : {std::pair<const char*, const std::vector<float>&>{"plucked melody", melody},
                                                 {"steady tone", tone}}) {
            WritePcm(dir + "/in.pcm", samples);
            std::printf("30 s %s at %d Hz, 16 bits, 1 thread and %u (median of %d):\n", inputName, rate, cores, kRuns);
            for (int step : {3, 4}) {
                const Setting s{rateIndex, step, ""};
                for (const auto& [name, engine] :
                     {std::pair<const char*, Engine>{"Studio", RunStudio}, {"Classic", RunClassic}}) {
                    double seconds[2] = {};
                    for (int which = 0; which < 2; ++which) {
                        conversion::SetConversionThreads(which == 0 ? 1 : cores);
                        std::vector<double> times;
                        std::vector<float> out;
                        for (int run = 0; run < kRuns; ++run) {
                            const auto start = std::chrono::steady_clock::now();
                            engine(dir, s, static_cast<uint32_t>(samples.size()), out);
                            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                        }
                        std::sort(times.begin(), times.end());
                        seconds[which] = times[kRuns / 2];
                    }
                    std::printf("  %-8s %-5s %7.2f s  %7.2f s  x%.2f\n", name, conversion::StepName(*conversion::StepFromIndex(step)), seconds[0], seconds[1],
                                seconds[0] / seconds[1]);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = TempDir();
    const bool timingOnly = argc > 1 && std::string(argv[1]) == "--time";
    if (!timingOnly) QualityTable(dir);
    ThirtySeconds(dir);
    for (const char* f : {"in.pcm", "out.pcm", "in.wav", "out.wav"}) std::remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    return 0;
}
