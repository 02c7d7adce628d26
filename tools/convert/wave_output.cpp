// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/wave_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/convert/terminal_progress.h"

namespace {

// Builds the WAVE header byte by byte, low byte first whatever the processor's order, and puts it
// in front of samples that are already in the temporary file. Begin has to succeed first, then the
// converter writes from kDataOffset on through Data(), and Commit completes the file and renames
// it.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Loops because pwrite may take only part of the data; a result of 0 counts as failure, or the
// loop might never end.
bool WriteAllAt(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

bool WaveOutput::Begin(const std::string& path, const std::string& inputPath, std::string& error) {
    path_ = path;
    if (out_.Begin(path, error, inputPath)) return true;
    error = "cannot write '" + path + "': " + error;
    return false;
}

std::string WaveOutput::Folder() const {
    const std::string& path = out_.FinalPath();
    const size_t slash = path.rfind('/');
    // "out.wav" gives ".", "/out.wav" gives "/" and "/a/out.wav" gives "/a".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WaveOutput::Commit(uint32_t pcmBytes, uint32_t rate, uint16_t bits, std::string& error) {
    const uint16_t blockAlign = static_cast<uint16_t>(bits / 8);
    const uint32_t pad = pcmBytes & 1;  // chunks are word aligned
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
    // Counts what follows this field, pad included: 5 bytes of samples give 36 + 5 + 1 = 42 in a
    // file of 50 bytes. The data chunk's own size below stays 5.
    Put32(header, 36 + pcmBytes + pad);
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    Put32(header, 16);
    Put16(header, 1);  // PCM
    Put16(header, 1);  // mono
    Put32(header, rate);
    Put32(header, rate * blockAlign);
    Put16(header, blockAlign);
    Put16(header, bits);
    PutTag(header, "data");
    Put32(header, pcmBytes);

    const std::string failure = "cannot write '" + path_ + "': ";
    const int fd = out_.Handle();
    struct stat st;
    // Checked before anything is written, because the ftruncate below would lengthen a short file
    // with zeros and hide the loss.
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kDataOffset + static_cast<uint64_t>(pcmBytes)) {
        error = "the converted audio is shorter than its recorded length";
        return false;
    }
    const uint8_t zero = 0;
    // Nothing the conversion wrote past its counted bytes stays.
    if (!WriteAllAt(fd, header.data(), header.size(), 0) ||
        (pad && !WriteAllAt(fd, &zero, 1, kDataOffset + pcmBytes)) ||
        ftruncate(fd, static_cast<off_t>(kDataOffset + pcmBytes + pad)) != 0) {
        error = failure + std::strerror(errno);
        return false;
    }
    // The last point where an interrupt can still keep the final name untouched.
    if (WasInterrupted()) {
        error = "interrupted";
        return false;
    }
    if (!out_.Commit(error)) {
        error = failure + error;
        return false;
    }
    return true;
}
