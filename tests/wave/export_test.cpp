// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/safe_output.h"
#include "wave_fixture.h"

namespace wavetest {
namespace {

namespace fs = std::filesystem;
using wave::SavedFile;

// The top byte is cast before its shift because a byte of 128 or more, promoted to int, would be
// shifted into the sign bit. For example C0 80 02 00 gives 192 + 32768 + 131072 = 164032. Nothing
// checks the range, so the tests assert the file's size before they read fields.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] | v[at + 1] << 8); }
// Always takes four characters, so a shorter name keeps its trailing space, as in "fmt ".
std::string Tag(const std::vector<uint8_t>& v, size_t at) { return std::string(v.begin() + at, v.begin() + at + 4); }

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = SignalByte(i + 11);
    return v;
}

// Each test puts known bytes in the engine's converted file, or makes a recording, then saves it
// into a folder of its own and examines the result byte by byte. Save also gathers the wait cursor
// calls, so a test can check the return code, the messages shown, the cursor and the folder's
// content together.
class ExportTest : public WaveEngineTest {
protected:
    fs::path dir;
    // One entry for each callback, in order: {true, false} for an export that got under way, and
    // empty where it ended before the cursor was touched.
    std::vector<bool> busyTrail;  // what the export told of its wait cursor

    void SetUp() override {
        WaveEngineTest::SetUp();
        // mkdtemp needs the six X's at the end and overwrites them in place, which is why the
        // string is not const and `dir` is set only after the call.
        std::string tmpl = platform::files::TempDirectory() + "/wave-export-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // remove_all deletes symbolic links themselves without following them, and removes the
        // fifo and folders that some tests leave here.
        fs::remove_all(dir);
        WaveEngineTest::TearDown();
    }

    int Save(SavedFile which, const std::string& path) {
        return player->SaveWaveFile(which, path, [this](bool busy) { busyTrail.push_back(busy); });
    }

    // The converted file holds `bytes`; the export saves it to `name` in the test's folder.
    int Export(const std::vector<uint8_t>& bytes, const std::string& name) {
        WriteWhole(player->File(1).path, bytes);
        // No conversion runs here, so the length the engine keeps for the file is set by hand to
        // match the bytes just written.
        raw->files[1].length = static_cast<uint32_t>(bytes.size());
        return Save(SavedFile::Converted, (dir / name).string());
    }

