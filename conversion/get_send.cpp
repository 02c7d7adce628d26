// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/get_send.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversion/avx2_kernels.h"
#include "conversion/simd.h"

namespace conversion {

// The count that CloseTarget returns is dropped here, so a caller who needs to know how much
// reached the file calls it beforehand. Closing twice does no harm: each close does nothing to a
// stream that is already null.
GETSEND::~GETSEND() {
    CloseSource();
    CloseTarget();
}

// The buffer has to be given before the first read, write or seek on the stream, so both kinds of
// open come through here right after the stream is made. It belongs to this object and must
// outlive the stream. A failed open arrives as null and turns into false.
bool GETSEND::Buffered(std::FILE* stream, char* buffer) {
    if (!stream) return false;
    std::setvbuf(stream, buffer, _IOFBF, kStreamBytes);
    return true;
}

bool GETSEND::OpenSource(const char* path) {
    // Negative means no limit, so a plain open reads to the end of the file.
    sourceLeft = -1;
    sourceFailed = false;
    source = std::fopen(path, "rb");
    return Buffered(source, sourceBuffer);
}

bool GETSEND::OpenSourceAt(const char* path, uint64_t offset, int64_t span) {
    if (!OpenSource(path)) return false;
    if (fseeko(source, static_cast<off_t>(offset), SEEK_SET) != 0) {
        CloseSource();
        return false;
    }
    // Set last, because OpenSource has just cleared the limit.
    sourceLeft = span;
    return true;
}

// The streams belong to this one thread, so the unlocked calls are safe.
float GETSEND::ReadSample(bool& more) {
    // A remainder shorter than one sample counts as the end: with 3 bytes left and 2-byte samples,
    // one more sample is read and the odd byte is not.
    if (sourceLeft >= 0 && sourceLeft < sourceSampleBytes) {
        more = false;
        return 0.0f;
    }
    if (sourceLeft >= 0) sourceLeft -= sourceSampleBytes;
    const int low = getc_unlocked(source);
    if (low == EOF) {
        more = false;
        return 0.0f;
    }
    int16_t value;
    if (sourceSampleBytes == 1) {
        // Unsigned bytes have their silence at 128: 128 gives 0, 255 gives 32512 and 0 gives
        // -32768.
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

uint32_t GETSEND::ReadRaw(uint8_t* bytes, uint32_t count) {
    uint32_t want = count;
    // Dividing what is left, rather than multiplying the count, keeps the comparison clear of
    // 32-bit overflow. The sample width must be set before a limited source is read, since it is
    // the divisor.
    if (sourceLeft >= 0 && static_cast<uint64_t>(sourceLeft) / sourceSampleBytes < want)
        want = static_cast<uint32_t>(sourceLeft / sourceSampleBytes);
    if (want == 0) return 0;
    const size_t n = fread_unlocked(bytes, static_cast<size_t>(sourceSampleBytes), want, source);
    // A short count may mean the end or an error, and only the stream's error flag tells them
    // apart.
    if (n < want && ferror_unlocked(source)) sourceFailed = true;
    if (sourceLeft >= 0) sourceLeft -= static_cast<int64_t>(n) * sourceSampleBytes;
    return static_cast<uint32_t>(n);
}

int64_t GETSEND::PrepareReadsAt() {
    readFile = -1;
    struct stat info;
    // The stream's own position leaves out bytes it has buffered but not yet given out; the
    // descriptor's place may already be further on.
    const off_t at = source ? ftello(source) : -1;
    if (at < 0 || fstat(fileno(source), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    // Bytes from here to the end of the file, then cut to the span. At 44 in a file of 1000 bytes
    // with 500 left in the span, that is 500 bytes, or 250 samples of 2 bytes.
    uint64_t bytes = info.st_size > at ? static_cast<uint64_t>(info.st_size - at) : 0;
    if (sourceLeft >= 0 && static_cast<uint64_t>(sourceLeft) < bytes) bytes = static_cast<uint64_t>(sourceLeft);
    // Borrowed from the stream, so it is valid only until CloseSource.
    readFile = fileno(source);
    readBase = static_cast<uint64_t>(at);
    return static_cast<int64_t>(bytes / static_cast<uint64_t>(sourceSampleBytes));
}

uint32_t GETSEND::ReadRawAt(uint8_t* bytes, uint64_t first, uint32_t count) const {
    const size_t sample = static_cast<size_t>(sourceSampleBytes);
    const size_t want = static_cast<size_t>(count) * sample;
    const uint64_t at = readBase + first * sample;
    size_t got = 0;
    while (got < want) {
        // pread takes its own offset and leaves the descriptor's place alone, which is what lets
        // several threads share it. It may return less than asked, hence the loop; 0 is the end of
        // the file.
        const ssize_t n = pread(readFile, bytes + got, want - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) sourceFailed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // A partial sample at the end is dropped: 7 bytes of 2-byte samples count as 3.
    return static_cast<uint32_t>(got / sample);
}

void GETSEND::Decode(const uint8_t* bytes, uint32_t count, int32_t sampleBytes, float* values) {
    uint32_t i = 0;
    if (sampleBytes == 1) {
        // (u ^ 0x80) << 8 as a 16-bit value is (u - 128) * 256.
        const IntX8 bias = {128, 128, 128, 128, 128, 128, 128, 128};
        for (; i + 8 <= count; i += 8) {
            const IntX8 s = (__builtin_convertvector(LoadVector<ByteX8>(bytes + i), IntX8) - bias) * 256;
            StoreVector(values + i, __builtin_convertvector(s, FloatX8));
        }
        for (; i < count; ++i) values[i] = static_cast<int16_t>((bytes[i] ^ 0x80) << 8);
    } else {
        // Little-endian 16-bit samples, as Encode writes them.
        for (; i + 8 <= count; i += 8)
            StoreVector(values + i, __builtin_convertvector(LoadVector<ShortX8>(bytes + 2 * i), FloatX8));
        // The cast restores the sign: bytes FF FF make 65535, which becomes -1.
        for (; i < count; ++i) values[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
}

// Works through the staging buffer in pieces: 70000 samples go as 32768, 32768 and 4464.
// WriteSamples uses the same buffer, so the two must not run at once on one object.
uint32_t GETSEND::ReadSamples(float* values, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const uint32_t want = count - got < kStagingSamples ? count - got : kStagingSamples;
        const uint32_t n = ReadRaw(staging, want);
        Decode(staging, n, sourceSampleBytes, values + got);
        got += n;
        if (n < want) break;
    }
    return got;
}

void GETSEND::CloseSource() {
    readFile = -1;
    if (source) std::fclose(source);
    source = nullptr;
}

bool GETSEND::OpenTarget(const char* path) {
    targetOffset = 0;
    target = std::fopen(path, "wb");
    // Takes the descriptor and the offset from the members, so both are set by now; after a failed
    // open it stores -1.
    ResetWriteBack();
    return Buffered(target, targetBuffer);
}

bool GETSEND::OpenTargetAt(platform::files::FileHandle file, uint64_t offset) {
    targetOffset = offset;
    // The stream closes its descriptor with itself, so it gets a duplicate. Both share one file
    // position, so the seek below moves the caller's handle too.
    const int own = dup(file);
    if (own < 0) return false;
    // fdopen does not empty the file, whatever its mode.
    target = fdopen(own, "wb");
    if (!target) {
        close(own);
        return false;
    }
    Buffered(target, targetBuffer);
    ResetWriteBack();
    if (fseeko(target, static_cast<off_t>(offset), SEEK_SET) != 0) {
        CloseTarget();
        return false;
    }
    return true;
}

bool GETSEND::FlushTarget() { return target && DrainCarry() && FlushStream(); }

bool GETSEND::FlushStream() {
    if (!target || std::fflush(target) != 0) return false;
    // What has reached the file (not what is carried) goes on to the disk
    // meanwhile, a few megabytes at a time, so the sync at the end has little
    // left to do; starting it can take milliseconds, better spent by a thread
    // that is not writing.
    const uint64_t onFile = carried > 0 ? carryAt : targetOffset + targetWritten;
    if (onFile - dueTo.load() >= kWriteBackBytes) {
        dueTo.store(onFile);
        // Without a wake function, this thread starts the write-back itself.
        if (wakeOthers) wakeOthers(wakeContext);
        else StartDueWriteBack();
    }
    return true;
}

void GETSEND::ReportWritten() {
    if (!reported || !target) return;
    // Both the stream's writes and the runs go through the descriptor, so
    // its place is the end of what the file holds.
    const off_t here = carried > 0 ? static_cast<off_t>(carryAt) : lseek(fileno(target), 0, SEEK_CUR);
    // A pipe has no position: lseek gives -1, and nothing is told.
    if (here < static_cast<off_t>(targetOffset)) return;
    reported->store(static_cast<uint32_t>(here - static_cast<off_t>(targetOffset)), std::memory_order_release);
}

void GETSEND::StartDueWriteBack() {
    const uint64_t to = dueTo.load();
    uint64_t from = startedTo.load();
    // The mark moves before the write-back starts. Of two threads that read the same mark, one
    // exchange succeeds, and the other finds it changed and leaves the range alone.
    if (to > from && startedTo.compare_exchange_strong(from, to))
        platform::files::StartWriteBack(writeBackFile, from, to - from);
}

void GETSEND::ResetWriteBack() {
    carried = 0;
    targetRefused = false;
    targetWritten = 0;
    writeBackFile = target ? fileno(target) : -1;
    dueTo = startedTo = targetOffset;
}

namespace {

// Truncated toward zero; above the range 32767, below it -32767.
inline int16_t ClipSample(float v) {
    if (v > 32767.0f) return 32767;
    // -32768.0 itself passes and stays -32768, while -40000 becomes -32767. ClipSamples has to
    // keep the same edges, or a sample's value would depend on whether it fell in a vector or in
    // the tail.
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
    // Not-a-number is unequal to itself, so its lane is zero in this mask and ends as silence.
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

void GETSEND::Encode(const float* v, uint32_t n, int32_t sampleBytes, uint8_t* bytes) {
    // The loops below go on from the count returned here, whatever is left over.
    uint32_t i = useAvx2 ? EncodeAvx2(v, n, sampleBytes, bytes) : 0;
    if (sampleBytes == 2) {
        // Little-endian 16-bit samples are the low halves of the clipped values.
        for (; i + 8 <= n; i += 8) {
            const IntX8 s = Join(ClipSamples(LoadVector<FloatX4>(v + i)), ClipSamples(LoadVector<FloatX4>(v + i + 4)));
            StoreVector(bytes + 2 * i, __builtin_convertvector(s, ShortX8));
        }
        for (; i < n; ++i) {
            const int16_t s = ClipSample(v[i]);
            bytes[2 * i] = static_cast<uint8_t>(s & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
    } else {
        const IntX8 bias = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        for (; i + 8 <= n; i += 8) {
            const IntX8 s = Join(ClipSamples(LoadVector<FloatX4>(v + i)), ClipSamples(LoadVector<FloatX4>(v + i + 4)));
            StoreVector(bytes + i, __builtin_convertvector(((s >> 8) ^ bias) & 0xFF, ByteX8));
        }
        // The shift rounds down, so -1 becomes 127 and 0 becomes 128; 32767 gives 255 and -32768
        // gives 0.
        for (; i < n; ++i) bytes[i] = static_cast<uint8_t>(((ClipSample(v[i]) >> 8) ^ 0x80) & 0xFF);
    }
}

namespace {

// The bytes of `pieces` the file took, each piece after the one before.
size_t WriteAll(int file, iovec* pieces, int count) {
    size_t put = 0;
    while (count > 0) {
        if (pieces->iov_len == 0) {
            ++pieces, --count;
            continue;
        }
        const ssize_t n = writev(file, pieces, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
        size_t left = static_cast<size_t>(n);
        // Steps past the pieces written in full. With pieces of 300 and 1000 bytes and 500 taken,
        // the first is done and the second goes on from its byte 200 with 800 left.
        for (; count > 0 && left >= pieces->iov_len; ++pieces, --count) left -= pieces->iov_len;
        if (count > 0) {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return put;
}

}  // namespace

bool GETSEND::DrainCarry() {
    if (carried == 0) return true;
    iovec piece = {carry, carried};
    const size_t held = carried;
    // Emptied before the write, so refused bytes are not tried again; targetRefused keeps the
    // failure for CloseTarget.
    carried = 0;
    if (WriteAll(fileno(target), &piece, 1) == held) return true;
    targetRefused = true;
    return false;
}

size_t GETSEND::WriteRun(const uint8_t* bytes, size_t size) {
    const int file = fileno(target);
    iovec pieces[2] = {{carry, carried}, {const_cast<uint8_t*>(bytes), size}};
    const size_t held = carried;
    carried = 0;
    // With nothing held, the stream is empty and the file stands where the run goes.
    uint64_t at = carryAt;
    if (held == 0) {
        const off_t here = lseek(file, 0, SEEK_CUR);
        if (here < 0) {
            // A pipe, say: as it lies.
            const size_t put = WriteAll(file, pieces + 1, 1);
            if (put < size) targetRefused = true;
            return put;
        }
        at = static_cast<uint64_t>(here);
    }
    // The last boundary within reach. With the file at 0, 300000 bytes held and 1000000 new, the
    // cut is 1048576: 748576 new bytes go out behind the held ones, and 251424 wait in the carry.
    const uint64_t cut = (at + held + size) / kAlignBytes * kAlignBytes;
    if (cut <= at + held) {
        // No boundary yet: all of it waits.
        std::memcpy(carry + held, bytes, size);
        carried = held + size;
        carryAt = at;
        return size;
    }
    const size_t direct = static_cast<size_t>(cut - at - held);
    pieces[1].iov_len = direct;
    const size_t put = WriteAll(file, pieces, 2);
    if (put < held + direct) {
        targetRefused = true;
        // The held bytes go first and were counted by an earlier call, so only what lies beyond
        // them counts for this run: with 100 held, 150 written gives 50 and 80 gives 0.
        return put > held ? put - held : 0;
    }
    std::memcpy(carry, bytes + direct, size - direct);
    carried = size - direct;
    carryAt = cut;
    return size;
}

uint32_t GETSEND::WriteEncoded(const uint8_t* bytes, uint32_t count) {
    const size_t sample = static_cast<size_t>(targetSampleBytes);
    // Stays 0 if the flush fails, as the run may not overtake bytes still in the stream.
    size_t done = 0;
    // With nothing carried, what the stream holds goes first.
    if (carried > 0 || std::fflush(target) == 0) done = WriteRun(bytes, count * sample) / sample;
    // Includes bytes that only wait in the carry, which is why FlushStream goes by carryAt while
    // there are any.
    targetWritten += done * static_cast<uint64_t>(targetSampleBytes);
    return static_cast<uint32_t>(done);
}

uint32_t GETSEND::WriteSamples(const float* values, uint32_t count) {
    uint32_t taken = 0;
    while (taken < count) {
        const uint32_t n = count - taken < kStagingSamples ? count - taken : kStagingSamples;
        Encode(values + taken, n, targetSampleBytes, staging);
        const uint32_t done = WriteEncoded(staging, n);
        taken += done;
        if (done < n) break;
    }
    return taken;
}

bool GETSEND::WriteSample(float v) {
    const int16_t s = ClipSample(v);
    // The sample goes through the stream, so earlier bytes in the carry must reach the file before
    // it.
    if (!DrainCarry()) return false;

    if (targetSampleBytes == 2) {
        return putc_unlocked(s & 0xFF, target) != EOF && putc_unlocked((s >> 8) & 0xFF, target) != EOF;
    }
    return putc_unlocked(((s >> 8) ^ 0x80) & 0xFF, target) != EOF;
}

int64_t GETSEND::CloseTarget() {
    if (!target) return -1;
    const bool drained = DrainCarry();
    // targetRefused brings in refusals from earlier runs, which the stream's own error flag does
    // not know of because those runs bypass it.
    const bool failed = !drained || std::fflush(target) != 0 || std::ferror(target) || targetRefused;
    // After the flush, so the last bytes count, and before the close, while the descriptor can
    // still be asked.
    ReportWritten();
    reported = nullptr;  // the next run says again whether it is watched
    int64_t held = -1;
    struct stat info;
    if (fstat(fileno(target), &info) == 0 && S_ISREG(info.st_mode))
        held = info.st_size > static_cast<off_t>(targetOffset) ? info.st_size - static_cast<off_t>(targetOffset) : 0;
    else if (failed) held = 0;
    const bool closed = std::fclose(target) == 0;
    // Closing can fail as well; for a target that is not a regular file, that turns unknown into
    // 0.
    if (!closed && held < 0) held = 0;
    target = nullptr;
    return held;
}

}  // namespace conversion
