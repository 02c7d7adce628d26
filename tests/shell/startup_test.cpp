// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "cd/cd_player.h"
#include "platform/path_handoff.h"
#include "resources/control_ids.h"
#include "shell/close_signals.h"
#include "shell/main_window.h"
#include "shell/progress_window.h"
#include "shell/startup.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/wave_block_faults.h"

namespace {

using platform::sim::SimCall;

// Compared with the written file as a whole, so the order of sections and keys counts as much as
// the values. Several values are list positions, not quantities: Sample Frequency=2 is 22050 Hz
// and Bits Per Sample=0 is 8 bits, as the first test checks.
constexpr const char* kDefaultsFile =
    "[CD Settings]\n"
    "Focus On Stop=0\n"
    "Live Speed=100\n"
    "Live Pitch=0\n"
    "Live Climb Step=5\n"
    "[Wave Settings]\n"
    "FFT Size=1\n"
    "Sample Frequency=2\n"
    "Slow Down Factor=3\n"
    "Bits Per Sample=0\n"
    "Play File=1\n"
    "Engine=1\n"
    "Climb To Full Speed=0\n"
    "Passes Per Step=3\n";

TEST(Startup, FirstRunUsesTheFileDefaultsAndWritesThemBack) {
    Harness h;
    ASSERT_TRUE(h.Started());
    EXPECT_TRUE(h.Ui().IsVisible(h.Main()));
    EXPECT_EQ(h.Wave().Settings().fftSizeIndex, 1);
    EXPECT_EQ(h.Wave().Settings().rateIndex, 2);
    EXPECT_EQ(conversion::StepIndex(h.Wave().Settings().step), 3);
    EXPECT_EQ(h.Wave().Settings().bitsIndex, 0);
    EXPECT_EQ(h.Wave().PlayedFileIndex(), 1);
    EXPECT_EQ(h.Cd().FocusOnStop(), 0);
    EXPECT_EQ(h.Wave().Format()->samplesPerSec, 22050u);
    EXPECT_EQ(h.Wave().Format()->bitsPerSample, 8);
    EXPECT_TRUE(h.MenuChecked(ids::kMenuRealPitch));
    EXPECT_FALSE(h.MenuChecked(ids::kMenuOctaveDown));
    EXPECT_EQ(h.Text(2), "Disk OK!");
    // Timers 3 and 4 both tick once a second while the window lives; a period of 0, checked for
    // timer 3 after the close, means it no longer runs.
    EXPECT_EQ(h.Ui().TimerPeriod(h.Main(), 3), 1000u);
    EXPECT_EQ(h.Ui().TimerPeriod(h.Main(), 4), 1000u);
    EXPECT_EQ(h.Focused(), ids::kCdPlay);
    EXPECT_EQ(h.TempFiles().size(), 2u);

    EXPECT_EQ(h.Close(), 0);
    // The settings are read after Close because a run writes them as it shuts down. Nothing was
    // changed in between, so the defaults must come back unaltered.
    EXPECT_EQ(h.ReadSettingsFile(), kDefaultsFile);
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_FALSE(h.WindowAlive());
    EXPECT_EQ(h.Ui().TimerPeriod(h.Main(), 3), 0u);
    EXPECT_EQ(h.Ui().LiveBitmaps(), 0);
    EXPECT_EQ(shell::TheMainWindow().Session(), nullptr);
}

// A run killed with SIGKILL leaves its temporary files in its private
// folder, with nobody holding the folder's lock; the next start removes
// them, and nothing that is not Lentaro's.
TEST(Startup, RemovesWhatAKilledRunLeftAndNothingElse) {
    // Start is deferred so that the leftovers are in place before the program looks for them.
    Harness h(Harness::Deferred());
    const std::string parent = h.TempDir() + "/lentaro-" + std::to_string(::geteuid());
    const std::string dead = parent + "/run-k1lled";
    std::filesystem::create_directories(dead);
    // This replaces the whole mode, so the group and other bits that create_directories left under
    // the umask go and the folder is 0700.
    std::filesystem::permissions(parent, std::filesystem::perms::owner_all);
    // Each stream is a temporary that closes at the end of its statement, so no descriptor stays
    // open on the files. No lock is taken on the folder either, which is what marks the run as
    // dead.
    for (const char* name : {"lntA1b2C3", "fftA1b2C3"}) std::ofstream(dead + "/" + name) << std::string(100000, 'x');
    std::ofstream(h.TempDir() + "/lntMine42") << "not Lentaro's";
    ASSERT_TRUE(h.Start());
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(h.TempDir() + "/lntMine42"));
    EXPECT_EQ(h.TempFiles().size(), 3u);  // the run's own two, and the one not Lentaro's
}

