// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files that are not what their headers say: cut short, a header
// alone, longer than a disc's times can name, a read that fails on the way.
// Each shows its real length and plays what it holds, or is refused in words.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/path_source.h"
#include "tests/disc/audio_fixtures.h"
#include "tests/disc/tone_measure.h"
#include "tests/disc/within_time.h"
#include "tests/platform/temp_dir.h"

namespace fs = std::filesystem;
namespace disc = platform::disc;
using disc::kFramesPerSector;
using disc::kSectorsPerSecond;

namespace {

// Keeps the first `fraction` of the file's bytes, as a copy cut short does.
void CutTo(const std::string& path, double fraction) {
    const auto size = fs::file_size(path);
    fs::resize_file(path, static_cast<uintmax_t>(static_cast<double>(size) * fraction));
}

// Bytes up to the end of a FLAC file's metadata blocks: its header alone.
void KeepFlacHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 4;
    for (;;) {
        const bool last = (static_cast<uint8_t>(bytes[at]) & 0x80) != 0;
        at += 4 + (static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
                   static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
                   static_cast<uint8_t>(bytes[at + 3]));
        if (last) break;
    }
    fs::resize_file(path, at);
}

bool Silent(const std::vector<int16_t>& frames) {
    return std::all_of(frames.begin(), frames.end(), [](int16_t s) { return std::abs(s) < 50; });
}

std::vector<int16_t> ReadFrames(disc::DiscSource& source, uint64_t from, size_t frames, bool* ok = nullptr) {
    std::vector<int16_t> out(2 * frames);
    const bool read = source.Read(from, out.data(), frames);
    if (ok) *ok = read;
    return out;
}

constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kOpus = SF_FORMAT_OGG | SF_FORMAT_OPUS;
constexpr int kVorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// A file cut to half its bytes: its track lasts what is left (not the
// header's length, nor libsndfile's "unknown" read as a day), and the last
// second of it plays the tone.
TEST(CutFiles, ShowTheLengthLeftAndPlayItToTheEnd) {
    const struct {
        const char* name;
        int format;
        int rate;
    } cases[] = {{"cut.opus", kOpus, 48000}, {"cut.ogg", kVorbis, 44100}, {"cut.flac", kFlac, 44100}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / c.name;
        ASSERT_TRUE(WriteSoundFile(path, c.format, c.rate, 2, Tone(440.0, 8 * static_cast<size_t>(c.rate), c.rate)));
        CutTo(path, 0.5);
        testing::internal::CaptureStderr();
        std::string reason;
        auto source = disc::OpenPathSource(path, &reason);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(source, nullptr) << c.name << ": " << reason;
        const uint32_t sectors = source->TrackSectors(1);
        EXPECT_GT(sectors, 2 * kSectorsPerSecond) << c.name;
        EXPECT_LT(sectors, 6 * kSectorsPerSecond) << c.name;
        const uint64_t end = uint64_t{sectors} * kFramesPerSector;
        bool ok = false;
        const std::vector<int16_t> last = ReadFrames(*source, end - 44100, 22050, &ok);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_NEAR(MeasureHz(last.data(), 22050), 440.0, 3.0) << c.name;
    }
}

TEST(CutFiles, AHeaderWithNoAudioIsRefusedAsDamaged) {
    TempDir dir;
    const std::string path = dir / "header.flac";
    ASSERT_TRUE(WriteSoundFile(path, kFlac, 44100, 2, Tone(440.0, 20 * 44100)));
    KeepFlacHeader(path);
    std::string reason;
    EXPECT_EQ(disc::OpenPathSource(path, &reason), nullptr);
    EXPECT_EQ(reason, "damaged: no audio in it decodes");
}

// The hang: a cue sheet whose second track starts 760 minutes into a cut
// Opus file. Refused at once, in words, where its far seek once spun in the
// library for good.
TEST(CutFiles, ACueTrackPastTheEndOfACutFileIsRefusedInTime) {
    TempDir dir;
    ASSERT_TRUE(WriteSoundFile(dir / "song.opus", kOpus, 48000, 2, Tone(440.0, 20 * 48000, 48000)));
    CutTo(dir / "song.opus", 0.5);
    std::ofstream(dir / "far.cue") << "FILE \"song.opus\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                      "  TRACK 02 AUDIO\n    INDEX 01 760:00:00\n";
    const std::string answer = AnswerWithin(60, [&] {
        std::string reason;
        auto source = disc::OpenPathSource(dir / "far.cue", &reason);
        if (!source) return reason;
        ReadFrames(*source, uint64_t{source->TrackStart(2)} * kFramesPerSector, 588);
        return std::string("opened");
    });
    EXPECT_EQ(answer, "the cue sheet's track 2 starts past the end of song.opus");
}

