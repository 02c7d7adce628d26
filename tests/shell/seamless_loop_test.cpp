// SPDX-License-Identifier: GPL-3.0-or-later
// A looped wave playback of a steady tone is sound from its first sample to
// the stop: every pass runs into the next through the short crossfade and
// nothing else, in Real Pitch, in Octave Down and at every step of a climb.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::WindowHandle;

enum class Mode { RealPitch, OctaveDown, Climb };

void ChooseMode(Harness& h, Mode mode) {
    h.OnDialog("WaveSettings", [&h, mode](WindowHandle d) {
        if (h.Ui().Checked(d, ids::kClimbCheckBox) != (mode == Mode::Climb)) h.Ui().Click(d, ids::kClimbCheckBox);
        h.Ui().Select(d, ids::kPassesPerStepList, 0);  // one pass a step
        h.Ui().Select(d, ids::kTimeStretchList, mode == Mode::Climb ? 1 : 3);  // "30%", else "50%"
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    if (mode == Mode::OctaveDown) {
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));
    }
}

TEST(SeamlessLoop, ThreePassesOfASteadyToneHaveNoSilenceLongerThanTheCrossfade) {
    const struct {
        Mode mode;
        const char* name;
        double passSeconds;  // the longest pass of the three
    } cases[] = {{Mode::RealPitch, "Real Pitch", 3.0}, {Mode::OctaveDown, "Octave Down", 4.0},
                 {Mode::Climb, "climb", 2.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ChooseMode(h, c.mode);
        RecordCycle(h, 2, "0:10", "0:12");  // the demo disc's steady A4, 22050 Hz 8-bit
        h.Advance(3000);
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
        ASSERT_EQ(h.Wave().File(0).length, 2u * 22050);

        h.Devices().ClearCapture();
        h.Click(ids::kSectionCycleBox);
        h.Click(ids::kWavePlay);
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
        h.Advance(static_cast<uint64_t>(3 * c.passSeconds * 1000) + 500);
        h.Click(ids::kWaveStop);

        const std::vector<uint8_t>& out = h.Devices().CapturedBytes();
        ASSERT_GE(out.size(), 3u * 2 * 22050);
        // The crossfade is 5 ms; a steady tone is never silent for longer.
        EXPECT_LE(LongestSilence(out), 22050u / 200);
        // And the device never ran dry: each buffer followed the last at once.
        const auto& played = h.Devices().PlayedBuffers();
        for (size_t i = 1; i < played.size(); ++i) {
            const double due = played[i - 1].StartMs() + 1000.0 * played[i - 1].bytes / played[i - 1].bytesPerSec;
            ASSERT_NEAR(played[i].StartMs(), due, 1.0) << "buffer " << i;
        }
    }
}

}  // namespace
