// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ffmpeg_audio.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Two steps, so that the version macro is expanded before # turns it into text; with one step the
// soname would end in the macro's name and not its number.
#define LENTARO_STRINGIFY2(x) #x
#define LENTARO_STRINGIFY(x) LENTARO_STRINGIFY2(x)

// The sonames of the libraries built against: another major version would not
// match these headers' structures.
constexpr const char* kAvformat = "libavformat.so." LENTARO_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." LENTARO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvutil = "libavutil.so." LENTARO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kSwresample = "libswresample.so." LENTARO_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);

constexpr const char* kContainers =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,aac,mp3,flac,wav,w64,aiff,caf,au,asf,avi,ac3,eac3,dts,truehd,mlp,"
    "wv,ape,tta,tak,shn,mpc,mpc8,amr,dsf,iff,mpeg,mpegts,flv,nut,rm,voc,xwma";

// The functions used from the four libraries. The types come from the headers through decltype, so
// calls are checked by the compiler though the addresses are found at run time.
struct Library {
    decltype(&avformat_open_input) openInput;
    decltype(&avformat_find_stream_info) findStreamInfo;
    decltype(&av_find_best_stream) findBestStream;
    decltype(&av_read_frame) readFrame;
    decltype(&av_seek_frame) seekFrame;
    decltype(&avformat_close_input) closeInput;
    decltype(&avcodec_find_decoder) findDecoder;
    decltype(&avcodec_alloc_context3) allocContext;
    decltype(&avcodec_parameters_to_context) parametersToContext;
    decltype(&avcodec_open2) openCodec;
    decltype(&avcodec_send_packet) sendPacket;
    decltype(&avcodec_receive_frame) receiveFrame;
    decltype(&avcodec_flush_buffers) flushBuffers;
    decltype(&avcodec_free_context) freeContext;
    decltype(&av_packet_alloc) packetAlloc;
    decltype(&av_packet_free) packetFree;
    decltype(&av_packet_unref) packetUnref;
    decltype(&av_frame_alloc) frameAlloc;
    decltype(&av_frame_free) frameFree;
    decltype(&av_frame_unref) frameUnref;
    decltype(&av_dict_get) dictGet;
    decltype(&av_dict_set) dictSet;
    decltype(&av_dict_free) dictFree;
    decltype(&av_log_set_level) logSetLevel;
    decltype(&swr_alloc_set_opts2) swrAlloc;
    decltype(&swr_init) swrInit;
    decltype(&swr_convert) swrConvert;
    decltype(&swr_free) swrFree;
};

// Looks up one function and stores it under its real type. False for a missing name ends the chain
// of Binds in Load.
template <typename Function>
bool Bind(void* handle, Function& function, const char* name) {
    function = handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
    return function != nullptr;
}

