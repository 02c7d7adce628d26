// SPDX-License-Identifier: GPL-3.0-or-later
// The input of lentaro-convert: any file, read the way the tool reads it
// (ReadInput: its own look at a WAVE header, else libsndfile), into the
// headerless recording file the conversion engine takes.
//
// On success the recording is in an engine format and either lies in the
// input itself (within the file, in whole samples) or the recording file holds
// exactly the bytes counted; on failure there is a one-line reason.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/check.h"
#include "tools/convert/input_audio.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/lentaro-fuzz-convert-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit([] { rmdir(folder.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = folder + "/input", pcm = folder + "/lnt";
    std::FILE* file = std::fopen(input.c_str(), "wb");
    CHECK(file != nullptr);
    CHECK(size == 0 || std::fwrite(data, size, 1, file) == 1);
    CHECK(std::fclose(file) == 0);

    PcmRecording recording;
    std::string error;
    const auto makeRecordingFile = [&pcm](std::string& path, std::string&) {
        path = pcm;
        return true;
    };
    if (ReadInput(input, makeRecordingFile, recording, error)) {
        CHECK(recording.rateIndex >= 0 && recording.rateIndex <= 3);
        CHECK(recording.bitsIndex == 0 || recording.bitsIndex == 1);
        CHECK(recording.bytes <= kMaxRecordingBytes);
        CHECK(recording.bitsIndex == 0 || recording.bytes % 2 == 0);
        struct stat st;
        if (recording.inPlace) {
            CHECK(recording.offset >= 12 && recording.offset + recording.bytes <= size);
        } else {
            CHECK(stat(pcm.c_str(), &st) == 0);
            CHECK(static_cast<uint64_t>(st.st_size) == recording.bytes);
        }
    } else {
        CHECK(!error.empty());
        CHECK(error.find('\n') == std::string::npos);
    }
    unlink(input.c_str());
    unlink(pcm.c_str());
    return 0;
}
