// SPDX-License-Identifier: GPL-3.0-or-later
// Sources named by a path: a BIN/CUE image through libcdio, audio files
// through libsndfile, and the paths that cannot be played.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/cdio_disc.h"
#include "disc/disc_player.h"
#include "disc/path_source.h"
#include "platform/cd_line.h"
#include "testing/virtual_time.h"
#include "tests/disc/audio_fixtures.h"
#include "tests/disc/tone_measure.h"
#include "tests/platform/temp_dir.h"

namespace fs = std::filesystem;
namespace disc = platform::disc;
using platform::CdStatusItem;
using platform::PackMsf;
using platform::PackTmsf;

namespace {

// Three tracks of 2:00, 3:00 and 1:38 seconds:frames, of 440, 330 and 550 Hz.
struct Image {
    std::string cue;
    // Interleaved stereo samples of all three tracks back to back, the same data that goes into
    // disc.bin. A frame is two samples, so frame n starts at index 2 * n.
    std::vector<int16_t> frames;
    static constexpr uint32_t kSectors[] = {150, 225, 113};
};

Image MakeImage(const TempDir& dir) {
    Image image;
    const double hz[] = {440.0, 330.0, 550.0};
    std::ofstream cue(dir / "disc.cue");
    cue << "FILE \"disc.bin\" BINARY\n";
    uint32_t at = 0;
    for (int t = 0; t < 3; ++t) {
        const std::vector<int16_t> tone = Tone(hz[t], Image::kSectors[t] * disc::kFramesPerSector);
        image.frames.insert(image.frames.end(), tone.begin(), tone.end());
        char line[80];
        // All tracks share one file, so each INDEX counts from the start of disc.bin: 4500 sectors
        // make a minute and 75 a second. Track 3 begins at sector 375, written as 00:05:00.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02u:%02u:%02u\n", t + 1, at / 4500,
                      at / 75 % 60, at % 75);
        cue << line;
        at += Image::kSectors[t];
    }
    WriteRaw(dir / "disc.bin", image.frames);
    image.cue = dir / "disc.cue";
    return image;
}

TEST(CdioImage, TableOfContentsAndFramesMatchTheImage) {
    TempDir dir;
    const Image image = MakeImage(dir);
    std::string reason;
    auto source = disc::CdioDisc::Open(image.cue, disc::CdioDisc::Kind::Image, &reason);
    ASSERT_NE(source, nullptr) << reason;
    ASSERT_EQ(source->TrackCount(), 3);
    EXPECT_EQ(source->TrackStart(2), 150u);
    EXPECT_EQ(source->TrackStart(3), 375u);
    EXPECT_EQ(source->TotalSectors(), 488u);
    std::vector<int16_t> back(image.frames.size());
    // Read in odd pieces, so reads that start and end inside a sector are covered.
    for (size_t at = 0; at < back.size() / 2;) {
        // A sector holds 588 frames, so the first piece ends 412 frames into the second sector.
        // The image has 488 * 588 = 286944 frames, which leaves 944 for the last piece.
        const size_t n = std::min<size_t>(1000, back.size() / 2 - at);
        ASSERT_TRUE(source->Read(at, back.data() + 2 * at, n));
        at += n;
    }
    EXPECT_TRUE(back == image.frames);
}

TEST(CdioImage, PlaysThroughTheDevice) {
    TempDir dir;
    const Image image = MakeImage(dir);
    // The virtual clock is one shared instance, so time stepped by an earlier test would otherwise
    // still be on it.
    platform::VirtualTime::Instance().Reset();
    auto player = disc::CreateDiscPlayer(image.cue.c_str(), platform::VirtualTime::Instance());
    uint32_t id = 0, value = 0;
    ASSERT_EQ(player->Open(&id), 0);
    ASSERT_EQ(player->Status(id, CdStatusItem::NumberOfTracks, &value), 0);
    EXPECT_EQ(value, 3u);
    const uint32_t lengths[] = {PackMsf(0, 2, 0), PackMsf(0, 3, 0), PackMsf(0, 1, 38)};
    for (uint32_t t = 1; t <= 3; ++t) {
        ASSERT_EQ(player->TrackLength(id, t, &value), 0);
        EXPECT_EQ(value, lengths[t - 1]) << "track " << t;
    }
    // 22050 frames are half a second at 44100 Hz, exactly what the 500 ms step below plays. The
    // capture is set up before playing starts, so its first frame is the first one played.
    player->CaptureOutput(22050);
    ASSERT_EQ(player->SetTimeFormat(id, platform::kTimeFormatTmsf), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 1, 0)), 0);
    platform::VirtualTime::Instance().Step(500);
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 2u * 22050);
    // Track 2 starts at sector 150 and play starts one second, 75 sectors, into it: frame 225 *
    // 588 = 132300, doubled for an index into interleaved samples.
    const size_t from = 2 * (150 + 75) * disc::kFramesPerSector;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), image.frames.begin() + static_cast<long>(from)));
}

