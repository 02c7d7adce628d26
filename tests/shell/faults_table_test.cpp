// SPDX-License-Identifier: GPL-3.0-or-later
// Every failure the wave engine and the CD transport can meet, reached through
// the fault hooks of the simulated devices, the files and the disc player, on
// the whole program. Each row checks the boxes shown (text, caption, owner),
// the state afterwards, and that nothing stayed open: devices, prepared
// headers, file descriptors, and no file beyond the two temporary ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "platform/cd_audio.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/control_ids.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/wave_block_faults.h"

namespace {

namespace fs = std::filesystem;
using platform::sim::SimCall;

int OpenFds() {
    int n = 0;
    std::error_code ignored;
    for (auto it = fs::directory_iterator("/proc/self/fd", ignored); it != fs::directory_iterator(); ++it) ++n;
    return n - 1;  // the iterator's own
}

// Fails the file write number `failAt` (0 = the next one) and every later one
// while `sticky`, else only that one; `shortBy` > 0 makes it a short write.
struct WriteFault {
    int failAt = 0;
    int seen = 0;
    bool sticky = false;
    int64_t shortBy = 0;
    static int64_t Hook(platform::files::FileHandle, uint32_t bytes, void* context) {
        auto& f = *static_cast<WriteFault*>(context);
        const int n = f.seen++;
        if (n < f.failAt || (n > f.failAt && !f.sticky)) return platform::files::kRunNormally;
        return f.shortBy > 0 && bytes > f.shortBy ? bytes - f.shortBy : -1;
    }
};

// Fails read number `failAt` with an error.
struct ReadFault {
    int failAt = 0;
    int seen = 0;
    static int64_t Hook(platform::files::FileHandle, uint32_t, void* context) {
        auto& f = *static_cast<ReadFault*>(context);
        return f.seen++ == f.failAt ? -1 : platform::files::kRunNormally;
    }
};

// What a row expects of the CD transport afterwards.
struct CdExpect {
    bool deviceOpen = true;
    bool discPresent = true;
    bool playing = false;  // notPlaying false, and the drive plays
    const char* status = nullptr;  // the status bar; nullptr: not checked
};

struct Box {
    const char* text;
    bool owned;  // by the main window; false: no owner
};

struct Row {
    const char* name;
    std::vector<Box> boxes;
    // Before start-up (faults, the disc); the harness is not started yet.
    std::function<void(Harness&)> before;
    // After start-up and before the act; its boxes are not counted.
    std::function<void(Harness&)> prepare;
    std::function<void(Harness&)> act;
    // Anything further the row promises; runs before the common checks.
    std::function<void(Harness&)> check;
    // What follows the failure (a retry, a recovery); after the common checks.
    std::function<void(Harness&)> after;
    CdExpect cd;
    bool starts = true;
    int tempFiles = 2;
    // What the platform refused to release (a failed close or unprepare).
    int inputsLeft = 0, outputsLeft = 0, headersLeft = 0;
};

Row MakeRow(const char* name, std::vector<Box> boxes) {
    Row r;
    r.name = name;
    r.boxes = std::move(boxes);
    return r;
}

// The state and the leftovers that every failure must leave alike.
void ExpectNothingLeft(Harness& h, const Row& row, int fdsBefore) {
    EXPECT_EQ(h.Devices().OpenInputs(), row.inputsLeft);
    EXPECT_EQ(h.Devices().OpenOutputs(), row.outputsLeft);
    EXPECT_EQ(h.Devices().PreparedHeaders(), row.headersLeft);
    EXPECT_EQ(OpenFds(), fdsBefore) << "a file descriptor stayed open";
    EXPECT_FALSE(h.Ui().WaitCursorShown());
}

// The overwrite question of the export is not a failure; its row checks it.
constexpr const char* kQuestionCaption = "Save wave file";

void ExpectBoxes(Harness& h, const Row& row, platform::WindowHandle owner) {
    std::vector<platform::headless::HeadlessWindowSystem::MessageRecord> shown;
    for (const auto& m : h.Ui().Messages())
        if (m.caption != kQuestionCaption) shown.push_back(m);
    std::vector<std::string> texts;
    for (const auto& m : shown) texts.push_back(m.text);
    std::vector<std::string> expected;
    for (const Box& b : row.boxes) expected.push_back(b.text);
    ASSERT_EQ(texts, expected);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].caption, "Lentaro") << shown[i].text;
        EXPECT_EQ(shown[i].buttons, platform::MessageButtons::Ok) << shown[i].text;
        EXPECT_EQ(shown[i].icon, platform::MessageIcon::None) << shown[i].text;
        EXPECT_EQ(shown[i].owner, row.boxes[i].owned ? owner : nullptr) << shown[i].text;
    }
}

