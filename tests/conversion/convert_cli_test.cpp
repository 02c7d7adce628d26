// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/conversion/conversion_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(LENTARO_BINARY_DIR) + "/lentaro-convert";

std::vector<uint8_t> WaveBytes(const std::vector<uint8_t>& data, uint32_t rate, uint16_t channels, uint16_t bits) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF"); put(36 + static_cast<uint32_t>(data.size()), 4); tag("WAVE");
    tag("fmt "); put(16, 4); put(1, 2); put(channels, 2); put(rate, 4);
    put(rate * channels * bits / 8, 4); put(channels * bits / 8, 2); put(bits, 2);
    tag("data"); put(static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

struct ParsedWave {
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> data;
};

bool ParseWave(const std::vector<uint8_t>& file, ParsedWave& wave) {
    auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(file[at] | file[at + 1] << 8); };
    if (file.size() < 44 || std::memcmp(file.data(), "RIFF", 4) || std::memcmp(file.data() + 8, "WAVEfmt ", 8) ||
        std::memcmp(file.data() + 36, "data", 4) || u32(4) != file.size() - 8)
        return false;
    wave.channels = u16(22);
    wave.rate = u32(24);
    wave.bits = u16(34);
    // The plain PCM format chunk, every field consistent.
    const uint16_t blockAlign = static_cast<uint16_t>(wave.channels * wave.bits / 8);
    if (u32(16) != 16 || u16(20) != 1 || u16(32) != blockAlign || u32(28) != wave.rate * blockAlign) return false;
    const uint32_t size = u32(40);
    if (44 + size + (size & 1) != file.size()) return false;
    if ((size & 1) && file.back() != 0) return false;  // the pad byte
    wave.data.assign(file.begin() + 44, file.begin() + 44 + size);
    return true;
}

class ConvertCli : public ConversionJob {
protected:
    std::string dir, tmp, errText;

    void SetUp() override {
        ConversionJob::SetUp();
        ASSERT_TRUE(fs::exists(kProgram)) << "build the lentaro-convert target first";
        dir = TestTempDir() + "/cli_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        tmp = dir + "/tmp";
        fs::remove_all(dir);
        fs::create_directories(tmp);
    }
    void TearDown() override {
        fs::remove_all(dir);
        ConversionJob::TearDown();
    }
    // Runs the program with its own TMPDIR (and `env`, NAME=value pairs, for
    // it alone); returns the exit status.
    int Run(const std::string& args, const std::string& env = "") {
        const std::string errPath = dir + "/stderr.txt";
        const std::string command =
            "TMPDIR='" + tmp + "' " + env + " '" + kProgram + "' " + args + " 2>'" + errPath + "' >/dev/null";
        const int status = std::system(command.c_str());
        const auto bytes = ReadFileBytes(errPath);
        errText.assign(bytes.begin(), bytes.end());
        fs::remove(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Anything but the (empty) per-user folder for runs' temporary files.
    bool TempLeftovers() const {
        for (const auto& e : fs::recursive_directory_iterator(tmp))
            if (!e.is_directory() || e.path().filename().string().rfind("run-", 0) == 0) return true;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] == '.') return true;
        return false;
    }
};

