// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion service on its own: a job on its worker thread, its notices
// read back on the window's thread in order, the cancel flag, and an end
// that never leaves the worker waiting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/stretch_table.h"
#include "platform/files.h"
#include "session/conversion_service.h"
#include "testing/headless/headless_window_system.h"

namespace {

using Kind = session::ConversionNotice::Kind;

class ConversionServiceTest : public ::testing::Test {
protected:
    platform::headless::HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    std::unique_ptr<session::ConversionService> service;
    std::vector<session::ConversionNotice> read;
    std::function<void(const session::ConversionNotice&)> onNotice;
    platform::WindowHandle window = nullptr;
    std::string folder, recording, converted;

    void SetUp() override {
        window = ui.CreateFromTemplate("Lentaro", nullptr, [this](platform::WindowHandle, const platform::Event& e) {
            if (e.type != platform::EventType::ConversionNotice || !service) return false;
            const session::ConversionNotice n = service->Read(e);
            if (n.kind == Kind::None) return true;
            read.push_back(n);
            if (onNotice) onNotice(n);
            return true;
        });
        service = std::make_unique<session::ConversionService>(window);
        char pattern[] = "/tmp/lentaro-service-XXXXXX";
        folder = mkdtemp(pattern);
        recording = folder + "/lnt";
        converted = folder + "/fft";
        // Three seconds of an 8000 Hz 8-bit tone: a Classic run of many blocks.
        std::vector<uint8_t> bytes(3 * 8000);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(128 + 60 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 8000));
        const platform::files::FileHandle f = platform::files::Create(recording);
        platform::files::Write(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
        platform::files::Close(f);
    }

    void TearDown() override {
        service.reset();
        ui.Reset();
        platform::files::Delete(recording);
        platform::files::Delete(converted);
        ::rmdir(folder.c_str());
    }

    conversion::ConversionRequest Request() {
        conversion::StretchTable table{};
        conversion::FftSizeRow sizes[4]{};
        conversion::FillStretchTable(table);
        conversion::FillFftSizes(sizes);
        conversion::ConversionRequest r;
        conversion::SelectConversionParameters(r, table, sizes, 0, 0, conversion::StretchStep::Longer50, 0);
        r.engine = conversion::ConversionEngine::Classic;
        r.recordingPath = recording.c_str();
        r.convertedPath = converted.c_str();
        r.recordedBytes = 3 * 8000;
        r.bytesPerSample = 1;
        r.freeDiskBytes = 0xFFFFFFFF;
        return r;
    }

    // The window's thread takes each notice as it comes, until the job's end.
    void ReadToTheEnd() {
        while (service->Running()) {
            service->WaitForNotice();
            ui.PumpEvents();
        }
    }
};

TEST_F(ConversionServiceTest, NoticesArriveInOrderAndTheEndSaysWhatWasMade) {
    service->SetLockstep(true);
    ASSERT_TRUE(service->Start(Request(), 7));
    EXPECT_TRUE(service->Running());
    EXPECT_FALSE(service->Start(Request(), 8));  // one job at a time
    ReadToTheEnd();
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read.front().kind, Kind::Opened);
    EXPECT_NE(read.front().text.find(" % left!"), std::string::npos) << read.front().text;
    for (size_t i = 1; i + 1 < read.size(); ++i) EXPECT_EQ(read[i].kind, Kind::Progress) << i;
    for (const auto& n : read) EXPECT_EQ(n.job, 7u);
    const session::ConversionNotice& end = read.back();
    ASSERT_EQ(end.kind, Kind::Finished);
    EXPECT_TRUE(end.result.ran);
    EXPECT_EQ(end.result.end, conversion::ConversionEnd::Finished);
    EXPECT_EQ(end.result.step, conversion::StretchStep::Longer50);
    EXPECT_GT(end.result.writtenBytes, 3u * 8000);
    EXPECT_FALSE(service->Running());
}

TEST_F(ConversionServiceTest, CancelAtTheFirstNoticeEndsTheJobCancelled) {
    service->SetLockstep(true);
    onNotice = [this](const session::ConversionNotice&) { service->Cancel(); };
    ASSERT_TRUE(service->Start(Request(), 1));
    ReadToTheEnd();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().kind, Kind::Finished);
    EXPECT_EQ(read.back().result.end, conversion::ConversionEnd::Cancelled);
    EXPECT_LE(read.size(), 3u);  // opened, at most one update, the end
    // The next job starts afresh: not cancelled.
    read.clear();
    onNotice = nullptr;
    ASSERT_TRUE(service->Start(Request(), 2));
    ReadToTheEnd();
    EXPECT_EQ(read.back().result.end, conversion::ConversionEnd::Finished);
}

// A job whose notices are never read (the window is busy, or gone) ends when
// the service does, without the worker waiting for ever.
TEST_F(ConversionServiceTest, ShutdownEndsAJobWaitingForItsNoticesToBeRead) {
    service->SetLockstep(true);
    ASSERT_TRUE(service->Start(Request(), 3));
    service->WaitForNotice();  // the worker now waits for it to be read
    service->Shutdown();
    EXPECT_FALSE(service->Running());
    ui.PumpEvents();  // what it posted is dropped
    EXPECT_TRUE(read.empty());
    // And it takes a new job afterwards.
    ASSERT_TRUE(service->Start(Request(), 4));
    ReadToTheEnd();
    EXPECT_EQ(read.back().result.end, conversion::ConversionEnd::Finished);
}

TEST_F(ConversionServiceTest, AFileThatCannotBeOpenedEndsWithoutRunning) {
    conversion::ConversionRequest r = Request();
    const std::string missing = folder + "/no-such-folder/fft";
    r.convertedPath = missing.c_str();
    ASSERT_TRUE(service->Start(r, 5));
    ReadToTheEnd();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().kind, Kind::Finished);
    EXPECT_FALSE(read.back().result.ran);
}

}  // namespace
