// SPDX-License-Identifier: GPL-3.0-or-later
// The mm:ss fields: reading a text (both panes' parsers) and the CD commits.
#include <cstdio>
#include <string>

#include "resources/control_ids.h"
#include "tests/cd/cd_fixture.h"
#include "wave/section_fields.h"

using platform::PackTmsf;

namespace {

class TimeFieldsTest : public CdFixture {};

// Tracks: 1 is 3:25, 2 is 3:00, 3 is 0:45, 4 is 10:00.
TEST_F(TimeFieldsTest, ParseTable) {
    Start(Synthetic({205, 180, 45, 600}));
    const struct {
        const char* text;
        int track;
        const char* cd;  // nullptr: rejected
        int wave;        // whole seconds; -1: rejected
    } rows[] = {
        {"5", 4, "00:05", 5},
        {"3:7", 4, "03:07", 187},
        {"1:30", 4, "01:30", 90},
        {"1.30", 4, "01:30", 90},
        {"1,30", 4, "01:30", 90},
        {"1 30", 4, "01:30", 90},
        {"1/30", 4, "01:30", 90},
        {"1::30", 4, "01:30", 90},
        {":5:", 4, "00:05", 5},
        {"1:2:3", 4, "01:02", 62},
        {"0:75", 4, "00:59", 75},
        {"1:75", 4, "01:59", 135},
        {"75", 4, "00:59", 75},
        {"99:99", 4, "09:59", 6039},
        {"9:00", 1, "03:00", 540},
        {"4:10", 1, "03:10", 250},
        {"3:40", 1, "03:24", 220},
        {"3:25", 1, "03:24", 205},
        {"3:30", 2, "02:59", 210},
        {"3:00", 2, "02:59", 180},
        {"50", 3, "00:44", 50},
        {"130", 4, nullptr, -1},
        {"1:300", 4, nullptr, -1},
        {"a:10", 4, nullptr, -1},
        {"1:2:a", 4, nullptr, -1},
        {"1-30", 4, nullptr, -1},
        {"", 4, nullptr, -1},
        {":: ./", 4, nullptr, -1},
    };
    for (const auto& row : rows) {
        cd::CDPlayerTestAccess::SetCurrentTrack(*cd, row.track);
        uint32_t tmsf = 0;
        const bool cdAccepted = cd->ParseCdTime(row.text, &tmsf);
        EXPECT_EQ(cdAccepted, row.cd != nullptr) << '"' << row.text << '"';
        if (cdAccepted && row.cd) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "%02u:%02u", platform::TmsfMinute(tmsf),
                          platform::TmsfSecond(tmsf));
            EXPECT_STREQ(shown, row.cd) << '"' << row.text << '"';
            EXPECT_EQ(platform::TmsfTrack(tmsf), static_cast<uint32_t>(row.track));
            EXPECT_EQ(platform::TmsfFrame(tmsf), 0u);
        }
        uint32_t tenths = 0;
        const bool waveAccepted = wave::ParseWaveTime(row.text, &tenths);
        EXPECT_EQ(waveAccepted, row.wave >= 0) << '"' << row.text << '"';
        if (waveAccepted) {
            EXPECT_EQ(tenths, static_cast<uint32_t>(row.wave) * 10) << '"' << row.text << '"';
        }
    }
}

// Both parsers read tenths the same way: a last ".t" after a text that
// already separates two numbers; anything else keeps its old reading.
TEST_F(TimeFieldsTest, TenthsWhereTyped) {
    Start(Synthetic({600}));  // 10:00
    const struct {
        const char* text;
        uint32_t minute, second, frame;  // the CD time
        int wave;                        // tenths; -1: rejected
    } rows[] = {
        {"0:12.4", 0, 12, 30, 124},
        {"1:2.5", 1, 2, 38, 625},
        {"0:00.1", 0, 0, 8, 1},
        {"0:12.9", 0, 12, 68, 129},
        {"0:12.0", 0, 12, 0, 120},
        {"12.4", 9, 59, 0, 7240},   // m.ss, as it always was (limited to the track on the CD)
        {".4", 0, 4, 0, 40},        // nothing before it to separate
        {"1 .4", 0, 1, 30, 14},     // one number, then tenths
        {"0:1:2.3", 0, 1, 23, 13},  // a third number is read but not used
        {"0:12.45", 0, 12, 38, 125}, // rounded to the tenth
        {"0:12.44", 0, 12, 30, 124},
        {"1:2.999", 1, 3, 0, 630},   // up to the next second
        {"0:59.96", 1, 0, 0, 600},
        {"0:12.", 0, 12, 0, 120},
        {"99:99.9", 9, 59, 0, 60399},  // no tenths past the last whole second of the track
    };
    for (const auto& row : rows) {
        uint32_t tmsf = 0;
        ASSERT_TRUE(cd->ParseCdTime(row.text, &tmsf)) << '"' << row.text << '"';
        EXPECT_EQ(tmsf, PackTmsf(1, row.minute, row.second, row.frame)) << '"' << row.text << '"';
        uint32_t tenths = 0;
        ASSERT_TRUE(wave::ParseWaveTime(row.text, &tenths)) << '"' << row.text << '"';
        EXPECT_EQ(tenths, static_cast<uint32_t>(row.wave)) << '"' << row.text << '"';
    }
    for (const char* text : {"0:12.x", "0:12.-", "a:12.4", "0:123.4"}) {
        uint32_t value = 0;
        EXPECT_FALSE(cd->ParseCdTime(text, &value)) << '"' << text << '"';
        EXPECT_FALSE(wave::ParseWaveTime(text, &value)) << '"' << text << '"';
    }
}

TEST_F(TimeFieldsTest, CdCommitsRewriteTheFieldWithTheTimeInForce) {
    Start();  // track 1 is 0:45
    TypeAndEnter(ids::kCycleStartField, "10");
    EXPECT_EQ(cd->CycleStart(), PackTmsf(1, 0, 10, 0));
    EXPECT_EQ(ui->Text(window, ids::kCycleStartField), "00:10");
    TypeAndEnter(ids::kCycleStartField, "1:a");
    EXPECT_EQ(cd->CycleStart(), PackTmsf(1, 0, 10, 0));
    EXPECT_EQ(ui->Text(window, ids::kCycleStartField), "00:10");
    // A commit reads 7 characters at most, whatever the field holds.
    ui->SetText(window, ids::kCycleEndField, "0:30:99999");
    cd->CommitCycleEnd();
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(1, 0, 30, 0));
    EXPECT_EQ(ui->Text(window, ids::kCycleEndField), "00:30");
    // The start is not compared with the end.
    TypeAndEnter(ids::kCycleStartField, "0:40");
    EXPECT_EQ(cd->CycleStart(), PackTmsf(1, 0, 40, 0));
}

TEST_F(TimeFieldsTest, TabLeavesTheTypedTextAndCommitsNothing) {
    Start();
    ui->Type(window, ids::kCycleStartField, "0:10");
    ui->Key(window, ids::kCycleStartField, platform::kKeyTab);
    EXPECT_EQ(ui->Text(window, ids::kCycleStartField), "0:10");
    EXPECT_EQ(cd->CycleStart(), PackTmsf(1, 0, 0, 0));
}

TEST_F(TimeFieldsTest, NothingIsTakenBeforeADiscHasBeenRead) {
    Start(nullptr, /*empty=*/true);
    TypeAndEnter(ids::kCycleEndField, "0:10");
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(1, 0, 0, 0));
    EXPECT_EQ(ui->Text(window, ids::kCycleEndField), "00:00");
}

}  // namespace
