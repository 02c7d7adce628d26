// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound_file_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

bool Is(const uint8_t* bytes, const char* marker) { return std::memcmp(bytes, marker, 4) == 0; }

// The members libsndfile copies into its 2048-byte text buffer, after a size
// check of its own.
bool IsTextMember(const uint8_t* marker) {
    static const char* const kText[] = {"ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD", "IENG",
                                        "IGNR", "INAM", "IPRD", "ISBJ", "ISRC", "IAUT", "ITRK"};
    for (const char* text : kText) {
        if (Is(marker, text)) return true;
    }
    return false;
}

}  // namespace

// The size is taken once here. Length, seeks from the end and the limits in Mend and Damaged use
// it for the life of the view, and it stays 0 when fstat fails.
SoundFileView::SoundFileView(int fd) : fd_(fd) {
    io_.get_filelen = &SoundFileView::Length;
    io_.seek = &SoundFileView::Seek;
    io_.read = &SoundFileView::Read;
    io_.write = nullptr;
    io_.tell = &SoundFileView::Tell;
    struct stat st;
    if (fstat(fd_, &st) == 0) size_ = st.st_size;
    uint8_t head[4];
    // A file shorter than four bytes leaves `riff_` false, and Read then never calls Mend. RIFX
    // stores its sizes big-endian, which Word and Mend must both follow.
    if (Bytes(0, head, 4)) {
        riff_ = Is(head, "RIFF") || Is(head, "RIFX") || Is(head, "RF64") || Is(head, "BW64");
        bigEndian_ = Is(head, "RIFX");
    }
}

SoundFileView::~SoundFileView() { close(fd_); }

std::unique_ptr<SoundFileView> SoundFileView::Open(const std::string& path, std::string* reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<SoundFileView>(fd);
}

sf_count_t SoundFileView::Length(void* user) { return static_cast<SoundFileView*>(user)->size_; }

sf_count_t SoundFileView::Seek(sf_count_t offset, int whence, void* user) {
    auto* view = static_cast<SoundFileView*>(user);
    int64_t to = offset;
    if (whence == SEEK_CUR) to += view->position_;
    if (whence == SEEK_END) to += view->size_;
    // A position before the start is refused and the old one kept; one past the end is accepted,
    // and a Read there returns 0.
    if (to < 0) return -1;
    view->position_ = to;
    return to;
}

sf_count_t SoundFileView::Tell(void* user) { return static_cast<SoundFileView*>(user)->position_; }

