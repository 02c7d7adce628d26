// SPDX-License-Identifier: GPL-3.0-or-later
// The recent list read from LENTARO.INI and written back at its largest:
// eight sources with 50 named loops each, every name 80 characters that all
// have to be escaped in the file, against the same list without loops. Each
// round reads the list, renames one loop of each source and writes it back.
//
//     build/bench_loops_store [full|none] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/recent_sources.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times reading and writing the recent list over several rounds and prints the median of each. A
// generated settings file goes into a scratch directory that XDG_CONFIG_HOME names, and from then
// on each round reads what the one before it saved. The small edit between the two steps counts
// towards the write time. The exit code reports a failed save or, in the full run, a wrong number
// of loops in the last round.
std::string Settings(bool loops) {
    std::string ini = "[Recent Sources]\n";
    for (int slot = 1; slot <= 8; ++slot) {
        const std::string n = std::to_string(slot);
        ini += "Source" + n + "=\"/home/me/Music/album " + n + "/song.flac\"\nPassage" + n + "=1 0:12 0:20\nLive" + n +
               "=75 -200\n";
        for (int loop = 1; loop <= 50 && loops; ++loop) {
            std::string name;
            for (int c = 0; c < 80; ++c) name += "\\x3d";
            ini += "Loop" + n + "." + std::to_string(loop) + "=1 0:" + std::to_string(10 + loop % 50) + ":00 1:59:00 \"" +
                   name + "\"\n";
        }
    }
    return ini;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper of the two middle values, v[10] of 20. The vector
    // must not be empty.
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const bool full = argc < 2 || std::string(argv[1]) != "none";
    // Zero, a negative number or text that is no number becomes one round, so the medians have a
    // value.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-loops-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::ofstream(dir / "LENTARO.INI") << Settings(full);

    std::vector<double> reads, writes;
    size_t loops = 0;
    bool written = true;
    for (int round = 0; round < rounds; ++round) {
        const auto began = Clock::now();
        shell::LoadRecentSources();
        const auto read = Clock::now();
        loops = 0;
        for (const shell::RecentSource& source : shell::RecentSourceList()) {
            std::vector<shell::NamedLoop>* kept = shell::LoopsOf(source.path);
            loops += kept->size();
            // Every round changes each source, so the save never writes back just what was read; a
            // source without loops gets a new passage instead.
            if (!kept->empty()) kept->front().name = "round " + std::to_string(round);
            else shell::NotePassage(source.path, {1, static_cast<unsigned>(round % 5), 30, 0, 0});
        }
        // The save stands first so that it still runs, and is timed, after an earlier one has
        // failed.
        written = shell::SaveRecentSources() && written;
        const auto wrote = Clock::now();
        reads.push_back(std::chrono::duration<double, std::milli>(read - began).count());
        writes.push_back(std::chrono::duration<double, std::milli>(wrote - read).count());
    }
    const auto bytes = std::filesystem::file_size(dir / "LENTARO.INI");
    std::filesystem::remove_all(dir);
    std::printf("recent list %s: %zu loops, LENTARO.INI %ju bytes\n", full ? "full" : "without loops", loops,
                static_cast<uintmax_t>(bytes));
    std::printf("read:  median %.3f ms over %d rounds\n", Median(reads), rounds);
    std::printf("write: median %.3f ms over %d rounds\n", Median(writes), rounds);
    // Eight sources with 50 loops each make 400.
    if (!written || (full && loops != 400)) {
        std::fprintf(stderr, "bench_loops_store: the list did not come back whole\n");
        return 1;
    }
    return 0;
}
