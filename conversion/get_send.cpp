#include "conversion/get_send.h"

#include <sys/stat.h>

#include "conversion/simd.h"

namespace conversion {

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

uint32_t GETSEND::ReadSamples(float* values, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const uint32_t want = count - got < kStagingSamples ? count - got : kStagingSamples;
        const size_t n = fread_unlocked(staging, static_cast<size_t>(sourceSampleBytes), want, source);
        float* v = values + got;
        if (sourceSampleBytes == 1) {
            for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>((staging[i] ^ 0x80) << 8);
        } else {
            for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(staging[2 * i] | (staging[2 * i + 1] << 8));
        }
        got += static_cast<uint32_t>(n);
        if (n < want) break;
    }
    return got;
}

void GETSEND::CloseSource() {
    if (source) std::fclose(source);
    source = nullptr;
}

bool GETSEND::OpenTarget(const char* path) {
    target = std::fopen(path, "wb");
    return target != nullptr;
}

namespace {

// Truncated toward zero; above the range 32767, below it -32767.
inline int16_t ClipSample(float v) {
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32767;
    if (v == v) return static_cast<int16_t>(v);
    return 0;  // not a number: silence rather than an undefined conversion
}

// ClipSample for four values at once.
inline IntX4 ClipSamples(FloatX4 v) {
    const FloatX4 top = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const FloatX4 bottom = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const FloatX4 zero = {};
    const IntX4 over = v > top;
    const IntX4 under = v < bottom;
    const IntX4 number = v == v;
    // Only values in range (or zero) reach the conversion.
    const FloatX4 inRange = (number & ~over & ~under) ? v : zero;
    IntX4 s = __builtin_convertvector(inRange, IntX4);
    const IntX4 high = {32767, 32767, 32767, 32767};
    const IntX4 low = {-32767, -32767, -32767, -32767};
    s = over ? high : s;
    return under ? low : s;
}

inline IntX8 Join(IntX4 a, IntX4 b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); }

}  // namespace

uint32_t GETSEND::WriteSamples(const float* values, uint32_t count) {
    uint32_t taken = 0;
    while (taken < count) {
        const uint32_t n = count - taken < kStagingSamples ? count - taken : kStagingSamples;
        const float* v = values + taken;
        uint32_t i = 0;
        if (targetSampleBytes == 2) {
            // Little-endian 16-bit samples are the low halves of the clipped values.
            for (; i + 8 <= n; i += 8) {
                const IntX8 s = Join(ClipSamples(LoadVector<FloatX4>(v + i)), ClipSamples(LoadVector<FloatX4>(v + i + 4)));
                StoreVector(staging + 2 * i, __builtin_convertvector(s, ShortX8));
            }
            for (; i < n; ++i) {
                const int16_t s = ClipSample(v[i]);
                staging[2 * i] = static_cast<uint8_t>(s & 0xFF);
                staging[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
            }
        } else {
            const IntX8 bias = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
            for (; i + 8 <= n; i += 8) {
                const IntX8 s = Join(ClipSamples(LoadVector<FloatX4>(v + i)), ClipSamples(LoadVector<FloatX4>(v + i + 4)));
                StoreVector(staging + i, __builtin_convertvector(((s >> 8) ^ bias) & 0xFF, ByteX8));
            }
            for (; i < n; ++i) staging[i] = static_cast<uint8_t>(((ClipSample(v[i]) >> 8) ^ 0x80) & 0xFF);
        }
        const size_t done = fwrite_unlocked(staging, static_cast<size_t>(targetSampleBytes), n, target);
        taken += static_cast<uint32_t>(done);
        if (done < n) break;
    }
    return taken;
}

bool GETSEND::WriteSample(float v) {
    const int16_t s = ClipSample(v);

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

}  // namespace conversion
