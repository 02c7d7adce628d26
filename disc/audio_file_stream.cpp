// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/audio_file_stream.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <numeric>

#include "disc/disc_source.h"

namespace platform::disc {

namespace {

constexpr size_t kBlockFrames = 1024;      // input decoded at a time
constexpr size_t kConvertedFrames = 4096;  // output converted at a time
// A day at most: a header that claims more is not believed, and 99 such
// tracks still fit a disc's sector count.
constexpr uint64_t kMaxSeconds = 24 * 3600;
// A seek restarts the converter this many frames early, so the frames asked
// for are made with a full filter history, as when playing straight on.
constexpr uint64_t kPrerollFrames = 1024;

bool Usable(const SF_INFO& info) {
    return info.frames > 0 && info.channels > 0 && info.samplerate > 0 &&
           src_is_valid_ratio(static_cast<double>(kFramesPerSecond) / info.samplerate);
}

uint64_t InputFrames(const SF_INFO& info) {
    return std::min<uint64_t>(static_cast<uint64_t>(info.frames), kMaxSeconds * static_cast<uint64_t>(info.samplerate));
}

uint64_t OutputFrames(const SF_INFO& info) {
    return InputFrames(info) * kFramesPerSecond / static_cast<uint64_t>(info.samplerate);
}

SNDFILE* OpenChecked(const std::string& path, SF_INFO* info, std::string* reason) {
    *info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
    if (!file) {
        *reason = path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (!Usable(*info)) {
        sf_close(file);
        *reason = path + ": holds no audio";
        return nullptr;
    }
    return file;
}

}  // namespace

bool AudioFileStream::Probe(const std::string& path, uint64_t* frames, std::string* reason) {
    SF_INFO info;
    SNDFILE* file = OpenChecked(path, &info, reason);
    if (!file) return false;
    sf_close(file);
    *frames = OutputFrames(info);
    return true;
}

std::unique_ptr<AudioFileStream> AudioFileStream::Open(const std::string& path, std::string* reason) {
    std::unique_ptr<AudioFileStream> stream(new AudioFileStream());
    if (!stream->Start(path, reason)) return nullptr;
    return stream;
}

bool AudioFileStream::Start(const std::string& path, std::string* reason) {
    SF_INFO info;
    file_ = OpenChecked(path, &info, reason);
    if (!file_) return false;
    path_ = path;
    channels_ = info.channels;
    rate_ = info.samplerate;
    seekable_ = info.seekable != 0;
    inputTotal_ = InputFrames(info);
    frames_ = OutputFrames(info);
    const size_t samples = kBlockFrames * static_cast<size_t>(channels_);
    if (rate_ == static_cast<int>(kFramesPerSecond)) {
        rawShorts_.resize(samples);
        pending_.resize(2 * kBlockFrames);
        return true;
    }
    int error = 0;
    src_ = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    if (!src_) {
        *reason = path + ": " + src_strerror(error);
        return false;
    }
    raw_.resize(samples);
    in_.resize(2 * kBlockFrames);
    converted_.resize(2 * kConvertedFrames);
    pending_.resize(2 * kConvertedFrames);
    return true;
}

AudioFileStream::~AudioFileStream() {
    if (src_) src_delete(src_);
    if (file_) sf_close(file_);
}

bool AudioFileStream::Read(uint64_t at, int16_t* out, size_t frames) {
    bool ok = true;
    if (at != next_ && !SeekTo(at)) ok = false;
    while (frames > 0) {
        if (pendingFrames_ == 0 && (!ok || !Refill())) {
            // The end of the audio, or a file that cannot be read on: silence.
            std::fill(out, out + 2 * frames, int16_t{0});
            next_ += frames;
            return ok && !damaged_;
        }
        const size_t take = std::min(frames, pendingFrames_);
        std::copy_n(pending_.begin() + static_cast<long>(2 * pendingTaken_), 2 * take, out);
        pendingTaken_ += take;
        pendingFrames_ -= take;
        next_ += take;
        out += 2 * take;
        frames -= take;
    }
    return ok;
}

// The converter restarts on a frame where the input and output rates meet
// exactly, a little before `at`, and what lies before `at` is dropped.
bool AudioFileStream::SeekTo(uint64_t at) {
    pendingTaken_ = pendingFrames_ = 0;
    inTaken_ = inFrames_ = 0;
    inputEnded_ = damaged_ = false;
    if (!src_) {
        next_ = at;
        return SeekInput(at);
    }
    const uint64_t common = static_cast<uint64_t>(std::gcd(static_cast<int>(kFramesPerSecond), rate_));
    const uint64_t outStep = kFramesPerSecond / common, inStep = static_cast<uint64_t>(rate_) / common;
    const uint64_t from = at > kPrerollFrames ? (at - kPrerollFrames) / outStep * outStep : 0;
    src_reset(src_);
    next_ = from;
    if (!SeekInput(from / outStep * inStep)) return false;
    while (next_ < at) {
        if (pendingFrames_ == 0 && !Refill()) {
            next_ = at;
            return true;  // past the end of the audio: silence follows
        }
        const size_t drop = static_cast<size_t>(std::min<uint64_t>(pendingFrames_, at - next_));
        pendingTaken_ += drop;
        pendingFrames_ -= drop;
        next_ += drop;
    }
    return true;
}

bool AudioFileStream::SeekInput(uint64_t inputFrame) {
    inputFrame = std::min(inputFrame, inputTotal_);
    if (seekable_) {
        if (sf_seek(file_, static_cast<sf_count_t>(inputFrame), SEEK_SET) < 0) return false;
        inputAt_ = inputFrame;
        return true;
    }
    // A stream that cannot seek is opened again and read up to the frame.
    if (inputFrame < inputAt_) {
        SF_INFO info{};
        sf_close(file_);
        file_ = sf_open(path_.c_str(), SFM_READ, &info);
        inputAt_ = 0;
        if (!file_ || info.channels != channels_) {
            if (file_) sf_close(file_);
            file_ = nullptr;
            return false;
        }
    }
    std::vector<float> skip(kBlockFrames * static_cast<size_t>(channels_));
    while (inputAt_ < inputFrame) {
        const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kBlockFrames, inputFrame - inputAt_));
        const sf_count_t got = sf_readf_float(file_, skip.data(), want);
        if (got <= 0) return false;
        inputAt_ += static_cast<uint64_t>(got);
    }
    return true;
}

