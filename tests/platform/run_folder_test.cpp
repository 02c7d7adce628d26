// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/files.h"
#include "tests/platform/killed_child.h"
#include "tests/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

class RunFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv tmp{"TMPDIR", dir.path()};
    const std::string parent = dir / ("lentaro-" + std::to_string(::geteuid()));

    void TearDown() override { files::RemoveRunFolder(); }

    // What a run killed with SIGKILL leaves: its folder and its files, with
    // nobody holding the folder's lock.
    std::string KilledRun() {
        std::set<std::string> before;
        for (const auto& e : fs::directory_iterator(parent)) before.insert(e.path().string());
        EXPECT_TRUE(RunThenKill([] {
            std::string path;
            return files::CreateTempFile(files::RunFolder(), "lnt", path);
        }));
        for (const auto& e : fs::directory_iterator(parent))
            if (!before.count(e.path().string())) return e.path().string();
        return {};
    }
};

TEST_F(RunFolderTest, IsPrivateToTheUserAndHoldsTheTemporaryFiles) {
    const std::string folder = files::RunFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(parent));
    EXPECT_EQ(files::RunFolder(), folder);  // one for the run
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(parent).permissions(), fs::perms::owner_all);
    std::string path;
    ASSERT_TRUE(files::CreateTempFile(folder, "fft", path));
    EXPECT_TRUE(files::IsRunFileName(fs::path(path).filename().string()));

    // Removed once its files are gone, not before.
    files::RemoveRunFolder();
    EXPECT_TRUE(fs::exists(folder));
    files::Delete(path);
    files::RemoveRunFolder();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_NE(files::RunFolder(), folder);  // a new one on the next use
}

// The next start removes what a killed run left, and nothing that is not
// Lentaro's: not a foreign file in the dead run's folder, not a file of
// Lentaro's name outside it, not the folder of a run that is still alive.
TEST_F(RunFolderTest, WhatAKilledRunLeftIsRemovedByTheNextStartAndNothingElse) {
    ASSERT_FALSE(files::RunFolder().empty());
    const std::string killed = KilledRun();
    ASSERT_FALSE(killed.empty());
    const std::string killedWithForeign = KilledRun();
    ASSERT_FALSE(killedWithForeign.empty());
    std::ofstream(killedWithForeign + "/notes.txt") << "mine";
    std::ofstream(killedWithForeign + "/lntABCDEF") << "audio";
    std::ofstream(dir / "lntABCDEF") << "someone else's";
    fs::create_directory(parent + "/run-alive1");
    std::ofstream(parent + "/run-alive1/fftABCDEF") << "in use";
    const int alive = ::open((parent + "/run-alive1").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(alive, LOCK_EX), 0);

    files::RemoveRunFolder();  // this process's own folder goes, so the next use is a start
    ASSERT_FALSE(files::RunFolder().empty());
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(killedWithForeign + "/notes.txt"));
    EXPECT_FALSE(fs::exists(killedWithForeign + "/lntABCDEF"));
    EXPECT_TRUE(fs::exists(dir / "lntABCDEF"));
    EXPECT_TRUE(fs::exists(parent + "/run-alive1/fftABCDEF"));
    ::close(alive);
}

TEST_F(RunFolderTest, AParentThatIsNotTheUsersAloneIsNotUsed) {
    fs::create_directory(parent);
    fs::create_directory(parent + "/run-planted");
    std::ofstream(parent + "/run-planted/lntABCDEF") << "x";
    ::chmod(parent.c_str(), 0777);
    std::string why;
    EXPECT_EQ(files::RunFolder(&why), "");
    EXPECT_NE(why.find(parent), std::string::npos) << why;
    EXPECT_NE(why.find("alone"), std::string::npos) << why;
    EXPECT_TRUE(fs::exists(parent + "/run-planted/lntABCDEF"));

    fs::remove_all(parent);
    fs::create_symlink(dir / "elsewhere", parent);
    fs::create_directory(dir / "elsewhere");
    EXPECT_EQ(files::RunFolder(&why), "");
    EXPECT_NE(why.find("link"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(RunFolderTest, ATemporaryDirectoryTooLongIsRefusedWithAReason) {
    std::string deep = dir.path();
    while (deep.size() < 5000) deep += "/" + std::string(200, 'd');
    ScopedEnv longTmp("TMPDIR", deep);
    std::string why;
    EXPECT_EQ(files::RunFolder(&why), "");
    EXPECT_NE(why.find(std::strerror(ENAMETOOLONG)), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
}

}  // namespace