// The data chunk holds exactly what the engine writes for the same recording.
TEST_F(ConvertCli, RoundTripThroughAWaveFile) {
    using conversion::ConversionEngine;
    struct Case { int16_t rate, bits, step, fft; const char* options; ConversionEngine engine; };
    const Case cases[] = {{3, 1, 3, 1, "", ConversionEngine::Studio},
                          {2, 0, 4, 1, "--engine studio --stretch 100%", ConversionEngine::Studio},
                          {1, 0, 5, 3, "--engine classic --stretch 150% --fft 2048", ConversionEngine::Classic},
                          {2, 1, 0, 0, "--engine=classic --stretch=20 --fft=256", ConversionEngine::Classic},
                          {3, 1, 4, 2, "--engine classic --threads 1 --stretch 100% --fft 1024", ConversionEngine::Classic},
                          {3, 0, 3, 0, "--threads=3 --engine=classic --fft 256", ConversionEngine::Classic}};
    for (const Case& c : cases) {
        Configure(c.rate, c.bits, c.step, c.fft);
        request.engine = c.engine;
        std::vector<uint8_t> pcm = ToneMix16(format.samplesPerSec * 3 / 2, format.samplesPerSec);
        if (c.bits == 0) pcm = ToEightBit(pcm);
        WriteFileBytes(dir + "/in.wav", WaveBytes(pcm, format.samplesPerSec, 1, format.bitsPerSample));
        ASSERT_EQ(Run(std::string(c.options) + " '" + dir + "/in.wav' '" + dir + "/out.wav'"), 0) << errText;
        EXPECT_EQ(errText, "");

        SetRecording(pcm);
        ClearPitchHistory();
        ASSERT_TRUE(ConversionJob::Run().ran);
        ParsedWave out;
        ASSERT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), out)) << c.options;
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.rate, format.samplesPerSec);
        EXPECT_EQ(out.bits, format.bitsPerSample);
        EXPECT_TRUE(out.data == ReadFileBytes(convertedPath)) << c.options;
        EXPECT_FALSE(TempLeftovers());
    }
}

std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(id, id + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}

// A RIFF WAVE file of these chunks; its size field as given, else the true one.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks, int64_t riffSize = -1) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    const uint32_t size = static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(out.size()) - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

// The fmt chunk's body of mono PCM, plain or extensible.
std::vector<uint8_t> MonoPcmFormat(uint32_t rate, uint16_t bits, bool extensible = false, uint16_t blockAlign = 0) {
    if (blockAlign == 0) blockAlign = static_cast<uint16_t>(bits / 8);
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(extensible ? 0xFFFE : 1, 2); put(1, 2); put(rate, 4); put(rate * blockAlign, 4); put(blockAlign, 2); put(bits, 2);
    if (extensible) {
        put(22, 2); put(bits, 2); put(4, 4);
        const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), std::begin(pcm), std::end(pcm));
    }
    return out;
}

// What the dynamic loader mapped for the program, from its LD_DEBUG=files
// trail: a list the loader itself keeps, the same on every run and in the
// sanitizer builds, where a look at the process's maps would race its end.
std::vector<std::string> LoadedObjects(const std::string& trail) {
    std::vector<std::string> objects;
    for (size_t at = trail.find("file="); at != std::string::npos; at = trail.find("file=", at + 1)) {
        const size_t end = trail.find(' ', at);
        const std::string name = trail.substr(at + 5, end - at - 5);
        if (std::find(objects.begin(), objects.end(), name) == objects.end()) objects.push_back(name);
    }
    return objects;
}

bool Has(const std::vector<std::string>& objects, const std::string& prefix) {
    return std::any_of(objects.begin(), objects.end(), [&](const std::string& o) { return o.rfind(prefix, 0) == 0; });
}

// The samples are read where they lie: chunks before and after the data
// chunk (an odd-sized one with its pad byte) are not audio.
TEST_F(ConvertCli, OnlyTheDataChunkIsRead) {
    Configure(3, 1, 4, 1);
    const std::vector<uint8_t> pcm = ToneMix16(30001, 44100);
    std::vector<uint8_t> bare = WaveBytes(pcm, 44100, 1, 16);
    std::vector<uint8_t> wave(bare.begin(), bare.begin() + 36);
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    wave.insert(wave.end(), std::begin(list), std::end(list));
    wave.insert(wave.end(), bare.begin() + 36, bare.end());
    const uint8_t junk[] = {'j', 'u', 'n', 'k', 4, 0, 0, 0, 0xFF, 0x7F, 0xFF, 0x7F};
    wave.insert(wave.end(), std::begin(junk), std::end(junk));
    const uint32_t riff = static_cast<uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i) wave[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    WriteFileBytes(dir + "/in.wav", wave);
    // Both engines read the samples where they lie (Studio three times over).
    for (const auto engine : {conversion::ConversionEngine::Studio, conversion::ConversionEngine::Classic}) {
        const bool classic = engine == conversion::ConversionEngine::Classic;
        SCOPED_TRACE(classic ? "classic" : "studio");
        ASSERT_EQ(Run(std::string(classic ? "--engine classic " : "") + "--stretch 100% '" + dir + "/in.wav' '" + dir +
                      "/out.wav'"),
                  0)
            << errText;

        SetRecording(pcm);
        ClearPitchHistory();
        request.engine = engine;
        ASSERT_TRUE(ConversionJob::Run().ran);
        ParsedWave out;
        ASSERT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), out));
        EXPECT_TRUE(out.data == ReadFileBytes(convertedPath));
        EXPECT_EQ(ReadFileBytes(dir + "/in.wav"), wave);
        EXPECT_FALSE(TempLeftovers());
    }
}

