// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/faults.h"

namespace {

namespace profile = platform::profile;
namespace files = platform::files;

// Checks the settings file through its public calls and through its raw bytes. The fixture points
// XDG_CONFIG_HOME into a temporary folder, so each test begins without a settings file and makes
// its own with WriteFile or by a first WriteString. Read goes through the profile code, while
// FileText goes round it, so a test can tell a wrong parse from a wrong write. The later tests put
// the file into states that must not be overwritten and compare its bytes, type or inode before
// and after.
class Profile : public ::testing::Test {
protected:
    TempDir dir;
    // Uses dir, so it has to be declared after it.
    ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};

    // The buffer starts full of '#', so a terminator that was not written shows up at out[n]. The
    // returned n is the length without the terminator.
    std::string Read(const char* section, const char* key, const char* fallback, size_t size = 64) {
        std::string out(size, '#');
        const size_t n = profile::GetString(section, key, fallback, out.data(), size);
        EXPECT_EQ(out[n], '\0');
        return out.substr(0, n);
    }
    // Reads the bytes as they are on disk. A missing file gives an empty string.
    std::string FileText() {
        std::ifstream in(profile::FilePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A stream does not make folders, so the folder comes first. The unnamed stream is closed at
    // the end of its statement, which puts the text on disk before the next call looks at it.
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(dir / "config");
        std::ofstream(profile::FilePath()) << text;
    }
};

TEST_F(Profile, LivesInTheConfigFolder) {
    EXPECT_EQ(profile::FilePath(), dir / "config/LENTARO.INI");
    // An empty variable counts as unset, so the path falls back to .config under HOME.
    ScopedEnv unset("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", dir / "home");
    EXPECT_EQ(profile::FilePath(), dir / "home/.config/LENTARO.INI");
}

TEST_F(Profile, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Read("Wave Settings", "FFT Size", "1"), "1");
    WriteFile("[Wave Settings]\nFFT Size=3\n");
    EXPECT_EQ(Read("CD Settings", "Focus On Stop", "0"), "0");
    EXPECT_EQ(Read("Wave Settings", "Play File", "1"), "1");
    EXPECT_EQ(Read("Wave Settings", "FFT Size", "1"), "3");
    // A null default reads as an empty string.
    EXPECT_EQ(Read("Wave Settings", "Play File", nullptr), "");
}

