// SPDX-License-Identifier: GPL-3.0-or-later
// Two hundred rounds of the whole program on virtual time: record, convert,
// play both wave types, export, with the Wave Settings changed between rounds.
// The engines must allocate no audio memory after start-up and keep nothing
// they allocate during a round; the heap, the file descriptors and the
// temporary files stay as they were.
//
// Allocations are counted by a replaced global operator new that records only
// while the program's own code runs: the window procedures and key filters it
// registered, minus the time spent inside the window system, the waveform
// devices and the CD device (those are the platform's, with trails of their own).
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/cd_audio.h"
#include "platform/process.h"
#include "platform/wave_device.h"
#include "platform/window_system.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_COUNTS_ALLOCATIONS 0  // the sanitizers own operator new and the heap figures
#else
#define SOAK_COUNTS_ALLOCATIONS 1
#endif

namespace {

// ---- allocations made while the program's code runs ----

// The Studio engine's helper threads allocate while the job's thread runs the
// conversion, so every count is taken under one lock.
struct AllocationTrack {
    static constexpr int kMaxLive = 1 << 16;  // a stretcher on every helper at once
    bool enabled = false;     // only during the soak
    long count = 0;           // allocations this round
    size_t bytes = 0;
    size_t largest = 0;
    int live = 0;             // made in the program's code and not freed yet
    void* livePointers[kMaxLive] = {};
    size_t liveSizes[kMaxLive] = {};
    size_t liveBytes = 0;
    bool overflow = false;

