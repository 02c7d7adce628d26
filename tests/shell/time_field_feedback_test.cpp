// SPDX-License-Identifier: GPL-3.0-or-later
// A typed time that is not taken as it stands says so in the status bar, and
// the status bar's own text comes back once the fields are right again.
#include <gtest/gtest.h>

#include <string>

#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

void TypeAndEnter(Harness& h, int id, const char* text) {
    h.Type(id, text);
    h.Enter(id);
}

TEST(TimeFieldFeedback, TextsThatAreNoTimeAndCyclesThatEndBeforeTheyStart) {
    Harness h;  // the demo disc, track 1 of 0:45
    const std::string status = h.Text(ids::kStatusBar);
    TypeAndEnter(h, ids::kCycleStartField, "0:05");
    TypeAndEnter(h, ids::kCycleStartField, "abc");
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:05") << "the time in force stays";
    EXPECT_EQ(h.Text(ids::kStatusBar), "Not a time: \"abc\" (type m:ss, as 1:30)");

    TypeAndEnter(h, ids::kCycleEndField, "0:03");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:03") << "taken, as before";
    EXPECT_EQ(h.Text(ids::kStatusBar), "The cycle ends before it starts: no loop");
    TypeAndEnter(h, ids::kCycleEndField, "0:09");
    EXPECT_EQ(h.Text(ids::kStatusBar), status);

    // A fraction is rounded to the tenth, not dropped.
    TypeAndEnter(h, ids::kCycleEndField, "0:12.45");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:12.5");
    EXPECT_EQ(h.Text(ids::kStatusBar), status);
}

TEST(TimeFieldFeedback, AWaveSectionThatEndsWhereItStarts) {
    Harness h;
    RecordFor(h, 4000);
    const std::string status = h.Text(ids::kStatusBar);
    TypeAndEnter(h, ids::kSectionStartField, "0:02");
    TypeAndEnter(h, ids::kSectionEndField, "0:01");
    EXPECT_EQ(h.Text(ids::kSectionEndField), "00:02") << "limited to the start, as before";
    EXPECT_EQ(h.Text(ids::kStatusBar), "The section ends where it starts");
    TypeAndEnter(h, ids::kSectionEndField, "x");
    EXPECT_EQ(h.Text(ids::kStatusBar), "Not a time: \"x\" (type m:ss, as 1:30)");
    TypeAndEnter(h, ids::kSectionEndField, "0:03");
    EXPECT_EQ(h.Text(ids::kStatusBar), status);
}

}  // namespace
