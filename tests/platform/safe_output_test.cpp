// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/safe_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/platform/killed_child.h"
#include "tests/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

// Drives files::SafeOutput against real files, links and special nodes in a temporary directory,
// then inspects what is on the disk. A save is Begin on the target, Write on the handle and
// Commit; the fixture's Save wraps these three steps, and the tests that must stop before Commit
// use the object directly. Results are judged by content, mode bits and a sorted directory
// listing, so a stray temporary file shows up as well as wrong bytes.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// stat follows links, so for a link this is the mode of the file behind it. The mask drops the
// file type and keeps the permission bits along with setuid, setgid and sticky.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class SafeOutputTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string reason;

    // Writes `text` to `target` through a SafeOutput; the reason on failure.
    bool Save(const std::string& target, const std::string& text, const std::string& mustDiffer = {}) {
        // Local to the call, so its destructor has run by the time Save returns and the caller can
        // list the directory, whether the save worked or failed.
        files::SafeOutput out;
        if (!out.Begin(target, reason, mustDiffer)) return false;
        // EXPECT and not ASSERT: a fatal assertion returns void, which does not compile in a
        // function returning bool.
        EXPECT_EQ(files::Write(out.Handle(), text.data(), static_cast<uint32_t>(text.size())),
                  static_cast<int64_t>(text.size()));
        return out.Commit(reason);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // The iterator gives names in no particular order, hence the sort. It does report names
        // starting with a dot, so hidden temporary files are part of the comparison.
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SafeOutputTest, NewFileGetsThePlainModeAndNothingElseIsLeft) {
    // A new file's plain mode is 0666 less the umask: 0666 & ~027 = 0640. The umask belongs to the
    // whole process, so it is put back right after the save; the EXPECT between the two cannot
    // return early and skip that.
    const mode_t old = ::umask(027);
    EXPECT_TRUE(Save(dir / "new.wav", "abc")) << reason;
    ::umask(old);
    EXPECT_EQ(Slurp(dir / "new.wav"), "abc");
    EXPECT_EQ(ModeOf(dir / "new.wav"), 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"new.wav"});
}

TEST_F(SafeOutputTest, ExistingFileKeepsItsPermissionBits) {
    // 0604 gives others more than the group, which no common umask produces, so a default mode
    // cannot pass for a preserved one.
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        Put(dir / "old.wav", "old");
        ASSERT_EQ(::chmod((dir / "old.wav").c_str(), mode), 0);
        EXPECT_TRUE(Save(dir / "old.wav", "new")) << reason;
        EXPECT_EQ(Slurp(dir / "old.wav"), "new");
        EXPECT_EQ(ModeOf(dir / "old.wav"), mode);
    }
}

TEST_F(SafeOutputTest, LinksStayLinksAndTheirTargetReceivesTheResult) {
    fs::create_directories(dir / "elsewhere");
    Put(dir / "elsewhere/real.wav", "old");
    struct Case { const char* link; std::string to; std::string receiver; };
    // The order of the rows matters: chain.wav points at absolute.wav, which the first row
    // creates. The receiver of dangling.wav does not exist until the save makes it.
    const Case cases[] = {
        {"absolute.wav", dir / "elsewhere/real.wav", dir / "elsewhere/real.wav"},
        {"relative.wav", "elsewhere/real.wav", dir / "elsewhere/real.wav"},
        {"chain.wav", "absolute.wav", dir / "elsewhere/real.wav"},
        {"dangling.wav", "elsewhere/created.wav", dir / "elsewhere/created.wav"},
    };
    for (const Case& c : cases) {
        const std::string link = dir / c.link;
        fs::create_symlink(c.to, link);
        // The link's own name is the content. Three rows end in the same real.wav, and a distinct
        // text proves that this row's save arrived, not an earlier one's.
        EXPECT_TRUE(Save(link, c.link)) << c.link << ": " << reason;
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(fs::read_symlink(link), c.to) << c.link;
        EXPECT_EQ(Slurp(c.receiver), c.link);
    }
    // Looks beside the real file and not beside the link, since that is the folder in which the
    // result has to appear.
    for (const auto& e : fs::directory_iterator(dir / "elsewhere"))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file was left: " << e.path();
}

TEST_F(SafeOutputTest, TargetsThatAreNotRegularFilesAreRefusedAndUntouched) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directories(dir / "folder");
    const std::string socketPath = dir / "sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding is enough to create the socket's node in the directory; nobody has to listen on it.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A null device of the test's own (as root): a fault must never reach the system's.
    const bool device = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::create_symlink("null", dir / "null-link");

    struct Case { std::string target; const char* reason; fs::file_type type; };
    const Case cases[] = {
        {dir / "fifo", "FIFO", fs::file_type::fifo},
        {dir / "folder", "folder", fs::file_type::directory},
        {dir / "sock", "socket", fs::file_type::socket},
        {dir / "null", "device", fs::file_type::character},
        {dir / "null-link", "device", fs::file_type::character},
    };
    // Taken once all the special nodes exist, so the later comparison shows only what the refused
    // saves added or removed.
    const std::vector<std::string> before = Entries();
    for (const Case& c : cases) {
        // Without the privilege for mknod there is no device node, and null-link dangles, so both
        // character rows are left out.
        if (!device && c.type == fs::file_type::character) continue;
        EXPECT_FALSE(Save(c.target, "x")) << c.target;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        // fs::status follows links, so the null-link row checks that the device behind it is still
        // a device and was not replaced by a regular file.
        EXPECT_EQ(fs::status(c.target).type(), c.type) << c.target;
    }
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    ::close(s);
}

