// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files on a small disk: a 2 MiB tmpfs (where this process may
// mount one), and a folder whose size the file hooks hold to 2 MiB (free space
// answered from the bytes in it, the program's file writes cut short where
// they would pass it), which runs everywhere. The free-space margin must stop the conversion, and a disk that fills
// during a recording or an export must end it cleanly: the recording kept with
// its stored length, and no half-written export left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "resources/control_ids.h"
#include "testing/faults.h"
#include "tests/shell/shell_test_support.h"

namespace {

namespace fs = std::filesystem;

class SmallDisk {
public:
    static constexpr uint32_t kSize = 2u << 20;

    explicit SmallDisk(bool tmpfs) {
        char pattern[] = "/tmp/lentaro-disk-XXXXXX";
        dir_ = mkdtemp(pattern) ? pattern : "";
        tmpfsWanted_ = tmpfs;
        if (tmpfs)
            mounted_ = !dir_.empty() && ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") == 0;
        else
            platform::files::SetWriteHook(&Limit, this);
    }
    ~SmallDisk() {
        platform::files::SetWriteHook(nullptr, nullptr);
        platform::files::ClearFreeBytesOverride();
        std::error_code ignored;
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        fs::remove_all(dir_, ignored);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Dir() const { return dir_; }
    bool Usable() const { return !dir_.empty() && (mounted_ || !tmpfsWanted_); }

    uint32_t Free() const {
        if (mounted_) return platform::files::FreeBytes(dir_ + "/");
        const uint64_t used = Used();
        return used >= kSize ? 0 : static_cast<uint32_t>(kSize - used);
    }

    // What the program measures as free space when a recording starts.
    void AnswerFreeSpace() {
        if (!mounted_) platform::files::SetFreeBytesOverride(Free());
    }

    // Fills the disk until `left` bytes are free.
    void LeaveFree(uint32_t left) {
        const uint32_t free = Free();
        ASSERT_GT(free, left);
        std::ofstream filler(dir_ + "/filler", std::ios::binary | std::ios::app);
        const std::vector<char> block(4096, 'x');
        for (uint32_t n = free - left; n > 0;) {
            const uint32_t part = std::min<uint32_t>(n, block.size());
            filler.write(block.data(), part);
            n -= part;
        }
        filler.close();
        ASSERT_NEAR(Free(), left, 8192.0);
    }
    void RemoveFiller() { fs::remove(dir_ + "/filler"); }

private:
    uint64_t Used() const {
        uint64_t used = 0;
        std::error_code ignored;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ignored))
            if (e.is_regular_file(ignored)) used += e.file_size(ignored);
        return used;
    }

    // Writes to files on the held disk stop where it is full.
    static int64_t Limit(platform::files::FileHandle f, uint32_t bytes, void* context) {
        auto& disk = *static_cast<SmallDisk*>(context);
        std::error_code ignored;
        const std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(f), ignored).string();
        if (path.rfind(disk.dir_ + "/", 0) != 0) return platform::files::kRunNormally;
        uint32_t free = disk.Free();
        // A file without a name yet (an export before its commit) is not in
        // the listing, but takes room all the same.
        struct stat st {};
        if (path.find(" (deleted)") != std::string::npos && ::fstat(f, &st) == 0)
            free = static_cast<uint64_t>(st.st_size) >= free ? 0 : free - static_cast<uint32_t>(st.st_size);
        if (bytes <= free) return platform::files::kRunNormally;
        return free == 0 ? -1 : free;
    }

    std::string dir_;
    bool tmpfsWanted_ = false;
    bool mounted_ = false;
};

enum class Disk { Tmpfs, Hooks };
void PrintTo(Disk d, std::ostream* os) { *os << (d == Disk::Tmpfs ? "tmpfs" : "hooks"); }

class FullDisk : public testing::TestWithParam<Disk> {
protected:
    SmallDisk disk{GetParam() == Disk::Tmpfs};
    Harness h{Harness::Deferred()};

    void SetUp() override {
        if (!disk.Usable()) GTEST_SKIP() << "no tmpfs can be mounted here; the hooked disk stands in";
        platform::process::EarlierInstanceRunning();
        // The temporary files go to the small disk.
        setenv("TMPDIR", disk.Dir().c_str(), 1);
        ASSERT_TRUE(h.Start());
        ASSERT_EQ(FilesBelow(disk.Dir()).size(), 2u);
        // 44100 Hz, 16 bits: 88200 bytes a second.
        wave::WaveSettings settings = h.Wave().Settings();
        settings.rateIndex = 3;
        settings.bitsIndex = 1;
        settings.fftSizeIndex = 0;
        h.Session().ApplyWaveSettings(settings);
    }

    void TearDown() override {
        if (!h.Started()) return;
        h.Close();
        EXPECT_TRUE(h.Messages().empty());
        // Shutdown deleted both temporary files; only the filler may remain.
        for (const std::string& name : FilesBelow(disk.Dir())) EXPECT_EQ(name, "filler");
    }

    void Record(uint32_t ms) {
        disk.AnswerFreeSpace();
        RecordFor(h, ms);
    }