void ExpectCd(Harness& h, const CdExpect& e) {
    const cd::CDPlayer& cd = h.Cd();
    EXPECT_EQ(cd.DeviceOpen(), e.deviceOpen);
    EXPECT_EQ(cd.DiscPresent(), e.discPresent);
    EXPECT_EQ(!cd.NotPlaying(), e.playing);
    EXPECT_EQ(h.Disc().IsPlaying(), e.playing);
    EXPECT_FALSE(cd.Paused());
    // Buttons as the flags say: Play while not playing, Pause and Stop while playing.
    EXPECT_EQ(h.IsEnabled(ids::kCdPlay), !e.playing);
    EXPECT_EQ(h.IsEnabled(ids::kCdPause), e.playing);
    EXPECT_EQ(h.IsEnabled(ids::kCdStop), e.playing);
    if (e.status) {
        EXPECT_EQ(h.Text(2), e.status);
    }
}

void TakeSnapshot(Harness& h);

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class FaultsTable : public testing::TestWithParam<Row> {};

TEST_P(FaultsTable, ReportsReleasesAndLeavesTheEnginesIdle) {
    const Row& row = GetParam();
    Harness h(Harness::Deferred());
    // The single-instance lock is taken once per process and then held; take
    // it now (in the harness's own runtime folder, so parallel test processes
    // do not meet) so that it does not count as a descriptor the row opened.
    platform::process::EarlierInstanceRunning();
    if (row.before) row.before(h);
    const int fdsBefore = OpenFds();
    ASSERT_EQ(h.Start(), row.starts);

    if (!row.starts) {
        // The program ended before showing its window and left nothing behind.
        ASSERT_FALSE(h.Messages().empty());
        const platform::WindowHandle owner = h.Ui().Messages().front().owner;
        EXPECT_EQ(h.Ui().TemplateName(owner), "Lentaro");
        EXPECT_FALSE(h.Ui().IsAlive(owner));
        ExpectBoxes(h, row, owner);
        EXPECT_EQ(h.StartExitCode(), shell::kExitStartFailed);
        EXPECT_EQ(shell::TheMainWindow().Session(), nullptr);
        EXPECT_FALSE(h.Disc().IsOpen());
        EXPECT_TRUE(h.TempFiles().empty());
        EXPECT_EQ(h.Ui().LiveBitmaps(), 0);
        ExpectNothingLeft(h, row, fdsBefore);
        return;
    }

    // While it runs, the program holds the lock of its private folder for
    // temporary files: one descriptor more, until the shutdown.
    const int fdsRunning = fdsBefore + 1;
    if (row.prepare) row.prepare(h);
    TakeSnapshot(h);
    h.ClearMessages();
    row.act(h);
    ExpectBoxes(h, row, h.Main());
    if (row.check) row.check(h);

    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Wave().FeedState(), wave::WaveState::Idle);
    EXPECT_EQ(h.Wave().DeviceOpen(), 0);
    EXPECT_EQ(h.Wave().File(0).handle, platform::files::kInvalidFile);
    EXPECT_EQ(h.Wave().File(1).handle, platform::files::kInvalidFile);
    ExpectCd(h, row.cd);
    EXPECT_EQ(h.TempFiles().size(), static_cast<size_t>(row.tempFiles));
    ExpectNothingLeft(h, row, fdsRunning);
    if (row.after) {
        row.after(h);
        ExpectNothingLeft(h, row, fdsRunning);
    }

    // Shutdown after the failure is the normal one.
    h.ClearMessages();
    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.Messages().empty());
    EXPECT_TRUE(h.TempFiles().empty());
    EXPECT_FALSE(h.Disc().IsOpen());
    EXPECT_EQ(OpenFds(), fdsBefore);
}

