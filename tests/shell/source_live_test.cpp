// SPDX-License-Identifier: GPL-3.0-or-later
// Each recent source keeps the live speed and pitch it was last heard at:
// opening it again, or the next run, brings them back; an entry written
// before sources kept them plays at the speed and pitch in force.
#include <gtest/gtest.h>

#include <string>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/disc/audio_fixtures.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/harness.h"

namespace {

// The tone lasts three seconds, which gives the 0:03 passage end expected in the settings file. A
// failed write is reported, but the path is returned all the same.
std::string MakeFlac(const TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    EXPECT_TRUE(WriteSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(440.0, 3 * 44100)));
    return path;
}

void SetLive(Harness& h, const char* speed, const char* semitones, const char* cents) {
    for (auto [id, text] : {std::pair{ids::kLiveSpeedField, speed}, {ids::kLiveSemitonesField, semitones},
                            {ids::kLiveCentsField, cents}}) {
        h.Type(id, text);
        h.Enter(id);
    }
}

// The player holds pitch as one number of cents, while the window splits it into two signed
// fields: 120 shows as +1 and +20, -300 as -3 and 0.
void ExpectLive(Harness& h, int speed, int cents, const char* speedText, const char* semitones, const char* centsText) {
    EXPECT_EQ(h.Cd().LiveSpeed(), speed);
    EXPECT_EQ(h.Cd().LivePitch(), cents);
    EXPECT_EQ(h.Text(ids::kLiveSpeedField), speedText);
    EXPECT_EQ(h.Text(ids::kLiveSemitonesField), semitones);
    EXPECT_EQ(h.Text(ids::kLiveCentsField), centsText);
}

TEST(SourceLive, EachSourceBringsBackItsSpeedAndPitchOnReopeningAndAfterARestart) {
    TempDir dir;
    const std::string slow = MakeFlac(dir, "slow.flac"), fast = MakeFlac(dir, "fast.flac");
    std::string settings;
    {
        Harness h;
        h.Drop(slow);
        SetLive(h, "60", "-3", "0");
        h.Drop(fast);
        ExpectLive(h, 60, -300, "60", "-3", "0");  // a source new to the list keeps what is in force
        SetLive(h, "120", "+1", "+20");
        // The source opened last heads the list, so each reopening swaps the two files and the
        // same menu id alternates between them.
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));  // slow.flac
        ExpectLive(h, 60, -300, "60", "-3", "0");
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));  // fast.flac
        ExpectLive(h, 120, 120, "120", "+1", "+20");
        SetLive(h, "110", "+1", "+20");  // changed: the entry follows
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));
        ASSERT_EQ(h.Close(), 0);
        settings = h.ReadSettingsFile();
    }
    EXPECT_NE(settings.find("Source1=\"" + slow + "\"\nPassage1=1 0:00 0:03\nLive1=60 -300\n"), std::string::npos)
        << settings;
    // fast.flac slipped to second place when slow.flac was reopened; its entry holds the later
    // 110, not the 120 set first.
    EXPECT_NE(settings.find("Live2=110 120\n"), std::string::npos) << settings;

    Harness h(Harness::WithSettings(settings));
    // The values in force at the close were also 60 and -300, so it is the menu choice below that
    // shows each entry has its own.
    ExpectLive(h, 60, -300, "60", "-3", "0");
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));
    ExpectLive(h, 110, 120, "110", "+1", "+20");
}

TEST(SourceLive, EntriesWithoutOrWithBadLiveValuesPlayAtTheSpeedInForce) {
    TempDir dir;
    const std::string a = MakeFlac(dir, "a.flac"), b = MakeFlac(dir, "b.flac");
    // In turn: no line, an empty value, a speed of 20, a pitch of 1300, one number, three numbers,
    // a word. Most start with a usable 80, so a line taken in part would show 80 instead of 70.
    for (const char* live : {"", "Live1=\n", "Live1=20 0\n", "Live1=80 1300\n", "Live1=80\n", "Live1=80 0 7\n",
                             "Live1=fast\n"}) {
        SCOPED_TRACE(live);
        Harness h(Harness::WithSettings("[CD Settings]\nLive Speed=70\nLive Pitch=30\n[Recent Sources]\nSource1=\"" +
                                        a + "\"\nPassage1=1 0:00 0:02\n" + live + "Source2=\"" + b +
                                        "\"\nLive2=90 -100\n"));
        ExpectLive(h, 70, 30, "70", "0", "+30");
        // Two seconds into track 1, short of the file's three, so the whole file cannot pass for
        // the passage.
        EXPECT_EQ(h.Cd().CycleEnd(), platform::PackTmsf(1, 0, 2, 0)) << "the passage still comes back";
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuRecentFirst + 1));
        ExpectLive(h, 90, -100, "90", "-1", "0");
    }
}

}  // namespace
