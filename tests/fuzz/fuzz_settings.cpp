// SPDX-License-Identifier: GPL-3.0-or-later
// LENTARO.INI as the user may have left it: the input is the whole file in a
// fresh config folder, and the whole program starts on it (start-up reads it
// with LoadSettings), then shuts down (which writes it back).
//
// Whatever the file holds, every setting the engines get indexes inside its
// list, the Wave Type marks agree with it, and the file written at shutdown
// reads back as the same nine values and the same recent sources, each path
// with its own passage and named loops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "platform/profile.h"
#include "resources/control_ids.h"
#include "shell/open_source.h"
#include "shell/recent_sources.h"
#include "tests/fuzz/check.h"
#include "tests/support/harness.h"
#include "wave/wave_player.h"

namespace {

struct Values {
    int focusOnStop, fftSize, rate, slowDown, bits, playFile, engine, climb, passes;
    bool operator==(const Values&) const = default;
};

// The first character of a value, or with `chars` more of it.
int ReadKey(const char* section, const char* key, size_t chars = 1) {
    char text[8];
    platform::profile::GetString(section, key, "x", text, chars + 1);
    return text[0] == 'x' ? -1 : std::atoi(text);
}

Values ReadFile() {
    return {ReadKey("CD Settings", "Focus On Stop"),   ReadKey("Wave Settings", "FFT Size"),
            ReadKey("Wave Settings", "Sample Frequency"), ReadKey("Wave Settings", "Slow Down Factor"),
            ReadKey("Wave Settings", "Bits Per Sample"),  ReadKey("Wave Settings", "Play File"),
            ReadKey("Wave Settings", "Engine"),           ReadKey("Wave Settings", "Climb To Full Speed"),
            ReadKey("Wave Settings", "Passes Per Step", 7)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A file that is not there is the first run; the harness writes none for "".
    Harness::Options options;
    options.settingsFile.assign(reinterpret_cast<const char*>(data), size);
    Harness h(options);
    CHECK(h.Started());

    const wave::WavePlayer& wave = h.Wave();
    const wave::WaveSettings& ws = wave.Settings();
    const Values loaded{h.Cd().FocusOnStop(), ws.fftSizeIndex, ws.rateIndex,
                        conversion::StepIndex(ws.step), ws.bitsIndex, wave.PlayedFileIndex(),
                        static_cast<int>(ws.engine), ws.climb ? 1 : 0, ws.passesPerStep};
    CHECK(loaded.fftSize >= 0 && loaded.fftSize <= 3);
    CHECK(loaded.rate >= 0 && loaded.rate <= 3);
    CHECK(loaded.slowDown >= 0 && loaded.slowDown <= 6);
    CHECK(loaded.bits >= 0 && loaded.bits <= 1);
    CHECK(loaded.playFile >= 0 && loaded.playFile <= 1);
    CHECK(loaded.engine == 0 || loaded.engine == 1);
    CHECK(loaded.focusOnStop >= 0 && loaded.focusOnStop <= 9);  // one digit at most
    CHECK(loaded.climb == 0 || loaded.climb == 1);
    CHECK(loaded.passes >= 1 && loaded.passes <= 20);
    CHECK(h.MenuChecked(ids::kMenuRealPitch) == (loaded.playFile == 1));
    CHECK(h.MenuChecked(ids::kMenuOctaveDown) == (loaded.playFile == 0));
    CHECK(wave.Format() != nullptr);
    CHECK(wave.Format()->bitsPerSample == (loaded.bits == 0 ? 8 : 16));

    std::vector<shell::RecentSource> recent = shell::RecentSourceList();
    // The source in the drive keeps the passage the drive holds at shutdown.
    const auto seconds = [](uint32_t tmsf) { return platform::TmsfMinute(tmsf) * 60 + platform::TmsfSecond(tmsf); };
    for (shell::RecentSource& r : recent) {
        if (r.path != shell::CurrentSourceName() || !h.Cd().DiscPresent()) continue;
        r.passage = {static_cast<int>(platform::TmsfTrack(h.Cd().CycleStart())), seconds(h.Cd().CycleStart()),
                     seconds(h.Cd().CycleEnd()), platform::TmsfFrame(h.Cd().CycleStart()),
                     platform::TmsfFrame(h.Cd().CycleEnd())};
    }
    for (const shell::RecentSource& r : recent) {
        CHECK(r.loops.size() <= shell::kMostLoops);
        for (const shell::NamedLoop& loop : r.loops) CHECK(!loop.name.empty() && loop.name.size() <= shell::kLongestLoopName);
    }

    CHECK(h.Close() == 0);
    CHECK(ReadFile() == loaded);
    shell::LoadRecentSources();
    CHECK(shell::RecentSourceList().size() == recent.size());
    for (size_t i = 0; i < recent.size(); ++i) {
        const shell::RecentSource& r = shell::RecentSourceList()[i];
        const shell::RecentSource& before = recent[i];
        CHECK(r.path == before.path);
        CHECK(r.passage.track == before.passage.track && r.passage.startSecond == before.passage.startSecond &&
              r.passage.endSecond == before.passage.endSecond && r.passage.startFrame == before.passage.startFrame &&
              r.passage.endFrame == before.passage.endFrame);
        CHECK(r.loops.size() == before.loops.size());
        for (size_t n = 0; n < r.loops.size(); ++n)
            CHECK(r.loops[n].name == before.loops[n].name && r.loops[n].start == before.loops[n].start &&
                  r.loops[n].end == before.loops[n].end);
    }
    return 0;
}