sf_count_t SoundFileView::Read(void* ptr, sf_count_t count, void* user) {
    auto* view = static_cast<SoundFileView*>(user);
    auto* bytes = static_cast<uint8_t*>(ptr);
    sf_count_t done = 0;
    while (done < count) {
        // pread names its own offset, so the extra reads Mend makes through Bytes cannot move the
        // position libsndfile sees.
        const ssize_t got = pread(view->fd_, bytes + done, static_cast<size_t>(count - done), view->position_ + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    // Must run before `position_` advances, since Mend needs the file offset of the first byte.
    if (view->opening_ && view->riff_ && done > 0) view->Mend(bytes, view->position_, done);
    view->position_ += done;
    return done;
}

bool SoundFileView::Bytes(int64_t at, uint8_t* out, int64_t count) const {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd_, out + done, static_cast<size_t>(count - done), at + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

uint32_t SoundFileView::Word(const uint8_t* b) const {
    if (bigEndian_) return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

// Any marker whose eight header bytes overlap what was read is looked at, so
// a header read in pieces is mended the same way.
void SoundFileView::Mend(uint8_t* bytes, int64_t at, int64_t count) {
    // A header that starts seven bytes before the read still has its last byte in it. The four
    // bytes past the end complete a marker that starts on the read's last byte. For 4 bytes read
    // at 100, the window covers 93 to 107.
    const int64_t from = std::max<int64_t>(0, at - 7);
    std::vector<uint8_t> window(static_cast<size_t>(at + count + 4 - from));
    const int64_t have = std::min<int64_t>(static_cast<int64_t>(window.size()), size_ - from);
    if (have < 4 || !Bytes(from, window.data(), have)) return;
    for (int64_t i = 0; i + 4 <= have && from + i < at + count; ++i) {
        const uint8_t* marker = window.data() + i;
        if (marker[0] != 'L' && marker[0] != 'I') continue;
        if (!Is(marker, "LIST") && !Is(marker, "INFO")) continue;
        const int64_t offset = from + i;
        if (!Damaged(offset)) continue;
        uint8_t size[4];
        if (!Bytes(offset + 4, size, 4)) continue;
        // The size is cut to what the file holds after the header, so the JUNK chunk never claims
        // bytes beyond the end.
        const uint32_t fits = static_cast<uint32_t>(std::min<int64_t>(Word(size), size_ - (offset + 8)));
        uint8_t junk[8] = {'J', 'U', 'N', 'K'};
        for (int k = 0; k < 4; ++k) {
            const int shift = bigEndian_ ? 8 * (3 - k) : 8 * k;
            junk[4 + k] = static_cast<uint8_t>(fits >> shift);
        }
        // Only the header bytes inside this read are replaced. A read of the marker alone gets
        // JUNK, and the next read, of the size, is mended through the look back.
        for (int k = 0; k < 8; ++k) {
            const int64_t where = offset + k - at;
            if (where >= 0 && where < count) bytes[where] = junk[k];
        }
    }
}

// Walks the chunk's members as libsndfile does, with its 32-bit sums: damaged
// when a member's size passes its check only because the sum wrapped round.
bool SoundFileView::Damaged(int64_t marker) {
    const auto known = damaged_.find(marker);
    if (known != damaged_.end()) return known->second;
    // Each return below assigns through this reference, so the verdict is stored and later reads
    // of the same header skip the walk.
    bool& damaged = damaged_[marker];
    uint8_t word[8];
    if (!Bytes(marker + 4, word, 4)) return damaged = false;
    uint32_t length = Word(word);
    const int64_t body = marker + 8;
    // Its "weird length" case skips length - 4 bytes: backwards below 4.
    if (length <= 8) return damaged = length < 4;
    if (body + length > size_) length = static_cast<uint32_t>(std::max<int64_t>(0, size_ - body));
    uint32_t read = 0;
    while (read < length) {
        if (!Bytes(body + read, word, 4)) return damaged = false;
        read += 4;
        // These are list types with no size of their own, so the walk moves on by four bytes only.
        if (Is(word, "INFO") || Is(word, "adtl")) continue;
        if (Is(word, "data") || Word(word) == 0 || Is(word, "exif")) return damaged = false;
        if (Is(word, "DISP") || Is(word, "ltxt") || Is(word, "note")) return damaged = false;
        const bool label = Is(word, "labl");
        const bool text = IsTextMember(word);
        if (!Bytes(body + read, word + 4, 4)) return damaged = false;
        // A labl size counts the four-byte cue identifier after it, which is stepped over here and
        // taken off the size below. A size under 4 wraps, and the range check stops on it.
        read += label ? 8 : 4;
        uint32_t size = Word(word + 4) - (label ? 4 : 0);
        size += size & 1;
        // These stop at a size their text buffer cannot hold.
        if ((label || text) && (size < (label ? 1u : 0u) || size >= 2048)) return damaged = false;
        // The 64-bit sum is the true end, the 32-bit one what the parser sees. With length 100 and
        // read 12, a size of 0xFFFFFFF8 ends at 4294967300 but wraps to 4, which passes, so the
        // chunk is damaged. A size of 200 gives 212 either way and is left alone.
        const uint64_t end = uint64_t{read} + size;
        if (end > length) return damaged = static_cast<uint32_t>(read + size) <= length;
        read = static_cast<uint32_t>(end);
    }
    return damaged = false;
}

}  // namespace platform
