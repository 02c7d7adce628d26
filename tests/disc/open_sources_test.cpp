// SPDX-License-Identifier: GPL-3.0-or-later
// Sources opened by a user: cue sheets laid out from their FILE lines (one
// raw image under another name, several files, audio files), the titles each
// kind of source carries, the reasons in plain words, and the switch that puts
// a new source in the player's drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/cue_sheet.h"
#include "disc/disc_player.h"
#include "disc/generated_disc.h"
#include "disc/path_source.h"
#include "disc/source_switch.h"
#include "testing/virtual_time.h"
#include "tests/disc/audio_fixtures.h"
#include "tests/disc/tone_measure.h"
#include "tests/platform/temp_dir.h"

namespace fs = std::filesystem;
namespace disc = platform::disc;
using disc::kFramesPerSector;

namespace {

// Uses EXPECT because the ASSERT macros return void and can't sit in a function with a result. A
// failed open is therefore recorded but still returns null, so callers must assert the pointer
// before they use it.
std::unique_ptr<disc::DiscSource> OpenOrFail(const std::string& path) {
    std::string reason;
    auto source = disc::OpenPathSource(path, &reason);
    EXPECT_NE(source, nullptr) << path << ": " << reason;
    return source;
}

// Measures the pitch over 8820 frames, a fifth of a second or 15 sectors, which holds 88 cycles at
// 440 Hz. The buffer is twice that long because each frame is a left and a right sample, while
// Read counts frames.
double HzAt(disc::DiscSource& source, uint64_t frame) {
    std::vector<int16_t> frames(2 * 8820);
    EXPECT_TRUE(source.Read(frame, frames.data(), 8820));
    return MeasureHz(frames.data(), 8820);
}

TEST(CueSheet, TakesItsDataFromTheFilesItNames) {
    TempDir dir;
    // Two raw images, neither named like the sheet, and a FLAC file; the
    // second image holds two tracks.
    WriteRaw(dir / "Side A.bin", Tone(440.0, 150 * kFramesPerSector));
    // The pitch changes exactly 75 sectors into the file, where the sheet starts track 3 (INDEX 01
    // 00:01:00 is one second of 75 sectors). A wrong boundary would show up in the lengths below.
    std::vector<int16_t> b = Tone(330.0, 75 * kFramesPerSector);
    const std::vector<int16_t> b2 = Tone(660.0, 113 * kFramesPerSector);
    b.insert(b.end(), b2.begin(), b2.end());
    WriteRaw(dir / "side-b.bin", b);
    ASSERT_TRUE(WriteSoundFile(dir / "coda.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                               Tone(550.0, 100 * kFramesPerSector)));
    // The sheet begins with the UTF-8 byte order mark, which must not spoil its first line. The
    // TITLE above the first TRACK belongs to the disc, and the ones below belong to the track they
    // follow.
    std::ofstream(dir / "album.cue") << "\xEF\xBB\xBFREM GENRE Test\n"
                                        "PERFORMER \"Band\"\nTITLE \"Our Album\"\n"
                                        "FILE \"Side A.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Intro\"\n"
                                        "    INDEX 01 00:00:00\n"
                                        "FILE \"side-b.bin\" BINARY\n  TRACK 02 AUDIO\n    TITLE \"Solo\"\n"
                                        "    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n"
                                        "  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n"
                                        "FILE \"coda.flac\" WAVE\n  TRACK 04 AUDIO\n    TITLE \"Coda\"\n"
                                        "    INDEX 01 00:00:00\n";
    auto source = OpenOrFail(dir / "album.cue");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->TrackCount(), 4);
    // Track 2 starts at its INDEX 01, ten sectors into its file.
    const uint32_t sectors[] = {150, 65, 113, 100};
    // Track 2 runs from sector 10 of its file to track 3's start at 75, so 65 sectors. Track 3
    // takes the rest of the 188-sector file, 113. Tracks 1 and 4 fill their files.
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(source->TrackSectors(t), sectors[t - 1]) << "track " << t;
    const double hz[] = {440.0, 330.0, 660.0, 550.0};
    for (int t = 1; t <= 4; ++t) {
        // Measures from one sector (588 frames) into the track. With the 15 sectors HzAt reads,
        // the window ends well inside even the shortest track of 65, so no neighbour's tone gets
        // in.
        EXPECT_NEAR(HzAt(*source, uint64_t{source->TrackStart(t)} * kFramesPerSector + 588), hz[t - 1], 2.0)
            << "track " << t;
    }
    // The first frame of track 2 is frame 10 * 588 of its file.
    std::vector<int16_t> first(2);
    ASSERT_TRUE(source->Read(uint64_t{source->TrackStart(2)} * kFramesPerSector, first.data(), 1));
    EXPECT_EQ(first[0], b[2 * 10 * kFramesPerSector]);
    EXPECT_EQ(source->DiscTitle(), "Our Album");
    EXPECT_EQ(source->TrackTitle(1), "Intro");
    EXPECT_EQ(source->TrackTitle(2), "Solo");
    // In a cue sheet a track without a TITLE stays untitled; it does not borrow the name of its
    // file.
    EXPECT_EQ(source->TrackTitle(3), "");
    EXPECT_EQ(source->TrackTitle(4), "Coda");
}

TEST(CueSheet, MotorolaImagesAreBigEndian) {
    TempDir dir;
    const std::vector<int16_t> tone = Tone(440.0, 75 * kFramesPerSector);
    std::ofstream bin(dir / "be.bin", std::ios::binary);
    for (int16_t s : tone) {
        // High byte first, so a sample of 0x1234 is written as 0x12, 0x34.
        const char bytes[2] = {static_cast<char>((s >> 8) & 0xFF), static_cast<char>(s & 0xFF)};
        bin.write(bytes, 2);
    }
    // The stream lives until the end of the test, so it has to be closed here for its buffered
    // bytes to be in the file when the source reads it.
    bin.close();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // sheet before it is opened.
    std::ofstream(dir / "be.cue") << "FILE \"be.bin\" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    auto source = OpenOrFail(dir / "be.cue");
    ASSERT_NE(source, nullptr);
    std::vector<int16_t> back(tone.size());
    ASSERT_TRUE(source->Read(0, back.data(), tone.size() / 2));
    EXPECT_TRUE(back == tone);
    EXPECT_EQ(source->DiscTitle(), "be") << "a sheet without TITLE goes by its file name";
}

TEST(CueSheet, ParseErrorsAreNamed) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "line 1: TRACK before any FILE"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n", "track 1 no start"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n", "line 3: INDEX time with seconds past 59"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "line 3: INDEX time with frames past 74"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 -1:00:00\n", "line 3: INDEX without a time"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01\n", "line 3: INDEX without a time"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n",
         "tracks 1 and 2 start at the same time"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
         "track 2 starts before"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", "not 2352 bytes"},
        {"just some text\n", "lists no tracks"},
    };
    for (const auto& c : cases) {
        disc::CueSheet sheet;
        std::string reason;
        EXPECT_FALSE(disc::ParseCueSheet(c.text, &sheet, &reason)) << c.text;
        // Only a part of the reason is matched, so the wording around it can change without
        // touching the table.
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    }
}

