/*
 * Plays a list of audio files as one disc. Opening sorts each file into one of two kinds: seekable
 * files already at the disc's rate stay open and are read on demand, while the others are decoded
 * and resampled into memory at once. The track lengths, rounded up to sectors, then go to the base
 * class, whose ReadByTrack splits a request into spans within single tracks. Streamed reads share
 * one scratch buffer and each file's position, so two reads must not run at the same time.
 */
#include "platform/disc/audio_file_disc.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace platform::disc {

namespace {

// Decodes a whole file to 44100 Hz stereo; false when it does not decode.
bool Convert(SNDFILE* file, const SF_INFO& info, std::vector<int16_t>* out, std::string* reason) {
    constexpr size_t kChunk = 4096;
    // Output rate over input rate, as libsamplerate wants it: 48000 Hz gives 0.91875.
    const double ratio = static_cast<double>(kFramesPerSecond) / info.samplerate;
    int error = 0;
    SRC_STATE* src = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    if (!src) {
        *reason = src_strerror(error);
        return false;
    }
    std::vector<float> raw(kChunk * info.channels), in(2 * kChunk);
    // Room for what one chunk becomes, with a little over: at 22050 Hz the ratio is 2, so 8208
    // frames. Output that does not fit comes from the next turn of the inner loop.
    std::vector<float> converted(2 * (static_cast<size_t>(kChunk * ratio) + 16));
    std::vector<int16_t> shorts(converted.size());
    bool ok = true;
    for (bool end = false; !end && ok;) {
        const sf_count_t got = sf_readf_float(file, raw.data(), kChunk);
        // A short read marks the end. A file of exactly 8192 frames needs a third read, which gets
        // 0 frames and only flushes the converter.
        end = got < static_cast<sf_count_t>(kChunk);
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = &raw[i * info.channels];
            in[2 * i] = frame[0];
            // Mono goes to both sides; of more than two channels only the first two are kept.
            in[2 * i + 1] = info.channels > 1 ? frame[1] : frame[0];
        }
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = got;
        data.src_ratio = ratio;
        data.end_of_input = end ? 1 : 0;
        // With the end of input flagged, the converter drains over several calls.
        do {
            data.data_out = converted.data();
            data.output_frames = static_cast<long>(converted.size() / 2);
            if ((error = src_process(src, &data)) != 0) {
                *reason = src_strerror(error);
                ok = false;
                break;
            }
            src_float_to_short_array(converted.data(), shorts.data(), static_cast<int>(2 * data.output_frames_gen));
            out->insert(out->end(), shorts.begin(), shorts.begin() + 2 * data.output_frames_gen);
            // The converter may take only part of the input, so the next turn starts at the first
            // frame it left.
            data.data_in += 2 * data.input_frames_used;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
    }
    src_delete(src);
    return ok;
}

}  // namespace

std::unique_ptr<AudioFileDisc> AudioFileDisc::Open(const std::vector<std::string>& paths, bool skipBad,
                                                   std::string* reason) {
    std::unique_ptr<AudioFileDisc> disc(new AudioFileDisc());
    std::vector<uint32_t> sectors;
    int maxChannels = 1;
    for (const std::string& path : paths) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) {
            if (skipBad) continue;
            *reason = path + ": " + sf_strerror(nullptr);
            return nullptr;
        }
        Track track;
        track.channels = info.channels;
        // The ratio is checked before Convert, because a rate too far from the disc's is one
        // libsamplerate refuses.
        if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0 || !src_is_valid_ratio(double{kFramesPerSecond} / info.samplerate)) {
            sf_close(file);
            if (skipBad) continue;
            *reason = path + ": holds no audio";
            return nullptr;
        }
        // ReadTrack seeks before it reads, so a file that cannot seek is converted into memory
        // even at the right rate.
        if (info.samplerate == static_cast<int>(kFramesPerSecond) && info.seekable) {
            track.file = file;
            track.frames = static_cast<uint64_t>(info.frames);
            maxChannels = std::max(maxChannels, info.channels);
        } else {
            const bool ok = Convert(file, info, &track.converted, reason);
            sf_close(file);
            if (!ok && skipBad) continue;
            if (!ok) {
                *reason = path + ": " + *reason;
                return nullptr;
            }
            track.frames = track.converted.size() / 2;
        }
        // Rounds up to whole sectors: with 588 frames to a sector, 1000 frames take 2.
        sectors.push_back(static_cast<uint32_t>((track.frames + kFramesPerSector - 1) / kFramesPerSector));
        disc->tracks_.push_back(std::move(track));
    }
    if (disc->tracks_.empty()) {
        *reason = "no audio file that decodes";
        return nullptr;
    }
    // Sized for the streamed file with the most channels, since ReadTrack reads kChunkFrames whole
    // frames at a time.
    disc->scratch_.resize(kChunkFrames * static_cast<size_t>(maxChannels));
    disc->SetTrackLengths(sectors);
    return disc;
}

// Track holds a plain pointer and does not close it, so moving tracks about is harmless and each
// file is closed once, here. This also covers an Open that fails after some tracks were added.
AudioFileDisc::~AudioFileDisc() {
    for (Track& track : tracks_) {
        if (track.file) sf_close(track.file);
    }
}

bool AudioFileDisc::ReadTrack(Track& track, uint64_t at, int16_t* out, size_t frames) {
    if (!track.file) {
        std::copy_n(track.converted.begin() + 2 * at, 2 * frames, out);
        return true;
    }
    if (sf_seek(track.file, static_cast<sf_count_t>(at), SEEK_SET) < 0) return false;
    while (frames > 0) {
        const size_t want = std::min(frames, kChunkFrames);
        const sf_count_t got = sf_readf_short(track.file, scratch_.data(), static_cast<sf_count_t>(want));
        // Frames are still due here, so an early end counts as a failure.
        if (got <= 0) return false;
        for (sf_count_t i = 0; i < got; ++i) {
            const short* frame = &scratch_[i * track.channels];
            out[2 * i] = frame[0];
            out[2 * i + 1] = track.channels > 1 ? frame[1] : frame[0];
        }
        out += 2 * got;
        frames -= static_cast<size_t>(got);
    }
    return true;
}

bool AudioFileDisc::Read(uint64_t firstFrame, int16_t* out, size_t frames) {
    return ReadByTrack(firstFrame, out, frames, [this](int n, uint64_t at, int16_t* to, size_t span) {
        Track& track = tracks_[static_cast<size_t>(n - 1)];
        // The padding after the file's last frame stays silent.
        if (at >= track.frames) return true;
        // Only the file's own frames are asked for; the rest of the span is left untouched.
        return ReadTrack(track, at, to, static_cast<size_t>(std::min<uint64_t>(span, track.frames - at)));
    });
}

}  // namespace platform::disc
