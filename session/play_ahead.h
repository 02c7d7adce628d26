// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When a playback of a file still being written may start: once what is
// written, and what is still to come at the rate seen so far, stays ahead
// of the playback to the end. The playback waits if it catches up anyway,
// so this only keeps the waits away.
#include <cstdint>

namespace session {

// `written` of about `total` bytes were written in `elapsedSeconds`; the
// playback takes `playBytesPerSecond`, and `firstBytes` at once as it starts.
// A quarter more time for the rest and a fixed third of a second cover a
// writer that slows down.
bool StaysAhead(uint64_t written, uint64_t total, double elapsedSeconds, double playBytesPerSecond,
                uint64_t firstBytes);

}  // namespace session