// Loaded once for the process, from whichever thread opens the first file.
const Library* Load(std::string* reason) {
    static Library library{};
    static std::string failure;
    static std::once_flag once;
    // Other threads wait here until the first has finished, and afterwards both statics are only
    // read. A failure is kept too: later calls give the same reason and do not try again.
    std::call_once(once, [] {
        void* handles[4] = {};
        // In order of dependence: avutil comes first because the others need it, and avformat last
        // because it needs avcodec. The handles are not closed, so the functions found in them
        // stay valid.
        const char* names[4] = {kAvutil, kSwresample, kAvcodec, kAvformat};
        for (int i = 0; i < 4; ++i) {
            handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
            if (!handles[i]) {
                failure = std::string("FFmpeg's libraries are not installed (") + names[i] + ")";
                return;
            }
        }
        void *util = handles[0], *swr = handles[1], *codec = handles[2], *format = handles[3];
        // Filled aside and copied to the static only once every name is bound, so a half-filled
        // table is never handed out.
        Library l{};
        const bool all =
            Bind(format, l.openInput, "avformat_open_input") &&
            Bind(format, l.findStreamInfo, "avformat_find_stream_info") &&
            Bind(format, l.findBestStream, "av_find_best_stream") && Bind(format, l.readFrame, "av_read_frame") &&
            Bind(format, l.seekFrame, "av_seek_frame") && Bind(format, l.closeInput, "avformat_close_input") &&
            Bind(codec, l.findDecoder, "avcodec_find_decoder") &&
            Bind(codec, l.allocContext, "avcodec_alloc_context3") &&
            Bind(codec, l.parametersToContext, "avcodec_parameters_to_context") &&
            Bind(codec, l.openCodec, "avcodec_open2") && Bind(codec, l.sendPacket, "avcodec_send_packet") &&
            Bind(codec, l.receiveFrame, "avcodec_receive_frame") &&
            Bind(codec, l.flushBuffers, "avcodec_flush_buffers") &&
            Bind(codec, l.freeContext, "avcodec_free_context") && Bind(codec, l.packetAlloc, "av_packet_alloc") &&
            Bind(codec, l.packetFree, "av_packet_free") && Bind(codec, l.packetUnref, "av_packet_unref") &&
            Bind(util, l.frameAlloc, "av_frame_alloc") && Bind(util, l.frameFree, "av_frame_free") &&
            Bind(util, l.frameUnref, "av_frame_unref") && Bind(util, l.dictGet, "av_dict_get") &&
            Bind(util, l.dictSet, "av_dict_set") && Bind(util, l.dictFree, "av_dict_free") &&
            Bind(util, l.logSetLevel, "av_log_set_level") && Bind(swr, l.swrAlloc, "swr_alloc_set_opts2") &&
            Bind(swr, l.swrInit, "swr_init") && Bind(swr, l.swrConvert, "swr_convert") &&
            Bind(swr, l.swrFree, "swr_free");
        if (!all) {
            failure = "FFmpeg's libraries are not the version Lentaro was built with";
            return;
        }
        // The program names the file and the reason itself.
        l.logSetLevel(AV_LOG_QUIET);
        library = l;
    });
    if (!failure.empty()) {
        *reason = failure;
        return nullptr;
    }
    return &library;
}

// WAVE and AIFF are libsndfile's to read: a header it refuses (a second data
// chunk, a chunk cut short) stays refused, not guessed at again.
bool LibsndfilesOwn(const std::string& path) {
    char head[12] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got < sizeof head) return false;
    // Bytes 4 to 7 hold the chunk's size and are skipped; the form's name follows at byte 8.
    const std::string riff(head, 4), kind(head + 8, 4);
    return ((riff == "RIFF" || riff == "RIFX" || riff == "RF64") && kind == "WAVE") ||
           (riff == "FORM" && (kind == "AIFF" || kind == "AIFC"));
}

}  // namespace

// Owns everything FFmpeg allocates for one open file, and the place reached in it. Start may give
// up at any step, since the destructor frees whatever exists by then. The lower fields carry
// decoded sound from DecodeMore to Read: one decoded frame's samples at a time, how many of them
// are used up, and where they stand in the file.
struct FfmpegAudio::Handles {
    const Library* av = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    int sampleFormat = -1;  // what swr was set up to convert from
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startTime = 0;
    bool drained = false;  // the decoder has given its last frame
    bool originKnown = false;
    int64_t origin = 0;    // the stamp of the first frame decoded, in frames
    std::vector<float> pending;  // decoded interleaved frames not yet read
    // Counts samples, not frames: after 3 stereo frames it is 6.
    size_t pendingTaken = 0;     // samples of `pending` already read
    uint64_t next = 0;           // frame index of the first pending frame

    ~Handles() {
        // Without the loaded library nothing was allocated, and there would be no function to free
        // it with.
        if (!av) return;
        if (swr) av->swrFree(&swr);
        if (frame) av->frameFree(&frame);
        if (packet) av->packetFree(&packet);
        if (codec) av->freeContext(&codec);
        if (format) av->closeInput(&format);
    }
};

FfmpegAudio::FfmpegAudio() : handles_(std::make_unique<Handles>()) {}
// Defined here because unique_ptr needs the whole of Handles to delete it.
FfmpegAudio::~FfmpegAudio() = default;