// ---- the steps the rows are made of ----

constexpr uint32_t kRecordMs = 1000;  // 22050 bytes with the default settings

void Record(Harness& h) { RecordFor(h, kRecordMs); }

// Wave Play, then time until playback has ended by itself or by a failure.
void PlayOut(Harness& h) {
    h.Click(ids::kWavePlay);
    for (int i = 0; i < 200 && (h.Wave().State() != wave::WaveState::Idle || h.Wave().DeviceOpen()); ++i) h.Advance(100);
    h.Advance(100);
}

std::string ExportPath(Harness& h) { return h.TempDir() + "/take.wav"; }

void SaveConverted(Harness& h) {
    h.AcceptNextSave(ExportPath(h));
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
}

// No export and no part of one in the folder: only the two temporary files.
void ExpectNoExport(Harness& h) {
    EXPECT_EQ(FilesBelow(h.TempDir()).size(), 2u) << "an export or a part of one was left";
    EXPECT_FALSE(fs::exists(ExportPath(h)));
}

// The recording and the converted file as the row's preparation left them.
struct Snapshot {
    uint32_t lengths[2] = {};
    std::vector<char> bytes[2];
};
Snapshot snapshot;

void TakeSnapshot(Harness& h) {
    for (int i = 0; i < 2; ++i) {
        snapshot.lengths[i] = h.Wave().File(i).length;
        snapshot.bytes[i] = ReadAll(h.Wave().File(i).path);
    }
}

// Both files are still there, whole, with their stored lengths, and playable.
void ExpectRecordingKept(Harness& h) {
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(snapshot.lengths[i], 0u);
        EXPECT_EQ(h.Wave().File(i).length, snapshot.lengths[i]);
        EXPECT_EQ(ReadAll(h.Wave().File(i).path), snapshot.bytes[i]);
    }
    EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));
}

// Faults whose hook state must live as long as the row runs.
WriteFault writeFault;
ReadFault readFault;

void FailWrite(int failAt, bool sticky = false, int64_t shortBy = 0) {
    writeFault = WriteFault{failAt, 0, sticky, shortBy};
    platform::files::SetWriteHook(&WriteFault::Hook, &writeFault);
}

void FailRead(int failAt) {
    readFault = ReadFault{failAt, 0};
    platform::files::SetReadHook(&ReadFault::Hook, &readFault);
}

void ClearFileHooks() {
    platform::files::SetWriteHook(nullptr, nullptr);
    platform::files::SetReadHook(nullptr, nullptr);
}

// Moves a temporary file aside for the act and back afterwards.
void WithFileAway(const std::string& path, const std::function<void()>& act) {
    const std::string away = std::string(path) + ".away";
    fs::rename(path, away);
    act();
    fs::rename(away, path);
}

// The CD after Rec and wave Stop: stopped at the cycle start. After a Rec
// whose recording failed to start, still playing (the wave Stop button is
// disabled again, and the command carries on with its CD steps regardless).
constexpr CdExpect kCdStopped{true, true, false, "Disk OK!"};
constexpr CdExpect kCdPlaying{true, true, true, "Disk OK!"};

Row RecordingStart(const char* name, SimCall call, int after, std::vector<Box> boxes) {
    Row r = MakeRow(name, std::move(boxes));
    r.before = [call, after](Harness& h) { h.Devices().InjectFault(call, platform::kWaveErrorGeneric, 1, after); };
    r.act = Record;
    r.check = [](Harness& h) {
        // The device is closed and the engine accepts the next recording.
        EXPECT_EQ(h.Wave().File(0).length, 0u);
        EXPECT_TRUE(h.IsEnabled(ids::kWaveRec));
    };
    r.cd = kCdPlaying;
    return r;
}

Row StartupRow(const char* name, std::function<void(Harness&)> inject, const char* text) {
    Row r = MakeRow(name, {{text, true}});
    r.before = std::move(inject);
    r.starts = false;
    return r;
}

