// SPDX-License-Identifier: GPL-3.0-or-later
// Opening one's own music from the File menu, by a drop and by the program's
// argument: each kind of source, refusals in a box, the recent list with its
// passages across a restart, the order of choice at start, the greying rules,
// and what the Save dialog proposes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "disc/generated_disc.h"
#include "disc/path_source.h"
#include "platform/path_handoff.h"
#include "platform/process.h"
#include "resources/control_ids.h"
#include "shell/save_names.h"
#include "tests/disc/audio_fixtures.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/harness.h"
#include "wave/wave_player.h"

namespace fs = std::filesystem;
using platform::disc::kFramesPerSector;

namespace {

// Sample frames in one second at the 44100 Hz the fixtures are written with, so 3 * kSecond asks
// Tone for 3 s.
constexpr size_t kSecond = 44100;

// A disc image of three tracks (6, 8 and 5 s) under a name of its own, with titles.
std::string MakeCue(const TempDir& dir, const std::string& name = "album") {
    std::vector<int16_t> data;
    for (auto [seconds, hz] : {std::pair{6, 330.0}, {8, 440.0}, {5, 550.0}}) {
        const std::vector<int16_t> tone = Tone(hz, seconds * kSecond);
        data.insert(data.end(), tone.begin(), tone.end());
    }
    WriteRaw(dir / (name + " data.bin"), data);
    // The tones lie end to end in one raw file, so the index times are running sums of their
    // lengths: 0, then 6, then 6 + 8 = 14 s. Track 3 gets no TITLE on purpose: the window title
    // test needs a track that falls back to the disc's. The stream is a temporary, so the sheet is
    // flushed and closed before the path is returned.
    std::ofstream(dir / (name + ".cue")) << "TITLE \"Practice Album\"\nFILE \"" << name << " data.bin\" BINARY\n"
                                         << "  TRACK 01 AUDIO\n    TITLE \"Warm-up\"\n    INDEX 01 00:00:00\n"
                                         << "  TRACK 02 AUDIO\n    TITLE \"Solo\"\n    INDEX 01 00:06:00\n"
                                         << "  TRACK 03 AUDIO\n    INDEX 01 00:14:00\n";
    return dir / (name + ".cue");
}

// The name may hold a folder, as in "set/a.flac", which the caller must have created first. A
// failed write is recorded as a test failure, but the path is returned all the same and the test
// goes on.
std::string MakeFlac(const TempDir& dir, const std::string& name, int seconds, const char* title = nullptr) {
    const std::string path = dir / name;
    EXPECT_TRUE(WriteSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(440.0, seconds * kSecond),
                               title));
    return path;
}

// The list shown when no source has been chosen. Tests compare against it to prove that a refused
// open changed nothing, so its lengths must match the demo disc's.
std::vector<std::string> Demo() {
    return {"Track 01  [00:45]", "Track 02  [01:00]", "Track 03  [00:30]", "Track 04  [01:20]", "Track 05  [00:25]"};
}

// Through File > Open... and the dialog's answer.
void OpenThroughDialog(Harness& h, const std::string& path) {
    // The answer has to be queued before the menu item is chosen, because the dialog asks for it
    // while ChooseMenu runs. The ASSERT leaves this helper alone and not the calling test, whose
    // own checks must then notice that nothing opened.
    h.AcceptNextOpen(path);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOpenFile));
}

// Times go in as m:ss and are read back from the fields as mm:ss, so "0:10" is later compared as
// "00:10".
void TypeCycle(Harness& h, const char* start, const char* end) {
    h.Type(ids::kCycleStartField, start);
    h.Enter(ids::kCycleStartField);
    h.Type(ids::kCycleEndField, end);
    h.Enter(ids::kCycleEndField);
}

