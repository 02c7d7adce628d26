#pragma once
// Reads the recording file as float samples on the 16-bit scale and writes
// float samples to the converted file, clipped, in the same width.
#include <cstdint>
#include <cstdio>

namespace conversion {

class GETSEND {
public:
    std::FILE* source = nullptr;
    int32_t sourceSampleBytes = 0;
    std::FILE* target = nullptr;
    int32_t targetSampleBytes = 0;

    GETSEND() = default;
    ~GETSEND();
    GETSEND(const GETSEND&) = delete;
    GETSEND& operator=(const GETSEND&) = delete;

    bool OpenSource(const char* path);
    void SetSourceSampleBytes(int32_t bytes) { sourceSampleBytes = bytes; }
    // The next sample; 0.0 with more = false at the end, on a trailing partial
    // sample and on a read error.
    float ReadSample(bool& more);
    // ReadSample for up to `count` samples in one stream call; returns how many
    // whole samples there were (fewer only at the end of the data).
    uint32_t ReadSamples(float* values, uint32_t count);
    void CloseSource();

    bool OpenTarget(const char* path);  // created, or emptied
    void SetTargetSampleBytes(int32_t bytes) { targetSampleBytes = bytes; }
    // Appends one clipped sample; false when the stream refused it.
    bool WriteSample(float v);
    // WriteSample for each of `count` values in one stream call; returns how
    // many the stream took (all of them unless it refused).
    uint32_t WriteSamples(const float* values, uint32_t count);
    // Flushes and closes. Returns the bytes that reached the file: its size for
    // a regular file, 0 for another kind that refused a write, else -1 (unknown).
    int64_t CloseTarget();

private:
    static constexpr uint32_t kStagingSamples = 4096;
    uint8_t staging[2 * kStagingSamples] = {};
};

}  // namespace conversion