TEST_F(Profile, ResultIsCutToTheBufferAndTerminated) {
    WriteFile("[CD Settings]\nFocus On Stop=12\n");
    // Two bytes hold one character and the terminator: "12" is cut to "1". A default is cut in the
    // same way, "-1" to "-".
    EXPECT_EQ(Read("CD Settings", "Focus On Stop", "0", 2), "1");
    EXPECT_EQ(Read("CD Settings", "Missing", "-1", 2), "-");
    char out[1] = {'#'};
    // One byte has room for the terminator alone, which must replace the '#'.
    EXPECT_EQ(profile::GetString("CD Settings", "Focus On Stop", "0", out, 1), 0u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(profile::GetString("CD Settings", "Focus On Stop", "0", out, 0), 0u);
}

TEST_F(Profile, SectionsAndKeysAreFoundCaseInsensitivelyWithBlanksTrimmed) {
    // Blanks inside the brackets, before the key, round the value and the CR at the line's end are
    // all dropped, so the value reads as "2".
    WriteFile("[  wave settings ]\r\n  fft size =  2 \r\n");
    EXPECT_EQ(Read("Wave Settings", "FFT Size", "1"), "2");
    ASSERT_TRUE(profile::WriteString("WAVE SETTINGS", "FFT SIZE", "0"));
    EXPECT_EQ(Read("Wave Settings", "FFT Size", "1"), "0");
    EXPECT_EQ(FileText().find("2"), std::string::npos);  // replaced, not added
}

TEST_F(Profile, FirstRunWritesTheFileInOrder) {
    const char* writes[][3] = {
        {"CD Settings", "Focus On Stop", "0"},      {"Wave Settings", "FFT Size", "1"},
        {"Wave Settings", "Sample Frequency", "2"}, {"Wave Settings", "Slow Down Factor", "3"},
        {"Wave Settings", "Bits Per Sample", "0"},  {"Wave Settings", "Play File", "1"},
    };
    // Neither the file nor its folder exists yet, so the first write makes both. A section's
    // heading is written once, and its later keys follow in the order they were written.
    for (auto& w : writes) ASSERT_TRUE(profile::WriteString(w[0], w[1], w[2]));
    EXPECT_EQ(FileText(),
              "[CD Settings]\nFocus On Stop=0\n[Wave Settings]\nFFT Size=1\nSample Frequency=2\n"
              "Slow Down Factor=3\nBits Per Sample=0\nPlay File=1\n");
}

TEST_F(Profile, OtherLinesAreKeptAndNewKeysJoinTheirSection) {
    WriteFile("; my notes\n[CD Settings]\nFocus On Stop=0\n\n[Other]\nColour=blue\n");
    ASSERT_TRUE(profile::WriteString("CD Settings", "Volume", "9"));
    ASSERT_TRUE(profile::WriteString("CD Settings", "Focus On Stop", "1"));
    // Volume goes directly after the last key of its section, ahead of the blank line, so the gap
    // before [Other] stays where it was.
    EXPECT_EQ(FileText(), "; my notes\n[CD Settings]\nFocus On Stop=1\nVolume=9\n\n[Other]\nColour=blue\n");
    ASSERT_TRUE(profile::WriteString("CD Settings", "Volume", nullptr));  // no value: the key goes
    EXPECT_EQ(Read("CD Settings", "Volume", "none"), "none");
    EXPECT_EQ(Read("Other", "Colour", ""), "blue");
}

TEST_F(Profile, AFailedWriteLeavesTheOldFileWholeAndNoLeftovers) {
    WriteFile("[CD Settings]\nFocus On Stop=0\n");
    ASSERT_TRUE(profile::WriteString("CD Settings", "Focus On Stop", "1"));
    // Counts what is in the config folder; the path of an entry is not empty, so each adds one.
    auto entries = [&] {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir / "config")) n += !e.path().empty();
        return n;
    };
    EXPECT_EQ(entries(), 1);  // the temporary file was renamed, not left behind
    // With '=' in the key or a line break in the value, a "key=value" line could not be read back
    // as it was given, so both are refused.
    EXPECT_FALSE(profile::WriteString("CD Settings", "Bad=Key", "1"));
    EXPECT_FALSE(profile::WriteString("CD Settings", "Key", "two\nlines"));

    // The file's place is taken by a folder: the rename fails, nothing is left.
    std::filesystem::remove(profile::FilePath());
    std::filesystem::create_directory(profile::FilePath());
    EXPECT_FALSE(profile::WriteString("CD Settings", "Focus On Stop", "1"));
    // The one entry is the folder standing in the file's place.
    EXPECT_EQ(entries(), 1);
}

// Several keys go in together or not at all, and never past the size read back.
TEST_F(Profile, SeveralKeysAreWrittenWholeOrNotAtAll) {
    WriteFile("[Recent Sources]\nSource1=\"/a\"\nPassage1=1 0:01 0:02\n");
    const std::string before = FileText();
    // The first pair is good and the second is not. Source1 must still be "/a" afterwards, so no
    // pair may reach the file before all are checked.
    EXPECT_FALSE(profile::WriteStrings("Recent Sources", {{"Source1", "\"/b\""}, {"Passage1", "bad\nvalue"}}));
    EXPECT_EQ(FileText(), before);
    EXPECT_NE(profile::WriteProblem().find("line break"), std::string::npos);
    // A nullopt value takes its key out, in the same write that changes Source1.
    ASSERT_TRUE(profile::WriteStrings("Recent Sources", {{"Source1", "\"/b\""}, {"Passage1", std::nullopt}}));
    EXPECT_EQ(FileText(), "[Recent Sources]\nSource1=\"/b\"\n");

    // 2 + (1048576 - 4) + 1 = 1048575 bytes, one below 1 MiB. The file can still be read, but a
    // new section and key would carry it over the limit.
    const std::string nearlyFull = "; " + std::string((1 << 20) - 4, 'x') + "\n";
    WriteFile(nearlyFull);
    EXPECT_FALSE(profile::WriteString("Wave Settings", "Play File", "1"));
    EXPECT_NE(profile::WriteProblem().find("larger than 1 MiB"), std::string::npos);
    EXPECT_EQ(FileText(), nearlyFull);
    EXPECT_EQ(profile::Problem(), "") << "still read whole";
}

