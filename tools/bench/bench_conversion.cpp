// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of lentaro-convert's Classic engine, as whole processes, on 60 s and 10 min of 44100 Hz
// 16-bit mono: with one thread and with every processor, next to SoundTouch's
// soundstretch and Rubber Band on the same input (where installed) and the
// file-I/O floor (a process that reads the input and writes an output of the
// result's size with one fsync). Each figure is the median of several runs, taken in
// turn so that a drift of the machine's speed falls on all of them alike.
//
//     build/bench_conversion [--runs N] [--short-only]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kRate = 44100;

std::string Here() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

bool Installed(const std::string& program) {
    const std::string command = "command -v " + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A tone mix with a slow tremolo, like a held chord, as a 16-bit mono WAVE.
void WriteInput(const std::string& path, int seconds) {
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(kRate) * seconds * 2 + 44);
    auto put = [&](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) data.push_back(static_cast<uint8_t>(v >> (8 * b)));
    };
    auto tag = [&](const char* t) { data.insert(data.end(), t, t + 4); };
    const uint32_t bytes = static_cast<uint32_t>(kRate) * seconds * 2;
    tag("RIFF"); put(36 + bytes, 4); tag("WAVE");
    tag("fmt "); put(16, 4); put(1, 2); put(1, 2); put(kRate, 4); put(kRate * 2, 4); put(2, 2); put(16, 2);
    tag("data"); put(bytes, 4);
    const double pi2 = 2 * std::numbers::pi;
    for (int i = 0; i < kRate * seconds; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = (1.0 + 0.3 * std::sin(pi2 * 0.5 * t)) *
                         (6000 * std::sin(pi2 * 196.0 * t) + 4000 * std::sin(pi2 * 293.7 * t) +
                          3000 * std::sin(pi2 * 392.0 * t) + 1500 * std::sin(pi2 * 1568.0 * t));
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))), 2);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Wall seconds of one whole process, its output thrown away; negative when it failed.
double TimeProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// The file-I/O floor, run as a process of its own (this program with
// --io-floor) so that it is timed as the converters are: reads the input and
// writes `bytes` to a new file in large pieces, with one fsync.
int IoFloor(const char* input, const char* output, const char* size) {
    static std::vector<char> buffer(1 << 20);
    uint64_t bytes = std::strtoull(size, nullptr, 10);
    const int in = open(input, O_RDONLY);
    if (in < 0) return 1;
    while (read(in, buffer.data(), buffer.size()) > 0) {
    }
    close(in);
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    for (; bytes > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
        if (write(out, buffer.data(), n) != static_cast<ssize_t>(n)) return 1;
        bytes -= n;
    }
    return fsync(out) == 0 && close(out) == 0 ? 0 : 1;
}

uint64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1.0;
    std::sort(v.begin(), v.end());
    for (double x : v) {
        if (x < 0) return -1.0;  // a failed run: no figure
    }
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Step {
    const char* name;      // "50%"
    const char* tempo;     // soundstretch's tempo change in percent
    const char* ratio;     // Rubber Band's time ratio
};

std::string Figure(double seconds) {
    if (seconds < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string Ratio(double a, double b) {
    if (a < 0 || b < 0 || b == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && !std::strcmp(argv[1], "--io-floor")) return IoFloor(argv[2], argv[3], argv[4]);
    int runs = 5;
    bool shortOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--short-only")) shortOnly = true;
        else {
            std::fprintf(stderr, "usage: bench_conversion [--runs N] [--short-only]\n");
            return 2;
        }
    }
    const std::string convert = Here() + "/lentaro-convert";
    const std::string self = Here() + "/bench_conversion";
    const bool soundstretch = Installed("soundstretch"), rubberband = Installed("rubberband");
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    char pattern[] = "/tmp/lnt-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;

    const Step steps[] = {{"50%", "-33.3333", "1.5"}, {"100%", "-50", "2"}};
    const int ffts[] = {512, 2048};
    std::printf("lentaro-convert against soundstretch%s and rubberband%s, %d runs each (medians, wall seconds of whole processes), %u processors\n",
                soundstretch ? "" : " (not installed)", rubberband ? "" : " (not installed)", runs, cores);
    std::printf("\n%-6s %-5s %5s %9s %9s %9s %9s %9s   %8s %8s %8s %8s\n", "input", "step", "N", "1 thread", "all", "sstretch",
                "rubberbd", "I/O", "ss/all", "rb/all", "all/I/O", "1/all");

    for (int seconds : {60, 600}) {
        if (shortOnly && seconds > 60) break;
        const std::string input = dir + "/in" + std::to_string(seconds) + ".wav";
        WriteInput(input, seconds);
        for (const Step& step : steps) {
            std::map<int, std::vector<double>> one, all, floor;
            std::vector<double> ss, rb;
            for (int r = 0; r < runs; ++r) {
                for (int n : ffts) {
                    const std::string out = dir + "/lentaro.wav";
                    const std::string common = "--stretch=" + std::string(step.name);
                    one[n].push_back(TimeProcess({convert, "--engine=classic", "--threads", "1", common, "--fft", std::to_string(n), input, out}));
                    all[n].push_back(
                        TimeProcess({convert, "--engine=classic", "--threads", std::to_string(cores), common, "--fft", std::to_string(n), input, out}));
                    floor[n].push_back(TimeProcess({self, "--io-floor", input, dir + "/floor.wav", std::to_string(FileSize(out))}));
                }
                if (soundstretch)
                    ss.push_back(TimeProcess({"soundstretch", input, dir + "/ss.wav", std::string("-tempo=") + step.tempo}));
                // Rubber Band takes about thirty times as long: once is enough for the long input.
                if (rubberband && (seconds <= 60 || r == 0))
                    rb.push_back(TimeProcess({"rubberband", "-q", "-t", step.ratio, input, dir + "/rb.wav"}));
            }
            const double s = soundstretch ? Median(ss) : -1.0, b = rubberband ? Median(rb) : -1.0;
            for (int n : ffts) {
                const double o = Median(one[n]), a = Median(all[n]), f = Median(floor[n]);
                std::printf("%-6s %-5s %5d %9s %9s %9s %9s %9s   %8s %8s %8s %8s\n", seconds == 60 ? "60 s" : "10 min",
                            step.name, n, Figure(o).c_str(), Figure(a).c_str(), Figure(s).c_str(), Figure(b).c_str(),
                            Figure(f).c_str(), Ratio(s, a).c_str(), Ratio(b, a).c_str(), Ratio(a, f).c_str(),
                            Ratio(o, a).c_str());
                std::fflush(stdout);
            }
        }
        std::remove(input.c_str());
    }
    std::printf("\nss/all, rb/all: how many times as fast as soundstretch and rubberband with every processor;\n"
                "all/I/O: every processor against a process that reads the input and writes the result's size with one fsync.\n");
    for (const char* f : {"lentaro.wav", "floor.wav", "ss.wav", "rb.wav"}) std::remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    return 0;
}