// One window goes through all the kinds in turn, so each list that is checked also shows that
// nothing of the source before it was left behind.
TEST(OpenSource, EachKindRebuildsTheTrackListAsANewDiscDoes) {
    TempDir dir;
    const std::string cue = MakeCue(dir);
    const std::string flac = MakeFlac(dir, "riff.flac", 3, "Main Riff");
    fs::create_directory(dir / "set");
    // Different lengths, 2 and 4 s, let the track list show which file came first.
    MakeFlac(dir, "set/a.flac", 2);
    MakeFlac(dir, "set/b.flac", 4);
    // Stays empty when there is no encoder or the encoding fails; the MP3 steps below take that as
    // their sign to stand aside.
    std::string mp3;
    ASSERT_TRUE(WriteWav(dir / "take.wav", 44100, 2, Tone(440.0, 3 * kSecond)));
    const std::string lame = "lame --quiet '" + (dir / "take.wav") + "' '" + (dir / "take.mp3") + "' 2>/dev/null";
    // The lookup runs first, and && keeps the encoder from being started when it was not found.
    if (std::system("command -v lame >/dev/null 2>&1") == 0 && std::system(lame.c_str()) == 0) mp3 = dir / "take.mp3";

    Harness h;
    ASSERT_EQ(h.ListItems(ids::kTrackList), Demo());
    // A second track, playing, is a state the new source has to undo: the selection must return to
    // 0 and the CD must stop.
    h.Select(ids::kTrackList, 1);
    h.Click(ids::kCdPlay);
    h.Advance(1500);
    ASSERT_TRUE(h.Disc().IsPlaying());

    OpenThroughDialog(h, cue);
    // What FFmpeg's libraries read is offered beside what libsndfile reads.
    const std::string patterns = h.Ui().OpenRequests().back().filters.front().second;
    // Semicolons are put round both the list and the pattern so that whole entries are matched.
    // Without them "*.mp4" would also be found inside a longer pattern that begins the same way.
    for (const char* pattern : {"*.flac", "*.m4a", "*.mp4", "*.mkv", "*.webm", "*.cue"})
        EXPECT_NE((";" + patterns + ";").find(std::string(";") + pattern + ";"), std::string::npos) << pattern;
    EXPECT_FALSE(h.Disc().IsPlaying()) << "the CD stops";
    EXPECT_EQ(h.ListItems(ids::kTrackList),
              (std::vector<std::string>{"Track 01  [00:06]", "Track 02  [00:08]", "Track 03  [00:05]"}));
    EXPECT_EQ(h.ListSelection(ids::kTrackList), 0);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:00");
    // The cycle now spans the whole first track, which is 6 s long.
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:06");
    EXPECT_TRUE(h.IsEnabled(ids::kCdPlay));
    EXPECT_FALSE(h.IsEnabled(ids::kCdStop));
    EXPECT_EQ(h.Title(), "Lentaro - Warm-up");
    // Index 2 is the third track, the one MakeCue leaves without a title.
    h.Select(ids::kTrackList, 2);
    h.Advance(1000);
    EXPECT_EQ(h.Title(), "Lentaro - Practice Album") << "a track without a title shows the disc's";

    h.Drop(flac);
    EXPECT_EQ(h.ListItems(ids::kTrackList), (std::vector<std::string>{"Track 01  [00:03]"}));
    EXPECT_EQ(h.Title(), "Lentaro - Main Riff");

    // The same queued answer serves the folder dialog; the request's folder flag is what tells the
    // two dialogs apart.
    h.AcceptNextOpen(dir / "set");
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOpenFolder));
    EXPECT_TRUE(h.Ui().OpenRequests().back().folder);
    EXPECT_EQ(h.ListItems(ids::kTrackList), (std::vector<std::string>{"Track 01  [00:02]", "Track 02  [00:04]"}));
    // These files carry no title, so the file name without its extension stands in for it.
    EXPECT_EQ(h.Title(), "Lentaro - a");

    if (!mp3.empty()) {
        OpenThroughDialog(h, mp3);
        ASSERT_EQ(h.ListItems(ids::kTrackList).size(), 1u);
        EXPECT_EQ(h.ListItems(ids::kTrackList)[0], "Track 01  [00:03]");
    }
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOpenDemo));
    EXPECT_EQ(h.ListItems(ids::kTrackList), Demo());
    // The message is streamed on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(h.Messages().empty()) << h.Messages().front();
    // The skip comes last so that the other kinds are still checked on a machine without the
    // encoder.
    if (mp3.empty()) GTEST_SKIP() << "no MP3 encoder (lame): the MP3 case did not run";
}