TEST(AudioFiles, FolderIsOneTrackPerFileSortedByName) {
    TempDir dir;
    // a: 2 s mono at 22050 Hz (resampled); b: 1.5 s stereo at 44100 Hz (read as is).
    std::vector<int16_t> mono(44100);
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<int16_t>(std::lround(9000.0 * std::sin(2 * M_PI * 330.0 * i / 22050.0)));
    }
    const std::vector<int16_t> stereo = Tone(550.0, 66150);
    // The later name is written first, so a source that kept the order of creation would put the
    // tracks the wrong way round.
    WriteWav(dir / "b.wav", 44100, 2, stereo);
    WriteWav(dir / "a.wav", 22050, 1, mono);
    std::ofstream(dir / "notes.txt") << "not music\n";

    std::string reason;
    auto source = disc::OpenPathSource(dir.path(), &reason);
    ASSERT_NE(source, nullptr) << reason;
    ASSERT_EQ(source->TrackCount(), 2);
    EXPECT_EQ(source->TrackSectors(1), 150u);
    EXPECT_EQ(source->TrackSectors(2), 113u);  // 112.5 CD frames, padded
    std::vector<int16_t> frames(2 * 66150);
    ASSERT_TRUE(source->Read(20000, frames.data(), 40000));
    EXPECT_NEAR(MeasureHz(frames.data(), 40000, 0), 330.0, 1.5);
    EXPECT_NEAR(MeasureHz(frames.data(), 40000, 1), 330.0, 1.5) << "mono goes to both channels";
    ASSERT_TRUE(source->Read(150 * disc::kFramesPerSector, frames.data(), 66150));
    EXPECT_TRUE(frames == stereo);
    // The padding after the file is silence.
    ASSERT_TRUE(source->Read(150 * disc::kFramesPerSector + 66150, frames.data(), 294));
    // 66150 + 294 = 66444 frames fill the 113 sectors exactly. The buffer still held the tone from
    // the read before, so these zeros must have been written by the last call.
    EXPECT_TRUE(std::all_of(frames.begin(), frames.begin() + 588, [](int16_t s) { return s == 0; }));
}

// Reads a whole source from `from` on in pieces of 441 frames, as the player does.
std::vector<int16_t> ReadOn(disc::DiscSource& source, uint64_t from, size_t frames) {
    std::vector<int16_t> out(2 * frames);
    for (size_t at = 0; at < frames; at += 441) {
        const size_t n = std::min<size_t>(441, frames - at);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one. A failed piece is reported and the loop goes on.
        EXPECT_TRUE(source.Read(from + at, out.data() + 2 * at, n)) << "at " << from + at;
    }
    return out;
}

TEST(AudioFiles, AreReadAsTheyPlayAtAnyRate) {
    // A file decoded whole when opened would still play its old notes after
    // being rewritten; one read as it plays has the new ones.
    for (int rate : {48000, 22050, 44100}) {
        TempDir dir;
        const std::string path = dir / "take.wav";
        ASSERT_TRUE(WriteWav(path, rate, 2, Tone(440.0, 3 * static_cast<size_t>(rate), rate)));
        std::string reason;
        auto source = disc::OpenPathSource(path, &reason);
        ASSERT_NE(source, nullptr) << reason;
        EXPECT_EQ(source->TrackSectors(1), 225u) << rate;
        EXPECT_NEAR(MeasureHz(ReadOn(*source, 0, 22050).data(), 22050), 440.0, 1.5) << rate;
        // The file is rewritten under the open source with the same rate, channels and length;
        // only the notes differ, so the track layout still holds.
        ASSERT_TRUE(WriteWav(path, rate, 2, Tone(660.0, 3 * static_cast<size_t>(rate), rate)));
        EXPECT_NEAR(MeasureHz(ReadOn(*source, 88200, 22050).data(), 22050), 660.0, 2.0) << rate;
        // The right channel of Tone runs at 1.5 times the left, so 660 Hz comes with 990. Starting
        // at 88200 once more also makes this a seek backwards.
        EXPECT_NEAR(MeasureHz(ReadOn(*source, 88200, 22050).data(), 22050, 1), 990.0, 3.0) << rate;
    }
}

