#include <cstdio>
#include <cstdlib>

#include "platform/cd_audio.h"
#include "platform/wave_device.h"

namespace platform {

namespace {
WaveBackend* waveBackend = nullptr;
CdAudioBackend* cdBackend = nullptr;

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

}  // namespace platform