// Sheets saved by other systems' editors: UTF-16 with its mark, lines that
// end in CR alone. Each reads as its UTF-8, LF twin does.
TEST(CueSheet, Utf16AndCrOnlySheetsRead) {
    const std::string text = "TITLE \"Caf\xC3\xA9 \xF0\x9D\x84\x9E\"\nFILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n"
                             "INDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n";
    // The same text in UTF-16, either byte order: one unit per ASCII character,
    // "\xC3\xA9" as U+00E9 and the clef as a surrogate pair.
    auto utf16 = [&](bool big) {
        // The mark is U+FEFF in the chosen byte order: FE FF for big-endian, FF FE for
        // little-endian.
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        // Appends one 16-bit unit as two bytes. U+00E9 becomes 00 E9 in big-endian order and E9 00
        // in little-endian.
        auto put = [&](uint16_t u) {
            out += static_cast<char>(big ? u >> 8 : u & 0xFF);
            out += static_cast<char>(big ? u & 0xFF : u >> 8);
        };
        for (size_t i = 0; i < text.size(); ++i) {
            // Each branch steps over the rest of its UTF-8 sequence, and the loop adds the last
            // step: one extra for the two-byte letter, three for the four-byte clef. The clef is
            // U+1D11E; less 0x10000 that leaves 0xD11E, whose top ten bits (0x34) give 0xD834 and
            // low ten (0x11E) give 0xDD1E.
            if (text.compare(i, 2, "\xC3\xA9") == 0) put(0xE9), ++i;
            else if (text.compare(i, 4, "\xF0\x9D\x84\x9E") == 0) put(0xD834), put(0xDD1E), i += 3;
            else put(static_cast<uint8_t>(text[i]));
        }
        return out;
    };
    std::string crOnly = text;
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    for (const std::string& variant : {utf16(false), utf16(true), crOnly}) {
        disc::CueSheet sheet;
        std::string reason;
        ASSERT_TRUE(disc::ParseCueSheet(variant, &sheet, &reason)) << reason;
        // The title comes back as UTF-8 whatever the sheet was saved in.
        EXPECT_EQ(sheet.title, "Caf\xC3\xA9 \xF0\x9D\x84\x9E");
        ASSERT_EQ(sheet.files.size(), 1u);
        ASSERT_EQ(sheet.files[0].tracks.size(), 2u);
        // Two seconds at 75 sectors each is 150, counted from the start of the file.
        EXPECT_EQ(sheet.files[0].tracks[1].start, 150u);
    }
}

