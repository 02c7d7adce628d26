// SPDX-License-Identifier: GPL-3.0-or-later
// Named loops of a source: added from the cycle, renamed, deleted, chosen as
// the cycle in the Loops dialog or with the next and previous loop keys, kept
// in LENTARO.INI with the source's recent entry across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "disc/disc_player.h"
#include "resources/control_ids.h"
#include "shell/named_loops.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::PackTmsf;
using platform::WindowHandle;

// The demo disc, opened from the File menu, so that it has a recent entry.
void OpenDemo(Harness& h) { ASSERT_TRUE(h.ChooseMenu(ids::kMenuOpenDemo)); }

void TypeCycle(Harness& h, int track, const char* start, const char* end) {
    h.Select(ids::kTrackList, track - 1);
    h.Type(ids::kCycleStartField, start);
    h.Enter(ids::kCycleStartField);
    h.Type(ids::kCycleEndField, end);
    h.Enter(ids::kCycleEndField);
}

// The Loops dialog, run through `script`; what it showed on opening.
struct Shown {
    std::vector<std::string> loops;
    std::string note;
};
Shown InLoops(Harness& h, const std::function<void(WindowHandle)>& script) {
    Shown shown;
    h.OnDialog("Loops", [&](WindowHandle d) {
        shown.loops = h.Ui().ListItems(d, ids::kLoopList);
        script(d);
        if (h.Ui().IsAlive(d)) shown.note = h.Ui().Text(d, ids::kLoopNote);
    });
    EXPECT_TRUE(h.ChooseMenu(ids::kMenuLoops));
    return shown;
}

void Add(Harness& h) {
    InLoops(h, [&](WindowHandle d) { h.Ui().Click(d, ids::kLoopAdd); });
}

std::string Fifty() {
    std::string ini = "[Recent Sources]\nSource1=\"demo\"\nPassage1=1 0:00 0:44\n";
    for (int n = 0; n < 50; ++n)
        ini += "Loop1." + std::to_string(n + 1) + "=4 0:" + std::to_string(10 + n) + ":00 1:19:00 \"bar " +
               std::to_string(n + 1) + "\"\n";
    return ini;
}

