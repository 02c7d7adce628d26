// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the recording file as float samples on the 16-bit scale and writes
// float samples to the converted file, clipped, in the same width.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

namespace conversion {

class GETSEND {
public:
    std::FILE* source = nullptr;
    int32_t sourceSampleBytes = 0;
    // A caller's own writes to `target` come after a FlushTarget: until
    // then the end of the last run may still be held here.
    std::FILE* target = nullptr;
    int32_t targetSampleBytes = 0;

    GETSEND() = default;
    ~GETSEND();
    GETSEND(const GETSEND&) = delete;
    GETSEND& operator=(const GETSEND&) = delete;

    bool OpenSource(const char* path);
    // The samples of a file that holds other data too: `span` bytes from
    // `offset` (a negative span: to the end of the file).
    bool OpenSourceAt(const char* path, uint64_t offset, int64_t span);
    void SetSourceSampleBytes(int32_t bytes) { sourceSampleBytes = bytes; }
    // The next sample; 0.0 with more = false at the end, on a trailing partial
    // sample and on a read error.
    float ReadSample(bool& more);
    // ReadSample for up to `count` samples in one stream call; returns how many
    // whole samples there were (fewer only at the end of the data).
    uint32_t ReadSamples(float* values, uint32_t count);
    // The same samples undecoded: up to `count` whole samples' bytes.
    uint32_t ReadRaw(uint8_t* bytes, uint32_t count);
    // Readies the samples from where the source stands for ReadRawAt, and
    // returns how many there are; -1 when the source is not a regular file
    // (then only the reads above can take them, in order).
    int64_t PrepareReadsAt();
    // Up to `count` whole samples' bytes from sample `first` of those, by
    // any thread at once; fewer only where the file ends or fails.
    uint32_t ReadRawAt(uint8_t* bytes, uint64_t first, uint32_t count) const;
    // Whether a read of the source failed (rather than found its end) since it was opened.
    bool SourceFailed() const { return sourceFailed; }
    // Samples as ReadSamples gives them, from bytes of that width.
    static void Decode(const uint8_t* bytes, uint32_t count, int32_t sampleBytes, float* values);
    void CloseSource();

    bool OpenTarget(const char* path);  // created, or emptied
    // Writes at `offset` of a file that is already open (what lies before it
    // is left alone); the handle stays the caller's.
    bool OpenTargetAt(platform::files::FileHandle file, uint64_t offset);
    void SetTargetSampleBytes(int32_t bytes) { targetSampleBytes = bytes; }
    // Appends one clipped sample; false when the stream refused it.
    bool WriteSample(float v);
    // WriteSample for each of `count` values in one stream call; returns how
    // many the stream took (all of them unless it refused).
    uint32_t WriteSamples(const float* values, uint32_t count);
    // The bytes WriteSamples would write for `count` values, clipped.
    static void Encode(const float* values, uint32_t count, int32_t sampleBytes, uint8_t* bytes);
    // Writes `count` samples encoded already; returns how many the stream took.
    uint32_t WriteEncoded(const uint8_t* bytes, uint32_t count);
    // Hands what the stream holds to the file; false when the file refused it.
    // The end of the last run stays carried (under a megabyte) until its
    // boundary or a FlushTarget. Every few megabytes the file's new bytes are
    // due to go on to the disk: at once, or, while others are asked to, at
    // their next StartDueWriteBack, after a call of their `wake`.
    bool FlushStream();
    // FlushStream, with what is carried handed over first.
    bool FlushTarget();
    // Others start the write-back from now on (`wake` tells them there is
    // some); with none, the thread that flushes does.
    void SetWriteBackByOthers(void (*wake)(void*), void* context) {
        wakeOthers = wake;
        wakeContext = context;
    }
    bool WriteBackDue() const { return dueTo.load(std::memory_order_relaxed) > startedTo.load(std::memory_order_relaxed); }
    // Starts the disk on the bytes due, if any: from any thread while the
    // target is open, and only one of them starts each range.
    void StartDueWriteBack();
    // Where the bytes that reached the file are told (ReportWritten), or none.
    void ReportWrittenTo(std::atomic<uint32_t>* counter) { reported = counter; }
    // Tells how many bytes from the target's offset are on the file now:
    // the stream's and the carry's bytes are not, until a flush.
    void ReportWritten();
    // Flushes and closes. Returns the bytes that reached the file: its size
    // (from the target's offset) for a regular file, 0 for another kind that
    // refused a write, else -1 (unknown).
    int64_t CloseTarget();

private:
    // Both streams move half a megabyte at a time between the disk and memory.
    static constexpr size_t kStreamBytes = 1 << 19;
    static constexpr uint32_t kStagingSamples = 32768;
    // WriteEncoded's runs skip the stream's buffer: they reach the file in
    // pieces that end on a boundary of this many bytes, each with what the
    // one before left over (`carry`), and the kernel keeps such pieces in
    // large pages. Cut at 64 KiB, a 60 s conversion took a sixth as long
    // again; written as they lay, half as long again.
    static constexpr size_t kAlignBytes = 1 << 20;
    bool Buffered(std::FILE* stream, char* buffer);
    // The run's bytes the file took (or holds for it in `carry`).
    size_t WriteRun(const uint8_t* bytes, size_t size);
    // Writes what `carry` holds; false when the file refused some.
    bool DrainCarry();
    void ResetWriteBack();  // for a target just opened
    int64_t sourceLeft = -1;  // bytes the source may still give; negative: to its end
    mutable std::atomic<bool> sourceFailed{false};
    int readFile = -1;        // for ReadRawAt: the source's descriptor, and
    uint64_t readBase = 0;    // where its first sample lies
    uint64_t targetOffset = 0;
    static constexpr uint64_t kWriteBackBytes = 2 << 20;
    uint64_t targetWritten = 0;  // bytes the stream took since the target was opened
    void (*wakeOthers)(void*) = nullptr;
    void* wakeContext = nullptr;
    int writeBackFile = -1;
    std::atomic<uint32_t>* reported = nullptr;
    std::atomic<uint64_t> dueTo{0};      // the file's bytes up to here are due,
    std::atomic<uint64_t> startedTo{0};  // and up to here the disk has them
    uint8_t staging[2 * kStagingSamples] = {};
    // Bytes after the last boundary, for the file's `carryAt` on; while it
    // holds any, the stream holds none.
    uint8_t carry[kAlignBytes] = {};
    size_t carried = 0;
    bool targetRefused = false;  // a run or what was carried was not all taken
    uint64_t carryAt = 0;
    char sourceBuffer[kStreamBytes] = {};
    char targetBuffer[kStreamBytes] = {};
};

}  // namespace conversion