TEST(AudioFiles, ASeekGivesTheFramesThatPlayingOnGives) {
    TempDir dir;
    for (int rate : {48000, 32000, 11025, 44100}) {
        const std::string path = dir / ("take" + std::to_string(rate) + ".wav");
        ASSERT_TRUE(WriteWav(path, rate, 2, Tone(523.25, 3 * static_cast<size_t>(rate), rate)));
        std::string reason;
        auto straight = disc::OpenPathSource(path, &reason);
        ASSERT_NE(straight, nullptr) << reason;
        const std::vector<int16_t> whole = ReadOn(*straight, 0, 3 * 44100);
        auto jumping = disc::OpenPathSource(path, &reason);
        // The starts go back as well as forward. The last, 131000, leaves room for 900 frames
        // before the end at 132300.
        for (uint64_t at : {100000u, 7u, 70001u, 0u, 131000u}) {
            const std::vector<int16_t> piece = ReadOn(*jumping, at, 900);
            int worst = 0;
            for (size_t i = 0; i < piece.size(); ++i) worst = std::max(worst, std::abs(piece[i] - whole[2 * at + i]));
            // The comparison is per sample over both channels; a difference of one unit is let
            // pass, such as rounding after a resample can give.
            EXPECT_LE(worst, 1) << rate << " Hz, from frame " << at;
        }
    }
}

