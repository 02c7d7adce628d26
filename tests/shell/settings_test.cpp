// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/faults.h"

namespace {

// Without `engine` the file has no Engine key, as one written before it existed.
std::string File(const std::string& focus, const std::string& fft, const std::string& rate,
                 const std::string& stretch, const std::string& bits, const std::string& play,
                 const std::string& engine = "") {
    // The Wave section comes last and ends in a newline, so a caller can append further lines,
    // such as an Engine key of its own, and they still belong to [Wave Settings].
    return "[CD Settings]\nFocus On Stop=" + focus + "\n[Wave Settings]\nFFT Size=" + fft +
           "\nSample Frequency=" + rate + "\nSlow Down Factor=" + stretch + "\nBits Per Sample=" + bits +
           "\nPlay File=" + play + "\n" + (engine.empty() ? "" : "Engine=" + engine + "\n");
}

// What a run writes: the keys above, the live speed and pitch and the
// climb's two at their defaults.
std::string Written(const std::string& focus, const std::string& fft, const std::string& rate,
                    const std::string& stretch, const std::string& bits, const std::string& play,
                    const std::string& engine, const std::string& climb = "Climb To Full Speed=0\nPasses Per Step=3\n") {
    // The climb keys go at the very end, after Engine. The tests compare the whole file as one
    // string, so the order of keys here has to be the order in which the program writes them.
    std::string file = File(focus, fft, rate, stretch, bits, play, engine) + climb;
    // Inserting just before the Wave header places the three live keys at the end of [CD
    // Settings], after Focus On Stop.
    file.insert(file.find("[Wave Settings]"), "Live Speed=100\nLive Pitch=0\nLive Climb Step=5\n");
    return file;
}

// One settings file and what must be loaded from it. The numbers are list indexes, not the values
// behind them: rate 2 means 22050 Hz. The name becomes part of the test's name, where googletest
// wants only letters, digits and underscores.
struct Stored {
    const char* name;
    std::string file;
    int focus, fft, rate, stretch, bits, play;
};

class StoredValues : public testing::TestWithParam<Stored> {};

TEST_P(StoredValues, AreReadByTheirFirstCharacterWithinTheirLists) {
    const Stored& s = GetParam();
    Harness h(Harness::WithSettings(s.file));
    ASSERT_TRUE(h.Started());
    EXPECT_EQ(h.Cd().FocusOnStop(), s.focus);
    EXPECT_EQ(h.Wave().Settings().fftSizeIndex, s.fft);
    EXPECT_EQ(h.Wave().Settings().rateIndex, s.rate);
    // The settings hold a step rather than an index, so it is turned back into its list position
    // before comparing.
    EXPECT_EQ(conversion::StepIndex(h.Wave().Settings().step), s.stretch);
    EXPECT_EQ(h.Wave().Settings().bitsIndex, s.bits);
    EXPECT_EQ(h.Wave().PlayedFileIndex(), s.play);
    // Play File 0 ticks Octave Down and 1 ticks Real Pitch; checking both items shows that exactly
    // one of them is ticked.
    EXPECT_EQ(h.MenuChecked(ids::kMenuOctaveDown), s.play == 0);
    EXPECT_EQ(h.MenuChecked(ids::kMenuRealPitch), s.play == 1);
    // The format block follows the loaded indexes.
    const uint32_t rates[] = {8000, 11025, 22050, 44100};
    EXPECT_EQ(h.Wave().Format()->samplesPerSec, rates[s.rate]);
    EXPECT_EQ(h.Wave().Format()->bitsPerSample, s.bits == 0 ? 8 : 16);
}

// "Missing" gives the defaults: 0, 1, 2, 3, 0, 1. "Stored" differs from them in each field, so a
// key that was not read would show. Focus On Stop has no list to overrun, which is why its 9 is
// kept in "PastTheLists" while the other five fall back.
INSTANTIATE_TEST_SUITE_P(
    Shell, StoredValues,
    testing::Values(
        Stored{"Stored", File("1", "3", "0", "6", "1", "0"), 1, 3, 0, 6, 1, 0},
        Stored{"Missing", "", 0, 1, 2, 3, 0, 1},
        Stored{"OtherSectionsOnly", "[Other]\nFFT Size=3\n", 0, 1, 2, 3, 0, 1},
        // Two characters read: "12" is 1, "-1" is 0, a letter is 0.
        Stored{"CutToOneCharacter", File("12", "-1", "x", "12", "-1", "0"), 1, 0, 0, 1, 0, 0},
        // Digits past the end of a list fall back to the key's default.
        Stored{"PastTheLists", File("9", "4", "9", "7", "2", "5"), 9, 1, 2, 3, 0, 1}),
    [](const testing::TestParamInfo<Stored>& info) { return std::string(info.param.name); });

// The value 9 is neither replaced by a default nor normalised: Play moves the focus to the Stop
// button, and closing writes the same 9 again.
TEST(Settings, FocusOnStopNineActsAsStopAndIsWrittenBack) {
    Harness h(Harness::WithSettings(File("9", "1", "2", "3", "0", "1", "1")));
    h.Click(ids::kCdPlay);
    EXPECT_EQ(h.Focused(), ids::kCdStop);
    h.Close();
    EXPECT_EQ(h.ReadSettingsFile(), Written("9", "1", "2", "3", "0", "1", "1"));
}

TEST(Settings, ChangesOfTheRunAreWrittenAtShutdownOnly) {
    Harness h;
    // The handler is set up before the menu command that opens the dialog, and fills it in when it
    // appears.
    h.OnDialog("WaveSettings", [&](platform::WindowHandle d) {
        h.Ui().ListSelect(d, ids::kSampleFrequencyList, 3);
        h.Ui().ListSelect(d, ids::kTimeStretchList, 6);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));
    // Both changes are already in effect here, yet the file still reads as empty; only Close
    // writes it.
    EXPECT_EQ(h.ReadSettingsFile(), "");
    h.Close();
    // Rate 3 and stretch 6 come from the dialog and Play File 0 from the Octave Down menu; the
    // rest are defaults.
    EXPECT_EQ(h.ReadSettingsFile(), Written("0", "1", "3", "6", "0", "0", "1"));
}

// "0" is Classic; "1", no key at all and anything else is Studio. The value
// goes back as its digit.
TEST(Settings, TheEngineKey) {
    using conversion::ConversionEngine;
    // A null `stored` means that the key is absent, while an empty string means that the key is
    // there with no value.
    struct Case { const char* stored; ConversionEngine engine; const char* written; };
    const Case cases[] = {
        {"0", ConversionEngine::Classic, "0"}, {"1", ConversionEngine::Studio, "1"},
        {nullptr, ConversionEngine::Studio, "1"}, {"2", ConversionEngine::Studio, "1"},
        {"x", ConversionEngine::Studio, "1"}, {"", ConversionEngine::Studio, "1"},
        {"01", ConversionEngine::Classic, "0"}, {"-0", ConversionEngine::Studio, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no key)");
        // The key is appended by hand because File() leaves Engine out when given an empty string,
        // which would turn the empty-value case into the no-key case. "01" counts as Classic and
        // is written back as plain "0", while "-0" is Studio, as its first character is not 0.
        const std::string file = c.stored ? File("0", "1", "2", "3", "0", "1", "") + "Engine=" + c.stored + "\n"
                                          : File("0", "1", "2", "3", "0", "1");
        Harness h(Harness::WithSettings(file));
        ASSERT_TRUE(h.Started());
        EXPECT_EQ(h.Wave().Settings().engine, c.engine);
        h.Close();
        EXPECT_EQ(h.ReadSettingsFile(), Written("0", "1", "2", "3", "0", "1", c.written));
    }
}

// Whole numbers within their ranges are kept; anything else is the default.
TEST(Settings, TheLiveSpeedAndPitchKeys) {
    // A null pointer leaves the key out of the file. The accepted ranges are 25 to 150 for speed
    // and -1200 to 1200 for pitch, ends included. A value outside is not clamped: 24 gives 100,
    // not 25. Trailing text also spoils a number, so "80 %" gives 100, but a leading plus sign is
    // allowed.
    struct Case { const char* speed; const char* pitch; int readSpeed; int readPitch; };
    const Case cases[] = {
        {"25", "-1200", 25, -1200}, {"150", "1200", 150, 1200}, {"75", "100", 75, 100},
        {"24", "-1201", 100, 0},    {"151", "1201", 100, 0},    {"0", "0", 100, 0},
        {"x", "x", 100, 0},         {"", "", 100, 0},           {"80 %", "50 cents", 100, 0},
        {"99999999999", "-99999999999", 100, 0}, {nullptr, nullptr, 100, 0}, {"+60", "-7", 60, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed ? c.speed : "(none)") + " / " + (c.pitch ? c.pitch : "(none)"));
        std::string file = "[CD Settings]\nFocus On Stop=0\n";
        if (c.speed) file += std::string("Live Speed=") + c.speed + "\n";
        if (c.pitch) file += std::string("Live Pitch=") + c.pitch + "\n";
        Harness h(Harness::WithSettings(file));
        ASSERT_TRUE(h.Started());
        EXPECT_EQ(h.Cd().LiveSpeed(), c.readSpeed);
        EXPECT_EQ(h.Cd().LivePitch(), c.readPitch);
        h.Close();
        const std::string written = h.ReadSettingsFile();
        // The newline is part of the search, so that a longer number starting with the same digits
        // cannot match.
        EXPECT_NE(written.find("Live Speed=" + std::to_string(c.readSpeed) + "\n"), std::string::npos) << written;
        EXPECT_NE(written.find("Live Pitch=" + std::to_string(c.readPitch) + "\n"), std::string::npos) << written;
    }
}

