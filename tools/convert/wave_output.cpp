#include "tools/convert/wave_output.h"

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

bool WaveOutput::Begin(const std::string& path, const std::string& inputPath, std::string& error) {
    path_ = path;
    if (out_.Begin(path, error, inputPath)) return true;
    error = "cannot write '" + path + "': " + error;
    return false;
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
    if (!WriteAll(out_.Handle(), header.data(), header.size())) {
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
        if (!WriteAll(out_.Handle(), buffer.data(), want)) {
            const int saved = errno;
            std::fclose(pcm);
            error = failure + std::strerror(saved);
            return false;
        }
        left -= static_cast<uint32_t>(want);
    }
    std::fclose(pcm);
    const uint8_t zero = 0;
    if (pad && !WriteAll(out_.Handle(), &zero, 1)) {
        error = failure + std::strerror(errno);
        return false;
    }
    if (!out_.Commit(error)) {
        error = failure + error;
        return false;
    }
    return true;
}
