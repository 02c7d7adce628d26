// SPDX-License-Identifier: GPL-3.0-or-later
// A disc image named by LENTARO_CD: a cue sheet and the image it names. The
// input is the cue sheet, then a NUL byte and the image's bytes (without one,
// the image is two seconds of a fixed pattern). The cue sheet is written as
// disc.cue beside disc.bin, then played as the CD transport would.
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/lentaro-fuzz-cue-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit([] { rmdir(folder.c_str()); });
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