    // Only the finished file is in the folder, never a partial one.
    std::vector<std::string> FolderEntries() const {
        // The order of a directory listing is unspecified, so comparing the whole result suits
        // only folders with at most one entry.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(ExportTest, SixteenBitLayoutHasEveryFieldInPlace) {
    SetFormat(2, 1);  // 22050 Hz 16-bit
    const std::vector<uint8_t> pcm = Pattern(100000);
    ASSERT_EQ(Export(pcm, "take.wav"), 0);
    EXPECT_TRUE(Texts().empty());

    const std::vector<uint8_t> f = ReadWhole((dir / "take.wav").string());
    // The header takes 64040 bytes: 12 for RIFF and WAVE, 8 + 64000 for the format chunk, 8 + 4
    // for the fact chunk and 8 to open the data chunk. The 100000 data bytes follow.
    ASSERT_EQ(f.size(), 164040u);
    EXPECT_EQ(Tag(f, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field: 164040 - 8 = 164032.
    EXPECT_EQ(Le32(f, 4), 164032u);
    EXPECT_EQ(Tag(f, 8), "WAVE");
    EXPECT_EQ(Tag(f, 12), "fmt ");
    // The format chunk is far longer than its fields, so the next chunk starts at 20 + 64000 =
    // 64020.
    EXPECT_EQ(Le32(f, 16), 64000u);
    EXPECT_EQ(Le16(f, 20), 1);
    EXPECT_EQ(Le16(f, 22), 1);
    EXPECT_EQ(Le32(f, 24), 22050u);
    // Bytes per second: 22050 samples of 2 bytes each.
    EXPECT_EQ(Le32(f, 28), 44100u);
    EXPECT_EQ(Le16(f, 32), 2);
    EXPECT_EQ(Le16(f, 34), 16);
    EXPECT_EQ(Le16(f, 36), 0);
    // The fields end at offset 38, and the rest of the chunk up to the fact tag must be zeros.
    EXPECT_TRUE(std::all_of(f.begin() + 38, f.begin() + 64020, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Tag(f, 64020), "fact");
    EXPECT_EQ(Le32(f, 64024), 4u);
    // The fact chunk counts samples, not bytes: 100000 / 2 = 50000.
    EXPECT_EQ(Le32(f, 64028), 50000u);
    EXPECT_EQ(Tag(f, 64032), "data");
    EXPECT_EQ(Le32(f, 64036), 100000u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), f.begin() + 64040));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(busyTrail, (std::vector<bool>{true, false}));
}

// An odd 8-bit length: the data size is odd, a zero pad byte follows and the
// RIFF size counts it. A reader we did not write agrees with the layout.
TEST_F(ExportTest, OddEightBitLengthIsPaddedAndReadableByOthers) {
    SetFormat(0, 0);  // 8000 Hz 8-bit
    const std::vector<uint8_t> pcm = Pattern(12345);
    ASSERT_EQ(Export(pcm, "odd.wav"), 0);
    const fs::path saved = dir / "odd.wav";
    const std::vector<uint8_t> f = ReadWhole(saved.string());
    ASSERT_EQ(f.size(), 64040u + 12345 + 1);
    // The RIFF size counts the pad byte, while the fact and data sizes below stay at 12345.
    EXPECT_EQ(Le32(f, 4), 64032u + 12345 + 1);
    EXPECT_EQ(Le32(f, 64028), 12345u);
    EXPECT_EQ(Le32(f, 64036), 12345u);
    EXPECT_EQ(f.back(), 0);

    const fs::path report = dir / "report.txt";
    // Python's wave module parses the file by itself and prints the format, the frame count and a
    // SHA-1 of the frames. A pad byte wrongly counted as data would change both of the last two.
    const std::string command = "python3 -c \"import wave,sys,hashlib; w=wave.open(sys.argv[1]); "
                                "d=w.readframes(w.getnframes()); "
                                "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), "
                                "hashlib.sha1(d).hexdigest())\" " +
                                saved.string() + " > " + report.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(report);
    int channels = 0, width = 0, rate = 0, frames = 0;
    std::string digest;
    in >> channels >> width >> rate >> frames >> digest;
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(frames, 12345);
    // Hides the fixture's `raw` for the rest of this test; Export has already used that one above.
    const fs::path raw = dir / "raw.bin";
    WriteWhole(raw.string(), pcm);
    // sha1sum prints the file name after the digest, so only the 40 hex digits are kept. The
    // report can be overwritten because the Python output has been read by now.
    const std::string sha = "sha1sum " + raw.string() + " | cut -c1-40 > " + report.string();
    ASSERT_EQ(std::system(sha.c_str()), 0);
    std::ifstream expected(report);
    std::string want;
    expected >> want;
    EXPECT_EQ(digest, want);
}

TEST_F(ExportTest, NothingRecordedWritesNothing) {
    const std::string target = (dir / "empty.wav").string();
    // The result is 0 although no file was made, so the message is what tells this case from a
    // finished export.
    EXPECT_EQ(Save(SavedFile::Unconverted, target), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"No recorded wave data to save!"});
    EXPECT_EQ(ui.LastMessage()->owner, window);
    EXPECT_TRUE(FolderEntries().empty());
    EXPECT_TRUE(busyTrail.empty());
}

// The format values are those in force at the export, with the old data; the
// sample count is right even where length times rate passes 32 bits.
TEST_F(ExportTest, ChangedSettingsAfterRecordingExportTheNewFormat) {
    SetFormat(2, 1);
    FeedSignal();
    Record(2600);
    const std::vector<uint8_t> recorded = ReadWhole(player->File(0).path);
    // 2.6 seconds at 22050 samples of 2 bytes: 2.6 * 44100 = 114660 bytes.
    ASSERT_EQ(recorded.size(), 114660u);
    SetFormat(3, 0);  // 44100 Hz 8-bit now
    ASSERT_EQ(Save(SavedFile::Unconverted, (dir / "raw.wav").string()), 0);
    const std::vector<uint8_t> f = ReadWhole((dir / "raw.wav").string());
    ASSERT_EQ(f.size(), 64040u + 114660);
    EXPECT_EQ(Le32(f, 24), 44100u);
    EXPECT_EQ(Le32(f, 28), 44100u);
    EXPECT_EQ(Le16(f, 32), 1);
    EXPECT_EQ(Le16(f, 34), 8);
    // With one byte per sample now, the count equals the byte length. Here 114660 * 44100 is
    // 5056506000, beyond the 4294967295 that 32 bits can hold.
    EXPECT_EQ(Le32(f, 64028), 114660u);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), f.begin() + 64040));
}

