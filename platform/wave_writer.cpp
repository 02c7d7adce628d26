// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wave_writer.h"

#include <cstring>

namespace platform {

namespace {
// Writes a RIFF WAVE file chunk by chunk, little-endian whatever the host's byte order. Each Begin
// step writes a chunk head through CreateChunk and notes where its data starts; Ascend later
// measures the chunk from there, pads it and corrects its size. All of this rests on position_,
// which starts at 0 and follows each write and seek. Inner chunks must be closed before the RIFF
// chunk, whose size takes them in.
void PutLe16(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 2; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

// The null pointer makes Bytes() return the object's own plain_ array, so a returned or copied
// chunk still points at its own bytes.
FormatChunk FormatChunk::Plain(const WaveFormat& format) {
    FormatChunk chunk(nullptr, 16);
    PutLe16(chunk.plain_, format.formatTag);
    PutLe16(chunk.plain_ + 2, format.channels);
    PutLe32(chunk.plain_ + 4, format.samplesPerSec);
    PutLe32(chunk.plain_ + 8, format.avgBytesPerSec);
    PutLe16(chunk.plain_ + 12, format.blockAlign);
    PutLe16(chunk.plain_ + 14, format.bitsPerSample);
    return chunk;
}

bool WaveWriter::BeginFile(uint32_t riffSize) {
    riff_ = RiffChunk{};
    riff_.size = riffSize;
    std::memcpy(riff_.formType, "WAVE", 4);
    return CreateChunk(riff_, true);
}

bool WaveWriter::BeginFormat(const FormatChunk& format) {
    format_ = RiffChunk{};
    std::memcpy(format_.id, "fmt ", 4);
    format_.size = format.Size();
    return CreateChunk(format_, false);
}

bool WaveWriter::WriteFormat(const FormatChunk& format) {
    return WriteAll(format.Bytes(), format.Size()) && Ascend(format_);
}

bool WaveWriter::BeginFact() {
    fact_ = RiffChunk{};
    std::memcpy(fact_.id, "fact", 4);
    fact_.size = 4;
    return CreateChunk(fact_, false);
}

bool WaveWriter::WriteFact(uint64_t sampleFrames) {
    uint8_t count[4];
    PutLe32(count, static_cast<uint32_t>(sampleFrames));
    return WriteAll(count, 4) && Ascend(fact_);
}

bool WaveWriter::BeginData(uint32_t dataSize) {
    data_ = RiffChunk{};
    std::memcpy(data_.id, "data", 4);
    data_.size = dataSize;
    return CreateChunk(data_, false);
}

bool WaveWriter::SkipData(uint32_t bytes) {
    if (!IsOpen() || !files::Seek(file_, position_ + bytes)) return false;
    position_ += bytes;
    return true;
}

bool WaveWriter::EndFile() { return Ascend(data_) && Ascend(riff_); }

bool WaveWriter::CreateChunk(RiffChunk& chunk, bool form) {
    if (form) std::memcpy(chunk.id, "RIFF", 4);
    uint8_t head[12];
    std::memcpy(head, chunk.id, 4);
    PutLe32(head + 4, chunk.size);
    std::memcpy(head + 8, chunk.formType, 4);
    const uint32_t headBytes = form ? 12 : 8;
    // Eight for the RIFF chunk too, so its measured size includes the four bytes of the form type.
    chunk.dataOffset = position_ + 8;
    return WriteAll(head, headBytes);
}

uint32_t WaveWriter::Write(const void* data, uint32_t bytes) {
    if (!IsOpen() || bytes == 0) return 0;
    const int64_t written = files::Write(file_, data, bytes);
    if (written <= 0) return 0;
    // Counts only the bytes the file took, so the position stays right after a short write, which
    // WriteAll reports as failure.
    position_ += static_cast<uint32_t>(written);
    return static_cast<uint32_t>(written);
}

bool WaveWriter::Ascend(RiffChunk& chunk) {
    if (!IsOpen() || position_ < chunk.dataOffset) return false;
    const uint32_t size = position_ - chunk.dataOffset;
    // The size was taken before the pad, so 5 data bytes are recorded as 5, while the enclosing
    // RIFF chunk counts 6.
    if (size & 1u) {
        const uint8_t pad = 0;
        if (!WriteAll(&pad, 1)) return false;
    }
    if (size != chunk.size) {
        uint8_t field[4];
        PutLe32(field, size);
        const uint32_t end = position_;
        // The size field is the four bytes just before the data; afterwards the file returns to
        // its end for the next chunk.
        if (!files::Seek(file_, chunk.dataOffset - 4)) return false;
        position_ = chunk.dataOffset - 4;
        const bool ok = WriteAll(field, 4);
        if (!files::Seek(file_, end) || !ok) return false;
        position_ = end;
        chunk.size = size;
    }
    return true;
}

}  // namespace platform