// Every failing path is tried against a track and passage that differ from those at start, so a
// reset to the defaults would be noticed as well as a changed list.
TEST(OpenSource, ASourceThatFailsSaysWhyAndThePreviousOneStays) {
    TempDir dir;
    std::ofstream(dir / "lyrics.txt") << "la la la\n";
    // The sheet itself is well formed, but track02.bin is never written, so the refusal has to
    // name that file and not the sheet.
    std::ofstream(dir / "broken.cue") << "FILE \"track02.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    Harness h;
    // Index 3 is track 4 of the demo disc, 1:20 long, so the passage from 0:10 to 0:20 fits inside
    // it.
    h.Select(ids::kTrackList, 3);
    TypeCycle(h, "0:10", "0:20");
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {dir / "lyrics.txt", "not an audio file"},
        {dir / "gone.flac", "no such file"},
        {dir / "broken.cue", "the cue sheet names a missing file: track02.bin"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the count of one below means exactly one box for this
        // path.
        h.ClearMessages();
        OpenThroughDialog(h, c.path);
        ASSERT_EQ(h.Messages().size(), 1u) << c.path;
        EXPECT_EQ(h.Messages()[0], "Could not open " + c.path + ": " + c.says);
        EXPECT_EQ(h.Ui().LastMessage()->caption, "Lentaro");
        EXPECT_EQ(h.ListItems(ids::kTrackList), Demo());
        EXPECT_EQ(h.Text(ids::kCycleStartField), "00:10");
        EXPECT_EQ(h.Text(ids::kCycleEndField), "00:20");
    }
    h.Drop(dir / "lyrics.txt");
    EXPECT_EQ(h.Messages().back(), "Could not open " + (dir / "lyrics.txt") + ": not an audio file");
    // "(none)" is what the first recent slot reads while the list is empty. Four refusals have
    // gone by at this point, three through the dialog and one by the drop.
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "(none)") << "a failed source is not recent";
}

// The two runs share nothing but the settings text: the first window writes it when it closes, and
// the second is started from it.
TEST(OpenSource, RecentSourcesBringTheirPassageBackAfterARestart) {
    TempDir dir;
    const std::string cue = MakeCue(dir);
    // The ampersand is there for the menu, where a single one marks the access key. It has to be
    // doubled in the label, so "R&B" is listed as "R&&B".
    const std::string flac = MakeFlac(dir, "R&B.flac", 4);
    std::string settings;
    {
        // The settings begin with a comment and a section of another program, which must come
        // through the rewrite untouched.
        Harness h(Harness::WithSettings("; my notes\n[Other Tool]\nColour=blue\n"));
        OpenThroughDialog(h, cue);
        h.Select(ids::kTrackList, 1);
        TypeCycle(h, "0:02", "0:05");
        h.Drop(flac);
        EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 R&&B.flac");
        EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst + 1), "&2 album.cue");
        EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst + 2), "");
        // Back to the image by its recent entry: its passage returns.
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));
        EXPECT_EQ(h.ListSelection(ids::kTrackList), 1);
        EXPECT_EQ(h.Text(ids::kCycleStartField), "00:02");
        EXPECT_EQ(h.Text(ids::kCycleEndField), "00:05");
        EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 album.cue");
        // Changed once more after the reopening, so the saved passage must be this one, 0:01 to
        // 0:04, and not the 0:02 to 0:05 that was brought back.
        TypeCycle(h, "0:01", "0:04");
        ASSERT_EQ(h.Close(), 0);
        // Read after the window has closed and copied out of the block, because the harness ends
        // with it.
        settings = h.ReadSettingsFile();
    }
    EXPECT_NE(settings.find("; my notes\n[Other Tool]\nColour=blue\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[CD Settings]\nFocus On Stop=0\n"), std::string::npos) << settings;
    // The saved passage counts tracks from 1 while the list selection counts from 0, so selection
    // 1 is written as "2 0:01 0:04". The image comes first because it was the last one opened.
    EXPECT_NE(settings.find("[Recent Sources]\nSource1=\"" + cue + "\"\nPassage1=2 0:01 0:04\nLive1=100 0\nSource2=\"" +
                            flac + "\"\n"),
              std::string::npos)
        << settings;

    // The next run starts with the last source and its passage; a cycle round
    // it plays the passage's track.
    Harness h(Harness::WithSettings(settings));
    EXPECT_EQ(h.ListItems(ids::kTrackList).size(), 3u);
    EXPECT_EQ(h.ListSelection(ids::kTrackList), 1);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:01");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04");
    EXPECT_EQ(h.Title(), "Lentaro - Solo");
    h.Click(ids::kCdCycleBox);
    h.Click(ids::kCdPlay);
    // Played straight on from 0:01, 4.5 s would end at 0:05.5. The cycle is 3 s long, so it has
    // gone round once and the second read below can be at most 4.
    h.Advance(4500);
    const uint32_t position = h.Cd().Position();
    EXPECT_EQ(platform::TmsfTrack(position), 2u);
    EXPECT_LE(platform::TmsfSecond(position), 4u) << "the cycle returned to its start";

    // A recent file that has gone is shown greyed.
    fs::remove(flac);
    h.Select(ids::kTrackList, 0);  // any event that updates the items
    h.Click(ids::kCdStop);
    h.Click(ids::kWaveRec);
    h.Click(ids::kWaveStop);
    // The entry keeps its slot and gains a note; a missing file is not dropped from the list.
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst + 1), "&2 R&&B.flac (not found)");
    EXPECT_FALSE(h.MenuEnabled(ids::kMenuRecentFirst + 1));
}