TEST_F(ConvertCli, OtherFormatsAreMixedAndResampled) {
    // Stereo 48000 Hz: the left channel carries the tone, the right is silent.
    const auto mono = ToneMix16(48000, 48000);
    std::vector<uint8_t> stereo;
    for (size_t i = 0; i < mono.size(); i += 2) {
        stereo.push_back(mono[i]);
        stereo.push_back(mono[i + 1]);
        stereo.push_back(0);
        stereo.push_back(0);
    }
    WriteFileBytes(dir + "/in.wav", WaveBytes(stereo, 48000, 2, 16));
    ASSERT_EQ(Run("--stretch 100% '" + dir + "/in.wav' '" + dir + "/out.wav'"), 0) << errText;
    EXPECT_NE(errText.find("converting as mono 16-bit at 44100 Hz"), std::string::npos) << errText;
    ParsedWave out;
    ASSERT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), out));
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.rate, 44100u);
    EXPECT_EQ(out.bits, 16);
    EXPECT_NEAR(out.data.size() / 2.0, 44100 * 2.0, 50);
    EXPECT_FALSE(TempLeftovers());
}

// What libsndfile does not read goes through FFmpeg's libraries, loaded only
// then: AAC, and the sound of a video.
TEST_F(ConvertCli, AacAndTheSoundOfAVideoConvertThroughFfmpeg) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg to make the files with";
    const std::string tone = " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2";
    for (const std::string& made : {tone + " -ac 2 -c:a aac '" + dir + "/in.m4a'",
                                    " -f lavfi -i color=c=black:s=32x32:r=5:d=2" + tone +
                                        " -ac 2 -c:v libvpx -c:a libopus '" + dir + "/in.webm'"}) {
        ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y" + made).c_str()), 0) << made;
    }
    for (const char* name : {"in.m4a", "in.webm"}) {
        ASSERT_EQ(Run("--stretch 100% '" + dir + "/" + name + "' '" + dir + "/out.wav'", "LD_DEBUG=files"), 0)
            << name << ": " << errText;
        EXPECT_NE(errText.find("48000 Hz, 2 channels, compressed: converting as mono 16-bit at 44100 Hz"),
                  std::string::npos) << name;
        EXPECT_TRUE(Has(LoadedObjects(errText), "libavcodec.so")) << name;
        ParsedWave out;
        ASSERT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), out)) << name;
        EXPECT_EQ(out.rate, 44100u);
        // Twice as long as 2 s, give or take an encoder's padding.
        EXPECT_NEAR(out.data.size() / 2.0, 44100 * 4.0, 44100 * 0.1) << name;
        EXPECT_FALSE(TempLeftovers());
    }
}