std::unique_ptr<FfmpegAudio> FfmpegAudio::Open(const std::string& path, std::string* reason) {
    std::unique_ptr<FfmpegAudio> audio(new FfmpegAudio());
    if (!audio->Start(path, reason)) return nullptr;
    return audio;
}

// Opens the file, picks its audio stream, sets up decoder and converter, and decodes the first
// frame. That last step fixes the origin that Seek reckons from, and refuses at once a file that
// opens but gives no sound. On failure the object is not usable, and Open drops it.
bool FfmpegAudio::Start(const std::string& path, std::string* reason) {
    Handles& h = *handles_;
    if (LibsndfilesOwn(path)) {
        *reason = "not an audio file FFmpeg reads";
        return false;
    }
    h.av = Load(reason);
    if (!h.av) return false;
    const Library& av = *h.av;
    // A name with a colon is a file here, never a URL; and only containers
    // of sound and video are taken, not playlists or concatenations, whose
    // entries could name a pipe or a device and wait on it for good.
    AVDictionary* options = nullptr;
    av.dictSet(&options, "protocol_whitelist", "file", 0);
    av.dictSet(&options, "format_whitelist", kContainers, 0);
    const std::string url = "file:" + path;
    const int opened = av.openInput(&h.format, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, which is the caller's to free
    // whether the opening worked or not.
    av.dictFree(&options);
    if (opened < 0) {
        h.format = nullptr;
        *reason = "not an audio file FFmpeg reads";
        return false;
    }
    // Some containers do not state the codec's parameters in their header; this reads ahead to
    // find them before a stream is chosen.
    if (av.findStreamInfo(h.format, nullptr) < 0) {
        *reason = "FFmpeg finds no stream in it";
        return false;
    }
    const AVCodec* decoder = nullptr;
    h.stream = av.findBestStream(h.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // A negative result is an error code, and it tells sound without a decoder from no sound at
    // all.
    if (h.stream < 0 || !decoder) {
        *reason = h.stream == AVERROR_DECODER_NOT_FOUND ? "FFmpeg has no decoder for its audio" : "holds no audio";
        return false;
    }
    AVStream* stream = h.format->streams[h.stream];
    h.codec = av.allocContext(decoder);
    if (!h.codec || av.parametersToContext(h.codec, stream->codecpar) < 0 ||
        av.openCodec(h.codec, decoder, nullptr) < 0) {
        *reason = "FFmpeg cannot decode its audio";
        return false;
    }
    // Fixed from here on: buffer sizes and frame counts rest on them, and DecodeMore refuses a
    // frame that differs.
    channels_ = h.codec->ch_layout.nb_channels;
    rate_ = h.codec->sample_rate;
    if (channels_ < 1 || rate_ < 1) {
        *reason = "holds no audio";
        return false;
    }
    // Interleaved float at the file's own rate and channels; the caller mixes.
    if (av.swrAlloc(&h.swr, &h.codec->ch_layout, AV_SAMPLE_FMT_FLT, rate_, &h.codec->ch_layout,
                    h.codec->sample_fmt, rate_, 0, nullptr) < 0 ||
        av.swrInit(h.swr) < 0) {
        *reason = "FFmpeg cannot convert its samples";
        return false;
    }
    h.sampleFormat = h.codec->sample_fmt;
    h.packet = av.packetAlloc();
    h.frame = av.frameAlloc();
    if (!h.packet || !h.frame) {
        *reason = "out of memory";
        return false;
    }
    h.timeBase = stream->time_base;
    // Stamps are measured from here in DecodeMore, and Seek adds it back. A stream that states no
    // start counts from 0.
    h.startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    double seconds = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // A stream's duration is in its own time base, the container's in AV_TIME_BASE units of a
        // microsecond. A container's 2500000 is 2.5 seconds, or 120000 frames at 48000 Hz.
        seconds = static_cast<double>(stream->duration) * av_q2d(h.timeBase);
    } else if (h.format->duration != AV_NOPTS_VALUE && h.format->duration > 0) {
        seconds = static_cast<double>(h.format->duration) / AV_TIME_BASE;
    }
    // Zero stands for a length the file does not state.
    statedFrames_ = seconds > 0 ? static_cast<uint64_t>(std::llround(seconds * rate_)) : 0;
    // The first frame's stamp is where frames count from.
    bool failed = false;
    // The samples decoded here stay in `pending` for the first Read, so none are lost.
    if (!DecodeMore(&failed)) {
        *reason = "holds no audio that decodes";
        return false;
    }
    const AVDictionaryEntry* tag = av.dictGet(h.format->metadata, "title", nullptr, 0);
    // Some formats, Ogg among them, keep their tags on the stream and not on the container.
    if (!tag) tag = av.dictGet(stream->metadata, "title", nullptr, 0);
    if (tag && tag->value) title_ = tag->value;
    return true;
}

// Replaces `pending` with the next decoded samples and returns true once at least one is unread.
// Each turn asks the decoder for a frame first, and only when it wants more input reads one packet
// from the file. False means the end of the sound, or a failure when `failed` is set. Callers use
// it only when `pending` is used up, since what was there is overwritten.
bool FfmpegAudio::DecodeMore(bool* failed) {
    Handles& h = *handles_;
    const Library& av = *h.av;
    for (;;) {
        const int received = av.receiveFrame(h.codec, h.frame);
        if (received == 0) {
            // With no stamp to go by, a frame follows directly on the ones before it.
            uint64_t first = h.next;
            const int64_t stamp = h.frame->best_effort_timestamp;
            // Between seeks the samples are counted and the stamps ignored, as a coarse time base
            // would make the position jump. In milliseconds, the frame after the first 1024 at
            // 44100 Hz is stamped 23, which works out as 1014.
            if (stamp != AV_NOPTS_VALUE && (seeking_ || !h.originKnown)) {
                // Frames count from the first one decoded; where a seek landed
                // is told by its stamp against that first one's.
                const double at = static_cast<double>(stamp - h.startTime) * av_q2d(h.timeBase) * rate_;
                const int64_t stamped = std::llround(at);
                if (!h.originKnown) h.origin = stamped;
                // With an origin of 1105, a stamp that works out as 45205 is frame 44100. Stamps
                // before the origin count as frame 0.
                first = stamped > h.origin ? static_cast<uint64_t>(stamped - h.origin) : 0;
            }
            // A damaged file can make the decoder change its samples' form
            // mid-stream; the converter, set up for the first, would read
            // planes the frame does not have.
            const AVFrame& f = *h.frame;
            if (f.format != h.sampleFormat || f.ch_layout.nb_channels != channels_ ||
                (f.sample_rate != 0 && f.sample_rate != rate_) || !f.extended_data) {
                av.frameUnref(h.frame);
                *failed = true;
                return false;
            }
            // Also set when the first frame has no stamp: the origin then stays 0.
            h.originKnown = true;
            seeking_ = false;
            const int count = h.frame->nb_samples;
            // The converter keeps the rate, so `count` frames are room enough.
            h.pending.resize(static_cast<size_t>(count) * static_cast<size_t>(channels_));
            // Interleaved output is a single plane, whatever the number of channels.
            uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(h.pending.data())};
            const int converted = av.swrConvert(h.swr, outPlanes, count,
                                                const_cast<const uint8_t**>(h.frame->extended_data), count);
            av.frameUnref(h.frame);
            if (converted < 0) {
                *failed = true;
                return false;
            }
            // Cut to what was really converted, because Read takes the vector's size as the end of
            // the sound.
            h.pending.resize(static_cast<size_t>(converted) * static_cast<size_t>(channels_));
            h.pendingTaken = 0;
            h.next = first;
            // Frames before a seek's target are decoded only to be dropped.
            if (first < dropUntil_) {
                // After a seek to 44100 that lands on 35280, frames of 1024 are dropped whole up
                // to 43472; of the one starting there 628 are dropped and 396 kept.
                const uint64_t drop = std::min<uint64_t>(dropUntil_ - first, static_cast<uint64_t>(converted));
                h.pendingTaken = static_cast<size_t>(drop) * static_cast<size_t>(channels_);
                h.next = first + drop;
            }
            // A frame dropped whole, or one that gave no samples, leaves nothing to read, so the
            // loop goes on to the next.
            if (h.pendingTaken < h.pending.size()) return true;
            h.next = first + static_cast<uint64_t>(converted);
            continue;
        }
        // The decoder is drained. This is the plain end, so `failed` is left as it is.
        if (received == AVERROR_EOF) return false;
        if (received != AVERROR(EAGAIN)) {
            *failed = true;
            return false;
        }
        // Nothing more can be fed after the end, so a decoder that still asks for input would keep
        // this loop turning.
        if (h.drained) return false;
        const int read = av.readFrame(h.format, h.packet);
        if (read < 0) {
            // The end of the file, or a read error: drain what the decoder holds.
            h.drained = true;
            // A null packet tells the decoder that no more input comes; it then gives the frames
            // it held back.
            av.sendPacket(h.codec, nullptr);
            // The loop still goes on after a read error, so true can be returned with `failed`
            // set; Read reports the error only if it has no frames to give.
            if (read != AVERROR_EOF) *failed = true;
            continue;
        }
        // Packets of other streams, such as video or a cover picture, are read past.
        if (h.packet->stream_index == h.stream) {
            // A damaged packet is skipped, as players do; the rest still decodes.
            av.sendPacket(h.codec, h.packet);
        }
        // The packet is used again for the next read, so its data must be let go each time,
        // whether it was decoded or not.
        av.packetUnref(h.packet);
    }
}