// Names no line of the settings file can hold as they are: every slot comes
// back whole, with its own passage, after a restart.
TEST(OpenSource, PathsWithLineBreaksAndBackslashesKeepTheirSlotsAndPassages) {
    TempDir dir;
    // The name holds a real line break, then a backslash followed by the letters x0a, then a real
    // tab. If the settings escaped the line break but not the backslash, those letters would come
    // back as a second line break and the path would no longer match.
    const std::string odd = MakeFlac(dir, "two\nlines\\x0a\tb.flac", 6);
    const std::string plain = MakeFlac(dir, "plain.flac", 6);
    std::string settings;
    {
        Harness h;
        h.Drop(plain);
        TypeCycle(h, "0:01", "0:02");
        // Dropped second, so the odd name takes slot 1 and is the source the next run starts with.
        h.Drop(odd);
        TypeCycle(h, "0:03", "0:05");
        ASSERT_EQ(h.Close(), 0);
        settings = h.ReadSettingsFile();
        EXPECT_TRUE(h.Messages().empty());
    }
    Harness h(Harness::WithSettings(settings));
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:03") << settings;
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:05");
    // Opening a recent entry moves it to the front. The plain file is in slot 2 here, and once it
    // is open the odd one is in slot 2, so the same menu item chosen twice goes to the one and
    // back to the other.
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:01");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:02");
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:05") << "the odd name opened again";
    EXPECT_TRUE(h.Messages().empty());
}

// `lentaro PATH` while one runs: the running one opens it as a drop and comes
// to the front.
TEST(OpenSource, ASecondStartHandsItsPathToTheRunningProgram) {
    TempDir dir;
    const std::string flac = MakeFlac(dir, "handed.flac", 3, "Handed Over");
    Harness h;
    // HandPath waits for an answer that this thread's window loop has to give, so it must run on a
    // thread of its own; called here directly it would wait for itself.
    auto sent = std::async(std::launch::async, [&] { return platform::handoff::HandPath(flac); });
    // The answer comes from the window loop: run it until the second start has it.
    for (int ms = 0; ms < 600000 && sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++ms)
        h.Advance(1);
    EXPECT_TRUE(sent.get());
    h.Advance(10);
    EXPECT_EQ(h.ListItems(ids::kTrackList), (std::vector<std::string>{"Track 01  [00:03]"}));
    EXPECT_EQ(h.Title(), "Lentaro - Handed Over");
    EXPECT_EQ(h.Ui().RaiseCount(), 1);
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 handed.flac");
    EXPECT_TRUE(h.Messages().empty());
}

