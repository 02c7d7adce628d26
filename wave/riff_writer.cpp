// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/riff_writer.h"

#include <cstring>

namespace wave {

namespace {
// Writes RIFF chunks front to back, then patches their sizes. CreateChunk notes where the data
// begins, Write advances position_, and Ascend takes the size from the difference, so inner chunks
// must be ascended before the outer one. Offsets count from 0, so the file must be at its
// beginning when handed over.
void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

bool RiffWriter::CreateChunk(RiffChunk& chunk, bool form) {
    if (form) std::memcpy(chunk.id, "RIFF", 4);
    uint8_t head[12];
    std::memcpy(head, chunk.id, 4);
    PutLe32(head + 4, chunk.size);
    std::memcpy(head + 8, chunk.formType, 4);
    const uint32_t headBytes = form ? 12 : 8;
    // The form type lies after this offset, so it counts towards the chunk's size.
    chunk.dataOffset = position_ + 8;
    return WriteAll(head, headBytes);
}

uint32_t RiffWriter::Write(const void* data, uint32_t bytes) {
    if (!IsOpen() || bytes == 0) return 0;
    const int64_t written = platform::files::Write(file_, data, bytes);
    if (written <= 0) return 0;
    position_ += static_cast<uint32_t>(written);
    return static_cast<uint32_t>(written);
}

bool RiffWriter::Ascend(RiffChunk& chunk) {
    if (!IsOpen() || position_ < chunk.dataOffset) return false;
    const uint32_t size = position_ - chunk.dataOffset;
    // The pad byte is not in the size: 5 data bytes take 6 in the file, but the field says 5.
    if (size & 1u) {
        const uint8_t pad = 0;
        if (!WriteAll(&pad, 1)) return false;
    }
    if (size != chunk.size) {
        uint8_t field[4];
        PutLe32(field, size);
        const uint32_t end = position_;
        if (!platform::files::Seek(file_, chunk.dataOffset - 4)) return false;
        position_ = chunk.dataOffset - 4;
        const bool ok = WriteAll(field, 4);
        // Seeks back even when the patch failed, so the file position returns to the end.
        if (!platform::files::Seek(file_, end) || !ok) return false;
        position_ = end;
        chunk.size = size;
    }
    return true;
}

}  // namespace wave