// No path is cut to a fixed field: temporary files and the export work in a
// temporary directory far longer than 255 characters.
TEST(Startup, ALongTemporaryDirectoryWorks) {
    // TMPDIR has to change before the program starts, hence the deferred start. Each turn of the
    // loop adds 121 characters: a base of 20 reaches 625 after five. Every added folder name stays
    // at 120, because the file system limits single names as well as whole paths.
    Harness h(Harness::Deferred());
    std::string deep = h.TempDir();
    while (deep.size() < 600) deep += "/" + std::string(120, 'd');
    std::filesystem::create_directories(deep);
    setenv("TMPDIR", deep.c_str(), 1);  // the harness puts it back
    ASSERT_TRUE(h.Start());
    ASSERT_EQ(h.TempFiles().size(), 2u);
    // rfind with a start position of 0 can match only at the very beginning, so this tests that
    // the path starts with the deep folder.
    EXPECT_EQ(h.Wave().File(0).path.rfind(deep + "/", 0), 0u);
    RecordFor(h, 1000);
    EXPECT_TRUE(h.Messages().empty()) << h.Messages().front();
    EXPECT_GT(h.Wave().File(1).length, h.Wave().File(0).length);
    // With its extension the name has 254 characters, one below the usual limit of 255 for a
    // single file name.
    const std::string target = deep + "/" + std::string(250, 't') + ".wav";
    h.AcceptNextSave(target);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_TRUE(h.Messages().empty()) << h.Messages().front();
    // RIFF chunks are padded to an even size, so an odd length gains one byte: 1001 bytes of audio
    // take up 1002.
    EXPECT_EQ(std::filesystem::file_size(target), 64040u + h.Wave().File(1).length + (h.Wave().File(1).length & 1));
}

// One way for a start to fail. The injector is a plain function pointer, so its lambda cannot
// capture anything and works through the harness or global fault hooks. The name becomes part of
// the test's name and must be unique and free of spaces and punctuation.
struct StartFailure {
    const char* name;
    void (*inject)(Harness&);
    const char* message;
};

class StartFailureTest : public testing::TestWithParam<StartFailure> {};

TEST_P(StartFailureTest, ShowsItsMessageAndEndsWithoutAWindow) {
    Harness h(Harness::Deferred());
    // The fault has to be armed before Start, since the devices are counted and the wave blocks
    // obtained during it.
    GetParam().inject(h);
    EXPECT_FALSE(h.Start());
    EXPECT_EQ(h.StartExitCode(), shell::kExitStartFailed);
    // Comparing the whole list also catches a second message, such as one from the clean-up after
    // the failure.
    EXPECT_EQ(h.Messages(), std::vector<std::string>{GetParam().message});
    // The window was never shown, nothing was left open and nothing written.
    const auto main = h.Ui().FindWindow("Lentaro");
    EXPECT_EQ(main, nullptr);
    EXPECT_EQ(shell::TheMainWindow().Session(), nullptr);
    EXPECT_FALSE(h.Disc().IsOpen());
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_TRUE(h.ReadSettingsFile().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shell, StartFailureTest,
    testing::Values(
        StartFailure{"NoInputDevice", [](Harness& h) { h.Devices().SetInputDeviceCount(0); },
                     "Could not find any wave audio recording devices!"},
        StartFailure{"NoFormatBlock", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Format); },
                     "Could not allocate memory for WaveFormatEx structure!"},
        StartFailure{"NoHeaderMemory", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Header1); },
                     "Error allocating wave header memory."},
        StartFailure{"NoBufferMemory", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Buffer1); },
                     "Could not allocate wave buffer memory!"},
        StartFailure{"NoExtraBuffer", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Extra); },
                     "Error allocating extra wave buffer memory!"}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// The lock is taken once per process, so this runs in a fresh one.
