// SPDX-License-Identifier: GPL-3.0-or-later
// From Rec to the whole slowed passage ready to play, and to its first sound
// when Play is pressed as the conversion starts, as a user waits for them:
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
#include <functional>
#include <vector>

#include "resources/control_ids.h"
#include "session/session.h"
#include "tests/shell/shell_test_support.h"
#include "wave/wave_player.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPassageSeconds = 10.0;

struct Waits {
    double ready = -1;       // Rec to the converted file whole
    double firstSound = -1;  // Rec to its first buffer playing, Play pressed as the conversion starts
};

// Seconds of wall time from Rec, or negative numbers when the run went wrong.
// Play is pressed at the conversion's first notice; from then on virtual
// time follows the wall clock, so the playback and the estimate of when it
// may start run as they would.
Waits RecToReady(bool readSpeed) {
    Harness::Options options;
    options.recAtReadSpeed = readSpeed;
    Harness h(options);
    ChooseFormat(h, 3, 1);
    Waits waits;
    Clock::time_point began, converting;
    uint64_t followedMs = 0;
    std::function<void()> follow = [&] {
        const auto wallMs =
            static_cast<uint64_t>(std::chrono::duration<double, std::milli>(Clock::now() - converting).count());
        if (wallMs > followedMs) h.Advance(wallMs - followedMs);
        followedMs = std::max(followedMs, wallMs);
        if (waits.firstSound < 0 && h.Wave().State() == wave::WaveState::Playing)
            waits.firstSound = std::chrono::duration<double>(Clock::now() - began).count();
        if (h.Session().Converting()) h.DuringConversion(follow);
    };
    h.DuringConversion([&] {
        converting = Clock::now();
        h.Click(ids::kWavePlay);
        follow();
    });
    // The cycle typed and Rec (the typing passes in virtual time, at once).
    began = Clock::now();
    RecordCycle(h, 4, "0:10", "0:20");
    // Recording in real time runs on virtual time: its 10 s are added below.
    while (h.Wave().State() == wave::WaveState::Recording) h.Advance(100);
    while (h.Session().Converting()) h.Advance(1);
    waits.ready = std::chrono::duration<double>(Clock::now() - began).count();
    h.DuringConversion({});
    // The whole passage, and the whole of it converted ("50%": half as long again).
    const uint32_t recorded = h.Wave().File(0).length;
    if (recorded != 10u * 44100 * 2 || h.Wave().File(1).length < recorded / 100 * 149 || waits.firstSound < 0)
        return Waits{};
    if (!readSpeed) {
        waits.ready += kPassageSeconds;
        waits.firstSound += kPassageSeconds;
    }
    return waits;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<double> fastReady, fastSound, slowReady, slowSound;
    for (int i = 0; i < rounds; ++i) {
        const Waits fast = RecToReady(true), slow = RecToReady(false);
        if (fast.ready < 0 || slow.ready < 0) {
            std::fprintf(stderr, "bench_rec_to_ready: a run did not record, convert or play the passage\n");
            return 1;
        }
        fastReady.push_back(fast.ready);
        fastSound.push_back(fast.firstSound);
        slowReady.push_back(slow.ready);
        slowSound.push_back(slow.firstSound);
    }
    const double f = Median(fastReady), s = Median(slowReady);
    std::printf("rec-to-ready: 10 s passage, 44100 Hz 16-bit, \"50%%\", default engine, %d rounds (medians)\n", rounds);
    std::printf("rec-to-ready: taken at read speed: ready %.2f s after Rec (%.3f of the passage)\n", f,
                f / kPassageSeconds);
    std::printf("rec-to-ready: recorded as it plays: ready %.2f s after Rec (%.3f), its conversion alone %.2f s\n", s,
                s / kPassageSeconds, s - kPassageSeconds);
    // Before Play could start a file still being made, the first sound came when it was ready.
    std::printf("rec-to-ready: taken at read speed: to first sound %.2f s (was %.2f s, when ready)\n",
                Median(fastSound), f);
    std::printf("rec-to-ready: recorded as it plays: to first sound %.2f s (was %.2f s, when ready)\n",
                Median(slowSound), s);
    return 0;
}
