#include <gtest/gtest.h>

#include "cd/cd_player.h"
#include "shell/engines.h"
#include "tests/support/harness.h"
#include "wave/memory_blocks.h"
#include "wave/wave_player.h"

namespace {

constexpr const char* kDefaultsFile =
    "[CD Settings]\n"
    "Focus On Stop=0\n"
    "[Wave Settings]\n"
    "FFT Size=1\n"
    "Sample Frequency=2\n"
    "Slow Down Factor=3\n"
    "Bits Per Sample=0\n"
    "Play File=1\n";

TEST(Startup, FirstRunUsesTheFileDefaultsAndWritesThemBack) {
    Harness h;
    ASSERT_TRUE(h.Started());
    EXPECT_TRUE(h.Ui().IsVisible(h.Main()));
    EXPECT_EQ(h.Wave().fftSizeIndex, 1);
    EXPECT_EQ(h.Wave().rateIndex, 2);
    EXPECT_EQ(h.Wave().slowDownIndex, 3);
    EXPECT_EQ(h.Wave().bitsIndex, 0);
    EXPECT_EQ(h.Wave().playFile, 1);
    EXPECT_EQ(h.Cd().focusOnStop, 0);
    EXPECT_EQ(h.Wave().format->samplesPerSec, 22050u);
    EXPECT_EQ(h.Wave().format->bitsPerSample, 8);
    EXPECT_TRUE(h.MenuChecked(162));
    EXPECT_FALSE(h.MenuChecked(161));

    EXPECT_EQ(h.Ui().TimerPeriod(h.Main(), 3), 1000u);
    EXPECT_EQ(h.Ui().TimerPeriod(h.Main(), 4), 1000u);
    EXPECT_EQ(h.Focused(), 201);
    h.Click(201);
    EXPECT_EQ(h.Focused(), 202);  // Focus On Stop 0: Pause

    EXPECT_EQ(h.TempFiles().size(), 2u);
    EXPECT_EQ(h.Close(), 0);
    EXPECT_EQ(h.ReadSettingsFile(), kDefaultsFile);
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_FALSE(h.WindowAlive());
    EXPECT_EQ(wavePlayer, nullptr);
    EXPECT_EQ(cdPlayer, nullptr);
}

}  // namespace