// Gives up to `frames` interleaved frames, refilling `pending` as it empties. Fewer than asked
// means the sound ended or failed on the way, and 0 means there is none left.
long FfmpegAudio::Read(float* out, size_t frames) {
    Handles& h = *handles_;
    size_t done = 0;
    bool failed = false;
    while (done < frames) {
        if (h.pendingTaken >= h.pending.size() && !DecodeMore(&failed)) break;
        const size_t available = (h.pending.size() - h.pendingTaken) / static_cast<size_t>(channels_);
        const size_t take = std::min(available, frames - done);
        std::copy_n(h.pending.begin() + static_cast<long>(h.pendingTaken), take * static_cast<size_t>(channels_),
                    out + done * static_cast<size_t>(channels_));
        h.pendingTaken += take * static_cast<size_t>(channels_);
        h.next += take;
        done += take;
    }
    // Frames got before a failure are still handed over; -1 is only for a call that got none.
    if (done == 0 && failed) return -1;
    return static_cast<long>(done);
}

// Moves the file to a point before `frame` and leaves the exact part to DecodeMore, which works
// out from the first stamp where the seek landed and drops what lies before the target.
bool FfmpegAudio::Seek(uint64_t frame) {
    Handles& h = *handles_;
    const Library& av = *h.av;
    // Lossy decoders need a few frames before the target to get it right
    // (AAC's overlap, Opus's pre-roll): the seek lands a fifth of a second early.
    const uint64_t early = static_cast<uint64_t>(rate_) / 5;
    const double seconds = static_cast<double>(frame > early ? frame - early : 0) / rate_;
    // The reverse of the reckoning in DecodeMore, with the origin added back. At 48000 Hz frame
    // 96000 aims at 86400, or 1.8 seconds; with origin and start at 0 and a time base of 1/1000
    // the stamp is 1800.
    const int64_t stamp =
        h.startTime + static_cast<int64_t>((seconds + static_cast<double>(h.origin) / rate_) / av_q2d(h.timeBase));
    // BACKWARD asks for a point at or before the stamp; landing later would lose frames that
    // dropping cannot bring back. On failure the pending samples and the counters stay as they
    // were.
    if (av.seekFrame(h.format, h.stream, stamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Clears frames from the old position and the drained state, so that reading can go on after
    // the end was reached.
    av.flushBuffers(h.codec);
    h.pending.clear();
    h.pendingTaken = 0;
    h.drained = false;
    h.next = 0;
    // Stays set once the target is reached; frames decoded later start at or past it, so they lose
    // nothing.
    dropUntil_ = frame;
    seeking_ = true;
    return true;
}

}  // namespace platform
