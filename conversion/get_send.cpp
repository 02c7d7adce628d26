#include "conversion/get_send.h"

#include <sys/stat.h>

GETSEND::~GETSEND() {
    CloseSource();
    CloseTarget();
}

bool GETSEND::OpenSource(const char* path) {
    source = std::fopen(path, "rb");
    return source != nullptr;
}

float GETSEND::ReadSample(bool& more) {
    uint8_t bytes[2];
    if (std::fread(bytes, static_cast<size_t>(sourceSampleBytes), 1, source) != 1) {
        more = false;
        return 0.0f;
    }
    int16_t value;
    if (sourceSampleBytes == 1) value = static_cast<int16_t>((bytes[0] ^ 0x80) << 8);
    else value = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    more = true;
    return value;
}

void GETSEND::CloseSource() {
    if (source) std::fclose(source);
    source = nullptr;
}

bool GETSEND::OpenTarget(const char* path) {
    target = std::fopen(path, "wb");
    return target != nullptr;
}

bool GETSEND::WriteSample(float v) {
    int16_t s;
    if (v > 32767.0f) s = 32767;
    else if (v < -32768.0f) s = -32767;
    else if (v == v) s = static_cast<int16_t>(v);
    else s = 0;  // not a number: silence rather than undefined conversion

    uint8_t bytes[2];
    if (targetSampleBytes == 2) {
        bytes[0] = static_cast<uint8_t>(s & 0xFF);
        bytes[1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    } else {
        bytes[0] = static_cast<uint8_t>(((s >> 8) ^ 0x80) & 0xFF);
    }
    return std::fwrite(bytes, static_cast<size_t>(targetSampleBytes), 1, target) == 1;
}

int64_t GETSEND::CloseTarget() {
    if (!target) return -1;
    const bool failed = std::fflush(target) != 0 || std::ferror(target);
    int64_t held = -1;
    struct stat info;
    if (fstat(fileno(target), &info) == 0 && S_ISREG(info.st_mode)) held = info.st_size;
    else if (failed) held = 0;
    const bool closed = std::fclose(target) == 0;
    if (!closed && held < 0) held = 0;
    target = nullptr;
    return held;
}
