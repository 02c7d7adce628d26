// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/engine_wave.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int32_t kRates[4] = {8000, 11025, 22050, 44100};
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The PCM subformat of an extensible fmt chunk.
constexpr uint8_t kPcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool ReadAt(int fd, uint8_t* into, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool Is(const uint8_t* id, const char* tag) { return std::memcmp(id, tag, 4) == 0; }

bool ReadRiffWaveHead(int fd, uint64_t fileSize, uint8_t (&head)[12]) {
    return fileSize >= 12 && ReadAt(fd, head, 12, 0) && Is(head, "RIFF") && Is(head + 8, "WAVE");
}

bool Printable(const uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    return true;
}

// A LIST of text items, each a whole chunk inside it, nothing else.
bool WellFormedInfoList(int fd, uint64_t at, uint32_t size) {
    uint8_t body[4096];
    if (size < 4 || size > sizeof body || !ReadAt(fd, body, size, at)) return false;
    if (!Is(body, "INFO")) return false;
    uint32_t item = 4;
    while (item < size) {
        // Text items are named I...; others (a label's cue number) are read otherwise.
        if (size - item < 8 || body[item] != 'I' || !Printable(body + item)) return false;
        const uint32_t length = U32(body + item + 4);
        if (length > size - item - 8) return false;
        item += 8 + length + (length & 1);
    }
    return item == size;
}

// Chunks that may stand beside the samples without changing how libsndfile
// reads the file; any other is left to it.
bool Harmless(int fd, const uint8_t* id, uint32_t size, uint64_t bodyAt) {
    if (Is(id, "fact")) return size == 4;
    if (Is(id, "LIST")) return WellFormedInfoList(fd, bodyAt, size);
    return Is(id, "JUNK") || Is(id, "junk") || Is(id, "PAD ") || Is(id, "id3 ") || Is(id, "ID3 ");
}

// A fmt chunk of exactly the engine's formats, every field consistent.
bool ReadFormat(const uint8_t* fmt, uint32_t size, EngineWave& wave) {
    const uint16_t tag = U16(fmt), channels = U16(fmt + 2), blockAlign = U16(fmt + 12), bits = U16(fmt + 14);
    const uint32_t rate = U32(fmt + 4), byteRate = U32(fmt + 8);
    if (tag == kFormatExtensible) {
        if (size < 40 || U16(fmt + 16) < 22 || U16(fmt + 18) != bits ||
            std::memcmp(fmt + 24, kPcmSubformat, sizeof kPcmSubformat) != 0)
            return false;
    } else if (tag != kFormatPcm) {
        return false;
    }
    if (channels != 1 || (bits != 8 && bits != 16) || blockAlign != bits / 8 || byteRate != rate * blockAlign)
        return false;
    for (int16_t i = 0; i < 4; ++i) {
        if (kRates[i] == static_cast<int32_t>(rate)) {
            wave.rateIndex = i;
            wave.bitsIndex = bits == 8 ? 0 : 1;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadEngineWave(int fd, uint64_t fileSize, EngineWave& wave) {
    uint8_t head[12];
    if (!ReadRiffWaveHead(fd, fileSize, head)) return false;
    bool haveFormat = false, haveData = false;
    uint16_t blockAlign = 0;
    uint64_t at = 12;
    // Every chunk is looked at, those after the samples too: libsndfile
    // reads them all, and a second data chunk would change what it reads.
    while (at + 8 <= fileSize) {
        uint8_t chunk[8];
        if (!ReadAt(fd, chunk, 8, at)) return false;
        const uint32_t size = U32(chunk + 4);
        const uint64_t end = at + 8 + size;
        if (Is(chunk, "data")) {
            // An empty data chunk in a file whose RIFF size is that of its
            // bare header is taken by libsndfile as running to the end.
            if (!haveFormat || haveData || (size == 0 && U32(head + 4) == 8)) return false;
            haveData = true;
            wave.offset = at + 8;
            // A header written before the end of a recording may claim more
            // than the file holds; the samples end where the file does.
            const uint64_t bytes = end <= fileSize ? size : fileSize - wave.offset;
            wave.bytes = bytes - bytes % blockAlign;
            if (end >= fileSize) return true;
        } else if (end > fileSize) {
            return false;
        } else if (Is(chunk, "fmt ")) {
            uint8_t fmt[40];
            if (haveFormat || haveData || size < 16 || size > sizeof fmt || !ReadAt(fd, fmt, size, at + 8) ||
                !ReadFormat(fmt, size, wave))
                return false;
            haveFormat = true;
            blockAlign = U16(fmt + 12);
        } else if (!Harmless(fd, chunk, size, at + 8)) {
            return false;
        }
        at = end + (size & 1);
    }
    // libsndfile takes even a few bytes after the last chunk for the start
    // of another: only a file that ends with a chunk is taken here.
    return haveData && at >= fileSize;
}

bool FindWaveData(int fd, uint64_t fileSize, uint64_t& offset) {
    uint8_t head[12];
    if (!ReadRiffWaveHead(fd, fileSize, head)) return false;
    for (uint64_t at = 12; at + 8 <= fileSize;) {
        uint8_t chunk[8];
        if (!ReadAt(fd, chunk, 8, at)) return false;
        const uint32_t size = U32(chunk + 4);
        if (Is(chunk, "data")) {
            offset = at + 8;
            return true;
        }
        at += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    return false;
}
