// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/audio_file_stream.h"

#include <samplerate.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "disc/audio_decoder.h"
#include "disc/disc_source.h"

namespace platform::disc {

namespace {

constexpr size_t kBlockFrames = 1024;      // input decoded at a time
constexpr size_t kConvertedFrames = 4096;  // output converted at a time
// A seek restarts the converter this many frames early, so the frames asked
// for are made with a full filter history, as when playing straight on.
constexpr uint64_t kPrerollFrames = 1024;

}  // namespace

bool AudioFileStream::Probe(const std::string& path, AudioFileInfo* info, std::string* reason, bool* notAudio) {
    std::string why;
    std::unique_ptr<AudioDecoder> decoder = OpenAudioDecoder(path, &why);
    if (notAudio) *notAudio = !decoder;
    if (!decoder) {
        *reason = why;
        return false;
    }
    const int rate = decoder->Rate();
    if (decoder->Channels() < 1 || rate < 1 ||
        !src_is_valid_ratio(static_cast<double>(kFramesPerSecond) / rate)) {
        *reason = "holds no audio";
        return false;
    }
    // As many of its frames as fit the longest disc, in whole sectors.
    const uint64_t limit = uint64_t{kMaxDiscSectors} * kFramesPerSector * static_cast<uint64_t>(rate) /
                           kFramesPerSecond;
    uint64_t input = 0;
    if (!MeasureFrames(decoder, limit, &input, &why)) {
        *reason = why;
        return false;
    }
    if (input > limit) {
        *reason = "longer than the " + std::to_string(kMaxDiscSectors / (60 * kSectorsPerSecond)) +
                  " minutes a disc can hold";
        return false;
    }
    const uint64_t stated = decoder->StatedFrames();
    if (stated > input + static_cast<uint64_t>(rate))
        std::fprintf(stderr, "lentaro: %s: damaged, its audio ends %llu s before the length it states\n",
                     path.c_str(), static_cast<unsigned long long>((stated - input) / static_cast<uint64_t>(rate)));
    *info = AudioFileInfo{};
    info->rate = rate;
    info->channels = decoder->Channels();
    info->inputFrames = input;
    info->frames = input * kFramesPerSecond / static_cast<uint64_t>(rate);
    info->title = decoder->Title();
    if (info->frames == 0) {
        *reason = "holds no audio";
        return false;
    }
    return true;
}

std::unique_ptr<AudioFileStream> AudioFileStream::Open(const std::string& path, const AudioFileInfo& info,
                                                       std::string* reason) {
    std::unique_ptr<AudioFileStream> stream(new AudioFileStream());
    if (!stream->Start(path, info, reason)) return nullptr;
    return stream;
}

AudioFileStream::AudioFileStream() = default;

bool AudioFileStream::Start(const std::string& path, const AudioFileInfo& info, std::string* reason) {
    std::string why;
    decoder_ = OpenAudioDecoder(path, &why);
    if (!decoder_ || decoder_->Rate() != info.rate || decoder_->Channels() != info.channels) {
        *reason = path + ": " + (decoder_ ? "changed since it was opened" : why);
        return false;
    }
    channels_ = info.channels;
    rate_ = info.rate;
    inputTotal_ = info.inputFrames;
    frames_ = info.frames;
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

bool AudioFileStream::Reopen() {
    std::string ignored;
    std::unique_ptr<AudioDecoder> fresh = decoder_->OpenAgain(&ignored);
    inputAt_ = 0;
    if (!fresh || fresh->Rate() != rate_ || fresh->Channels() != channels_) {
        spoiled_ = true;
        return false;
    }
    decoder_ = std::move(fresh);
    spoiled_ = false;
    return true;
}

bool AudioFileStream::SeekInput(uint64_t inputFrame) {
    inputFrame = std::min(inputFrame, inputTotal_);
    // The start is where a fresh decoder stands: lossy ones (AAC) trim their
    // priming only there, not after a seek back to it.
    if (inputFrame == 0) return Reopen();
    if (!spoiled_ && decoder_->Seek(inputFrame)) {
        inputAt_ = inputFrame;
        return true;
    }
    // A failed seek or read can leave the decoder stuck (libFLAC's fails
    // every seek after one): a fresh one, which a seek may still fail.
    if (!Reopen()) return false;
    if (inputFrame == 0 || decoder_->Seek(inputFrame)) {
        inputAt_ = inputFrame;
        return true;
    }
    // One that cannot seek there is read up to the frame from the start.
    if (!Reopen()) return false;
    std::vector<float> skip(kBlockFrames * static_cast<size_t>(channels_));
    while (inputAt_ < inputFrame) {
        const long got = decoder_->ReadFloat(skip.data(), std::min<uint64_t>(kBlockFrames, inputFrame - inputAt_));
        if (got <= 0) {
            spoiled_ = true;
            return false;
        }
        inputAt_ += static_cast<uint64_t>(got);
    }
    return true;
}

bool AudioFileStream::Refill() {
    pendingTaken_ = pendingFrames_ = 0;
    if (spoiled_) return false;
    return src_ ? RefillConverted() : RefillAsIs();
}

bool AudioFileStream::RefillAsIs() {
    if (inputAt_ >= inputTotal_) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, inputTotal_ - inputAt_));
    const long got = decoder_->ReadShort(rawShorts_.data(), want);
    if (got <= 0) {
        damaged_ = spoiled_ = true;
        return false;
    }
    for (long i = 0; i < got; ++i) {
        const int16_t* frame = &rawShorts_[static_cast<size_t>(i * channels_)];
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
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockFrames, inputTotal_ - inputAt_));
    const long got = want > 0 ? std::max(decoder_->ReadFloat(raw_.data(), want), -1L) : 0;
    if (got < static_cast<long>(want)) damaged_ = spoiled_ = true;
    const size_t decoded = static_cast<size_t>(std::max(got, 0L));
    for (size_t i = 0; i < decoded; ++i) {
        const float* frame = &raw_[i * static_cast<size_t>(channels_)];
        in_[2 * i] = frame[0];
        in_[2 * i + 1] = channels_ > 1 ? frame[1] : frame[0];
    }
    inputAt_ += decoded;
    inFrames_ = decoded;
    inputEnded_ = decoded < kBlockFrames || inputAt_ >= inputTotal_;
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
