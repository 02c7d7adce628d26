#pragma once
// The output WAVE file: written beside its final name under a temporary name
// and renamed only when complete, so a failed run leaves nothing behind and
// never touches an existing file.
#include <cstdint>
#include <string>

#include "platform/safe_output.h"

class WaveOutput {
public:
    // Creates the temporary file beside `path` (links followed). Refuses a
    // `path` that is not a regular file or is the input. False with a reason.
    bool Begin(const std::string& path, const std::string& inputPath, std::string& error);
    // Writes a 44-byte-header PCM WAVE with the headerless PCM of `pcmPath`
    // (exactly `pcmBytes` bytes) as its data chunk, then renames it into place.
    bool Commit(const std::string& pcmPath, uint32_t pcmBytes, uint32_t rate, uint16_t bits, std::string& error);

private:
    std::string path_;
    platform::files::SafeOutput out_;  // removes the temporary file unless committed
};
