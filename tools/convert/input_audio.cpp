// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/input_audio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ffmpeg_audio.h"
#include "platform/files.h"
#include "platform/sound_file_view.h"
#include "tools/convert/audio_libraries.h"
#include "tools/convert/engine_wave.h"
#include "tools/convert/terminal_progress.h"

namespace {

// Turns an audio file or FIFO into samples for the conversion engine, either by pointing at them
// inside the input or by writing them to a temporary file. ReadInput calls ReadIntoRecording,
// which tries the header alone, then opens the input with libsndfile and looks once more for
// samples to use in place. What remains goes in chunks through PcmWriter, unchanged from
// CopyAsItIs or mixed and resampled by MixAndResample. Failures travel as false plus a text in
// `error`, which ReadInput makes a single line.
constexpr sf_count_t kChunkFrames = 8192;

std::string TooLong(int bytesPerSample) {
    return "the input is too long to convert (at most " + std::to_string(kMaxRecordingBytes / bytesPerSample) +
           " samples)";
}

struct SndFile {
    const SndfileLibrary& sf;
    SNDFILE* file = nullptr;
    ~SndFile() {
        if (file) sf.close(file);
    }
};

struct Stream {
    std::FILE* file = nullptr;
    ~Stream() {
        if (file) std::fclose(file);
    }
};

// A FIFO the input is read from, given up for an interrupt while it is open.
struct FifoInput {
    int fd = -1;
    ~FifoInput() {
        // Withdrawn before the close, so the number registered for the interrupt never names a
        // descriptor already closed or reused.
        SetInterruptibleInput(-1);
        if (fd >= 0) close(fd);
    }
};

// A null `state` also means that the input is already at the target rate: MixAndResample then
// skips the resampler.
struct Resampler {
    const SamplerateLibrary& src;
    SRC_STATE* state = nullptr;
    ~Resampler() {
        if (state) src.destroy(state);
    }
};

const char* Describe(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return "8-bit";
        case SF_FORMAT_PCM_16: return "16-bit";
        case SF_FORMAT_PCM_24: return "24-bit";
        case SF_FORMAT_PCM_32: return "32-bit";
        case SF_FORMAT_FLOAT: return "32-bit float";
        case SF_FORMAT_DOUBLE: return "64-bit float";
        default: return "compressed";
    }
}

// Appends samples, counting bytes against the limit.
class PcmWriter {
public:
    PcmWriter(std::FILE* file, int bits, uint32_t& bytes) : file_(file), bits_(bits), bytes_(bytes) {}

    bool Put(const short* samples, size_t count, std::string& error) {
        buffer_.clear();
        for (size_t i = 0; i < count; ++i) {
            const int s = samples[i];
            if (bits_ == 8) {
                // The high byte moves from signed to unsigned around 128: -32768 gives 0, 0 gives
                // 128 and 32767 gives 255. An 8-bit input value of 200 arrives as 18432 and goes
                // back as 72 + 128 = 200.
                buffer_.push_back(static_cast<uint8_t>((s >> 8) + 128));
            } else {
                buffer_.push_back(static_cast<uint8_t>(s & 0xFF));
                buffer_.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            }
        }
        // Compares with the room left instead of adding first; `bytes_` never passes the limit, so
        // the subtraction cannot wrap. A chunk that does not fit is refused whole, before any of
        // it is written.
        if (buffer_.size() > kMaxRecordingBytes - bytes_) {
            error = TooLong(bits_ / 8);
            return false;
        }
        // fwrite with a size of zero returns 0, which would look like a failure, so an empty chunk
        // skips it; the resampler can hand one over.
        if (!buffer_.empty() && std::fwrite(buffer_.data(), buffer_.size(), 1, file_) != 1) {
            error = std::string("cannot write the temporary recording file: ") + std::strerror(errno);
            return false;
        }
        bytes_ += static_cast<uint32_t>(buffer_.size());
        return true;
    }

private:
    std::FILE* file_;
    int bits_;
    uint32_t& bytes_;
    std::vector<uint8_t> buffer_;
};

bool Interrupted(std::string& error) {
    if (!WasInterrupted()) return false;
    error = "interrupted";
    return true;
}

// Opens a FIFO without waiting for a writer, then waits here, where an
// interrupt ends the wait, until one has written (or come and gone).
bool OpenFifo(const std::string& path, FifoInput& fifo, std::string& error) {
    fifo.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo.fd < 0) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    pollfd ready{fifo.fd, POLLIN, 0};
    // A timeout gives 0 and a signal gives -1; both lead to the interrupt check, so a request to
    // stop is noticed within about 100 ms. POLLHUP also ends the loop, though it is not asked for,
    // when a writer has left.
    while (poll(&ready, 1, 100) <= 0) {
        if (Interrupted(error)) return false;
    }
    const int flags = fcntl(fifo.fd, F_GETFL);
    // Back to blocking reads: otherwise a writer that pauses would make a read fail with EAGAIN
    // instead of waiting for more data.
    fcntl(fifo.fd, F_SETFL, flags & ~O_NONBLOCK);
    SetInterruptibleInput(fifo.fd);
    return true;
}