TEST(NamedLoops, LoopsAddedRenamedAndChosenSurviveARestart) {
    std::string settings;
    {
        Harness h;
        OpenDemo(h);
        TypeCycle(h, 2, "0:10.4", "0:15");
        Add(h);
        // The proposed name is the passage's times; Enter in the name field renames.
        const Shown shown = InLoops(h, [&](WindowHandle d) {
            EXPECT_EQ(h.Ui().Text(d, ids::kLoopNameField), "0:10.4-0:15.0");
            h.Ui().Type(d, ids::kLoopNameField, "  Verse one  ");
            h.Ui().Key(d, ids::kLoopNameField, platform::kKeyEnter);
            EXPECT_TRUE(h.Ui().IsAlive(d));
            h.Ui().Click(d, ids::kDialogCancel);
        });
        EXPECT_EQ(shown.loops, (std::vector<std::string>{"0:10.4-0:15.0"}));
        TypeCycle(h, 1, "0:05", "0:08");
        Add(h);
        // Adding the same passage again is refused and says which loop it is.
        const Shown again = InLoops(h, [&](WindowHandle d) { h.Ui().Click(d, ids::kLoopAdd); });
        EXPECT_EQ(again.loops, (std::vector<std::string>{"0:05.0-0:08.0", "Verse one"}));
        EXPECT_EQ(again.note, "This passage is already the loop \"0:05.0-0:08.0\".");
        ASSERT_EQ(h.Close(), 0);
        settings = h.ReadSettingsFile();
    }
    EXPECT_NE(settings.find("Loop1.1=1 0:05:00 0:08:00 \"0:05.0-0:08.0\"\nLoop1.2=2 0:10:30 0:15:00 \"Verse one\"\n"),
              std::string::npos)
        << settings;

    Harness h(Harness::WithSettings(settings));
    h.Disc().CaptureOutput(44100);
    const Shown shown = InLoops(h, [&](WindowHandle d) {
        h.Ui().Select(d, ids::kLoopList, 1);
        h.Ui().Click(d, ids::kDialogOk);
    });
    EXPECT_EQ(shown.loops, (std::vector<std::string>{"0:05.0-0:08.0", "Verse one"}));
    EXPECT_EQ(h.ListSelection(ids::kTrackList), 1);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:10.4");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:15");
    EXPECT_TRUE(h.Checked(ids::kCdCycleBox)) << "a chosen loop loops";
    EXPECT_EQ(h.Cd().CycleStart(), PackTmsf(2, 0, 10, 30));

    // Delete takes the chosen entry; the file then holds one loop.
    InLoops(h, [&](WindowHandle d) {
        h.Ui().Select(d, ids::kLoopList, 0);
        h.Ui().Click(d, ids::kLoopDelete);
        EXPECT_EQ(h.Ui().ListItems(d, ids::kLoopList), (std::vector<std::string>{"Verse one"}));
        h.Ui().Type(d, ids::kLoopNameField, "   ");
        h.Ui().Click(d, ids::kLoopRename);
        EXPECT_EQ(h.Ui().Text(d, ids::kLoopNote), "Type a name for the loop first.");
        EXPECT_EQ(h.Ui().ListItems(d, ids::kLoopList), (std::vector<std::string>{"Verse one"}));
        h.Ui().Click(d, ids::kDialogCancel);
    });
    ASSERT_EQ(h.Close(), 0);
    const std::string after = h.ReadSettingsFile();
    EXPECT_NE(after.find("Loop1.1=2 0:10:30 0:15:00 \"Verse one\"\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("Loop1.2="), std::string::npos) << after;
    // The chosen loop is the passage the source comes back with, to the frame.
    EXPECT_NE(after.find("Passage1=2 0:10:30 0:15:00\n"), std::string::npos) << after;
    Harness again(Harness::WithSettings(after));
    EXPECT_EQ(again.Text(ids::kCycleStartField), "00:10.4");
    EXPECT_EQ(again.Cd().CycleStart(), PackTmsf(2, 0, 10, 30));
    EXPECT_EQ(again.Cd().CycleEnd(), PackTmsf(2, 0, 15, 0));
}

TEST(NamedLoops, FiftyAreKeptAndTheFiftyFirstIsRefusedWithAClearMessage) {
    Harness h(Harness::WithSettings(Fifty()));
    TypeCycle(h, 3, "0:01", "0:02");
    const Shown shown = InLoops(h, [&](WindowHandle d) { h.Ui().Click(d, ids::kLoopAdd); });
    EXPECT_EQ(shown.loops.size(), 50u);
    EXPECT_EQ(shown.note, "A source keeps at most 50 loops: delete one to add another.");
    // One deleted makes room: the new loop takes its place in the order of the disc.
    InLoops(h, [&](WindowHandle d) {
        h.Ui().Select(d, ids::kLoopList, 49);
        h.Ui().Click(d, ids::kLoopDelete);
        h.Ui().Click(d, ids::kLoopAdd);
        const std::vector<std::string> now = h.Ui().ListItems(d, ids::kLoopList);
        ASSERT_EQ(now.size(), 50u);
        EXPECT_EQ(now[0], "0:01.0-0:02.0");
        EXPECT_EQ(now[1], "bar 1");
        EXPECT_EQ(h.Ui().Text(d, ids::kLoopNote), "");
        h.Ui().Click(d, ids::kDialogCancel);
    });
    ASSERT_EQ(h.Close(), 0);
    const std::string ini = h.ReadSettingsFile();
    EXPECT_NE(ini.find("Loop1.1=3 0:01:00 0:02:00 \"0:01.0-0:02.0\"\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Loop1.50=4 0:58:00 1:19:00 \"bar 49\"\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("bar 50"), std::string::npos);
    EXPECT_EQ(ini.find("Loop1.51"), std::string::npos);
}

// The keys move the cycle to the next and the previous loop in the order of
// the disc, round at the ends, and the playing CD goes on with that passage.
TEST(NamedLoops, NextAndPreviousLoopKeysMoveTheCycleAndTheCdPlaysThoseFrames) {
    Harness::Options options = Harness::WithSettings(
        "[Recent Sources]\nSource1=demo\nPassage1=2 0:20 0:30\nLoop1.1=1 0:02:00 0:04:00 \"one\"\n"
        "Loop1.2=4 0:30:15 0:33:00 \"four\"\nLoop1.3=2 0:40:00 0:41:00 \"two\"\n");
    options.recAtReadSpeed = true;  // the test reads the disc's own frames to compare
    Harness h(options);
    auto press = [&](const char* keys) { return h.Ui().PressMenuKey(h.Main(), keys); };
    h.Click(ids::kCdPlay);
    h.Advance(500);
    struct Step {
        const char* keys;
        int track;
        const char* start;
        const char* end;
        const char* status;
    } steps[] = {
        {"Ctrl+PgDown", 2, "00:40", "00:41", "Loop 2 of 3: two"},
        {"Ctrl+PgDown", 4, "00:30.2", "00:33", "Loop 3 of 3: four"},
        {"Ctrl+PgDown", 1, "00:02", "00:04", "Loop 1 of 3: one"},
        {"Ctrl+PgUp", 4, "00:30.2", "00:33", "Loop 3 of 3: four"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.keys) + " to " + s.status);
        ASSERT_TRUE(press(s.keys));
        EXPECT_EQ(h.ListSelection(ids::kTrackList), s.track - 1);
        EXPECT_EQ(h.Text(ids::kCycleStartField), s.start);
        EXPECT_EQ(h.Text(ids::kCycleEndField), s.end);
        EXPECT_EQ(h.Text(ids::kStatusBar), s.status);
        h.Advance(300);
    }
    // Heard from the key on: the loop's own frames from its start, and again
    // from its start after its end.
    h.Disc().CaptureOutput(44100 * 4);
    ASSERT_TRUE(press("Ctrl+PgUp"));  // back to "two", track 2 0:40 to 0:41
    h.Advance(2500);
    const std::vector<int16_t> heard = h.Disc().CapturedOutput();
    uint64_t from = 0, to = 0;
    ASSERT_TRUE(h.Disc().PassageFrames(PackTmsf(2, 0, 40, 0), PackTmsf(2, 0, 41, 0), &from, &to));
    ASSERT_EQ(to - from, 44100u);
    std::vector<int16_t> passage(2 * 44100);
    h.Disc().ReadPassage(from, passage.data(), 44100);
    ASSERT_GT(std::count_if(passage.begin(), passage.end(), [](int16_t v) { return v > 1000; }), 1000) << "silence";
    ASSERT_GE(heard.size(), 2u * 2 * 44100);
    const size_t join = 2 * 300;  // the crossfade at the loop's end
    EXPECT_TRUE(std::equal(passage.begin(), passage.end() - join, heard.begin())) << "the first pass";
    EXPECT_TRUE(std::equal(passage.begin(), passage.end() - join, heard.begin() + 2 * 44100)) << "the second pass";
}

TEST(NamedLoops, NamesWithHostileCharactersComeBackAsTheyWereTyped) {
    const std::string longName(200, 'x');
    struct Case {
        std::string typed, kept;
    } cases[] = {
        {"Solo = [A] ; \"take 2\"", "Solo = [A] ; \"take 2\""},
        {"two\nlines\r\tand\x1b[31m red", "two lines and red"},
        {"back\\slash \\x41", "back\\slash \\x41"},
        {"[Recent Sources]", "[Recent Sources]"},
        {longName, std::string(80, 'x')},
        {std::string(80, '='), std::string(80, '=')},  // the longest line the file holds
        {std::string(79, 'a') + "\xc3\xa9", std::string(79, 'a')},  // not cut within a character
    };
    std::string settings;
    {
        Harness h;
        OpenDemo(h);
        for (size_t i = 0; i < std::size(cases); ++i) {
            TypeCycle(h, 1, ("0:0" + std::to_string(i)).c_str(), "0:20");
            InLoops(h, [&](WindowHandle d) {
                h.Ui().Click(d, ids::kLoopAdd);
                // Typed as a paste would: the field takes what the window system gives it.
                h.Ui().SetText(d, ids::kLoopNameField, cases[i].typed);
                h.Ui().Click(d, ids::kLoopRename);
                h.Ui().Click(d, ids::kDialogCancel);
            });
        }
        ASSERT_EQ(h.Close(), 0);
        settings = h.ReadSettingsFile();
    }
    // One line a loop, none that the file could take for a section or a key of its own.
    size_t lines = 0;
    for (size_t at = settings.find("\nLoop1."); at != std::string::npos; at = settings.find("\nLoop1.", at + 1)) ++lines;
    EXPECT_EQ(lines, std::size(cases)) << settings;
    for (const char* bad : {"\n[Recent Sources]\"", "\n[A]", "\nlines"}) EXPECT_EQ(settings.find(bad), std::string::npos);
    Harness h(Harness::WithSettings(settings));
    const Shown shown = InLoops(h, [](WindowHandle) {});
    ASSERT_EQ(shown.loops.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(shown.loops[i], cases[i].kept) << i;
}

// A line of the file this program would not have written is left out alone.
TEST(NamedLoops, DamagedLinesAreLeftOut) {
    for (const char* line : {"1 0:02:00 0:04:00 name", "1 0:02:00 0:04:00 \"\"", "1 0:04:00 0:02:00 \"back\"",
                             "0 0:02:00 0:04:00 \"no track\"", "1 0:02:75 0:04:00 \"frame 75\"",
                             "1 0:60:00 1:04:00 \"second 60\"", "1 0:02 0:04 \"old form\"", "1 0:02:00 0:04:00 \"open"}) {
        EXPECT_FALSE(shell::ParseLoop(line)) << line;
    }
    const auto loop = shell::ParseLoop("2 1:02:74 1:03:00   \"  \\x5bsp\\x0aaced\\x5d \"");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->name, "[sp aced]");
    EXPECT_EQ(loop->start, PackTmsf(2, 1, 2, 74));
    EXPECT_EQ(shell::FormatLoop(*loop), "2 1:02:74 1:03:00 \"\\x5bsp aced\\x5d\"");
}

// A loop kept for a file that has changed since may no longer fit its disc:
// the keys pass it by, the dialog says why it cannot be the cycle, and the
// cycle stays as it was.
TEST(NamedLoops, ALoopPastTheEndOfItsTrackIsPassedByOrRefused) {
    const std::string kept = "[Recent Sources]\nSource1=demo\nPassage1=1 0:01 0:03\n"
                             "Loop1.1=5 0:20:00 0:40:00 \"past the end\"\nLoop1.2=9 0:01:00 0:02:00 \"no track\"\n";
    {
        Harness h(Harness::WithSettings(kept + "Loop1.3=3 0:04:00 0:06:00 \"fits\"\n"));
        for (const char* keys : {"Ctrl+PgDown", "Ctrl+PgDown", "Ctrl+PgUp"}) {
            ASSERT_TRUE(h.Ui().PressMenuKey(h.Main(), keys));
            EXPECT_EQ(h.Text(ids::kStatusBar), "Loop 1 of 3: fits") << keys;
            EXPECT_EQ(h.Cd().CycleStart(), PackTmsf(3, 0, 4, 0));
        }
    }
    Harness h(Harness::WithSettings(kept));
    ASSERT_TRUE(h.Ui().PressMenuKey(h.Main(), "Ctrl+PgDown"));
    EXPECT_EQ(h.Text(ids::kStatusBar), "No loop of this source lies within a track of the disc.");
    EXPECT_EQ(h.Cd().CycleStart(), PackTmsf(1, 0, 1, 0));
    EXPECT_EQ(h.Cd().CycleEnd(), PackTmsf(1, 0, 3, 0));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03");
    const Shown shown = InLoops(h, [&](WindowHandle d) { h.Ui().Click(d, ids::kDialogOk); });
    EXPECT_EQ(shown.note, "This loop does not lie within a track of the disc.");
    EXPECT_EQ(h.Cd().CycleEnd(), PackTmsf(1, 0, 3, 0));
}

// Rec under the cycle records the passage to its end: the keys leave a
// running recording's cycle alone.
TEST(NamedLoops, TheCycleOfARunningRecordingStays) {
    Harness h(Harness::WithSettings("[Recent Sources]\nSource1=demo\nPassage1=1 0:01 0:03\n"
                                    "Loop1.1=2 0:04:00 0:09:00 \"two\"\n"));
    RecordCycle(h, 1, "0:01", "0:03");
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording);
    ASSERT_TRUE(h.Ui().PressMenuKey(h.Main(), "Ctrl+PgDown"));
    EXPECT_EQ(h.Text(ids::kStatusBar), "The cycle cannot change while a recording runs.");
    EXPECT_EQ(h.Cd().CycleStart(), PackTmsf(1, 0, 1, 0));
    h.Advance(7000);
    EXPECT_EQ(h.Wave().File(0).length, 2u * 22050) << "the recording is the passage it began with";
}

TEST(NamedLoops, WithoutAnOpenedSourceTheDialogSaysWhereLoopsAreKept) {
    Harness h;  // the demo disc by default: no recent entry
    EXPECT_TRUE(h.ChooseMenu(ids::kMenuLoops));
    EXPECT_EQ(h.Messages().back(), "Loops are kept for a source you open from the File menu: open one first.");
    ASSERT_TRUE(h.Ui().PressMenuKey(h.Main(), "Ctrl+PgDown"));
    EXPECT_EQ(h.Text(ids::kStatusBar), "No loops kept for this source: Practice > Loops... adds the cycle as one.");
}

}  // namespace
