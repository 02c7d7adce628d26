// SPDX-License-Identifier: GPL-3.0-or-later
// When a playback of a file still being written may start.
#include <gtest/gtest.h>

#include "session/play_ahead.h"

namespace {

TEST(PlayAhead, StartsOnlyWhenTheWriterStaysAheadToTheEnd) {
    constexpr double kRate = 88200;  // 44100 Hz 16-bit
    constexpr uint64_t kTotal = 20 * 88200;  // a 20 s file
    constexpr uint64_t kFirst = 150000;      // what the playback takes at once
    const struct {
        const char* name;
        uint64_t written;
        double elapsed;
        bool starts;
    } cases[] = {
        {"nothing written", 0, 0.0, false},
        {"less than the playback takes at once", 100000, 0.01, false},
        {"writer ten times the playback", 882000, 1.0, true},
        // Half the playback's rate: 15 s more of writing, 20 s of playing.
        {"writer at half the playback, rest fits", 10 * 88200, 20.0, false},
        {"writer at half the playback, most written", 15 * 88200, 30.0, true},
        {"writer at a third of the playback", 2 * 88200, 6.0, false},
        {"whole file written", kTotal, 100.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(session::StaysAhead(c.written, kTotal, c.elapsed, kRate, kFirst), c.starts);
    }
}

}  // namespace