// A FILE line that names something other than a readable file says what it is.
TEST(CueSheet, EachKindOfUnreadableFileHasItsOwnReason) {
    TempDir dir;
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait
    // forever. The kind of file has to be known before that.
    mkfifo((dir / "pipe.bin").c_str(), 0600);
    fs::create_directory(dir / "folder.bin");
    // The two links point at each other, by names relative to the folder they lie in. The first is
    // made while its target does not exist yet, which a symbolic link allows.
    fs::create_symlink("loop2.bin", dir / "loop1.bin");
    fs::create_symlink("loop1.bin", dir / "loop2.bin");
    // The last name carries a terminal escape sequence (ESC [2J) and U+202E, the right-to-left
    // override. Both must be gone from the reason entirely, including the printable "[2J" that
    // follows the ESC byte.
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {"gone.bin", "the cue sheet names a missing file: gone.bin"},
        {"pipe.bin", "the cue sheet names a pipe, not a file: pipe.bin"},
        {"/dev/zero", "the cue sheet names a device, not a file: /dev/zero"},
        {"folder.bin", "the cue sheet names a folder, not a file: folder.bin"},
        {"loop1.bin", "the cue sheet names a link that leads round in a loop: loop1.bin"},
        {"\x1B[2Jgone\xE2\x80\xAE.bin", "the cue sheet names a missing file: gone.bin"},
    };
    for (const auto& c : cases) {
        // Each pass overwrites the same sheet; opening the stream truncates what the previous case
        // left.
        std::ofstream(dir / "disc.cue") << "FILE \"" << c.name << "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
        std::string reason;
        EXPECT_EQ(disc::OpenPathSource(dir / "disc.cue", &reason), nullptr) << c.name;
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(Titles, TagsElseFileNames) {
    TempDir dir;
    fs::create_directory(dir / "Live Set");
    // The last argument is the title tag. This file has one and the WAV beside it does not, so one
    // folder shows both ways a track gets its title.
    ASSERT_TRUE(WriteSoundFile(dir / "Live Set/01 opening.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                               Tone(440.0, 44100), "Opening Number"));
    ASSERT_TRUE(WriteWav(dir / "Live Set/02 ballad.wav", 22050, 1, std::vector<int16_t>(22050, 100)));
    auto folder = OpenOrFail(dir / "Live Set");
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->TrackCount(), 2);
    EXPECT_EQ(folder->DiscTitle(), "Live Set");
    EXPECT_EQ(folder->TrackTitle(1), "Opening Number");
    EXPECT_EQ(folder->TrackTitle(2), "02 ballad");

    // A single untagged file gives its name, without the extension, to both the disc and its only
    // track.
    auto file = OpenOrFail(dir / "Live Set/02 ballad.wav");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->DiscTitle(), "02 ballad");
    EXPECT_EQ(file->TrackTitle(1), "02 ballad");

    // A tag is shown as one plain line, whatever bytes it holds.
    ASSERT_TRUE(WriteSoundFile(dir / "odd.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(440.0, 44100),
                               "\x1B[2J\x1B]0;owned\aSolo\nTake\xE2\x80\xAE [*]"));
    auto odd = OpenOrFail(dir / "odd.flac");
    ASSERT_NE(odd, nullptr);
    // The escape sequences go whole, so "owned" disappears with the one it is part of. The line
    // break becomes a space, the direction override is dropped, and the harmless brackets stay.
    EXPECT_EQ(odd->TrackTitle(1), "Solo Take [*]");
}

TEST(Mp3, OpensAsOneTrackWhenAnEncoderIsAtHand) {
    TempDir dir;
    ASSERT_TRUE(WriteWav(dir / "tone.wav", 44100, 2, Tone(440.0, 3 * 44100)));
    // The single quotes keep the title and each path as one word for the shell.
    const std::string command = "lame --quiet -b 128 --tt 'Solo Take' '" + (dir / "tone.wav") + "' '" +
                                (dir / "solo.mp3") + "' 2>/dev/null";
    // The encoder is run only if the shell finds it. A missing encoder and a failed run both skip
    // the test instead of failing it.
    if (std::system("command -v lame >/dev/null 2>&1") != 0 || std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "no MP3 encoder (lame) to make the file with";
    }
    auto source = OpenOrFail(dir / "solo.mp3");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->TrackCount(), 1);
    // An encoder adds a little delay and padding at the ends.
    EXPECT_NEAR(source->TrackSectors(1), 225.0, 8.0);
    // Starts one second in, clear of the encoder's delay at the front and its padding at the end
    // of three seconds.
    EXPECT_NEAR(HzAt(*source, 44100), 440.0, 3.0);
    EXPECT_EQ(source->TrackTitle(1), "Solo Take");
}