// An engine-format WAVE is read without libsndfile or libsamplerate: the
// program maps the C and C++ runtimes only (and a sanitizer's). Other inputs
// still convert, through both libraries, loaded then.
TEST_F(ConvertCli, OnlyInputsThatNeedTheAudioLibrariesLoadThem) {
    const auto mono = ToneMix16(4800, 48000);
    std::vector<uint8_t> stereo;
    for (size_t i = 0; i < mono.size(); i += 2) stereo.insert(stereo.end(), {mono[i], mono[i + 1], mono[i], mono[i + 1]});
    struct Case { const char* name; std::vector<uint8_t> file; bool libraries; };
    const Case cases[] = {
        {"16-bit", WaveBytes(ToneMix16(4410, 44100), 44100, 1, 16), false},
        {"extensible 8-bit", Riff({Chunk("fmt ", MonoPcmFormat(22050, 8, true)), Chunk("data", ToEightBit(mono))}), false},
        {"stereo 48000 Hz", WaveBytes(stereo, 48000, 2, 16), true},
    };
    const char* runtimes[] = {"libstdc++.so", "libm.so", "libgcc_s.so", "libc.so", "libasan.so", "libubsan.so", "libtsan.so"};
    for (const Case& c : cases) {
        WriteFileBytes(dir + "/in.wav", c.file);
        ASSERT_EQ(Run("--engine classic --stretch 100% '" + dir + "/in.wav' '" + dir + "/out.wav'", "LD_DEBUG=files"), 0)
            << c.name << ": " << errText;
        const auto objects = LoadedObjects(errText);
        ASSERT_TRUE(Has(objects, "libc.so")) << "no loader trail: " << errText;
        EXPECT_EQ(Has(objects, "libsndfile.so.1"), c.libraries) << c.name;
        EXPECT_EQ(Has(objects, "libsamplerate.so.0"), c.libraries) << c.name;
        if (!c.libraries) {
            for (const std::string& object : objects) {
                EXPECT_TRUE(std::any_of(std::begin(runtimes), std::end(runtimes),
                                        [&](const char* r) { return object.rfind(r, 0) == 0; }))
                    << c.name << " loaded " << object;
            }
        }
        ParsedWave out;
        EXPECT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), out)) << c.name;
        EXPECT_FALSE(TempLeftovers());
    }
}

// Which headers are read where the samples lie, and which samples they give:
// the data chunk's whole samples, cut to what the file holds. Headers libsndfile
// reads otherwise than they look go to it, and give what it gives.
TEST_F(ConvertCli, WaveHeadersGiveTheSamplesLibsndfileWouldRead) {
    Configure(3, 1, 4, 0);
    const auto pcm = ToneMix16(4001, 44100);
    const auto cut = [&](size_t bytes) { return std::vector<uint8_t>(pcm.begin(), pcm.begin() + bytes); };
    const auto fmt = Chunk("fmt ", MonoPcmFormat(44100, 16));
    const auto info = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 0, 0});
    const auto data = Chunk("data", pcm);
    auto claiming = [](std::vector<uint8_t> chunk, uint32_t size) {
        for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<uint8_t>(size >> (8 * i));
        return chunk;
    };
    std::vector<uint8_t> truncated = Riff({fmt, claiming(Chunk("data", {}), 100000)});
    truncated.insert(truncated.end(), pcm.begin(), pcm.begin() + 3001);
    // A recorder that never came back to its header; libsndfile reads on to
    // the end. Fewer samples than a chunk header could look like nothing.
    std::vector<uint8_t> unfinished = Riff({fmt, Chunk("data", {})}, 8), unfinishedShort = unfinished;
    unfinished.insert(unfinished.end(), pcm.begin(), pcm.end());
    unfinishedShort.insert(unfinishedShort.end(), pcm.begin(), pcm.begin() + 6);

    struct Case { const char* name; std::vector<uint8_t> file; bool inPlace; std::vector<uint8_t> samples; };
    const Case cases[] = {
        {"LIST before, JUNK and tags after", Riff({fmt, info, data, Chunk("JUNK", {0, 0, 0, 0}), Chunk("id3 ", {'I', 'D', '3'})}),
         true, pcm},
        {"extensible with fact", Riff({Chunk("fmt ", MonoPcmFormat(44100, 16, true)), Chunk("fact", {0xA1, 0x0F, 0, 0}), data}),
         true, pcm},
        {"odd byte count", Riff({fmt, Chunk("data", cut(3001))}), true, cut(3000)},
        {"data past the end", truncated, true, cut(3000)},
        {"unfinished header", unfinished, false, pcm},
        {"unfinished header, three samples", unfinishedShort, false, cut(6)},
        {"inconsistent block align", Riff({Chunk("fmt ", MonoPcmFormat(44100, 16, false, 4)), data}), false, pcm},
    };
    for (const Case& c : cases) {
        WriteFileBytes(dir + "/in.wav", c.file);
        ASSERT_EQ(Run("--engine classic --stretch 100% --fft 256 '" + dir + "/in.wav' '" + dir + "/out.wav'", "LD_DEBUG=files"), 0)
            << c.name << ": " << errText;
        EXPECT_EQ(Has(LoadedObjects(errText), "libsndfile.so.1"), !c.inPlace) << c.name;
        SetRecording(c.samples);
        ClearPitchHistory();
        ASSERT_TRUE(ConversionJob::Run().ran);
        ParsedWave out;
        ASSERT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), out)) << c.name;
        EXPECT_TRUE(out.data == ReadFileBytes(convertedPath)) << c.name;
    }

    // libsndfile refuses a second data chunk, and a chunk header cut short
    // after the samples; so does the program, as before.
    std::vector<uint8_t> cutShort = Riff({fmt, data});
    cutShort.insert(cutShort.end(), {'P', 'E', 'A', 'K', 2, 0});
    for (const auto& file : {Riff({fmt, data, Chunk("data", {1, 2, 3, 4})}), cutShort}) {
        WriteFileBytes(dir + "/in.wav", file);
        EXPECT_EQ(Run("'" + dir + "/in.wav' '" + dir + "/refused.wav'"), 1);
        EXPECT_NE(errText.find("is not an audio file this program reads"), std::string::npos) << errText;
        EXPECT_FALSE(fs::exists(dir + "/refused.wav"));
    }
}