Row CdOpenRow(const char* name, int code, const char* text) {
    Row r = MakeRow(name, {});
    r.before = [code](Harness& h) {
        if (code == platform::kCdErrorMustUseShareable)
            h.Disc().SetHeldElsewhere(true);
        else
            h.Disc().ForceOpenError(code);
    };
    r.act = [](Harness& h) {
        h.Advance(1000);  // the periodic update retries, and fails again
        h.Click(ids::kCdPlay);     // a play on a device that is not open
    };
    r.check = [](Harness& h) {
        EXPECT_EQ(h.Cd().DeviceId(), 0xFFFFFFFFu);
        EXPECT_FALSE(h.Disc().IsOpen());
    };
    r.after = [](Harness& h) {
        // Freed again: the next second opens the drive and reads the disc.
        h.Disc().SetHeldElsewhere(false);
        h.Disc().ForceOpenError(0);
        h.Advance(1000);
        EXPECT_TRUE(h.Cd().DeviceOpen());
        EXPECT_TRUE(h.Cd().DiscPresent());
        EXPECT_EQ(h.Text(2), "Disk OK!");
        EXPECT_EQ(h.ListItems(ids::kTrackList).size(), 5u);
    };
    r.cd = CdExpect{false, false, false, text};
    return r;
}

Row PlaybackRow(const char* name, SimCall call, int after, std::vector<Box> boxes) {
    Row r = MakeRow(name, std::move(boxes));
    r.prepare = Record;
    r.act = [call, after](Harness& h) {
        h.Devices().InjectFault(call, platform::kWaveErrorGeneric, 1, after);
        PlayOut(h);
    };
    r.check = ExpectRecordingKept;
    r.cd = kCdStopped;
    return r;
}

