// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP close the program in its ordinary way whatever
// is up: a box, a modal dialog, the progress window of a conversion, a box of
// start-up before the main window exists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <csignal>
#include <functional>
#include <string>

#include "platform/files.h"
#include "resources/control_ids.h"
#include "shell/close_signals.h"
#include "shell/progress_window.h"
#include "shell/startup.h"
#include "testing/faults.h"
#include "testing/virtual_time.h"
#include "tests/shell/shell_test_support.h"

namespace {

using shell::ConversionProgress;
using shell::InstallCloseSignals;
using shell::kExitAlreadyRunning;
using shell::kExitClosed;
using shell::kExitStartFailed;

// Raises a signal once virtual time reaches a moment, whatever loop runs then.
class SignalAt : public platform::VirtualTime::Listener {
public:
    // The listener list holds this object's address, so it registers on construction, unregisters
    // in the destructor and can't be copied. Keep it in a scope that covers the loop meant to be
    // interrupted.
    SignalAt(uint64_t atMs, int sig) : at_(atMs), sig_(sig) { platform::VirtualTime::Instance().AddListener(this, 0); }
    ~SignalAt() override { platform::VirtualTime::Instance().RemoveListener(this); }
    SignalAt(const SignalAt&) = delete;
    SignalAt& operator=(const SignalAt&) = delete;
    void AdvanceTo(uint64_t nowMs) override {
        if (raised_ || nowMs < at_) return;
        // Set before the raise, because std::raise runs the handler before it returns. Should that
        // lead back here, the signal isn't sent a second time.
        raised_ = true;
        std::raise(sig_);
    }
    bool Raised() const { return raised_; }

private:
    uint64_t at_;
    int sig_;
    bool raised_ = false;
};

// Installs the handlers before each test and puts the default actions back afterwards, so a stray
// signal in a later test ends the process instead of being taken for a request to close.
class CloseSignals : public testing::Test {
protected:
    void SetUp() override { InstallCloseSignals(); }
    void TearDown() override {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    }
};

// What stays up for a minute unless the signal ends it.
constexpr uint32_t kUserAwayMs = 60000;

// The first write of the recording fails: the disk-full box of a recording.
int64_t FailFirstWrite(platform::files::FileHandle, uint32_t, void* context) {
    // The context is the caller's flag: the first call sets it and returns -1 as a failed write,
    // later ones let the real write run. The caller must clear the flag before installing the
    // hook.
    bool& failed = *static_cast<bool*>(context);
    if (failed) return platform::files::kRunNormally;
    failed = true;
    return -1;
}

struct WhileUp {
    const char* name;
    int signal;
    // Shows what is up, with the signal raised while it is; returns the
    // virtual time the signal came at.
    std::function<uint64_t(Harness&)> act;
};

class SignalWhileUp : public CloseSignals, public testing::WithParamInterface<WhileUp> {};

// Each case leaves something up and returns the moment of its signal. The loop allows 6000 steps
// of 10 ms, a full minute like kUserAwayMs, so a box that merely timed out would still close the
// window but miss the limit of 1000 ms. Settings written and temporary files gone show that the
// ordinary shutdown ran.
TEST_P(SignalWhileUp, ClosesTheProgramInTheOrdinaryWayWithinASecond) {
    Harness h;
    const uint64_t signalledAt = GetParam().act(h);
    for (int i = 0; i < 6000 && h.WindowAlive(); ++i) h.Advance(10);
    ASSERT_FALSE(h.WindowAlive());
    EXPECT_LT(h.Ui().Now() - signalledAt, 1000u);
    EXPECT_EQ(h.Close(), kExitClosed);
    EXPECT_FALSE(h.ReadSettingsFile().empty());
    EXPECT_TRUE(h.TempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shell, SignalWhileUp,
    testing::Values(
        WhileUp{"AboutBox", SIGTERM,
                [](Harness& h) {
                    h.Ui().SetMessageDwell(kUserAwayMs);
                    const uint64_t at = h.Ui().Now() + 300;
                    // Must exist before the menu is chosen: the box runs its own loop inside
                    // ChooseMenu, and virtual time reaches the signal there.
                    SignalAt signal(at, SIGTERM);
                    h.ChooseMenu(ids::kMenuAbout);
                    EXPECT_EQ(h.Messages().size(), 1u);
                    return at;
                }},
        WhileUp{"DiskFullBoxOfARecording", SIGINT,
                [](Harness& h) {
                    // Static so that the flag the hook points at outlives this call, and therefore
                    // cleared by hand on each run.
                    static bool failed;
                    failed = false;
                    platform::files::SetWriteHook(&FailFirstWrite, &failed);
                    h.Ui().SetMessageDwell(kUserAwayMs);
                    h.Click(ids::kWaveRec);
                    const uint64_t at = h.Ui().Now() + 4000;  // the first buffer came at 2.9 s
                    SignalAt signal(at, SIGINT);
                    // Runs 100 ms past the signal. The box has then been up for about 1.1 s, from
                    // the failed write at 2.9 s to the signal at 4 s.
                    h.Advance(4100);
                    EXPECT_EQ(h.Messages(), std::vector<std::string>{"Could not write data to temporary file!"});
                    platform::files::SetWriteHook(nullptr, nullptr);
                    return at;
                }},
        WhileUp{"ModalDialog", SIGHUP,
                [](Harness& h) {
                    uint64_t at = 0;
                    // The callback runs while the dialog is up, so the signal is raised directly
                    // and the time noted there. One millisecond of virtual time is enough for the
                    // dialog to go.
                    h.OnDialog("CDSettings", [&](platform::WindowHandle dialog) {
                        at = h.Ui().Now();
                        std::raise(SIGHUP);
                        h.Ui().Advance(1);
                        EXPECT_FALSE(h.Ui().IsVisible(dialog)) << "the dialog went at once";
                    });
                    h.ChooseMenu(ids::kMenuCdSettings);
                    return at;
                }},
        WhileUp{"Conversion", SIGTERM,
                [](Harness& h) {
                    h.Click(ids::kWaveRec);
                    h.Advance(6000);
                    uint64_t at = 0;
                    // Registered before Stop is clicked, because the conversion runs within that
                    // click. The progress window must then report itself cancelled.
                    h.DuringConversion([&] {
                        at = h.Ui().Now();
                        std::raise(SIGTERM);
                    });
                    h.Click(ids::kWaveStop);
                    EXPECT_TRUE(ConversionProgress().Cancelled());
                    return at;
                }}),
    [](const testing::TestParamInfo<WhileUp>& info) { return std::string(info.param.name); });

// The box comes up inside Start, before there is a main window to close. The signal must end the
// box, and Start then fails as it would after a user's answer. Times are absolute here: 300 ms for
// the signal and under 1000 at the end, far short of the minute's dwell.
TEST_F(CloseSignals, EndTheNoRecordingDeviceBoxAndStartUpWithAFailure) {
    Harness h(Harness::Deferred());
    h.Devices().SetInputDeviceCount(0);
    h.Ui().SetMessageDwell(kUserAwayMs);
    SignalAt signal(300, SIGTERM);
    EXPECT_FALSE(h.Start());
    EXPECT_TRUE(signal.Raised());
    EXPECT_LT(h.Ui().Now(), 1000u);
    EXPECT_EQ(h.StartExitCode(), kExitStartFailed);
    EXPECT_EQ(h.Ui().FindWindow("Lentaro"), nullptr);
    EXPECT_TRUE(h.TempFiles().empty());
}

// With no window yet, the signal has to be remembered. Start still succeeds, and the first 10 ms
// of running close the window.
TEST_F(CloseSignals, BeforeTheWindowShowsCloseItAsSoonAsItRuns) {
    Harness h(Harness::Deferred());
    std::raise(SIGINT);
    ASSERT_TRUE(h.Start());
    h.Advance(10);
    EXPECT_FALSE(h.WindowAlive());
    EXPECT_EQ(h.Close(), kExitClosed);
    EXPECT_FALSE(h.ReadSettingsFile().empty());
    EXPECT_TRUE(h.TempFiles().empty());
}

// The lock is taken once per process, so this runs in a fresh one.
TEST(CloseSignalsDeathTest, EndTheAlreadyRunningBoxWithItsOwnStatus) {
    // The threadsafe style runs the test binary anew for the child instead of carrying on from a
    // fork. The child reports by exit status, as the parent can't see its expectations: 3 when the
    // lock could not be taken, 4 when a condition failed, 0 for success. An flock lock belongs to
    // the open file, so another open of the same file conflicts even within one process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCloseSignals();
            Harness h(Harness::Deferred());
            const std::string lock = h.TempDir() + "/../run/lentaro.lock";
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) std::_Exit(3);
            h.Ui().SetMessageDwell(kUserAwayMs);
            SignalAt signal(300, SIGTERM);
            const bool started = h.Start();
            std::_Exit(!started && signal.Raised() && h.Ui().Now() < 1000 && h.StartExitCode() == kExitAlreadyRunning
                           ? 0
                           : 4);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