// A path that comes while a box is up opens once the box's event has ended,
// never under it.
TEST(OpenSource, APathHandedOverDuringABoxOpensAfterIt) {
    TempDir dir;
    const std::string flac = MakeFlac(dir, "later.flac", 3);
    Harness h;
    // The second start, connected but not yet sent: it sends once the box is up.
    const int second = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = platform::process::InstanceFolder() + "/lentaro.socket";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // The harness has to exist by now, since connecting needs a socket that is listening. The
    // connection is made before the box and stays silent until the callback sends.
    ASSERT_EQ(::connect(second, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    bool sent = false;
    std::vector<std::string> tracksUnderTheBox;
    h.Ui().SetMessageDwell(500);
    // Does nothing until a message has appeared. The first call after that sends the path, and a
    // later one notes the track list while the box is still up; the empty list doubles as the mark
    // for "not noted yet".
    h.Ui().SetSettle([&] {
        if (h.Messages().empty()) return;
        if (!sent) sent = ::send(second, flac.data(), flac.size(), 0) == static_cast<ssize_t>(flac.size());
        else if (tracksUnderTheBox.empty()) tracksUnderTheBox = h.ListItems(ids::kTrackList);
    });
    h.Drop(dir / "missing.flac");  // its box: no such file
    // The callback refers to locals that are declared after the harness and so are destroyed
    // before it. It is taken off here, before they can go.
    h.Ui().SetSettle(nullptr);
    h.Advance(10);
    ASSERT_TRUE(sent);
    // If the callback had not run a second time the noted list would be empty and differ from
    // Demo(), so the test cannot pass without having looked.
    EXPECT_EQ(tracksUnderTheBox, Demo()) << "nothing opened while the box was up";
    EXPECT_EQ(h.ListItems(ids::kTrackList), (std::vector<std::string>{"Track 01  [00:03]"}));
    char answer = 0;
    EXPECT_EQ(::recv(second, &answer, 1, 0), 1);
    ::close(second);
    // The one message is the missing file's; the path handed over added none.
    EXPECT_EQ(h.Messages().size(), 1u);
}

TEST(OpenSource, TheListKeepsTheLastEightMostRecentFirst) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) files.push_back(MakeFlac(dir, "take" + std::to_string(i) + ".flac", 1));
    Harness h;
    for (const std::string& f : files) h.Drop(f);
    // Opened again, not new: it must move to the front and not be listed twice. The ten drops
    // leave 9 down to 2, and take5 then goes ahead of them, which gives 5, 9, 8, 7, 6, 4, 3, 2.
    h.Drop(files[5]);
    const char* expected[] = {"&1 take5.flac", "&2 take9.flac", "&3 take8.flac", "&4 take7.flac",
                              "&5 take6.flac", "&6 take4.flac", "&7 take3.flac", "&8 take2.flac"};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst + slot), expected[slot]);
    // Two of one name are told apart by their folders.
    fs::create_directory(dir / "live");
    // The older take5 was in slot 1 and is pushed to slot 2. Both labels gain a folder, including
    // the one that was listed without it before.
    h.Drop(MakeFlac(dir, "live/take5.flac", 1));
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 take5.flac (live)");
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst + 1), "&2 take5.flac (" + fs::path(dir.path()).filename().string() + ")");
}

// A name with an escape sequence, a line break and a bidi override is listed
// as a plain line, as a title is shown.
TEST(OpenSource, TheListShowsAFileNameAsAPlainLine) {
    TempDir dir;
    // The literal is split before "evil" because a hex escape takes in every hex digit that
    // follows, and the e would become part of \xae.
    const std::string file = MakeFlac(dir, std::string("a\x1b[31mred\ntake") + "\xe2\x80\xae" + "evil.flac", 1);
    Harness h;
    h.Drop(file);
    const std::string label = h.MenuText(ids::kMenuRecentFirst);
    EXPECT_EQ(label.find('\x1b'), std::string::npos) << label;
    EXPECT_EQ(label.find('\n'), std::string::npos) << label;
    EXPECT_EQ(label.find("\xe2\x80\xae"), std::string::npos) << label;
    // The readable part has to survive, so a label that was simply emptied would not pass.
    EXPECT_NE(label.find("red"), std::string::npos) << label;
}