// The file has none of the program's own keys. Finding Play File=1 afterwards proves that a write
// took place, so the surviving lines were kept through it.
TEST(Settings, KeepTheOtherLinesOfAnExistingFile) {
    Harness h(Harness::WithSettings("; mine\n[Extra]\nKey=Value\n"));
    h.Close();
    const std::string file = h.ReadSettingsFile();
    EXPECT_NE(file.find("; mine"), std::string::npos);
    EXPECT_NE(file.find("Key=Value"), std::string::npos);
    EXPECT_NE(file.find("Play File=1"), std::string::npos);
}

// A settings file that is there but cannot be used keeps every line it has:
// the run goes on with the defaults and says once, on standard error, why.
TEST(Settings, AFileThatCannotBeUsedIsLeftAsItIs) {
    // The stored values differ from the defaults, FFT Size 3 against 1 and Play File 0 against 1,
    // so the checks after the start can tell whether any of them were taken.
    const std::string kept = "; mine\n" + File("1", "3", "0", "6", "1", "0") + "[Extra]\nKey=Value\n";
    struct Case { const char* name; std::string file; bool failReads; const char* why; };
    const Case cases[] = {
        {"unreadable", kept, true, "cannot be read"},
        {"too large", kept + std::string(2 << 20, '\n'), false, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start is deferred so that the file, the failing read and the capture of standard
        // error are all in place before the settings are loaded.
        Harness h(Harness::Deferred());
        std::ofstream(h.SettingsPath()) << c.file;
        if (c.failReads) FailReadsOf("LENTARO.INI");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(h.Start());
        EXPECT_EQ(h.Wave().Settings().fftSizeIndex, 1);  // the defaults
        EXPECT_EQ(h.Wave().PlayedFileIndex(), 1);
        h.ChooseMenu(161);
        h.Close();
        const std::string err = testing::internal::GetCapturedStderr();
        // The read hook is removed before the file is read back for comparison, and so that it
        // does not carry over into the next case.
        platform::files::SetReadHook(nullptr, nullptr);
        // One newline means one line of output for the whole run, from start to close.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_NE(err.find(h.SettingsPath()), std::string::npos) << err;
        // The comparison covers the whole file, so a single key added at closing would fail it.
        EXPECT_EQ(h.ReadSettingsFile(), c.file);
        ASSERT_EQ(h.Messages().size(), 1u) << "said in a box too";
        EXPECT_NE(h.Messages()[0].find(c.why), std::string::npos) << h.Messages()[0];
    }
}

// A file just under the size that is read back: the keys the run would add
// push it over, so nothing is written and a box says the settings are lost.
TEST(Settings, AWriteThatWouldOutgrowTheReadableSizeIsRefusedAndSaid) {
    // The comment line takes 2 + 1048556 + 1 = 1048559 bytes, 17 short of 1 MiB. It can still be
    // loaded, but a section header and one key are already enough to pass the limit.
    const std::string padding = "; " + std::string((1 << 20) - 20, 'x') + "\n";
    Harness h(Harness::WithSettings(padding));
    ASSERT_TRUE(h.Started());
    // No message so far shows that the file was accepted at the start, so the box checked below
    // comes from closing.
    EXPECT_TRUE(h.Messages().empty());
    h.Close();
    // The refused write leaves the old content whole, neither cut short nor partly replaced.
    EXPECT_EQ(h.ReadSettingsFile(), padding);
    ASSERT_EQ(h.Messages().size(), 1u);
    EXPECT_NE(h.Messages()[0].find("could not be saved"), std::string::npos) << h.Messages()[0];
    EXPECT_NE(h.Messages()[0].find("larger than 1 MiB"), std::string::npos) << h.Messages()[0];
}

}  // namespace