TEST(StartupDeathTest, AnEarlierInstanceEndsTheNewOneWithAWarning) {
    // This style runs the test binary anew for the child, so no lock from an earlier test in this
    // process is carried into it. In the child, status 3 means the setup failed and 4 that an
    // expectation did; 0 alone passes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Harness h(Harness::Deferred());
            // An earlier instance holds the lock in this run's runtime folder
            // (a lock of its own open file, as another process would have).
            const std::string lock = h.TempDir() + "/../run/lentaro.lock";
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) std::_Exit(3);
            const bool started = h.Start();
            const auto* box = h.Ui().LastMessage();
            const bool warned = box && box->text == "Lentaro is already running!" && box->caption == "Lentaro" &&
                                box->icon == platform::MessageIcon::Warning && !box->owner;
            const bool clean = !h.Ui().FindWindow("Lentaro") && h.TempFiles().empty();
            std::_Exit(!started && h.StartExitCode() == shell::kExitAlreadyRunning && warned && clean ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

// With a path, the second start hands it over and ends quietly; the box and
// status 2 stay for a start without one (above) and for an earlier instance
// that does not listen.
TEST(StartupDeathTest, ASecondStartWithAPathHandsItOverAndEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const bool listening : {true, false}) {
                // Both rounds run in one child. That works because neither start gets the lock:
                // the descriptor opened below holds it each time until the round is nearly over.
                Harness::Options options = Harness::Deferred();
                options.argument = "/music/solo.flac";
                Harness h(options);
                const std::string lock = h.TempDir() + "/../run/lentaro.lock";
                const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) std::_Exit(3);
                ::setenv("XDG_RUNTIME_DIR", (h.TempDir() + "/../run").c_str(), 1);
                // Listening begins on this thread before Start, so the new instance cannot try to
                // connect too early. In the second round -1 stands for an earlier instance that
                // holds the lock but does not listen.
                const int listener = listening ? platform::handoff::Listen() : -1;
                // The earlier instance needs a thread of its own to answer while Start runs here.
                // Without launch::async the work could be put off until get(), after Start had
                // already returned.
                auto earlier = std::async(std::launch::async, [listener] {
                    pollfd ready{listener, POLLIN, 0};
                    if (listener < 0 || ::poll(&ready, 1, 10000) != 1) return std::string();
                    const int connection = platform::handoff::Accept(listener);
                    std::optional<std::string> path;
                    // The same pollfd now watches the connection. The path may arrive in pieces,
                    // so the loop receives until it is complete, and gives up when ten seconds
                    // pass with nothing to read.
                    ready.fd = connection;
                    while (!path && ::poll(&ready, 1, 10000) == 1) path = platform::handoff::Receive(connection);
                    platform::handoff::Close(connection);
                    return path.value_or("");
                });
                const bool started = h.Start();
                // Waiting for the thread first ensures that it has finished with the listener
                // before that is closed.
                const std::string handed = earlier.get();
                platform::handoff::StopListening(listener);
                ::close(fd);
                const bool boxed = h.Ui().LastMessage() && h.Ui().LastMessage()->text == "Lentaro is already running!";
                // A path handed over ends with the ordinary exit status and no box; with nobody
                // listening, the start falls back to the box and the already-running status.
                const bool ok = listening ? handed == "/music/solo.flac" && h.StartExitCode() == shell::kExitClosed && !boxed
                                          : h.StartExitCode() == shell::kExitAlreadyRunning && boxed;
                if (started || !ok || h.Ui().FindWindow("Lentaro") || !h.TempFiles().empty()) std::_Exit(4);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Shutdown, WhileRecordingStopsTheRecordingBeforeReleasing) {
    Harness h;
    h.Click(ids::kWaveRec);
    h.Advance(1500);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording);
    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.Disc().IsOpen() == false);
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_FALSE(h.ReadSettingsFile().empty());
    // Closing in the middle of a recording neither asks nor complains.
    EXPECT_TRUE(h.Messages().empty());
}

TEST(Shutdown, WhilePlayingStopsPlaybackAndClosesTheOutput) {
    Harness h;
    RecordFor(h, 2000);
    h.Click(ids::kWavePlay);
    // Only 300 ms into a recording of two seconds, so playback cannot have ended by itself before
    // the close.
    h.Advance(300);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
    EXPECT_EQ(h.Close(), 0);
    EXPECT_EQ(h.Devices().OpenOutputs(), 0);
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_TRUE(h.Messages().empty());
}

TEST(Shutdown, FileExitClosesLikeTheCloseBox) {
    Harness h;
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuExit));
    EXPECT_FALSE(h.WindowAlive());
    // The window is already gone here; Close still yields the exit status of the finished run.
    EXPECT_EQ(h.Close(), 0);
    EXPECT_EQ(h.ReadSettingsFile(), kDefaultsFile);
}

TEST(Shutdown, ASignalClosesThroughTheOrdinaryShutdown) {
    shell::InstallCloseSignals();
    // Every signal ends its run, so each one gets a new harness, while the handlers installed once
    // above serve all three.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        Harness h;
        std::raise(sig);
        // raise returns only after the handler has run, so a window still alive here shows that
        // the handler itself closes nothing. The close follows once events are handled during the
        // 200 ms below.
        EXPECT_TRUE(h.WindowAlive());  // nothing happens inside the handler
        h.Advance(200);
        EXPECT_FALSE(h.WindowAlive()) << sig;
        EXPECT_EQ(h.Close(), 0);
        EXPECT_EQ(h.ReadSettingsFile(), kDefaultsFile);
        EXPECT_TRUE(h.TempFiles().empty());
    }
    // Handlers belong to the whole process; left in place, they would keep an interrupt from
    // ending the test program during later tests.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

TEST(Shutdown, ACloseDuringTheConversionCancelsItAndClosesWhenItHasEnded) {
    Harness h;
    h.Click(ids::kWaveRec);
    h.Advance(6000);
    bool aliveDuring = false;
    // The hook is set before Stop is clicked because the conversion runs within that click. The
    // flag starts as false, so the test also fails if the hook is not called.
    h.DuringConversion([&] {
        h.Ui().Close(h.Main());
        // Both must outlast the close request: the running conversion still works with the
        // session, so releasing it has to wait until the conversion has ended.
        aliveDuring = h.WindowAlive() && shell::TheMainWindow().Session() != nullptr;
    });
    h.Click(ids::kWaveStop);  // ends the recording; the conversion runs
    EXPECT_TRUE(aliveDuring);
    EXPECT_TRUE(shell::ConversionProgress().Cancelled());
    EXPECT_FALSE(h.WindowAlive());  // closed once the conversion had ended
    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_FALSE(h.ReadSettingsFile().empty());
}

}  // namespace