// A playlist is not a container of sound: one that names a pipe would have
// FFmpeg wait on the pipe for good. Refused at once.
TEST(Playlists, OneNamingAPipeIsRefusedInTime) {
    TempDir dir;
    mkfifo((dir / "pipe.aac").c_str(), 0600);
    std::ofstream(dir / "list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\npipe.aac\n#EXT-X-ENDLIST\n";
    std::ofstream(dir / "list.ffconcat") << "ffconcat version 1.0\nfile 'pipe.aac'\n";
    for (const char* name : {"list.m3u8", "list.ffconcat"}) {
        const std::string answer = AnswerWithin(60, [&] {
            std::string reason;
            return disc::OpenPathSource(dir / name, &reason) ? std::string("opened") : reason;
        });
        EXPECT_EQ(answer, "not an audio file") << name;
    }
}

// A read that fails (the file was cut while open) leaves nothing behind:
// the part still there plays at the next seek, as it did before.
TEST(CutFiles, AFailedReadDoesNotSilenceWhatFollows) {
    for (const int rate : {44100, 48000}) {
        TempDir dir;
        const std::string path = dir / "take.flac";
        ASSERT_TRUE(WriteSoundFile(path, kFlac, rate, 2, Tone(440.0, 8 * static_cast<size_t>(rate), rate)));
        std::string reason;
        auto source = disc::OpenPathSource(path, &reason);
        ASSERT_NE(source, nullptr) << reason;
        const std::vector<int16_t> before = ReadFrames(*source, 44100, 8820);
        ASSERT_FALSE(Silent(before));
        CutTo(path, 0.4);
        bool ok = true;
        ReadFrames(*source, 6 * 44100, 4410, &ok);
        EXPECT_FALSE(ok) << rate << ": a read where the file is gone says so";
        for (int cycle = 0; cycle < 2; ++cycle) {
            const std::vector<int16_t> again = ReadFrames(*source, 44100, 8820, &ok);
            EXPECT_TRUE(ok) << rate;
            EXPECT_FALSE(Silent(again)) << rate << ", cycle " << cycle;
            EXPECT_NEAR(MeasureHz(again.data(), 8820), 440.0, 3.0) << rate;
            ReadFrames(*source, 6 * 44100, 4410, &ok);
        }
    }
}

// A file away when first read (a disk not yet mounted, a file being
// replaced) plays once it is back, without opening the source again.
TEST(CutFiles, AFileAwayAtItsFirstReadPlaysOnceItIsBack) {
    TempDir dir;
    const std::string path = dir / "take.flac";
    ASSERT_TRUE(WriteSoundFile(path, kFlac, 44100, 2, Tone(440.0, 3 * 44100)));
    std::string reason;
    auto source = disc::OpenPathSource(path, &reason);
    ASSERT_NE(source, nullptr) << reason;
    fs::rename(path, dir / "away.flac");
    bool ok = true;
    ReadFrames(*source, 44100, 4410, &ok);
    EXPECT_FALSE(ok);
    fs::rename(dir / "away.flac", path);
    const std::vector<int16_t> back = ReadFrames(*source, 44100, 8820, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(MeasureHz(back.data(), 8820), 440.0, 3.0);
}

// A sparse WAVE of `seconds` of 8 kHz 8-bit mono: long, yet a few bytes on disk.
void WriteLongWave(const std::string& path, uint32_t seconds) {
    const uint32_t bytes = seconds * 8000;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    auto put16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); };
    out << "RIFF";
    put32(36 + bytes);
    out << "WAVEfmt ";
    put32(16);
    put16(1), put16(1), put32(8000), put32(8000), put16(1), put16(8);
    out << "data";
    put32(bytes);
    out.close();
    fs::resize_file(path, 44 + uintmax_t{bytes});
}