// Descriptors this process has open now.
int OpenDescriptors() {
    // Listing the directory itself takes a descriptor, which is counted too. Each call adds the
    // same one, so the difference between two calls is right.
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST(AudioFiles, AFolderHoldsAtMost99TracksAndKeepsOneFileOpen) {
    TempDir dir;
    for (int i = 0; i < 105; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03d.wav", i);
        // Each file holds one constant level, 100 + i, so a single sample tells which file is
        // being read. The rates alternate, so neighbouring tracks switch between resampled and
        // direct reading.
        ASSERT_TRUE(WriteWav(dir / name, i % 2 ? 22050 : 44100, 1, std::vector<int16_t>(1000, static_cast<int16_t>(100 + i))));
    }
    const int before = OpenDescriptors();
    testing::internal::CaptureStderr();
    std::string reason;
    auto source = disc::OpenPathSource(dir.path(), &reason);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(source, nullptr) << reason;
    EXPECT_EQ(source->TrackCount(), 99);
    EXPECT_LE(OpenDescriptors(), before + 1);
    // The six left out are each named once, and nothing else is said.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 6) << said;
    for (const char* name : {"t099.wav", "t100.wav", "t104.wav"}) EXPECT_NE(said.find(name), std::string::npos) << said;
    int most = 0;
    int16_t frame[2 * 100];
    for (int t = 1; t <= 99; ++t) {
        // TrackStart counts sectors, Read counts frames. The 44100 Hz files last 1000 frames and
        // the others twice that, so frames 200 to 300 are inside the file, clear of its start and
        // of the padding.
        ASSERT_TRUE(source->Read(uint64_t{source->TrackStart(t)} * disc::kFramesPerSector + 200, frame, 100));
        EXPECT_EQ(frame[0], 100 + t - 1) << "track " << t;
        most = std::max(most, OpenDescriptors());
    }
    EXPECT_LE(most, before + 2);
}

TEST(AudioFiles, ACueSheetOfManyAudioFilesKeepsOneOpen) {
    TempDir dir;
    std::ofstream cue(dir / "many.cue");
    for (int i = 0; i < 30; ++i) {
        const std::string name = "part" + std::to_string(i) + ".wav";
        ASSERT_TRUE(WriteWav(dir / name, 48000, 1, std::vector<int16_t>(2000, static_cast<int16_t>(1000 + i))));
        // Times start again at 00:00:00 because each track has a file of its own. Track numbers
        // take two digits, so the first nine, i = 0 to 8, get a leading zero.
        cue << "FILE \"" << name << "\" WAVE\n  TRACK " << (i < 9 ? "0" : "") << i + 1 << " AUDIO\n    INDEX 01 00:00:00\n";
    }
    // Closed before the sheet is opened, so its text is written out, and before descriptors are
    // counted, so the stream is not in that count.
    cue.close();
    const int before = OpenDescriptors();
    std::string reason;
    auto source = disc::OpenPathSource(dir / "many.cue", &reason);
    ASSERT_NE(source, nullptr) << reason;
    ASSERT_EQ(source->TrackCount(), 30);
    int most = 0;
    int16_t frame[2 * 100];
    for (int t = 1; t <= 30; ++t) {
        ASSERT_TRUE(source->Read(uint64_t{source->TrackStart(t)} * disc::kFramesPerSector + 500, frame, 100));
        EXPECT_NEAR(frame[0], 1000 + t - 1, 1) << "track " << t;
        most = std::max(most, OpenDescriptors());
    }
    EXPECT_LE(most, before + 2);
}

TEST(BadInput, OpenFailsWithAnUnknownCodeAndOneLineNamingThePath) {
    TempDir dir;
    std::ofstream(dir / "noise.wav") << std::string(3000, '\x5a');
    std::ofstream(dir / "empty.wav");
    std::ofstream(dir / "broken.cue") << "FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    WriteWav(dir / "silent.wav", 44100, 2, {});
    fs::create_directory(dir / "nothing");
    std::ofstream(dir / "nothing/readme.txt") << "no music here\n";
    std::ofstream(dir / "locked.wav") << "x";
    chmod((dir / "locked.wav").c_str(), 0);
    // A plain blocking open of a pipe for reading waits until a writer comes, and none does here,
    // so a source that tried it would hang the test.
    mkfifo((dir / "pipe.wav").c_str(), 0600);

    std::vector<std::string> paths = {dir / "missing.wav", dir / "noise.wav", dir / "empty.wav",
                                      dir / "broken.cue",  dir / "silent.wav", dir / "nothing",
                                      "/dev/null", dir / "pipe.wav"};
    if (geteuid() != 0) paths.push_back(dir / "locked.wav");  // root reads it anyway
    for (const std::string& path : paths) {
        // The capture covers only the creation, so the one line must be written there and not at
        // Open.
        testing::internal::CaptureStderr();
        auto player = disc::CreateDiscPlayer(path.c_str(), platform::VirtualTime::Instance());
        const std::string said = testing::internal::GetCapturedStderr();
        // A bad path still gives a player; the failure is kept for Open to return.
        ASSERT_NE(player, nullptr) << path;
        uint32_t id = 0;
        const int rc = player->Open(&id);
        EXPECT_NE(rc, 0) << path;
        for (int known : {platform::kCdErrorCannotLoadDriver, platform::kCdErrorDeviceOpen,
                          platform::kCdErrorDuplicateAlias, platform::kCdErrorMustUseShareable}) {
            EXPECT_NE(rc, known) << path;
        }
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(player->Open(&id), rc) << "and again at every retry, silently";
    }
}

TEST(RealClock, PlaysOnTheSteadyClockIntoTheCdLine) {
    setenv("LENTARO_CDOUT", "null", 1);
    // The line is a shared instance too; frames left in it would count towards Available and be
    // measured as if this player had made them.
    platform::CdLine::Instance().Clear();
    auto player = disc::CreateDemoDiscPlayer(platform::SteadyClock());
    uint32_t id = 0, value = 0;
    ASSERT_EQ(player->Open(&id), 0);
    ASSERT_EQ(player->SetTimeFormat(id, platform::kTimeFormatTmsf), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 10, 0)), 0);
    // Wall time: wait generously, assert only what any speed of machine gives.
    for (int i = 0; i < 300 && platform::CdLine::Instance().Available() < 8820; ++i) usleep(10000);
    std::vector<int16_t> heard(2 * 8820);
    ASSERT_EQ(platform::CdLine::Instance().Read(heard.data(), 8820), 8820u);
    EXPECT_NEAR(MeasureHz(heard.data(), 8820), 440.0, 3.0);
    ASSERT_EQ(player->Status(id, CdStatusItem::Mode, &value), 0);
    EXPECT_EQ(value, platform::kModePlay);
    ASSERT_EQ(player->Pause(id), 0);
    ASSERT_EQ(player->Status(id, CdStatusItem::Position, &value), 0);
    EXPECT_EQ(platform::TmsfTrack(value), 2u);
    EXPECT_EQ(platform::TmsfMinute(value), 0u);
    EXPECT_GE(platform::TmsfSecond(value), 10u);
    const uint64_t paused = player->PositionFrame();
    usleep(100000);
    // A player still running would have moved on by about 4410 frames in the 100 ms slept.
    EXPECT_EQ(player->PositionFrame(), paused);
    ASSERT_EQ(player->Close(id), 0);
}

}  // namespace
