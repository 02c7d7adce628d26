// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>

#include "platform/cd_audio.h"
#include "platform/cd_sources.h"
#include "platform/wave_device.h"

namespace platform {

namespace {
// Neither pointer owns its backend, so whoever installs one must keep it alive for as long as
// callers may use it. They are plain pointers without a lock, so installing must not overlap with
// use on another thread.
WaveBackend* waveBackend = nullptr;
CdAudioBackend* cdBackend = nullptr;

// No disc player to put a source in.
class NoCdSources : public CdSourceBackend {
public:
    bool OpenPath(const std::string&, std::string* reason) override { return Refuse(reason); }
    bool OpenFirstDrive(std::string*, std::string* reason) override { return Refuse(reason); }
    void OpenDemoDisc() override {}
    bool HasDrive() override { return false; }
    // Answering true keeps the program from choosing a source of its own while there is no player
    // to put it in.
    bool ChosenByEnvironment() override { return true; }
    std::string DiscTitle() override { return {}; }
    std::string TrackTitle(int) override { return {}; }

private:
    // `reason` is written without a check, so callers of either open call must pass a real string.
    static bool Refuse(std::string* reason) {
        *reason = "there is no disc player";
        return false;
    }
};
NoCdSources noCdSources;
CdSourceBackend* cdSources = &noCdSources;

[[noreturn]] void Missing(const char* what) {
    std::fprintf(stderr, "lentaro: no %s backend installed\n", what);
    std::abort();
}
}  // namespace

void InstallWaveBackend(WaveBackend* backend) { waveBackend = backend; }
WaveBackend& Waves() {
    if (!waveBackend) Missing("waveform device");
    return *waveBackend;
}

void InstallCdAudioBackend(CdAudioBackend* backend) { cdBackend = backend; }
CdAudioBackend& CdAudio() {
    if (!cdBackend) Missing("cdaudio");
    return *cdBackend;
}

// Null puts `noCdSources` back, so `cdSources` is never null and CdSources() needs no check,
// unlike Waves() and CdAudio(), which abort.
void InstallCdSourceBackend(CdSourceBackend* backend) { cdSources = backend ? backend : &noCdSources; }
CdSourceBackend& CdSources() { return *cdSources; }

}  // namespace platform