// Makes one chosen write fail and lets the others run. With skip 2 the calls see 2, 1 and 0, so
// the third is refused; the count then goes negative and no later write matches. The hook is
// static and finds its object through the context pointer.
struct FailNth {
    int skip;
    static int64_t Hook(platform::files::FileHandle, uint32_t, void* context) {
        FailNth& self = *static_cast<FailNth*>(context);
        return self.skip-- == 0 ? 0 : platform::files::kRunNormally;
    }
};

// Each step that the file refuses has its own report; the cursor comes back,
// no partial file is left, and a file already there stays as it was.
TEST_F(ExportTest, EveryRefusedStepIsReportedAndLeavesNoPartialFile) {
    struct Case {
        int failingWrite;
        int result;
        const char* text;
    };
    // The first column counts the export's writes from 0: 0 to 5 build the header, and 6 and 7 are
    // the two data blocks. Adding, merging or reordering writes in the export shifts every row
    // after that point.
    const Case cases[] = {
        {0, wave::kSaveWaveChunkFailed, "Could not create RIFF wave chunk!"},
        {1, wave::kSaveFormatChunkFailed, "Could not create RIFF format chunk!"},
        {2, wave::kSaveFormatChunkFailed, "Could not write RIFF format data!"},
        {3, wave::kSaveFactChunkFailed, "Could not create RIFF 'fact' chunk!"},
        {4, wave::kSaveFactChunkFailed, "Could not write RIFF 'fact' data!"},
        {5, wave::kSaveDataFailed, "Could not create RIFF data chunk!"},
        {6, wave::kSaveDataFailed, "Could not write thewave data!"},
        {7, wave::kSaveDataFailed, "Could not write thewave data!"},
        // The pad byte, then the data and RIFF sizes put right on ascending.
        {8, wave::kSaveDataFailed, "Could not write thewave data!"},
        {9, wave::kSaveDataFailed, "Could not write thewave data!"},
        {10, wave::kSaveDataFailed, "Could not write thewave data!"},
    };
    const std::string target = (dir / "keep.wav").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Put back for each case, so that the check below shows this run left the old file alone.
        WriteWhole(target, {7, 7, 7});
        ui.ClearMessages();
        busyTrail.clear();
        // The length matters to the table: with a single block the pad byte would become write 7,
        // and with an even length there would be none.
        WriteWhole(player->File(1).path, Pattern(70001));  // two blocks and a pad byte
        raw->files[1].length = 70001;
        // Made anew for each case, since running the hook uses up its count.
        FailNth fail{c.failingWrite};
        platform::files::SetWriteHook(&FailNth::Hook, &fail);
        EXPECT_EQ(Save(SavedFile::Converted, target), c.result);
        // The hook holds the address of `fail`, which ends with this round, so it is taken out
        // first.
        platform::files::SetWriteHook(nullptr, nullptr);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(busyTrail, (std::vector<bool>{true, false}));
        EXPECT_EQ(ReadWhole(target), (std::vector<uint8_t>{7, 7, 7}));
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.wav"});
    }
}

