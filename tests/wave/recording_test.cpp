// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave_fixture.h"

namespace wavetest {
namespace {

using platform::sim::SimCall;

std::vector<uint8_t> Signal(uint64_t from, uint64_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (uint64_t i = 0; i < bytes; ++i) v[i] = SignalByte(from + i);
    return v;
}

class RecordingTest : public WaveEngineTest {
protected:
    void SetUp() override {
        WaveEngineTest::SetUp();
        SetFormat(3, 1);  // 44100 Hz 16-bit: a buffer is 0.73 s
        FeedSignal();
    }
};

// Three buffers and a part: the file holds every delivered byte in order and the
// conversion stretches it by the first step (20 %).
TEST_F(RecordingTest, WholeRecordingKeepsEveryDeliveredByte) {
    ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
    EXPECT_EQ(player->State(), wave::WaveState::Recording);
    EXPECT_EQ(player->DeviceOpen(), 1);
    ui.Advance(2600);
    player->StopRecording();
    ui.Advance(5);

    const uint64_t delivered = 2600ull * 44100 / 1000 * 2;  // 229320 = 3 x 64000 + 37320
    EXPECT_EQ(player->File(0).length, delivered);
    EXPECT_EQ(ReadWhole(player->File(0).path), Signal(0, delivered));
    EXPECT_EQ(player->State(), wave::WaveState::Idle);
    EXPECT_EQ(player->DeviceOpen(), 0);
    EXPECT_EQ(player->RecordingAvailable(), 1);
    EXPECT_EQ(devices.OpenInputs(), 0);
    EXPECT_EQ(devices.PreparedHeaders(), 0);
    EXPECT_TRUE(Texts().empty());

    const double stretch = static_cast<double>(player->File(1).length) / player->File(0).length;
    EXPECT_NEAR(stretch, 1.2, 0.03);
    EXPECT_EQ(ReadWhole(player->File(1).path).size(), player->File(1).length);
    EXPECT_EQ(player->File(1).length % 2, 0u);
}

TEST_F(RecordingTest, StopRightAfterStartKeepsTheFewBytes) {
    ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
    ui.Advance(10);
    player->StopRecording();
    ui.Advance(5);
    EXPECT_EQ(player->File(0).length, 441u * 2);
    EXPECT_EQ(ReadWhole(player->File(0).path), Signal(0, 882));
    EXPECT_EQ(player->DeviceOpen(), 0);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RecordingTest, FreeSpaceIsMeasuredOnTheRecordingFilesSystem) {
    // The conversion lowers the figure by what it wrote.
    platform::files::SetFreeBytesOverride(0xFFFFFFFFu);
    Record(800);
    EXPECT_EQ(player->FreeDiskBytes(), 0xFFFFFFFFu - player->File(1).length);
    EXPECT_TRUE(Texts().empty());

    // Unmeasurable: a box and the fallback figure; the recording goes on.
    platform::files::SetFreeBytesOverride(0);
    Record(800);
    EXPECT_EQ(Texts(), std::vector<std::string>{"GetDiskFreeSpace() failing!"});
    EXPECT_EQ(ui.LastMessage()->owner, nullptr);
    EXPECT_EQ(player->File(0).length, 800u * 88200 / 1000);
}

struct FailAfter {
    int okWrites;
    static int64_t Hook(platform::files::FileHandle, uint32_t, void* context) {
        FailAfter& self = *static_cast<FailAfter*>(context);
        return self.okWrites-- > 0 ? platform::files::kRunNormally : -1;
    }
};

TEST_F(RecordingTest, WriteFailureEndsTheRecordingWithWhatWasWritten) {
    FailAfter fail{1};
    ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
    platform::files::SetWriteHook(&FailAfter::Hook, &fail);
    ui.Advance(2000);
    platform::files::SetWriteHook(nullptr, nullptr);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Could not write data to temporary file!"});
    EXPECT_EQ(ui.LastMessage()->owner, nullptr);
    EXPECT_EQ(player->State(), wave::WaveState::Idle);
    EXPECT_EQ(player->DeviceOpen(), 0);
    EXPECT_EQ(player->File(0).length, 64000u);
    EXPECT_EQ(ReadWhole(player->File(0).path), Signal(0, 64000));
}

// Every start failure ends Idle with the input device closed again, including a
// first buffer that cannot be queued (which otherwise left the device open).
TEST_F(RecordingTest, StartFailuresLeaveTheEngineIdleAndTheDeviceClosed) {
    struct Case {
        const char* name;
        SimCall call;
        int afterCalls;
        int result;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"open", SimCall::InOpen, 0, wave::kRecordInputNotOpened, {"Could not open the input device for recording!"}},
        {"prepare header 1", SimCall::InPrepare, 1, wave::kRecordHeadersNotPrepared, {"Could not prepare wave recording header!"}},
        {"queue buffer 0", SimCall::InAddBuffer, 0, wave::kRecordFirstBufferNotQueued, {"Error waveInAddBuffer!"}},
        {"start", SimCall::InStart, 0, wave::kRecordNotStarted, {"Could not start wave recording!"}},
        {"queue buffer 1", SimCall::InAddBuffer, 1, wave::kRecordSecondBufferNotQueued, {"Error waveInAddBuffer!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.ClearMessages();
        devices.ClearFaults();
        devices.InjectFault(c.call, platform::kWaveErrorGeneric, 1, c.afterCalls);
        EXPECT_EQ(player->StartRecording(), c.result);
        ui.Advance(50);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(player->State(), wave::WaveState::Idle);
        EXPECT_EQ(player->DeviceOpen(), 0);
        EXPECT_EQ(devices.OpenInputs(), 0);
        EXPECT_EQ(player->File(0).handle, platform::files::kInvalidFile);
    }
    // The device is usable again afterwards, for playback as for recording.
    devices.ClearFaults();
    ui.ClearMessages();
    Record(100);
    EXPECT_EQ(player->File(0).length, 100u * 88200 / 1000);
    EXPECT_TRUE(Texts().empty());
}

// Failures while finishing are reported and finishing goes on; a reset the
// device refuses still ends the recording, at the next full buffer.
TEST_F(RecordingTest, FinishingFailuresAreReportedAndFinishingGoesOn) {
    struct Case {
        SimCall call;
        int afterCalls;
        const char* text;
    };
    const Case cases[] = {
        {SimCall::InUnprepare, 0, "Error in waveInUnprepareHeader[0]!"},
        {SimCall::InUnprepare, 1, "Error in waveInUnprepareHeader[1]!"},
        {SimCall::InClose, 0, "Could not close input device!"},
        {SimCall::InReset, 0, "Could not reset wave in device!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.ClearMessages();
        devices.ClearFaults();
        ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
        ui.Advance(100);
        devices.InjectFault(c.call, platform::kWaveErrorGeneric, 1, c.afterCalls);
        player->StopRecording();
        EXPECT_EQ(player->State(), wave::WaveState::Idle);
        ui.Advance(800);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(player->DeviceOpen(), 0);
        EXPECT_EQ(player->File(0).handle, platform::files::kInvalidFile);
        EXPECT_EQ(player->File(0).length, ReadWhole(player->File(0).path).size());
        EXPECT_GE(player->File(0).length, 100u * 88200 / 1000);
    }
}

TEST_F(RecordingTest, UncreatableRecordingFileIsReportedWithoutOwner) {
    const std::string path = player->File(0).path;
    raw->files[0].path = "/nonexistent-dir/lnt";
    EXPECT_EQ(player->StartRecording(), wave::kRecordFileNotCreated);
    raw->files[0].path = path;
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().front(), "Could not create temporary file!");
    EXPECT_EQ(ui.Messages().front().owner, nullptr);
    EXPECT_EQ(player->DeviceOpen(), 0);
    EXPECT_EQ(devices.OpenInputs(), 0);
    EXPECT_EQ(player->RecordingAvailable(), 1);
}

// After a failed hand-back the device returns the other buffer; its bytes are
// the ones written, not those of the buffer the index still names.
TEST_F(RecordingTest, FailedHandBackWritesTheReturnedBuffer) {
    ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
    devices.InjectFault(SimCall::InAddBuffer);  // buffer 0's hand-back
    ui.Advance(1000);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error waveInAddBuffer!"});
    EXPECT_EQ(player->DeviceOpen(), 0);
    const std::vector<uint8_t> file = ReadWhole(player->File(0).path);
    ASSERT_GT(file.size(), 64000u);
    EXPECT_EQ(player->File(0).length, file.size());
    // Buffer 1 was being filled right after buffer 0 when the reset came.
    EXPECT_EQ(file, Signal(0, file.size()));
}

// A notification still carrying bytes after the recording was finished (a full
// buffer whose notice was queued when Stop came) goes nowhere.
TEST_F(RecordingTest, LateCompletionAfterFinishIsNotWritten) {
    ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
    ui.Advance(100);
    player->StopRecording();
    ui.Advance(5);
    const std::vector<uint8_t> before = ReadWhole(player->File(0).path);
    const uint32_t length = player->File(0).length;

    raw->headers[1]->bytesRecorded = 64000;
    platform::Event late;
    late.type = platform::EventType::WaveInData;
    late.header = raw->headers[1];
    ui.PostEvent(window, late);
    ui.Advance(5);
    EXPECT_EQ(player->File(0).length, length);
    EXPECT_EQ(ReadWhole(player->File(0).path), before);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RecordingTest, UncreatableConvertedFileLeavesTheRecordingPlayable) {
    const std::string converted = player->File(1).path;
    raw->files[1].path = "/nonexistent-dir/fft";
    Record(800);
    raw->files[1].path = converted;
    EXPECT_EQ(Texts(), std::vector<std::string>{"Could not create fft file!"});

    ui.ClearMessages();
    ChoosePlayback(wave::PlaybackMode::OctaveDown);
    raw->cycle = false;
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    PlayToEnd(5000);
    EXPECT_EQ(devices.CapturedBytes().size(), 2u * player->File(0).length);
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
}  // namespace wavetest
