// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"
#include "testing/faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "tests/platform/temp_dir.h"

namespace {

namespace files = platform::files;

// Checks platform::files against real files in a temporary directory that each test gets through
// its own fixture object. Plain tests compare return values with what the file system then holds,
// while others install hooks or overrides to produce failures that are hard to cause for real.
// Those settings are made through free functions and outlive the fixture, so TearDown resets them
// even when an ASSERT ends a test early. The hooks also keep a pointer to a local of the test
// body, another reason to clear them before anything else reads or writes.
class Files : public ::testing::Test {
protected:
    TempDir dir;
    void TearDown() override {
        files::SetWriteHook(nullptr, nullptr);
        files::SetReadHook(nullptr, nullptr);
        files::ClearFreeBytesOverride();
        files::SetTempFileFailure(false);
    }
};

TEST_F(Files, TempDirectoryFollowsTmpdirWithoutATrailingSlash) {
    {
        // Two slashes are added so that stripping only one would still fail.
        ScopedEnv env("TMPDIR", dir.path() + "//");
        EXPECT_EQ(files::TempDirectory(), dir.path());
    }
    ScopedEnv env("TMPDIR", "");
    EXPECT_EQ(files::TempDirectory(), "/tmp");
}

TEST_F(Files, TempFilesAreNewEmptyPrivateAndUnique) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        ASSERT_TRUE(files::CreateTempFile(dir.path(), "lnt", path));
        // With a start position of 0, rfind can match only at index 0, so this is a prefix test.
        EXPECT_EQ(path.rfind(dir.path() + "/lnt", 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        names.insert(path);
    }
    // The set collapses repeats, so 20 entries mean 20 different names. The earlier files still
    // exist while later ones are made.
    EXPECT_EQ(names.size(), 20u);
}

TEST_F(Files, TempFileFailureLeavesThePathAlone) {
    // The marker must survive all three failures: a missing folder, a prefix containing a slash,
    // and the forced failure.
    std::string path = "untouched";
    EXPECT_FALSE(files::CreateTempFile(dir / "missing", "fft", path));
    EXPECT_FALSE(files::CreateTempFile(dir.path(), "../x", path));
    files::SetTempFileFailure(true);
    EXPECT_FALSE(files::CreateTempFile(dir.path(), "fft", path));
    EXPECT_EQ(path, "untouched");
    files::SetTempFileFailure(false);
    EXPECT_TRUE(files::CreateTempFile(dir.path(), "fft", path));
}

TEST_F(Files, FreeBytesMeasuresTheHoldingFileSystem) {
    EXPECT_GT(files::FreeBytes(dir.path()), 0u);
    EXPECT_GT(files::FreeBytes(dir / "not-yet-made.wav"), 0u);  // its folder is measured
    EXPECT_EQ(files::FreeBytes("/no/such/folder/file"), 0u);
    // The override wins even for a folder that can be measured.
    files::SetFreeBytesOverride(1234);
    EXPECT_EQ(files::FreeBytes(dir.path()), 1234u);
}

TEST_F(Files, ReadWriteSeekTellTheTruth) {
    const std::string path = dir / "data";
    files::FileHandle f = files::Create(path);
    ASSERT_NE(f, files::kInvalidFile);
    EXPECT_EQ(files::Write(f, "abcdef", 6), 6);
    char one;
    EXPECT_EQ(files::Read(f, &one, 1), -1);  // write-only handle
    EXPECT_TRUE(files::Close(f));
    EXPECT_FALSE(files::Close(files::kInvalidFile));

    f = files::OpenRead(path);
    ASSERT_NE(f, files::kInvalidFile);
    char buf[8] = {};
    // Six bytes less the two skipped leave four, so the request for eight returns 4.
    EXPECT_TRUE(files::Seek(f, 2));
    EXPECT_EQ(files::Read(f, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(files::Read(f, buf, 8), 0);  // end of file
    EXPECT_EQ(files::Write(f, "x", 1), -1);  // read-only handle
    files::Close(f);

    EXPECT_EQ(files::OpenRead(dir / "absent"), files::kInvalidFile);
    EXPECT_EQ(files::OpenReadWrite(dir / "absent"), files::kInvalidFile);
    EXPECT_EQ(files::Read(files::kInvalidFile, buf, 1), -1);
    EXPECT_TRUE(files::Exists(path));
    EXPECT_TRUE(files::Delete(path));
    EXPECT_FALSE(files::Exists(path));
    EXPECT_FALSE(files::Delete(path));
}

TEST_F(Files, CreateEmptiesAnExistingFile) {
    const std::string path = dir / "data";
    files::FileHandle f = files::Create(path);
    files::Write(f, "abc", 3);
    files::Close(f);
    // Nothing is written here, so the size of 0 comes from Create alone.
    files::Close(files::Create(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

struct Forced {
    int64_t result;
    int calls = 0;
};
// Ignores the handle and requested size, so one function can serve as both read and write hook.
// The result picks the outcome: -1 fails, 3 shortens the transfer, and kRunNormally lets it go
// ahead.
int64_t ForceHook(files::FileHandle, uint32_t, void* context) {
    auto* forced = static_cast<Forced*>(context);
    ++forced->calls;
    return forced->result;
}

TEST_F(Files, HooksForceErrorsAndShortCounts) {
    const std::string path = dir / "data";
    files::FileHandle f = files::Create(path);
    Forced shortWrite{3};
    files::SetWriteHook(ForceHook, &shortWrite);
    EXPECT_EQ(files::Write(f, "abcdef", 6), 3);
    Forced failing{-1};
    files::SetWriteHook(ForceHook, &failing);
    EXPECT_EQ(files::Write(f, "abcdef", 6), -1);
    Forced normal{files::kRunNormally};
    files::SetWriteHook(ForceHook, &normal);
    EXPECT_EQ(files::Write(f, "gh", 2), 2);
    files::SetWriteHook(nullptr, nullptr);
    files::Close(f);
    // Three bytes from the short write, none from the failed one and two from the normal one:
    // "abcgh".
    EXPECT_EQ(std::filesystem::file_size(path), 5u);  // a short write stores what it reports

    f = files::OpenRead(path);
    char buf[8];
    files::SetReadHook(ForceHook, &failing);
    EXPECT_EQ(files::Read(f, buf, 5), -1);
    files::SetReadHook(ForceHook, &shortWrite);
    EXPECT_EQ(files::Read(f, buf, 5), 3);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    files::Close(f);
    // The same object served one write and one read, hence 2.
    EXPECT_EQ(failing.calls, 2);
}

}  // namespace