    // The recording file holds exactly its stored length, and both of its
    // uses hear or save exactly that.
    void ExpectRecordingUsable() {
        const wave::FileRecord& rec = h.Wave().File(0);
        ASSERT_GT(rec.length, 0u);
        EXPECT_EQ(fs::file_size(rec.path), rec.length) << "the recording file and its stored length differ";
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));  // Octave Down
        h.Devices().ClearCapture();
        h.Click(ids::kWavePlay);
        for (int i = 0; i < 200 && (h.Wave().State() != wave::WaveState::Idle || h.Wave().DeviceOpen()); ++i) h.Advance(100);
        EXPECT_EQ(h.Devices().CapturedBytes().size(), 2u * rec.length);
        // Saved off the full disk: the data chunk is the stored length.
        const std::string saved = h.ConfigDir() + "/kept.wav";
        h.AcceptNextSave(saved);
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveUnconverted));
        EXPECT_EQ(fs::file_size(saved), 64040u + rec.length + (rec.length & 1));
        const std::vector<char> wav = ReadAll(saved);
        ASSERT_GE(wav.size(), 64040u);
        uint32_t dataSize = 0, factCount = 0;
        std::memcpy(&dataSize, wav.data() + 64036, 4);
        std::memcpy(&factCount, wav.data() + 64028, 4);
        EXPECT_EQ(dataSize, rec.length);
        EXPECT_EQ(factCount, rec.length / 2);
        fs::remove(saved);
    }
};

TEST_P(FullDisk, TheFreeSpaceMarginStopsTheConversion) {
    // The Classic engine's blocks: the Studio engine stops within one of its
    // larger chunks, as its own tests show.
    wave::WaveSettings settings = h.Wave().Settings();
    settings.engine = conversion::ConversionEngine::Classic;
    settings.step = conversion::StretchStep::Longer200;  // three times as long
    h.Session().ApplyWaveSettings(settings);
    const uint32_t freeAtStart = disk.Free();
    Record(5000);
    EXPECT_TRUE(h.Messages().empty());
    const uint32_t recorded = h.Wave().File(0).length;
    ASSERT_NEAR(recorded, 5 * 88200.0, 2000.0);

    // Measured when the (empty) recording file was made, with a million bytes
    // kept free: the conversion stopped after the block that crossed the
    // margin, at most one block's output (256 samples, three times as long)
    // beyond it.
    const uint32_t written = h.Wave().File(1).length;
    const uint32_t blockOutput = 256 * 3 * 2 + 16;
    EXPECT_GT(written + 1000000u, freeAtStart);
    EXPECT_LE(written + 1000000u, freeAtStart + blockOutput);
    EXPECT_LT(written, 3u * recorded);  // it did not run to the end
    EXPECT_EQ(h.Wave().FreeDiskBytes(), freeAtStart - written);
    EXPECT_EQ(fs::file_size(h.Wave().File(1).path), written);
    EXPECT_GT(disk.Free(), 0u);  // nothing ever failed to be written

    // The part that was converted plays as Real Pitch.
    h.Devices().ClearCapture();
    h.Click(ids::kWavePlay);
    for (int i = 0; i < 200 && h.Wave().State() != wave::WaveState::Idle; ++i) h.Advance(100);
    EXPECT_EQ(h.Devices().CapturedBytes().size(), written);
    EXPECT_EQ(FilesBelow(disk.Dir()).size(), 2u);
}

TEST_P(FullDisk, ARecordingThatFillsTheDiskEndsWithWhatWasWritten) {
    // Octave Down before the recording, so that wave Play is enabled at its
    // end: the converted file may come out empty.
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));
    disk.LeaveFree(150000);
    Record(4000);  // 352800 bytes would be needed
    ASSERT_EQ(h.Messages(), std::vector<std::string>{"Could not write data to temporary file!"});
    EXPECT_EQ(h.Ui().Messages().front().owner, nullptr);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Wave().DeviceOpen(), 0);
    EXPECT_EQ(h.Devices().OpenInputs(), 0);
    // Two whole buffers went in before the disk was full.
    EXPECT_EQ(h.Wave().File(0).length, 128000u);
    h.ClearMessages();

    // The margin left nothing to convert but one block, and no write of the
    // conversion was reported.
    EXPECT_LT(h.Wave().File(1).length, 2048u);
    EXPECT_EQ(FilesBelow(disk.Dir()).size(), 3u);

    disk.RemoveFiller();
    ExpectRecordingUsable();
    EXPECT_TRUE(h.Messages().empty());
}

TEST_P(FullDisk, AnExportThatFillsTheDiskLeavesNoPartOfItAndKeepsTheRecording) {
    Record(1000);
    ASSERT_TRUE(h.Messages().empty());
    const std::vector<char> recording = ReadAll(h.Wave().File(0).path);
    const std::vector<char> converted = ReadAll(h.Wave().File(1).path);
    const std::string target = disk.Dir() + "/take.wav";

    struct Case {
        uint32_t left;  // free bytes when the export starts
        const char* message;
    };
    for (const Case& c : {Case{30000, "Could not write RIFF format data!"}, Case{100000, "Could not write thewave data!"}}) {
        SCOPED_TRACE(c.message);
        disk.LeaveFree(c.left);
        h.AcceptNextSave(target);
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
        ASSERT_EQ(h.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(h.Ui().Messages().front().owner, h.Main());
        h.ClearMessages();
        EXPECT_FALSE(h.Ui().WaitCursorShown());
        // Nothing of the export stays on the disk, and both temporary files
        // are as they were.
        EXPECT_EQ(FilesBelow(disk.Dir()).size(), 3u);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(ReadAll(h.Wave().File(0).path), recording);
        EXPECT_EQ(ReadAll(h.Wave().File(1).path), converted);
        disk.RemoveFiller();
    }

    // With room again the same export succeeds.
    h.AcceptNextSave(target);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_TRUE(h.Messages().empty());
    EXPECT_EQ(fs::file_size(target), 64040u + converted.size() + (converted.size() & 1));
    fs::remove(target);
    ExpectRecordingUsable();
}

INSTANTIATE_TEST_SUITE_P(Shell, FullDisk, testing::Values(Disk::Tmpfs, Disk::Hooks),
                         [](const testing::TestParamInfo<Disk>& info) {
                             return std::string(info.param == Disk::Tmpfs ? "Tmpfs" : "Hooks");
                         });

}  // namespace