// What libsndfile does not read goes through FFmpeg's libraries: AAC, and the
// sound of a video, at its own rate and with its own title.
TEST(FfmpegFiles, AacAndTheSoundOfVideosOpenAsOneTrack) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg to make the files with";
    TempDir dir;
    // The sound is made at 48000 Hz while MeasureHz counts on 44100. Frames passed on without
    // resampling would measure about 404 Hz (440 * 44100 / 48000) and fail the checks below.
    const std::string tone = " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3";
    const std::string picture = " -f lavfi -i color=c=black:s=32x32:r=5:d=3";
    const struct {
        const char* name;
        std::string inputs, codecs;
        // A millisecond is 44.1 frames at 44100 Hz, so 45 allows the WebM file one time step
        // either way. The other three must land exactly.
        int step;  // frames a seek may land off by
    } cases[] = {
        {"solo.m4a", tone, " -ac 2 -c:a aac", 0},
        {"solo.mp4", picture + tone, " -c:v mpeg4 -c:a aac", 0},
        {"solo.mkv", picture + tone, " -c:v mpeg4 -c:a flac", 0},
        {"solo.webm", picture + tone, " -c:v libvpx -c:a libopus", 45},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        const std::string make = "ffmpeg -v error -nostdin -y" + c.inputs + c.codecs +
                                 " -metadata title='Solo Take' '" + path + "'";
        // Once ffmpeg is known to be there, a file it can't make is a failure, not a reason to
        // skip.
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        auto source = OpenOrFail(path);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->TrackCount(), 1) << c.name;
        // Encoders add a little delay and padding at the ends.
        EXPECT_NEAR(source->TrackSectors(1), 225.0, 8.0) << c.name;
        EXPECT_NEAR(HzAt(*source, 44100), 440.0, 3.0) << c.name;
        // Reading at 44100, 100000 and then 30000 makes the same source seek forward and back. The
        // farthest read ends at frame 108820, inside the 132300 frames of three seconds.
        EXPECT_NEAR(HzAt(*source, 100000), 440.0, 3.0) << c.name << ", after a seek back and forth";
        EXPECT_NEAR(HzAt(*source, 30000), 440.0, 3.0) << c.name;
        EXPECT_EQ(source->TrackTitle(1), "Solo Take") << c.name;
        // A seek lands on the frames that playing on from the start gives,
        // to the container's time step (Matroska's is a millisecond).
        std::vector<int16_t> straight(2 * 120000), jumped(2 * 1000);
        // A second source reads once from frame 0 without a jump, as the reference for the one
        // that has already been seeking.
        auto again = OpenOrFail(path);
        ASSERT_TRUE(again->Read(0, straight.data(), 120000));
        for (int at : {100000, 7, 70001}) {
            ASSERT_TRUE(source->Read(static_cast<uint64_t>(at), jumped.data(), 1000));
            // Starts beyond any permitted step, so if no lag matches, the check after the loop
            // fails.
            int off = 1000;
            // The lower bound keeps at + lag from going below zero: from frame 7 with a step of 45
            // the search starts at -7, not -45. The range is also shorter than one cycle of the
            // tone, about 100 frames, so a match a whole cycle away can't pass for the right
            // place.
            for (int lag = std::max(-c.step, -at); lag <= c.step; ++lag) {
                int worst = 0;
                for (size_t i = 0; i < jumped.size(); ++i)
                    worst = std::max(worst, std::abs(jumped[i] - straight[2 * static_cast<size_t>(at + lag) + i]));
                // Two decodes need not agree to the bit, so a difference of up to 40 in every
                // sample counts as the same sound. Of the lags that match, the one nearest zero is
                // kept.
                if (worst <= 40 && std::abs(lag) < std::abs(off)) off = lag;
            }
            EXPECT_LE(std::abs(off), c.step) << c.name << ", from frame " << at;
        }
    }
}