// A FIFO's bytes, held in an unnamed temporary file, so that libsndfile is
// given a file it can seek in, as for any other input. An interrupt puts the
// null device in the FIFO's place, which ends the copy.
bool SpoolFifo(int fifo, int& spooled, std::string& error) {
    const std::string folder = platform::files::TempDirectory();
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = folder + "/lentaro-input-XXXXXX";
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) unlink(pattern.c_str());
    }
    const auto cannotHold = [&] {
        error = "cannot hold the piped input in '" + folder + "': " + std::strerror(errno);
        return false;
    };
    if (fd < 0) return cannotHold();
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (ssize_t got = 1; ok && got != 0;) {
        if (Interrupted(error)) break;
        got = read(fifo, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read the input: ") + std::strerror(errno);
            ok = false;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = write(fd, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) ok = cannotHold();
            if (put > 0) done += put;
        }
    }
    // An interrupt also ends the FIFO's input early, as its end.
    if (ok && !Interrupted(error)) {
        spooled = fd;
        return true;
    }
    close(fd);
    return false;
}

// Already in an engine format: the samples go over unchanged.
bool CopyAsItIs(const SndFile& in, PcmWriter& out, std::string& error) {
    std::vector<short> samples(kChunkFrames);
    for (;;) {
        if (Interrupted(error)) return false;
        const sf_count_t got = in.sf.readShort(in.file, samples.data(), kChunkFrames);
        // Zero or less covers both the end and a failure, and only the library's error state tells
        // them apart. A short but positive count is not taken as the end.
        if (got <= 0) {
            if (in.sf.error(in.file) == SF_ERR_NO_ERROR) return true;
            error = std::string("cannot read the input: ") + in.sf.strerror(in.file);
            return false;
        }
        if (!out.Put(samples.data(), static_cast<size_t>(got), error)) return false;
    }
}

// Interleaved float frames of the input: how many were read, fewer only at
// its end; false, with `error` set, when it cannot be read on.
using ReadFrames = std::function<bool(float* frames, sf_count_t want, sf_count_t& got, std::string& error)>;

// Mixes to mono, resamples when the rate is not the engine's, and rounds to 16 bits.
bool MixAndResample(const ReadFrames& read, int channels, int rate, int32_t targetRate, PcmWriter& out,
                    std::string& error) {
    const SamplerateLibrary* src = LoadSamplerate(error);
    if (!src) return false;
    const double ratio = static_cast<double>(targetRate) / rate;
    // The resampler takes ratios up to 256 either way; check before sizing buffers by it.
    if (!src->isValidRatio(ratio)) {
        error = "a sample rate of " + std::to_string(rate) + " Hz cannot be converted";
        return false;
    }
    Resampler resampler{*src};
    if (rate != targetRate) {
        int code = 0;
        resampler.state = src->create(SRC_SINC_MEDIUM_QUALITY, 1, &code);
        if (!resampler.state) {
            error = std::string("cannot start the resampler: ") + src->strerror(code);
            return false;
        }
    }
    std::vector<float> frames(static_cast<size_t>(kChunkFrames) * channels);
    std::vector<float> mono(kChunkFrames);
    std::vector<float> resampled(static_cast<size_t>(kChunkFrames * ratio) + 64);
    std::vector<short> samples(resampled.size());
    bool end = false;
    while (!end) {
        if (Interrupted(error)) return false;
        sf_count_t got = 0;
        if (!read(frames.data(), kChunkFrames, got, error)) return false;
        end = got < kChunkFrames;
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c) sum += frames[static_cast<size_t>(f * channels + c)];
            mono[static_cast<size_t>(f)] = static_cast<float>(sum / channels);
        }
        if (!resampler.state) {
            src->floatToShort(mono.data(), samples.data(), static_cast<int>(got));
            if (!out.Put(samples.data(), static_cast<size_t>(got), error)) return false;
            continue;
        }
        SRC_DATA data = {};
        data.data_in = mono.data();
        data.input_frames = static_cast<long>(got);
        data.src_ratio = ratio;
        data.end_of_input = end ? 1 : 0;
        // At the end, keep pulling until the resampler has given out its tail.
        do {
            data.data_out = resampled.data();
            data.output_frames = static_cast<long>(resampled.size());
            const int code = src->process(resampler.state, &data);
            if (code != 0) {
                error = std::string("resampling failed: ") + src->strerror(code);
                return false;
            }
            data.data_in += data.input_frames_used;
            data.input_frames -= data.input_frames_used;
            src->floatToShort(resampled.data(), samples.data(), static_cast<int>(data.output_frames_gen));
            if (!out.Put(samples.data(), static_cast<size_t>(data.output_frames_gen), error)) return false;
        } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
    }
    return true;
}

}  // namespace

