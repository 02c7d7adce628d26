// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output WAVE file: written beside its final name under a temporary name
// and renamed only when complete, so a failed run leaves nothing behind and
// never touches an existing file.
#include <cstdint>
#include <string>

#include "platform/safe_output.h"
#include "platform/wave_writer.h"

class WaveOutput {
public:
    // Creates the temporary file beside `path` (links followed). Refuses a
    // `path` that is not a regular file or is the input. False with a reason.
    bool Begin(const std::string& path, const std::string& inputPath, std::string& error);
    // The temporary file and where its data chunk's samples go: whoever
    // converts writes them there directly.
    platform::files::FileHandle Data() const { return out_.Handle(); }
    static constexpr uint32_t kDataOffset = platform::WaveWriter::kPlainHeaderBytes;
    // The folder the output goes to (links followed).
    std::string Folder() const;
    // Puts the 44-byte PCM WAVE header before the `pcmBytes` bytes of samples
    // written at kDataOffset (and the pad byte after an odd count), then
    // syncs the file once and renames it into place.
    bool Commit(uint32_t pcmBytes, uint32_t rate, uint16_t bits, std::string& error);

private:
    std::string path_;
    platform::files::SafeOutput out_;  // removes the temporary file unless committed
};