bool AudioFileStream::Refill() {
    pendingTaken_ = pendingFrames_ = 0;
    if (!file_) return false;
    return src_ ? RefillConverted() : RefillAsIs();
}

bool AudioFileStream::RefillAsIs() {
    if (inputAt_ >= inputTotal_) return false;
    const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kBlockFrames, inputTotal_ - inputAt_));
    const sf_count_t got = sf_readf_short(file_, rawShorts_.data(), want);
    if (got <= 0) {
        damaged_ = true;
        return false;
    }
    for (sf_count_t i = 0; i < got; ++i) {
        const short* frame = &rawShorts_[static_cast<size_t>(i * channels_)];
        pending_[2 * i] = frame[0];
        pending_[2 * i + 1] = channels_ > 1 ? frame[1] : frame[0];
    }
    inputAt_ += static_cast<uint64_t>(got);
    pendingFrames_ = static_cast<size_t>(got);
    return true;
}

// Decodes the next block of input, as stereo, for the converter.
void AudioFileStream::DecodeInput() {
    inTaken_ = inFrames_ = 0;
    const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kBlockFrames, inputTotal_ - inputAt_));
    const sf_count_t got = want > 0 ? sf_readf_float(file_, raw_.data(), want) : 0;
    if (got < want) damaged_ = true;
    for (sf_count_t i = 0; i < got; ++i) {
        const float* frame = &raw_[static_cast<size_t>(i * channels_)];
        in_[2 * i] = frame[0];
        in_[2 * i + 1] = channels_ > 1 ? frame[1] : frame[0];
    }
    inputAt_ += static_cast<uint64_t>(std::max<sf_count_t>(got, 0));
    inFrames_ = static_cast<size_t>(std::max<sf_count_t>(got, 0));
    inputEnded_ = got < static_cast<sf_count_t>(kBlockFrames) || inputAt_ >= inputTotal_;
}

bool AudioFileStream::RefillConverted() {
    // With the end of the input flagged, the converter drains over several calls.
    for (;;) {
        if (inFrames_ == 0 && !inputEnded_) DecodeInput();
        SRC_DATA data{};
        data.data_in = in_.data() + 2 * inTaken_;
        data.input_frames = static_cast<long>(inFrames_);
        data.data_out = converted_.data();
        data.output_frames = static_cast<long>(kConvertedFrames);
        data.src_ratio = static_cast<double>(kFramesPerSecond) / rate_;
        data.end_of_input = inputEnded_ ? 1 : 0;
        if (src_process(src_, &data) != 0) {
            damaged_ = true;
            return false;
        }
        inTaken_ += static_cast<size_t>(data.input_frames_used);
        inFrames_ -= static_cast<size_t>(data.input_frames_used);
        if (data.output_frames_gen > 0) {
            src_float_to_short_array(converted_.data(), pending_.data(), static_cast<int>(2 * data.output_frames_gen));
            pendingFrames_ = static_cast<size_t>(data.output_frames_gen);
            return true;
        }
        if (inputEnded_ && inFrames_ == 0) return false;
        if (data.input_frames_used == 0 && inFrames_ > 0) {
            damaged_ = true;  // a converter that takes nothing would spin here
            return false;
        }
    }
}

}  // namespace platform::disc
