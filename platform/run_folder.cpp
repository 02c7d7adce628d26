// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace platform::files {

namespace {

constexpr const char* kRunPrefix = "run-";

struct Run {
    std::string base;    // the temporary directory it was made in
    std::string folder;  // empty while there is none
    int lock = -1;       // the folder, open and locked for the life of the run
    pid_t owner = 0;     // a forked child that exits leaves it alone
    bool removalAtExit = false;
    std::string lastWarning;
};

Run run;

void Warn(const std::string& text, std::string* why) {
    if (why) {
        *why = text;
        return;
    }
    if (text == run.lastWarning) return;
    run.lastWarning = text;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// Removes Lentaro's own files of a run folder, then the folder, which stays
// when anything else is in it.
void Clear(const std::string& folder) {
    for (const std::string& name : Names(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (IsRunFileName(name) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
}

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A run holds a lock on its folder for as long as it lives; a folder whose
// lock can be taken belongs to a run that ended without its shutdown. Where
// the file system cannot lock, every folder counts as alive.
void RemoveDeadRuns(const std::string& parent) {
    for (const std::string& name : Names(parent)) {
        if (name.rfind(kRunPrefix, 0) != 0) continue;
        const std::string folder = parent + "/" + name;
        const int fd = OpenFolder(folder);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) Clear(folder);
        ::close(fd);
    }
}

// The per-user parent, made when missing; only one that is ours alone is used.
int OpenParent(const std::string& parent, std::string& why) {
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return -1;
    }
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const std::string error = std::strerror(errno);
        struct stat st {};
        why = ::lstat(parent.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "it is a link" : error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        why = "it is not a folder of this user's alone";
        return -1;
    }
    return fd;
}

void Forget() {
    if (run.lock >= 0) ::close(run.lock);
    run.lock = -1;
    run.folder.clear();
    run.base.clear();
}

// At exit whatever this run's files are left go with its folder.
void RemoveAtExit() {
    if (run.folder.empty() || run.owner != ::getpid()) return;
    Clear(run.folder);
    Forget();
}

bool MakeRun(const std::string& base, std::string* reason) {
    const std::string parent = base + "/lentaro-" + std::to_string(::geteuid());
    std::string why;
    const int parentFd = OpenParent(parent, why);
    if (parentFd < 0) {
        Warn("no folder for temporary files in '" + parent + "': " + why, reason);
        return false;
    }
    // Cleaners and makers take turns, so no run is seen between making its
    // folder and locking it.
    while (::flock(parentFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    RemoveDeadRuns(parent);
    std::string folder = parent + "/" + kRunPrefix + "XXXXXX";
    const bool made = ::mkdtemp(folder.data()) != nullptr;
    const int saved = errno;
    const int lock = made ? OpenFolder(folder) : -1;
    if (lock >= 0) ::flock(lock, LOCK_EX | LOCK_NB);
    ::flock(parentFd, LOCK_UN);
    ::close(parentFd);
    if (!made) {
        Warn("no folder for temporary files in '" + parent + "': " + std::strerror(saved), reason);
        return false;
    }
    run.base = base;
    run.folder = folder;
    run.lock = lock;
    run.owner = ::getpid();
    run.lastWarning.clear();
    if (!run.removalAtExit) run.removalAtExit = std::atexit(RemoveAtExit) == 0;
    return true;
}

}  // namespace

bool IsRunFileName(const std::string& name) {
    return name.size() == 9 && (name.rfind("lnt", 0) == 0 || name.rfind("fft", 0) == 0);
}

std::string RunFolder(std::string* why) {
    const std::string base = TempDirectory();
    if (!run.folder.empty() && run.owner != ::getpid()) Forget();  // a forked child runs on its own
    if (!run.folder.empty() && (run.base != base || !IsRealFolder(run.folder))) {
        RemoveRunFolder();
        Forget();
    }
    if (run.folder.empty() && !MakeRun(base, why)) return std::string();
    return run.folder;
}

void RemoveRunFolder() {
    if (run.folder.empty() || run.owner != ::getpid()) return;
    if (::rmdir(run.folder.c_str()) == 0 || errno == ENOENT) Forget();
}

}  // namespace platform::files
