// SPDX-License-Identifier: GPL-3.0-or-later
// Octave Down's doubling as it runs in the playback path: CPU per second of
// output against one core, 16-bit mono at 44.1 kHz. With a folder argument it
// also writes a sawtooth-and-noise recording and its doubled playback there
// (raw 16-bit mono) for an outside look at its spectrum.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "wave/octave_doubler.h"

namespace {

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr size_t kRate = 44100, kSeconds = 10;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-3000, 3000);
    std::vector<uint8_t> in(2 * kRate * kSeconds);
    for (size_t i = 0; i < in.size() / 2; ++i) {
        const double saw = 16000.0 * (std::fmod(i * 220.0 / kRate, 1.0) - 0.5) + noise(random);
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(saw)));
        in[2 * i] = static_cast<uint8_t>(v & 0xFF);
        in[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::vector<uint8_t> out(2 * in.size());
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        wave::OctaveDoubler doubler;
        const double begin = ThreadSeconds();
        // Half a second of input at a time, as the playback reads it.
        for (size_t at = 0; at < in.size(); at += kRate)
            doubler.Double(in.data() + at, static_cast<uint32_t>(std::min(kRate, in.size() - at)), 2,
                           out.data() + 2 * at);
        runs.push_back(ThreadSeconds() - begin);
    }
    std::sort(runs.begin(), runs.end());
    const double outputSeconds = 2.0 * kSeconds;
    std::printf("Octave Down doubling, 16-bit mono 44.1 kHz: %.3f ms CPU per second of output, %.2f %% of one core "
                "(median of %zu)\n",
                1000.0 * runs[runs.size() / 2] / outputSeconds, 100.0 * runs[runs.size() / 2] / outputSeconds,
                runs.size());
    if (argc > 1) {
        Write(std::string(argv[1]) + "/recording.raw", in);
        Write(std::string(argv[1]) + "/octave_down.raw", out);
    }
    return 0;
}
