#pragma once
// Reads the recording file as float samples on the 16-bit scale and writes
// float samples to the converted file, clipped, in the same width.
#include <cstdint>
#include <cstdio>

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
    void CloseSource();

    bool OpenTarget(const char* path);  // created, or emptied
    void SetTargetSampleBytes(int32_t bytes) { targetSampleBytes = bytes; }
    // Appends one clipped sample; false when the stream refused it.
    bool WriteSample(float v);
    // Flushes and closes. Returns the bytes that reached the file: its size for
    // a regular file, 0 for another kind that refused a write, else -1 (unknown).
    int64_t CloseTarget();
};
