// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/platform/temp_dir.h"

namespace {

// A link planted where the lock goes is not followed: nothing is made
// where it points. (Before the lock is taken: the process keeps it.)
TEST(Process, TheLockIsNeverMadeThroughALink) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "lentaro.lock").c_str()), 0);
    EXPECT_FALSE(platform::process::EarlierInstanceRunning());
    EXPECT_NE(::access((dir / "elsewhere").c_str(), F_OK), 0);
}

TEST(Process, SingleInstanceLock) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    // Another instance holds the lock.
    const int other = ::open((dir / "lentaro.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(platform::process::EarlierInstanceRunning());
    ::close(other);
    // Gone: this one takes the lock and keeps it.
    EXPECT_FALSE(platform::process::EarlierInstanceRunning());
    const int later = ::open((dir / "lentaro.lock").c_str(), O_RDWR);
    ASSERT_GE(later, 0);
    EXPECT_NE(::flock(later, LOCK_EX | LOCK_NB), 0);
    ::close(later);
    EXPECT_FALSE(platform::process::EarlierInstanceRunning());
}

TEST(Process, OwnPathIsThisProgram) {
    const std::string path = platform::process::OwnPath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("test_platform"), std::string::npos) << path;
}

}  // namespace
