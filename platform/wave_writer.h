// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A writer of RIFF WAVE files, step by step, into a file its caller opened
// and closes. Chunks are created at the current position and closed by
// ascending out of them, which adds the pad byte after an odd-sized chunk
// and corrects a size field that differs from what was written. Every step
// reports whether the file took it.
#include <cstdint>

#include "platform/files.h"
#include "platform/wave_format.h"

namespace platform {

struct RiffChunk {
    char id[4] = {};
    uint32_t size = 0;        // as created; the true size after Ascend
    char formType[4] = {};    // RIFF and LIST chunks only
    uint32_t dataOffset = 0;  // where the chunk's data (a form type first) begins
};

// The body of the "fmt " chunk: the 16 bytes of a plain PCM format, or a
// whole format block as the program keeps it (its export writes all 64000
// bytes: the format, then zeros).
class FormatChunk {
public:
    static FormatChunk Plain(const WaveFormat& format);
    static FormatChunk Block(const void* block, uint32_t size) { return FormatChunk(block, size); }
    const void* Bytes() const { return bytes_ ? bytes_ : plain_; }
    uint32_t Size() const { return size_; }

private:
    FormatChunk(const void* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    const void* bytes_ = nullptr;
    uint32_t size_ = 0;
    uint8_t plain_[16] = {};
};

class WaveWriter {
public:
    explicit WaveWriter(files::FileHandle file) : file_(file) {}
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool IsOpen() const { return file_ != files::kInvalidFile; }

    // The steps of a WAVE file, in order. A size given ahead that turns out
    // right is not written again.
    bool BeginFile(uint32_t riffSize = 0);       // "RIFF", its size, "WAVE"
    bool BeginFormat(const FormatChunk& format);  // the chunk's head
    bool WriteFormat(const FormatChunk& format);  // its body, and the chunk closed
    bool BeginFact();
    bool WriteFact(uint64_t sampleFrames);  // the low 32 bits, and the chunk closed
    bool BeginData(uint32_t dataSize = 0);
    // Bytes written of the samples.
    uint32_t WriteData(const void* data, uint32_t bytes) { return Write(data, bytes); }
    // Moves past `bytes` of samples already in the file here (put there by
    // another writer); false when the file is not positioned there.
    bool SkipData(uint32_t bytes);
    // Closes the data chunk (its pad byte and size) and the RIFF chunk.
    bool EndFile();

    // The plain header lentaro-convert puts before `dataBytes` of samples.
    static constexpr uint32_t kPlainHeaderBytes = 44;

private:
    bool CreateChunk(RiffChunk& chunk, bool form);
    uint32_t Write(const void* data, uint32_t bytes);
    bool WriteAll(const void* data, uint32_t bytes) { return Write(data, bytes) == bytes; }
    bool Ascend(RiffChunk& chunk);

    files::FileHandle file_;
    uint32_t position_ = 0;
    RiffChunk riff_, format_, fact_, data_;
};

}  // namespace platform
