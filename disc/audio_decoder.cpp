// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/audio_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ffmpeg_audio.h"
#include "platform/sound_file_view.h"

namespace platform::disc {

namespace {

class SndfileDecoder : public AudioDecoder {
public:
    static std::unique_ptr<SndfileDecoder> Open(const std::string& path, std::string* reason) {
        std::unique_ptr<SoundFileView> view = SoundFileView::Open(path, reason);
        if (!view) return nullptr;
        SF_INFO info{};
        SNDFILE* file = sf_open_virtual(view->Io(), SFM_READ, &info, view->User());
        view->Opened();
        if (!file) {
            *reason = sf_strerror(nullptr);
            return nullptr;
        }
        std::unique_ptr<SndfileDecoder> decoder(new SndfileDecoder(path, std::move(view), file));
        decoder->channels_ = info.channels;
        decoder->rate_ = info.samplerate;
        // SF_COUNT_MAX is libsndfile's "not known" (a cut Ogg file).
        decoder->stated_ = info.frames > 0 && info.frames != SF_COUNT_MAX ? static_cast<uint64_t>(info.frames) : 0;
        return decoder;
    }
    ~SndfileDecoder() override { sf_close(file_); }

    std::string Title() const override {
        const char* tag = sf_get_string(file_, SF_STR_TITLE);
        return tag ? tag : "";
    }
    bool Seek(uint64_t frame) override {
        return sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
    }
    long ReadShort(int16_t* out, size_t frames) override {
        const sf_count_t got = sf_readf_short(file_, out, static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<long>(got) : (sf_error(file_) != SF_ERR_NO_ERROR ? -1 : 0);
    }
    long ReadFloat(float* out, size_t frames) override {
        const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<long>(got) : (sf_error(file_) != SF_ERR_NO_ERROR ? -1 : 0);
    }
    std::unique_ptr<AudioDecoder> OpenAgain(std::string* reason) const override { return Open(path_, reason); }

private:
    SndfileDecoder(std::string path, std::unique_ptr<SoundFileView> view, SNDFILE* file)
        : path_(std::move(path)), view_(std::move(view)), file_(file) {}
    std::string path_;
    std::unique_ptr<SoundFileView> view_;  // read by file_ until it closes
    SNDFILE* file_;
};

class FfmpegDecoder : public AudioDecoder {
public:
    static std::unique_ptr<FfmpegDecoder> Open(const std::string& path, std::string* reason) {
        std::unique_ptr<FfmpegAudio> audio = FfmpegAudio::Open(path, reason);
        if (!audio) return nullptr;
        std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder(path, std::move(audio)));
        decoder->channels_ = decoder->audio_->Channels();
        decoder->rate_ = decoder->audio_->Rate();
        decoder->stated_ = decoder->audio_->StatedFrames();
        return decoder;
    }

    std::string Title() const override { return audio_->Title(); }
    bool Seek(uint64_t frame) override { return audio_->Seek(frame); }
    long ReadFloat(float* out, size_t frames) override { return audio_->Read(out, frames); }
    long ReadShort(int16_t* out, size_t frames) override {
        floats_.resize(frames * static_cast<size_t>(channels_));
        const long got = audio_->Read(floats_.data(), frames);
        for (size_t i = 0; got > 0 && i < static_cast<size_t>(got) * static_cast<size_t>(channels_); ++i)
            out[i] = static_cast<int16_t>(std::clamp(std::lrint(floats_[i] * 32767.0f), -32768L, 32767L));
        return got;
    }
    std::unique_ptr<AudioDecoder> OpenAgain(std::string* reason) const override { return Open(path_, reason); }

private:
    FfmpegDecoder(std::string path, std::unique_ptr<FfmpegAudio> audio)
        : path_(std::move(path)), audio_(std::move(audio)) {}
    std::string path_;
    std::unique_ptr<FfmpegAudio> audio_;
    std::vector<float> floats_;
};

}  // namespace

std::unique_ptr<AudioDecoder> OpenAudioDecoder(const std::string& path, std::string* reason) {
    std::string sndfileReason, ffmpegReason;
    std::unique_ptr<AudioDecoder> sndfile = SndfileDecoder::Open(path, &sndfileReason);
    if (sndfile && sndfile->StatedFrames() > 0) return sndfile;
    // libsndfile reads it but cannot tell its length: FFmpeg reads Ogg's last
    // page for it, where libsndfile's would be found only by decoding it all.
    std::unique_ptr<AudioDecoder> ffmpeg = FfmpegDecoder::Open(path, &ffmpegReason);
    if (ffmpeg && (ffmpeg->StatedFrames() > 0 || !sndfile)) return ffmpeg;
    if (sndfile) return sndfile;
    *reason = ffmpegReason;
    return nullptr;
}

namespace {

// Decodes from where the decoder stands to the end, or past `limit` frames.
uint64_t CountToEnd(AudioDecoder& decoder, uint64_t limit) {
    std::vector<int16_t> block(4096 * static_cast<size_t>(decoder.Channels()));
    uint64_t count = 0;
    while (count <= limit) {
        const long got = decoder.ReadShort(block.data(), 4096);
        if (got <= 0) break;
        count += static_cast<uint64_t>(got);
    }
    return count;
}

// A fresh decoder standing at `frame`; null when it cannot get there.
std::unique_ptr<AudioDecoder> At(const AudioDecoder& like, uint64_t frame) {
    std::string ignored;
    std::unique_ptr<AudioDecoder> decoder = like.OpenAgain(&ignored);
    if (decoder && frame > 0 && !decoder->Seek(frame)) return nullptr;
    return decoder;
}

bool Readable(const AudioDecoder& like, uint64_t frame) {
    std::unique_ptr<AudioDecoder> decoder = At(like, frame);
    std::vector<int16_t> one(static_cast<size_t>(like.Channels()));
    return decoder && decoder->Channels() == like.Channels() && decoder->ReadShort(one.data(), 1) == 1;
}

}  // namespace

bool MeasureFrames(std::unique_ptr<AudioDecoder>& decoder, uint64_t limit, uint64_t* frames, std::string* reason) {
    const uint64_t stated = decoder->StatedFrames();
    const uint64_t tail = static_cast<uint64_t>(decoder->Rate()) / 2;
    uint64_t from = stated > tail ? stated - tail : 0;
    // Where the stated end cannot be reached (a cut FLAC file, whose decoder
    // fails every seek there), the last place a frame decodes from, to a
    // second, by halving: each try on a decoder of its own.
    if (from > 0 && !Readable(*decoder, from)) {
        const uint64_t second = static_cast<uint64_t>(decoder->Rate());
        uint64_t good = 0, bad = from;
        while (bad - good > second) {
            const uint64_t mid = good + (bad - good) / 2;
            (Readable(*decoder, mid) ? good : bad) = mid;
        }
        from = good;
    }
    std::unique_ptr<AudioDecoder> counter = At(*decoder, from);
    const uint64_t counted = counter ? CountToEnd(*counter, limit - std::min(limit, from)) : 0;
    if (counted == 0 && from == 0) {
        // A header that promises audio none of which decodes is damaged.
        *reason = stated > 0 ? "damaged: no audio in it decodes" : "holds no audio";
        return false;
    }
    *frames = from + counted;
    // What Probe and the stream are handed next: a decoder at the start.
    std::string why;
    if (std::unique_ptr<AudioDecoder> fresh = decoder->OpenAgain(&why)) decoder = std::move(fresh);
    return true;
}

}  // namespace platform::disc
