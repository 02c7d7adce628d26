// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/wave_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/wave_writer.h"
#include "tools/convert/terminal_progress.h"

// Turns a file that a converter fills directly into a finished mono PCM WAVE file. Begin has to
// succeed first; samples then go in from kDataOffset through the handle Data returns, and Commit
// checks their length, writes the header in front and has out_ put the file in place. A step that
// fails returns false with its reason in error.
bool WaveOutput::Begin(const std::string& path, const std::string& inputPath, std::string& error) {
    path_ = path;
    if (out_.Begin(path, error, inputPath)) return true;
    error = "cannot write '" + path + "': " + error;
    return false;
}

// A bare file name gives "." and a file in the root gives "/", where cutting at the slash would
// leave an empty string.
std::string WaveOutput::Folder() const {
    const std::string& path = out_.FinalPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WaveOutput::Commit(uint32_t pcmBytes, uint32_t rate, uint16_t bits, std::string& error) {
    platform::WaveFormat format{};
    format.formatTag = platform::kWaveFormatPcm;
    format.channels = 1;
    format.samplesPerSec = rate;
    format.blockAlign = static_cast<uint16_t>(bits / 8);
    format.avgBytesPerSec = rate * format.blockAlign;
    format.bitsPerSample = bits;
    const platform::FormatChunk plain = platform::FormatChunk::Plain(format);
    const uint32_t pad = pcmBytes & 1;  // chunks are word aligned

    const std::string failure = "cannot write '" + path_ + "': ";
    const int fd = out_.Handle();
    struct stat st;
    // Checked first because the ftruncate below would fill a shortfall with zeros. The sum is made
    // in 64 bits, so a large pcmBytes cannot wrap round and pass.
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kDataOffset + static_cast<uint64_t>(pcmBytes)) {
        error = "the converted audio is shorter than its recorded length";
        return false;
    }
    // The header goes before the samples the conversion wrote, and nothing
    // it wrote past its counted bytes stays.
    platform::WaveWriter wave(fd);
    // Cleared so that a step failing without setting errno is reported as EIO, not as some older
    // error.
    errno = 0;
    // The RIFF size leaves out its own 8-byte start: 3 sample bytes give 36 + 3 + 1 = 40, in a
    // file cut to 48.
    if (!platform::files::Seek(fd, 0) || !wave.BeginFile(kDataOffset - 8 + pcmBytes + pad) ||
        !wave.BeginFormat(plain) || !wave.WriteFormat(plain) || !wave.BeginData(pcmBytes) ||
        !wave.SkipData(pcmBytes) || !wave.EndFile() ||
        ftruncate(fd, static_cast<off_t>(kDataOffset + pcmBytes + pad)) != 0) {
        error = failure + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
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