// One row of the start table. argumentFails counts only when argument is set, and name becomes
// part of the test's name, so it may hold letters, digits and underscores but no spaces.
struct StartCase {
    const char* name;
    bool argument;
    bool argumentFails;
    bool fromEnvironment;
    bool recent;
    size_t tracks;  // 5: the demo disc, 3: the image, 1: the argument's file
};

class StartPrecedence : public testing::TestWithParam<StartCase> {};

// The three possible sources have different numbers of tracks, so the length of the list alone
// tells which one was chosen.
TEST_P(StartPrecedence, ArgumentThenEnvironmentThenLastSourceThenTheDefault) {
    const StartCase& c = GetParam();
    TempDir dir;
    const std::string cue = MakeCue(dir);
    const std::string flac = MakeFlac(dir, "arg.flac", 2);
    Harness::Options options;
    // Track 3 of the image is 5 s long, so an end of 0:03 can be told from the end of the whole
    // track.
    if (c.recent) options.settingsFile = "[Recent Sources]\nSource1=\"" + cue + "\"\nPassage1=3 0:01 0:03\n";
    if (c.argument) options.argument = c.argumentFails ? dir / "missing.flac" : flac;
    options.sourceFromEnvironment = c.fromEnvironment;
    Harness h(options);
    EXPECT_EQ(h.ListItems(ids::kTrackList).size(), c.tracks);
    // An argument that fails is reported in a box, and the start then goes on to the next choice
    // instead of stopping.
    if (c.argumentFails) {
        ASSERT_EQ(h.Messages().size(), 1u);
        EXPECT_EQ(h.Messages()[0], "Could not open " + (dir / "missing.flac") + ": no such file");
    } else {
        EXPECT_TRUE(h.Messages().empty());
    }
    if (c.tracks == 3) {
        EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03") << "with its passage";
    }
}

// The values of a row stand in the order of the struct. FailedArgumentThenLast, for one, gives an
// argument that fails, no environment and a recent image, and so expects the image's 3 tracks.
INSTANTIATE_TEST_SUITE_P(
    Start, StartPrecedence,
    testing::Values(StartCase{"ArgumentOverAll", true, false, true, true, 1},
                    StartCase{"FailedArgumentThenLast", true, true, false, true, 3},
                    StartCase{"EnvironmentOverLast", false, false, true, true, 5},
                    StartCase{"FailedArgumentThenEnvironment", true, true, true, true, 5},
                    StartCase{"LastSource", false, false, false, true, 3},
                    StartCase{"NothingChosen", false, false, false, false, 5}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// LENTARO_CD=PATH brings back PATH's passage as the argument would, and the
// passage set in the run is kept for it.
TEST(OpenSource, ASourceFromTheEnvironmentBringsItsPassageBack) {
    TempDir dir;
    const std::string flac = MakeFlac(dir, "env.flac", 6);
    const std::string other = MakeFlac(dir, "other.flac", 6);
    // Set before the harness is made, as the variable is needed at start, and restored after the
    // harness has gone, since locals are destroyed in reverse order.
    ScopedEnv chosen("LENTARO_CD", flac);
    // The chosen file is put in slot 2, behind another, so its passage can come back only if it is
    // looked up by path and not taken from the first slot.
    Harness::Options options = Harness::WithSettings("[Recent Sources]\nSource1=\"" + other + "\"\nSource2=\"" + flac +
                                                     "\"\nPassage2=1 0:01 0:03\n");
    options.sourceFromEnvironment = true;
    options.disc = [&] { return platform::disc::OpenPathSource(flac, nullptr); };
    Harness h(options);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:01");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03");
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 env.flac");
    TypeCycle(h, "0:02", "0:04");
    ASSERT_EQ(h.Close(), 0);
    const std::string settings = h.ReadSettingsFile();
    EXPECT_NE(settings.find("Source1=\"" + flac + "\"\n"), std::string::npos) << settings;
    // The passage was read as Passage2 and is written as Passage1: the number belongs to the slot,
    // and the file has moved to the front.
    EXPECT_NE(settings.find("Passage1=1 0:02 0:04\n"), std::string::npos) << settings;
}

// Eject and the door closed again on a file: the same passage, as it was.
TEST(OpenSource, AnEjectedFileComesBackWithItsPassage) {
    TempDir dir;
    Harness h;
    h.Drop(MakeFlac(dir, "back.flac", 6));
    // The file is 6 s long, so a cycle reset to the whole track would show 00:06 as its end and be
    // noticed.
    TypeCycle(h, "0:02", "0:04");
    h.Click(ids::kCdEject);
    h.Advance(2000);
    h.Click(ids::kCdEject);
    h.Advance(2000);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:02");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04");
    // Choosing its one track again keeps it too.
    h.Select(ids::kTrackList, 0);
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04");
}