    void Reset() {
        enabled = overflow = false;
        count = live = 0;
        bytes = largest = liveBytes = 0;
    }
};
AllocationTrack track;
std::mutex trackMutex;
std::atomic<bool> inProgram{false};  // the program's code is running, not the platform's
// What this thread runs, where a Scope on it said so: the program (1) or not
// (0). The threads the program starts say nothing and go by `inProgram`,
// which only the test's own thread sets: a Scope on another thread (a post
// from the conversion's) saved and restored it across the test thread's own,
// and left it set while the test itself allocated.
thread_local int runsHere = -1;
thread_local bool testThread = false;

[[maybe_unused]] void Allocated(void* p, size_t size) {
    if (!p || !(runsHere >= 0 ? runsHere == 1 : inProgram.load())) return;
    std::lock_guard<std::mutex> lock(trackMutex);
    if (!track.enabled) return;
    ++track.count;
    track.bytes += size;
    if (size > track.largest) track.largest = size;
    if (track.live == AllocationTrack::kMaxLive) {
        track.overflow = true;
        return;
    }
    track.livePointers[track.live] = p;
    track.liveSizes[track.live] = size;
    ++track.live;
    track.liveBytes += size;
}

[[maybe_unused]] void Freed(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> lock(trackMutex);
    if (track.live == 0) return;
    for (int i = track.live - 1; i >= 0; --i) {
        if (track.livePointers[i] == p) {
            track.liveBytes -= track.liveSizes[i];
            --track.live;
            track.livePointers[i] = track.livePointers[track.live];
            track.liveSizes[i] = track.liveSizes[track.live];
            return;
        }
    }
}

// Runs the program's code (true) or the platform's (false) until it ends.
class Scope {
public:
    explicit Scope(bool program) : saved_(inProgram), savedHere_(runsHere) {
        if (testThread) inProgram = program;
        runsHere = program ? 1 : 0;
    }
    ~Scope() {
        if (testThread) inProgram = saved_;
        runsHere = savedHere_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool saved_;
    int savedHere_;
};

}  // namespace

#if SOAK_COUNTS_ALLOCATIONS
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Allocated(p, size);
    return p;
}
void operator delete(void* p) noexcept {
    Freed(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    Freed(p);
    std::free(p);
}
#endif

namespace {

using platform::WindowHandle;

// The window system with the program's procedures and filters marked as the
// program's code and every call into the window system as the platform's.
class TrackedUi final : public platform::WindowSystem {
public:
    explicit TrackedUi(platform::WindowSystem& inner) : in_(inner) {}

    static platform::WindowProc Mark(platform::WindowProc proc) {
        return [proc = std::move(proc)](WindowHandle w, const platform::Event& e) {
            Scope program(true);
            return proc(w, e);
        };
    }

#define PLATFORM(call) \
    Scope platform(false); \
    return in_.call
    WindowHandle CreateFromTemplate(std::string_view t, WindowHandle o, platform::WindowProc p) override {
        PLATFORM(CreateFromTemplate(t, o, Mark(std::move(p))));
    }
    int RunModalDialog(std::string_view t, WindowHandle o, platform::WindowProc p) override {
        PLATFORM(RunModalDialog(t, o, Mark(std::move(p))));
    }
    void SetKeyFilter(WindowHandle w, int id, platform::KeyFilter f) override {
        Scope platform(false);
        in_.SetKeyFilter(w, id, [f = std::move(f)](WindowHandle w, int id, const platform::KeyEvent& k) {
            Scope program(true);
            return f(w, id, k);
        });
    }
    void SetWaveformPeaks(WindowHandle w, int id, std::shared_ptr<const platform::WavePeaks> p) override {
        PLATFORM(SetWaveformPeaks(w, id, std::move(p)));
    }
    void SetWaveformMarks(WindowHandle w, int id, const platform::WaveformMarks& m) override {
        PLATFORM(SetWaveformMarks(w, id, m));
    }
    void ShowWindow(WindowHandle w) override { PLATFORM(ShowWindow(w)); }
    void RaiseWindow(WindowHandle w) override { PLATFORM(RaiseWindow(w)); }
    void DestroyWindow(WindowHandle w) override { PLATFORM(DestroyWindow(w)); }
    void EndDialog(WindowHandle d, int r) override { PLATFORM(EndDialog(d, r)); }
    void SetText(WindowHandle w, int id, std::string_view t) override { PLATFORM(SetText(w, id, t)); }
    std::string GetText(WindowHandle w, int id) override { PLATFORM(GetText(w, id)); }
    void SetEditLimit(WindowHandle w, int id, int n) override { PLATFORM(SetEditLimit(w, id, n)); }
    void Enable(WindowHandle w, int id, bool on) override { PLATFORM(Enable(w, id, on)); }
    bool IsEnabled(WindowHandle w, int id) override { PLATFORM(IsEnabled(w, id)); }
    void SetFocus(WindowHandle w, int id) override { PLATFORM(SetFocus(w, id)); }
    int FocusedControl(WindowHandle w) override { PLATFORM(FocusedControl(w)); }
    void ListClear(WindowHandle w, int id) override { PLATFORM(ListClear(w, id)); }
    void ListAppend(WindowHandle w, int id, std::string_view t) override { PLATFORM(ListAppend(w, id, t)); }
    void ListSelect(WindowHandle w, int id, int i) override { PLATFORM(ListSelect(w, id, i)); }
    int ListSelectedIndex(WindowHandle w, int id) override { PLATFORM(ListSelectedIndex(w, id)); }
    int ListCount(WindowHandle w, int id) override { PLATFORM(ListCount(w, id)); }
    void SetCheck(WindowHandle w, int id, bool on) override { PLATFORM(SetCheck(w, id, on)); }
    bool GetCheck(WindowHandle w, int id) override { PLATFORM(GetCheck(w, id)); }
    bool IsPushed(WindowHandle w, int id) override { PLATFORM(IsPushed(w, id)); }
    platform::Rect ControlRect(WindowHandle w, int id) override { PLATFORM(ControlRect(w, id)); }
    void SetSliderRange(WindowHandle w, int id, int lo, int hi, int page) override {
        PLATFORM(SetSliderRange(w, id, lo, hi, page));
    }
    void SetSliderValue(WindowHandle w, int id, int v) override { PLATFORM(SetSliderValue(w, id, v)); }
    int SliderValue(WindowHandle w, int id) override { PLATFORM(SliderValue(w, id)); }
    void CheckMenuItem(WindowHandle w, int id, bool on) override { PLATFORM(CheckMenuItem(w, id, on)); }
    void EnableMenuItem(WindowHandle w, int id, bool on) override { PLATFORM(EnableMenuItem(w, id, on)); }
    bool IsMenuItemChecked(WindowHandle w, int id) override { PLATFORM(IsMenuItemChecked(w, id)); }
    bool IsMenuItemEnabled(WindowHandle w, int id) override { PLATFORM(IsMenuItemEnabled(w, id)); }
    void SetMenuItemText(WindowHandle w, int id, std::string_view t) override { PLATFORM(SetMenuItemText(w, id, t)); }
    void Invalidate(WindowHandle w, const platform::Rect* r, bool erase) override { PLATFORM(Invalidate(w, r, erase)); }
    platform::Bitmap* LoadBitmap(std::string_view n) override { PLATFORM(LoadBitmap(n)); }
    void DeleteBitmap(platform::Bitmap* b) override { PLATFORM(DeleteBitmap(b)); }
    void DrawBitmap(platform::PaintTarget* t, platform::Bitmap* b, int x, int y, int side = 16) override {
        PLATFORM(DrawBitmap(t, b, x, y, side));
    }
    int RunEventLoop() override { PLATFORM(RunEventLoop()); }
    void PostQuit(int code) override { PLATFORM(PostQuit(code)); }
    void PostEvent(WindowHandle w, const platform::Event& e) override { PLATFORM(PostEvent(w, e)); }
    void PumpEvents() override { PLATFORM(PumpEvents()); }
    void SetTimer(WindowHandle w, int id, uint32_t ms) override { PLATFORM(SetTimer(w, id, ms)); }
    void KillTimer(WindowHandle w, int id) override { PLATFORM(KillTimer(w, id)); }
    void WatchReadable(int fd, std::function<void()> onReady) override {
        std::function<void()> marked;
        if (onReady) marked = [onReady = std::move(onReady)] {
            Scope program(true);
            onReady();
        };
        PLATFORM(WatchReadable(fd, std::move(marked)));
    }
    platform::MessageAnswer MessageBox(WindowHandle o, std::string_view t, std::string_view c,
                                       platform::MessageButtons b, platform::MessageIcon i) override {
        PLATFORM(MessageBox(o, t, c, b, i));
    }
    bool SaveFileDialog(WindowHandle o, platform::SaveDialogRequest& r) override { PLATFORM(SaveFileDialog(o, r)); }
    bool OpenFileDialog(WindowHandle o, platform::OpenDialogRequest& r) override { PLATFORM(OpenFileDialog(o, r)); }
    void DismissModals() override { PLATFORM(DismissModals()); }
    void SetWaitCursor(bool on) override { PLATFORM(SetWaitCursor(on)); }
    uint32_t NowMs() override { PLATFORM(NowMs()); }
    uint32_t ReadClockMs() override { PLATFORM(ReadClockMs()); }
    bool IsSpaceDown() override { PLATFORM(IsSpaceDown()); }
    bool IsLeftButtonDown() override { PLATFORM(IsLeftButtonDown()); }
    void HelpOpenContents(std::string_view f) override { PLATFORM(HelpOpenContents(f)); }
    void HelpOpenViewerHelp() override { PLATFORM(HelpOpenViewerHelp()); }
    void HelpQuit(std::string_view f) override { PLATFORM(HelpQuit(f)); }

private:
    platform::WindowSystem& in_;
};

class TrackedWaves final : public platform::WaveBackend {
public:
    explicit TrackedWaves(platform::WaveBackend& inner) : in_(inner) {}
    int InputDeviceCount() override { PLATFORM(InputDeviceCount()); }
    int InOpen(platform::WaveIn* d, const platform::WaveFormat* f, WindowHandle t) override { PLATFORM(InOpen(d, f, t)); }
    int InPrepareHeader(platform::WaveIn d, platform::WaveHeader* h) override { PLATFORM(InPrepareHeader(d, h)); }
    int InUnprepareHeader(platform::WaveIn d, platform::WaveHeader* h) override { PLATFORM(InUnprepareHeader(d, h)); }
    int InAddBuffer(platform::WaveIn d, platform::WaveHeader* h) override { PLATFORM(InAddBuffer(d, h)); }
    int InStart(platform::WaveIn d) override { PLATFORM(InStart(d)); }
    int InReset(platform::WaveIn d) override { PLATFORM(InReset(d)); }
    int InClose(platform::WaveIn d) override { PLATFORM(InClose(d)); }
    int OutOpen(platform::WaveOut* d, const platform::WaveFormat* f, WindowHandle t) override {
        PLATFORM(OutOpen(d, f, t));
    }
    int OutPrepareHeader(platform::WaveOut d, platform::WaveHeader* h) override { PLATFORM(OutPrepareHeader(d, h)); }
    int OutUnprepareHeader(platform::WaveOut d, platform::WaveHeader* h) override {
        PLATFORM(OutUnprepareHeader(d, h));
    }
    int OutWrite(platform::WaveOut d, platform::WaveHeader* h) override { PLATFORM(OutWrite(d, h)); }
    int OutReset(platform::WaveOut d) override { PLATFORM(OutReset(d)); }
    int OutClose(platform::WaveOut d) override { PLATFORM(OutClose(d)); }

private:
    platform::WaveBackend& in_;
};

class TrackedCd final : public platform::CdAudioBackend {
public:
    explicit TrackedCd(platform::CdAudioBackend& inner) : in_(inner) {}
    int Open(uint32_t* id) override { PLATFORM(Open(id)); }
    int Close(uint32_t id) override { PLATFORM(Close(id)); }
    int SetTimeFormat(uint32_t id, uint32_t f) override { PLATFORM(SetTimeFormat(id, f)); }
    int Status(uint32_t id, platform::CdStatusItem i, uint32_t* v) override { PLATFORM(Status(id, i, v)); }
    int TrackLength(uint32_t id, uint32_t t, uint32_t* msf) override { PLATFORM(TrackLength(id, t, msf)); }
    int Seek(uint32_t id, uint32_t t) override { PLATFORM(Seek(id, t)); }
    int Play(uint32_t id) override { PLATFORM(Play(id)); }
    int PlayFrom(uint32_t id, uint32_t t) override { PLATFORM(PlayFrom(id, t)); }
    int Pause(uint32_t id) override { PLATFORM(Pause(id)); }
    int Stop(uint32_t id) override { PLATFORM(Stop(id)); }
    int DoorOpen(uint32_t id) override { PLATFORM(DoorOpen(id)); }
    int DoorClosed(uint32_t id) override { PLATFORM(DoorClosed(id)); }
    int SetPassage(uint32_t id, uint32_t a, uint32_t b, platform::PassageEnd e) override {
        PLATFORM(SetPassage(id, a, b, e));
    }
    int SetLive(uint32_t id, int speed, int cents) override { PLATFORM(SetLive(id, speed, cents)); }
#undef PLATFORM

private:
    platform::CdAudioBackend& in_;
};

// The three wrappers, installed over the harness's backends; the harness puts
// its window system back when it ends, the waveform devices are put back here.
struct Tracked {
    explicit Tracked(Harness& h) : ui(h.Ui()), waves(h.Devices()), cd(h.Disc()), sim(h.Devices()) {
        platform::InstallWindowSystem(&ui);
        platform::InstallWaveBackend(&waves);
        platform::InstallCdAudioBackend(&cd);
    }
    ~Tracked() {
        track.enabled = false;
        platform::InstallWaveBackend(&sim);
    }
    TrackedUi ui;
    TrackedWaves waves;
    TrackedCd cd;
    platform::WaveBackend& sim;
};

int OpenFds() {
    int n = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n - 1;
}

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Resident memory once every arena has handed back what it holds free: the
// conversion's threads each keep an arena, and what they cache is no leak.
long RssKb() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return 0;
}

struct Settings {
    int rate, bits, stretch, fft;
    bool classic;
};

// Every stretch step and both widths, on the three lower rates and the two
// smaller FFT sizes, with either engine; a new combination in each round.
Settings SettingsOfRound(int round) {
    return {round % 3, (round / 3) % 2, round % 7, (round / 6) % 2, (round / 7) % 2 == 0};
}

constexpr int kRounds = 200;
constexpr uint32_t kRecordMs = 300;

// Plays until the engine is idle again; false if it never got there.
bool PlayToEnd(Harness& h) {
    h.Click(ids::kWavePlay);
    for (int i = 0; i < 100; ++i) {
        if (h.Wave().State() == wave::WaveState::Idle && !h.Wave().DeviceOpen()) return true;
        h.Advance(50);
    }
    return false;
}

TEST(Soak, TwoHundredRoundsLeaveMemoryFilesAndDevicesAsTheyWere) {
    testThread = true;
    runsHere = 0;  // the test's own code, outside the calls it makes into the program
    std::optional<Tracked> tracked;  // outlives the harness and its shutdown
    Harness h(Harness::Deferred());
    // Its descriptor is held for the process; taken in the harness's own
    // runtime folder, never the user's, where a running Lentaro would meet it.
    platform::process::EarlierInstanceRunning();
    tracked.emplace(h);
    ASSERT_TRUE(h.Start());
    const std::string target = h.TempDir() + "/round.wav";
    const int fdsAtStart = OpenFds();

    Settings wanted{};
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        h.Ui().Select(d, ids::kSampleFrequencyList, wanted.rate);
        h.Ui().Select(d, ids::kBitsPerSampleList, wanted.bits);
        h.Ui().Select(d, ids::kTimeStretchList, wanted.stretch);
        h.Ui().Select(d, ids::kFftSizeList, wanted.fft);
        h.Ui().Click(d, wanted.classic ? ids::kClassicEngineRadio : ids::kStudioEngineRadio);
        h.Ui().Click(d, ids::kDialogOk);
    });

    // Heap growth of each phase, summed over the rounds after the warm-up.
    enum Phase { kSettings, kRecord, kPlay, kExport, kPhases };
    const char* const names[kPhases] = {"settings", "record and convert", "play", "export"};
    long growth[kPhases] = {};
    size_t largest = 0;
    long allocations = 0;
    constexpr int kWarmUp = 20;
    constexpr int kLowWindow = 20;
    long rssLowAfterWarmUp = LONG_MAX, rssLowAtEnd = LONG_MAX;
    const auto began = std::chrono::steady_clock::now();

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        wanted = SettingsOfRound(round);
        track.Reset();  // this round only; what was live before is not followed
        track.enabled = SOAK_COUNTS_ALLOCATIONS;
        size_t heap = HeapInUse();
        auto phaseEnded = [&](Phase phase) {
            const size_t now = HeapInUse();
            if (round >= kWarmUp) growth[phase] += static_cast<long>(now) - static_cast<long>(heap);
            heap = now;
        };

        ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
        ASSERT_EQ(h.Wave().Settings().rateIndex, wanted.rate);
        ASSERT_EQ(h.Wave().Settings().bitsIndex, wanted.bits);
        ASSERT_EQ(conversion::StepIndex(h.Wave().Settings().step), wanted.stretch);
        ASSERT_EQ(h.Wave().Settings().fftSizeIndex, wanted.fft);
        ASSERT_EQ(h.Wave().Settings().engine == conversion::ConversionEngine::Classic, wanted.classic);
        phaseEnded(kSettings);

        RecordFor(h, kRecordMs);
        const uint32_t bytesPerSec = h.Wave().Format()->avgBytesPerSec;
        ASSERT_NEAR(h.Wave().File(0).length, bytesPerSec * kRecordMs / 1000.0, bytesPerSec * 0.01);
        ASSERT_GT(h.Wave().File(1).length, h.Wave().File(0).length);
        phaseEnded(kRecord);

        // Real Pitch, then Octave Down, each heard to its end.
        h.Devices().ClearCapture();
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuRealPitch));
        ASSERT_TRUE(PlayToEnd(h));
        ASSERT_EQ(h.Devices().CapturedBytes().size(), h.Wave().File(1).length);
        h.Devices().ClearCapture();
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));
        ASSERT_TRUE(PlayToEnd(h));
        ASSERT_EQ(h.Devices().CapturedBytes().size(), 2u * h.Wave().File(0).length);
        h.Devices().ClearCapture();
        h.Ui().ClearDraws();
        phaseEnded(kPlay);

        // One of the two exports, over the file of the round before.
        const int saved = round % 2;
        h.AcceptNextSave(target);
        if (round > 0) h.AnswerNextBox(platform::MessageAnswer::Yes);
        ASSERT_TRUE(h.ChooseMenu(saved ? ids::kMenuSaveConverted : ids::kMenuSaveUnconverted));
        const uint32_t n = h.Wave().File(saved).length;
        ASSERT_EQ(std::filesystem::file_size(target), 64040u + n + (n & 1));
        phaseEnded(kExport);
        // Saving over the round before's file is asked about, and nothing else is said.
        if (round > 0) {
            ASSERT_EQ(h.Messages(), std::vector<std::string>{"File " + target + " exists, overwite?"});
            h.ClearMessages();
        }

        track.enabled = false;
        ASSERT_TRUE(h.Messages().empty()) << h.Messages().front();
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
        ASSERT_EQ(h.Devices().OpenInputs(), 0);
        ASSERT_EQ(h.Devices().OpenOutputs(), 0);
        ASSERT_EQ(h.Devices().PreparedHeaders(), 0);
        ASSERT_EQ(OpenFds(), fdsAtStart);
        ASSERT_EQ(h.TempFiles().size(), 2u);
        ASSERT_FALSE(track.overflow);
        // Nothing the size of audio memory (the Classic engine's promise; the
        // Studio engine's library takes what it needs while it runs), and
        // nothing kept beyond the round but the export's remembered file name
        // and the WAVE pane's waveform of the recording it shows (the peaks
        // and their two levels).
        if (wanted.classic) {
            ASSERT_LT(track.largest, 1024u);
        }
        ASSERT_LE(track.live, 4) << [] {
            std::string sizes;
            for (int i = 0; i < track.live; ++i) sizes += std::to_string(track.liveSizes[i]) + " ";
            return "live sizes: " + sizes;
        }();
        if (wanted.classic) largest = std::max(largest, track.largest);
        allocations += track.count;
        // Resident memory at its lowest over twenty rounds after the warm-up
        // and over the last twenty: a Studio run leaves a few megabytes of
        // its threads' memory resident or not, by timing; a leak raises the
        // low point.
        if (round >= kWarmUp && round < kWarmUp + kLowWindow) rssLowAfterWarmUp = std::min(rssLowAfterWarmUp, RssKb());
        if (round >= kRounds - kLowWindow) rssLowAtEnd = std::min(rssLowAtEnd, RssKb());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const long rssGrowth = rssLowAtEnd - rssLowAfterWarmUp;
    constexpr int kMeasured = kRounds - kWarmUp;
    std::printf("soak: %d rounds in %.2f s; the program's own allocations: %.1f a round, the largest %zu bytes\n",
                kRounds, seconds, static_cast<double>(allocations) / kRounds, largest);
    for (int p = 0; p < kPhases; ++p)
        std::printf("soak: heap growth in %s: %.0f bytes a round\n", names[p],
                    static_cast<double>(growth[p]) / kMeasured);
    std::printf("soak: RSS at its low point %+ld kB over the last %d rounds\n", rssGrowth, kMeasured);
#if SOAK_COUNTS_ALLOCATIONS
    // The headless window system keeps every window it ever made (the dialog,
    // the progress window) and a trail of every Save request; playback makes
    // no window. A lost audio buffer (64000 bytes) or stream (4 kB and more)
    // in any phase stands far above these bounds.
    EXPECT_LT(growth[kSettings], 8192L * kMeasured);
    EXPECT_LT(growth[kRecord], 1024L * kMeasured);
    EXPECT_LT(growth[kPlay], 64L * kMeasured);
    EXPECT_LT(growth[kExport], 1024L * kMeasured);
    EXPECT_LT(rssGrowth, 4096);
#else
    (void)rssGrowth;
#endif

    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.TempFiles().empty());
}

}  // namespace
