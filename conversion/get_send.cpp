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

// The streams belong to this one thread, so the unlocked calls are safe.
float GETSEND::ReadSample(bool& more) {
    const int low = getc_unlocked(source);
    if (low == EOF) {
        more = false;
        return 0.0f;
    }
    int16_t value;
    if (sourceSampleBytes == 1) {
        value = static_cast<int16_t>((low ^ 0x80) << 8);
    } else {
        const int high = getc_unlocked(source);
        if (high == EOF) {
            more = false;
            return 0.0f;
        }
        value = static_cast<int16_t>(low | (high << 8));
    }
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

    if (targetSampleBytes == 2) {
        return putc_unlocked(s & 0xFF, target) != EOF && putc_unlocked((s >> 8) & 0xFF, target) != EOF;
    }
    return putc_unlocked(((s >> 8) ^ 0x80) & 0xFF, target) != EOF;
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