// The strict comparison leaves a tie with the lower index: 33075 Hz is 11025 away from both 22050
// and 44100 and gets 22050. For 48000 Hz the result is 44100.
int16_t NearestRateIndex(int32_t rate) {
    int16_t best = 0;
    for (int16_t i = 1; i < 4; ++i) {
        if (std::abs(kEngineRates[i] - rate) < std::abs(kEngineRates[best] - rate)) best = i;
    }
    return best;
}

namespace {

// What `read` makes of the input opened on its own; false when it cannot be opened.
template <class Read>
bool ReadOpened(const std::string& inputPath, Read read) {
    const int fd = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = read(fd);
    close(fd);
    return ok;
}

// An engine-format WAVE recognised from its header: its samples are read
// where they lie, without libsndfile. True when the header settled the
// matter, with `error` set if the input is refused.
bool ReadInPlace(const std::string& inputPath, uint64_t fileSize, PcmRecording& recording, std::string& error) {
    EngineWave wave;
    if (!ReadOpened(inputPath, [&](int fd) { return ReadEngineWave(fd, fileSize, wave); })) return false;
    if (wave.bytes > kMaxRecordingBytes) {
        error = TooLong(wave.bitsIndex == 0 ? 1 : 2);
        return true;
    }
    recording.rateIndex = wave.rateIndex;
    recording.bitsIndex = wave.bitsIndex;
    recording.bytes = static_cast<uint32_t>(wave.bytes);
    recording.inPlace = true;
    recording.offset = wave.offset;
    return true;
}

// Makes the recording file and has `fill` write the samples to it.
bool WriteRecording(const MakeRecordingFile& makeRecordingFile, const std::function<bool(std::FILE*)>& fill,
                    std::string& error) {
    std::string pcmPath;
    if (!makeRecordingFile(pcmPath, error)) return false;
    Stream pcm;
    pcm.file = std::fopen(pcmPath.c_str(), "wb");
    if (!pcm.file) {
        error = "cannot create the temporary recording file '" + pcmPath + "': " + std::strerror(errno);
        return false;
    }
    if (!fill(pcm.file)) return false;
    const bool closed = std::fclose(pcm.file) == 0;
    pcm.file = nullptr;
    if (!closed) {
        error = std::string("cannot write the temporary recording file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Mixed and resampled at 16 bits to the engine rate nearest `rate`; what was
// done is told in `recording.changed`.
bool MixIntoRecording(const ReadFrames& read, int rate, int channels, const char* kind,
                      const MakeRecordingFile& makeRecordingFile, PcmRecording& recording, std::string& error) {
    recording.rateIndex = NearestRateIndex(rate);
    recording.bitsIndex = 1;
    const int32_t target = kEngineRates[recording.rateIndex];
    recording.changed = std::to_string(rate) + " Hz, " + std::to_string(channels) +
                        (channels == 1 ? " channel, " : " channels, ") + kind + ": converting as mono 16-bit at " +
                        std::to_string(target) + " Hz";
    return WriteRecording(makeRecordingFile, [&](std::FILE* file) {
        PcmWriter out(file, 16, recording.bytes);
        return MixAndResample(read, channels, rate, target, out, error);
    }, error);
}

// A file libsndfile does not read (AAC, the sound of a video), decoded
// through FFmpeg's libraries and taken as any other converted input.
bool ReadThroughFfmpeg(platform::FfmpegAudio& audio, const MakeRecordingFile& makeRecordingFile,
                       PcmRecording& recording, std::string& error) {
    const ReadFrames read = [&audio](float* frames, sf_count_t want, sf_count_t& got, std::string& why) {
        const long read = audio.Read(frames, static_cast<size_t>(want));
        got = read;
        if (read >= 0) return true;
        why = "cannot read the input: it is damaged";
        return false;
    };
    return MixIntoRecording(read, audio.Rate(), audio.Channels(), "compressed", makeRecordingFile, recording, error);
}

bool ReadIntoRecording(const std::string& inputPath, const MakeRecordingFile& makeRecordingFile, PcmRecording& recording,
                    std::string& error) {
    struct stat st;
    if (stat(inputPath.c_str(), &st) != 0) {
        error = "cannot open '" + inputPath + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "'" + inputPath + "' is a folder, not an audio file";
        return false;
    }
    recording = PcmRecording{};
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    if (S_ISREG(st.st_mode) && ReadInPlace(inputPath, fileSize, recording, error))
        return error.empty();

    const SndfileLibrary* sf = LoadSndfile(error);
    if (!sf) return false;
    SF_INFO info = {};
    std::unique_ptr<platform::SoundFileView> view;  // closed after the file read through it
    const bool piped = S_ISFIFO(st.st_mode);
    if (piped) {
        FifoInput fifo;
        int spooled = -1;
        if (!OpenFifo(inputPath, fifo, error) || !SpoolFifo(fifo.fd, spooled, error)) return false;
        view = std::make_unique<platform::SoundFileView>(spooled);
    } else {
        std::string reason;
        view = platform::SoundFileView::Open(inputPath, &reason);
        if (!view) {
            error = "cannot read '" + inputPath + "': " + reason;
            return false;
        }
    }
    SndFile in{*sf};
    in.file = sf->openVirtual(view->Io(), SFM_READ, &info, view->User());
    view->Opened();
    if (!in.file) {
        if (Interrupted(error)) return false;
        const std::string sndfileReason = sf->strerror(nullptr);
        if (!piped) {
            std::string ffmpegReason;
            if (auto audio = platform::FfmpegAudio::Open(inputPath, &ffmpegReason))
                return ReadThroughFfmpeg(*audio, makeRecordingFile, recording, error);
        }
        error = "'" + inputPath + "' is not an audio file this program reads (" + sndfileReason + ")";
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "'" + inputPath + "' has no usable audio format";
        return false;
    }

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    int16_t exactRate = -1;
    for (int16_t i = 0; i < 4; ++i) {
        if (kEngineRates[i] == info.samplerate) exactRate = i;
    }
    const bool wave = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    const bool asItIs = wave && info.channels == 1 && exactRate >= 0 &&
                        (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16);

    uint64_t offset = 0;
    // The frames libsndfile counts are the data chunk's, cut to what the file holds.
    const uint64_t bytes = static_cast<uint64_t>(info.frames) * (subtype == SF_FORMAT_PCM_U8 ? 1 : 2);
    // Only a regular file can be read again where its samples lie (not a FIFO).
    if (asItIs && S_ISREG(st.st_mode) &&
        ReadOpened(inputPath, [&](int fd) { return FindWaveData(fd, fileSize, offset); }) &&
        offset + bytes <= fileSize) {
        if (bytes > kMaxRecordingBytes) {
            error = TooLong(subtype == SF_FORMAT_PCM_U8 ? 1 : 2);
            return false;
        }
        recording.rateIndex = exactRate;
        recording.bitsIndex = subtype == SF_FORMAT_PCM_U8 ? 0 : 1;
        recording.bytes = static_cast<uint32_t>(bytes);
        recording.inPlace = true;
        recording.offset = offset;
        return true;
    }
    if (asItIs) {
        recording.rateIndex = exactRate;
        recording.bitsIndex = subtype == SF_FORMAT_PCM_U8 ? 0 : 1;
        return WriteRecording(makeRecordingFile, [&](std::FILE* file) {
            PcmWriter out(file, recording.bitsIndex == 0 ? 8 : 16, recording.bytes);
            return CopyAsItIs(in, out, error);
        }, error);
    }
    const ReadFrames read = [&in](float* frames, sf_count_t want, sf_count_t& got, std::string& why) {
        got = in.sf.readfFloat(in.file, frames, want);
        if (got >= 0 && in.sf.error(in.file) == SF_ERR_NO_ERROR) return true;
        why = std::string("cannot read the input: ") + in.sf.strerror(in.file);
        return false;
    };
    return MixIntoRecording(read, info.samplerate, info.channels, Describe(subtype), makeRecordingFile, recording,
                            error);
}

}  // namespace

bool ReadInput(const std::string& inputPath, const MakeRecordingFile& makeRecordingFile, PcmRecording& recording,
               std::string& error) {
    if (ReadIntoRecording(inputPath, makeRecordingFile, recording, error)) {
        // Nothing to convert: refused here, before the engine sizes a run for it.
        if (recording.bytes > 0) return true;
        error = "'" + inputPath + "' holds no audio (no samples)";
        return false;
    }
    // Library messages can run over lines; the reason is one line.
    for (char& c : error) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!error.empty() && error.back() == ' ') error.pop_back();
    if (error.empty()) error = "cannot read '" + inputPath + "'";
    return false;
}