// A file in a folder under /dev/ is a file, not a drive; a drive's node that
// has gone is still a drive.
TEST(OpenSource, AFileUnderDevIsListedAsAFile) {
    if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to write to";
    // The process number keeps test runs at the same time from sharing a file. It lies outside any
    // TempDir, so it is removed by hand at the end.
    const std::string path = "/dev/shm/lentaro-test-" + std::to_string(::getpid()) + ".flac";
    EXPECT_TRUE(WriteSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(440.0, kSecond), nullptr));
    {
        // The drive is planted as the last source. The drop then pushes it to slot 2, where it
        // must still be labelled as a drive though its node is missing.
        Harness h(Harness::WithSettings("[Recent Sources]\nSource1=\"/dev/sr7\"\n"));
        h.Drop(path);
        EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 " + fs::path(path).filename().string());
        EXPECT_TRUE(h.MenuEnabled(ids::kMenuRecentFirst));
        EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst + 1), "&2 CD drive /dev/sr7 (not found)");
    }
    fs::remove(path);
}

TEST(OpenSource, ALastSourceThatNoLongerOpensLeavesTheDefault) {
    // Unlike a failed argument, a remembered source that no longer opens is passed over without a
    // box; its greyed entry is the sign that is left.
    Harness h(Harness::WithSettings("[Recent Sources]\nSource1=\"/nowhere/gone.flac\"\n"));
    EXPECT_EQ(h.ListItems(ids::kTrackList), Demo());
    EXPECT_TRUE(h.Messages().empty());
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 gone.flac (not found)");
}

TEST(OpenSource, OpenItemsAreGreyedWithTheFileMenuAndTheDriveOnlyWhenThere) {
    const int openItems[] = {ids::kMenuOpenFile, ids::kMenuOpenFolder, ids::kMenuOpenDemo};
    {
        Harness h;
        for (int id : openItems) EXPECT_TRUE(h.MenuEnabled(id)) << id;
        EXPECT_FALSE(h.MenuEnabled(ids::kMenuOpenDrive)) << "no drive";
        h.Click(ids::kWaveRec);
        for (int id : openItems) EXPECT_FALSE(h.MenuEnabled(id)) << id;
        // A drop while recording is refused like the greyed items.
        TempDir dir;
        h.Drop(MakeFlac(dir, "x.flac", 1));
        EXPECT_EQ(h.ListItems(ids::kTrackList), Demo());
        h.Click(ids::kWaveStop);
        h.Advance(3000);
        for (int id : openItems) EXPECT_TRUE(h.MenuEnabled(id)) << id;
    }
    Harness::Options options;
    // Tracks of 70 and 30 s, which the list shows as 01:10 and 00:30. Giving the harness a drive
    // is what enables the menu item that was greyed above.
    options.drive = [] { return platform::disc::MakeSyntheticDisc({70, 30}); };
    Harness h(options);
    ASSERT_TRUE(h.MenuEnabled(ids::kMenuOpenDrive));
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOpenDrive));
    EXPECT_EQ(h.ListItems(ids::kTrackList), (std::vector<std::string>{"Track 01  [01:10]", "Track 02  [00:30]"}));
    EXPECT_EQ(h.MenuText(ids::kMenuRecentFirst), "&1 CD drive /dev/sr0");
}