TEST(PlainWords, EveryRefusalSaysWhy) {
    TempDir dir;
    std::ofstream(dir / "notes.txt") << "these are not music\n";
    // Creates a file of zero bytes, unlike silent.wav below, which is a WAV file without samples.
    // The two get different reasons.
    std::ofstream(dir / "empty.flac");
    WriteWav(dir / "silent.wav", 44100, 2, {});
    fs::create_directory(dir / "papers");
    std::ofstream(dir / "papers/cover.jpg") << "\xFF\xD8\xFF";
    // The first image exists and the second does not, so the sheet must be refused for a later
    // FILE line even though its first one is good.
    std::ofstream(dir / "album.cue") << "FILE \"track01.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                        "FILE \"track02.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";
    WriteRaw(dir / "track01.bin", Tone(440.0, 75 * kFramesPerSector));
    // Here the named file exists but holds text. The reason must speak of the sheet and name the
    // file, where opening notes.txt directly says only that it is not audio.
    std::ofstream(dir / "text.cue") << "FILE \"notes.txt\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir / "gone.flac", "no such file"},
        {dir / "notes.txt", "not an audio file"},
        {dir / "empty.flac", "the file is empty"},
        {dir / "silent.wav", "holds no audio"},
        {dir / "papers", "the folder holds no audio files"},
        {dir / "album.cue", "the cue sheet names a missing file: track02.bin"},
        {dir / "text.cue", "the cue sheet names a file that is not audio: notes.txt"},
        {"/dev/null", "not a CD drive"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(disc::OpenPathSource(c.path, &reason), nullptr) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
}

// The switch on a player on virtual time, with a stand-in for the drive.
struct SwitchFixture : testing::Test {
    // Virtual time is a single shared instance, so each test resets it instead of inheriting the
    // last one's clock. Members are initialized before this body runs, so the player already
    // exists by then.
    SwitchFixture() { platform::VirtualTime::Instance().Reset(); }
    // Declared before the switch, which is built on *player. Members are destroyed in reverse
    // order, so the switch goes first.
    std::unique_ptr<disc::DiscPlayer> player =
        std::make_unique<disc::DiscPlayer>(disc::MakeSyntheticDisc({10, 20}), platform::VirtualTime::Instance());
    // The callbacks read this through the captured fixture each time they are called, so a test
    // can plug the drive in midway.
    bool driveThere = false;
    disc::SourceSwitch sources{*player, false,
                               {[this] { return driveThere; },
                                [this](std::string* path) -> std::unique_ptr<disc::DiscSource> {
                                    if (!driveThere) return nullptr;
                                    *path = "/dev/sr9";
                                    return disc::MakeSyntheticDisc({30});
                                }}};

    // Asks the player, not the switch, so it shows what an open device sees after a source is
    // changed.
    uint32_t Tracks(uint32_t id) {
        uint32_t value = 0;
        EXPECT_EQ(player->Status(id, platform::CdStatusItem::NumberOfTracks, &value), 0);
        return value;
    }
};

TEST_F(SwitchFixture, ANewSourceStopsTheDriveAndAFailedOneLeavesTheOldInIt) {
    TempDir dir;
    ASSERT_TRUE(WriteSoundFile(dir / "riff.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(440.0, 44100),
                               "Riff"));
    uint32_t id = 0;
    ASSERT_EQ(player->Open(&id), 0);
    ASSERT_EQ(player->Play(id), 0);
    // Lets the disc play for a while, so that a position of 0 after the change below means it was
    // put back to the start.
    platform::VirtualTime::Instance().Step(200);

    std::string reason;
    // The file is never created. The open has to fail before the playing disc is touched, as the
    // next checks confirm.
    EXPECT_FALSE(sources.OpenPath(dir / "nothing.flac", &reason));
    EXPECT_EQ(reason, "no such file");
    EXPECT_TRUE(player->IsPlaying()) << "a failed open changes nothing";
    EXPECT_EQ(Tracks(id), 2u);

    ASSERT_TRUE(sources.OpenPath(dir / "riff.flac", &reason)) << reason;
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->PositionFrame(), 0u);
    // The device is not opened again: the id from before the change stays valid and now reports
    // the new disc.
    EXPECT_EQ(Tracks(id), 1u);
    EXPECT_EQ(sources.TrackTitle(1), "Riff");
    // The title tag names only the track; the disc of a single file goes by the file's name, hence
    // the lower case.
    EXPECT_EQ(sources.DiscTitle(), "riff");
    // A track number past the last one gives an empty title.
    EXPECT_EQ(sources.TrackTitle(2), "");

    sources.OpenDemoDisc();
    EXPECT_EQ(Tracks(id), 5u);
    EXPECT_EQ(sources.TrackTitle(2), "A4, 440 Hz");
}