// A file that cannot be read whole, or is far too large, gives the defaults
// and is never rewritten from what was (not) read.
TEST_F(Profile, AFileThatCannotBeUsedIsNeitherReadNorWritten) {
    const std::string kept = "[Wave Settings]\nFFT Size=3\n[Mine]\nKey=Value\n";
    struct Case { const char* name; std::string text; bool failReads; const char* why; };
    const Case cases[] = {
        {"read error", kept, true, "cannot be read"},
        {"over 1 MiB", kept + std::string(1 << 20, ';'), false, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.text);
        if (c.failReads) FailReadsOf("LENTARO.INI");
        EXPECT_EQ(Read("Wave Settings", "FFT Size", "1"), "1");
        EXPECT_FALSE(profile::WriteString("Wave Settings", "Play File", "1"));
        // Asked while the read fault is still in place: Problem looks at the file as it is now, so
        // after the hook is removed there would be nothing to report.
        const std::string problem = profile::Problem();
        files::SetReadHook(nullptr, nullptr);
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        EXPECT_NE(problem.find(profile::FilePath()), std::string::npos) << problem;
        EXPECT_EQ(FileText(), c.text);
    }
    // Not a regular file: looked at, never opened (a FIFO would wait for a writer).
    std::filesystem::remove(profile::FilePath());
    ASSERT_EQ(::mkfifo(profile::FilePath().c_str(), 0600), 0);
    EXPECT_EQ(Read("Wave Settings", "FFT Size", "1"), "1");
    EXPECT_FALSE(profile::WriteString("Wave Settings", "Play File", "1"));
    EXPECT_NE(profile::Problem().find("not a regular file"), std::string::npos);
    // Still a FIFO, so the refused write did not rename a regular file over it.
    EXPECT_EQ(std::filesystem::status(profile::FilePath()).type(), std::filesystem::file_type::fifo);
    std::filesystem::remove(profile::FilePath());

    // Root may read a file whatever its mode, so the read would not fail there. Mode 0200 lets the
    // owner write but not read.
    if (::geteuid() != 0) {  // a mode that forbids reading, for everyone else
        WriteFile(kept);
        ::chmod(profile::FilePath().c_str(), 0200);
        EXPECT_FALSE(profile::WriteString("Wave Settings", "Play File", "1"));
        EXPECT_NE(profile::Problem().find("cannot be read"), std::string::npos);
        ::chmod(profile::FilePath().c_str(), 0600);
        // The mode has to be put back first, because FileText needs to read the file too.
        EXPECT_EQ(FileText(), kept);
    }
    WriteFile(kept);
    // No read or write comes between, so the earlier complaint is not remembered once the file is
    // usable.
    EXPECT_EQ(profile::Problem(), "");
    std::filesystem::remove(profile::FilePath());
    EXPECT_EQ(profile::Problem(), "");  // a missing file is a first run
}

// Writing a value as it stands does not rewrite the file (a shutdown that
// changed nothing syncs nothing).
TEST_F(Profile, AnUnchangedValueLeavesTheFileAlone) {
    WriteFile("[CD Settings]\nFocus On Stop=1\n");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(profile::FilePath().c_str(), &before), 0);
    ASSERT_TRUE(profile::WriteString("CD Settings", "Focus On Stop", "1"));
    ASSERT_EQ(::stat(profile::FilePath().c_str(), &after), 0);
    // A real write renames a new file into place, which changes the inode; the same inode means
    // that the file was not replaced. The write of "2" below shows the opposite case.
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_TRUE(profile::WriteString("CD Settings", "Focus On Stop", "2"));
    ASSERT_EQ(::stat(profile::FilePath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(FileText(), "[CD Settings]\nFocus On Stop=2\n");
}

TEST_F(Profile, ALinkStaysALinkAndItsFileIsUpdated) {
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles/lentaro.ini") << "[CD Settings]\nFocus On Stop=0\n";
    // The target is relative to the folder holding the link, config, not to the working directory.
    // The write has to follow it and replace the file in dotfiles; a rename onto the link itself
    // would turn it into a plain file.
    std::filesystem::create_symlink("../dotfiles/lentaro.ini", profile::FilePath());
    ASSERT_TRUE(profile::WriteString("CD Settings", "Focus On Stop", "1"));
    EXPECT_TRUE(std::filesystem::is_symlink(profile::FilePath()));
    EXPECT_EQ(Read("CD Settings", "Focus On Stop", "0"), "1");
    std::ifstream in(dir / "dotfiles/lentaro.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[CD Settings]\nFocus On Stop=1\n");

    // A dangling link: its file is made by the first write.
    std::filesystem::remove(dir / "dotfiles/lentaro.ini");
    // The target's folder still exists, only the file is gone, so the write must create it at the
    // far end of the link.
    ASSERT_TRUE(profile::WriteString("CD Settings", "Focus On Stop", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(profile::FilePath()));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "dotfiles/lentaro.ini"));
    EXPECT_EQ(Read("CD Settings", "Focus On Stop", "0"), "2");
}

}  // namespace
