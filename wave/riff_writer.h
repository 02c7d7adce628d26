// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small writer of RIFF files: chunks are created at the current position and
// closed by ascending out of them, which adds the pad byte after an odd-sized
// chunk and corrects a size field that differs from what was written. Every
// step reports whether the file took it.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace wave {

struct RiffChunk {
    char id[4] = {};
    uint32_t size = 0;        // as created; the true size after Ascend
    char formType[4] = {};    // RIFF and LIST chunks only
    uint32_t dataOffset = 0;  // where the chunk's data (a form type first) begins
};

// Writes into a file its caller opened and closes.
class RiffWriter {
public:
    explicit RiffWriter(platform::files::FileHandle file) : file_(file) {}
    RiffWriter(const RiffWriter&) = delete;
    RiffWriter& operator=(const RiffWriter&) = delete;

    bool IsOpen() const { return file_ != platform::files::kInvalidFile; }
    // With `form` set the chunk is "RIFF" and its form type is written first.
    bool CreateChunk(RiffChunk& chunk, bool form);
    // Bytes written.
    uint32_t Write(const void* data, uint32_t bytes);
    bool Ascend(RiffChunk& chunk);

private:
    bool WriteAll(const void* data, uint32_t bytes) { return Write(data, bytes) == bytes; }

    platform::files::FileHandle file_;
    uint32_t position_ = 0;
};

}  // namespace wave
