#pragma once
// The output WAVE file: written beside its final name under a temporary name
// and renamed only when complete, so a failed run leaves nothing behind and
// never touches an existing file.
#include <cstdint>
#include <string>

class WaveOutput {
public:
    ~WaveOutput();  // removes the temporary file unless committed

    // Creates the temporary file beside `path`. False with a reason.
    bool Begin(const std::string& path, std::string& error);
    // Writes a 44-byte-header PCM WAVE with the headerless PCM of `pcmPath`
    // (exactly `pcmBytes` bytes) as its data chunk, then renames it into place.
    bool Commit(const std::string& pcmPath, uint32_t pcmBytes, uint32_t rate, uint16_t bits, std::string& error);

private:
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};
