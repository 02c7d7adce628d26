// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound file as libsndfile is given it, through its virtual I/O: the file's
// own bytes, except that while libsndfile parses the header, a RIFF LIST or
// INFO chunk whose members claim more bytes than the chunk holds reads as a
// JUNK chunk of the size the file can hold. libsndfile's chunk parser loops
// forever on some such sizes (the sum wraps round 32 bits and it jumps back),
// with no read or seek for anything outside to interrupt; the damaged
// chunk's tags are all that is lost. The audio always reads as it is.
#include <sndfile.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {

class SoundFileView {
public:
    // Takes `fd`, which must be seekable, and closes it.
    explicit SoundFileView(int fd);
    ~SoundFileView();
    SoundFileView(const SoundFileView&) = delete;
    SoundFileView& operator=(const SoundFileView&) = delete;

    // Null, with errno's reason in `reason`, when the file cannot be opened.
    static std::unique_ptr<SoundFileView> Open(const std::string& path, std::string* reason);

    // For sf_open_virtual; the view must outlive the SNDFILE it opens.
    SF_VIRTUAL_IO* Io() { return &io_; }
    void* User() { return this; }
    // Called once sf_open_virtual returns: from here on every byte is the file's.
    void Opened() { opening_ = false; }

private:
    static sf_count_t Length(void* user);
    static sf_count_t Seek(sf_count_t offset, int whence, void* user);
    static sf_count_t Read(void* ptr, sf_count_t count, void* user);
    static sf_count_t Tell(void* user);

    void Mend(uint8_t* bytes, int64_t at, int64_t count);
    bool Damaged(int64_t marker);
    bool Bytes(int64_t at, uint8_t* out, int64_t count) const;
    uint32_t Word(const uint8_t* bytes) const;

    SF_VIRTUAL_IO io_{};
    int fd_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool opening_ = true;
    bool riff_ = false;
    bool bigEndian_ = false;
    std::map<int64_t, bool> damaged_;  // by marker offset, once looked at
};

}  // namespace platform
