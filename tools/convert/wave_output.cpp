#include "tools/convert/wave_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/convert/terminal_progress.h"

namespace {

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

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

WaveOutput::~WaveOutput() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
}

bool WaveOutput::Begin(const std::string& path, std::string& error) {
    path_ = path;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    tempPath_ = name.data();
    // mkstemp makes the file private; give it the mode a plain new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

bool WaveOutput::Commit(const std::string& pcmPath, uint32_t pcmBytes, uint32_t rate, uint16_t bits,
                        std::string& error) {
    const uint16_t blockAlign = static_cast<uint16_t>(bits / 8);
    const uint32_t pad = pcmBytes & 1;  // chunks are word aligned
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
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
    if (!WriteAll(fd_, header.data(), header.size())) {
        error = failure + std::strerror(errno);
        return false;
    }
    std::FILE* pcm = std::fopen(pcmPath.c_str(), "rb");
    if (!pcm) {
        error = "cannot read the converted audio: " + std::string(std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> buffer(1 << 16);
    uint32_t left = pcmBytes;
    while (left > 0) {
        if (WasInterrupted()) {
            std::fclose(pcm);
            error = "interrupted";
            return false;
        }
        const size_t want = left < buffer.size() ? left : buffer.size();
        if (std::fread(buffer.data(), 1, want, pcm) != want) {
            std::fclose(pcm);
            error = "the converted audio is shorter than its recorded length";
            return false;
        }
        if (!WriteAll(fd_, buffer.data(), want)) {
            const int saved = errno;
            std::fclose(pcm);
            error = failure + std::strerror(saved);
            return false;
        }
        left -= static_cast<uint32_t>(want);
    }
    std::fclose(pcm);
    const uint8_t zero = 0;
    if (pad && !WriteAll(fd_, &zero, 1)) {
        error = failure + std::strerror(errno);
        return false;
    }
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        error = failure + std::strerror(errno);
        return false;
    }
    fd_ = -1;
    if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
        error = failure + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}