// The transport's minutes are one byte: a longer file would show and save a
// length wrapped past 255 minutes. It is refused, and a folder leaves out
// the tracks that do not fit.
TEST(LongFiles, NothingLongerThanADiscsTimesCanNameIsPlayed) {
    TempDir dir;
    WriteLongWave(dir / "five hours.wav", 5 * 3600);
    std::string reason;
    EXPECT_EQ(disc::OpenPathSource(dir / "five hours.wav", &reason), nullptr);
    EXPECT_EQ(reason, "longer than the 255 minutes a disc can hold");

    fs::create_directory(dir / "set");
    WriteLongWave(dir / "set/1.wav", 3 * 3600);
    WriteLongWave(dir / "set/2.wav", 2 * 3600);
    WriteLongWave(dir / "set/3.wav", 60);
    testing::internal::CaptureStderr();
    auto folder = disc::OpenPathSource(dir / "set", &reason);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(folder, nullptr) << reason;
    ASSERT_EQ(folder->TrackCount(), 2);
    EXPECT_EQ(folder->TrackSectors(2), 60 * kSectorsPerSecond);
    EXPECT_NE(said.find("2.wav: left out, a disc holds at most 255 minutes"), std::string::npos) << said;

    // A raw image as long, named by a cue sheet.
    const uintmax_t sectors = 300 * 60 * kSectorsPerSecond;
    std::ofstream(dir / "long.bin").close();
    fs::resize_file(dir / "long.bin", sectors * 2352);
    std::ofstream(dir / "long.cue") << "FILE \"long.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    EXPECT_EQ(disc::OpenPathSource(dir / "long.cue", &reason), nullptr);
    EXPECT_EQ(reason, "the cue sheet's tracks last longer than the 255 minutes a disc can hold");
}

}  // namespace

// The bytes of a WAVE file with a tag chunk put in before its "fmt " chunk.
std::string WithTagChunkFirst(const std::string& path, const std::string& chunk) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.insert(12, chunk);
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int k = 0; k < 4; ++k) bytes[4 + k] = static_cast<char>(riff >> (8 * k));
    return bytes;
}

std::string Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A tag chunk whose member's size wraps the sum round 32 bits (a damaged or
// crafted file): libsndfile's parser jumps back and reads it again for good.
// Opened at once, and the audio plays; the file's sound title chunk beside it
// still names the track. A chunk that merely runs short is read as before.
TEST(DamagedTags, AWrappingTagChunkIsPassedByAndTheAudioPlays) {
    const std::string wraps = "LIST" + Le32(20) + "INFO" + "ABCD" + Le32(0xFFFFFFF8u) + std::string(8, 'x');
    const std::string overruns = "LIST" + Le32(20) + "INFO" + "ABCD" + Le32(4000) + std::string(8, 'x');
    for (const std::string& chunk : {wraps, overruns}) {
        TempDir dir;
        const std::string made = dir / "made.wav", path = dir / "take.wav";
        ASSERT_TRUE(WriteSoundFile(made, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Tone(440.0, 2 * 44100), "Take"));
        std::ofstream(path, std::ios::binary) << WithTagChunkFirst(made, chunk);
        const std::string answer = AnswerWithin(60, [&] {
            std::string reason;
            auto source = disc::OpenPathSource(path, &reason);
            if (!source) return reason;
            const std::vector<int16_t> frames = ReadFrames(*source, 22050, 8820);
            return source->TrackTitle(1) + " " + std::to_string(source->TrackSectors(1)) + " " +
                   std::to_string(std::lround(MeasureHz(frames.data(), 8820)));
        });
        EXPECT_EQ(answer, "Take 150 440") << (&chunk == &wraps ? "wraps" : "overruns");
    }
}

// An MPEG audio stream (found by fuzzing) whose frames go from two channels
// to one: FFmpeg's sample converter, set up for two, read a plane the frame
// lacks and crashed. Those frames are passed by, as a damaged packet is.
TEST(DamagedStreams, FramesThatChangeTheirChannelsAreNoCrash) {
    TempDir dir;
    const std::string path = dir / "take.mp3";
    fs::copy_file(std::string(LENTARO_SOURCE_DIR) + "/tests/fuzz/corpus/disc_audio/mpeg-frames-change-channels", path);
    const std::string answer = AnswerWithin(60, [&] {
        std::string reason;
        auto source = disc::OpenPathSource(path, &reason);
        if (!source) return "refused: " + reason;
        ReadFrames(*source, 0, uint64_t{source->TrackSectors(1)} * kFramesPerSector);
        return std::string("played");
    });
    EXPECT_EQ(answer, "played");
}