TEST_F(SafeOutputTest, TheInputItselfIsRefusedHoweverItIsNamed) {
    Put(dir / "in.wav", "input");
    fs::create_symlink("in.wav", dir / "link.wav");
    fs::create_hard_link(dir / "in.wav", dir / "hard.wav");
    // The hard link is the hard case: it has a path of its own and no link to resolve, so
    // comparing resolved paths would not recognise it as the input.
    for (const std::string& target : {dir / "in.wav", dir / "link.wav", dir / "hard.wav"}) {
        EXPECT_FALSE(Save(target, "x", dir / "in.wav")) << target;
        EXPECT_NE(reason.find("input"), std::string::npos) << reason;
    }
    // The same check with the roles swapped: here the input is named through a link and the target
    // directly.
    EXPECT_FALSE(Save(dir / "in.wav", "x", dir / "link.wav"));
    EXPECT_EQ(Slurp(dir / "in.wav"), "input");
    // Naming an input must not block a save to a different file.
    EXPECT_TRUE(Save(dir / "other.wav", "x", dir / "in.wav")) << reason;
}

TEST_F(SafeOutputTest, AnyNameTheFileSystemTakesWorks) {
    // The temporary name does not grow with the target's.
    const std::string longName(255, 'n');
    // 255 bytes is the usual limit for one name, so a temporary name built by adding to the
    // target's would be too long to create.
    EXPECT_TRUE(Save(dir / longName, "long")) << reason;
    EXPECT_EQ(Slurp(dir / longName), "long");
    EXPECT_EQ(Entries(), std::vector<std::string>{longName});
}

// Until the commit the file has no name where the file system allows it, so
// a writer killed on the way leaves nothing; else each has a fresh private
// name of fixed length beside the target.
TEST_F(SafeOutputTest, AWriterKilledBeforeItsCommitLeavesNothingOrAPrivateFreshName) {
    // Asks the file system itself whether it supports unnamed files; the answer selects which half
    // of the test applies.
    const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
    const bool unnamedFiles = probe >= 0;
    if (probe >= 0) ::close(probe);
    // Two outputs open on one target at the same time, so that temporary names, where they are
    // needed, have to differ.
    files::SafeOutput a, b;
    ASSERT_TRUE(a.Begin(dir / "x.wav", reason));
    ASSERT_TRUE(b.Begin(dir / "x.wav", reason));
    EXPECT_EQ(a.TempPath().empty(), unnamedFiles);
    if (!unnamedFiles) {
        EXPECT_NE(a.TempPath(), b.TempPath());
        EXPECT_EQ(fs::path(a.TempPath()).parent_path(), fs::path(dir.path()));
        EXPECT_EQ(fs::path(a.TempPath()).filename().string().size(), fs::path(b.TempPath()).filename().string().size());
        EXPECT_LT(fs::path(a.TempPath()).filename().string().size(), 32u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(a.TempPath())));
        EXPECT_EQ(ModeOf(a.TempPath()), 0600u);
        // Skipping returns from the test here, so the part with the killed child runs only where
        // unnamed files exist.
        GTEST_SKIP() << "this file system has no unnamed files";
    }
    // Both outputs are still open at this point and yet the directory lists nothing.
    EXPECT_TRUE(Entries().empty());

    EXPECT_TRUE(RunThenKill([&] {
        files::SafeOutput out;
        std::string why;
        const std::string block(1 << 20, 'x');
        return out.Begin(dir / "killed.wav", why) &&
               files::Write(out.Handle(), block.data(), static_cast<uint32_t>(block.size())) > 0;
    }));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SafeOutputTest, AnAbandonedOutputLeavesTheTargetAsItWas) {
    Put(dir / "keep.wav", "keep");
    {
        // The inner scope ends without a Commit, so the destructor alone has to discard the
        // half-written data.
        files::SafeOutput out;
        ASSERT_TRUE(out.Begin(dir / "keep.wav", reason));
        ASSERT_EQ(files::Write(out.Handle(), "half", 4), 4);
    }
    EXPECT_EQ(Slurp(dir / "keep.wav"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.wav"});
    // A missing folder is refused with the system's reason, on one line.
    EXPECT_FALSE(Save(dir / "no/such/folder/x.wav", "x"));
    EXPECT_EQ(reason, std::strerror(ENOENT));
}

TEST_F(SafeOutputTest, FileIsSyncedBeforeTheRenameAndTheFolderAfter) {
    struct Trail {
        std::vector<std::string> events;
        std::string target;
    } trail;
    trail.target = dir / "synced.wav";
    files::SetSyncObserver(
        [](const std::string& path, bool folder, void* context) {
            auto& t = *static_cast<Trail*>(context);
            // The rename has not happened at the file's sync, and has at the folder's.
            const bool renamed = fs::exists(t.target);
            // Gives texts such as "file before <dir>". The file's sync is logged by its folder
            // because the name of a temporary file is not predictable.
            t.events.push_back(std::string(folder ? "folder " : "file ") + (renamed ? "after " : "before ") +
                               (folder ? path : fs::path(path).parent_path().string()));
        },
        &trail);
    EXPECT_TRUE(Save(trail.target, "x")) << reason;
    // The observer holds a pointer to the local trail, so it is taken off before the trail goes
    // out of scope.
    files::SetSyncObserver(nullptr, nullptr);
    // Comparing the whole list also fails on an extra sync or a swapped order.
    EXPECT_EQ(trail.events, (std::vector<std::string>{"file before " + dir.path(), "folder after " + dir.path()}));
}

}  // namespace