TEST_F(SwitchFixture, TheDriveOpensOnlyWhenThereIsOne) {
    std::string path, reason;
    EXPECT_FALSE(sources.HasDrive());
    EXPECT_FALSE(sources.OpenFirstDrive(&path, &reason));
    EXPECT_EQ(reason, "there is no CD drive");
    // The same switch is asked again after the flag turns, so its earlier answer must not have
    // been kept.
    driveThere = true;
    EXPECT_TRUE(sources.HasDrive());
    ASSERT_TRUE(sources.OpenFirstDrive(&path, &reason));
    EXPECT_EQ(path, "/dev/sr9");
    uint32_t id = 0;
    ASSERT_EQ(player->Open(&id), 0);
    EXPECT_EQ(Tracks(id), 1u);
}

TEST(SourceChange, ADeviceWithoutASourceOpensOnceOneIsPutIn) {
    platform::VirtualTime::Instance().Reset();
    // With no source, the third argument is the error Open returns until one is put in.
    disc::DiscPlayer player(nullptr, platform::VirtualTime::Instance(), disc::kCdErrorBadSource);
    disc::SourceSwitch sources(player, true);
    uint32_t id = 0;
    EXPECT_EQ(player.Open(&id), disc::kCdErrorBadSource);
    sources.OpenDemoDisc();
    EXPECT_EQ(player.Open(&id), 0);
    // The flag given to the switch as its second argument still holds after another source has
    // been opened.
    EXPECT_TRUE(sources.ChosenByEnvironment());
}

}  // namespace