TEST_F(ExportTest, ReadErrorDuringTheCopyEndsItWithAReport) {
    platform::files::SetReadHook([](platform::files::FileHandle, uint32_t, void*) -> int64_t { return -1; },
                                 nullptr);
    // The hook stays on while Export prepares the source, which only writes. A failed read of the
    // source gives the same message as a failed write of the data.
    EXPECT_EQ(Export(Pattern(1000), "broken.wav"), -5);
    platform::files::SetReadHook(nullptr, nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Could not write thewave data!"});
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(ExportTest, UnopenableTargetIsReportedBeforeTheCursorChanges) {
    EXPECT_EQ(Export(Pattern(10), "no-such-folder/x.wav"), -1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Could not open file for write!"});
    EXPECT_TRUE(busyTrail.empty());
}

// A link planted where a predictable part file would go changes nothing; a
// link as the target stays a link and its file receives the export (with its
// mode); what is not a regular file is refused; the file and its folder are
// synced around the rename.
TEST_F(ExportTest, WritesOnlyWhereMeant) {
    const std::string victim = (dir / "victim").string();
    WriteWhole(victim, {1});
    fs::create_symlink(victim, dir / "planted.wav.lentaro-part");
    // The target itself does not exist yet; only the planted link beside it does, pointing at the
    // victim.
    ASSERT_EQ(Export(Pattern(10), "planted.wav"), 0);
    EXPECT_EQ(ReadWhole(victim), std::vector<uint8_t>{1});
    EXPECT_EQ(ReadWhole((dir / "planted.wav").string()).size(), 64040u + 10);

    WriteWhole((dir / "real.wav").string(), {2});
    // Readable and writable by the owner alone, narrower than a new file usually gets, so a
    // replacement that lost the mode would show.
    fs::permissions(dir / "real.wav", fs::perms::owner_read | fs::perms::owner_write);
    // The link is relative, so it resolves against its own folder and not the working directory.
    fs::create_symlink("real.wav", dir / "link.wav");
    ASSERT_EQ(Export(Pattern(12), "link.wav"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(ReadWhole((dir / "real.wav").string()).size(), 64040u + 12);
    EXPECT_EQ(fs::status(dir / "real.wav").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Opening a fifo for writing normally blocks until something reads from it, so an export that
    // simply opened the target would hang here instead of being refused.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0644), 0);
    fs::create_directories(dir / "folder.wav");
    for (const char* name : {"fifo.wav", "folder.wav"}) {
        ui.ClearMessages();
        EXPECT_EQ(Export(Pattern(10), name), -1) << name;
        EXPECT_EQ(Texts().back(), "Could not open file for write!");
    }
    EXPECT_EQ(fs::status(dir / "fifo.wav").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(dir / "folder.wav"));

    std::vector<std::string> synced;
    platform::files::SetSyncObserver(
        [](const std::string& path, bool folder, void* context) {
            // Only the folder of a synced file is noted, as the file has a temporary name at that
            // moment which the test does not know.
            static_cast<std::vector<std::string>*>(context)->push_back(
                folder ? "folder " + path : "file in " + fs::path(path).parent_path().string());
        },
        &synced);
    ASSERT_EQ(Export(Pattern(10), "synced.wav"), 0);
    platform::files::SetSyncObserver(nullptr, nullptr);
    // The order matters: the file's content has to reach the disk before the folder entry that
    // names it, or a crash could leave the name on an incomplete file.
    EXPECT_EQ(synced, (std::vector<std::string>{"file in " + dir.string(), "folder " + dir.string()}));
    // The planted link is still in the folder, but its name does not begin with a dot, so it does
    // not trip this check.
    for (const std::string& name : FolderEntries()) EXPECT_NE(name[0], '.') << "a part file was left";
}

}  // namespace
}  // namespace wavetest