// An audio library that cannot be loaded fails the inputs that need it, in
// a line, and leaves the output as it was; the others still convert.
TEST_F(ConvertCli, AnAudioLibraryThatCannotBeLoadedFailsOnlyTheInputsThatNeedIt) {
    const std::string good = dir + "/good.wav", stereo = dir + "/stereo.wav", out = dir + "/out.wav";
    WriteFileBytes(good, WaveBytes(ToneMix16(8000, 8000), 8000, 1, 16));
    WriteFileBytes(stereo, WaveBytes(ToneMix16(8000, 8000), 8000, 2, 16));
    const std::vector<uint8_t> existing = {'k', 'e', 'e', 'p'};
    // Found before the system's own by their names; not shared objects at all.
    for (const char* soname : {"libsndfile.so.1", "libsamplerate.so.0"}) {
        fs::create_directories(dir + "/" + soname);
        WriteFileBytes(dir + "/" + soname + "/" + soname, {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    }
    struct Case { const char* broken; std::string input; int status; const char* message; };
    const Case cases[] = {
        {"libsndfile.so.1", good, 0, ""},
        {"libsamplerate.so.0", good, 0, ""},
        {"libsndfile.so.1", stereo, 1, "lentaro-convert: cannot load libsndfile.so.1: "},
        {"libsamplerate.so.0", stereo, 1, "lentaro-convert: cannot load libsamplerate.so.0: "},
    };
    for (const Case& c : cases) {
        WriteFileBytes(out, existing);
        EXPECT_EQ(Run("'" + c.input + "' '" + out + "'", std::string("LD_LIBRARY_PATH='") + dir + "/" + c.broken + "'"),
                  c.status)
            << c.broken << ": " << errText;
        if (c.status == 0) {
            EXPECT_EQ(errText, "");
            continue;
        }
        EXPECT_EQ(errText.rfind(c.message, 0), 0u) << errText;
        EXPECT_EQ(std::count(errText.begin(), errText.end(), '\n'), 1) << errText;
        EXPECT_EQ(ReadFileBytes(out), existing);
        EXPECT_FALSE(TempLeftovers());
    }
}

TEST_F(ConvertCli, ErrorsLeaveNothingBehind) {
    const std::string good = dir + "/good.wav";
    WriteFileBytes(good, WaveBytes(ToneMix16(8000, 8000), 8000, 1, 16));
    WriteFileBytes(dir + "/junk.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    WriteFileBytes(dir + "/empty.wav", WaveBytes({}, 8000, 1, 16));
    WriteFileBytes(dir + "/empty_stereo.wav", WaveBytes({}, 48000, 2, 16));
    WriteFileBytes(dir + "/one_hz.wav", WaveBytes(ToneMix16(100, 8000), 1, 1, 16));
    const std::vector<uint8_t> existing = {'k', 'e', 'e', 'p'};
    WriteFileBytes(dir + "/existing.wav", existing);
    fs::create_directories(dir + "/folder");
    // More samples than a conversion can take, read where they lie (a sparse file).
    std::vector<uint8_t> longHeader = WaveBytes({}, 8000, 1, 8);
    std::fill(longHeader.end() - 4, longHeader.end(), 0xFF);
    WriteFileBytes(dir + "/long.wav", longHeader);
    fs::resize_file(dir + "/long.wav", 44 + uint64_t{1500000000});

    struct Case { std::string args; int status; const char* message; };
    const Case cases[] = {
        {"'" + dir + "/missing.wav' '" + dir + "/existing.wav'", 1, "No such file"},
        {"'" + dir + "/junk.wav' '" + dir + "/existing.wav'", 1, "not an audio file"},
        {"'" + dir + "/empty.wav' '" + dir + "/existing.wav'", 1, "holds no audio (no samples)"},
        {"'" + dir + "/empty_stereo.wav' '" + dir + "/existing.wav'", 1, "holds no audio (no samples)"},
        {"'" + dir + "/one_hz.wav' '" + dir + "/existing.wav'", 1, "sample rate of 1 Hz"},
        {"'" + dir + "/long.wav' '" + dir + "/existing.wav'", 1, "too long to convert (at most 1400000000 samples)"},
        {"'" + good + "' '" + dir + "/no/such/dir/out.wav'", 1, "cannot write"},
        {"'" + good + "' '" + dir + "/folder'", 1, "folder"},
        {"--stretch 25% '" + good + "' '" + dir + "/existing.wav'", 2, "--stretch must be one of"},
        {"--fft 300 '" + good + "' '" + dir + "/existing.wav'", 2, "--fft must be one of"},
        {"--threads 0 '" + good + "' '" + dir + "/existing.wav'", 2, "--threads must be"},
        {"--engine fast '" + good + "' '" + dir + "/existing.wav'", 2, "--engine must be studio or classic"},
        {"'" + good + "'", 2, "INPUT and OUTPUT"},
        {"--loud '" + good + "' '" + dir + "/existing.wav'", 2, "unknown option"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args;
        EXPECT_EQ(errText.rfind("lentaro-convert: ", 0), 0u) << errText;
        EXPECT_NE(errText.find(c.message), std::string::npos) << errText;
        EXPECT_EQ(ReadFileBytes(dir + "/existing.wav"), existing) << c.args;
        EXPECT_FALSE(TempLeftovers()) << c.args;
    }
    EXPECT_EQ(Run("--help"), 0);
}

// A write the system refuses part way says why: here a file-size limit,
// as a full disk would be "the disk is full".
TEST_F(ConvertCli, ARefusedWriteSaysWhy) {
    WriteFileBytes(dir + "/in.wav", WaveBytes(ToneMix16(44100 * 2, 44100), 44100, 1, 16));
    // 100 KiB at most; SIGXFSZ ignored, so the write fails rather than the process.
    const int status = Run("--stretch 100% '" + dir + "/in.wav' '" + dir + "/out.wav'",
                           "bash -c 'ulimit -f 100; trap \"\" XFSZ; exec \"$0\" \"$@\"'");
    EXPECT_EQ(status, 1) << errText;
    EXPECT_NE(errText.find("cannot write the converted audio in '" + dir + "': File too large"), std::string::npos)
        << errText;
    EXPECT_FALSE(fs::exists(dir + "/out.wav"));
    EXPECT_FALSE(TempLeftovers());
}

// OUT is replaced only when it is a regular file that is not the input; a
// link stays a link and the file it leads to gets the result.
TEST_F(ConvertCli, OutputGoesOnlyWhereMeant) {
    const std::string in = dir + "/in.wav";
    WriteFileBytes(in, WaveBytes(ToneMix16(8000, 8000), 8000, 1, 16));
    const std::vector<uint8_t> input = ReadFileBytes(in);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    fs::create_symlink("in.wav", dir + "/in-link.wav");
    // A null device of the test's own (as root): a fault must never reach the system's.
    const bool device = ::mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::create_symlink("null", dir + "/null-link.wav");

    struct Refused { std::string out; const char* message; fs::file_type type; };
    const Refused refused[] = {
        {dir + "/fifo", "FIFO", fs::file_type::fifo},
        {dir + "/null", "device", fs::file_type::character},
        {dir + "/null-link.wav", "device", fs::file_type::character},
        {in, "input", fs::file_type::regular},
        {dir + "/in-link.wav", "input", fs::file_type::regular},
    };
    for (const Refused& c : refused) {
        if (!device && c.type == fs::file_type::character) continue;
        EXPECT_EQ(Run("'" + in + "' '" + c.out + "'"), 1) << c.out;
        EXPECT_NE(errText.find(c.message), std::string::npos) << errText;
        EXPECT_EQ(std::count(errText.begin(), errText.end(), '\n'), 1) << errText;
        EXPECT_EQ(fs::status(c.out).type(), c.type) << c.out;
        EXPECT_FALSE(TempLeftovers()) << c.out;
    }
    EXPECT_EQ(ReadFileBytes(in), input);

    // A private file stays private; links keep pointing where they did.
    WriteFileBytes(dir + "/private.wav", {'o', 'l', 'd'});
    ::chmod((dir + "/private.wav").c_str(), 0600);
    fs::create_symlink("private.wav", dir + "/link.wav");
    fs::create_symlink("made-by-link.wav", dir + "/dangling.wav");
    // Any name the file system takes works, the longest too.
    const std::string longest = dir + "/" + std::string(251, 'n') + ".wav";
    for (const std::string& out : {dir + "/link.wav", dir + "/dangling.wav", longest}) {
        ASSERT_EQ(Run("'" + in + "' '" + out + "'"), 0) << out << ": " << errText;
        EXPECT_FALSE(TempLeftovers());
    }
    ParsedWave wave;
    EXPECT_TRUE(fs::is_symlink(dir + "/link.wav"));
    EXPECT_TRUE(ParseWave(ReadFileBytes(dir + "/private.wav"), wave));
    EXPECT_EQ(fs::status(dir + "/private.wav").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.wav"));
    EXPECT_TRUE(ParseWave(ReadFileBytes(dir + "/made-by-link.wav"), wave));
    EXPECT_TRUE(ParseWave(ReadFileBytes(longest), wave));
}

// A temporary directory of any length works and nothing in it but the
// run's own files is touched (a cut path once read a file called "lnt" and
// overwrote one called "fft"); one too long for the system is refused in a
// line before anything is opened. What a killed run left there goes.
TEST_F(ConvertCli, TemporaryFilesStayInTheirPrivateFolderWhateverItsLength) {
    const std::string in = dir + "/in.wav";
    WriteFileBytes(in, WaveBytes(ToneMix16(8000, 8000), 8000, 1, 16));
    tmp = dir + "/" + std::string(250 - dir.size(), 't');  // 251 characters: "<tmp>/lnt" fills 255
    ASSERT_EQ(tmp.size(), 251u);
    fs::create_directories(tmp);
    const std::vector<uint8_t> bystander = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    for (const char* name : {"lnt", "fft"}) WriteFileBytes(tmp + "/" + name, bystander);
    const std::string dead = tmp + "/lentaro-" + std::to_string(::geteuid()) + "/run-k1lled";
    fs::create_directories(dead);
    fs::permissions(fs::path(dead).parent_path(), fs::perms::owner_all);
    WriteFileBytes(dead + "/lntA1b2C3", bystander);

    ASSERT_EQ(Run("'" + in + "' '" + dir + "/out.wav'"), 0) << errText;
    ParsedWave wave;
    EXPECT_TRUE(ParseWave(ReadFileBytes(dir + "/out.wav"), wave));
    EXPECT_FALSE(fs::exists(dead));
    for (const char* name : {"lnt", "fft"}) EXPECT_EQ(ReadFileBytes(tmp + "/" + name), bystander) << name;

    while (tmp.size() < 5000) tmp += "/" + std::string(200, 'd');
    EXPECT_EQ(Run("'" + in + "' '" + dir + "/refused.wav'"), 1);
    EXPECT_EQ(std::count(errText.begin(), errText.end(), '\n'), 1) << errText;
    EXPECT_NE(errText.find("File name too long"), std::string::npos) << errText;
    EXPECT_FALSE(fs::exists(dir + "/refused.wav"));
    tmp = dir + "/tmp";
}

// Polls `done` until it holds or `seconds` pass.
template <typename Condition>
bool WaitUntil(Condition done, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A tag chunk whose member's size wraps the sum round 32 bits (damaged or
// crafted) has libsndfile's parser jump back and read it again for good. The
// audio converts at once, from a file and from a FIFO.
TEST_F(ConvertCli, AWrappingTagChunkDoesNotHangTheInput) {
    const std::vector<uint8_t> mono = ToneMix16(2 * 48000, 48000);
    std::vector<uint8_t> stereo;
    for (size_t i = 0; i < mono.size(); i += 2) stereo.insert(stereo.end(), {mono[i], mono[i + 1], mono[i], mono[i + 1]});
    std::vector<uint8_t> bytes = WaveBytes(stereo, 48000, 2, 16);
    const char chunk[] = "LIST\x14\0\0\0INFOABCD\xF8\xFF\xFF\xFFxxxxxxxx";
    bytes.insert(bytes.begin() + 12, chunk, chunk + sizeof chunk - 1);
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int k = 0; k < 4; ++k) bytes[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(riff >> (8 * k));
    const std::string in = dir + "/in.wav", fifo = dir + "/in.fifo", out = dir + "/out.wav";
    WriteFileBytes(in, bytes);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {in, fifo}) {
        pid_t writer = -1;
        if (input == fifo) {
            writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                const int fd = ::open(fifo.c_str(), O_WRONLY);
                const bool all = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
                ::_exit(all ? 0 : 1);
            }
        }
        // Killed after a minute, as the hang was.
        EXPECT_EQ(Run("--stretch 100% '" + input + "' '" + out + "'", "timeout -s KILL 60"), 0) << input << ": " << errText;
        if (writer > 0) ::waitpid(writer, nullptr, 0);
        ParsedWave converted;
        ASSERT_TRUE(ParseWave(ReadFileBytes(out), converted)) << input;
        EXPECT_NEAR(converted.data.size() / 2.0, 2 * 2 * 44100.0, 100) << input << ": twice the input's 2 s";
        fs::remove(out);
        EXPECT_FALSE(TempLeftovers());
    }
}

// A FIFO with no writer, or with one that wrote the start of a WAVE file and
// stalls: a library may wait on either for good, and read again after a
// signal; the program must still end on one, cleanly.
TEST_F(ConvertCli, AnInterruptEndsAWaitOnAFifo) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds an asynchronous signal back until the program's
    // next call it intercepts, so one that lands in this wait may never run
    // (2 of 30 runs under load here); the plain and address builds check it.
    GTEST_SKIP() << "signals are deferred under ThreadSanitizer";
#endif
    const std::string fifo = dir + "/in.fifo", out = dir + "/out.wav";
    const std::vector<uint8_t> start = WaveBytes(ToneMix16(4000, 8000), 8000, 1, 16);
    struct Case { bool writer; int signal; };
    for (const Case c : {Case{false, SIGTERM}, Case{false, SIGHUP}, Case{true, SIGINT}}) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 2);
            ::execl(kProgram.c_str(), kProgram.c_str(), fifo.c_str(), out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int writer = -1;
        if (c.writer) {
            // Opened once the program reads the FIFO; half of it written, then nothing.
            ASSERT_TRUE(WaitUntil([&] { return (writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
            ASSERT_EQ(::write(writer, start.data(), start.size() / 2), static_cast<ssize_t>(start.size() / 2));
            int unread = 0;
            ASSERT_TRUE(WaitUntil([&] { return ::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0; }));
        } else {
            // Its temporary files are made just before the input is opened.
            ASSERT_TRUE(WaitUntil([&] { return TempLeftovers(); }));
        }
        ::kill(pid, c.signal);
        int status = 0;
        const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        if (writer >= 0) ::close(writer);
        EXPECT_TRUE(ended) << "signal " << c.signal << (c.writer ? ", stalled writer" : ", no writer");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(TempLeftovers());
        fs::remove(fifo);
    }
}

}  // namespace
