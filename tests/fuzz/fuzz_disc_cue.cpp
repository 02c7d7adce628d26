// SPDX-License-Identifier: GPL-3.0-or-later
// A disc image named by LENTARO_CD: a cue sheet and the image it names. The
// input is the cue sheet, then a NUL byte and the image's bytes (without one,
// the image is two seconds of a fixed pattern). The cue sheet is written as
// disc.cue beside disc.bin, then played as the CD transport would. Beside
// them lie audio files a sheet may name, damaged as files in the wild are:
// cut.opus and cut.ogg (cut to half: no length in their headers), cut.flac
// (cut to half of what it states) and song.flac (whole).
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/check.h"
#include "tests/fuzz/disc_drive.h"

namespace {

std::string folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    CHECK(file != nullptr);
    CHECK(size == 0 || std::fwrite(data, size, 1, file) == 1);
    CHECK(std::fclose(file) == 0);
}

// Four seconds of a tone, stereo, cut to `kept` of its bytes.
void WriteAudio(const std::string& name, int format, int rate, double kept) {
    const std::string path = folder + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    CHECK(file != nullptr);
    std::vector<short> samples(2 * 4 * static_cast<size_t>(rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(std::lround(8000 * std::sin(static_cast<double>(i / 2) * 0.0627)));
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(std::filesystem::file_size(path) * kept));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/lentaro-fuzz-cue-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    WriteAudio("cut.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 0.5);
    WriteAudio("cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 0.5);
    WriteAudio("cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 0.5);
    WriteAudio("song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t cueSize = nul ? static_cast<size_t>(nul - data) : size;
    const std::string cue = folder + "/disc.cue", bin = folder + "/disc.bin";
    WriteFile(cue, data, cueSize);
    if (nul) {
        WriteFile(bin, nul + 1, size - cueSize - 1);
    } else {
        std::vector<uint8_t> pattern(2 * 75 * 2352);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7);
        WriteFile(bin, pattern.data(), pattern.size());
    }
    DriveDisc(cue);
    unlink(cue.c_str());
    unlink(bin.c_str());
    return 0;
}
