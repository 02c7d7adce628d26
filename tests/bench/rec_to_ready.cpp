// SPDX-License-Identifier: GPL-3.0-or-later
// From Rec to the whole slowed passage ready to play, as a user waits for it:
// the whole program on the headless backend, a 10 s cycle of the demo disc's
// melody (track 4, 0:10 to 0:20) at 44100 Hz 16-bit, "50%", the default
// engine. Rec takes the cycle at read speed; the figure beside it is the same
// passage recorded as it plays, whose wait is the passage's length (virtual
// time here) plus the same conversion.
//
//     build/bench_rec_to_ready [rounds]      (taskset -c 0,1 for two cores)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "resources/control_ids.h"
#include "session/session.h"
#include "tests/shell/shell_test_support.h"
#include "wave/wave_player.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPassageSeconds = 10.0;

// Seconds of wall time from Rec to the converted file whole, or a negative
// number when the run went wrong.
double RecToReady(bool readSpeed) {
    Harness::Options options;
    options.recAtReadSpeed = readSpeed;
    Harness h(options);
    ChooseFormat(h, 3, 1);
    // The cycle typed and Rec (the typing passes in virtual time, at once).
    const auto began = Clock::now();
    RecordCycle(h, 4, "0:10", "0:20");
    // Recording in real time runs on virtual time: its 10 s are added below.
    while (h.Wave().State() == wave::WaveState::Recording) h.Advance(100);
    while (h.Session().Converting()) h.Advance(1);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    // The whole passage, and the whole of it converted ("50%": half as long again).
    const uint32_t recorded = h.Wave().File(0).length;
    if (recorded != 10u * 44100 * 2 || h.Wave().File(1).length < recorded / 100 * 149) return -1;
    return readSpeed ? seconds : seconds + kPassageSeconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<double> fast, slow;
    for (int i = 0; i < rounds; ++i) {
        fast.push_back(RecToReady(true));
        slow.push_back(RecToReady(false));
        if (fast.back() < 0 || slow.back() < 0) {
            std::fprintf(stderr, "bench_rec_to_ready: a run did not record or convert the passage\n");
            return 1;
        }
    }
    const double f = Median(fast), s = Median(slow);
    std::printf("rec-to-ready: 10 s passage, 44100 Hz 16-bit, \"50%%\", default engine, %d rounds (medians)\n", rounds);
    std::printf("rec-to-ready: taken at read speed: ready %.2f s after Rec (%.3f of the passage)\n", f,
                f / kPassageSeconds);
    std::printf("rec-to-ready: recorded as it plays: ready %.2f s after Rec (%.3f), its conversion alone %.2f s\n", s,
                s / kPassageSeconds, s - kPassageSeconds);
    return 0;
}