TEST(OpenSource, TheRecordingStaysWhenTheSourceChanges) {
    TempDir dir;
    Harness h;
    h.Select(ids::kTrackList, 1);
    TypeCycle(h, "0:00", "0:02");
    h.Click(ids::kCdCycleBox);
    h.Click(ids::kWaveRec);
    // Long enough for the 2 s cycle to be recorded and the recording to have ended before the
    // source is changed.
    h.Advance(6000);
    const uint32_t recorded = h.Wave().File(0).length;
    ASSERT_GT(recorded, 0u);
    h.Drop(MakeFlac(dir, "next.flac", 2));
    EXPECT_EQ(h.ListItems(ids::kTrackList).size(), 1u);
    EXPECT_EQ(h.Wave().File(0).length, recorded);
    EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));
}

TEST(SaveNames, FolderOfTheLastSaveElseMusicAndANameOfTheSourceAndPassage) {
    TempDir home;
    // The folder and HOME are both in place before the window is made, so that the Save dialog has
    // a Music folder to propose.
    fs::create_directories(home / "Music");
    ScopedEnv homeEnv("HOME", home.path());
    TempDir dir;
    Harness h;
    h.Drop(MakeFlac(dir, "solo.flac", 30, "Blue Solo"));
    TypeCycle(h, "0:12", "0:15");
    h.Click(ids::kCdCycleBox);
    h.Click(ids::kWaveRec);
    h.Advance(8000);
    ASSERT_GT(h.Wave().File(0).length, 0u);

    h.AcceptNextSave(dir / "first.wav");
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveUnconverted));
    const auto& asked = h.Ui().SaveRequests();
    ASSERT_EQ(asked.size(), 1u);
    // The recording lasts the 3 s of the passage and up to a second more.
    const std::string proposed = asked[0].fileName;
    EXPECT_EQ(fs::path(proposed).parent_path(), home / "Music");
    // rfind with position 0 tests for a prefix. The prefix stops after "0m1" because the end
    // depends on the length recorded: 3 s from 0:12 gives 0m15s, and up to a second more may give
    // 0m16s.
    EXPECT_EQ(fs::path(proposed).filename().string().rfind("Blue Solo 0m12s-0m1", 0), 0u) << proposed;

    h.AcceptNextSave(dir / "second.wav");
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    const std::string converted = h.Ui().SaveRequests()[1].fileName;
    EXPECT_EQ(fs::path(converted).parent_path(), dir.path()) << "the last save's folder";
    const std::string name = fs::path(converted).filename().string();
    EXPECT_TRUE(name.starts_with("Blue Solo 0m12s-0m1") && name.ends_with(" 50%.wav"))
        << name << ": with the time stretch it was converted with";
}

TEST(SaveNames, NamesHoldWhatAFileNameCan) {
    // A long title is cut between two characters, never inside one.
    const std::string nearlyFull = std::string(99, 'a') + "\xC3\xA9";
    const std::string cutBefore = std::string(99, 'a') + " 0m00s-0m01s.wav";
    // The rows give start and end in seconds: 65 and 130 become 1m05s and 2m10s. A slash or a tab
    // turns into a space while a colon stays, leading dots and trailing spaces go, and an empty
    // title becomes "Untitled".
    const struct {
        const char* title;
        unsigned start, end;
        const char* name;
        // Left out in most rows, which then expect a name without a stretch part.
        const char* stretch = "";
    } cases[] = {
        {"solo", 3, 7, "solo 0m03s-0m07s 50%.wav", "50%"},
        {"solo", 12, 20, "solo 0m12s-0m20s.wav"},
        {"AC/DC: Live", 65, 130, "AC DC: Live 1m05s-2m10s.wav"},
        {"", 0, 3, "Untitled 0m00s-0m03s.wav"},
        {"..hidden", 1, 2, "hidden 0m01s-0m02s.wav"},
        {"tab\there ", 0, 1, "tab here 0m00s-0m01s.wav"},
        {nearlyFull.c_str(), 0, 1, cutBefore.c_str()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::SuggestedFileName(c.title, c.start, c.end, c.stretch), c.name) << c.title;
}

}  // namespace
