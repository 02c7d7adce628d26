// SPDX-License-Identifier: GPL-3.0-or-later
// An audio file named by LENTARO_CD: any bytes, decoded by libsndfile as one
// track, and the same file as the only one in a folder of tracks; each is
// played as the CD transport would.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/check.h"
#include "tests/fuzz/disc_drive.h"

namespace {
std::string folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/lentaro-fuzz-audio-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit([] { rmdir(folder.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string track = folder + "/track01";
    std::FILE* file = std::fopen(track.c_str(), "wb");
    CHECK(file != nullptr);
    CHECK(size == 0 || std::fwrite(data, size, 1, file) == 1);
    CHECK(std::fclose(file) == 0);
    DriveDisc(track);
    DriveDisc(folder);
    unlink(track.c_str());
    return 0;
}