// The export's writes, in order: RIFF header, "fmt " header, format block,
// "fact" header, sample count, "data" header, then the data.
Row ExportWriteRow(const char* name, int failAt, int64_t shortBy, const char* text) {
    Row r = MakeRow(name, {{text, true}});
    r.prepare = Record;
    r.act = [failAt, shortBy](Harness& h) {
        FailWrite(failAt, false, shortBy);
        SaveConverted(h);
        ClearFileHooks();
    };
    r.check = [](Harness& h) {
        ExpectNoExport(h);
        ExpectRecordingKept(h);
        // The same export, unhindered, then succeeds.
        h.AcceptNextSave(ExportPath(h));
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
        EXPECT_EQ(fs::file_size(ExportPath(h)), 64040u + h.Wave().File(1).length + (h.Wave().File(1).length & 1));
        fs::remove(ExportPath(h));
    };
    r.cd = kCdStopped;
    return r;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;

    // Start-up: memory and the recording device.
    rows.push_back(StartupRow("NoFormatBlock", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Format); },
                              "Could not allocate memory for WaveFormatEx structure!"));
    rows.push_back(StartupRow("FormatBlockNotLocked", [](Harness&) { wave::FailNextWaveBlockLock(wave::WaveBlock::Format); },
                              "Could not lock WaveFormatEx memory!"));
    rows.push_back(StartupRow("NoRecordingDevice", [](Harness& h) { h.Devices().SetInputDeviceCount(0); },
                              "Could not find any wave audio recording devices!"));
    rows.push_back(StartupRow("NoHeaderMemory", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Header0); },
                              "Error allocating wave header memory."));
    rows.push_back(StartupRow("HeaderNotLocked", [](Harness&) { wave::FailNextWaveBlockLock(wave::WaveBlock::Header1); },
                              "Couldn't lock header memory for recording."));
    rows.push_back(StartupRow("NoBufferMemory", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Buffer0); },
                              "Could not allocate wave buffer memory!"));
    rows.push_back(StartupRow("BufferNotLocked", [](Harness&) { wave::FailNextWaveBlockLock(wave::WaveBlock::Buffer1); },
                              "Could not allocate wave buffer memory!"));
    rows.push_back(StartupRow("NoExtraBuffer", [](Harness&) { wave::FailNextWaveBlockObtain(wave::WaveBlock::Extra); },
                              "Error allocating extra wave buffer memory!"));

    // Recording: the start.
    rows.push_back(RecordingStart("InputNotOpened", SimCall::InOpen, 0,
                                  {{"Could not open the input device for recording!", true}}));
    rows.push_back(RecordingStart("RecordHeader0NotPrepared", SimCall::InPrepare, 0,
                                  {{"Could not prepare wave recording header!", true}}));
    rows.push_back(RecordingStart("RecordHeader1NotPrepared", SimCall::InPrepare, 1,
                                  {{"Could not prepare wave recording header!", true}}));
    rows.push_back(RecordingStart("FirstBufferNotQueued", SimCall::InAddBuffer, 0,
                                  {{"Error waveInAddBuffer!", true}}));
    rows.push_back(RecordingStart("InputNotStarted", SimCall::InStart, 0,
                                  {{"Could not start wave recording!", true}}));
    {
        Row r = RecordingStart("SecondBufferNotQueued", SimCall::InAddBuffer, 1, {{"Error waveInAddBuffer!", true}});
        r.check = [](Harness& h) {
            // The reset returned the first buffer and its notice finished the
            // recording, with whatever it held.
            EXPECT_EQ(h.Wave().RecordingAvailable(), 1);
            EXPECT_EQ(fs::file_size(h.Wave().File(0).path), h.Wave().File(0).length);
        };
        rows.push_back(r);
    }
    {
        Row r = MakeRow("TemporaryFilesNotMade", {{"Could not create temporary file!", false}, {"Could not create fft file!", true}});
        r.before = [](Harness&) { platform::files::SetTempFileFailure(true); };
        r.act = Record;
        r.check = [](Harness& h) { EXPECT_EQ(h.Wave().File(0).path, ""); };
        r.cd = kCdPlaying;
        r.tempFiles = 0;
        rows.push_back(r);
    }

    // Recording: while it runs and when it ends.
    {
        Row r = MakeRow("BufferNotHandedBack", {{"Error waveInAddBuffer!", true}});
        r.act = [](Harness& h) {
            h.Devices().InjectFault(SimCall::InAddBuffer, platform::kWaveErrorGeneric, 1, 2);
            h.Click(ids::kWaveRec);
            h.Advance(4000);  // the first buffer is full after 2.9 s
        };
        r.check = [](Harness& h) {
            // The first buffer, and what the reset returned of the second.
            EXPECT_GE(h.Wave().File(0).length, 64000u);
            EXPECT_LT(h.Wave().File(0).length, 64000u + 22050);
            EXPECT_EQ(fs::file_size(h.Wave().File(0).path), h.Wave().File(0).length);
        };
        r.cd = kCdPlaying;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("RecordingWriteFails", {{"Could not write data to temporary file!", false}});
        r.act = [](Harness& h) {
            FailWrite(1);
            h.Click(ids::kWaveRec);
            h.Advance(7000);  // the second buffer's write fails
            ClearFileHooks();
        };
        r.check = [](Harness& h) {
            EXPECT_EQ(h.Wave().File(0).length, 64000u);
            EXPECT_EQ(fs::file_size(h.Wave().File(0).path), 64000u);
            EXPECT_GT(h.Wave().File(1).length, 0u);
            EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));
        };
        r.cd = kCdPlaying;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("RecordingWriteShort", {{"Could not write data to temporary file!", false}});
        r.act = [](Harness& h) {
            FailWrite(0, false, 1000);
            h.Click(ids::kWaveRec);
            h.Advance(4000);
            ClearFileHooks();
        };
        r.check = [](Harness& h) {
            // Nothing counted of the short write; the file holds what it stored.
            EXPECT_EQ(h.Wave().File(0).length, 0u);
            EXPECT_EQ(h.Wave().RecordingAvailable(), 1);
        };
        r.cd = kCdPlaying;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("FreeSpaceNotMeasured", {{"GetDiskFreeSpace() failing!", false}});
        r.before = [](Harness&) { platform::files::SetFreeBytesOverride(0); };
        r.act = Record;
        r.check = [](Harness& h) {
            // The recording went on; the conversion stopped after one block
            // against the assumed million bytes.
            EXPECT_EQ(h.Wave().File(0).length, 22050u);
            EXPECT_GT(h.Wave().File(1).length, 0u);
            EXPECT_LT(h.Wave().File(1).length, 22050u);
            EXPECT_EQ(h.Wave().FreeDiskBytes(), 1000000u - h.Wave().File(1).length);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("InputNotReset", {{"Could not reset wave in device!", true}});
        r.act = [](Harness& h) {
            h.Devices().InjectFault(SimCall::InReset);
            Record(h);
            h.Advance(4000);  // the device, never reset, returns its first buffer
        };
        r.check = [](Harness& h) {
            EXPECT_EQ(h.Wave().RecordingAvailable(), 1);
            EXPECT_EQ(fs::file_size(h.Wave().File(0).path), h.Wave().File(0).length);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("RecordHeader0NotUnprepared", {{"Error in waveInUnprepareHeader[0]!", true}});
        r.act = [](Harness& h) {
            h.Devices().InjectFault(SimCall::InUnprepare);
            Record(h);
        };
        r.cd = kCdStopped;
        r.headersLeft = 1;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("RecordHeader1NotUnprepared", {{"Error in waveInUnprepareHeader[1]!", true}});
        r.act = [](Harness& h) {
            h.Devices().InjectFault(SimCall::InUnprepare, platform::kWaveErrorGeneric, 1, 1);
            Record(h);
        };
        r.cd = kCdStopped;
        r.headersLeft = 1;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("InputNotClosed", {{"Could not close input device!", true}});
        r.act = [](Harness& h) {
            h.Devices().InjectFault(SimCall::InClose);
            Record(h);
        };
        r.check = [](Harness& h) {
            // The engine counts it closed: the next recording gets a device.
            EXPECT_EQ(h.Wave().File(0).length, 22050u);
            Record(h);
            EXPECT_EQ(h.Wave().File(0).length, 22050u);
        };
        r.cd = kCdStopped;
        r.inputsLeft = 1;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("RecordingFileNotClosed", {{"Could not write data to temporary file!", false}, {"Could not close temporary file!", false}});
        r.act = [](Harness& h) {
            h.Click(ids::kWaveRec);
            h.Advance(kRecordMs);
            // Gone under the engine: the last write and the close both fail.
            ::close(h.Wave().File(0).handle);
            h.Click(ids::kWaveStop);
            h.Advance(50);
        };
        r.check = [](Harness& h) { EXPECT_EQ(h.Wave().File(0).length, 0u); };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("ConvertedFileNotCreated", {{"Could not create fft file!", true}});
        r.prepare = [](Harness& h) { ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown)); };  // Octave Down
        r.act = [](Harness& h) {
            const std::string fft = h.Wave().File(1).path;
            fs::remove(fft);
            fs::create_directory(fft);
            Record(h);
            fs::remove(fft);
            std::fclose(std::fopen(fft.c_str(), "w"));
        };
        r.check = [](Harness& h) {
            // The recording is kept and plays as Octave Down.
            EXPECT_EQ(h.Wave().File(0).length, 22050u);
            EXPECT_EQ(h.Wave().File(1).length, 0u);
            h.Devices().ClearCapture();
            PlayOut(h);
            EXPECT_EQ(h.Devices().CapturedBytes().size(), 2u * 22050);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }

    // Playback.
    rows.push_back(PlaybackRow("OutputNotOpened", SimCall::OutOpen, 0, {{"Could not open the wave out device!", true}}));
    rows.push_back(PlaybackRow("PlayHeader0NotPrepared", SimCall::OutPrepare, 0,
                               {{"Could not prepare the header for wave playing!", true}}));
    rows.push_back(PlaybackRow("PlayHeader1NotPrepared", SimCall::OutPrepare, 1,
                               {{"Could not prepare the header for wave playing!", true}}));
    rows.push_back(PlaybackRow("FirstBufferRefused", SimCall::OutWrite, 0, {{"Could not send the wave buffer!", true}}));
    rows.push_back(PlaybackRow("SecondBufferRefused", SimCall::OutWrite, 1, {{"Could not send the wave buffer!", true}}));
    {
        Row r = PlaybackRow("LaterBufferRefused", SimCall::OutWrite, 2, {{"Could not send the wave buffer!", true}});
        r.prepare = [](Harness& h) { RecordFor(h, 2000); };  // three play chunks
        rows.push_back(r);
    }
    {
        Row r = PlaybackRow("PlayHeaderNotUnprepared", SimCall::OutUnprepare, 0,
                            {{"Could not unprepare wave play header!", true}});
        r.headersLeft = 2;  // header 1 is not tried after header 0 failed
        rows.push_back(r);
    }
    {
        Row r = PlaybackRow("OutputNotClosed", SimCall::OutClose, 0, {{"Could not close the wave play device!", false}});
        r.check = [](Harness& h) {
            ExpectRecordingKept(h);
            // The engine counts it closed: the next playback gets a device.
            h.Devices().ClearCapture();
            PlayOut(h);
            EXPECT_EQ(h.Devices().CapturedBytes().size(), h.Wave().File(1).length);
        };
        r.outputsLeft = 1;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("PlayedFileNotOpened", {{"Could not open the wave file for reading!", true}});
        r.prepare = Record;
        r.act = [](Harness& h) { WithFileAway(h.Wave().File(1).path, [&] { PlayOut(h); }); };
        r.check = ExpectRecordingKept;
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("PlayedFileReadFails", {});
        r.prepare = Record;
        r.act = [](Harness& h) {
            FailRead(1);
            h.Devices().ClearCapture();
            PlayOut(h);
            ClearFileHooks();
        };
        r.check = [](Harness& h) {
            // The pass ends at the error, after the first chunk was heard.
            EXPECT_EQ(h.Devices().CapturedBytes().size(), 22048u);
            ExpectRecordingKept(h);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("PlayedFileNotClosed", {{"Could not close temporary file!", false}});
        r.prepare = Record;
        r.act = [](Harness& h) {
            h.Click(ids::kWavePlay);
            ::close(h.Wave().File(1).handle);
            PlayOut(h);
        };
        r.check = ExpectRecordingKept;
        r.cd = kCdStopped;
        rows.push_back(r);
    }

    // Export.
    {
        Row r = MakeRow("NothingToSave", {{"No recorded wave data to save!", true}});
        r.act = SaveConverted;
        r.check = [](Harness& h) {
            EXPECT_TRUE(h.Ui().SaveRequests().empty());
            ExpectNoExport(h);
        };
        r.cd = CdExpect{true, true, false, "Disk OK!"};
        rows.push_back(r);
    }
    {
        Row r = MakeRow("SaveCancelled", {});
        r.prepare = Record;
        r.act = [](Harness& h) {
            h.Ui().QueueSaveCancel();
            ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
        };
        r.check = [](Harness& h) {
            ExpectNoExport(h);
            ExpectRecordingKept(h);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("TargetNotOpened", {{"Could not open file for write!", true}});
        r.prepare = Record;
        r.act = [](Harness& h) {
            h.AcceptNextSave(h.TempDir() + "/no-such-folder/take.wav");
            ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
        };
        r.check = [](Harness& h) {
            ExpectNoExport(h);
            ExpectRecordingKept(h);
            EXPECT_TRUE(h.Ui().WaitCursorTrail().empty());  // never shown
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    rows.push_back(ExportWriteRow("RiffChunkNotCreated", 0, 0, "Could not create RIFF wave chunk!"));
    rows.push_back(ExportWriteRow("FormatChunkNotCreated", 1, 0, "Could not create RIFF format chunk!"));
    rows.push_back(ExportWriteRow("FormatDataShort", 2, 100, "Could not write RIFF format data!"));
    rows.push_back(ExportWriteRow("FactChunkNotCreated", 3, 0, "Could not create RIFF 'fact' chunk!"));
    rows.push_back(ExportWriteRow("FactDataNotWritten", 4, 0, "Could not write RIFF 'fact' data!"));
    rows.push_back(ExportWriteRow("DataChunkNotCreated", 5, 0, "Could not create RIFF data chunk!"));
    rows.push_back(ExportWriteRow("DataNotWritten", 6, 0, "Could not write thewave data!"));
    rows.push_back(ExportWriteRow("DataShort", 6, 1, "Could not write thewave data!"));
    {
        Row r = MakeRow("CopySourceNotOpened", {{"Could not write thewave data!", true}});
        r.prepare = Record;
        r.act = [](Harness& h) { WithFileAway(h.Wave().File(1).path, [&] { SaveConverted(h); }); };
        r.check = [](Harness& h) {
            ExpectNoExport(h);
            ExpectRecordingKept(h);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        Row r = MakeRow("CopySourceReadFails", {{"Could not write thewave data!", true}});
        r.prepare = Record;
        r.act = [](Harness& h) {
            FailRead(0);
            SaveConverted(h);
            ClearFileHooks();
        };
        r.check = [](Harness& h) {
            ExpectNoExport(h);
            ExpectRecordingKept(h);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }
    {
        // Yes to the overwrite question, then a failure: the earlier file stays.
        Row r = MakeRow("EarlierFileKept", {{"Could not write thewave data!", true}});
        r.prepare = Record;
        r.act = [](Harness& h) {
            std::FILE* f = std::fopen(ExportPath(h).c_str(), "w");
            std::fputs("an earlier take", f);
            std::fclose(f);
            h.AnswerNextBox(platform::MessageAnswer::Yes);
            FailWrite(6);
            SaveConverted(h);
            ClearFileHooks();
        };
        r.check = [](Harness& h) {
            ASSERT_FALSE(h.Ui().Messages().empty());
            EXPECT_EQ(h.Ui().Messages().front().caption, kQuestionCaption);
            EXPECT_EQ(fs::file_size(ExportPath(h)), 15u);
            fs::remove(ExportPath(h));
            ExpectNoExport(h);
            ExpectRecordingKept(h);
        };
        r.cd = kCdStopped;
        rows.push_back(r);
    }

    // The CD transport: open errors go to the status bar, never to a box.
    rows.push_back(CdOpenRow("CdNoDriver", platform::kCdErrorCannotLoadDriver, "MCIERR_CANNOT_LOAD_DRIVER"));
    rows.push_back(CdOpenRow("CdDeviceOpen", platform::kCdErrorDeviceOpen, "MCIERR_DEVICE_OPEN"));
    rows.push_back(CdOpenRow("CdDuplicateAlias", platform::kCdErrorDuplicateAlias, "MCIERR_DUPLICATE_ALIAS"));
    rows.push_back(CdOpenRow("CdHeldElsewhere", platform::kCdErrorMustUseShareable, "The device is already open"));
    rows.push_back(CdOpenRow("CdOtherOpenError", platform::kCdErrorHardware, "Unknown open error"));
    {
        Row r = MakeRow("CdNoDisc", {});
        r.before = [](Harness& h) { h.Disc().RemoveDisc(); };
        r.act = [](Harness& h) {
            EXPECT_EQ(h.Text(2), "No Disk!");
            h.Advance(1000);
            h.Click(ids::kCdPlay);  // a play that fails: nothing changes, nothing shown
            h.Advance(1000);
        };
        r.check = [](Harness& h) { EXPECT_TRUE(h.ListItems(ids::kTrackList).empty()); };
        r.cd = CdExpect{true, false, false, "No Disk"};
        rows.push_back(r);
    }
    {
        Row r = MakeRow("CdDiscTakenOutWhilePlaying", {});
        r.act = [](Harness& h) {
            h.Click(ids::kCdPlay);
            h.Advance(2500);
            h.Disc().RemoveDisc();
            h.Advance(1000);
            h.Click(ids::kCdStop);  // Stop with no disc: the flags follow, the drive cannot
            h.Click(ids::kCdPlay);  // and Play fails
        };
        r.check = [](Harness& h) {
            // The old disc's list stays until another is read.
            EXPECT_EQ(h.ListItems(ids::kTrackList).size(), 5u);
        };
        r.cd = CdExpect{true, false, false, "No Disk"};
        rows.push_back(r);
    }
    {
        // Rec with no disc: the CD play fails, the recording of silence runs.
        Row r = MakeRow("RecWithNoDisc", {});
        r.before = [](Harness& h) { h.Disc().RemoveDisc(); };
        r.act = Record;
        r.check = [](Harness& h) { EXPECT_EQ(h.Wave().File(0).length, 22050u); };
        r.cd = CdExpect{true, false, false, nullptr};
        rows.push_back(r);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Shell, FaultsTable, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
